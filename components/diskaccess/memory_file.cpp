/*
 * Keeps one calloc or malloc block and its size in step through Alloc, Resize and Clear: data_ is
 * null exactly when size_ is 0.
 */
#include "components/diskaccess/memory_file.h"

#include <cstdlib>
#include <cstring>

namespace diskaccessdll {

bool CMemoryFile::Alloc(int32_t size) {
  if (size <= 0) return false;
  Clear();
  data_ = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
  if (data_ == nullptr) return false;
  size_ = size;
  return true;
}

bool CMemoryFile::Resize(int32_t size) {
  if (size <= 0) return false;
  if (data_ == nullptr) return Alloc(size);
  auto* block = static_cast<uint8_t*>(std::malloc(size_t(size)));
  if (block == nullptr) return false;
  // Growing 4 to 10 keeps 4 bytes and zeroes 6; the old block is freed after the copy, so a failed
  // malloc loses nothing.
  const int32_t kept = size < size_ ? size : size_;
  std::memcpy(block, data_, size_t(kept));
  if (size > kept) std::memset(block + kept, 0, size_t(size - kept));
  std::free(data_);
  data_ = block;
  size_ = size;
  return true;
}

void CMemoryFile::Clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace diskaccessdll
