// The binary encoding, read from bytes laid down by hand and written back byte for byte.
#include "foundation/fileimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;
using fileimage::CFileImageAnalyser;
using fileimage::CFileImageMaker;

TEST(FileImageAnalyser, DecodesEachTypeInSequence) {
  const Bytes bytes = {
      0x7F,                    // u8
      0x02, 0x01, 0x00,        // bools: only 1 reads as true
      0x34, 0x12,              // u16 0x1234
      0xFE, 0xFF, 0xFF, 0xFF,  // i32 -2
      0x78, 0x56, 0x34, 0x12,  // u32 0x12345678
      0x00, 0x00, 0xC0, 0x3F,  // float 1.5
      0x00, 0x00, 0x00, 0x80,  // float -0.0
      'A',  'B',  0x00, 'C',   // fixed string of 4
      'h',  'i',  0x00,        // string
      0x00,                    // empty string
      0xAA, 0xBB,              // raw bytes
  };
  // Reads in place: the cursor points into the vector, so the bytes must stay alive and unmoved
  // while the analyser is used.
  CFileImageAnalyser in(bytes);
  uint8_t u8 = 0;
  // Each flag starts as the opposite of what its byte should give, so a read that stores nothing
  // is noticed.
  bool flags[3] = {true, false, true};
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  float f1 = 0, f2 = 0;
  std::string fixed, text, empty = "x";
  uint8_t raw[2] = {};

  ASSERT_TRUE(in.ReadU8(u8));
  for (bool& flag : flags) ASSERT_TRUE(in.ReadBool(flag));
  ASSERT_TRUE(in.ReadU16(u16));
  ASSERT_TRUE(in.ReadInt(i32));
  ASSERT_TRUE(in.ReadUInt(u32));
  ASSERT_TRUE(in.ReadFloat(f1));
  ASSERT_TRUE(in.ReadFloat(f2));
  // Takes 4 bytes from the input, but the text ends at the first NUL, so the 'C' behind it is
  // consumed and dropped.
  ASSERT_TRUE(in.ReadFixedString(fixed, 4));
  ASSERT_TRUE(in.ReadString(text));
  ASSERT_TRUE(in.ReadString(empty));
  ASSERT_TRUE(in.ReadBytes(raw, 2));
  // The reads add up to the full 32 bytes, so a type read with the wrong width would leave a rest
  // or fail earlier.
  EXPECT_TRUE(in.IsEnd());

  EXPECT_EQ(u8, 0x7F);
  EXPECT_FALSE(flags[0]);
  EXPECT_TRUE(flags[1]);
  EXPECT_FALSE(flags[2]);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(f1, 1.5f);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the bits came through unchanged.
  EXPECT_TRUE(f2 == 0.0f && std::signbit(f2));
  EXPECT_EQ(fixed, "AB");
  EXPECT_EQ(text, "hi");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(raw[0], 0xAA);
  EXPECT_EQ(raw[1], 0xBB);
}

// A read (returning whether it succeeded) that reports whether its output kept its sentinel.
using Read = std::function<bool(CFileImageAnalyser&, bool& untouched)>;

// Wraps a member function such as ReadU16 into the common Read form. The lambda keeps copies of
// the member pointer and the sentinel, so it can be called after this function has returned.
template <class T>
Read ScalarRead(bool (CFileImageAnalyser::*read)(T&), T sentinel) {
  return [=](CFileImageAnalyser& in, bool& untouched) {
    T value = sentinel;
    const bool ok = (in.*read)(value);
    untouched = value == sentinel;
    return ok;
  };
}

// Each read over one byte fewer than it needs fails and changes neither the cursor nor its output;
// over exactly enough it succeeds and consumes everything.
TEST(FileImageAnalyser, ShortReadsChangeNothing) {
  using A = CFileImageAnalyser;
  struct Case {
    const char* name;
    size_t needed;
    Read read;
  } cases[] = {
      {"Skip", 3,
       [](A& in, bool& untouched) {
         // Skip has no output that could change, so it reports untouched in both runs, and the
         // success check below leaves it out.
         untouched = true;
         return in.Skip(3);
       }},
      {"ReadU8", 1, ScalarRead(&A::ReadU8, uint8_t(0x5A))},
      {"ReadBool", 1, ScalarRead(&A::ReadBool, false)},
      {"ReadU16", 2, ScalarRead(&A::ReadU16, uint16_t(7))},
      {"ReadInt", 4, ScalarRead(&A::ReadInt, int32_t(7))},
      {"ReadUInt", 4, ScalarRead(&A::ReadUInt, uint32_t(7))},
      {"ReadFloat", 4, ScalarRead(&A::ReadFloat, 7.0f)},
      {"ReadFixedString", 5,
       [](A& in, bool& untouched) {
         std::string text = "old";
         const bool ok = in.ReadFixedString(text, 5);
         untouched = text == "old";
         return ok;
       }},
      {"ReadBytes", 3,
       [](A& in, bool& untouched) {
         uint8_t raw[3] = {9, 9, 9};
         const bool ok = in.ReadBytes(raw, 3);
         untouched = raw[0] == 9 && raw[1] == 9 && raw[2] == 9;
         return ok;
       }},
  };
  for (const Case& c : cases) {
    // As a bool the byte reads true against the sentinel false, and as a 16-bit value it reads
    // 0x0101 against 7.
    const Bytes bytes(c.needed,
                      0x01);  // value 1 everywhere, so a success always changes the output
    bool untouched = false;

    // For the one-byte reads this is a range of length 0.
    CFileImageAnalyser short_in(bytes.data(), c.needed - 1);
    EXPECT_FALSE(c.read(short_in, untouched)) << c.name;
    EXPECT_TRUE(untouched) << c.name;
    // The cursor must still be at the first byte, which rules out a partly consumed value.
    EXPECT_EQ(short_in.GetPosition(), bytes.data()) << c.name;

    CFileImageAnalyser exact_in(bytes.data(), c.needed);
    EXPECT_TRUE(c.read(exact_in, untouched)) << c.name;
    EXPECT_TRUE(exact_in.IsEnd()) << c.name;
    if (std::strcmp(c.name, "Skip") != 0) {
      EXPECT_FALSE(untouched) << c.name;
    }
  }
}

TEST(FileImageAnalyser, FailedReadLeavesBytesForTheNextRead) {
  const Bytes bytes = {0x34, 0x12, 0x99};
  CFileImageAnalyser in(bytes);
  int32_t i32 = 0;
  uint16_t u16 = 0;
  // Needs 4 bytes and only 3 are there. As the cursor stays put, the next read gets 0x34 0x12 and
  // leaves one byte.
  EXPECT_FALSE(in.ReadInt(i32));
  ASSERT_TRUE(in.ReadU16(u16));
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(in.GetRemaining(), 1u);
}

TEST(FileImageAnalyser, FixedStringConsumesAllItsBytes) {
  const Bytes bytes = {'A', 'B', 0x00, 'C', 'Q', 'V', '2', 'X'};
  CFileImageAnalyser in(bytes);
  std::string text;
  ASSERT_TRUE(in.ReadFixedString(text, 4));
  EXPECT_EQ(text, "AB");
  ASSERT_TRUE(in.ReadFixedString(text, 3));  // no NUL: all three bytes
  EXPECT_EQ(text, "QV2");
  // A length of 0 succeeds, clears the text and takes nothing: 4 + 3 + 0 bytes leave 1 of 8.
  ASSERT_TRUE(in.ReadFixedString(text, 0));
  EXPECT_EQ(text, "");
  EXPECT_EQ(in.GetRemaining(), 1u);
}

TEST(FileImageAnalyser, StringWithoutTerminatorFailsAtTheEnd) {
  const Bytes bytes = {'a', 'b', 'c'};
  CFileImageAnalyser in(bytes);
  std::string text = "old";
  // Unlike the fixed-size reads, this failure moves the cursor: the search for the NUL uses up the
  // rest of the range. The output still keeps its old text.
  EXPECT_FALSE(in.ReadString(text));
  EXPECT_TRUE(in.IsEnd());
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(in.ReadString(text));  // already at the end
  EXPECT_EQ(text, "old");

  // An empty range behind a valid pointer: there is no byte to look at, so the read fails at once.
  CFileImageAnalyser empty(bytes.data(), bytes.size() - 3);
  EXPECT_FALSE(empty.ReadString(text));
}

TEST(FileImageAnalyser, SkipStaysInsideTheRange) {
  const Bytes bytes(4, 0);
  CFileImageAnalyser in(bytes);
  EXPECT_FALSE(in.Skip(5));
  EXPECT_FALSE(in.Skip(UINT32_MAX));
  EXPECT_EQ(in.GetPosition(), bytes.data());
  ASSERT_TRUE(in.Skip(1));
  // With the cursor at 1, a 32-bit sum of 1 + UINT32_MAX would wrap to 0 and look valid. The count
  // has to be compared with what remains.
  EXPECT_FALSE(in.Skip(UINT32_MAX));
  ASSERT_TRUE(in.Skip(3));
  EXPECT_TRUE(in.IsEnd());
  // Skipping nothing is allowed even at the end.
  EXPECT_TRUE(in.Skip(0));
  EXPECT_FALSE(in.Skip(1));
}

TEST(FileImageAnalyser, ReadBytesIntoNoDestination) {
  const Bytes bytes = {1, 2};
  CFileImageAnalyser in(bytes);
  EXPECT_TRUE(in.ReadBytes(nullptr, 0));
  // Two bytes are available, so the refusal comes from the null destination, and the cursor does
  // not move.
  EXPECT_FALSE(in.ReadBytes(nullptr, 2));
  EXPECT_EQ(in.GetRemaining(), 2u);
}

// Strings are written up to their first NUL and then closed with one, so "a\0b" becomes 'a', 0x00
// and a reader finds a single end. A fixed string gets no terminator. A null source, a zero count
// or a negative count appends nothing.
TEST(FileImageMaker, AppendsTheEncoding) {
  const uint8_t raw[] = {0xDE, 0xAD};
  struct Case {
    const char* name;
    std::function<void(CFileImageMaker&)> write;
    Bytes expected;
  } cases[] = {
      {"WriteBool true", [](CFileImageMaker& m) { m.WriteBool(true); }, {0x01}},
      {"WriteBool false", [](CFileImageMaker& m) { m.WriteBool(false); }, {0x00}},
      {"WriteInt -2", [](CFileImageMaker& m) { m.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"WriteUInt", [](CFileImageMaker& m) { m.WriteUInt(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
      {"WriteFloat 1.5", [](CFileImageMaker& m) { m.WriteFloat(1.5f); }, {0x00, 0x00, 0xC0, 0x3F}},
      {"WriteFloat -0", [](CFileImageMaker& m) { m.WriteFloat(-0.0f); }, {0x00, 0x00, 0x00, 0x80}},
      {"WriteFixedString", [](CFileImageMaker& m) { m.WriteFixedString("QV2"); }, {'Q', 'V', '2'}},
      {"WriteString", [](CFileImageMaker& m) { m.WriteString("ab"); }, {'a', 'b', 0x00}},
      {"WriteString empty", [](CFileImageMaker& m) { m.WriteString(""); }, {0x00}},
      {"WriteString inner NUL",
       [](CFileImageMaker& m) { m.WriteString(std::string("a\0b", 3)); },
       {'a', 0x00}},
      {"WriteBytes", [&raw](CFileImageMaker& m) { m.WriteBytes(raw, 2); }, {0xDE, 0xAD}},
      {"WriteBytes null", [](CFileImageMaker& m) { m.WriteBytes(nullptr, 2); }, {}},
      {"WriteBytes 0", [&raw](CFileImageMaker& m) { m.WriteBytes(raw, 0); }, {}},
      {"WriteBytes -1", [&raw](CFileImageMaker& m) { m.WriteBytes(raw, -1); }, {}},
  };
  for (const Case& c : cases) {
    CFileImageMaker out;
    out.WriteBool(true);  // a leading byte shows that writes append
    c.write(out);
    // Begins with the byte of the leading WriteBool, so a write that replaced the buffer would not
    // match.
    Bytes expected = {0x01};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out.GetBytes(), expected) << c.name;
    EXPECT_EQ(out.GetSize(), expected.size()) << c.name;
  }
}

TEST(FileImageMaker, ReadsBackWhatItWrote) {
  CFileImageMaker out;
  out.WriteFixedString("TAG");
  out.WriteInt(INT32_MIN);
  out.WriteUInt(UINT32_MAX);
  out.WriteFloat(-3.25f);
  out.WriteBool(false);
  out.WriteString("text");

  // The bytes carry no type marks, so the reads must repeat the order of the writes and supply the
  // length 3 for the tag.
  CFileImageAnalyser in(out.GetData(), out.GetSize());
  std::string tag, text;
  int32_t i = 0;
  uint32_t u = 0;
  float f = 0;
  // Starts as true because false was written; a read without effect would otherwise pass.
  bool b = true;
  ASSERT_TRUE(in.ReadFixedString(tag, 3) && in.ReadInt(i) && in.ReadUInt(u) && in.ReadFloat(f) &&
              in.ReadBool(b) && in.ReadString(text));
  EXPECT_TRUE(in.IsEnd());
  EXPECT_EQ(tag, "TAG");
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_EQ(u, UINT32_MAX);
  // -3.25 has an exact binary form, so a plain comparison is enough.
  EXPECT_EQ(f, -3.25f);
  EXPECT_FALSE(b);
  EXPECT_EQ(text, "text");
}

}  // namespace
