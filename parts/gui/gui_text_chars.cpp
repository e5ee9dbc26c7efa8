// Character walking over engine text; see the header for the rule.
#include "parts/gui/gui_text_chars.h"

namespace partsengine {

namespace {

// Byte length of the character that starts at `pos`: 2 for a lead byte with a byte after it,
// else 1 (a lead byte at the end stands alone).
size_t WalkCharBytesAt(const std::string& text, size_t pos) {
  if (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) return 2;
  return 1;
}

}  // namespace

int CountChars(const std::string& text) {
  int count = 0;
  for (size_t pos = 0; pos < text.size(); pos += WalkCharBytesAt(text, pos)) ++count;
  return count;
}

size_t ByteLengthOfChars(const std::string& text, int64_t count) {
  size_t pos = 0;
  for (int64_t walked = 0; walked < count && pos < text.size(); ++walked)
    pos += WalkCharBytesAt(text, pos);
  return pos;
}

void TruncateToCharCount(std::string& text, int limit) {
  if (limit < 1) {
    text.clear();
    return;
  }
  if (text.size() <= static_cast<size_t>(limit)) return;
  text.resize(ByteLengthOfChars(text, limit));
}

std::string PopLastChar(std::string& text) {
  // Walk from the start: only the walk knows whether the last byte is a trail byte.
  size_t pos = 0;
  size_t last = 0;
  while (pos < text.size()) {
    last = pos;
    pos += WalkCharBytesAt(text, pos);
  }
  if (text.empty()) return {};
  if (text.size() - last == 1 && IsLeadByte(static_cast<unsigned char>(text[last]))) return {};
  std::string popped = text.substr(last);
  text.resize(last);
  return popped;
}

std::string PopFirstChar(std::string& text) {
  if (text.empty()) return {};
  if (text.size() == 1 && IsLeadByte(static_cast<unsigned char>(text[0]))) {
    text.clear();
    return {};
  }
  const size_t length = WalkCharBytesAt(text, 0);
  std::string popped = text.substr(0, length);
  text.erase(0, length);
  return popped;
}

}  // namespace partsengine
