// Memory for objects that are made and destroyed by the thousand together, such as the parts of a
// scene: a scene load makes every part of the new scene and then destroys every part of the old
// one. A freed block waits on its thread's list for its size class and serves the next object of
// that class, so these objects skip the general heap, whose search and merging of freed
// neighbours of these sizes cost more than building the objects did.
//
// A class takes part by deriving from RecycledMemory. Its objects must be deleted through a
// pointer to their own class or to a base with a virtual destructor (as every sized delete
// requires). Over-aligned classes and blocks above kLargestRecycled go straight to the heap; each
// thread keeps at most kKeptRecycledBytes and hands its blocks back to the heap when it ends.
#pragma once

#include <cstddef>
#include <new>

#include "foundation/memory_poison.h"

namespace memory {

// Sizes are rounded up to a multiple of the granule; each multiple has its own list.
constexpr size_t kRecycledGranule = 32;
constexpr size_t kLargestRecycled = 4096;
constexpr size_t kKeptRecycledBytes = size_t(16) << 20;

namespace detail {

// The heap's own sized forms where the compiler offers them.
inline void FreeToHeap(void* block, size_t size) noexcept {
#if defined(__cpp_sized_deallocation)
  ::operator delete(block, size);
#else
  (void)size;
  ::operator delete(block);
#endif
}

inline void FreeToHeap(void* block, size_t size, std::align_val_t align) noexcept {
#if defined(__cpp_sized_deallocation)
  ::operator delete(block, size, align);
#else
  (void)size;
  ::operator delete(block, align);
#endif
}

constexpr size_t kRecycledClassCount = kLargestRecycled / kRecycledGranule;

struct FreeBlock {
  FreeBlock* next;
};

// Plain data with constant initialisation: it needs no destruction, so blocks freed during the
// thread's exit, after its lists were handed back, still find `gone` and go to the heap.
struct ThreadLists {
  FreeBlock* heads[kRecycledClassCount];
  size_t keptBytes;
  size_t keptBlocks;
  bool gone;
  bool exitArmed;
};

extern thread_local constinit ThreadLists t_recycledLists;

void* AllocateRecycledFromHeap(size_t size);
void ReleaseRecycledToList(void* block, size_t index) noexcept;

// Sizes 1 .. kLargestRecycled; 0 counts as 1.
inline size_t RecycledClassOf(size_t size) {
  return size == 0 ? 0 : (size - 1) / kRecycledGranule;
}

}  // namespace detail

// A block of at least `size` bytes, aligned for any object of that size that is not over-aligned.
// Throws std::bad_alloc as operator new does.
inline void* AllocateRecycled(size_t size) {
  if (size <= kLargestRecycled) {
    const size_t index = detail::RecycledClassOf(size);
    detail::ThreadLists& lists = detail::t_recycledLists;
    if (detail::FreeBlock* block = lists.heads[index]) {
      const size_t bytes = (index + 1) * kRecycledGranule;
      UnpoisonUsed(block, bytes);
      lists.heads[index] = block->next;
      lists.keptBytes -= bytes;
      --lists.keptBlocks;
      return block;
    }
  }
  return detail::AllocateRecycledFromHeap(size);
}

// Takes back a block from AllocateRecycled of the same size; null is ignored.
inline void ReleaseRecycled(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kLargestRecycled) {
    detail::FreeToHeap(block, size);
    return;
  }
  const size_t index = detail::RecycledClassOf(size);
  const size_t bytes = (index + 1) * kRecycledGranule;
  detail::ThreadLists& lists = detail::t_recycledLists;
  if (lists.exitArmed && !lists.gone && lists.keptBytes + bytes <= kKeptRecycledBytes) {
    auto* freed = static_cast<detail::FreeBlock*>(block);
    freed->next = lists.heads[index];
    lists.heads[index] = freed;
    lists.keptBytes += bytes;
    ++lists.keptBlocks;
    PoisonUnused(block, bytes);
    return;
  }
  detail::ReleaseRecycledToList(block, index);
}
// The blocks waiting on the calling thread's lists, and the bytes they hold.
size_t RecycledBlocksKept() noexcept;
size_t RecycledBytesKept() noexcept;
// Hands every block waiting on the calling thread's lists back to the heap.
void ReleaseRecycledKept() noexcept;

struct RecycledMemory {
  static void* operator new(size_t size) { return AllocateRecycled(size); }
  static void operator delete(void* block, size_t size) noexcept { ReleaseRecycled(block, size); }
  static void* operator new(size_t size, std::align_val_t align) {
    return ::operator new(size, align);
  }
  static void operator delete(void* block, size_t size, std::align_val_t align) noexcept {
    detail::FreeToHeap(block, size, align);
  }
};

// A standard allocator over the same lists, for the small containers such objects hold.
template <class T>
struct RecycledAllocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element");
  using value_type = T;

  RecycledAllocator() = default;
  template <class U>
  RecycledAllocator(const RecycledAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateRecycled(n * sizeof(T)));
  }
  void deallocate(T* block, size_t n) noexcept { ReleaseRecycled(block, n * sizeof(T)); }

  friend bool operator==(const RecycledAllocator&, const RecycledAllocator&) { return true; }
};

}  // namespace memory
