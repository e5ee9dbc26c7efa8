// Byte-level reading and writing of the engine's binary encoding (see fileimage.h for the table).
#include "foundation/fileimage.h"

#include <bit>
#include <cstring>

namespace fileimage {

bool CFileImageAnalyser::ReadU16(uint16_t& out) {
  if (!Has(2)) return false;
  out = uint16_t(cursor_[0] | (cursor_[1] << 8));
  cursor_ += 2;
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

bool CFileImageAnalyser::ReadTextToNul(std::string& out) {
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

namespace {

// The buffer handed from one maker to the next on a thread; one above kKeptMakerBytes is not
// kept. t_spareGone tells a maker destroyed during the thread's exit, after the spare itself,
// to leave it alone (a plain bool needs no destruction, so it can still be read then).
constexpr size_t kKeptMakerBytes = size_t(16) << 20;
struct SpareMakerBuffer {
  std::vector<uint8_t> bytes;
  ~SpareMakerBuffer();
};
thread_local bool t_spareGone = false;
thread_local SpareMakerBuffer t_spare;
SpareMakerBuffer::~SpareMakerBuffer() {
  t_spareGone = true;
}

}  // namespace

CFileImageMaker::CFileImageMaker() {
  if (t_spareGone) return;
  bytes_.swap(t_spare.bytes);
  bytes_.clear();
}

CFileImageMaker::~CFileImageMaker() {
  if (t_spareGone || bytes_.capacity() > kKeptMakerBytes ||
      bytes_.capacity() <= t_spare.bytes.capacity()) {
    return;
  }
  bytes_.swap(t_spare.bytes);
}

void CFileImageMaker::WriteBool(bool value) {
  bytes_.push_back(value ? 1 : 0);
}

void CFileImageMaker::WriteInt(int32_t value) {
  WriteUInt(uint32_t(value));
}

void CFileImageMaker::WriteUInt(uint32_t value) {
  uint8_t* at = Extend(4);
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

void CFileImageMaker::WriteFloat(float value) {
  WriteUInt(std::bit_cast<uint32_t>(value));
}

void CFileImageMaker::WriteFixedString(const std::string& text) {
  if (!text.empty()) std::memcpy(Extend(text.size()), text.data(), text.size());
}

void CFileImageMaker::WriteString(const std::string& text) {
  const size_t length = std::strlen(text.c_str());
  uint8_t* at = Extend(length + 1);
  std::memcpy(at, text.data(), length);
  at[length] = 0;
}

void CFileImageMaker::WriteBytes(const void* data, int32_t n) {
  if (data == nullptr || n <= 0) return;
  std::memcpy(Extend(size_t(n)), data, size_t(n));
}

}  // namespace fileimage
