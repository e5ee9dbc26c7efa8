// Message texts: stored scrambled, each byte raised by its position (mod 256) and the format's key.
#include "vm/message_text.h"

#include "foundation/format_constants.h"

namespace brelvm {

// Clearing the output before the range check keeps a failed lookup from leaving the caller's
// previous text in place.
bool CMessageTextList::Get(int32_t number, std::string& out) const {
  out.clear();
  if (number < 0 || size_t(number) >= messages_.size()) return false;
  out = Unscramble(messages_[size_t(number)], formatconst::Get().scriptMessageKey);
  return true;
}

std::vector<uint8_t> CMessageTextList::Scramble(const std::string& plain, uint8_t key) {
  std::vector<uint8_t> stored(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    // The sum is cut to one byte: with key 10, 'A' (65) at position 300 is stored as 65 + 44 + 10
    // = 119.
    stored[i] = uint8_t(uint8_t(plain[i]) + uint8_t(i) + key);
  }
  return stored;
}

std::string CMessageTextList::Unscramble(const std::vector<uint8_t>& stored, uint8_t key) {
  std::string plain(stored.size(), '\0');
  for (size_t i = 0; i < stored.size(); ++i) {
    // A negative difference wraps back into a byte: stored 5 at position 4 with key 10 gives -9,
    // which becomes 247.
    plain[i] = char(uint8_t(stored[i] - uint8_t(i) - key));
  }
  return plain;
}

}  // namespace brelvm
