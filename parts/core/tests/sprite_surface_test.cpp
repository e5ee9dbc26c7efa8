// The sprite surface holder without a renderer: loads over a test CG archive, copy on write, the
// primitives against values computed from their formulas, clipping and lines, deformations,
// surface sizes, and what Draw writes into the sprite-engine sprite.
#include "parts/core/sprite_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/common.h"
#include "foundation/surface.h"
#include "image/cg_manager.h"
#include "image/text_surface_manager.h"
#include "parts/core/projection.h"
#include "render/sprites/sprite.h"
#include "tests/support/parts_fakes.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CSpriteSurface;
using testsupport::PartsPicture;

uint32_t HolderPixel(ISurface* s, int32_t x, int32_t y) {
  // Packs the four bytes with red highest and alpha lowest, the same layout that HolderRgba builds
  // and HolderChannel takes apart.
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t HolderRgba(int32_t r, int32_t g, int32_t b, int32_t a) {
  // Does no clamping: each value must already be within 0 to 255, since a larger or negative one
  // would spill into the neighbouring channels.
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}
int32_t HolderChannel(uint32_t p, int i) {
  // Index 0 is red and 3 is alpha: the shift goes 24, 16, 8, 0.
  return int32_t((p >> (24 - 8 * i)) & 0xFF);
}

// The source picture of the two-surface primitives: alpha runs through 0 and 255.
uint32_t SourcePixel(int32_t x, int32_t y) {
  // Alpha is 0 at 0,0 and reaches the limit of 255 from column 4 on, where 4 * 70 = 280, so the
  // blends meet no weight, partial weights and full weight. The colour channels wrap at 256
  // instead.
  return HolderRgba((x * 40 + 3) & 0xFF, (y * 50 + 9) & 0xFF, (x * y * 17) & 0xFF,
                    std::min(255, x * 70 + y * 9));
}

class HolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Neither the sprite engine nor the text system is started here; the dash test starts text
    // itself, and the capture test depends on the engine being absent.
    ASSERT_TRUE(world_.StartCG({{"pattern", PartsPicture::Pattern(16, 8)},
                                {"source", PartsPicture::FromPixels(8, 8, SourcePixel)},
                                {"wide", PartsPicture::Pattern(100, 40)},
                                {"pic", PartsPicture::Pattern(100, 50)}}));
  }

  // Every pixel of the holder's surface against expected(x, y).
  static void ExpectPixels(CSpriteSurface& h, const std::function<uint32_t(int32_t, int32_t)>& f,
                           const char* what) {
    // The ASSERTs leave this helper at the first wrong pixel but not the calling test, which goes
    // on with its next step.
    ISurface* s = h.PeekSurface();
    ASSERT_NE(s, nullptr) << what;
    for (int32_t y = 0; y < s->GetHeight(); ++y) {
      for (int32_t x = 0; x < s->GetWidth(); ++x) {
        ASSERT_EQ(HolderPixel(s, x, y), f(x, y)) << what << " at " << x << "," << y;
      }
    }
  }

  testsupport::PartsWorld world_;
};

TEST_F(HolderTest, LoadsReplaceEmptyOrKeepThePicture) {
  CSpriteSurface h;
  EXPECT_EQ(h.GetSprite(), nullptr);
  EXPECT_EQ(h.GetSurface(), nullptr);
  ASSERT_TRUE(h.LoadCG("pic"));
  pirrow::CSprite* first = h.GetSprite();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetWidth(), 100);
  EXPECT_EQ(first->GetHeight(), 50);
  EXPECT_EQ(HolderPixel(h.PeekSurface(), 7, 3), PartsPicture::PatternPixel(7, 3));

  // A load that fails keeps the old sprite, while the empty name further down counts as a
  // successful load that empties the holder.
  EXPECT_FALSE(h.LoadCG("missing"));
  EXPECT_EQ(h.GetSprite(), first);  // unchanged
  ASSERT_TRUE(h.LoadCG("wide"));
  EXPECT_NE(h.GetSprite(), nullptr);  // every load starts on a fresh sprite
  EXPECT_EQ(h.GetSprite()->GetHeight(), 40);

  // Hidden first, so that the check after the empty load proves that loading turns the shown flag
  // on again.
  h.SetShown(false);
  EXPECT_TRUE(h.LoadCG(""));
  EXPECT_EQ(h.GetSprite(), nullptr);
  EXPECT_TRUE(h.IsShown());
  EXPECT_FALSE(h.Fill(0, 0, 1, 1, 0, 0, 0));  // empty holder draws nothing

  // A holder without surface gets a blank sprite on demand.
  CSpriteSurface blank;
  // The first call makes the sprite and the second returns the same one. It still has no surface,
  // so the holder stays without pixels.
  pirrow::CSprite* made = blank.EnsureSprite();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(blank.EnsureSprite(), made);
  EXPECT_EQ(blank.PeekSurface(), nullptr);
}

TEST_F(HolderTest, DrawingCopiesTheSharedPictureFirst) {
  CSpriteSurface a, b;
  ASSERT_TRUE(a.LoadCG("pic"));
  ASSERT_TRUE(b.LoadCG("pic"));
  ISurface* cached = a.PeekSurface();
  ASSERT_EQ(cached, b.PeekSurface());  // one shared surface

  // Colour values are clamped (300 to 255, -5 to 0) and the pixel's own alpha stays. The filled
  // area ends before column 10, which is why 9,9 and 10,9 are compared.
  ASSERT_TRUE(a.Fill(0, 0, 10, 10, 300, -5, 128));
  ASSERT_NE(a.PeekSurface(), cached);
  EXPECT_EQ(HolderPixel(a.PeekSurface(), 9, 9),
            HolderRgba(255, 0, 128, HolderChannel(PartsPicture::PatternPixel(9, 9), 3)));
  EXPECT_EQ(HolderPixel(a.PeekSurface(), 10, 9), PartsPicture::PatternPixel(10, 9));
  // The cached picture and the second holder are untouched; a later load gets them unchanged.
  ExpectPixels(b, PartsPicture::PatternPixel, "second holder");
  CSpriteSurface c;
  ASSERT_TRUE(c.LoadCG("pic"));
  ExpectPixels(c, PartsPicture::PatternPixel, "reloaded");

  // A private surface is drawn in place.
  ISurface* mine = a.PeekSurface();
  ASSERT_TRUE(a.Fill(20, 0, 1, 1, 1, 2, 3));
  EXPECT_EQ(a.PeekSurface(), mine);
}

TEST_F(HolderTest, PrimitivesFollowTheirFormulas) {
  using P = std::function<uint32_t(uint32_t dst, uint32_t src)>;  // per pixel of the rectangle
  // One row per primitive: the call to make, the rectangle it should change, and the expected
  // result for a pixel of that rectangle. Pixels outside it must keep the pattern.
  struct Case {
    const char* name;
    std::function<bool(CSpriteSurface&, const CSpriteSurface&)> draw;
    int32_t x, y, w, h;  // the clipped rectangle; the source is read from its (0, 0)
    P expected;
  };
  // Builds the result of primitives that change the colour and leave the destination's alpha
  // alone.
  auto keepA = [](uint32_t d, int r, int g, int b) {
    return HolderRgba(r, g, b, HolderChannel(d, 3));
  };
  // Dividing by 256 instead of 255 means full weight need not reach the source: from 0 towards 200
  // with weight 255 gives 51000 >> 8 = 199. Weight 0 leaves the destination exactly.
  auto blend = [](int c, int s, int u) { return c + (((s - c) * u) >> 8); };
  const Case cases[] = {
      {"Fill clamps", [](auto& h, auto&) { return h.Fill(2, 1, 5, 4, 300, -5, 128); }, 2, 1, 5, 4,
       [&](uint32_t d, uint32_t) { return keepA(d, 255, 0, 128); }},
      {"FillAlphaOnly takes the low byte",
       [](auto& h, auto&) { return h.FillAlphaOnly(0, 0, 3, 8, 0x134); }, 0, 0, 3, 8,
       [](uint32_t d, uint32_t) { return (d & 0xFFFFFF00u) | 0x34u; }},
      {"BlendFill", [](auto& h, auto&) { return h.BlendFill(1, 1, 6, 6, 10, 300, -4, 100); }, 1, 1,
       6, 6,
       [&](uint32_t d, uint32_t) {
         // The colour is clamped to 10, 255, 0 and the remaining weight is 255 - 100 = 155. Each
         // product is divided on its own, so both truncate: a red of 100 gives 60 + 3 = 63, where
         // one common division would give 64.
         const int k[3] = {10, 255, 0};
         int c[3];
         for (int i = 0; i < 3; ++i) c[i] = HolderChannel(d, i) * 155 / 255 + k[i] * 100 / 255;
         return keepA(d, c[0], c[1], c[2]);
       }},
      {"BlendFill weight above 255 is 255",
       [](auto& h, auto&) { return h.BlendFill(0, 0, 16, 8, 9, 8, 7, 400); }, 0, 0, 16, 8,
       [&](uint32_t d, uint32_t) { return keepA(d, 9, 8, 7); }},
      {"BlendFill weight below 0 is 0",
       [](auto& h, auto&) { return h.BlendFill(0, 0, 16, 8, 9, 8, 7, INT_MIN); }, 0, 0, 16, 8,
       [](uint32_t d, uint32_t) { return d; }},
      {"FillWithAlpha clamps all four",
       [](auto& h, auto&) { return h.FillWithAlpha(4, 2, 3, 3, 1, 2, 300, -1); }, 4, 2, 3, 3,
       [](uint32_t, uint32_t) { return HolderRgba(1, 2, 255, 0); }},
      {"Grayscale", [](auto& h, auto&) { return h.Grayscale(0, 0, 16, 8); }, 0, 0, 16, 8,
       [&](uint32_t d, uint32_t) {
         // The weights add up to 1024, so the shift by 10 brings white back to exactly 255 and the
         // result needs no clamping.
         const int v =
             (306 * HolderChannel(d, 0) + 601 * HolderChannel(d, 1) + 117 * HolderChannel(d, 2)) >>
             10;
         return keepA(d, v, v, v);
       }},
      {"AddColor saturates", [](auto& h, auto&) { return h.AddColor(3, 0, 9, 8, 100, 300, -3); }, 3,
       0, 9, 8,
       [&](uint32_t d, uint32_t) {
         // Green is 255 throughout because 300 exceeds the whole range, and the negative amount
         // leaves blue as it was rather than darkening it.
         return keepA(d, std::min(HolderChannel(d, 0) + 100, 255), 255, HolderChannel(d, 2));
       }},
      {"MultiplyColor", [](auto& h, auto&) { return h.MultiplyColor(0, 4, 16, 4, 128, 255, 0); }, 0,
       4, 16, 4,
       [&](uint32_t d, uint32_t) {
         // The factor is out of 255 and truncates: 200 * 128 / 255 = 100. A factor of 255 keeps
         // the channel and 0 clears it.
         return keepA(d, HolderChannel(d, 0) * 128 / 255, HolderChannel(d, 1), 0);
       }},
      {"DrawBlend", [](auto& h, auto& s) { return h.DrawBlend(3, 2, &s, 5, 5, 6, 5); }, 3, 2, 6, 5,
       [&](uint32_t d, uint32_t s) {
         const int u = HolderChannel(s, 3);
         return keepA(d, blend(HolderChannel(d, 0), HolderChannel(s, 0), u),
                      blend(HolderChannel(d, 1), HolderChannel(s, 1), u),
                      blend(HolderChannel(d, 2), HolderChannel(s, 2), u));
       }},
      {"DrawAlphaBlend", [](auto& h, auto& s) { return h.DrawAlphaBlend(0, 0, &s, 0, 0, 8, 8); }, 0,
       0, 8, 8,
       [&](uint32_t d, uint32_t s) {
         // The colours mix by the source's alpha as in DrawBlend, but here the destination's alpha
         // changes too, to the larger of the two. A transparent source pixel thus changes nothing.
         const int u = HolderChannel(s, 3);
         return HolderRgba(blend(HolderChannel(d, 0), HolderChannel(s, 0), u),
                           blend(HolderChannel(d, 1), HolderChannel(s, 1), u),
                           blend(HolderChannel(d, 2), HolderChannel(s, 2), u),
                           std::max(HolderChannel(d, 3), u));
       }},
      {"DrawCopy", [](auto& h, auto& s) { return h.DrawCopy(8, 0, &s, 0, 0, 8, 8); }, 8, 0, 8, 8,
       [](uint32_t, uint32_t s) { return s; }},
      {"DrawCopy clipped keeps the source's corner",
       [](auto& h, auto& s) { return h.DrawCopy(-2, -1, &s, 2, 1, 5, 4); }, 0, 0, 3, 3,
       [](uint32_t, uint32_t s) { return s; }},
      {"DrawCopyColor", [](auto& h, auto& s) { return h.DrawCopyColor(1, 0, &s, 0, 0, 8, 8); }, 1,
       0, 8, 8,
       [&](uint32_t d, uint32_t s) {
         return keepA(d, HolderChannel(s, 0), HolderChannel(s, 1), HolderChannel(s, 2));
       }},
      {"DrawAlphaPaint", [](auto& h, auto& s) { return h.DrawAlphaPaint(0, 0, &s, 0, 0, 8, 8); }, 0,
       0, 8, 8, [](uint32_t d, uint32_t s) { return (d & 0xFFFFFF00u) | (s & 0xFFu); }},
  };
  for (const Case& c : cases) {
    // Fresh holders for each row. Both load cached pictures, so the rows depend on drawing going
    // to a private copy; otherwise one row's result would be the next row's starting picture.
    CSpriteSurface h, source;
    ASSERT_TRUE(h.LoadCG("pattern"));
    ASSERT_TRUE(source.LoadCG("source"));
    ASSERT_TRUE(c.draw(h, source)) << c.name;
    ExpectPixels(
        h,
        [&](int32_t x, int32_t y) {
          const uint32_t before = PartsPicture::PatternPixel(x, y);
          const bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
          // The source is indexed from the corner of the clipped rectangle. For DrawCopy at -2,-1
          // with size 5 x 4, 3 x 3 pixels remain and destination 0,0 takes source 0,0. In the
          // DrawBlend row the 5, 5 before the size likewise does not shift the source: destination
          // 3,2 mixes with source 0,0.
          return in ? c.expected(before, SourcePixel(x - c.x, y - c.y)) : before;
        },
        c.name);
    ExpectPixels(source, SourcePixel, c.name);  // the source is only read
  }
}

TEST_F(HolderTest, RectanglesClipToTheSurface) {
  // Gives the rectangle passed in, whether the call should report success, and the part of the 16
  // x 8 surface that should change. A rectangle with nothing left after clipping makes the call
  // return false.
  struct Case {
    const char* name;
    int32_t x, y, w, h;
    bool drawn;
    int32_t cx, cy, cw, ch;  // the filled rectangle
  };
  // A negative size spans back from the origin: 5 with -10 covers -5 to 5 and is cut to 0 to 5.
  // The extreme rows need sums wider than 32 bits: 1 + INT_MAX would overflow, while INT_MAX +
  // INT_MIN = -1 makes a span over the whole surface, and INT_MIN + INT_MAX = -1 ends left of it.
  const Case cases[] = {
      {"negative size extends left and up", 5, 5, -10, -10, true, 0, 0, 5, 5},
      {"at the right edge", 16, 0, 10, 10, false, 0, 0, 0, 0},
      {"below", 0, 8, 3, 3, false, 0, 0, 0, 0},
      {"zero width", 3, 3, 0, 2, false, 0, 0, 0, 0},
      {"overhanging", 14, 6, 10, 10, true, 14, 6, 2, 2},
      {"INT_MAX size", 1, 2, INT_MAX, INT_MAX, true, 1, 2, 15, 6},
      {"INT_MIN origin, INT_MAX size", INT_MIN, INT_MIN, INT_MAX, INT_MAX, false, 0, 0, 0, 0},
      {"INT_MAX origin, INT_MIN size", INT_MAX, INT_MAX, INT_MIN, INT_MIN, true, 0, 0, 16, 8},
      {"INT_MIN origin and size", INT_MIN, 0, INT_MIN, 8, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CSpriteSurface h;
    ASSERT_TRUE(h.LoadCG("pattern"));
    // The three calls run on the same rectangle and build on each other: colour 1,2,3, then alpha
    // 4, then grey. The grey is (306 * 1 + 601 * 2 + 117 * 3) >> 10 = 1859 >> 10 = 1, hence the
    // expected 1,1,1,4.
    EXPECT_EQ(h.Fill(c.x, c.y, c.w, c.h, 1, 2, 3), c.drawn) << c.name;
    EXPECT_EQ(h.FillWithAlpha(c.x, c.y, c.w, c.h, 1, 2, 3, 4), c.drawn) << c.name;
    EXPECT_EQ(h.Grayscale(c.x, c.y, c.w, c.h), c.drawn) << c.name;
    ExpectPixels(
        h,
        [&](int32_t x, int32_t y) {
          const bool in = x >= c.cx && x < c.cx + c.cw && y >= c.cy && y < c.cy + c.ch;
          return in ? HolderRgba(1, 1, 1, 4)
                    : PartsPicture::PatternPixel(x, y);  // grey of (1, 2, 3)
        },
        c.name);
    // The two-surface primitives clip the same way and never read past their source.
    CSpriteSurface source;
    ASSERT_TRUE(source.LoadCG("source"));
    // These results are not compared; the calls run to exercise the clipping with extreme
    // rectangles and, here, extreme source positions.
    h.DrawCopy(c.x, c.y, &source, INT_MIN, INT_MAX, c.w, c.h);
    h.DrawBlend(c.x, c.y, &source, 0, 0, c.w, c.h);
    h.AddColor(c.x, c.y, c.w, c.h, 1, 1, 1);
    h.MultiplyColor(c.x, c.y, c.w, c.h, 1, 1, 1);
    h.FillAlphaOnly(c.x, c.y, c.w, c.h, 1);
  }
}

TEST_F(HolderTest, LinesAreLimitedClippedAndWalkedInFixedPoint) {
  using Points = std::vector<std::pair<int32_t, int32_t>>;
  // Lists the points of a line that moves one or more rows per step, with the column advancing by
  // a fraction that truncates.
  auto run = [](int32_t x0, int32_t y0, int32_t n, int32_t dxNum, int32_t dxDen, int32_t dy) {
    Points p;  // n + 1 points: x0 + i * dxNum / dxDen, y0 + i * dy
    for (int32_t i = 0; i <= n; ++i) p.push_back({x0 + i * dxNum / dxDen, y0 + i * dy});
    return p;
  };
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    bool drawn;
    Points pixels;
  };
  // Column 0 includes both ends, 10 to 20, while column 10 stops at 49, the last row of the 100 x
  // 50 picture.
  Points row5, column0, column10;
  for (int32_t x = 0; x < 100; ++x) row5.push_back({x, 5});
  for (int32_t y = 10; y <= 20; ++y) column0.push_back({0, y});
  for (int32_t y = 40; y < 50; ++y) column10.push_back({10, y});
  // Ends are limited to the surface before walking, so a line wholly to the left is drawn on
  // column 0, yet one wholly to the right or below is refused. The walk adds a step in 1/256: 1/3
  // becomes 85, and three steps make 255, so row 1 is never reached. In the steep row x goes 512,
  // 384, 256, 128, 0, which gives columns 2, 1, 1, 0, 0.
  const Case cases[] = {
      {"row across the whole surface", -20, 5, 200, 5, true, row5},
      {"both ends right of the surface", 100, 5, 150, 30, false, {}},
      {"both ends below", 3, 50, 90, 70, false, {}},
      {"both ends left land on column 0", -5, 10, -3, 20, true, column0},
      {"column through the bottom edge", 10, 40, 10, 80, true, column10},
      {"shallow: step 85/256", 0, 0, 3, 1, true, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"steep, walked from the upper end",
       0,
       4,
       2,
       0,
       true,
       {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},
      // x1 = 110 is limited to 100 and moved to 99 at y = 10 + 9 * 20 / 10 = 28.
      {"end moved onto the last column", 90, 10, 110, 30, true, run(90, 10, 18, 1, 2, 1)},
      {"single point", 7, 7, 7, 7, true, {{7, 7}}},
      {"extreme ends", INT_MIN, INT_MIN, INT_MAX, INT_MIN, true, {}},
  };
  for (const Case& c : cases) {
    CSpriteSurface h;
    ASSERT_TRUE(h.LoadCG("pic"));
    // The colour 300, 1, -1 is clamped to 255, 1, 0, and the pixel's alpha is kept, as the
    // comparison below expects.
    EXPECT_EQ(h.DrawLine(c.x0, c.y0, c.x1, c.y1, 300, 1, -1), c.drawn) << c.name;
    if (std::string(c.name) == "extreme ends") continue;  // ran clean; where it lands is the walk's
    // A set gives a quick lookup for each surface pixel, so the order in which the line is walked
    // plays no part in the comparison.
    const std::set<std::pair<int32_t, int32_t>> expected(c.pixels.begin(), c.pixels.end());
    ExpectPixels(
        h,
        [&](int32_t x, int32_t y) {
          const uint32_t before = PartsPicture::PatternPixel(x, y);
          return expected.count({x, y}) ? HolderRgba(255, 1, 0, HolderChannel(before, 3)) : before;
        },
        c.name);
  }

  // The alpha line clamps its value and leaves the colour; on a colour-only surface it draws
  // nothing and succeeds.
  CSpriteSurface alpha;
  ASSERT_TRUE(alpha.LoadCG("pic"));
  // The value 300 is clamped to 255, which is why setting all the low bits gives the expected
  // pixel. The primitive fills by their low byte instead, so the two alpha calls treat large
  // values differently.
  ASSERT_TRUE(alpha.DrawAlphaLine(-20, 5, 200, 5, 300));
  ExpectPixels(
      alpha,
      [](int32_t x, int32_t y) {
        const uint32_t before = PartsPicture::PatternPixel(x, y);
        return y == 5 ? (before | 0xFFu) : before;
      },
      "alpha line");
  EXPECT_FALSE(alpha.DrawAlphaLine(100, 0, 120, 3, 9));
  CSpriteSurface colourOnly;
  // This kind of surface has no alpha, so the line has nothing to write. The result is still true,
  // unlike the line off the surface above, which returns false.
  ASSERT_TRUE(colourOnly.CreatePixelSurface(10, 10));
  ASSERT_TRUE(colourOnly.Fill(0, 0, 10, 10, 1, 2, 3));
  const uint32_t before = HolderPixel(colourOnly.PeekSurface(), 4, 4);
  EXPECT_TRUE(colourOnly.DrawAlphaLine(0, 4, 9, 4, 200));
  EXPECT_EQ(HolderPixel(colourOnly.PeekSurface(), 4, 4), before);
}

TEST_F(HolderTest, DeformedLoadsAndParts) {
  CSpriteSurface h;
  // Mode 1 mirrors left to right and mode 2 top to bottom. With a 16 x 8 picture, column 0 shows
  // column 15 and row 0 shows row 7.
  ASSERT_TRUE(h.LoadCGDeformed("pattern", 1));
  ExpectPixels(
      h, [](int32_t x, int32_t y) { return PartsPicture::PatternPixel(15 - x, y); }, "left-right");
  ASSERT_TRUE(h.LoadCGDeformed("pattern", 2));
  ExpectPixels(
      h, [](int32_t x, int32_t y) { return PartsPicture::PatternPixel(x, 7 - y); }, "top-bottom");
  // Scaling modes are asked with 0 x 0: they fail and leave the picture unscaled.
  EXPECT_FALSE(h.LoadCGDeformed("pattern", 3));
  // False does not mean unchanged here: the holder showed the top-bottom mirror before the call
  // and now shows the plain picture.
  ExpectPixels(h, PartsPicture::PatternPixel, "mode 3");
  EXPECT_FALSE(h.LoadCGDeformed("pattern", 4));
  EXPECT_FALSE(h.LoadCGDeformed("missing", 0));
  // The empty name is handled before the mode matters: even mode 9 succeeds and leaves the holder
  // without a sprite.
  EXPECT_TRUE(h.LoadCGDeformed("", 9));
  EXPECT_EQ(h.GetSprite(), nullptr);
  // The cache keeps the unmirrored picture.
  CSpriteSurface plain;
  ASSERT_TRUE(plain.LoadCG("pattern"));
  ExpectPixels(plain, PartsPicture::PatternPixel, "cached");

  // The same from a picture file.
  world_.dir().WriteFile("loose.tga", [] {
    const std::vector<uint8_t> bytes = PartsPicture::Pattern(16, 8);
    return std::string(bytes.begin(), bytes.end());
  }());
  const std::string file = world_.dir().engine() + "\\loose.tga";
  ASSERT_TRUE(h.LoadCGFile(file));
  ExpectPixels(h, PartsPicture::PatternPixel, "file");
  ASSERT_TRUE(h.LoadCGFileDeformed(file, 2));
  ExpectPixels(
      h, [](int32_t x, int32_t y) { return PartsPicture::PatternPixel(x, 7 - y); },
      "file top-bottom");
  // As with the archive, mode 4 returns false after the plain picture has already replaced the
  // mirrored one.
  EXPECT_FALSE(h.LoadCGFileDeformed(file, 4));
  ExpectPixels(h, PartsPicture::PatternPixel, "file mode 4");
  EXPECT_FALSE(h.LoadCGFileDeformed(file, 5));
  // Remembers the sprite to show that a missing file, unlike a refused scaling mode, leaves the
  // holder as it was.
  pirrow::CSprite* before = h.GetSprite();
  EXPECT_FALSE(h.LoadCGFile(world_.dir().engine() + "\\absent.tga"));
  EXPECT_EQ(h.GetSprite(), before);

  ASSERT_TRUE(h.LoadCG("pattern"));
  // Doubling both sides makes each picture pixel a 2 x 2 block, so the integer halves of x and y
  // find it: columns 6 and 7 both show column 3.
  ASSERT_TRUE(h.ResizeNearest(32, 16));
  ExpectPixels(
      h, [](int32_t x, int32_t y) { return PartsPicture::PatternPixel(x / 2, y / 2); },
      "nearest x2");
  ASSERT_TRUE(h.LoadCG("pattern"));
  ASSERT_TRUE(h.ResizeBilinear(8, 4));
  EXPECT_EQ(h.GetSprite()->GetWidth(), 8);
  EXPECT_EQ(h.GetSprite()->GetHeight(), 4);
  // A side of 0 and a side of 16385 are both refused; the largest side accepted for made surfaces
  // is 16384.
  EXPECT_FALSE(h.ResizeNearest(0, 5));
  EXPECT_FALSE(h.ResizeBilinear(16385, 5));

  struct PartCase {
    const char* name;
    common::CRect rect;
    bool loaded;
    int32_t x, y, w, h;  // the piece of the 100 x 40 picture
  };
  // The rectangle is position and size, cut to the 100 x 40 picture. With origin -5,-10 and size
  // 20 x 15 the outside part is lost, leaving 15 x 5 from 0,0. At 98,39 an INT_MAX size leaves 2 x
  // 1. A rectangle that misses the picture fails the load.
  const PartCase parts[] = {
      {"to the bottom", {10, 0, 30, 65535}, true, 10, 0, 30, 40},
      {"negative origin shortens", {-5, -10, 20, 15}, true, 0, 0, 15, 5},
      {"right of the picture", {100, 0, 5, 5}, false, 0, 0, 0, 0},
      {"INT_MAX size", {98, 39, INT_MAX, INT_MAX}, true, 98, 39, 2, 1},
      {"INT_MIN origin", {INT_MIN, 0, INT_MAX, 5}, false, 0, 0, 0, 0},
      {"INT_MAX origin", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, false, 0, 0, 0, 0},
  };
  for (const PartCase& c : parts) {
    CSpriteSurface piece;
    // Loads a picture of height 50 first, so a refused part load can be told from a successful
    // one, whose source is 40 high.
    ASSERT_TRUE(piece.LoadCG("pic"));
    EXPECT_EQ(piece.LoadCGPart("wide", c.rect), c.loaded) << c.name;
    if (!c.loaded) {
      EXPECT_EQ(piece.GetSprite()->GetHeight(), 50) << c.name;  // unchanged
      continue;
    }
    EXPECT_EQ(piece.GetSprite()->GetWidth(), c.w) << c.name;
    EXPECT_EQ(piece.GetSprite()->GetHeight(), c.h) << c.name;
    ExpectPixels(
        piece, [&](int32_t x, int32_t y) { return PartsPicture::PatternPixel(c.x + x, c.y + y); },
        c.name);
  }
  EXPECT_TRUE(h.LoadCGPart("", {0, 0, 1, 1}));
  EXPECT_EQ(h.GetSprite(), nullptr);
}

TEST_F(HolderTest, MadeSurfacesAndTheirSizeLimits) {
  CSpriteSurface h;
  ASSERT_TRUE(h.CreateFilledSurface(3, 2, 1, 2, 3, 4));
  ExpectPixels(
      h, [](int32_t, int32_t) { return HolderRgba(1, 2, 3, 4); }, "filled");
  EXPECT_TRUE(h.PeekSurface()->HasPixel());
  EXPECT_TRUE(h.PeekSurface()->HasAlpha());
  // Its width of 5 is also the reference for the refused sizes below, which all run on this same
  // holder.
  ASSERT_TRUE(h.CreatePixelSurface(5, 4));
  EXPECT_TRUE(h.PeekSurface()->HasPixel());
  EXPECT_FALSE(h.PeekSurface()->HasAlpha());
  EXPECT_EQ(HolderPixel(h.PeekSurface(), 4, 3), 0u);

  struct Case {
    const char* name;
    std::function<bool(CSpriteSurface&)> make;
  };
  // The head and tail are cut from a bar twice as wide and the middle from one three times as
  // wide, so the limit of 16384 applies to the bar: 2 * 8193 and 3 * 5462 are both 16386. With
  // INT_MAX that product no longer fits 32 bits and must still be refused.
  const Case refused[] = {
      {"filled 0 wide", [](auto& s) { return s.CreateFilledSurface(0, 5, 0, 0, 0, 0); }},
      {"filled above 16384", [](auto& s) { return s.CreateFilledSurface(16385, 1, 0, 0, 0, 0); }},
      {"filled INT_MAX",
       [](auto& s) { return s.CreateFilledSurface(INT_MAX, INT_MAX, 0, 0, 0, 0); }},
      {"pixel 0 high", [](auto& s) { return s.CreatePixelSurface(5, 0); }},
      {"pixel 0 wide", [](auto& s) { return s.CreatePixelSurface(0, 5); }},
      {"pixel above 16384", [](auto& s) { return s.CreatePixelSurface(1, 16385); }},
      {"dash head twice too wide", [](auto& s) { return s.CreateDashHeadPiece(8193, 4); }},
      {"dash middle thrice too wide", [](auto& s) { return s.CreateDashMiddlePiece(5462, 4); }},
      {"dash tail 0 high", [](auto& s) { return s.CreateDashTailPiece(4, 0); }},
      {"dash INT_MAX", [](auto& s) { return s.CreateDashMiddlePiece(INT_MAX, INT_MAX); }},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(c.make(h)) << c.name;
    EXPECT_EQ(h.GetSprite()->GetWidth(), 5) << c.name;  // the holder is unchanged
  }
}

TEST_F(HolderTest, DashPiecesAreCutFromTheRenderedBar) {
  // The dash bar comes from the text surface code, so the text system has to be running before
  // either the bar or a piece is made.
  ASSERT_TRUE(world_.StartText());
  struct Case {
    const char* name;
    bool (CSpriteSurface::*make)(int32_t, int32_t);
    int32_t pieces;  // the bar is rendered that many pieces wide
    int32_t from;    // the piece taken
  };
  // Pieces count from 0 at the left. The middle one is piece 1 of 3: with 16-pixel pieces the bar
  // is 48 wide and columns 16 to 31 are taken.
  const Case cases[] = {{"head", &CSpriteSurface::CreateDashHeadPiece, 2, 0},
                        {"middle", &CSpriteSurface::CreateDashMiddlePiece, 3, 1},
                        {"tail", &CSpriteSurface::CreateDashTailPiece, 2, 1}};
  for (const Case& c : cases) {
    // Renders the whole bar separately at the width the holder should use, so each piece can be
    // compared with its own section of it.
    const auto bar = common::AdoptRef(textsurface::CreateDashTextSurface(16 * c.pieces, 16));
    ASSERT_NE(bar, nullptr) << c.name;
    CSpriteSurface h;
    ASSERT_TRUE((h.*c.make)(16, 16)) << c.name;
    ASSERT_EQ(h.GetSprite()->GetWidth(), 16) << c.name;
    ASSERT_EQ(h.GetSprite()->GetHeight(), 16) << c.name;
    bool inked = false;
    ExpectPixels(
        h,
        [&](int32_t x, int32_t y) {
          const uint32_t p = HolderPixel(bar.get(), 16 * c.from + x, y);
          // Collects whether any pixel has alpha. Without this a bar and a piece that were both
          // blank would compare equal and the row would prove nothing.
          inked |= (p & 0xFFu) != 0;
          return p;
        },
        c.name);
    EXPECT_TRUE(inked) << c.name;
  }
  // The bar stops short of its ends: only the head starts clear, only the tail ends clear.
  CSpriteSurface head, tail;
  ASSERT_TRUE(head.CreateDashHeadPiece(16, 16));
  ASSERT_TRUE(tail.CreateDashTailPiece(16, 16));
  // Row 7 lies at the middle of the 16 rows, where the bar runs. The inner edges, column 15 of the
  // head and column 0 of the tail, must have ink so that the pieces join without a gap.
  EXPECT_EQ(HolderPixel(head.PeekSurface(), 0, 7) & 0xFFu, 0u);
  EXPECT_NE(HolderPixel(head.PeekSurface(), 15, 7) & 0xFFu, 0u);
  EXPECT_NE(HolderPixel(tail.PeekSurface(), 0, 7) & 0xFFu, 0u);
  EXPECT_EQ(HolderPixel(tail.PeekSurface(), 15, 7) & 0xFFu, 0u);
}

TEST_F(HolderTest, CaptureWithoutSpriteEngineFailsHidden) {
  CSpriteSurface h;
  // The failed capture still leaves a sprite with a screen-sized surface behind, but turns off
  // both the holder's shown flag and the sprite's visibility, so the unfilled surface does not
  // appear.
  EXPECT_FALSE(h.CaptureScreen());
  EXPECT_FALSE(h.IsShown());
  ASSERT_NE(h.GetSprite(), nullptr);
  EXPECT_FALSE(h.GetSprite()->IsVisible());
  EXPECT_EQ(h.GetSprite()->GetWidth(), testsupport::kPartsScreenWidth);  // the screen-sized surface
  h.QueuePrepare();  // no sprite engine: nothing to do, nothing breaks
}

TEST_F(HolderTest, DrawWritesCornersAndTextureCoordinates) {
  struct Case {
    const char* name;
    int32_t source[4];
    int32_t origin;
    bool flipX, flipY;
    float corners[4][2];  // screen x, y of P0..P3
    float uv[4][2];
  };
  // An empty source, or one that misses the picture, selects the whole surface; one reaching past
  // the far edges is cut, so 20,10 leaves 80 x 40. A negative start is not cut. Origin modes shift
  // the corners by the region's size: with width 31 the top centre uses 31 / 2 = 15, giving -15 to
  // 16.
  const Case cases[] = {
      {"whole surface",
       {0, 0, 0, 0},
       1,
       false,
       false,
       {{0, 0}, {100, 0}, {0, 50}, {100, 50}},
       {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
      {"source cut at the surface",
       {20, 10, 500, 500},
       1,
       false,
       false,
       {{0, 0}, {80, 0}, {0, 40}, {80, 40}},
       {{20, 10}, {100, 10}, {20, 50}, {100, 50}}},
      {"source outside shows all",
       {100, 0, 5, 5},
       1,
       false,
       false,
       {{0, 0}, {100, 0}, {0, 50}, {100, 50}},
       {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
      {"negative source reaches the sprite",
       {-10, 0, 30, 20},
       1,
       false,
       false,
       {{0, 0}, {30, 0}, {0, 20}, {30, 20}},
       {{-10, 0}, {20, 0}, {-10, 20}, {20, 20}}},
      {"centre origin",
       {0, 0, 0, 0},
       5,
       false,
       false,
       {{-50, -25}, {50, -25}, {-50, 25}, {50, 25}},
       {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
      {"bottom right origin, odd region",
       {0, 0, 31, 17},
       9,
       false,
       false,
       {{-31, -17}, {0, -17}, {-31, 0}, {0, 0}},
       {{0, 0}, {31, 0}, {0, 17}, {31, 17}}},
      {"top centre halves toward zero",
       {0, 0, 31, 17},
       2,
       false,
       false,
       {{-15, 0}, {16, 0}, {-15, 17}, {16, 17}},
       {{0, 0}, {31, 0}, {0, 17}, {31, 17}}},
      {"unknown origin mode",
       {0, 0, 0, 0},
       12,
       false,
       false,
       {{0, 0}, {100, 0}, {0, 50}, {100, 50}},
       {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
      // The mirror flags reverse the hand-over order and trade the coordinates: every place
      // keeps its own coordinate (the world matrix does the mirroring).
      {"left-right mirror",
       {0, 0, 0, 0},
       1,
       true,
       false,
       {{100, 0}, {0, 0}, {100, 50}, {0, 50}},
       {{100, 0}, {0, 0}, {100, 50}, {0, 50}}},
      {"top-bottom mirror",
       {0, 0, 0, 0},
       1,
       false,
       true,
       {{0, 50}, {100, 50}, {0, 0}, {100, 0}},
       {{0, 50}, {100, 50}, {0, 0}, {100, 0}}},
      {"both mirrors",
       {10, 0, 20, 10},
       1,
       true,
       true,
       {{20, 10}, {0, 10}, {20, 0}, {0, 0}},
       {{30, 10}, {10, 10}, {30, 0}, {10, 0}}},
  };
  for (const Case& c : cases) {
    CSpriteSurface h;
    ASSERT_TRUE(h.LoadCG("pic"));
    // No position, scale or rotation is set, so the corners come out relative to the part's origin
    // at 0,0.
    CPartsProjection p(1024, 768);
    for (int i = 0; i < 4; ++i) p.sourceRect[i] = c.source[i];
    p.originPosMode = c.origin;
    p.flipX = c.flipX;
    p.flipY = c.flipY;
    h.Draw(p);
    const pirrow::CSprite* s = h.GetSprite();
    for (int k = 0; k < 4; ++k) {
      // Corners are compared with a small tolerance, whereas the texture coordinates are whole
      // pixel positions and must match exactly.
      EXPECT_NEAR(s->GetPixelCorner(k).x, c.corners[k][0], 1e-3f) << c.name << " P" << k;
      EXPECT_NEAR(s->GetPixelCorner(k).y, c.corners[k][1], 1e-3f) << c.name << " P" << k;
      EXPECT_EQ(s->GetTexCoordU(k), c.uv[k][0]) << c.name << " P" << k;
      EXPECT_EQ(s->GetTexCoordV(k), c.uv[k][1]) << c.name << " P" << k;
    }
  }
}

TEST_F(HolderTest, DrawWritesTheSpriteValuesAndBalancesTheClipper) {
  // This test's own reference is the first of those counted below; each owner that takes the
  // clipping sprite adds one and must give it back.
  const auto clipSprite = common::AdoptRef(new pirrow::CSprite());
  testsupport::FakeClipperComponent clipper;
  clipper.sprite = clipSprite.get();
  {
    CSpriteSurface h;
    ASSERT_TRUE(h.LoadCG("pic"));
    CPartsProjection p(1024, 768);
    // The values here lie partly outside 0 to 255 on purpose: alpha 300 should arrive as 255, the
    // multiply colour as 255,0,7 and the add colour as 1,255,0.
    p.alpha = 300;
    p.mulColor[0] = 300;
    p.mulColor[1] = -1;
    p.mulColor[2] = 7;
    p.addColor[0] = 1;
    p.addColor[1] = 999;
    p.addColor[2] = -3;
    p.drawFilter = 2;
    p.textureFiltering = 0;
    p.SetAlphaClipper(&clipper);
    p.SetClipperSprite(clipSprite.get());
    h.Draw(p);
    h.Draw(p);  // the same clipper again adds nothing
    const pirrow::CSprite* s = h.GetSprite();
    EXPECT_TRUE(s->IsVisible());
    EXPECT_EQ(s->GetAlpha(), 255);
    EXPECT_EQ(s->GetBlendMode(), 2);
    EXPECT_EQ(s->GetFilterMode(), 0);
    const uint32_t colour[4] = {255, 0, 7, 255};
    const uint32_t add[4] = {1, 255, 0, 0};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s->GetColour(i), colour[i]) << i;
      EXPECT_EQ(s->GetAddColour(i), add[i]) << i;
    }
    EXPECT_EQ(s->GetAlphaClipper(), clipSprite);
    EXPECT_EQ(clipSprite->RefCount(), 3);  // the test's, the projection's, the sprite's

    // A hidden holder is still drawn with a projection that has no clipper. Draw must make the
    // sprite invisible and also drop the old clipping sprite, taking the count from 3 to 2.
    h.SetShown(false);
    CPartsProjection plain(1024, 768);
    h.Draw(plain);
    EXPECT_FALSE(s->IsVisible());
    EXPECT_EQ(s->GetAlphaClipper(), nullptr);
    EXPECT_EQ(clipSprite->RefCount(), 2);
    // The holder's flag is on again and the projection's is off, so this covers the other reason
    // for being invisible: both must allow showing.
    h.SetShown(true);
    plain.show = false;
    h.Draw(plain);
    EXPECT_FALSE(s->IsVisible());
    // Attaches the clipper once more before the block ends, so that the holder's destruction, not
    // another Draw, has to release it.
    h.Draw(p);
  }
  // With the holder and the projection gone, the test's reference is the one that remains, and the
  // clipper's own count is at 1 as well.
  EXPECT_EQ(clipSprite->RefCount(), 1);
  EXPECT_EQ(clipper.count, 1);
}

TEST_F(HolderTest, ReferencesBalanceThroughLoadsCopiesAndEnd) {
  cgmanager::CCGManager* manager = cgmanager::GetCGManager();
  ASSERT_NE(manager, nullptr);
  // The reference count at the end assumes that this test caused the caching, so the picture must
  // not be in the cache beforehand.
  ASSERT_EQ(manager->GetCache()->Find("pic"), nullptr);  // nothing loaded yet
  common::Ref<ISurface> cached;
  common::Ref<pirrow::CSprite> kept;
  {
    CSpriteSurface a, b;
    ASSERT_TRUE(a.LoadCG("pic"));
    ASSERT_TRUE(b.LoadCG("pic"));
    // Retained before a draws, while a and b still share the cached surface; after the Fill, a
    // holds a private copy instead.
    cached = common::RetainRef(a.PeekSurface());
    ASSERT_TRUE(a.Fill(0, 0, 1, 1, 0, 0, 0));  // a copies; b still shares
    kept = common::RetainRef(b.GetSprite());   // as the render list would
  }
  EXPECT_EQ(kept->RefCount(), 1);  // the holder let go of it; the list's reference remains
  // The sprite outlives its holder and keeps its surface, so a listed sprite can still be rendered
  // after the holder has been destroyed.
  EXPECT_EQ(kept->GetSurface(), cached.get());
  // The sprite's reference to the surface has to go before counting, or the total would be 3
  // instead of 2.
  kept.reset();
  // Only the cache and the test hold the picture now.
  EXPECT_EQ(common::RefCountOf(cached.get()), 2);
}

}  // namespace
