// The per-thread lists of recycled blocks: a freed block serves the next object of its size class,
// classes do not mix, large blocks and blocks over the cap go back to the heap, and objects
// deleted through a base hand back the size of their own class.
#include "foundation/recycled_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using memory::AllocateRecycled;
using memory::kKeptRecycledBytes;
using memory::kLargestRecycled;
using memory::kRecycledGranule;
using memory::RecycledBlocksKept;
using memory::RecycledBytesKept;
using memory::ReleaseRecycled;

class RecycledMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { memory::ReleaseRecycledKept(); }
  void TearDown() override { memory::ReleaseRecycledKept(); }
};

TEST_F(RecycledMemoryTest, AFreedBlockServesTheNextRequestOfItsSizeClass) {
  struct Case {
    size_t first;
    size_t second;
    bool same;
  };
  const Case cases[] = {
      {100, 100, true},
      {97, 128, true},  // both round up to 128
      {128, 129, false},
      {1, 32, true},
      {0, 1, true},
      {kLargestRecycled, kLargestRecycled, true},
      {kLargestRecycled - kRecycledGranule, kLargestRecycled, false},
  };
  for (const Case& c : cases) {
    void* block = AllocateRecycled(c.first);
    ASSERT_NE(block, nullptr);
    // The whole rounded-up size is there to use.
    std::memset(block, 0xAB,
                ((c.first + kRecycledGranule - 1) / kRecycledGranule) * kRecycledGranule);
    ReleaseRecycled(block, c.first);
    EXPECT_EQ(RecycledBlocksKept(), 1u) << c.first;
    void* again = AllocateRecycled(c.second);
    EXPECT_EQ(again == block, c.same) << c.first << " then " << c.second;
    EXPECT_EQ(RecycledBlocksKept(), c.same ? 0u : 1u) << c.first;
    ReleaseRecycled(again, c.second);
    memory::ReleaseRecycledKept();
    EXPECT_EQ(RecycledBlocksKept(), 0u);
    EXPECT_EQ(RecycledBytesKept(), 0u);
  }
}

TEST_F(RecycledMemoryTest, BlocksComeBackLastFreedFirstAndCountTheirRoundedBytes) {
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(AllocateRecycled(200));
  for (void* block : blocks) ReleaseRecycled(block, 200);
  EXPECT_EQ(RecycledBlocksKept(), 5u);
  EXPECT_EQ(RecycledBytesKept(), 5u * 224u);
  for (int i = 4; i >= 0; --i) EXPECT_EQ(AllocateRecycled(200), blocks[size_t(i)]) << i;
  EXPECT_EQ(RecycledBlocksKept(), 0u);
  EXPECT_EQ(RecycledBytesKept(), 0u);
  for (void* block : blocks) ReleaseRecycled(block, 200);
}

TEST_F(RecycledMemoryTest, LargeBlocksAndNullAreNotKept) {
  ReleaseRecycled(AllocateRecycled(kLargestRecycled + 1), kLargestRecycled + 1);
  ReleaseRecycled(nullptr, 64);
  EXPECT_EQ(RecycledBlocksKept(), 0u);
}

TEST_F(RecycledMemoryTest, KeepingStopsAtTheCapAndTheRestGoesToTheHeap) {
  const size_t count = kKeptRecycledBytes / kLargestRecycled;
  std::vector<void*> blocks;
  for (size_t i = 0; i < count + 3; ++i) blocks.push_back(AllocateRecycled(kLargestRecycled));
  for (void* block : blocks) ReleaseRecycled(block, kLargestRecycled);
  EXPECT_EQ(RecycledBlocksKept(), count);
  EXPECT_EQ(RecycledBytesKept(), kKeptRecycledBytes);
  // Smaller blocks do not fit either while the cap is reached.
  ReleaseRecycled(AllocateRecycled(64), 64);
  EXPECT_EQ(RecycledBlocksKept(), count);
}

struct Base : memory::RecycledMemory {
  virtual ~Base() = default;
  int32_t value = 1;
};

struct Derived final : Base {
  explicit Derived(int32_t v) : extra{v} {}
  int64_t extra[40];
};

TEST_F(RecycledMemoryTest, ObjectsDeletedThroughTheirBaseGiveBackTheirOwnClassSize) {
  Base* object = new Derived(7);
  void* where = object;
  EXPECT_EQ(static_cast<Derived*>(object)->extra[0], 7);
  delete object;
  EXPECT_EQ(RecycledBytesKept(),
            ((sizeof(Derived) + kRecycledGranule - 1) / kRecycledGranule) * kRecycledGranule);
  // A base object is of another size class; the next derived one takes the block.
  auto* base = new Base;
  EXPECT_NE(static_cast<void*>(base), where);
  auto* next = new Derived(9);
  EXPECT_EQ(static_cast<void*>(next), where);
  EXPECT_EQ(next->value, 1) << "constructed afresh";
  EXPECT_EQ(next->extra[0], 9);
  delete next;
  delete base;
  EXPECT_EQ(RecycledBlocksKept(), 2u);
}

TEST_F(RecycledMemoryTest, ContainersOnTheAllocatorHandTheirBlocksBack) {
  const void* first = nullptr;
  {
    std::vector<int32_t, memory::RecycledAllocator<int32_t>> values;
    for (int32_t i = 0; i < 100; ++i) values.push_back(i);
    first = values.data();
    EXPECT_EQ(values[99], 99);
    // Each growth handed the block it left back.
    EXPECT_GT(RecycledBlocksKept(), 0u);
  }
  const size_t kept = RecycledBlocksKept();
  std::vector<int32_t, memory::RecycledAllocator<int32_t>> again;
  again.reserve(128);  // the capacity the growth ended at
  EXPECT_EQ(static_cast<const void*>(again.data()), first) << "the last block serves again";
  EXPECT_EQ(RecycledBlocksKept(), kept - 1);
}

}  // namespace
