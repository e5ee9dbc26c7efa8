// Additively growing slot and byte buffers on the raw heap (see fast_memory.h).
#include "foundation/fast_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace memory {

namespace {

// old + requested, or false when that does not fit in 32 bits.
bool AddCapacity(uint32_t old_capacity, uint32_t requested, uint32_t& out) {
  // Summed in 64 bits, since a 32-bit sum would wrap to a small capacity and pass the check below.
  const uint64_t sum = uint64_t(old_capacity) + requested;
  if (sum > UINT32_MAX) return false;
  out = uint32_t(sum);
  return true;
}

[[noreturn]] void OutOfMemory(uint64_t slots) {
  std::fprintf(stderr, "fatal: cannot allocate a slot vector of %llu slots\n",
               static_cast<unsigned long long>(slots));
  std::abort();
}

}  // namespace

CFastIntVector::CFastIntVector(const CFastIntVector& other) {
  // An empty source leaves the null block and zero counts; malloc of 0 bytes may return null,
  // which would look like exhaustion.
  if (other.count_ == 0) return;
  data_ = static_cast<uint32_t*>(std::malloc(size_t(other.count_) * sizeof(uint32_t)));
  if (data_ == nullptr) OutOfMemory(other.count_);
  std::memcpy(data_, other.data_, size_t(other.count_) * sizeof(uint32_t));
  count_ = capacity_ = other.count_;
}

CFastIntVector::~CFastIntVector() {
  std::free(data_);
}

// A full vector of 4 slots that pushes a fifth requests 5 and ends with capacity 4 + 5 = 9.
void CFastIntVector::Grow(uint32_t requested) {
  uint32_t capacity;
  if (!AddCapacity(capacity_, requested, capacity)) {
    OutOfMemory(uint64_t(capacity_) + requested);
  }
  void* block = std::realloc(data_, size_t(capacity) * sizeof(uint32_t));
  if (block == nullptr) OutOfMemory(capacity);
  data_ = static_cast<uint32_t*>(block);
  capacity_ = capacity;
}

void CFastIntVector::Resize(uint32_t count) {
  if (count > capacity_) Grow(count);
  count_ = count;
}

void CFastIntVector::PushBack(uint32_t value) {
  // At this count the + 1 below would wrap to 0, skip Grow and index far outside the block.
  if (count_ == UINT32_MAX) OutOfMemory(uint64_t(count_) + 1);
  const uint32_t count = count_ + 1;
  // Grow may move the block, but value is a copy, so pushing one of the vector's own slots works.
  if (count > capacity_) Grow(count);
  count_ = count;
  data_[count - 1] = value;
}

CFastMemory::~CFastMemory() {
  std::free(data_);
}

bool CFastMemory::Resize(uint32_t size) {
  if (size <= capacity_) {
    size_ = size;
    return true;
  }
  uint32_t capacity;
  if (!AddCapacity(capacity_, size, capacity)) return false;
  void* block = std::realloc(data_, capacity);
  // A failed realloc leaves the old block valid, so the members change only after this check.
  if (block == nullptr) return false;
  data_ = static_cast<uint8_t*>(block);
  capacity_ = capacity;
  size_ = size;
  return true;
}

}  // namespace memory
