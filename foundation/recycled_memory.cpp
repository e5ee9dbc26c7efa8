// The per-thread lists of recycled blocks behind RecycledMemory.
#include "foundation/recycled_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RECYCLED_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RECYCLED_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RECYCLED_POISON(p, n) ((void)(p), (void)(n))
#define RECYCLED_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace memory {

namespace {

constexpr size_t kClassCount = kLargestRecycled / kRecycledGranule;

struct FreeBlock {
  FreeBlock* next;
};

// Plain data with constant initialisation: it needs no destruction, so blocks freed during the
// thread's exit, after its lists were handed back, still find `gone` and go to the heap.
struct ThreadLists {
  FreeBlock* heads[kClassCount];
  size_t keptBytes;
  size_t keptBlocks;
  bool gone;
  bool exitArmed;
};

thread_local constinit ThreadLists t_lists{};

// Hands the lists back when the thread ends; made on the first block kept.
struct ThreadExit {
  bool made = true;
  ~ThreadExit() {
    ReleaseRecycledKept();
    t_lists.gone = true;
  }
};

thread_local ThreadExit t_exit;

size_t ClassOf(size_t size) {
  return (size + kRecycledGranule - 1) / kRecycledGranule - 1;
}

size_t ClassBytes(size_t index) {
  return (index + 1) * kRecycledGranule;
}

}  // namespace

void* AllocateRecycled(size_t size) {
  if (size == 0) size = 1;
  if (size > kLargestRecycled) return ::operator new(size);
  const size_t index = ClassOf(size);
  ThreadLists& lists = t_lists;
  if (FreeBlock* block = lists.heads[index]) {
    RECYCLED_UNPOISON(block, ClassBytes(index));
    lists.heads[index] = block->next;
    lists.keptBytes -= ClassBytes(index);
    --lists.keptBlocks;
    return block;
  }
  return ::operator new(ClassBytes(index));
}

void ReleaseRecycled(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  if (size == 0) size = 1;
  if (size > kLargestRecycled) {
    ::operator delete(block, size);
    return;
  }
  const size_t index = ClassOf(size);
  const size_t bytes = ClassBytes(index);
  ThreadLists& lists = t_lists;
  if (lists.gone || lists.keptBytes + bytes > kKeptRecycledBytes) {
    ::operator delete(block, bytes);
    return;
  }
  if (!lists.exitArmed) {
    lists.exitArmed = true;
    t_exit.made = true;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = lists.heads[index];
  lists.heads[index] = freed;
  lists.keptBytes += bytes;
  ++lists.keptBlocks;
  RECYCLED_POISON(block, bytes);
}

size_t RecycledBlocksKept() noexcept {
  return t_lists.keptBlocks;
}

size_t RecycledBytesKept() noexcept {
  return t_lists.keptBytes;
}

void ReleaseRecycledKept() noexcept {
  ThreadLists& lists = t_lists;
  for (size_t index = 0; index < kClassCount; ++index) {
    while (FreeBlock* block = lists.heads[index]) {
      RECYCLED_UNPOISON(block, ClassBytes(index));
      lists.heads[index] = block->next;
      ::operator delete(block, ClassBytes(index));
    }
  }
  lists.keptBytes = 0;
  lists.keptBlocks = 0;
}

}  // namespace memory
