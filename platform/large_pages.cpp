// Huge-page blocks through mmap and madvise (large_pages.h).
#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* MapLargeBlock(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - kLargePageBytes) return nullptr;
  // One extent more than asked, so that a boundary lies within the first extent; what lies
  // before it and past the block goes back at once.
  const size_t mapped = bytes + kLargePageBytes;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePageBytes - 1) & ~uintptr_t(kLargePageBytes - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: without huge pages the block is ordinary memory.
  static_cast<void>(madvise(block, bytes, MADV_HUGEPAGE));
  return block;
}

void UnmapLargeBlock(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

}  // namespace platform
