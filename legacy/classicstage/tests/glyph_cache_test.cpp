// The glyph cache over the recording GlyphPainter: where each glyph box lands (one- and two-byte
// characters, odd sizes), which characters the painter is asked to render and how often, and the
// release of painter and glyphs at unload. Boxes are read back from the destination's alpha.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/glyph_cache.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/tests/glyph_fixture.h"

namespace classicstagetest {
namespace {

using Texts = std::vector<std::string>;

TEST_F(GlyphTest, GlyphBoxesLandWhereTheirBytesPutThem) {
  struct Case {
    const char* name;
    int32_t size;
    int32_t x;
    std::string text;
    std::vector<Box> boxes;
  };
  const std::vector<Case> cases = {
      // Every byte counts half the size; an even size's one-byte box is one pixel wider.
      {"AB at 16", 16, 4, "AB", {{4, 9, "A"}, {12, 9, "B"}}},
      {"a two-byte character at 16", 16, 0, "\x82\xA0", {{0, 16, "\x82\xA0"}}},
      {"mixed", 16, 2, "a\x82\xA0" "b", {{2, 9, "a"}, {10, 16, "\x82\xA0"}, {26, 9, "b"}}},
      // An odd size: positions from the byte count, 15 / 2 = 7, 2 * 15 / 2 = 15, 3 * 15 / 2 = 22.
      {"odd size", 15, 0, "ABCD", {{0, 8, "A"}, {7, 8, "B"}, {15, 8, "C"}, {22, 8, "D"}}},
      {"clipped at the left", 16, -5, "AB", {{-5, 9, "A"}, {3, 9, "B"}}},
      {"a lead byte at the end stands alone", 16, 0, "A\x82", {{0, 9, "A"}, {8, 9, "\x82"}}},
      {"half-width katakana are one byte", 16, 0, "\xB1\xB2", {{0, 9, "\xB1"}, {8, 9, "\xB2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    classicstage::ClippedFillAlpha(dest_, 0, 0, 96, 40, 0);
    Font(c.size);
    Draw(c.x, 3, c.text);
    EXPECT_EQ(Row(3), Expected(c.boxes, c.size));
    EXPECT_EQ(Row(3 + c.size - 1), Expected(c.boxes, c.size));
    EXPECT_EQ(Row(3 + c.size), Expected({}, c.size));  // the box is size rows high
    EXPECT_EQ(Row(2), Expected({}, c.size));
  }
}

TEST_F(GlyphTest, EachCharacterIsRenderedOncePerFont) {
  Font(16);
  Draw(0, 0, "ABA");
  Draw(10, 10, "BA\x82\xA0");
  EXPECT_EQ(PaintedTexts(), (Texts{"A", "B", "\x82\xA0"}));
  // Every glyph was painted alone into its own surface at (0, 0), at the glyph's size.
  for (const auto& p : stub_->paints) {
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.surfaceWidth, p.text.size() == 2 ? 16 : 9);
    EXPECT_EQ(p.surfaceHeight, 16);
  }
  // Another face, size or attribute makes new glyphs of the same characters.
  Font(16, "other");
  Draw(0, 0, "A");
  Font(20, "other");
  Draw(0, 0, "A");
  stub_->attribute12 = 1;
  Draw(0, 0, "A");
  stub_->attribute12 = 0;
  Draw(0, 0, "A");  // the font of before: cached
  // Two-byte characters that share their first byte are different glyphs (and neither was drawn
  // at this font yet).
  Draw(0, 0, "\x82\xA0\x82\xA2");
  ASSERT_EQ(stub_->paints.size(), 8u);
  EXPECT_EQ(stub_->paints[3].face, "other");
  EXPECT_EQ(stub_->paints[4].size, 20);
  EXPECT_EQ(stub_->paints[6].text, "\x82\xA0");
  EXPECT_EQ(stub_->paints[7].text, "\x82\xA2");
  EXPECT_EQ(classicstage::GetGlyphPainter().GlyphCount(), 8u);
}

TEST_F(GlyphTest, UnloadReleasesThePainterAndEveryGlyph) {
  Font(16);
  Draw(0, 0, "AB");
  EXPECT_EQ(stub_->live, 1);
  classicstage::GetGlyphPainter().Teardown();
  EXPECT_EQ(stub_->live, 0);
  EXPECT_EQ(classicstage::GetGlyphPainter().GlyphCount(), 0u);
  // The next use binds it again.
  ASSERT_NE(classicstage::GetGlyphPainter().Painter(), nullptr);
  EXPECT_EQ(stub_->live, 1);
  classicstage::Unload();
  EXPECT_EQ(stub_->live, 0);
}

TEST_F(InteractionTest, WithoutGlyphPainterNothingIsDrawn) {
  EXPECT_EQ(classicstage::GetGlyphPainter().Painter(), nullptr);
  classicstage::ISurface* d = classicstage::MakeSurface(8, 8, 0, false, true);
  ASSERT_NE(d, nullptr);
  classicstage::ClippedFillAlpha(d, 0, 0, 8, 8, 0);
  classicstage::GetGlyphPainter().DrawGlyphString(d, 0, 0, "AB");
  EXPECT_EQ(*d->GetAlphaAddress(0, 0), 0);
  EXPECT_EQ(classicstage::GetGlyphPainter().GlyphCount(), 0u);
  d->Release();
}

}  // namespace
}  // namespace classicstagetest
