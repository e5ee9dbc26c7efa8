// The movie bitstream's code tables, code by code: every code the test writer spells from the
// format's tables decodes to its value and moves the position by exactly its length, and the
// format's own examples hold bit for bit.

#include <gtest/gtest.h>

#include <string>

#include "media/movie/bit_reader.h"
#include "media/movie/vlc.h"
#include "tests/support/vidra_writer.h"

namespace {

using testsupport::VidraBitWriter;
namespace code = testsupport::vidracode;

// The bits of a string of '0' and '1' followed by a marker, so that a decoder reading too far or
// too little shows up in the position.
std::vector<uint8_t> BitsOf(const std::string& bits) {
  // Only the spelled code comes from the caller, so tests compare the reader's position with
  // bits.size() and never with the length of the returned bytes.
  VidraBitWriter w;
  w.Code(bits);
  w.Put(0xA5, 8);
  return w.Bytes();
}

const vidra::VlcTables& T() {
  return vidra::GetVlcTables();
}

TEST(MovieCodeTest, MacroBlockTypesMotionSkipPatternAndDcSizes) {
  // The flag values are sums of 1, 2, 8 and 16, for example 26 = 16 + 8 + 2; each must come back
  // whole from a single decode.
  for (int flags : {10, 2, 8, 1, 26, 18, 17, 24}) {
    const std::string bits = code::MacroBlockType(flags);
    const auto bytes = BitsOf(bits);
    vidra::CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(vidra::DecodeMacroBlockType(T(), r), flags) << bits;
    EXPECT_EQ(r.GetBitPosition(), bits.size());
  }
  // One escape adds 35 to a skip run, so 0 to 34 are the runs that need no escape. The escaped
  // case is checked in TheFormatsExamples.
  for (int run = 0; run <= 34; ++run) {
    const std::string bits = code::SkipRun(run);
    const auto bytes = BitsOf(bits);
    vidra::CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(vidra::DecodeSkipRun(T(), r), run) << bits;
    EXPECT_EQ(r.GetBitPosition(), bits.size());
  }
  // The pattern has one bit per block, so six blocks give 63 as the highest value; 0 is not part
  // of this sweep.
  for (int pattern = 1; pattern <= 63; ++pattern) {
    const std::string bits = code::CodedBlockPattern(pattern);
    const auto bytes = BitsOf(bits);
    vidra::CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(vidra::DecodeCodedBlockPattern(T(), r), pattern) << bits;
    EXPECT_EQ(r.GetBitPosition(), bits.size());
  }
  for (int size = 0; size <= 8; ++size) {
    // Luma and chroma sizes have separate decoders, so each size is spelled and read back once for
    // each.
    for (bool luma : {true, false}) {
      const std::string bits = code::DcSize(luma, size);
      const auto bytes = BitsOf(bits);
      vidra::CBitReader r(bytes.data(), bytes.size());
      EXPECT_EQ(luma ? vidra::DecodeDcSizeLuma(T(), r) : vidra::DecodeDcSizeChroma(T(), r), size)
          << bits;
      EXPECT_EQ(r.GetBitPosition(), bits.size());
    }
  }
}

TEST(MovieCodeTest, MotionDeltasWithSignAndResidual) {
  for (int r_size = 0; r_size <= 7; ++r_size) {
    // The range doubles with each r_size: 16 either way at r_size 0, 2048 at r_size 7.
    const int limit = 16 << r_size;
    // Up to r_size 2 each delta is tried. Above that the step of 7 keeps the loop short and, being
    // odd, still runs through each value of the low r_size bits.
    for (int delta = -limit; delta <= limit; delta += (r_size < 3 ? 1 : 7)) {
      VidraBitWriter w;
      testsupport::PutMotionDelta(w, delta, r_size);
      // The length has to be taken before the marker goes in, as the marker is written to the same
      // writer.
      const size_t length = w.BitCount();
      w.Put(0xA5, 8);
      const auto bytes = w.Bytes();
      vidra::CBitReader r(bytes.data(), bytes.size());
      EXPECT_EQ(vidra::DecodeMotionDelta(T(), r, r_size), delta) << "r_size " << r_size;
      EXPECT_EQ(r.GetBitPosition(), length);
    }
  }
}

TEST(MovieCodeTest, EveryCoefficientCodeOfBothTables) {
  int common = 0;
  for (int run = 0; run < 64; ++run) {
    for (int level = 1; level <= 40; ++level) {
      const std::string bits = code::CommonCoefficient(run, level);
      // An empty string means the pair has no common code. Run 0, level 1 must be such a pair,
      // because the two tables spell it differently: 0 plus sign as a first coefficient, 01 plus
      // sign later.
      if (bits.empty()) continue;
      ++common;
      for (bool first : {true, false}) {
        for (int sign : {1, -1}) {
          // The sign is one extra bit after the code, 1 for negative, which is why the expected
          // position below is bits.size() + 1.
          const auto bytes = BitsOf(bits + (sign < 0 ? "1" : "0"));
          vidra::CBitReader r(bytes.data(), bytes.size());
          // The starting values match no expected result, so an output the decoder leaves unset
          // fails the comparison.
          int got_run = -1, got_level = 0;
          ASSERT_TRUE(vidra::DecodeCoefficient(first ? T().coef_first : T().coef_next, r, got_run,
                                               got_level))
              << bits;
          EXPECT_EQ(got_run, run) << bits;
          EXPECT_EQ(got_level, sign * level) << bits;
          EXPECT_EQ(r.GetBitPosition(), bits.size() + 1) << bits;
        }
      }
    }
  }
  // Every run/level pair of the format's list, and the escape, make the common part complete.
  EXPECT_EQ(common, 110);
  EXPECT_EQ(code::CoefficientEscapePrefix(), "110110");
  EXPECT_EQ(code::CommonCoefficient(31, 1), "111111111111111");
}

TEST(MovieCodeTest, EscapesCarryEveryLevel) {
  for (int level = -256; level <= 255; ++level) {
    // Level 0 is no coefficient: eight zero bits in the level field announce the longer escape
    // form.
    if (level == 0) continue;
    for (int run : {0, 5, 63}) {
      VidraBitWriter w;
      testsupport::PutCoefficient(w, run, level, false, true);
      const size_t length = w.BitCount();
      // The short form takes 6 prefix bits, 6 run bits and 8 level bits, 20 in all. Levels outside
      // -127 to 127, with -128 among them, need 8 more.
      EXPECT_EQ(length, (level >= -127 && level <= 127) ? 20u : 28u);
      w.Put(0xA5, 8);
      const auto bytes = w.Bytes();
      vidra::CBitReader r(bytes.data(), bytes.size());
      int got_run, got_level;
      ASSERT_TRUE(vidra::DecodeCoefficient(T().coef_next, r, got_run, got_level));
      EXPECT_EQ(got_run, run);
      EXPECT_EQ(got_level, level);
      EXPECT_EQ(r.GetBitPosition(), length);
    }
  }
}

// The format's own examples, as bit strings.
TEST(MovieCodeTest, TheFormatsExamples) {
  int run, level;
  {
    const auto bytes = BitsOf("01");
    vidra::CBitReader r(bytes.data(), bytes.size());
    ASSERT_TRUE(vidra::DecodeCoefficient(T().coef_first, r, run, level));
    EXPECT_EQ(run, 0);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(r.GetBitPosition(), 2u);
  }
  {
    const auto bytes = BitsOf("00");
    vidra::CBitReader r(bytes.data(), bytes.size());
    // The two zero bits end the coefficients: the decoder returns false but still consumes them.
    EXPECT_FALSE(vidra::DecodeCoefficient(T().coef_next, r, run, level));
    EXPECT_EQ(r.GetBitPosition(), 2u);
  }
  {
    const auto bytes = BitsOf("011");  // run 0, level -1 among later coefficients
    vidra::CBitReader r(bytes.data(), bytes.size());
    ASSERT_TRUE(vidra::DecodeCoefficient(T().coef_next, r, run, level));
    EXPECT_EQ(run, 0);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(r.GetBitPosition(), 3u);
  }
  {
    // The pieces are the escape prefix, run 5 in six bits, eight zeros for the long form, then 200
    // in eight bits.
    const auto bytes = BitsOf(
        "110110"
        "000101"
        "00000000"
        "11001000");
    vidra::CBitReader r(bytes.data(), bytes.size());
    ASSERT_TRUE(vidra::DecodeCoefficient(T().coef_next, r, run, level));
    EXPECT_EQ(run, 5);
    EXPECT_EQ(level, 200);
    EXPECT_EQ(r.GetBitPosition(), 28u);
  }
  {
    // Eight ones are an escape worth 35, and 101 is run 2, giving 37.
    const auto bytes = BitsOf(
        "11111111"
        "101");
    vidra::CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(vidra::DecodeSkipRun(T(), r), 37);
    EXPECT_EQ(r.GetBitPosition(), 11u);
  }
  {
    const auto bytes = BitsOf("000");
    vidra::CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(vidra::DecodeCodedBlockPattern(T(), r), 60);
  }
  {
    // The eight ones: all six blocks.
    const auto bytes = BitsOf("11111111");
    vidra::CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(vidra::DecodeCodedBlockPattern(T(), r), 63);
    EXPECT_EQ(r.GetBitPosition(), 8u);
  }
}

TEST(MovieBitReaderTest, PeeksZerosPastThePayloadAndReadsShortAlignedWords) {
  const uint8_t bytes[] = {0xFF, 0x12, 0x34};
  vidra::CBitReader r(bytes, sizeof(bytes));
  // Peeking puts the first byte on top, fills the missing fourth byte with zero and leaves the
  // position alone, so the next read still starts at bit 0.
  EXPECT_EQ(r.Peek32(), 0xFF123400u);
  EXPECT_EQ(r.ReadBits(3), 7u);
  // Aligned: moves to byte 1, then only two bytes remain.
  EXPECT_EQ(r.ReadAlignedU32(), 0x3412u);
  // The aligned read takes its bytes low first, hence 0x3412 from 0x12, 0x34, and the position
  // stops at the payload's 24 bits instead of moving a full 32.
  EXPECT_EQ(r.GetBitPosition(), 24u);
  EXPECT_EQ(r.Peek32(), 0u);
  EXPECT_EQ(r.ReadAlignedU32(), 0u);
  // A skip run of escapes only ends once the zeros past the end read as run 0.
  const uint8_t ones[] = {0xFF, 0xFF};
  // Sixteen ones are two escapes, 2 x 35 = 70, with nothing left in the payload to finish the run.
  vidra::CBitReader s(ones, sizeof(ones));
  EXPECT_EQ(vidra::DecodeSkipRun(T(), s), 70);
}

}  // namespace
