// Memory for lists of a megabyte or more that are made whole and then walked many times, such as
// the face lists of a large model. Their blocks lie in huge pages (platform/large_pages.h), and a
// freed block waits for the next list of its size class (64 KB steps), so that a model built
// again takes pages that are in place already instead of faulting in fresh ones. At most
// kKeptLargeBytes wait, in at most kKeptLargeBlocks blocks; the oldest go first.
//
// Under the address sanitizer a block's slack past the list and every waiting block are
// poisoned, and the address space past a block is not mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace memory {

constexpr size_t kLargeListBytes = size_t(1) << 20;
constexpr size_t kLargeStep = size_t(64) << 10;
constexpr size_t kKeptLargeBytes = size_t(64) << 20;
constexpr size_t kKeptLargeBlocks = 16;

// `bytes` at least kLargeListBytes; throws std::bad_alloc when the system has no room.
void* AllocateLarge(size_t bytes);
// A block of AllocateLarge with the same `bytes`.
void FreeLarge(void* block, size_t bytes) noexcept;
// The bytes of the blocks waiting.
size_t KeptLargeBytes();
// Gives every waiting block back to the system.
void ReleaseKeptLarge();

// The heap's allocator for smaller lists, AllocateLarge for large ones.
template <class T>
struct LargeListAllocator {
  using value_type = T;
  LargeListAllocator() = default;
  template <class U>
  LargeListAllocator(const LargeListAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) >= kLargeListBytes) return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* block, size_t n) noexcept {
    if (n * sizeof(T) >= kLargeListBytes) {
      FreeLarge(block, n * sizeof(T));
    } else {
      std::allocator<T>().deallocate(block, n);
    }
  }
  template <class U>
  bool operator==(const LargeListAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace memory
