// The arithmetic under the glyph, gauge, frame and hit-area sprite kinds, on its own: the
// visible area, the origin offset, the triangle test, the glyph list, the gauge cut and the frame
// clock.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "parts/core/gauge_sprite.h"
#include "parts/core/loop_cg_sprite.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/sprite_area.h"

namespace {

using common::CRect;
using partsengine::TrianglePoint;

// Compares the four fields with EXPECT, so one wrong field does not hide the others. Failures are
// reported at these lines, which is why callers set a SCOPED_TRACE naming the case.
void ExpectRect(const CRect& r, int32_t x, int32_t y, int32_t w, int32_t h) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

TEST(SpriteAreaTest, VisibleAreaOfASurface) {
  // The surface is 201 x 80. An area at (180, 70) keeps 201 - 180 = 21 columns and 80 - 70 = 10
  // rows. Past the edge the same subtraction goes negative, 201 - 300 = -99, and is not raised to
  // 0, so users of the result must expect negative sizes.
  const struct {
    CRect area;
    CRect want;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 201, 80}},         // both sizes below 1: everything
      {{5, 7, -1, 0}, {0, 0, 201, 80}},        // still both below 1
      {{10, 0, 50, 40}, {10, 0, 50, 40}},      // inside
      {{10, 0, 50, 0}, {10, 0, 50, 0}},        // zero height with a width: empty
      {{-20, -5, 30, 10}, {0, 0, 30, 10}},     // x and y raised to 0, sizes kept
      {{180, 70, 50, 40}, {180, 70, 21, 10}},  // cut at the right and bottom edges
      {{300, 0, 10, 10}, {300, 0, -99, 10}},   // beyond the edge: a negative width
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, 201 - INT_MAX, 80 - INT_MAX}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.area.x << "," << c.area.y << "," << c.area.width << "," << c.area.height);
    ExpectRect(partsengine::ApplySurfaceArea(201, 80, c.area), c.want.x, c.want.y, c.want.width,
               c.want.height);
  }
}

TEST(SpriteAreaTest, OriginOffsetForEveryMode) {
  // Modes 1 to 9 form a grid read row by row: left, middle, right, then top to bottom. For 101 x
  // 51 the middle shifts by -50 and -25, the far side by -101 and -51. Mode 0 shifts nothing, like
  // mode 1.
  const int32_t wantX[10] = {0, 0, -50, -101, 0, -50, -101, 0, -50, -101};
  const int32_t wantY[10] = {0, 0, 0, 0, -25, -25, -25, -51, -51, -51};
  for (int32_t mode = 0; mode <= 9; ++mode) {
    // Starting from 1 shows that modes 0 and 1 write a 0 and do not just leave the arguments
    // alone.
    int32_t x = 1, y = 1;
    partsengine::OriginOffset(mode, 101, 51, x, y);
    EXPECT_EQ(x, wantX[mode]) << mode;
    EXPECT_EQ(y, wantY[mode]) << mode;
  }
  // Halves truncate toward zero; INT_MIN has no negation in 32 bits and is held to the range.
  int32_t x = 0, y = 0;
  // Negative sizes flip the sign of the shift: -5 gives 2 and -7 gives 3, the halves 2.5 and 3.5
  // cut toward zero.
  partsengine::OriginOffset(5, -5, -7, x, y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  partsengine::OriginOffset(9, INT_MIN, INT_MIN, x, y);
  EXPECT_EQ(x, INT_MAX);
  EXPECT_EQ(y, INT_MAX);
}

TEST(SpriteAreaTest, AlignShiftIsZeroOffTheGridAndKeepsWideSpares) {
  // Modes on both sides of 1 to 9, including the extremes of the type, must give no shift.
  for (int32_t mode : {INT_MIN, -1, 0, 10, 11, 12, INT_MAX}) {
    EXPECT_EQ(partsengine::AlignShiftX(mode, 100), 0) << mode;
    EXPECT_EQ(partsengine::AlignShiftY(mode, 100), 0) << mode;
  }
  // Text measures its spare room in 64 bits: nothing is cut to the int range.
  const int64_t wide = int64_t(INT32_MAX) * 4 + 1;
  // Mode 8 is the middle column of the bottom row: x takes half the spare room, y all of it. Even
  // the half, 4294967294, is beyond 32 bits.
  EXPECT_EQ(partsengine::AlignShiftX(8, wide), wide / 2);
  EXPECT_EQ(partsengine::AlignShiftY(8, wide), wide);
  EXPECT_EQ(partsengine::AlignShiftX(4, wide), 0);
  // Mode 4 is the middle row, and a negative spare is halved toward zero too: -3.5 becomes -3.
  EXPECT_EQ(partsengine::AlignShiftY(4, -7), -3);
}

TEST(SpriteAreaTest, ProjectedValuesSnapOnlyWhenAlmostWhole) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Values a few float steps from a whole number snap to it, while 150.01 is left alone. 3e9 lies
  // outside the 32-bit integer range and must come back unchanged.
  const struct {
    float in, out;
  } cases[] = {
      {150.000015f, 150.0f}, {149.99998f, 150.0f}, {-3.0000005f, -3.0f},
      {150.01f, 150.01f},    {0.5f, 0.5f},         {3e9f, 3e9f},
  };
  for (const auto& c : cases) EXPECT_EQ(partsengine::SnapProjected(c.in), c.out) << c.in;
  // NaN never equals itself, so it cannot sit in the table above.
  EXPECT_TRUE(std::isnan(partsengine::SnapProjected(nan)));
}

TEST(SpriteAreaTest, TriangleTestTakesEdgesInAndRefusesFlatTriangles) {
  // A right triangle with legs of 10, whose long edge is x + y = 10. Point (5, 5) lies on it and
  // counts as inside; (6, 5) sums to 11 and is out.
  const TrianglePoint a{0, 0, 0}, b{10, 0, 0}, c{0, 10, 0};
  const struct {
    TrianglePoint p;
    bool inside;
  } points[] = {
      {{1, 1, 0}, true}, {{0, 0, 0}, true},  {{5, 5, 0}, true},  // a corner and the long edge
      {{5, 0, 0}, true}, {{6, 5, 0}, false}, {{-1, 0, 0}, false}, {{0, 10.5f, 0}, false},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.p.x << "," << p.p.y);
    // The winding of the corners does not matter.
    EXPECT_EQ(partsengine::HitTestTriangle(p.p, a, b, c), p.inside);
    EXPECT_EQ(partsengine::HitTestTriangle(p.p, a, c, b), p.inside);
  }
  const TrianglePoint zero{0, 0, 0};
  EXPECT_FALSE(partsengine::HitTestTriangle(zero, zero, zero, zero));
  // Three corners on one line would take in the whole plane through the centroid rule.
  EXPECT_FALSE(partsengine::HitTestTriangle({500, -300, 0}, {0, 0, 0}, {10, 0, 0}, {20, 0, 0}));
  // The point lies on the segment, but two corners coincide; having no area is reason enough to
  // refuse.
  EXPECT_FALSE(partsengine::HitTestTriangle({5, 0, 0}, {0, 0, 0}, {10, 0, 0}, {0, 0, 0}));
}

TEST(NumeralGlyphListTest, DigitsPaddingCommasAndSign) {
  constexpr int32_t M = partsengine::kNumeralMinusGlyph, C = partsengine::kNumeralCommaGlyph;
  const struct {
    // The digit count is a minimum width: 1234567 with 0 still shows seven digits, and a negative
    // count acts like 0. Padding zeros are grouped by commas like other digits, so 5 at width 4
    // becomes 0,005.
    int32_t number, digits;
    bool comma;
    std::vector<int32_t> want;
  } cases[] = {
      {0, 0, false, {0}},
      {1234567, 0, true, {1, C, 2, 3, 4, C, 5, 6, 7}},
      {123456, 0, true, {1, 2, 3, C, 4, 5, 6}},
      {5, 4, true, {0, C, 0, 0, 5}},
      {-7, 3, false, {M, 0, 0, 7}},
      {-5, 3, true, {M, 0, 0, 5}},
      {42, -3, false, {4, 2}},
      {INT_MAX, 0, false, {2, 1, 4, 7, 4, 8, 3, 6, 4, 7}},
      {INT_MIN, 0, false, {M, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
      {INT_MIN, 0, true, {M, 2, C, 1, 4, 7, C, 4, 8, 3, C, 6, 4, 8}},
  };
  // The minus sign neither counts toward the width nor earns a comma, so -5 at width 3 has two
  // zeros and no comma. INT_MIN needs its magnitude, 2147483648, worked out beyond the signed
  // 32-bit range.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " digits " << c.digits << " comma " << c.comma);
    EXPECT_EQ(partsengine::MakeNumeralGlyphList(c.number, c.digits, c.comma), c.want);
  }
  // Digit counts from scripts reach 2^31: more than a thousand act as a thousand.
  EXPECT_EQ(partsengine::MakeNumeralGlyphList(1, INT_MAX, false).size(), 1000u);
  // A thousand digits have (1000 - 1) / 3 = 333 commas between them, and the minus sign adds one
  // more glyph.
  EXPECT_EQ(partsengine::MakeNumeralGlyphList(-1, INT_MAX, true).size(), 1000u + 333u + 1u);
}

TEST(GaugeCutTest, RatioCutsInFloat) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A vertical gauge fills from the bottom. Height 70 at one half keeps 35 rows, so the source
  // starts at 10 + 35 = 45 and is drawn 35 lower. A horizontal one only loses width on the right:
  // 201 / 2 truncates to 100.
  const struct {
    const char* name;
    CRect visible;
    float numerator, denominator;
    bool vertical;
    CRect source;
    // The height cut away above the visible part, which keeps the bottom edge in place when drawn;
    // 0 for horizontal gauges.
    int32_t offsetY;
    // False as soon as the cut has no width or no height, even if the ratio itself is positive.
    bool show;
  } cases[] = {
      {"half of 201 truncates", {0, 0, 201, 40}, 50, 100, false, {0, 0, 100, 40}, 0, true},
      {"vertical quarter", {0, 0, 30, 80}, 25, 100, true, {0, 60, 30, 20}, 60, true},
      {"vertical area moved", {4, 10, 30, 70}, 50, 100, true, {4, 45, 30, 35}, 35, true},
      {"above one is whole", {0, 0, 201, 40}, 150, 100, false, {0, 0, 201, 40}, 0, true},
      {"negative shows nothing", {0, 0, 201, 40}, -10, 100, false, {0, 0, 0, 40}, 0, false},
      {"zero shows nothing", {0, 0, 30, 80}, 0, 100, true, {0, 80, 30, 0}, 80, false},
      {"denominator 0 is whole", {0, 0, 201, 40}, 10, 0, false, {0, 0, 201, 40}, 0, true},
      {"negative denominator", {0, 0, 30, 80}, 10, -5, true, {0, 0, 30, 80}, 0, true},
      {"NaN numerator", {0, 0, 201, 40}, nan, 100, false, {0, 0, 0, 40}, 0, false},
      {"NaN denominator", {0, 0, 201, 40}, 10, nan, false, {0, 0, 201, 40}, 0, true},
      {"zero height area", {10, 0, 50, 0}, 50, 100, false, {10, 0, 50, 0}, 0, false},
      {"huge ratio of a huge area", {0, 0, INT_MAX, 1}, 1, 1e30f, false, {0, 0, 0, 1}, 0, false},
  };
  // The order of checks matters for bad input: a denominator that is zero, negative or NaN gives
  // the whole gauge, whereas a NaN numerator over a valid denominator gives an empty one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const partsengine::GaugeCut cut =
        partsengine::CutGauge(c.visible, c.numerator, c.denominator, c.vertical);
    ExpectRect(cut.source, c.source.x, c.source.y, c.source.width, c.source.height);
    EXPECT_EQ(cut.offsetY, c.offsetY);
    EXPECT_EQ(cut.show, c.show);
  }
}

TEST(LoopFrameClockTest, StepsWrapAndNeverLeaveTheList) {
  // Time left over from a step is carried into the next. With 50 already elapsed, 250 more at 100
  // per frame makes three frames and no rest, so frame 2 of 4 goes to 5 and wraps to 1.
  const struct {
    const char* name;
    // With no frames, both values stay as they were, even a frame number outside the list. With
    // frames present, a number past the end is wrapped even when no time passes: 10 in a list of 3
    // becomes 1.
    int32_t frames, perFrame, step, frame, elapsed;
    int32_t wantFrame, wantElapsed;
  } cases[] = {
      {"two frames and a rest", 4, 100, 250, 0, 0, 2, 50},
      {"rest carried, wraps", 4, 100, 250, 2, 50, 1, 0},
      {"short step", 4, 100, 30, 1, 20, 1, 50},
      {"negative step counts as 0", 4, 100, -1000, 3, 20, 3, 20},
      {"INT_MIN step", 4, 100, INT_MIN, 1, 99, 1, 99},
      {"INT_MAX step in 64 bits", 3, 1, INT_MAX, 0, 0, int32_t((int64_t(INT_MAX)) % 3), 0},
      {"INT_MAX with elapsed", 7, 2, INT_MAX, 6, 1, int32_t((6 + (int64_t(INT_MAX) + 1) / 2) % 7),
       0},
      {"frame past the list comes back", 3, 100, 0, 10, 0, 1, 0},
      {"no frames", 0, 100, 500, 5, 7, 5, 7},
      {"time per frame 0", 4, 0, 500, 1, 0, 1, 0},
      {"negative time per frame", 4, -100, 500, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock updates both arguments in place, so each case works on copies of its constant row.
    int32_t frame = c.frame, elapsed = c.elapsed;
    partsengine::AdvanceLoopFrame(c.frames, c.perFrame, c.step, frame, elapsed);
    EXPECT_EQ(frame, c.wantFrame);
    EXPECT_EQ(elapsed, c.wantElapsed);
  }
}

}  // namespace
