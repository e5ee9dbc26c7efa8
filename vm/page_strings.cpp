// String pages: one zero-terminated 8-bit text per page. Character positions follow the
// double-byte rule: a byte from 0x81 to 0xFE starts a two-byte character (a lead byte right
// before the terminator counts as a one-byte character, so no walk passes the end). A character
// code is the first byte plus 256 times the second.
#include <cstring>
#include <string>

#include "vm/page.h"

namespace brelvm {

namespace {

bool IsLeadByte(uint8_t byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

uint32_t CharLength(const uint8_t* text, uint32_t position, uint32_t length) {
  return IsLeadByte(text[position]) && position + 1 < length ? 2 : 1;
}

// Byte offset of character `index` (index >= 0); `length` when the text has fewer characters.
uint32_t CharOffset(const uint8_t* text, uint32_t length, int32_t index) {
  uint32_t position = 0;
  for (int32_t i = 0; i < index && position < length; ++i) {
    position += CharLength(text, position, length);
  }
  return position;
}

// Copies `length` bytes of text and a terminator into a string page's buffer, growing it when it
// is too small (it never shrinks). The bytes may lie in the page's own buffer: they are copied
// aside before the buffer can move.
bool StoreText(memory::CFastMemory& data, const char* text, size_t length) {
  if (length >= UINT32_MAX) return false;
  const uint8_t* begin = data.GetData();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  std::string aside;
  if (begin != nullptr && bytes >= begin && bytes < begin + data.GetCapacity()) {
    aside.assign(text, length);
    text = aside.data();
  }
  const uint32_t needed = uint32_t(length) + 1;
  if (needed > data.GetSize() && !data.Resize(needed)) return false;
  if (length > 0) std::memmove(data.GetData(), text, length);
  data.GetData()[length] = 0;
  return true;
}

}  // namespace

uint32_t CPage::GetTextLength() const {
  const uint32_t size = data.GetSize();
  if (size == 0) return 0;
  const void* end = std::memchr(data.GetData(), 0, size);
  return end == nullptr ? size : uint32_t(static_cast<const uint8_t*>(end) - data.GetData());
}

const char* CPage::GetText() const {
  if (data.GetSize() == 0) return nullptr;
  return reinterpret_cast<const char*>(data.GetData());
}

void CPage::CopyTextTo(std::string& out) const {
  if (data.GetSize() == 0) {
    out.clear();
    return;
  }
  out.assign(reinterpret_cast<const char*>(data.GetData()), GetTextLength());
}

bool CPage::AssignText(const char* text) {
  if (kind != kPageString) return false;
  if (text == nullptr) text = "";
  return StoreText(data, text, std::strlen(text));
}

bool CPage::AssignString(const CPage& other) {
  if (kind != kPageString || other.kind != kPageString || other.GetText() == nullptr) return false;
  if (&other == this) return true;
  return StoreText(data, other.GetText(), other.GetTextLength());
}

bool CPage::AppendString(const CPage& other) {
  if (kind != kPageString || other.kind != kPageString || other.GetText() == nullptr) return false;
  const uint32_t length = GetTextLength();
  const uint32_t added = other.GetTextLength();
  const uint64_t needed = uint64_t(length) + added + 1;
  if (needed > UINT32_MAX || !data.Resize(uint32_t(needed))) return false;
  // Read the other text only now: when it is this page, the buffer may have moved.
  std::memmove(data.GetData() + length, other.data.GetData(), added);
  data.GetData()[length + added] = 0;
  return true;
}

bool CPage::EqualsText(const char* text) const {
  if (kind != kPageString || GetText() == nullptr) return false;
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  return length == GetTextLength() && std::memcmp(data.GetData(), text, length) == 0;
}

int32_t CPage::GetCharCount() const {
  if (kind != kPageString || GetText() == nullptr) return 0;
  const uint8_t* text = data.GetData();
  const uint32_t length = GetTextLength();
  int32_t count = 0;
  for (uint32_t position = 0; position < length; position += CharLength(text, position, length)) {
    ++count;
  }
  return count;
}

int32_t CPage::GetChar(int32_t index) const {
  if (kind != kPageString || GetText() == nullptr) return 0;
  if (index < 0) index = 0;
  if (index >= GetCharCount()) return 0;
  const uint8_t* text = data.GetData();
  const uint32_t length = GetTextLength();
  const uint32_t position = CharOffset(text, length, index);
  if (CharLength(text, position, length) == 2) return text[position] + 256 * text[position + 1];
  return text[position];
}

bool CPage::SetChar(int32_t code, int32_t index) {
  if (kind != kPageString || GetText() == nullptr) return false;
  // Past the end (or before the start) nothing changes.
  if (index < 0 || index >= GetCharCount()) return true;
  uint32_t length = GetTextLength();
  const uint32_t position = CharOffset(data.GetData(), length, index);
  const auto low = uint8_t(code & 0xFF);
  const auto high = uint8_t((code >> 8) & 0xFF);
  const bool one_byte_code = (code & 0xFFFF) < 256;
  if (CharLength(data.GetData(), position, length) == 2) {
    uint8_t* text = data.GetData();
    text[position] = low;
    if (one_byte_code) {
      // The second byte goes; the rest (terminator included) moves left by one.
      std::memmove(text + position + 1, text + position + 2, length - (position + 2) + 1);
    } else {
      text[position + 1] = high;
    }
    return true;
  }
  if (one_byte_code) {
    data.GetData()[position] = low;
    return true;
  }
  // A one-byte character becomes two bytes: the rest moves right by one.
  const uint64_t needed = uint64_t(length) + 2;
  if (needed > UINT32_MAX) return false;
  if (needed > data.GetSize() && !data.Resize(uint32_t(needed))) return false;
  uint8_t* text = data.GetData();
  std::memmove(text + position + 2, text + position + 1, length - (position + 1) + 1);
  text[position] = low;
  text[position + 1] = high;
  return true;
}

bool CPage::EraseChar(int32_t index) {
  if (kind != kPageString || GetText() == nullptr) return false;
  if (index < 0 || index >= GetCharCount()) return true;
  const uint32_t length = GetTextLength();
  uint8_t* text = data.GetData();
  const uint32_t position = CharOffset(text, length, index);
  const uint32_t width = CharLength(text, position, length);
  std::memmove(text + position, text + position + width, length - (position + width) + 1);
  return true;
}

std::string CPage::GetSubstring(int32_t start, int32_t count) const {
  if (kind != kPageString || GetText() == nullptr) return std::string();
  const int32_t chars = GetCharCount();
  if (start < 0 || start >= chars) return std::string();
  const int64_t end = int64_t(start) + count;
  int64_t stop;
  if (end > chars || end < 0) {
    stop = chars;
  } else if (end <= start) {
    return std::string();
  } else {
    stop = end;
  }
  const uint8_t* text = data.GetData();
  const uint32_t length = GetTextLength();
  const uint32_t from = CharOffset(text, length, start);
  const uint32_t to = CharOffset(text, length, int32_t(stop));
  return std::string(reinterpret_cast<const char*>(text + from), to - from);
}

}  // namespace brelvm
