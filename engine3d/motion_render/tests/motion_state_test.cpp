// Motion playback state: the advance in each mode, the loop's wrap and its limit, the end of a
// single play, and the 24-byte saved form laid down by hand.
#include "engine3d/motion_render/motion_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/le_bytes.h"

namespace {

using teskengine::CMotionState;

CMotionState State(int32_t mode, float frame, float begin, float end, float loopBegin,
                   float loopEnd) {
  CMotionState s;
  s.mode = mode;
  s.frame = frame;
  s.begin = begin;
  s.end = end;
  s.loopBegin = loopBegin;
  s.loopEnd = loopEnd;
  return s;
}

TEST(MotionState, AdvanceInEveryMode) {
  const struct {
    const char* name;
    CMotionState state;
    int32_t elapsedMs;
    float speed;
    int32_t mode;
    float frame;
  } cases[] = {
      {"stopped does not move", State(0, 5, 0, 30, 0, 0), 1000, 30, 0, 5},
      {"stopped keeps even a frame outside the range", State(0, 50, 0, 30, 0, 0), 16, 30, 0, 50},
      {"play once advances speed frames per second", State(1, 2, 0, 30, 0, 0), 500, 10, 1, 7},
      {"play once stops at its end", State(1, 28, 0, 30, 0, 0), 1000, 10, 0, 30},
      {"play once exactly at its end stops", State(1, 20, 0, 30, 0, 0), 1000, 10, 0, 30},
      {"loop wraps once", State(2, 19, 0, 30, 10, 20), 1000, 3, 2, 12},
      {"loop wraps three times", State(2, 19, 0, 30, 10, 20), 1000, 25, 2, 14},
      {"loop of one frame holds it", State(2, 3, 0, 30, 7, 7), 1000, 5, 2, 7},
      {"loop of one frame outside the range is limited", State(2, 3, 10, 30, 7, 7), 16, 5, 2, 10},
      {"reversed loop runs to its wrap limit and ends at the range end",
       State(2, 6, 0, 30, 10, 5), 0, 0, 2, 30},
      {"negative speed is limited by begin, not wrapped", State(2, 12, 4, 30, 10, 20), 1000, -20, 2,
       4},
      {"no time only re-applies the limits", State(1, -3, 0, 30, 0, 0), 0, 30, 1, 0},
      {"speed 0 only re-applies the loop", State(2, 25, 0, 30, 10, 20), 1000, 0, 2, 15},
      {"begin wins over end", State(1, 5, 10, 8, 0, 0), 0, 0, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMotionState s = c.state;
    s.Update(c.elapsedMs, c.speed);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_FLOAT_EQ(s.frame, c.frame);
    EXPECT_EQ(s.begin, c.state.begin);
    EXPECT_EQ(s.loopEnd, c.state.loopEnd);
  }
  // A single play that reached its end stays there.
  CMotionState once = State(1, 28, 0, 30, 0, 0);
  once.Update(1000, 10);
  once.Update(1000, 10);
  EXPECT_EQ(once.mode, 0);
  EXPECT_EQ(once.frame, 30.0f);
}

TEST(MotionState, WrapLimitEndsAHugeAdvance) {
  // Far more wraps than the limit allows: the update ends, the frame stays inside the range.
  CMotionState s = State(2, 0, 0, 1e9f, 0, 1);
  s.Update(std::numeric_limits<int32_t>::max(), 1000);
  EXPECT_TRUE(std::isfinite(s.frame));
  EXPECT_LE(s.frame, 1e9f);
  // A NaN frame from a save ends its update too (it never compares as past the loop end).
  CMotionState nan = State(2, std::nanf(""), 0, 30, 10, 20);
  nan.Update(16, 30);
  EXPECT_EQ(nan.mode, 2);
}

TEST(MotionState, SavedFormIsTheSixFieldsLittleEndian) {
  const CMotionState s = State(2, 12.5f, -1.0f, 30.0f, 10.0f, std::nanf(""));
  fileimage::CFileImageMaker writer;
  ASSERT_TRUE(s.Save(writer));
  std::vector<uint8_t> expected =
      testsupport::LeBytes().I32(2).F32(12.5f).F32(-1.0f).F32(30.0f).F32(10.0f).F32(s.loopEnd)
          .bytes;
  ASSERT_EQ(writer.GetBytes(), expected);
  ASSERT_EQ(writer.GetSize(), CMotionState::kSavedSize);

  // Hand-laid bytes read back, and saved again byte for byte (the NaN's pattern included).
  const std::vector<uint8_t> laid = {0x01, 0, 0, 0,                   // mode 1
                                     0x00, 0x00, 0x20, 0x41,          // frame 10
                                     0x00, 0x00, 0x80, 0x3f,          // begin 1
                                     0x00, 0x00, 0xf0, 0x41,          // end 30
                                     0x00, 0x00, 0x00, 0x40,          // loop begin 2
                                     0x01, 0x00, 0xc0, 0x7f};         // loop end: a NaN
  fileimage::CFileImageAnalyser reader(laid);
  CMotionState loaded;
  ASSERT_TRUE(loaded.Load(reader));
  EXPECT_EQ(loaded.mode, 1);
  EXPECT_EQ(loaded.frame, 10.0f);
  EXPECT_EQ(loaded.begin, 1.0f);
  EXPECT_EQ(loaded.end, 30.0f);
  EXPECT_EQ(loaded.loopBegin, 2.0f);
  EXPECT_TRUE(std::isnan(loaded.loopEnd));
  fileimage::CFileImageMaker again;
  loaded.Save(again);
  EXPECT_EQ(again.GetBytes(), laid);

  // Short saves fail; the fields read before keep their values.
  for (size_t size : {0u, 3u, 4u, 7u, 12u, 23u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> shortSave(laid.begin(), laid.begin() + ptrdiff_t(size));
    fileimage::CFileImageAnalyser r(shortSave);
    CMotionState partial = State(0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(partial.Load(r));
    EXPECT_EQ(partial.mode, size >= 4 ? 1 : 0);
    EXPECT_EQ(partial.end, size >= 16 ? 30.0f : 0.0f);
  }
}

}  // namespace
