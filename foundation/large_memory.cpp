// The waiting blocks behind AllocateLarge (large_memory.h).
#include "foundation/large_memory.h"

#include <mutex>

#include "foundation/memory_poison.h"
#include "platform/large_pages.h"

namespace memory {
namespace {

struct Kept {
  void* block;
  size_t bytes;  // as mapped
};

// Made once and never destroyed, so that lists freed while the program ends still find it.
struct Waiting {
  std::mutex lock;
  // Slots from `count` on hold stale copies and are not read.
  Kept blocks[kKeptLargeBlocks];  // oldest first
  size_t count = 0;
  // Sum of the mapped sizes in the list; FreeLarge keeps it at or below kKeptLargeBytes.
  size_t bytes = 0;
};

Waiting& TheWaiting() {
  static Waiting* waiting = new Waiting;
  return *waiting;
}

// Rounds up to whole 64 KB steps: 1,048,576 bytes stay as they are, 1,048,577 become 1,114,112.
// AllocateLarge and FreeLarge both derive the size here, so the caller's `bytes` is enough to find
// it again.
size_t MappedBytes(size_t bytes) {
  return (bytes + kLargeStep - 1) / kLargeStep * kLargeStep;
}

// The list's own bytes usable, its block's slack not.
void* Hand(void* block, size_t bytes, size_t mapped) {
  UnpoisonUsed(block, bytes);
  PoisonUnused(static_cast<char*>(block) + bytes, mapped - bytes);
  return block;
}

}  // namespace

void* AllocateLarge(size_t bytes) {
  // Near SIZE_MAX the addition in MappedBytes would wrap and give a block far too small.
  if (bytes > SIZE_MAX - kLargeStep) throw std::bad_alloc();
  const size_t mapped = MappedBytes(bytes);
  Waiting& waiting = TheWaiting();
  {
    std::lock_guard<std::mutex> hold(waiting.lock);
    // The newest of its size, whose pages are likeliest still in the caches.
    for (size_t i = waiting.count; i-- > 0;) {
      if (waiting.blocks[i].bytes != mapped) continue;
      void* block = waiting.blocks[i].block;
      // Closing the gap keeps the list oldest first, which the eviction in FreeLarge relies on.
      for (size_t j = i + 1; j < waiting.count; ++j) waiting.blocks[j - 1] = waiting.blocks[j];
      --waiting.count;
      waiting.bytes -= mapped;
      return Hand(block, bytes, mapped);
    }
  }
  void* block = platform::MapLargeBlock(mapped);
  if (block == nullptr) throw std::bad_alloc();
  return Hand(block, bytes, mapped);
}

void FreeLarge(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  const size_t mapped = MappedBytes(bytes);
  // A fixed array, so that freeing needs no memory of its own.
  Kept gone[kKeptLargeBlocks + 1];
  size_t goneCount = 0;
  Waiting& waiting = TheWaiting();
  // A block above the whole budget would not fit even into an empty list, so it goes straight
  // back.
  if (mapped > kKeptLargeBytes) {
    gone[goneCount++] = {block, mapped};
  } else {
    // Poisoned before it enters the list: once there, another thread may take it, and a later
    // poisoning would hit memory in use.
    PoisonUnused(block, mapped);
    std::lock_guard<std::mutex> hold(waiting.lock);
    // With 60 MB waiting and an 8 MB block coming in, the oldest go until at most 56 MB are left.
    while (waiting.count > 0 &&
           (waiting.count == kKeptLargeBlocks || waiting.bytes + mapped > kKeptLargeBytes)) {
      gone[goneCount++] = waiting.blocks[0];
      waiting.bytes -= waiting.blocks[0].bytes;
      for (size_t j = 1; j < waiting.count; ++j) waiting.blocks[j - 1] = waiting.blocks[j];
      --waiting.count;
    }
    waiting.blocks[waiting.count++] = {block, mapped};
    waiting.bytes += mapped;
  }
  // Unmapped outside the lock.
  for (size_t i = 0; i < goneCount; ++i) {
    // The marks are lifted first, since a later mapping may land on the same addresses.
    UnpoisonUsed(gone[i].block, gone[i].bytes);
    platform::UnmapLargeBlock(gone[i].block, gone[i].bytes);
  }
}

void ReleaseKeptLarge() {
  Kept gone[kKeptLargeBlocks];
  size_t goneCount = 0;
  {
    Waiting& waiting = TheWaiting();
    std::lock_guard<std::mutex> hold(waiting.lock);
    // The list is only copied and emptied under the lock; the slower unmapping follows outside it.
    for (size_t i = 0; i < waiting.count; ++i) gone[goneCount++] = waiting.blocks[i];
    waiting.count = 0;
    waiting.bytes = 0;
  }
  for (size_t i = 0; i < goneCount; ++i) {
    UnpoisonUsed(gone[i].block, gone[i].bytes);
    platform::UnmapLargeBlock(gone[i].block, gone[i].bytes);
  }
}

size_t KeptLargeBytes() {
  Waiting& waiting = TheWaiting();
  std::lock_guard<std::mutex> hold(waiting.lock);
  return waiting.bytes;
}

}  // namespace memory
