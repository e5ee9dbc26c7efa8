/*
 * Checks timed value records: how ints, floats and texts are read between a begin and an end time,
 * how curve tables bend that path, how shake offsets come about, and how lists are saved and
 * loaded. Curve and save results are compared with values made in the tests, by a local Bernstein
 * formula and by bytes laid down by hand, rather than with a second call of the tested code. The
 * curve tests depend on a main EX file that is shared by the process, so their fixture registers
 * the tables before each test and drops them after it.
 */
#include "parts/gui/motion_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "foundation/fileimage.h"
#include "foundation/math_kit.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using partsengine::CMotionDataList;
using partsengine::CMotionEntry;
using testsupport::ExColumn;
using testsupport::ExValue;
using testsupport::LeBytes;

// Each row is from, to, begin time, end time, the order the case table below uses too.
CMotionDataList<int32_t> IntList(std::initializer_list<std::array<int32_t, 4>> rows) {
  CMotionDataList<int32_t> list;
  for (const auto& r : rows) list.Add(r[0], r[1], CMotionEntry(r[2], r[3], ""));
  return list;
}

// The same rows go into an int and a float list, so one table pins both kinds of getter and the
// frame getter at a single time t.
TEST(MotionDataList, GettersBeforeInsideAtEndAndBetweenRecords) {
  struct Case {
    const char* name;
    std::vector<std::array<int32_t, 4>> rows;  // from, to, begin, end
    int32_t t;
    int32_t intValue;
    float floatValue;
    int32_t frame;
  };
  // A value runs from `from` to `to` over begin..end and then holds `to` until a later record
  // begins: in the gap case t = 200 still gives 10, as the second record starts at 300. GetFrame
  // treats `to` as exclusive, so a finished 0..10 record stays on frame 9. A record whose begin
  // equals its end is finished at once, with no division by its zero length. In the last case to
  // minus from does not fit 32 bits, yet halfway must come out as 0.
  const Case cases[] = {
      {"empty", {}, 10, 0, 0.0f, 0},
      {"before", {{0, 10, 100, 200}}, 50, 0, 0.0f, 0},
      {"inside", {{0, 10, 100, 200}}, 150, 5, 5.0f, 5},
      {"at end", {{0, 10, 100, 200}}, 200, 10, 10.0f, 9},
      {"after", {{0, 10, 100, 200}}, 500, 10, 10.0f, 9},
      {"begin equals end, at it", {{3, 8, 100, 100}}, 100, 8, 8.0f, 7},
      {"begin equals end, later", {{3, 8, 100, 100}}, 101, 8, 8.0f, 7},
      {"gap between records", {{0, 10, 0, 100}, {50, 60, 300, 400}}, 200, 10, 10.0f, 9},
      {"second record inside", {{0, 10, 0, 100}, {50, 60, 300, 400}}, 350, 55, 55.0f, 55},
      {"truncation toward zero", {{0, -10, 0, 300}}, 100, -3, -10.0f / 3.0f, -3},
      {"extreme values", {{INT32_MIN, INT32_MAX, 0, 2}}, 1, 0, 0.0f, 0},
  };
  for (const Case& c : cases) {
    CMotionDataList<int32_t> ints;
    CMotionDataList<float> floats;
    for (const auto& r : c.rows) {
      ints.Add(r[0], r[1], CMotionEntry(r[2], r[3], ""));
      floats.Add(float(r[0]), float(r[1]), CMotionEntry(r[2], r[3], ""));
    }
    EXPECT_EQ(ints.GetInt(c.t), c.intValue) << c.name;
    // GetIntAsFloat keeps the fraction that GetInt cuts off: -10 * 100 / 300 is -3.33 here and -3
    // there.
    EXPECT_FLOAT_EQ(ints.GetIntAsFloat(c.t), c.floatValue) << c.name;
    EXPECT_FLOAT_EQ(floats.GetFloat(c.t), c.floatValue) << c.name;
    EXPECT_EQ(ints.GetFrame(c.t), c.frame) << c.name;
  }
}

TEST(MotionDataList, TextGetterAndStableSort) {
  CMotionDataList<std::string> texts;
  EXPECT_EQ(texts.GetText(5), "");
  // Added out of time order on purpose; b and c share the begin 100 so that the sort has a tie to
  // keep.
  texts.Add("", "", CMotionEntry("b", 100, 200, ""));
  texts.Add("", "", CMotionEntry("a", 0, 50, ""));
  texts.Add("", "", CMotionEntry("c", 100, 150, ""));
  texts.Sort();
  ASSERT_EQ(texts.records.size(), 3u);
  EXPECT_EQ(texts.records[0].entry.text, "a");
  EXPECT_EQ(texts.records[1].entry.text, "b");  // equal begins keep their order
  EXPECT_EQ(texts.records[2].entry.text, "c");
  EXPECT_EQ(texts.GetText(-1), "");
  EXPECT_EQ(texts.GetText(10), "a");
  // a ended at 50 and b begins at 100, so a is still the current text at 70.
  EXPECT_EQ(texts.GetText(70), "a");
  // 120 lies inside both b (100 to 200) and c (100 to 150); the earlier one in the list wins.
  EXPECT_EQ(texts.GetText(120), "b");
  // Past all ends the last record in order counts, although b ended later than c.
  EXPECT_EQ(texts.GetText(999), "c");
  // The end time is the largest end, b's 200, not the 150 of the last record.
  EXPECT_EQ(texts.GetEndTime(0), 200);
}

TEST(MotionDataList, PushAndPopRestoreRecords) {
  CMotionDataList<int32_t> list = IntList({{1, 2, 0, 10}});
  list.Pop();  // nothing saved: unchanged
  ASSERT_EQ(list.records.size(), 1u);
  list.Push();
  EXPECT_TRUE(list.records.empty());
  list.Add(5, 6, CMotionEntry(0, 20, ""));
  list.Push();
  list.Pop();
  EXPECT_EQ(list.records.at(0).from, 5);
  list.Pop();
  EXPECT_EQ(list.records.at(0).from, 1);
  EXPECT_TRUE(list.savedStates.empty());
}

// Puts three curve tables into the main EX file for each test. A failed ASSERT in SetUp keeps the
// test body from running against tables that are not there.
class MotionCurve : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mainex::CreateMainEXFile());
    const std::vector<ExColumn> columns = {{2, "x", false, nullptr}, {2, "y", false, nullptr}};
    // Turns points into table rows, x in the first column and y in the second, to match `columns`.
    auto rows = [](std::vector<std::array<float, 2>> points) {
      std::vector<std::vector<ExValue>> out;
      for (const auto& p : points) out.push_back({ExValue::Float(p[0]), ExValue::Float(p[1])});
      return out;
    };
    const std::vector<uint8_t> image = testsupport::MakeExImage({
        {"Two", ExValue::Table(columns, rows({{0.5f, 0.5f}, {0.2f, 0.9f}}))},
        {"Six",
         ExValue::Table(
             columns,
             rows(
                 {{9, 9}, {0.1f, 0.3f}, {0.2f, 0.6f}, {0.5f, 0.5f}, {0.6f, 0.8f}, {0.9f, 0.95f}}))},
        // A first segment whose chord is a tiny share of the whole.
        {"Tiny",
         ExValue::Table(
             columns,
             rows({{0, 0}, {0, 0}, {0, 0}, {0.005f, 0.005f}, {0.5f, 0.5f}, {0.9f, 0.9f}, {1, 1}}))},
    });
    const auto reader =
        common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
    ASSERT_NE(reader, nullptr);
    mainex::RegisterEXReader(0, reader.get());
  }
  // The registered readers are shared state, so they are dropped here to keep the tables from
  // reaching later tests.
  void TearDown() override { mainex::DropAllEXReaders(); }
};

// The y of a cubic segment at u in 0..1. Neighbouring segments share an end point, so segment s
// uses points 3s to 3s + 3 and seven points make two segments. The x values play no part: time is
// turned into u directly, not by solving for x.
float Bezier(const std::vector<CMotionEntry::Point>& p, size_t segment, float u) {
  const float v = 1 - u;
  return p[3 * segment].y * v * v * v + 3 * p[3 * segment + 1].y * u * v * v +
         3 * p[3 * segment + 2].y * u * u * v + p[3 * segment + 3].y * u * u * u;
}

TEST_F(MotionCurve, TablesBecomeControlPointsAndRatesFollowTheBernsteinForm) {
  CMotionEntry two(0, 1000, "Two");
  two.LoadCurve();
  // Two rows become four points: the first is replaced by the origin, the second stays as a
  // control point, and the end of the curve is filled up to complete one segment.
  ASSERT_EQ(two.points.size(), 4u);
  EXPECT_EQ(two.points[0].x, 0.0f);
  EXPECT_EQ(two.points[1].y, 0.9f);
  EXPECT_EQ(two.points[2].x, 1.0f);
  EXPECT_EQ(two.points[3].y, 1.0f);
  ASSERT_EQ(two.weights.size(), 1u);
  EXPECT_FLOAT_EQ(two.weights[0], 1.0f);
  // u counts whole milliseconds of the segment's whole milliseconds (the weight may fall short of
  // 1).
  const float u0 = 250.0f / std::trunc(two.weights[0] * 1000.0f);
  EXPECT_NEAR(two.GetRate(250), Bezier(two.points, 0, u0), 1e-6f);

  CMotionEntry six(0, 1000, "Six");
  EXPECT_NEAR(six.GetRate(0), 0.0f, 1e-6f);  // loads on first use
  ASSERT_EQ(six.points.size(), 7u);
  EXPECT_EQ(six.points[0].x, 0.0f);  // the table's (9, 9) is forced to (0, 0)
  EXPECT_EQ(six.points[6].x, 1.0f);  // the appended point
  // A segment's share of the duration is the straight distance between its end points, whatever
  // its inner control points are. Here (0, 0) to (0.5, 0.5) and (0.5, 0.5) to (1, 1) are equally
  // long, so each weight is 0.5.
  const float chord0 = std::hypot(0.5f, 0.5f);
  const float chord1 = std::hypot(0.5f, 0.5f);
  ASSERT_EQ(six.weights.size(), 2u);
  EXPECT_FLOAT_EQ(six.weights[0], chord0 / (chord0 + chord1));
  // t = 700: x = 0.7 lies in the second segment, 0.2 of the duration into it (200 of 500 ms).
  const float u =
      std::trunc(1000.0f * (0.7f - six.weights[0])) / std::trunc(six.weights[1] * 1000.0f);
  // With u = 200 / 500 = 0.4 and the y values 0.5, 0.8, 0.95 and 1 the rate is about 0.791.
  EXPECT_NEAR(six.GetRate(700), Bezier(six.points, 1, u), 1e-5f);

  CMotionDataList<float> list;
  list.Add(10.0f, 20.0f, CMotionEntry(100, 1100, "Six"));
  // The record begins at 100, so time 800 is again 700 of 1000 ms and the value is about 10 + 10 *
  // 0.791 = 17.9.
  EXPECT_NEAR(list.GetFloat(800), 10.0f + 10.0f * Bezier(six.points, 1, u), 1e-4f);
}

TEST_F(MotionCurve, MissingCurveGivesToValueAndShortSegmentItsEnd) {
  CMotionDataList<int32_t> missing;
  missing.Add(0, 50, CMotionEntry(0, 100, "NoSuchCurve"));
  // Without its curve a record does not fall back to a straight line, which would give 0 here; it
  // has the `to` value from its begin on.
  EXPECT_EQ(missing.GetInt(0), 50);
  EXPECT_EQ(missing.GetInt(99), 50);
  // The entry is marked as loaded even though no table was found.
  EXPECT_EQ(missing.records[0].entry.curveLoaded, 1);

  // The first segment is under 1 ms of a 100 ms record: at its start the value is its end.
  CMotionDataList<float> tiny;
  tiny.Add(0.0f, 100.0f, CMotionEntry(0, 100, "Tiny"));
  // The first segment's weight is 0.005, so it lasts 0.5 ms, which truncates to 0 whole
  // milliseconds, and u would be 0 / 0. The segment's end, y = 0.005, is taken instead: 0.005 *
  // 100 = 0.5.
  const float value = tiny.GetFloat(0);
  EXPECT_FALSE(std::isnan(value));
  EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST(MotionShake, OffsetsFollowThePoolsAndTheWeighting) {
  const std::vector<float>& x = partsengine::GetShakePoolX();
  const std::vector<float>& y = partsengine::GetShakePoolY();
  ASSERT_EQ(x.size(), 1024u);
  ASSERT_EQ(y.size(), 1024u);
  // One generator seeded with 0 fills both pools in a row: draws 0 to 1023 are x, draws 1024 to
  // 2047 are y. The division by 2 to the 32nd is done in double before the result is narrowed to
  // float, and the comparison is exact.
  math::CRand521 generator;
  generator.Seed(0);
  for (int i = 0; i < 2048; ++i) {
    const uint32_t n = generator.Next();
    const float expected = static_cast<float>(static_cast<double>(n) / 4294967296.0);
    ASSERT_EQ(i < 1024 ? x[i] : y[i - 1024], expected) << i;
  }
  // The amplitude falls from 40 to 0 between 100 and 1100.
  CMotionDataList<int32_t> amplitude = IntList({{40, 0, 100, 1100}});
  // The times cover a point before the record, both sides of the 33 ms step (132 = 4 * 33), the
  // end, and a step whose neighbour wraps from index 1023 to 0.
  for (int32_t t : {50, 100, 132, 133, 500, 33 * 1023 + 5, 1099, 1100, 2000}) {
    int32_t expected = 0;
    if (t >= 100) {
      const float amp = 40.0f - 40.0f * (float(t - 100) / 1000.0f);
      const int32_t k = t / 33, f = t % 33;
      // Each 33 ms step blends two neighbouring pool samples, b having the weight 1 - f / 33. At t
      // = 132, k is 4 and f is 0, so the sample is x[5] itself. Subtracting 0.5 centres it around
      // zero, which makes the largest offset half the amplitude.
      const float a = x[k % 1024], b = x[(k + 1) % 1024];
      expected = int32_t(((1.0f - float(f) * (1.0f / 33.0f)) * (b - a) + a - 0.5f) *
                         (t >= 1100 ? 0.0f : amp));
    }
    EXPECT_EQ(partsengine::GetShakeOffset(t, amplitude, x), expected) << t;
  }
  CMotionDataList<int32_t> none;
  EXPECT_EQ(partsengine::GetShakeOffset(10, none, x), 0);
  CMotionDataList<int32_t> huge = IntList({{INT32_MAX, INT32_MAX, -100, 100}});
  partsengine::GetShakeOffset(-50, huge, y);  // saturates instead of overflowing
}

TEST(MotionSave, RecordsMatchBytesLaidDownByHand) {
  CMotionDataList<int32_t> ints;
  ints.Add(-1, 7, CMotionEntry("f%02d", 10, 20, "ease"));
  ints.Push();
  // After Push this record is the current list and the first one sits in the saved state. The save
  // writes the current records first, then the number of saved states and each state as its own
  // counted list, hence 3..4 before -1..7 in the bytes.
  ints.Add(3, 4, CMotionEntry(0, 5, ""));
  const std::vector<uint8_t> expected = LeBytes()
                                            .U32(1)
                                            .Text("")
                                            .Text("")
                                            .I32(3)
                                            .I32(4)
                                            .I32(0)
                                            .I32(5)
                                            .U32(1)
                                            .U32(1)
                                            .Text("f%02d")
                                            .Text("ease")
                                            .I32(-1)
                                            .I32(7)
                                            .I32(10)
                                            .I32(20)
                                            .bytes;
  fileimage::CFileImageMaker maker;
  ints.Save(maker);
  EXPECT_EQ(maker.GetBytes(), expected);
  CMotionDataList<int32_t> loaded;
  fileimage::CFileImageAnalyser reader(expected);
  ASSERT_TRUE(loaded.Load(11, reader));
  // The loader must use up the whole record, since other data may follow it in a save; saving the
  // loaded list again must then give the same bytes.
  EXPECT_TRUE(reader.IsEnd());
  fileimage::CFileImageMaker again;
  loaded.Save(again);
  EXPECT_EQ(again.GetBytes(), expected);

  CMotionDataList<float> floats;
  floats.Add(1.5f, -2.0f, CMotionEntry(1, 2, ""));
  fileimage::CFileImageMaker floatMaker;
  floats.Save(floatMaker);
  // Only from and to change their form with the value type; times and counts stay integers.
  EXPECT_EQ(floatMaker.GetBytes(),
            LeBytes().U32(1).Text("").Text("").F32(1.5f).F32(-2.0f).I32(1).I32(2).U32(0).bytes);

  // Text lists before version 3 hold numbers, read as five-digit texts.
  const std::vector<uint8_t> old =
      LeBytes().U32(1).Text("").Text("").I32(12).I32(0).I32(0).I32(9).U32(0).bytes;
  // The same bytes are read under both rules. As texts, 0C 00 ends `from` after two bytes and the
  // next 00 is an empty `to`; everything after is shifted, and the state count is read from 00 09
  // 00 00 as 2304.
  for (int32_t version : {2, 3}) {
    CMotionDataList<std::string> texts;
    fileimage::CFileImageAnalyser r(old);
    const bool ok = texts.Load(version, r);
    if (version == 2) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(texts.records.at(0).from, "00012");
      EXPECT_EQ(texts.records.at(0).to, "00000");
      EXPECT_EQ(texts.records.at(0).entry.endTime, 9);
    } else {
      EXPECT_FALSE(ok);  // read as texts, the numbers run out of bytes
    }
  }
}

TEST(MotionSave, HostileRecordsAreRefused) {
  const std::vector<uint8_t> good =
      LeBytes().U32(1).Text("ab").Text("").I32(1).I32(2).I32(3).I32(4).U32(0).bytes;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Counts that promise more than the bytes hold must end in a refusal. In the case with one
  // record too many, the closing zero count is taken for the start of a second record, which then
  // runs out.
  std::vector<Case> cases = {
      {"empty", {}},
      {"lying record count", LeBytes().U32(0x10000000).Text("").Text("").I32(1).bytes},
      {"count one too many",
       LeBytes().U32(2).Text("").Text("").I32(1).I32(2).I32(3).I32(4).U32(0).bytes},
      {"lying state count", LeBytes().U32(0).U32(0xFFFFFFFF).bytes},
      {"lying inner count", LeBytes().U32(0).U32(1).U32(1000).bytes},
      {"text without NUL", LeBytes().U32(1).Chars("abcdefghijklmnopqrstu").bytes},
  };
  // Every proper prefix of a good record must fail, down to one byte; the empty input is a case of
  // its own above.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }
  for (const Case& c : cases) {
    // Exact-size heap copies so ASan sees any read past the end.
    auto* bytes = new uint8_t[c.bytes.size() + (c.bytes.empty() ? 1 : 0)];
    std::copy(c.bytes.begin(), c.bytes.end(), bytes);
    // One version on each side of the change to text values at version 3.
    for (int32_t version : {2, 11}) {
      fileimage::CFileImageAnalyser a(bytes, c.bytes.size());
      CMotionDataList<int32_t> ints;
      EXPECT_FALSE(ints.Load(version, a)) << c.name << " " << c.bytes.size();
      fileimage::CFileImageAnalyser b(bytes, c.bytes.size());
      CMotionDataList<float> floats;
      EXPECT_FALSE(floats.Load(version, b)) << c.name;
      fileimage::CFileImageAnalyser s(bytes, c.bytes.size());
      CMotionDataList<std::string> texts;
      texts.Load(version, s);  // may read a shorter text record; must stay in bounds
    }
    delete[] bytes;
  }
}

}  // namespace
