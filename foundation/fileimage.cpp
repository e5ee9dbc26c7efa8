// Byte-level reading and writing of the engine's binary encoding (see fileimage.h for the table).
#include "foundation/fileimage.h"

#include <bit>
#include <cstring>

namespace fileimage {

bool CFileImageAnalyser::Skip(uint32_t n) {
  // Compared against what is left, so a huge n cannot form a pointer past the end.
  if (!Has(n)) return false;
  cursor_ += n;
  return true;
}

bool CFileImageAnalyser::ReadU8(uint8_t& out) {
  if (!Has(1)) return false;
  out = *cursor_++;
  return true;
}

bool CFileImageAnalyser::ReadBool(bool& out) {
  if (!Has(1)) return false;
  out = *cursor_++ == 1;
  return true;
}

bool CFileImageAnalyser::ReadU16(uint16_t& out) {
  if (!Has(2)) return false;
  out = uint16_t(cursor_[0] | (cursor_[1] << 8));
  cursor_ += 2;
  return true;
}

uint32_t CFileImageAnalyser::TakeU32() {
  const uint32_t value = uint32_t(cursor_[0]) | (uint32_t(cursor_[1]) << 8) |
                         (uint32_t(cursor_[2]) << 16) | (uint32_t(cursor_[3]) << 24);
  cursor_ += 4;
  return value;
}

bool CFileImageAnalyser::ReadInt(int32_t& out) {
  if (!Has(4)) return false;
  out = int32_t(TakeU32());
  return true;
}

bool CFileImageAnalyser::ReadUInt(uint32_t& out) {
  if (!Has(4)) return false;
  out = TakeU32();
  return true;
}

bool CFileImageAnalyser::ReadFloat(float& out) {
  if (!Has(4)) return false;
  out = std::bit_cast<float>(TakeU32());
  return true;
}

bool CFileImageAnalyser::ReadFixedString(std::string& out, uint32_t n) {
  if (!Has(n)) return false;
  const void* nul = n ? std::memchr(cursor_, 0, n) : nullptr;
  const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - cursor_) : n;
  out.assign(reinterpret_cast<const char*>(cursor_), length);
  cursor_ += n;
  return true;
}

bool CFileImageAnalyser::ReadString(std::string& out) {
  if (cursor_ == end_) return false;
  const void* nul = std::memchr(cursor_, 0, GetRemaining());
  if (nul == nullptr) {
    cursor_ = end_;
    return false;
  }
  const uint8_t* terminator = static_cast<const uint8_t*>(nul);
  out.assign(reinterpret_cast<const char*>(cursor_), size_t(terminator - cursor_));
  cursor_ = terminator + 1;
  return true;
}

bool CFileImageAnalyser::ReadBytes(void* destination, uint32_t n) {
  if (!Has(n)) return false;
  if (n == 0) return true;
  if (destination == nullptr) return false;
  std::memcpy(destination, cursor_, n);
  cursor_ += n;
  return true;
}

void CFileImageMaker::WriteBool(bool value) {
  bytes_.push_back(value ? 1 : 0);
}

void CFileImageMaker::WriteInt(int32_t value) {
  WriteUInt(uint32_t(value));
}

void CFileImageMaker::WriteUInt(uint32_t value) {
  const uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                         uint8_t(value >> 24)};
  bytes_.insert(bytes_.end(), le, le + 4);
}

void CFileImageMaker::WriteFloat(float value) {
  WriteUInt(std::bit_cast<uint32_t>(value));
}

void CFileImageMaker::WriteFixedString(const std::string& text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void CFileImageMaker::WriteString(const std::string& text) {
  const size_t length = std::strlen(text.c_str());
  bytes_.insert(bytes_.end(), text.begin(), text.begin() + ptrdiff_t(length));
  bytes_.push_back(0);
}

void CFileImageMaker::WriteBytes(const void* data, int32_t n) {
  if (data == nullptr || n <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

}  // namespace fileimage
