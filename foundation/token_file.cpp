// The start ini's tokenizer over 8-bit double-byte text.
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "foundation/filesystem.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"

namespace startup {

namespace {

bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool IsSymbol(uint8_t c) {
  return c == ',' || c == '=' || c == '[' || c == ']' || c == '{' || c == '}';
}

}  // namespace

bool CTokenFile::Open(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(path, bytes)) return false;
  SetData(std::move(bytes));
  return true;
}

void CTokenFile::SetData(std::vector<uint8_t> bytes) {
  data_ = std::move(bytes);
  position_ = 0;
  end_ = data_.size();
  endState_ = kRunning;
}

bool CTokenFile::SkipBlanks() {
  while (position_ < end_) {
    const uint8_t c = data_[position_];
    if (c < 0x21 || c == 0x7F) {
      ++position_;
      continue;
    }
    const bool comment =
        c == ';' || (c == '/' && position_ + 1 < end_ && data_[position_ + 1] == '/');
    if (!comment) return true;  // a token starts here (a lone '/' fails as a token)
    // Runs to the next line feed, which is skipped too; a double-byte character is stepped over
    // whole, so its trail byte never ends the comment.
    while (position_ < end_) {
      const uint8_t b = data_[position_];
      if (b == '\n') {
        ++position_;
        break;
      }
      position_ += common::IsLeadByte(b) ? 2 : 1;
    }
    if (position_ > end_) position_ = end_;  // a lead byte as the last byte of the data
  }
  endState_ = kCleanEnd;
  return false;
}

bool CTokenFile::LexicalError(size_t start, std::string& out) {
  out.clear();
  position_ = start;
  endState_ = kLexicalError;
  return false;
}

bool CTokenFile::ReadToken(std::string& out) {
  out.clear();
  if (!SkipBlanks()) return false;
  const size_t start = position_;
  const uint8_t first = data_[position_];
  if (IsLetter(first)) {
    while (position_ < end_ && (IsLetter(data_[position_]) || IsDigit(data_[position_])))
      ++position_;
  } else if (IsDigit(first) || first == '-') {
    ++position_;
    bool seen_point = false;
    while (position_ < end_) {
      const uint8_t c = data_[position_];
      if (IsDigit(c)) {
        ++position_;
      } else if (c == '.' && !seen_point) {
        seen_point = true;
        ++position_;
      } else {
        break;
      }
    }
  } else if (first == '"') {
    size_t p = position_ + 1;
    while (true) {
      if (p >= end_) return LexicalError(start, out);  // the text never closes
      const uint8_t c = data_[p];
      if (c == '"') break;
      p += common::IsLeadByte(c) ? 2 : 1;
    }
    const size_t length = p - (position_ + 1);
    if (length >= kTokenBufferBytes) return LexicalError(start, out);
    out.assign(reinterpret_cast<const char*>(data_.data()) + position_ + 1, length);
    position_ = p + 1;
    return true;
  } else if (IsSymbol(first)) {
    ++position_;
  } else {
    return LexicalError(start, out);
  }
  const size_t length = position_ - start;
  if (length >= kTokenBufferBytes) return LexicalError(start, out);
  out.assign(reinterpret_cast<const char*>(data_.data()) + start, length);
  return true;
}

bool CTokenFile::Expect(const std::string& text) {
  const size_t before = position_;
  std::string token;
  if (ReadToken(token) && token == text) return true;
  position_ = before;
  return false;
}

bool CTokenFile::ReadInt(int32_t& out) {
  std::string token;
  if (!ReadToken(token)) return false;
  // sscanf "%d": optional blanks and sign, then at least one digit; the rest is ignored. A value
  // outside the 32-bit range is held at its nearest end.
  const char* text = token.c_str();
  char* after = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &after, 10);
  if (after == text) return false;
  if (value < std::numeric_limits<int32_t>::min())
    out = std::numeric_limits<int32_t>::min();
  else if (value > std::numeric_limits<int32_t>::max())
    out = std::numeric_limits<int32_t>::max();
  else
    out = static_cast<int32_t>(value);
  return true;
}

}  // namespace startup
