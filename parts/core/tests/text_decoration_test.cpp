/*
 * Pins down how a character font is measured, compared, printed and handed to a text surface, and
 * how a decoration, which is such a font plus character and line spacing, is stored. The measuring
 * tests turn a font size into a cell height and a height back into a size. The decoration tests
 * pass a 48-byte sample record through load, save and dump, then read the same fields from a keyed
 * tree. The two sources treat missing data differently: a short record is refused and leaves the
 * decoration as it was, while a missing key is read as zero.
 */
#include "parts/core/text_decoration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "image/text_surface_manager.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using partsengine::CCharSpriteProperty;
using partsengine::CTextDecoration;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

CCharSpriteProperty Font(int32_t size, float weight, float edgeWeight) {
  CCharSpriteProperty p;
  p.size = size;
  p.weight = weight;
  p.edgeWeight = edgeWeight;
  return p;
}

TEST(CharSpriteProperty, CellHeightAndSizeFromCellHeight) {
  struct Metric {
    int32_t size;
    float weight, edgeWeight;
    int32_t cell;
  };
  // The size is rounded up to even, then the larger of the two growths, itself rounded up and
  // capped at the size, is added twice: 15 with weight 1.2 gives 16 + 2 x 2 = 20. For kMax the
  // rounded size is already past the 32-bit range, hence the saturation.
  const Metric metrics[] = {
      {15, 1.2f, 0, 20},  // odd size rounds up, weight 2 pixels
      {4, 9, 0, 12},      // the growth is capped at the size
      {16, 0, 0.5f, 18},  {16, 40, 0, 48},
      {-3, 0, 0, -8},      // -3 rounds up to -2, and both growths are capped at -3
      {16, -1.5f, 0, 16},  // a negative growth loses against the other
      {16, kNaN, 0, 16},   // a NaN weight counts as no growth
      {16, 1e30f, 0, 48},  // a huge weight saturates, then the cap applies
      {kMax, 0, 2, kMax},  // the result saturates instead of wrapping
  };
  for (const Metric& m : metrics) {
    SCOPED_TRACE(m.size);
    EXPECT_EQ(Font(m.size, m.weight, m.edgeWeight).ComputeMetric(), m.cell);
  }

  struct FromCell {
    int32_t height;
    float weight, edgeWeight;
    int32_t size;
  };
  // The height is rounded up to even and twice the larger rounded growth is taken off. Without the
  // cap this is no exact inverse of ComputeMetric: a height of 10 with edge 40 gives 10 - 80 =
  // -70.
  const FromCell fromCells[] = {
      {21, 1.0f, 2.5f, 16},                    // 22 - 2 x 3
      {20, 0, 0, 20},       {10, 0, 40, -70},  // no cap here
      {10, kNaN, kNaN, 10}, {10, 1e30f, 0, kMin}, {kMax, 0, 0, kMax},
  };
  for (const FromCell& c : fromCells) {
    SCOPED_TRACE(c.height);
    // The starting size of 99 must leave no trace, because the new size depends on the height and
    // the weights alone.
    CCharSpriteProperty p = Font(99, c.weight, c.edgeWeight);
    p.SetSizeFromMetric(c.height);
    EXPECT_EQ(p.size, c.size);
  }
}

TEST(CharSpriteProperty, ConstructorClampsAndEqualsComparesEveryField) {
  const CCharSpriteProperty a(257, 20, 300, -5, 7, 1.5f, 2.25f, 1, 2, 256);
  EXPECT_EQ(a.color, (common::Color{255, 0, 7, 255}));
  EXPECT_EQ(a.edgeColor, (common::Color{1, 2, 255, 255}));
  // Both sides are clamped on construction, so 300 and 255, -5 and -9, and 256 and 999 end up as
  // equal channels.
  EXPECT_TRUE(a.Equals(CCharSpriteProperty(257, 20, 255, -9, 7, 1.5f, 2.25f, 1, 2, 999)));
  EXPECT_EQ(a.ToFontInfo(), "257,20,255,0,7,1.500000,2.250000,1,2,255");
  EXPECT_EQ(CCharSpriteProperty().ToFontInfo(), "0,16,255,255,255,0.000000,0.000000,0,0,0");

  // One entry per field, alpha included, so a field dropped from the comparison shows by its
  // index. Type 257 becomes 1, which has the same low byte, so comparing types as bytes would also
  // fail here.
  const std::function<void(CCharSpriteProperty&)> changes[] = {
      [](CCharSpriteProperty& p) { p.type = 1; },
      [](CCharSpriteProperty& p) { p.size = 21; },
      [](CCharSpriteProperty& p) { p.color.r = 0; },
      [](CCharSpriteProperty& p) { p.color.g = 1; },
      [](CCharSpriteProperty& p) { p.color.b = 8; },
      [](CCharSpriteProperty& p) { p.color.a = 0; },
      [](CCharSpriteProperty& p) { p.weight = 1.25f; },
      [](CCharSpriteProperty& p) { p.edgeWeight = 0; },
      [](CCharSpriteProperty& p) { p.edgeColor.r = 0; },
      [](CCharSpriteProperty& p) { p.edgeColor.g = 0; },
      [](CCharSpriteProperty& p) { p.edgeColor.b = 0; },
      [](CCharSpriteProperty& p) { p.edgeColor.a = 0; },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    CCharSpriteProperty b = a;
    changes[i](b);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.NotEquals(b));
  }

  CCharSpriteProperty withNaN = a;
  withNaN.edgeWeight = kNaN;
  const CCharSpriteProperty copy = withNaN;
  EXPECT_FALSE(withNaN.Equals(copy));
  // NaN is unequal to itself, so the object does not even equal itself; a shortcut on the address
  // or a byte-wise comparison would change that.
  EXPECT_FALSE(withNaN.Equals(withNaN));
}

TEST(CharSpriteProperty, TextSurfacePropertyTakesEveryValueWithColoursHeldInRange) {
  CCharSpriteProperty p(300, 22, 1, 2, 3, 1.5f, 2.5f, 4, 5, 6);
  p.color = {300, -1, 128, 7};  // fields set directly may leave the range
  p.edgeColor.a = 0;
  textsurface::CTextSurfaceProperty out;
  p.ApplyToTextSurface(out);
  // The type goes through as it is; the colour channels are held to 0-255, and both alphas come
  // out as 255 although the font held 7 and 0.
  EXPECT_EQ(out.FontType, 300);
  EXPECT_EQ(out.FontSize, 22);
  EXPECT_EQ(out.FontColor, (common::Color{255, 0, 128, 255}));
  EXPECT_EQ(out.FontWeight, 1.5f);
  EXPECT_EQ(out.EdgeWeight, 2.5f);
  EXPECT_EQ(out.EdgeColor, (common::Color{4, 5, 6, 255}));
}

// The record of a decoration with type 300, size 24, colour (r 10, g 20, b 30), weight 1.5,
// edge 0.75, edge colour (r 40, g 50, b 60), spacing 3 and -2: blue before green before red.
std::vector<uint8_t> SampleRecord() {
  // Twelve values of four bytes each, which puts blue at offset 8 and edge blue at 28, the places
  // the clamping check overwrites.
  return testsupport::LeBytes()
      .I32(300)
      .I32(24)
      .I32(30)
      .I32(20)
      .I32(10)
      .F32(1.5f)
      .F32(0.75f)
      .I32(60)
      .I32(50)
      .I32(40)
      .I32(3)
      .I32(-2)
      .bytes;
}

TEST(TextDecoration, RecordReadsAndWritesTheTableLayout) {
  const std::vector<uint8_t> record = SampleRecord();
  ASSERT_EQ(record.size(), 48u);
  CTextDecoration d;
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(d.Load(reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_TRUE(
      d.charProperty.Equals(CCharSpriteProperty(300, 24, 10, 20, 30, 1.5f, 0.75f, 40, 50, 60)));
  EXPECT_EQ(d.charSpace, 3);
  EXPECT_EQ(d.lineSpace, -2);

  fileimage::CFileImageMaker writer;
  EXPECT_TRUE(d.Save(writer));
  EXPECT_EQ(writer.GetBytes(), record);

  // Colours out of range are clamped on load; an alpha other than 255 does not survive.
  std::vector<uint8_t> wild = record;
  // The low byte comes first, so FF 01 with the two zero bytes after it reads as 0x01FF = 511.
  wild[8] = 0xFF, wild[9] = 0x01;                                      // blue 511
  wild[28] = 0xFF, wild[29] = 0xFF, wild[30] = 0xFF, wild[31] = 0xFF;  // edge blue -1
  fileimage::CFileImageAnalyser wildReader(wild);
  ASSERT_TRUE(d.Load(wildReader));
  EXPECT_EQ(d.charProperty.color, (common::Color{10, 20, 255, 255}));
  EXPECT_EQ(d.charProperty.edgeColor, (common::Color{40, 50, 0, 255}));
  CTextDecoration translucent;
  // The record has no place for alpha, so the 128 is lost on saving and loading fills in 255.
  translucent.charProperty.color.a = 128;
  fileimage::CFileImageMaker saved;
  translucent.Save(saved);
  fileimage::CFileImageAnalyser back(saved.GetBytes());
  ASSERT_TRUE(d.Load(back));
  EXPECT_EQ(d.charProperty.color.a, 255);
}

TEST(TextDecoration, AShortRecordChangesNothing) {
  const std::vector<uint8_t> record = SampleRecord();
  for (size_t cut = 0; cut < record.size(); ++cut) {
    SCOPED_TRACE(cut);
    CTextDecoration d;
    // The 7 differs from the record's 3, so a load that wrote fields before finding the end of the
    // data would be seen.
    d.charSpace = 7;
    const CTextDecoration before = d;
    fileimage::CFileImageAnalyser reader(record.data(), cut);
    EXPECT_FALSE(d.Load(reader));
    EXPECT_TRUE(d.charProperty.Equals(before.charProperty));
    EXPECT_EQ(d.charSpace, 7);
    EXPECT_EQ(d.lineSpace, 0);
    // With a cut of 10, two values are read and 2 bytes remain: the decoration is untouched, but
    // the reader is not put back to where it started.
    EXPECT_EQ(reader.GetRemaining(), cut % 4);  // whole values already read stay consumed
  }
}

TEST(TextDecoration, DumpGivesEightLabelledLines) {
  CTextDecoration d;
  // Text already in the string has to survive, since DumpText appends; this is why the string is
  // cleared before the second dump.
  std::string out = "kept|";
  EXPECT_TRUE(d.DumpText("", out));
  const std::string expectedDefault = common::TextFromUtf8(
      "kept|フォントタイプ = 0\r\n"
      "フォントサイズ = 16\r\n"
      "フォント色 = [255, 255, 255]\r\n"
      "フォント太さ = 0.000000\r\n"
      "フォント縁取り = 0.000000\r\n"
      "フォント縁取り色 = [0, 0, 0]\r\n"
      "字間隔 = 0\r\n"
      "行間隔 = 0\r\n");
  EXPECT_EQ(out, expectedDefault);

  const std::vector<uint8_t> record = SampleRecord();
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(d.Load(reader));
  out.clear();
  d.DumpText("*\t", out);
  EXPECT_EQ(out, common::TextFromUtf8("*\tフォントタイプ = 300\r\n"
                                      "*\tフォントサイズ = 24\r\n"
                                      "*\tフォント色 = [10, 20, 30]\r\n"
                                      "*\tフォント太さ = 1.500000\r\n"
                                      "*\tフォント縁取り = 0.750000\r\n"
                                      "*\tフォント縁取り色 = [40, 50, 60]\r\n"
                                      "*\t字間隔 = 3\r\n"
                                      "*\t行間隔 = -2\r\n"));
}

// Fields without a key become zero, not the constructor's defaults of size 16 and white, and the
// load still returns true, even when there is no tree at all.
TEST(TextDecoration, TreeReadsEveryKeyAndMissingKeysGiveZero) {
  using testsupport::Entry;
  using testsupport::ExValue;
  auto t = [](const char* utf8) { return common::TextFromUtf8(utf8); };
  auto ints = [](std::vector<int32_t> values) {
    std::vector<ExValue> elements;
    for (int32_t v : values) elements.push_back(ExValue::Int(v));
    return ExValue::Array(std::move(elements));
  };
  testsupport::ExNode full;
  full.Add(Entry(t("フォントタイプ"), ExValue::Int(256)));
  full.Add(Entry(t("フォントサイズ"), ExValue::Int(28)));
  full.Add(Entry(t("フォント色"), ints({300, 128, -4})));
  full.Add(Entry(t("フォント太さ"), ExValue::Float(1.25f)));
  full.Add(Entry(t("フォント縁取り"), ExValue::Float(2.5f)));
  // An array that is too short is filled up with zero, giving the edge colour 1, 2, 0.
  full.Add(Entry(t("フォント縁取り色"), ints({1, 2})));  // element 2 missing
  full.Add(Entry(t("字間隔"), ExValue::Int(4)));
  full.Add(Entry(t("行間隔"), ExValue::Int(-6)));
  testsupport::ExNode sizeOnly;
  sizeOnly.Add(Entry(t("フォントサイズ"), ExValue::Int(20)));
  const std::vector<uint8_t> image = testsupport::MakeExImage(
      {{"Full", ExValue::Tree(full)}, {"SizeOnly", ExValue::Tree(sizeOnly)}});
  const auto reader =
      common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);

  struct Case {
    const char* tree;  // null: no node at all
    CCharSpriteProperty font;
    int32_t charSpace, lineSpace;
  };
  const Case cases[] = {
      {"Full", CCharSpriteProperty(256, 28, 255, 128, 0, 1.25f, 2.5f, 1, 2, 0), 4, -6},
      {"SizeOnly", CCharSpriteProperty(0, 20, 0, 0, 0, 0, 0, 0, 0, 0), 0, 0},
      {nullptr, CCharSpriteProperty(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree ? c.tree : "none");
    CTextDecoration d;
    // Nines beforehand prove that absent keys write a zero and do not just leave the field alone.
    d.charSpace = 9;
    d.lineSpace = 9;
    EXPECT_TRUE(d.LoadFromTree(c.tree ? reader->GetTreeReader(c.tree) : nullptr));
    EXPECT_TRUE(d.charProperty.Equals(c.font)) << d.charProperty.ToFontInfo();
    EXPECT_EQ(d.charSpace, c.charSpace);
    EXPECT_EQ(d.lineSpace, c.lineSpace);
  }
}

}  // namespace
