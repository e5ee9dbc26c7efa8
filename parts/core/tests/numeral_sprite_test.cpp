// The numeral sprite over a CG archive of test glyphs (num00..num11, each of its own size, and a
// strip of twelve cells) and a font pack: the rebuild of each glyph source, leading zeros, the
// pen and area of Draw, setters that must not rebuild, the record, the dump and the tree.
#include "parts/core/numeral_sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "image/cg_manager.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/kind_test_support.h"
#include "render/sprites/sprite.h"
#include "tests/support/font_pack_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"

namespace {

using kindtest::Owned;
using kindtest::T;
using partsengine::CCharSpriteProperty;
using partsengine::CNumeralSprite;
using partsengine::CPartsProjection;
using partsengine::PartValues;
using testsupport::PartsPicture;

// Glyph i of the per-glyph set is (4 + i) x (10 + i); red tells the glyph, green the column.
int32_t GlyphWidth(int32_t index) {
  return 4 + index;
}

// Cell widths of the strip; the minus cell is empty.
const std::vector<int32_t> kStripWidths = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 2};

// Digits of the font pack (font 254, type 510, size 32): '0'..'9' are 4, 8, ... 40 wide with
// full ink, '-' and ',' 4 wide.
std::vector<uint8_t> NumeralFontPack() {
  testsupport::FontPackSize size;
  size.size = 32;
  for (int32_t k = 0; k < 26; ++k) {
    const int32_t width = k >= 16 ? 4 * (k - 15) : 4;
    size.glyphs.push_back(
        testsupport::FontPackGlyphOf(std::vector<std::string>(32, std::string(width, '#'))));
  }
  std::vector<testsupport::FontPackFont> fonts(255);
  fonts[254].sizes.push_back(size);
  return testsupport::FontPackFile({}, fonts);
}

class NumeralSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    for (int32_t i = 0; i < 12; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "num%02d", i);
      pictures.emplace_back(
          name, PartsPicture::FromPixels(GlyphWidth(i), 10 + i, [i](int32_t x, int32_t) {
            return uint32_t(i * 20) << 24 | uint32_t(x) << 16 | 0xFFu;
          }));
    }
    pictures.emplace_back("strip", PartsPicture::FromPixels(77, 9, [](int32_t x, int32_t) {
                            return uint32_t(x) << 24 | 0x640000u | 0xFFu;
                          }));
    const std::vector<uint8_t> pack = NumeralFontPack();
    world_.dir().WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
    ASSERT_TRUE(world_.StartCG(pictures));
    ASSERT_TRUE(world_.StartText());
  }

  static std::vector<int32_t> Widths(CNumeralSprite& s) {
    std::vector<int32_t> out;
    for (const auto& h : s.holders())
      out.push_back(h->GetSprite() ? h->GetSprite()->GetWidth() : 0);
    return out;
  }
  static uint8_t RedAt(const partsengine::CSpriteSurface& h, int32_t x) {
    return h.PeekSurface()->GetPixelAddress(x, 0)[0];
  }

  testsupport::PartsWorld world_;
};

TEST_F(NumeralSpriteTest, TypeZeroLoadsOneCGPerGlyphThroughTheNameFormat) {
  Owned<CNumeralSprite> s;
  s->SetCG("num%02d");
  s->SetShowComma(true);
  s->SetSpace(2);
  s->SetNumber(-1203);
  // - 1 , 2 0 3
  EXPECT_EQ(s->glyphs(), (std::vector<int32_t>{10, 1, 11, 2, 0, 3}));
  ASSERT_EQ(Widths(*s), (std::vector<int32_t>{14, 5, 15, 6, 4, 7}));
  for (size_t i = 0; i < s->holders().size(); ++i)
    EXPECT_EQ(RedAt(*s->holders()[i], 0), s->glyphs()[i] * 20) << i;
  EXPECT_EQ(s->totalWidth(), 14 + 5 + 15 + 6 + 4 + 7 + 5 * 2);
  EXPECT_EQ(s->rowHeight(), 10 + 11);
  EXPECT_EQ(s->GetWidth(), s->totalWidth());
  EXPECT_EQ(s->GetHeight(), 21);

  // A name without a conversion loads the same CG for every glyph; a negative space overlaps.
  s->SetCG("num05");
  s->SetSpace(-3);
  EXPECT_EQ(Widths(*s), std::vector<int32_t>(6, 9));
  EXPECT_EQ(s->totalWidth(), 6 * 9 - 5 * 3);
  // A glyph that cannot be loaded stays an empty holder; the row is still built.
  s->SetCG("gone%d");
  EXPECT_EQ(s->holders().size(), 6u);
  EXPECT_EQ(Widths(*s), std::vector<int32_t>(6, 0));
  EXPECT_TRUE(s->HasSurface());
  EXPECT_EQ(s->GetSurfaceNumber(), -1);
}

TEST_F(NumeralSpriteTest, NamesFromDataAreNeverPrintfFormats) {
  const struct {
    const char* name;
    int32_t wantWidth;  // of the one glyph of number 7
  } cases[] = {
      {"num%02d", GlyphWidth(7)},
      {"%s%s%s", 0},     // a literal name that does not exist
      {"%n%n%n%n", 0},   // nothing is written anywhere
      {"num%02d%d", 0},  // the second conversion stays as it is: "num07%d"
      {"num%%%02d", 0},  // "num%07"
      {"%d", 0},         // "7"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<CNumeralSprite> s;
    s->SetCG(c.name);
    s->SetNumber(7);
    ASSERT_EQ(s->holders().size(), 1u);
    EXPECT_EQ(Widths(*s)[0], c.wantWidth);
  }
}

TEST_F(NumeralSpriteTest, TypeOneCutsCellsOfTheStripByTheWidthList) {
  Owned<CNumeralSprite> s;
  // Extra widths are dropped and the list is held to twelve entries.
  std::vector<int32_t> widths = kStripWidths;
  widths.push_back(99);
  s->SetCGAndWidthList("strip", widths);
  EXPECT_EQ(s->GetCGNumberWidths(), kStripWidths);
  s->SetShowComma(true);
  s->SetNumber(-9870);
  // - 9 , 8 7 0
  ASSERT_EQ(Widths(*s), (std::vector<int32_t>{0, 12, 2, 11, 10, 3}));
  // Each cell starts at the sum of the widths before it (red is the strip's column).
  const int32_t starts[] = {0, 63, 75, 52, 42, 0};
  for (size_t i = 1; i < s->holders().size(); ++i)
    EXPECT_EQ(RedAt(*s->holders()[i], 0), starts[i]) << i;
  EXPECT_EQ(s->holders()[1]->GetSprite()->GetHeight(), 9);
  EXPECT_EQ(s->holders()[0]->GetSprite(), nullptr);
  // A shorter list is padded with zeros: digit 9's cell is then empty.
  s->SetCGAndWidthList("strip", {3, 4});
  EXPECT_EQ(s->GetCGNumberWidths().size(), 12u);
  EXPECT_EQ(Widths(*s)[1], 0);
}

TEST_F(NumeralSpriteTest, TypeTwoDrawsGlyphTextsWithTheFontPack) {
  Owned<CNumeralSprite> s;
  s->SetNumber(10);
  s->SetCharProperty(CCharSpriteProperty(510, 32, 10, 20, 30, 0, 0, 0, 0, 0));
  EXPECT_EQ(s->GetCGType(), 2);
  const std::vector<int32_t> half = Widths(*s);
  ASSERT_EQ(half.size(), 2u);
  EXPECT_GT(half[1], 0);
  EXPECT_GT(half[0], half[1]);  // '1' is twice as wide as '0' in the pack
  const uint8_t* ink = s->holders()[0]->PeekSurface()->GetPixelAddress(0, 16);
  EXPECT_EQ(ink[0], 10);
  EXPECT_EQ(ink[1], 20);
  EXPECT_EQ(ink[2], 30);
  EXPECT_EQ(ink[3], 255);
  // Full-width digits are double-byte engine text, which the pack (indexed in Shift-JIS order)
  // has no glyph for: the cells come out without ink.
  s->SetFullWidth(true);
  ASSERT_EQ(s->holders().size(), 2u);
  for (const auto& h : s->holders()) {
    ISurface* surface = h->PeekSurface();
    ASSERT_NE(surface, nullptr);
    for (int32_t y = 0; y < surface->GetHeight(); ++y) {
      for (int32_t x = 0; x < surface->GetWidth(); ++x)
        ASSERT_EQ(surface->GetPixelAddress(x, y)[3], 0);
    }
  }
}

TEST_F(NumeralSpriteTest, LeadingZerosFollowThePaddingFlag) {
  const struct {
    int32_t number, digits;
    bool comma, padding;
    const char* shown;  // per glyph: x shown, . hidden
  } cases[] = {
      {5, 3, false, true, "xxx"},      {5, 3, false, false, "..x"},
      {-5, 3, false, false, "xxxx"},                                 // the minus sign ends the walk
      {5, 4, true, false, "....x"},    {0, 3, false, false, "..x"},  // the last glyph always shows
      {1005, 0, true, false, "xxxxx"}, {0, 0, false, false, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.number << " " << c.digits << " " << c.comma << " " << c.padding);
    Owned<CNumeralSprite> s;
    s->SetCG("num%02d");
    s->SetShowComma(c.comma);
    s->SetDigitCount(c.digits);
    s->SetZeroPadding(c.padding);
    s->SetNumber(c.number);
    std::string shown;
    for (const auto& h : s->holders()) {
      EXPECT_EQ(h->IsShown(), h->GetSprite()->IsVisible());
      shown += h->IsShown() ? 'x' : '.';
    }
    EXPECT_EQ(shown, c.shown);
    // Hidden glyphs keep their place.
    int32_t sum = 0;
    for (int32_t w : Widths(*s)) sum += w;
    EXPECT_EQ(s->totalWidth(), sum);
  }
  // The flag alone waits for the next rebuild.
  Owned<CNumeralSprite> s;
  s->SetCG("num%02d");
  s->SetDigitCount(3);
  s->SetNumber(5);
  s->ClearChanged();
  s->SetZeroPadding(false);
  EXPECT_TRUE(s->IsChanged());
  EXPECT_TRUE(s->holders()[0]->IsShown());
  s->SetNumber(5);
  EXPECT_FALSE(s->holders()[0]->IsShown());
}

TEST_F(NumeralSpriteTest, DrawMovesThePenAndLimitsGlyphsToTheArea) {
  // Number 123, space 2: glyphs 5, 6 and 7 wide, 11, 12 and 13 high.
  struct Glyph {
    float left;  // screen x of the left edge
    float uLeft, uRight;
    float vTop, vBottom;
    bool visible;
  };
  const struct {
    const char* name;
    common::CRect area;
    int32_t originMode;
    std::vector<Glyph> glyphs;
  } cases[] = {
      {"whole row",
       {0, 0, 0, 0},
       1,
       {{100, 0, 5, 0, 11, true}, {107, 0, 6, 0, 12, true}, {115, 0, 7, 0, 13, true}}},
      // Width 10: the pen reaches 7 with the first glyph; the second keeps 10 - 7 = 3 columns,
      // the third starts at 12 and is hidden.
      {"right limit",
       {0, 0, 10, 100},
       1,
       {{100, 0, 5, 0, 11, true}, {107, 0, 3, 0, 12, true}, {112, 0, 7, 0, 13, false}}},
      // Centred: the origin offset is half the visible row (22 x 13 gives -11, -6).
      {"centred",
       {0, 0, 0, 0},
       5,
       {{89, 0, 5, 0, 11, true}, {96, 0, 6, 0, 12, true}, {104, 0, 7, 0, 13, true}}},
      // Top 4: the visible row is 9 high from row 4, and the draw height is 9 - 4 = 5.
      {"top limit",
       {0, 4, 100, 100},
       1,
       {{100, 0, 5, 4, 9, true}, {107, 0, 6, 4, 9, true}, {115, 0, 7, 4, 9, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<CNumeralSprite> s;
    s->SetCG("num%02d");
    s->SetSpace(2);
    s->SetNumber(123);
    s->SetSurfaceArea(c.area.x, c.area.y, c.area.width, c.area.height);
    const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
    PartValues part;
    part.posX = 100;
    part.posY = 50;
    part.originPosMode = c.originMode;
    s->Draw(CPartsProjection::MakeChild(root, part));
    ASSERT_EQ(s->holders().size(), c.glyphs.size());
    for (size_t i = 0; i < c.glyphs.size(); ++i) {
      SCOPED_TRACE(i);
      const pirrow::CSprite& sprite = *s->holders()[i]->GetSprite();
      const Glyph& g = c.glyphs[i];
      EXPECT_EQ(sprite.IsVisible(), g.visible);
      if (!g.visible) continue;
      EXPECT_NEAR(sprite.GetPixelCorner(0).x, g.left, 1e-3);
      EXPECT_NEAR(sprite.GetTexCoordU(0), g.uLeft, 1e-3);
      EXPECT_NEAR(sprite.GetTexCoordU(1), g.uRight, 1e-3);
      EXPECT_NEAR(sprite.GetTexCoordV(0), g.vTop, 1e-3);
      EXPECT_NEAR(sprite.GetTexCoordV(2), g.vBottom, 1e-3);
    }
  }
}

TEST_F(NumeralSpriteTest, SettersThatChangeNothingLoadNothing) {
  Owned<CNumeralSprite> s;
  s->SetCG("num%02d");
  s->SetNumber(42);
  cgmanager::CCGManager* manager = cgmanager::GetCGManager();
  ASSERT_NE(manager, nullptr);
  const auto loads = [&] {
    return manager->GetCounters().cacheHits + manager->GetCounters().decodes;
  };
  const uint32_t before = loads();
  s->SetCG("num%02d");
  s->SetCGType(0);
  s->SetCGType(7);
  s->SetShowComma(false);
  s->SetSpace(0);
  s->SetFullWidth(false);
  s->SetDigitCount(0);
  EXPECT_EQ(loads(), before);
  // -4 differs from the stored 0, so it is stored (as 0) with a rebuild of the two glyphs.
  s->SetDigitCount(-4);
  const uint32_t afterDigits = loads();
  s->SetZeroPadding(false);
  s->SetSurfaceArea(1, 2, 3, 4);
  EXPECT_EQ(loads(), afterDigits);
  EXPECT_EQ(afterDigits, before + 2);
  s->SetNumber(42);  // always rebuilds
  EXPECT_EQ(loads(), afterDigits + 2);
}

// The record as laid down by hand: CG type 2 with the colours stored blue, green, red.
testsupport::LeBytes NumeralRecord(int32_t type) {
  testsupport::LeBytes b;
  b.Text("num%02d").I32(type).I32(12);
  for (int32_t w : kStripWidths) b.I32(w);
  b.I32(-45).U8(1).I32(3);            // number, show comma, space
  b.I32(510).I32(32);                 // font type, size
  b.I32(30).I32(20).I32(10);          // blue, green, red
  b.F32(1.5f).F32(2.5f);              // weight, edge weight
  b.I32(3).I32(2).I32(1);             // edge blue, green, red
  b.U8(1).I32(4).U8(0);               // full width, digit count, zero padding
  b.I32(1).I32(2).I32(300).I32(400);  // surface area
  return b;
}

TEST_F(NumeralSpriteTest, RecordReadsFieldsInOrderWithColoursBlueGreenRed) {
  const std::vector<uint8_t> record = NumeralRecord(2).bytes;
  Owned<CNumeralSprite> s;
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(s->Load(0, reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_EQ(s->GetCGType(), 2);
  const CCharSpriteProperty& p = s->GetCharProperty();
  EXPECT_TRUE(p.Equals(CCharSpriteProperty(510, 32, 10, 20, 30, 1.5f, 2.5f, 1, 2, 3)))
      << p.ToFontInfo();
  EXPECT_TRUE(s->IsFullWidth());
  EXPECT_EQ(s->GetNumber(), -45);
  EXPECT_TRUE(s->IsShowComma());
  EXPECT_EQ(s->GetSpace(), 3);
  EXPECT_EQ(s->GetDigitCount(), 4);
  EXPECT_FALSE(s->IsZeroPadding());
  EXPECT_TRUE(s->GetSurfaceArea().IsEqual(common::CRect(1, 2, 300, 400)));
  EXPECT_EQ(s->glyphs(), (std::vector<int32_t>{10, 0, 11, 0, 4, 5}));
  // Type 2 applies neither the name nor the widths of the record (the sprite keeps "" and
  // zeros); saving gives the record back with them.
  std::vector<uint8_t> want = NumeralRecord(2).bytes;
  for (size_t i = 0; i < 12; ++i) std::fill_n(want.begin() + 16 + 4 * i, 4, uint8_t(0));
  want.erase(want.begin(), want.begin() + 7);  // "num%02d" without its NUL
  EXPECT_EQ(kindtest::SavedRecord(*s), want);

  // Type 1 applies the widths; type 3 fails.
  Owned<CNumeralSprite> strip;
  const std::vector<uint8_t> typeOne = NumeralRecord(1).bytes;
  fileimage::CFileImageAnalyser oneReader(typeOne);
  ASSERT_TRUE(strip->Load(0, oneReader));
  EXPECT_EQ(strip->GetCGNumberWidths(), kStripWidths);
  EXPECT_FALSE(strip->IsFullWidth());  // applied for type 2 only
  Owned<CNumeralSprite> bad;
  const std::vector<uint8_t> typeThree = NumeralRecord(3).bytes;
  fileimage::CFileImageAnalyser badReader(typeThree);
  EXPECT_FALSE(bad->Load(0, badReader));
}

TEST_F(NumeralSpriteTest, HostileWidthCountsReadOnlyWhatTheRecordHolds) {
  // A count of 2^31 - 1 with four widths behind it: the read ends at the record's end.
  testsupport::LeBytes b;
  b.Text("strip").I32(1).I32(INT_MAX).I32(1).I32(2).I32(3).I32(4);
  Owned<CNumeralSprite> s;
  fileimage::CFileImageAnalyser reader(b.bytes);
  EXPECT_FALSE(s->Load(0, reader));
  // A negative count reads no widths.
  testsupport::LeBytes negative;
  negative.Text("num%02d").I32(0).I32(-5);
  negative.I32(8).U8(0).I32(0).I32(0).I32(16).I32(0).I32(0).I32(0).F32(0).F32(0);
  negative.I32(0).I32(0).I32(0).U8(0).I32(INT_MAX).U8(1).I32(0).I32(0).I32(0).I32(0);
  Owned<CNumeralSprite> n;
  fileimage::CFileImageAnalyser negativeReader(negative.bytes);
  ASSERT_TRUE(n->Load(0, negativeReader));
  EXPECT_TRUE(negativeReader.IsEnd());
  EXPECT_EQ(n->GetDigitCount(), INT_MAX);
  EXPECT_EQ(n->holders().size(), 1000u);  // a digit count of 2^31 - 1 acts as 1000
}

TEST_F(NumeralSpriteTest, DumpAndTreeUseTheSameLabels) {
  Owned<CNumeralSprite> s;
  s->SetCGAndWidthList("a\"b", {1, -2});
  s->SetNumber(-7);
  std::string dump;
  ASSERT_TRUE(s->DumpText("> ", dump));
  const std::string want =
      "> " + T("ＣＧ名") + " = \"a\\\"b\"\r\n" + "> " + T("表示タイプ") + " = 1\r\n" + "> " +
      T("幅リスト") + " = [1, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ]\r\n" + "> " + T("数値") +
      " = -7\r\n" + "> " + T("コンマ表示") + " = 0\r\n" + "> " + T("字間隔") + " = 0\r\n" + "> " +
      T("フォントタイプ") + " = 0\r\n" + "> " + T("フォントサイズ") + " = 16\r\n" + "> " +
      T("フォント色") + " = [255, 255, 255]\r\n" + "> " + T("フォント太さ") + " = 0.000000\r\n" +
      "> " + T("フォント縁取り") + " = 0.000000\r\n" + "> " + T("フォント縁取り色") +
      " = [0, 0, 0]\r\n" + "> " + T("全角") + " = 0\r\n" + "> " + T("桁数") + " = 0\r\n" + "> " +
      T("ゼロパディング") + " = 1\r\n" + "> " + T("サーフェイスエリア") + " = [0, 0, 0, 0]\r\n";
  EXPECT_EQ(dump, want);

  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode strip;
  strip.Add(Entry(T("ＣＧ名"), ExValue::String("strip")));
  strip.Add(Entry(T("表示タイプ"), ExValue::Int(1)));
  strip.Add(Entry(T("幅リスト"), kindtest::Ints({3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
  strip.Add(Entry(T("数値"), ExValue::Int(1234)));
  strip.Add(Entry(T("コンマ表示"), ExValue::Int(1)));
  strip.Add(Entry(T("字間隔"), ExValue::Int(-1)));
  strip.Add(Entry(T("桁数"), ExValue::Int(-9)));
  strip.Add(Entry(T("ゼロパディング"), ExValue::Int(2)));  // only 1 is true
  strip.Add(Entry(T("サーフェイスエリア"), kindtest::Ints({0, 1, 20, 5})));
  testsupport::ExNode font;
  font.Add(Entry(T("表示タイプ"), ExValue::Int(2)));
  font.Add(Entry(T("フォントタイプ"), ExValue::Int(510)));
  font.Add(Entry(T("フォントサイズ"), ExValue::Int(32)));
  font.Add(Entry(T("フォント色"), kindtest::Ints({300, 5, -1})));
  font.Add(Entry(T("フォント縁取り色"), kindtest::Ints({1, 2, 3})));
  font.Add(Entry(T("全角"), ExValue::Int(1)));
  font.Add(Entry(T("数値"), ExValue::Int(8)));
  testsupport::ExNode other;
  other.Add(Entry(T("表示タイプ"), ExValue::Int(5)));
  other.Add(Entry(T("数値"), ExValue::Int(3)));
  kindtest::Trees trees({{"strip", strip}, {"font", font}, {"other", other}});
  ASSERT_TRUE(trees.ok());

  Owned<CNumeralSprite> a;
  EXPECT_TRUE(a->LoadFromTree(0, trees.Node("strip")));
  EXPECT_EQ(a->GetCGType(), 1);
  EXPECT_EQ(a->GetCGNumberWidths(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0}));
  EXPECT_EQ(a->glyphs(), (std::vector<int32_t>{1, 11, 2, 3, 4}));
  EXPECT_EQ(a->GetSpace(), -1);
  EXPECT_EQ(a->GetDigitCount(), 0);
  EXPECT_FALSE(a->IsZeroPadding());
  EXPECT_TRUE(a->GetSurfaceArea().IsEqual(common::CRect(0, 1, 20, 5)));
  // The comma's cell is 0 wide (the list has ten entries): 4 + 0 + 5 + 6 + 7 - 4 = 18, below
  // the area's 20.
  EXPECT_EQ(a->GetWidth(), 18);
  EXPECT_EQ(a->GetHeight(), 5);

  Owned<CNumeralSprite> b;
  EXPECT_TRUE(b->LoadFromTree(0, trees.Node("font")));
  EXPECT_EQ(b->GetCGType(), 2);
  EXPECT_TRUE(b->GetCharProperty().Equals(CCharSpriteProperty(510, 32, 255, 5, 0, 0, 0, 1, 2, 3)));
  EXPECT_TRUE(b->IsFullWidth());
  EXPECT_EQ(b->GetNumber(), 8);

  // Other types apply nothing of the glyph source, and a missing node reads as zeros.
  for (const char* name : {"other", "missing"}) {
    Owned<CNumeralSprite> c;
    EXPECT_TRUE(c->LoadFromTree(0, trees.Node(name))) << name;
    EXPECT_EQ(c->GetCGType(), 0) << name;
    EXPECT_EQ(c->GetCG(), "") << name;
  }
}

TEST_F(NumeralSpriteTest, EveryCutOfTheRecordFails) {
  kindtest::ExpectEveryCutFails<CNumeralSprite>(NumeralRecord(2).bytes);
  kindtest::ExpectEveryCutFails<CNumeralSprite>(NumeralRecord(1).bytes);
}

}  // namespace
