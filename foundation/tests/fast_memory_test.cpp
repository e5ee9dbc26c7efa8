// Additive growth of the VM's slot and byte buffers.
#include "foundation/fast_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using memory::CFastIntVector;
using memory::CFastMemory;

TEST(CFastIntVector, ResizeGrowsByTheRequestedCount) {
  CFastIntVector v;
  EXPECT_EQ(v.GetData(), nullptr);
  v.Resize(0);
  EXPECT_EQ(v.GetData(), nullptr);
  EXPECT_EQ(v.GetCapacity(), 0u);

  // When a request exceeds the capacity, the new capacity is the old one plus the requested count:
  // 10 + 11 = 21 and 21 + 22 = 43. Requests for 3 and 21 fit, so they change the count alone.
  struct Step {
    uint32_t resize;
    uint32_t count, capacity;
  } steps[] = {{10, 10, 10}, {11, 11, 21}, {3, 3, 21}, {21, 21, 21}, {22, 22, 43}};
  for (const Step& s : steps) {
    v.Resize(s.resize);
    EXPECT_EQ(v.GetCount(), s.count) << "resize " << s.resize;
    EXPECT_EQ(v.GetCapacity(), s.capacity) << "resize " << s.resize;
  }
}

TEST(CFastIntVector, PushBackGrowsByTheNewCount) {
  CFastIntVector v;
  // The same rule applied to the new count: 0 + 1 = 1, 1 + 2 = 3, 3 + 4 = 7, 7 + 8 = 15. The
  // pushes in between fit.
  const uint32_t capacities[] = {1, 3, 3, 7, 7, 7, 7, 15};
  for (uint32_t i = 0; i < std::size(capacities); ++i) {
    v.PushBack(100 + i);
    EXPECT_EQ(v.GetCount(), i + 1);
    EXPECT_EQ(v.GetCapacity(), capacities[i]) << "push " << i + 1;
  }
  for (uint32_t i = 0; i < v.GetCount(); ++i) EXPECT_EQ(v[i], 100 + i);  // kept across growth
}

TEST(CFastIntVector, ShrinkingKeepsTheSlots) {
  CFastIntVector v;
  for (uint32_t i = 0; i < 6; ++i) v.PushBack(i * 11);
  // Remembered to prove that going down to 2 and back up to 6 neither moves the block nor wipes
  // slots 2 to 5.
  const uint32_t* block = v.GetData();
  v.Resize(2);
  v.Resize(6);
  EXPECT_EQ(v.GetData(), block);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(v[i], i * 11);
}

TEST(CFastIntVector, CopyTakesTheSourceCountAsCapacity) {
  CFastIntVector source;
  source.Resize(10);
  // Leaves a capacity of 10 with a count of 4, so the copy shows which of the two it takes.
  source.Resize(4);
  for (uint32_t i = 0; i < 4; ++i) source[i] = 7 * i;

  CFastIntVector copy(source);
  EXPECT_EQ(copy.GetCount(), 4u);
  EXPECT_EQ(copy.GetCapacity(), 4u);
  EXPECT_NE(copy.GetData(), source.GetData());
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(copy[i], 7 * i);
  copy[0] = 99;
  EXPECT_EQ(source[0], 0u);

  CFastIntVector empty_source;
  // The source still owns a block here, yet a count of 0 makes the copy allocate nothing.
  empty_source.Resize(5);
  empty_source.Resize(0);
  CFastIntVector empty_copy(empty_source);
  EXPECT_EQ(empty_copy.GetData(), nullptr);
  EXPECT_EQ(empty_copy.GetCapacity(), 0u);
}

// 1 + UINT32_MAX does not fit in 32 bits. The vector ends the process, where CFastMemory returns
// false, so this runs as a death test.
TEST(CFastIntVectorDeathTest, CapacityPastU32Stops) {
  EXPECT_DEATH(
      {
        CFastIntVector v;
        v.Resize(1);
        v.Resize(UINT32_MAX);
      },
      "cannot allocate");
}

TEST(CFastMemory, ResizeGrowsAdditivelyAndNeverClears) {
  CFastMemory m;
  EXPECT_TRUE(m.Resize(0));
  EXPECT_EQ(m.GetData(), nullptr);
  EXPECT_EQ(m.GetCapacity(), 0u);

  ASSERT_TRUE(m.Resize(10));
  EXPECT_EQ(m.GetCapacity(), 10u);
  std::memcpy(m.GetData(), "0123456789", 10);
  ASSERT_TRUE(m.Resize(11));
  EXPECT_EQ(m.GetSize(), 11u);
  EXPECT_EQ(m.GetCapacity(), 21u);

  ASSERT_TRUE(m.Resize(2));
  EXPECT_EQ(m.GetSize(), 2u);
  EXPECT_EQ(m.GetCapacity(), 21u);
  // Growing back within the capacity must show bytes 2 to 9 as they were before the shrink.
  ASSERT_TRUE(m.Resize(10));
  EXPECT_EQ(std::memcmp(m.GetData(), "0123456789", 10), 0);
}

TEST(CFastMemory, CapacityPastU32FailsAndChangesNothing) {
  CFastMemory m;
  ASSERT_TRUE(m.Resize(1));
  m.GetData()[0] = 0x42;
  // Size, capacity and contents must survive the refusal, so a caller can go on with the old
  // buffer.
  EXPECT_FALSE(m.Resize(UINT32_MAX));
  EXPECT_EQ(m.GetSize(), 1u);
  EXPECT_EQ(m.GetCapacity(), 1u);
  EXPECT_EQ(m.GetData()[0], 0x42);
}

}  // namespace

// The kept block is reused for requests it can hold, replaced by a larger one for larger
// requests, and given back only when it is larger than the size a caller keeps.
TEST(CKeptBuffer, GrowsForLargerRequestsAndIsGivenBackOnlyAboveTheKeptSize) {
  memory::CKeptBuffer buffer;
  EXPECT_EQ(buffer.GetSize(), 0u);
  uint8_t* first = buffer.Get(100);
  ASSERT_NE(first, nullptr);
  // Touches the last byte of the request, which a memory checker would report if the block were
  // too small.
  first[99] = 7;
  EXPECT_EQ(buffer.Get(40), first);
  EXPECT_EQ(buffer.Get(100), first);
  EXPECT_EQ(buffer.GetSize(), 100u);
  uint8_t* larger = buffer.Get(1000);
  ASSERT_NE(larger, nullptr);
  larger[999] = 1;
  EXPECT_EQ(buffer.GetSize(), 1000u);
  // The limit itself is still kept: 1000 is not above 1000, but it is above 999.
  buffer.ReleaseAbove(1000);
  EXPECT_EQ(buffer.GetSize(), 1000u);
  buffer.ReleaseAbove(999);
  EXPECT_EQ(buffer.GetSize(), 0u);
  // A buffer that was given back can be used again and starts from the small size.
  ASSERT_NE(buffer.Get(1), nullptr);
  EXPECT_EQ(buffer.GetSize(), 1u);
}
