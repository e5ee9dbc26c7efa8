// Blocks for large lists: a freed block serves the next list of its size class, the waiting
// blocks stay within their caps, lists below the threshold use the heap, and threads share the
// waiting blocks safely.
#include "foundation/large_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using memory::AllocateLarge;
using memory::FreeLarge;
using memory::KeptLargeBytes;
using memory::kKeptLargeBlocks;
using memory::kKeptLargeBytes;
using memory::kLargeListBytes;
using memory::kLargeStep;

constexpr size_t kMB = size_t(1) << 20;

class LargeMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { memory::ReleaseKeptLarge(); }
  void TearDown() override { memory::ReleaseKeptLarge(); }
};

TEST_F(LargeMemoryTest, AFreedBlockServesTheNextListOfItsSizeClass) {
  struct Case {
    size_t first;
    size_t second;
    bool same;
  };
  const Case cases[] = {
      {kMB, kMB, true},
      {kMB + 1, kMB + kLargeStep, true},  // both in the step above a megabyte
      {kMB, kMB + 1, false},
      {3 * kMB + 5, 3 * kMB + 7, true},
      {4 * kMB, 2 * kMB, false},
  };
  for (const Case& c : cases) {
    auto* block = static_cast<unsigned char*>(AllocateLarge(c.first));
    ASSERT_NE(block, nullptr);
    // A fresh block reads as zero, and all of it can be written.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[c.first - 1], 0);
    std::memset(block, 0x5A, c.first);
    FreeLarge(block, c.first);
    EXPECT_EQ(KeptLargeBytes(), (c.first + kLargeStep - 1) / kLargeStep * kLargeStep) << c.first;
    void* again = AllocateLarge(c.second);
    EXPECT_EQ(again == block, c.same) << c.first << " then " << c.second;
    if (c.same) {
      // Handed back as it was left, like a heap block.
      EXPECT_EQ(static_cast<unsigned char*>(again)[c.first - 1], 0x5A);
      EXPECT_EQ(KeptLargeBytes(), 0u);
    }
    FreeLarge(again, c.second);
    memory::ReleaseKeptLarge();
    EXPECT_EQ(KeptLargeBytes(), 0u);
  }
}

TEST_F(LargeMemoryTest, WaitingBlocksStayWithinTheirCaps) {
  // By count: one block more than may wait sends the oldest back.
  std::vector<void*> blocks;
  for (size_t i = 0; i <= kKeptLargeBlocks; ++i) blocks.push_back(AllocateLarge(kMB));
  for (void* block : blocks) FreeLarge(block, kMB);
  EXPECT_EQ(KeptLargeBytes(), kKeptLargeBlocks * kMB);
  // The newest wait: as many lists take them again, none a fresh block.
  std::vector<void*> again;
  for (size_t i = 0; i < kKeptLargeBlocks; ++i) again.push_back(AllocateLarge(kMB));
  EXPECT_EQ(KeptLargeBytes(), 0u);
  for (size_t i = 0; i < kKeptLargeBlocks; ++i) {
    EXPECT_NE(std::find(again.begin(), again.end(), blocks[i + 1]), again.end()) << i;
  }
  for (void* block : again) FreeLarge(block, kMB);
  memory::ReleaseKeptLarge();

  // By bytes: a block that would pass the cap sends older ones back first.
  const size_t big = kKeptLargeBytes / 2 + kMB;
  void* first = AllocateLarge(big);
  void* second = AllocateLarge(big);
  FreeLarge(first, big);
  FreeLarge(second, big);
  EXPECT_EQ(KeptLargeBytes(), big);
  EXPECT_EQ(AllocateLarge(big), second);
  FreeLarge(second, big);
  memory::ReleaseKeptLarge();

  // A block larger than the cap never waits.
  void* huge = AllocateLarge(kKeptLargeBytes + kMB);
  FreeLarge(huge, kKeptLargeBytes + kMB);
  EXPECT_EQ(KeptLargeBytes(), 0u);
}

TEST_F(LargeMemoryTest, ListsBelowTheThresholdUseTheHeap) {
  {
    std::vector<int32_t, memory::LargeListAllocator<int32_t>> small(kLargeListBytes / 4 - 1, 7);
    EXPECT_EQ(small.back(), 7);
  }
  EXPECT_EQ(KeptLargeBytes(), 0u);
  const void* at = nullptr;
  {
    std::vector<int32_t, memory::LargeListAllocator<int32_t>> large(kLargeListBytes / 4, 7);
    at = large.data();
    large.push_back(9);  // grows into a block of its own size class
    EXPECT_EQ(large[kLargeListBytes / 4 - 1], 7);
    EXPECT_EQ(large.back(), 9);
    EXPECT_NE(static_cast<const void*>(large.data()), at);
    at = large.data();
  }
  EXPECT_GT(KeptLargeBytes(), 0u);
  // The next list of that class takes the block its predecessor left.
  std::vector<int32_t, memory::LargeListAllocator<int32_t>> next;
  next.reserve(kLargeListBytes / 2);
  EXPECT_EQ(static_cast<const void*>(next.data()), at);
}

TEST_F(LargeMemoryTest, ThreadsShareTheWaitingBlocks) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        const size_t bytes = kMB + size_t(round % 3) * kLargeStep;
        auto* block = static_cast<unsigned char*>(AllocateLarge(bytes));
        std::memset(block, t + 1, bytes);
        // No other thread's list shares the block while this one holds it.
        for (size_t i = 0; i < bytes; i += 4096) failures[size_t(t)] += block[i] != t + 1;
        FreeLarge(block, bytes);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << t;
  EXPECT_LE(KeptLargeBytes(), kKeptLargeBytes);
}

}  // namespace
