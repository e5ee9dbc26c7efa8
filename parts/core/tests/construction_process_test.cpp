/*
 * Checks how a construction step and a list of steps are compared, filled by setters, saved to and
 * loaded from binary records, printed as text and read from definition trees. Many of the checks
 * end in Equals, so the tests of Equals itself carry the later ones. One table of steps with
 * hand-written bytes serves two tests: the first saves and reloads each record, the second cuts it
 * at each offset. Setters leave fields they do not own alone, so a step that is reused must be
 * reset before it can stand for a fresh one.
 */
#include "parts/core/construction_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using partsengine::CCharSpriteProperty;
using partsengine::CConstructionProcess;
using partsengine::CConstructionProcessList;
using testsupport::LeBytes;

// The numbers differ from each other, so two swapped fields show up in any output. The order is
// type 258, size 20, colour 10, 20, 30, weight 1.5, edge weight 0.5, edge colour 40, 50, 60. The
// constructor takes the two weights side by side, while the record puts the edge colour between
// them.
CCharSpriteProperty SampleFont() {
  return CCharSpriteProperty(258, 20, 10, 20, 30, 1.5f, 0.5f, 40, 50, 60);
}

// Saves into a fresh maker, so the result holds the bytes of this one record and nothing before
// it.
std::vector<uint8_t> SavedBytes(const CConstructionProcess& step) {
  fileimage::CFileImageMaker maker;
  step.Save(maker);
  return maker.GetBytes();
}

TEST(ConstructionProcess, EveryFieldTakesPartInEquals) {
  const CConstructionProcess base;
  EXPECT_TRUE(base.Equals(CConstructionProcess()));
  // Each entry changes one value of a default step, and the new value must differ from the default
  // or the case fails. That is why the size becomes 17 (default 16) and the interpolation 2
  // (default 1).
  const std::function<void(CConstructionProcess&)> changes[] = {
      [](CConstructionProcess& s) { s.command = 3; },
      [](CConstructionProcess& s) { s.interpolationType = 2; },
      [](CConstructionProcess& s) { s.sourceRect.x = 1; },
      [](CConstructionProcess& s) { s.sourceRect.height = 1; },
      [](CConstructionProcess& s) { s.destRect.y = 1; },
      [](CConstructionProcess& s) { s.destRect.x2 = 1; },
      [](CConstructionProcess& s) { s.destRect.y2 = 1; },
      [](CConstructionProcess& s) { s.destRect.width = 1; },
      [](CConstructionProcess& s) { s.destRect.height = 1; },
      [](CConstructionProcess& s) { s.color1.a = 1; },
      [](CConstructionProcess& s) { s.color1.r = 1; },
      [](CConstructionProcess& s) { s.color2.b = 1; },
      [](CConstructionProcess& s) { s.charSpace = 1; },
      [](CConstructionProcess& s) { s.lineSpace = 1; },
      [](CConstructionProcess& s) { s.charProperty.size = 17; },
      [](CConstructionProcess& s) { s.charProperty.edgeWeight = 0.5f; },
      [](CConstructionProcess& s) { s.text = "a"; },
      [](CConstructionProcess& s) { s.cgName = "a"; },
      [](CConstructionProcess& s) { s.whole = true; },
  };
  int index = 0;
  for (const auto& change : changes) {
    // The counter is the only label a failing entry has: it is the position in the array, counted
    // from 0.
    SCOPED_TRACE(index++);
    CConstructionProcess changed;
    change(changed);
    EXPECT_FALSE(base.Equals(changed));
    // Asked from both sides, so a comparison that looks at a field of just one operand is caught.
    EXPECT_FALSE(changed.Equals(base));
    // The copy must carry the changed value along; a field lost in copying would make the two
    // differ here.
    EXPECT_TRUE(changed.Equals(CConstructionProcess(changed)));
  }
}

TEST(ConstructionProcessList, EqualsComparesCountOrderAndSteps) {
  // The two steps get the same rectangle and colour and so differ only in their command, 3 against
  // 10. This makes the order check below depend on the command alone.
  CConstructionProcess fill, rect;
  fill.SetFill(0, 0, 4, 4, 255, 0, 0);
  rect.SetDrawRect(0, 0, 4, 4, 255, 0, 0);
  CConstructionProcessList ab, ba, a, empty;
  ab.Append(fill);
  ab.Append(rect);
  ba.Append(rect);
  ba.Append(fill);
  a.Append(fill);
  EXPECT_TRUE(empty.Equals(CConstructionProcessList()));
  EXPECT_TRUE(ab.Equals(CConstructionProcessList(ab)));
  EXPECT_FALSE(ab.Equals(ba));
  // `a` is the beginning of `ab`, so only the count tells them apart. Both directions are tried
  // because a loop over the shorter list alone would find no difference.
  EXPECT_FALSE(ab.Equals(a));
  EXPECT_FALSE(a.Equals(ab));
  EXPECT_FALSE(empty.Equals(a));

  // A NaN weight makes a list differ even from its own copy.
  CConstructionProcess nan;
  // By the floating-point rules NaN is unequal to itself, and Equals compares the weights as
  // floats. A list with such a step therefore cannot be found again by equality.
  nan.charProperty.weight = std::numeric_limits<float>::quiet_NaN();
  ab.Append(nan);
  EXPECT_FALSE(ab.Equals(CConstructionProcessList(ab)));

  // Clearing also removes the NaN step, so the list can be equal to another one again.
  ab.Clear();
  EXPECT_EQ(ab.GetCount(), 0u);
  EXPECT_TRUE(ab.Equals(empty));
}

// Each setter against the fields it must set; everything else stays as it was before.
TEST(ConstructionProcess, SettersSetTheirCommandAndFieldsOnly) {
  // Filled with values unlike the defaults, so a setter that resets a field it does not own is
  // noticed just like one that sets a wrong value. Only the font keeps its default here.
  CConstructionProcess before;
  before.text = "keep";
  before.cgName = "keepcg";
  before.interpolationType = 7;
  before.sourceRect = common::CRect(9, 9, 9, 9);
  // The order is x, y, x2, y2, width, height. In the cases below a remaining 9 marks a member that
  // the setter must not touch.
  before.destRect = {9, 9, 9, 9, 9, 9};
  before.color1 = {9, 9, 9, 9};
  before.color2 = {9, 9, 9};
  before.charSpace = 9;
  before.lineSpace = 9;
  before.whole = true;

  // `set` calls the setter on one copy of `before`, and `expect` writes the fields directly on
  // another. Comparing the whole steps then checks the fields that were set and those that must be
  // left alone.
  struct Case {
    const char* name;
    std::function<void(CConstructionProcess&)> set;
    std::function<void(CConstructionProcess&)> expect;  // applied to a copy of `before`
  };
  const CCharSpriteProperty font = SampleFont();
  const Case cases[] = {
      {"CreateCGSurface", [](auto& s) { s.SetCreateCGSurface("cg"); },
       [](auto& s) {
         s.command = 2;
         s.cgName = "cg";
       }},
      {"Fill", [](auto& s) { s.SetFill(1, 2, 3, 4, 5, 6, 7); },
       [](auto& s) {
         s.command = 3;
         s.destRect = {1, 2, 9, 9, 3, 4};
         // This fill takes no alpha, so the old 9 stays in color1; the blending fill below takes
         // one and replaces it with 8.
         s.color1 = {5, 6, 7, 9};
       }},
      {"BlendFill", [](auto& s) { s.SetBlendFill(1, 2, 3, 4, 5, 6, 7, 8); },
       [](auto& s) {
         s.command = 4;
         s.destRect = {1, 2, 9, 9, 3, 4};
         s.color1 = {5, 6, 7, 8};
       }},
      {"FillWithAlpha", [](auto& s) { s.SetFillWithAlpha(1, 2, 3, 4, 5, 6, 7, 8); },
       [](auto& s) {
         s.command = 6;
         s.destRect = {1, 2, 9, 9, 3, 4};
         s.color1 = {5, 6, 7, 8};
       }},
      {"TextDrawCopy", [&](auto& s) { s.SetTextDrawCopy(1, 2, "t", font, 3, 4); },
       [&](auto& s) {
         s.command = 8;
         // Text has a position but no size, so x and y are assigned singly and the other four
         // members of the rectangle stay at 9.
         s.destRect.x = 1;
         s.destRect.y = 2;
         s.text = "t";
         s.charProperty = font;
         s.charSpace = 3;
         s.lineSpace = 4;
       }},
      {"TextDrawAlphaPaint", [&](auto& s) { s.SetTextDrawAlphaPaint(1, 2, "t", font, 3, 4); },
       [&](auto& s) {
         s.command = 24;
         s.destRect.x = 1;
         s.destRect.y = 2;
         s.text = "t";
         s.charProperty = font;
         s.charSpace = 3;
         s.lineSpace = 4;
       }},
      {"Gradient", [](auto& s) { s.SetGradient(1, 2, 3, 4, 5, 6, 7, 8, 10, 11); },
       [](auto& s) {
         s.command = 9;
         s.destRect = {1, 2, 9, 9, 3, 4};
         s.color1 = {5, 6, 7, 9};
         // The arguments of this case jump from 8 to 10. A 9 among them would look the same as the
         // filler in `before`, and a colour that was not set could pass.
         s.color2 = {8, 10, 11};
       }},
      {"DrawRect", [](auto& s) { s.SetDrawRect(1, 2, 3, 4, 5, 6, 7); },
       [](auto& s) {
         s.command = 10;
         s.destRect = {1, 2, 9, 9, 3, 4};
         s.color1 = {5, 6, 7, 9};
       }},
      {"CGPartScaledAlphaBlend",
       [](auto& s) { s.SetCGPartScaledAlphaBlend("cg", 1, 2, 3, 4, 5, 6, 7, 8, 2); },
       [](auto& s) {
         s.command = 20;
         s.cgName = "cg";
         // The setter takes the destination first and the source second, so 1 to 4 land in
         // destRect and 5 to 8 in sourceRect. The record stores them the other way round.
         s.destRect = {1, 2, 9, 9, 3, 4};
         s.sourceRect = common::CRect(5, 6, 7, 8);
         s.interpolationType = 2;
       }},
      {"GrayscaleFilter", [](auto& s) { s.SetGrayscaleFilter(1, 2, 3, 4, false); },
       [](auto& s) {
         s.command = 15;
         s.destRect = {1, 2, 9, 9, 3, 4};
         // `before` has whole set to true, so passing false shows that the argument is really
         // stored.
         s.whole = false;
       }},
      {"MultiplyFilter", [](auto& s) { s.SetMultiplyFilter(1, 2, 3, 4, 5, 6, 7, false); },
       [](auto& s) {
         s.command = 17;
         s.destRect = {1, 2, 9, 9, 3, 4};
         s.color1 = {5, 6, 7, 9};
         s.whole = false;
       }},
      {"DrawLine", [](auto& s) { s.SetDrawLine(1, 2, 3, 4, 5, 6, 7, 8); },
       [](auto& s) {
         s.command = 18;
         // A line stores its end point in x2 and y2, where the other shapes use width and height;
         // the size members keep their 9.
         s.destRect = {1, 2, 3, 4, 9, 9};
         s.color1 = {5, 6, 7, 8};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both copies start from the same step, so any difference at the end comes from the setter.
    CConstructionProcess actual(before), expected(before);
    c.set(actual);
    c.expect(expected);
    EXPECT_TRUE(actual.Equals(expected)) << actual.ToString() << "\n" << expected.ToString();
  }

  // The command numbers of the setters that share an argument list.
  struct Numbered {
    std::function<void(CConstructionProcess&)> set;
    int32_t command;
  };
  // Each setter here takes the same arguments as one checked in full above, so zeros are enough
  // and only the number is compared.
  const Numbered numbered[] = {
      {[&](auto& s) { s.SetTextDraw(0, 0, "", font, 0, 0); }, 7},
      {[&](auto& s) { s.SetTextDrawAlphaBlend(0, 0, "", font, 0, 0); }, 23},
      {[](auto& s) { s.SetCGPartBlend("", 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 11},
      {[](auto& s) { s.SetCGPartCopy("", 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 12},
      {[](auto& s) { s.SetCGPartScaledBlend("", 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 13},
      {[](auto& s) { s.SetCGPartScaledCopy("", 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 14},
      {[](auto& s) { s.SetCGPartAlphaBlend("", 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 19},
      {[](auto& s) { s.SetCGPartAlphaPaint("", 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 21},
      {[](auto& s) { s.SetCGPartScaledAlphaPaint("", 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 22},
      {[](auto& s) { s.SetAddFilter(0, 0, 0, 0, 0, 0, 0, true); }, 16},
  };
  for (const Numbered& n : numbered) {
    // A default step has command -1, so a setter that forgot to write its command would fail for
    // each of these numbers.
    CConstructionProcess step;
    n.set(step);
    EXPECT_EQ(step.command, n.command);
  }
}

// One case per record shape, bytes laid down from the record table.
struct RecordCase {
  const char* name;
  // May hold only values that its command stores, with the rest at their defaults. The reload test
  // compares the loaded step with this one in full, so a value missing from the record would fail
  // there. Font colours must be opaque for the same reason.
  CConstructionProcess step;
  std::vector<uint8_t> bytes;
};

std::vector<RecordCase> RecordCases() {
  std::vector<RecordCase> cases;
  // The step is taken by value, so `s` can be reset and filled again for the next case without
  // changing those already added.
  auto add = [&](const char* name, CConstructionProcess step, const LeBytes& bytes) {
    cases.push_back({name, step, bytes.bytes});
  };
  CConstructionProcess s;
  // The command and the size are written directly into the fields here. The record is the command
  // followed by width and height, 12 bytes in all; the position is not stored.
  s.command = 0;
  s.destRect.width = 100;
  s.destRect.height = 50;
  add("CreateSurface", s, LeBytes().I32(0).I32(100).I32(50));
  // The reset is needed before each case. Setters keep foreign fields, so without it the size of
  // 100 x 50 would stay in later steps, and records that do not store it would not load back as
  // equal.
  s = {};
  s.command = 1;
  s.destRect.width = 7;
  s.destRect.height = 8;
  add("CreatePixelSurface", s, LeBytes().I32(1).I32(7).I32(8));
  s = {};
  s.SetCreateCGSurface("frame");
  add("CreateCGSurface", s, LeBytes().I32(2).Text("frame"));
  s = {};
  // The y of -2 shows that coordinates are stored as signed values.
  s.SetFill(1, -2, 3, 4, 5, 6, 7);
  add("Fill", s, LeBytes().I32(3).I32(1).I32(-2).I32(3).I32(4).I32(5).I32(6).I32(7));
  s = {};
  s.SetBlendFill(1, 2, 3, 4, 5, 6, 7, 128);
  add("BlendFill", s, LeBytes().I32(4).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(128));
  s = {};
  s.command = 5;
  s.destRect = {1, 2, 0, 0, 3, 4};
  // 300 is beyond a colour byte, yet it is stored and reloaded unchanged: color1 is a full 32-bit
  // value in the record and is not clamped. Of the four members only the alpha is written for this
  // command.
  s.color1.a = 300;
  add("FillAlphaOnly", s, LeBytes().I32(5).I32(1).I32(2).I32(3).I32(4).I32(300));
  s = {};
  s.SetFillWithAlpha(1, 2, 3, 4, 5, 6, 7, 8);
  add("FillWithAlpha", s, LeBytes().I32(6).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(8));
  s = {};
  s.SetTextDraw(11, 12, "AB", SampleFont(), 3, -4);
  // Red first, no alphas; weight before the edge colour, edge weight last.
  add("TextDraw", s,
      LeBytes()
          .I32(7)
          .I32(11)
          .I32(12)
          .Text("AB")
          .I32(258)
          .I32(20)
          .I32(10)
          .I32(20)
          .I32(30)
          .F32(1.5f)
          .I32(40)
          .I32(50)
          .I32(60)
          .F32(0.5f)
          .I32(3)
          .I32(-4));
  s = {};
  // The smallest text case: an empty string and a default font, which is type 0, size 16, white,
  // with both weights 0 and a black edge.
  s.SetTextDrawAlphaPaint(0, 0, "", CCharSpriteProperty(), 0, 0);
  add("TextDrawAlphaPaint", s,
      LeBytes()
          .I32(24)
          .I32(0)
          .I32(0)
          .Text("")
          .I32(0)
          .I32(16)
          .I32(255)
          .I32(255)
          .I32(255)
          .F32(0.0f)
          .I32(0)
          .I32(0)
          .I32(0)
          .F32(0.0f)
          .I32(0)
          .I32(0));
  s = {};
  s.SetGradient(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  add("Gradient", s,
      LeBytes().I32(9).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(8).I32(9).I32(10));
  s = {};
  s.SetDrawRect(1, 2, 3, 4, 5, 6, 7);
  add("DrawRect", s, LeBytes().I32(10).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7));
  s = {};
  // Different numbers for the two rectangles make a swap visible: 10, 20, 30, 40 is the
  // destination and 1, 2, 3, 4 the source, which comes first in the bytes.
  s.SetCGPartScaledCopy("cg", 10, 20, 30, 40, 1, 2, 3, 4, 2);
  // Source before destination, interpolation last.
  add("CGPartScaledCopy", s,
      LeBytes().I32(14).Text("cg").I32(1).I32(2).I32(3).I32(4).I32(10).I32(20).I32(30).I32(40).I32(
          2));
  s = {};
  s.SetCGPartAlphaPaint("p", 0, 0, 5, 5, 0, 0, 5, 5, 1);
  add("CGPartAlphaPaint", s,
      LeBytes().I32(21).Text("p").I32(0).I32(0).I32(5).I32(5).I32(0).I32(0).I32(5).I32(5).I32(1));
  s = {};
  s.SetGrayscaleFilter(1, 2, 3, 4, true);
  // The flag takes a single byte, unlike the other values of this record, so the record is 4 + 16
  // + 1 = 21 bytes long.
  add("GrayscaleFilter", s, LeBytes().I32(15).I32(1).I32(2).I32(3).I32(4).U8(1));
  s = {};
  s.SetAddFilter(1, 2, 3, 4, 5, 6, 7, false);
  add("AddFilter", s, LeBytes().I32(16).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).U8(0));
  s = {};
  s.SetMultiplyFilter(1, 2, 3, 4, 5, 6, 7, true);
  add("MultiplyFilter", s,
      LeBytes().I32(17).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).U8(1));
  s = {};
  // The third and fourth numbers are x2 and y2, not a size, though they lie in the same place as
  // width and height in the fill records.
  s.SetDrawLine(1, 2, 3, 4, 5, 6, 7, 8);
  add("DrawLine", s, LeBytes().I32(18).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(8));
  return cases;
}

TEST(ConstructionProcess, RecordsMatchTheHandLaidBytesBothWays) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SavedBytes(c.step), c.bytes);
    // A trailing byte shows that the reader stops at the record's end.
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0xEE);
    fileimage::CFileImageAnalyser reader(bytes);
    CConstructionProcess loaded;
    // Load must replace the whole step. For a record without text the old string has to disappear,
    // or the comparison with the case's step fails.
    loaded.text = "stale";
    ASSERT_TRUE(loaded.Load(reader));
    EXPECT_TRUE(loaded.Equals(c.step)) << loaded.ToString() << "\n" << c.step.ToString();
    // Exactly the extra byte is left: a reader that took too much or too little would put the next
    // record of a list out of step.
    EXPECT_EQ(reader.GetRemaining(), 1u);
  }
}

TEST(ConstructionProcess, RecordCutAtEveryOffsetFailsAndKeepsTheStep) {
  for (const RecordCase& c : RecordCases()) {
    // The loop runs over each length shorter than the record, from no bytes at all to one byte too
    // few; a 12-byte record is tried at 0 to 11.
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
      const std::vector<uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(cut));
      fileimage::CFileImageAnalyser reader(prefix);
      CConstructionProcess loaded;
      // The target starts as a valid fill of ones, so a Load that writes fields as it reads them
      // would leave a visible mixture after the failure.
      loaded.SetFill(1, 1, 1, 1, 1, 1, 1);
      const CConstructionProcess kept(loaded);
      EXPECT_FALSE(loaded.Load(reader));
      EXPECT_TRUE(loaded.Equals(kept));
    }
  }
}

// Commands outside 0..24 keep only their four bytes; the record after them reads on.
TEST(ConstructionProcess, UnknownCommandsReloadAsDefaultSteps) {
  // -1 is the command of a default step, 25 is the first number above the known range, and the
  // lowest int32_t catches a check that tests only the upper end.
  for (int32_t command : {-1, 25, 30, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(command);
    CConstructionProcess odd;
    odd.command = command;
    odd.text = "not stored";
    odd.destRect.width = 5;
    EXPECT_EQ(SavedBytes(odd), LeBytes().I32(command).bytes);

    // A fill record follows directly after the unknown command. If Load consumed more than four
    // bytes for the first step, the second would start in the middle of the fill.
    const std::vector<uint8_t> bytes =
        LeBytes().I32(command).I32(3).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).bytes;
    fileimage::CFileImageAnalyser reader(bytes);
    CConstructionProcess first, second;
    first.SetFill(9, 9, 9, 9, 9, 9, 9);
    ASSERT_TRUE(first.Load(reader));
    // Load succeeds, but the odd number itself is lost: a stored 25 comes back as -1, and the fill
    // that was in the step is gone too.
    EXPECT_TRUE(first.Equals(CConstructionProcess()));
    ASSERT_TRUE(second.Load(reader));
    EXPECT_EQ(second.command, 3);
    // The blue value is the last number of the fill, so a 7 here shows that the whole record was
    // read in its right place.
    EXPECT_EQ(second.color1.b, 7);
    EXPECT_EQ(reader.GetRemaining(), 0u);
  }
}

TEST(ConstructionProcess, TextStepColoursClampOnReload) {
  // A text record whose colours leave the byte range on both sides: 300 and 256 must become 255,
  // -5 and -1 must become 0. The weights lie inside and pass unchanged.
  const std::vector<uint8_t> bytes = LeBytes()
                                         .I32(8)
                                         .I32(0)
                                         .I32(0)
                                         .Text("x")
                                         .I32(256)
                                         .I32(16)
                                         .I32(300)
                                         .I32(-5)
                                         .I32(30)
                                         .F32(2.0f)
                                         .I32(-1)
                                         .I32(256)
                                         .I32(128)
                                         .F32(1.0f)
                                         .I32(0)
                                         .I32(0)
                                         .bytes;
  fileimage::CFileImageAnalyser reader(bytes);
  CConstructionProcess loaded;
  ASSERT_TRUE(loaded.Load(reader));
  // The alpha of 255 does not come from the bytes, as the record has no alpha for font colours;
  // Load fills it in.
  EXPECT_EQ(loaded.charProperty.color, (common::Color{255, 0, 30, 255}));
  EXPECT_EQ(loaded.charProperty.edgeColor, (common::Color{0, 255, 128, 255}));
  EXPECT_EQ(loaded.charProperty.weight, 2.0f);
  EXPECT_EQ(loaded.charProperty.edgeWeight, 1.0f);

  // A font colour with an alpha of 128 comes back opaque.
  CConstructionProcess saved;
  CCharSpriteProperty font;
  font.color = {10, 20, 30, 128};
  saved.SetTextDraw(0, 0, "y", font, 0, 0);
  const std::vector<uint8_t> record = SavedBytes(saved);
  fileimage::CFileImageAnalyser again(record);
  ASSERT_TRUE(loaded.Load(again));
  EXPECT_EQ(loaded.charProperty.color, (common::Color{10, 20, 30, 255}));
}

// The record of a command stores only that command's fields; Equals compares all of them.
TEST(ConstructionProcess, FillOverATextStepKeepsTheTextOutOfItsRecord) {
  CConstructionProcess step;
  // The text, the font and the position come first, so that the fill afterwards has something to
  // leave behind. It overwrites the command, the rectangle and the colour, but not the caption or
  // the font.
  step.SetTextDraw(1, 2, "caption", SampleFont(), 0, 0);
  step.SetFill(0, 0, 4, 4, 1, 2, 3);
  EXPECT_EQ(step.text, "caption");
  CConstructionProcess plain;
  plain.SetFill(0, 0, 4, 4, 1, 2, 3);
  // Two steps can thus save the same bytes and still be unequal. Code that compares steps must not
  // take a difference as proof of a different record.
  EXPECT_FALSE(step.Equals(plain));
  EXPECT_EQ(SavedBytes(step), SavedBytes(plain));
}

TEST(ConstructionProcess, ToStringJoinsEveryValue) {
  EXPECT_EQ(CConstructionProcess().ToString(),
            "-1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,16,255,255,255,0.000000,0.000000,0,0,0,"
            ",,0");
  CConstructionProcess step;
  // The comma in the name is printed as it is, so the text cannot be split back into its values at
  // the commas.
  step.SetCGPartCopy("c,g", 1, 2, 3, 4, 5, 6, 7, 8, 2);
  // Only the command and the position of the copy step are replaced. The output therefore shows
  // command 7 at -1, -2 together with the source 5, 6, 7, 8, the size 3 x 4 and the interpolation
  // 2 of the earlier call.
  step.SetTextDraw(-1, -2, "a\\b\n\"", SampleFont(), 9, 10);
  step.color2 = {11, 12, 13};
  step.whole = true;
  EXPECT_EQ(step.ToString(),
            "7,2,5,6,7,8,-1,-2,0,0,3,4,0,0,0,0,11,12,13,9,10,258,20,10,20,30,1.500000,0.500000,"
            "40,50,60,a\\b\n\",c,g,1");
}

TEST(ConstructionProcess, DumpWritesSeventeenLinesInEngineText) {
  // The text already in `out` must survive: DumpText appends, and it puts the given prefix in
  // front of each line it writes.
  std::string out = "head\r\n";
  EXPECT_TRUE(CConstructionProcess().DumpText("*\t", out));
  EXPECT_EQ(out, "head\r\n" + common::TextFromUtf8("*\tコマンド = -1\r\n"
                                                   "*\t補間タイプ = 1\r\n"
                                                   "*\t元矩形 = [0, 0, 0, 0]\r\n"
                                                   "*\t先矩形 = [0, 0, 0, 0, 0, 0]\r\n"
                                                   "*\t色１ = [0, 0, 0, 0]\r\n"
                                                   "*\t色２ = [0, 0, 0]\r\n"
                                                   "*\t文字間隔 = 0\r\n"
                                                   "*\t行間隔 = 0\r\n"
                                                   "*\tフォントタイプ = 0\r\n"
                                                   "*\tフォントサイズ = 16\r\n"
                                                   "*\tフォント色 = [255, 255, 255]\r\n"
                                                   "*\tフォント太さ = 0.000000\r\n"
                                                   "*\tフォント縁取り = 0.000000\r\n"
                                                   "*\tフォント縁取り色 = [0, 0, 0]\r\n"
                                                   "*\tテキスト = \"\"\r\n"
                                                   "*\tＣＧ名 = \"\"\r\n"
                                                   "*\t全体 = 0\r\n"));

  CConstructionProcess step;
  step.SetDrawLine(1, 2, 3, 4, 5, 6, 7, 8);
  step.sourceRect = common::CRect(-1, -2, -3, -4);
  // In the dump the backslash, the line break and the quote are escaped, so the string stays on
  // one line. ToString prints the same text raw.
  step.text = "a\\b\n\"";
  step.cgName = "cg";
  step.whole = true;
  // Needed because the dump is appended; otherwise the lines of the default step would still be in
  // the text searched below.
  out.clear();
  step.DumpText("", out);
  const std::string expectedLines[] = {
      common::TextFromUtf8("コマンド = 18"),
      common::TextFromUtf8("元矩形 = [-1, -2, -3, -4]"),
      common::TextFromUtf8("先矩形 = [1, 2, 3, 4, 0, 0]"),
      common::TextFromUtf8("色１ = [5, 6, 7, 8]"),
      common::TextFromUtf8("テキスト = \"a\\\\b\\n\\\"\""),
      common::TextFromUtf8("ＣＧ名 = \"cg\""),
      common::TextFromUtf8("全体 = 1"),
  };
  for (const std::string& line : expectedLines) {
    // The line end is part of the search, so a value that merely begins with the expected digits,
    // such as 180 for 18, does not match.
    EXPECT_NE(out.find(line + "\r\n"), std::string::npos) << line;
  }
}

TEST(ConstructionProcess, TreeReadsEveryKeyAndClampsOnlyFontColours) {
  using testsupport::Entry;
  using testsupport::ExValue;
  // Keys have to be in the engine's text encoding, while the literals here are UTF-8, so each key
  // is converted first.
  auto t = [](const char* utf8) { return common::TextFromUtf8(utf8); };
  auto ints = [](std::vector<int32_t> values) {
    std::vector<ExValue> elements;
    for (int32_t v : values) elements.push_back(ExValue::Int(v));
    return ExValue::Array(std::move(elements));
  };
  testsupport::ExNode full;
  // 40 lies outside the known commands. The tree keeps it, whereas loading a binary record with
  // such a number gives a default step.
  full.Add(Entry(t("コマンド"), ExValue::Int(40)));
  full.Add(Entry(t("補間タイプ"), ExValue::Int(2)));
  full.Add(Entry(t("元矩形"), ints({1, 2, 3, 4})));
  full.Add(Entry(t("先矩形"), ints({5, 6, 7, 8, 9, 10})));
  // The same out-of-range values as in the font colour below, but color1 must keep 300, -5 and 999
  // as they are.
  full.Add(Entry(t("色１"), ints({300, -5, 3, 999})));
  full.Add(Entry(t("色２"), ints({4, 5})));  // element 2 missing
  full.Add(Entry(t("文字間隔"), ExValue::Int(-2)));
  full.Add(Entry(t("行間隔"), ExValue::Int(6)));
  full.Add(Entry(t("フォントタイプ"), ExValue::Int(510)));
  full.Add(Entry(t("フォントサイズ"), ExValue::Int(24)));
  full.Add(Entry(t("フォント色"), ints({300, -5, 30})));
  full.Add(Entry(t("フォント太さ"), ExValue::Float(1.5f)));
  full.Add(Entry(t("フォント縁取り"), ExValue::Float(2.0f)));
  full.Add(Entry(t("フォント縁取り色"), ints({7, 999, -1})));
  full.Add(Entry(t("テキスト"), ExValue::String("caption")));
  full.Add(Entry(t("ＣＧ名"), ExValue::String("frame")));
  full.Add(Entry(t("全体"), ExValue::Int(1)));
  testsupport::ExNode fillOnly;
  fillOnly.Add(Entry(t("コマンド"), ExValue::Int(3)));
  fillOnly.Add(Entry(t("全体"), ExValue::Int(2)));  // only 1 is true
  const std::vector<uint8_t> image = testsupport::MakeExImage(
      {{"Full", ExValue::Tree(full)}, {"FillOnly", ExValue::Tree(fillOnly)}});
  const auto reader =
      common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);

  CConstructionProcess expectedFull;
  expectedFull.command = 40;
  expectedFull.interpolationType = 2;
  expectedFull.sourceRect = common::CRect(1, 2, 3, 4);
  expectedFull.destRect = {5, 6, 7, 8, 9, 10};
  expectedFull.color1 = {300, -5, 3, 999};
  // The missing third element reads as 0.
  expectedFull.color2 = {4, 5, 0};
  expectedFull.charSpace = -2;
  expectedFull.lineSpace = 6;
  // The clamped form of the tree's font: 300, -5, 30 becomes 255, 0, 30, and the edge colour 7,
  // 999, -1 becomes 7, 255, 0.
  expectedFull.charProperty = CCharSpriteProperty(510, 24, 255, 0, 30, 1.5f, 2.0f, 7, 255, 0);
  expectedFull.text = "caption";
  expectedFull.cgName = "frame";
  expectedFull.whole = true;

  // Every field is assigned: a fill of 0 x 0 at (0, 0) in black, interpolation 0, font size 0.
  CConstructionProcess expectedFill;
  expectedFill.command = 3;
  expectedFill.interpolationType = 0;
  expectedFill.charProperty = CCharSpriteProperty(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

  struct Case {
    const char* tree;
    // A reference, so the expected steps must live as long as the table; both are locals declared
    // above it.
    const CConstructionProcess& expected;
  };
  const Case cases[] = {{"Full", expectedFull}, {"FillOnly", expectedFill}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    CConstructionProcess loaded;
    // The step is filled with old values first. A key that is absent from the tree must overwrite
    // them as well, which the tree with only two keys puts to the test.
    loaded.SetTextDraw(1, 1, "old", SampleFont(), 1, 1);
    loaded.cgName = "old";
    loaded.whole = true;
    EXPECT_TRUE(loaded.LoadFromTree(common::CEXTreeReader(reader->GetTreeReader(c.tree))));
    EXPECT_TRUE(loaded.Equals(c.expected)) << loaded.ToString() << "\n" << c.expected.ToString();
  }
}

}  // namespace
