// The per-thread lists of recycled blocks behind RecycledMemory.
#include "foundation/recycled_memory.h"

namespace memory {

namespace detail {

// Keeps freed blocks on per-thread lists, one list per size class, up to a byte limit, and gives
// them to the heap on request or at thread exit. The header's inline functions serve the common
// cases and come here when a list is empty, when nothing has been kept yet, or when the limit or
// the thread's end rules out keeping.
thread_local constinit ThreadLists t_recycledLists{};

namespace {

// Hands the lists back when the thread ends; made on the first block kept.
struct ThreadExit {
  bool made = true;
  ~ThreadExit() {
    ReleaseRecycledKept();
    t_recycledLists.gone = true;
  }
};

thread_local ThreadExit t_exit;

size_t ClassBytes(size_t index) {
  return (index + 1) * kRecycledGranule;
}

}  // namespace

void* AllocateRecycledFromHeap(size_t size) {
  if (size > kLargestRecycled) return ::operator new(size);
  // Allocates the full class size, so the block can later serve any request of its class: 33 bytes
  // fall in class 1 and get 64.
  return ::operator new(ClassBytes(RecycledClassOf(size)));
}

void ReleaseRecycledToList(void* block, size_t index) noexcept {
  const size_t bytes = ClassBytes(index);
  ThreadLists& lists = t_recycledLists;
  if (lists.gone || lists.keptBytes + bytes > kKeptRecycledBytes) {
    FreeToHeap(block, bytes);
    return;
  }
  if (!lists.exitArmed) {
    lists.exitArmed = true;
    // This write makes the thread construct t_exit, which registers its destructor to run at
    // thread exit.
    t_exit.made = true;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = lists.heads[index];
  lists.heads[index] = freed;
  lists.keptBytes += bytes;
  ++lists.keptBlocks;
  // Poisoning comes last because the link was just written into the block itself.
  PoisonUnused(block, bytes);
}

}  // namespace detail

size_t RecycledBlocksKept() noexcept {
  return detail::t_recycledLists.keptBlocks;
}

size_t RecycledBytesKept() noexcept {
  return detail::t_recycledLists.keptBytes;
}

void ReleaseRecycledKept() noexcept {
  detail::ThreadLists& lists = detail::t_recycledLists;
  for (size_t index = 0; index < detail::kRecycledClassCount; ++index) {
    while (detail::FreeBlock* block = lists.heads[index]) {
      // The link lies inside the poisoned block, so it can be read only after this.
      UnpoisonUsed(block, detail::ClassBytes(index));
      lists.heads[index] = block->next;
      detail::FreeToHeap(block, detail::ClassBytes(index));
    }
  }
  lists.keptBytes = 0;
  lists.keptBlocks = 0;
}

}  // namespace memory
