// The replace-string table, its tokens and the file's byte map.
#include "legacy/classicstage/replace_text.h"

#include <array>

#include "foundation/format_constants.h"
#include "legacy/classicstage/frame.h"
#include "platform/codepage.h"

namespace classicstage {
namespace {

bool IsSeparator(uint8_t b) {
  return b == 9 || b == 10 || b == 13 || b == 32;
}

// The XXI map of the format constants the host engine handed over, and its inverse.
const std::array<uint8_t, 256>& StoredByteMap() {
  return LibraryFormatConstants().xxiByteMap;
}

std::array<uint8_t, 256> TextByteMap() {
  std::array<uint8_t, 256> back{};
  const auto& map = StoredByteMap();
  for (size_t b = 0; b < 256; ++b) back[map[b]] = uint8_t(b);
  return back;
}

}  // namespace

void CReplaceStrings::Register(const std::string& search, const std::string& replacement) {
  entries_[search] = replacement;
}

void CReplaceStrings::Apply(std::string& text) const {
  for (const auto& [search, replacement] : entries_) {
    // An empty search text would be found at every position for ever.
    if (search.empty()) continue;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
      if (text.size() - search.size() + replacement.size() > kMaxTextBytes) return;
      text.replace(pos, search.size(), replacement);
      pos += replacement.size();
    }
  }
}

bool CReplaceStrings::LoadFileBytes(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 3 || size > kMaxFileBytes) return false;
  const std::vector<std::string> tokens = ReplaceStringTokens(UnscrambleReplaceFile(bytes, size));
  for (size_t i = 0; i + 1 < tokens.size(); i += 2) Register(tokens[i], tokens[i + 1]);
  return true;
}

std::vector<std::string> ReplaceStringTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string current;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = uint8_t(text[i]);
    if (platform::IsLeadByte932(b)) {
      // The trail byte goes with it, even one that looks like a separator.
      current += text[i++];
      if (i < n) current += text[i++];
    } else if (IsSeparator(b)) {
      tokens.push_back(std::move(current));
      current.clear();
      while (i < n && IsSeparator(uint8_t(text[i]))) ++i;
    } else {
      current += text[i++];
    }
  }
  return tokens;
}

std::string UnscrambleReplaceFile(const uint8_t* bytes, size_t size) {
  const auto back = TextByteMap();
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = char(back[bytes[i]]);
  return text;
}

std::vector<uint8_t> ScrambleReplaceFile(const std::string& text) {
  const auto& map = StoredByteMap();
  std::vector<uint8_t> bytes(text.size());
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = map[uint8_t(text[i])];
  return bytes;
}

}  // namespace classicstage
