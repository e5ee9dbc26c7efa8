// Text from the font pack: font types from 510 draw the pack's glyphs, types from 256 measure and
// size with the pack while the Gothic face draws, and the cache stretches a character rendered
// at the pack's nearest size to the wanted one. The pack is written here field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/tests/surface_ptr.h"
#include "image/text_surface_creater.h"
#include "image/text_surface_manager.h"
#include "tests/support/font_pack_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using imagetest::SurfacePtr;
using textsurface::CTextSurfaceProperty;

// Font type t uses font t - 256: fonts 253 (type 509) and 254 (type 510) hold one size, 32
// (for 8-pixel text); fonts 0..252 have no sizes. 'A' (glyph 33) is 20 pixels wide with a block
// of ink in columns 4..15 and rows 8..23 of its 32 rows; '@' (glyph 32) has a width of 12 and no
// data; glyphs 0..31 are empty.
std::vector<uint8_t> SamplePack() {
  testsupport::FontPackSize size;
  size.size = 32;
  for (int32_t k = 0; k < 32; ++k) size.glyphs.push_back({8, {}, {}, {}});
  size.glyphs.push_back({12, {}, {}, {}});
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 32; ++y) {
    std::string row(20, '.');
    if (y >= 8 && y <= 23) row.replace(4, 12, 12, '#');
    rows.push_back(row);
  }
  size.glyphs.push_back(testsupport::FontPackGlyphOf(rows, true));
  std::vector<testsupport::FontPackFont> fonts(255);
  fonts[253].sizes.push_back(size);
  fonts[254].sizes.push_back(size);
  return testsupport::FontPackFile({}, fonts);
}

class TextPack : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> pack = SamplePack();
    dir_.WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
    manager_.Creater().SetPackPath(dir_.engine() + "\\codeFont.fnl");
    manager_.SetCanvasMaker(maker_);
    manager_.SetGraph(&graph_);
  }
  void TearDown() override { maker_->Release(); }

  textsurface::CTextSurfaceCreater& Creater() { return manager_.Creater(); }
  static CTextSurfaceProperty Property(int32_t type, int32_t size) {
    CTextSurfaceProperty p;
    p.FontType = type;
    p.FontSize = size;
    return p;
  }
  static void ExpectEmpty(ISurface* s) {
    for (int32_t y = 0; y < s->GetHeight(); ++y) {
      for (int32_t x = 0; x < s->GetWidth(); ++x) ASSERT_EQ(s->GetPixelAddress(x, y)[3], 0);
    }
  }

  testsupport::TempDir dir_;
  ICanvasMaker* maker_ = new canvasmaker::CCanvasMaker;
  graph::CGraph graph_;
  textsurface::CTextSurfaceManager manager_;
};

TEST_F(TextPack, FontType510DrawsThePacksGlyph) {
  CTextSurfaceProperty p = Property(510, 8);
  p.FontColor = {1, 2, 3, 255};
  auto s = SurfacePtr::Adopt(Creater().Create(p, "A"));
  ASSERT_NE(s, nullptr);
  // A cell of ceil(20 / 4) x 8; the block covers pixels 1..3 of rows 2..5 whole.
  ASSERT_EQ(s->GetWidth(), 5);
  ASSERT_EQ(s->GetHeight(), 8);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t* px = s->GetPixelAddress(x, y);
      const bool ink = x >= 1 && x <= 3 && y >= 2 && y <= 5;
      ASSERT_EQ(px[3], ink ? 255 : 0) << x << "," << y;
      ASSERT_EQ(px[0], 1);
      ASSERT_EQ(px[1], 2);
      ASSERT_EQ(px[2], 3);
    }
  }
}

TEST_F(TextPack, MissingGlyphsAndFontsFallBackToAnEmptyGdiCell) {
  // '@' has a record but no data, 'B' lies past the glyph count, font 264 does not exist, and
  // two one-byte characters make no code.
  for (const auto& [type, text] : std::vector<std::pair<int32_t, std::string>>{
           {510, "@"}, {510, "B"}, {520, "A"}, {510, "AB"}}) {
    auto s = SurfacePtr::Adopt(Creater().Create(Property(type, 8), text));
    ASSERT_NE(s, nullptr) << type << " " << text;
    EXPECT_EQ(s->GetWidth(), 4) << text;
    EXPECT_EQ(s->GetHeight(), 8) << text;
    ExpectEmpty(s.get());
  }
}

TEST_F(TextPack, MeasuringUsesThePacksWidthsFromType256) {
  const struct {
    int32_t type, size;
    std::string text;
    float edge;
    int32_t width;
    bool measured;
  } cases[] = {
      {510, 8, "A", 0.0f, 5, true},
      {510, 16, "A", 0.0f, 10, true},  // nearest size 32 scaled by 64 / 32
      {510, 8, "A", 2.0f, 5 + 4, true},
      {510, 8, "@", 0.0f, 3, true},  // a record without data still has its width
      {509, 8, "A", 0.0f, 5, true},
      {509, 16, "A", 0.0f, 10, true},
      {256, 16, "A", 0.0f, 8, false},  // font 0 has no sizes
      {510, 8, "B", 0.0f, 4, false},   // no glyph: the GDI cell
      {520, 8, "A", 1.0f, 4 + 2, false},
      {255, 8, "A", 0.0f, 4, true},  // a GDI font never asks the pack
  };
  for (const auto& c : cases) {
    CTextSurfaceProperty p = Property(c.type, c.size);
    p.EdgeWeight = c.edge;
    int32_t width = -1;
    EXPECT_EQ(Creater().GetTextWidth(p, c.text, width), c.measured) << c.type << " " << c.text;
    EXPECT_EQ(width, c.width) << c.type << " " << c.text << " " << c.size;
  }
}

TEST_F(TextPack, TheCacheRendersAtThePackSizeAndStretchesToTheWantedOne) {
  EXPECT_EQ(Creater().GetScaledSize(510, 16), 8);
  EXPECT_EQ(Creater().GetScale(510, 16), 2.0f);
  EXPECT_EQ(Creater().GetScaledSize(510, 8), 8);
  EXPECT_EQ(Creater().GetScale(510, 8), 1.0f);
  EXPECT_EQ(Creater().GetScaledSize(100, 16), 16);
  EXPECT_EQ(Creater().GetScaledSize(256, 16), 0);  // font 0 has no sizes

  const CTextSurfaceProperty p = Property(510, 16);
  auto s = SurfacePtr::Adopt(manager_.GetSurface(p, "A"));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetWidth(), 10);
  ASSERT_EQ(s->GetHeight(), 16);
  EXPECT_EQ(s->GetPixelAddress(4, 7)[3], 255);
  EXPECT_EQ(s->GetPixelAddress(0, 0)[3], 0);
  EXPECT_EQ(s->GetPixelAddress(9, 15)[3], 0);
  // The entry is keyed by the wanted size.
  EXPECT_EQ(manager_.EntryCount(), 1u);
  EXPECT_EQ(manager_.CacheBytes(), 10 * 16 * 4);
  auto again = SurfacePtr::Adopt(manager_.GetSurface(p, "A"));
  EXPECT_EQ(again.get(), s.get());
  // A font the pack does not have renders at size 0: nothing.
  EXPECT_EQ(manager_.GetSurface(Property(520, 16), "A"), nullptr);
  EXPECT_EQ(manager_.EntryCount(), 1u);
}

TEST_F(TextPack, Types256To509DrawTheGothicFaceAtThePacksSize) {
  // Type 509: font 253 of the pack.
  const CTextSurfaceProperty p = Property(509, 16);
  auto s = SurfacePtr::Adopt(manager_.GetSurface(p, "A"));
  ASSERT_NE(s, nullptr);
  // Drawn at the pack's 8 (a GDI cell of 4 x 8, at four times: a 32-pixel face), stretched.
  EXPECT_EQ(Creater().Font().faceName, textsurface::GetFontFaceName(0));
  EXPECT_EQ(Creater().Font().size, 32);
  EXPECT_EQ(s->GetWidth(), 8);
  EXPECT_EQ(s->GetHeight(), 16);
  int32_t ink = 0;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 8; ++x) ink += s->GetPixelAddress(x, y)[3] > 0;
  }
  EXPECT_GT(ink, 4);
}

TEST_F(TextPack, WithoutThePackFileTheGdiSizesHold) {
  Creater().SetPackPath(dir_.engine() + "\\noneFont.fnl");
  EXPECT_EQ(Creater().GetScaledSize(510, 16), 16);
  EXPECT_EQ(Creater().GetScale(510, 16), 1.0f);
  int32_t width = -1;
  EXPECT_FALSE(Creater().GetTextWidth(Property(510, 16), "A", width));
  EXPECT_EQ(width, 8);
  auto s = SurfacePtr::Adopt(manager_.GetSurface(Property(510, 16), "A"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetWidth(), 8);
  ExpectEmpty(s.get());
  // The file is tried again at every use: once it is there, it is read.
  dir_.WriteFile("noneFont.fnl", dir_.ReadFile("codeFont.fnl"));
  EXPECT_TRUE(Creater().GetTextWidth(Property(510, 16), "A", width));
  EXPECT_EQ(width, 10);
}

}  // namespace

TEST(TextPackHostile, AGlyphFarWiderThanItsSizeIsNotStretchedPastTheLimit) {
  // A 65535-pixel glyph at size 4 (1-pixel text), wanted at 1024 pixels: the stretch would be
  // 16384 x 1024 times 1024 wide.
  testsupport::FontPackSize size;
  size.size = 4;
  for (int32_t k = 0; k < 33; ++k) size.glyphs.push_back({8, {}, {}, {}});
  size.glyphs.push_back(
      testsupport::FontPackGlyphOf(std::vector<std::string>(4, std::string(65535, '#'))));
  std::vector<testsupport::FontPackFont> fonts(255);
  fonts[254].sizes.push_back(size);
  const std::vector<uint8_t> pack = testsupport::FontPackFile({}, fonts);
  testsupport::TempDir dir;
  dir.WriteFile("wideFont.fnl", std::string(pack.begin(), pack.end()));
  ICanvasMaker* maker = new canvasmaker::CCanvasMaker;
  graph::CGraph graph;
  textsurface::CTextSurfaceManager manager;
  manager.Creater().SetPackPath(dir.engine() + "\\wideFont.fnl");
  manager.SetCanvasMaker(maker);
  manager.SetGraph(&graph);
  CTextSurfaceProperty p;
  p.FontType = 510;
  p.FontSize = 1;
  auto small = SurfacePtr::Adopt(manager.GetSurface(p, "A"));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetWidth(), 16384);
  p.FontSize = 1024;
  EXPECT_EQ(manager.GetSurface(p, "A"), nullptr);
  p.FontSize = 1025;
  EXPECT_EQ(manager.GetSurface(p, "A"), nullptr);
  EXPECT_EQ(manager.EntryCount(), 1u);
  maker->Release();
}
