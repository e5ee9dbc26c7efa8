// The default look: every builder's step list against a little generator written here from the
// look's formulas (frames, bevel, arrows, check mark), the armed flag, and the pixels the
// construction surface maker draws from those steps.
#include "parts/gui/gui_plain_cg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/surface.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/ll_parts.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CConstructionProcess;
using partsengine::CConstructionSprite;
using partsengine::CGUIPlainCG;
using partsengine::CLLParts;

// Bundles one part with access to its construction sprites. With no maker it serves to inspect
// step lists, while the test that builds surfaces passes one in.
struct PlainPart {
  // AdoptRef takes over the reference the new object starts with, so the Ref member alone releases
  // the part.
  explicit PlainPart(partsengine::CConstructionSurfaceMaker* maker = nullptr)
      : part(common::AdoptRef(new CLLParts(3, nullptr, nullptr, maker))) {}
  PlainPart(const PlainPart&) = delete;
  PlainPart& operator=(const PlainPart&) = delete;
  // Converts the slot to a construction sprite if it is another kind, so an untouched state simply
  // gives an empty list.
  CConstructionSprite* State(uint32_t state) {
    return part->GetSpriteAs<CConstructionSprite>(state);
  }
  common::Ref<CLLParts> part;
};

// --- the generator: the look's formulas written out once more, plainly
struct Rgb {
  // Plain signed integers, so shades below 0 or above 255 survive until something draws them.
  int32_t r, g, b;
};
// There is no clamping: 250 + 40 gives 290, and the step is expected to carry that value.
Rgb Plus(Rgb c, int32_t n) {
  return {c.r + n, c.g + n, c.b + n};
}

CConstructionProcess GenGradient(int32_t w, int32_t h, Rgb top, Rgb bottom) {
  CConstructionProcess s;
  s.SetGradient(0, 0, w, h, top.r, top.g, top.b, bottom.r, bottom.g, bottom.b);
  return s;
}
CConstructionProcess GenRect(int32_t x, int32_t y, int32_t w, int32_t h, Rgb c) {
  CConstructionProcess s;
  s.SetDrawRect(x, y, w, h, c.r, c.g, c.b);
  return s;
}
CConstructionProcess GenLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb c) {
  CConstructionProcess s;
  s.SetDrawLine(x1, y1, x2, y2, c.r, c.g, c.b, 255);
  return s;
}

// The light colour goes on the top and left, the dark one on the bottom and right, in six steps.
// Their order counts twice: the test compares step by step, and later steps paint over earlier
// ones where they meet in the corners.
void GenBevel(std::vector<CConstructionProcess>& out, int32_t w, int32_t h, Rgb l, Rgb d) {
  // Both sides must be at least 8, so a 7 x 40 frame has its gradient and no bevel.
  if (w < 8 || h < 8) return;
  out.push_back(GenRect(0, 0, w, 2, l));
  out.push_back(GenRect(0, h - 2, w, 2, d));
  out.push_back(GenLine(0, 2, 0, h - 2, l));
  out.push_back(GenLine(1, 2, 1, h - 3, l));
  out.push_back(GenLine(w - 2, 2, w - 2, h - 3, d));
  // This line starts at row 1, one higher than the other three, so it covers the right end of the
  // light top band's second row.
  out.push_back(GenLine(w - 1, 1, w - 1, h - 3, d));
}

enum GenFrame { kRaised, kHigh, kPressed, kPressedHigh, kDisabled };
enum GenFigure { kNoFigure, kUp, kDown, kLeft, kRight, kCheck };

// The gradient fills the whole area, so it has to come before its bevel.
void GenFrameSteps(std::vector<CConstructionProcess>& out, GenFrame frame, Rgb c, int32_t w,
                   int32_t h) {
  switch (frame) {
    case kRaised:
      out.push_back(GenGradient(w, h, Plus(c, 10), Plus(c, -10)));
      GenBevel(out, w, h, Plus(c, 40), Plus(c, -90));
      break;
    case kHigh:
      out.push_back(GenGradient(w, h, Plus(c, 40), Plus(c, 20)));
      GenBevel(out, w, h, Plus(c, 40), Plus(c, -90));
      break;
    case kPressed:
      out.push_back(GenGradient(w, h, c, Plus(c, -20)));
      // A pressed frame swaps the roles: the darker shade is on the top and left, which makes the
      // frame look sunken.
      GenBevel(out, w, h, Plus(c, -50), Plus(c, 40));
      break;
    case kPressedHigh:
      out.push_back(GenGradient(w, h, Plus(c, 30), Plus(c, 10)));
      GenBevel(out, w, h, Plus(c, -50), Plus(c, 40));
      break;
    case kDisabled:
      // The first pair uses fixed greys whatever the colour is. The second pair covers the same
      // area, so the greys stay in the step list but cannot be seen in the picture.
      out.push_back(GenGradient(w, h, {240, 240, 240}, {230, 230, 230}));
      GenBevel(out, w, h, {230, 230, 230}, {240, 240, 240});
      out.push_back(GenGradient(w, h, Plus(c, 40), Plus(c, 30)));
      GenBevel(out, w, h, Plus(c, 30), Plus(c, 40));
      break;
  }
}

// Cuts toward zero and does not round: 7.8 becomes 7 and -0.7 becomes 0. The value has to fit into
// an int32_t.
int32_t T(float v) {
  return int32_t(v);
}

// Works in float throughout and cuts to whole pixels at the end. Since the steps are compared
// exactly, regrouping a formula can change a rounding and move a line by one pixel.
void GenFigureSteps(std::vector<CConstructionProcess>& out, GenFigure fig, int32_t w, int32_t h,
                    bool pressed, Rgb col) {
  if (fig == kNoFigure) return;
  const float W = float(w), H = float(h);
  if (fig == kCheck) {
    // The mark fills 60 percent of each side and starts 20 percent in. For 24 x 24 that is a box
    // of 14.4 starting at 4.8.
    const float sx = W * 0.6f, sy = H * 0.6f;
    float ox = W * 0.2f, oy = H * 0.2f;
    // A pressed figure moves one pixel right and down along with its sunken frame.
    if (pressed) ox += 1.0f, oy += 1.0f;
    const int32_t k = T(sy * 0.2f);
    // The number of columns in the short falling stroke: 14.4 * 0.3 = 4.32, so 4 columns for a
    // width of 24.
    const int32_t p = T(sx * 0.3f);
    for (int32_t i = 0; i < p; ++i) {
      const int32_t X = T(float(i) + ox);
      // The stroke falls by 0.3 of the box height over its p columns. At 24 x 24 it starts at 7.2
      // + 4.8 = 12 and each column is k = 2 longer, so it covers rows 12 to 14. The division by p
      // is reached only when p is positive.
      const float t = float(i) * (sy * 0.3f) * (1.0f / float(p)) + (sy * 0.5f + oy);
      out.push_back(GenLine(X, T(t), X, T(t + float(k)), {0, 0, 0}));
    }
    const int32_t q = T(sx * 0.7f);
    // A negative width can make p negative, and the long stroke must not start left of the offset
    // then.
    const int32_t m = p > 0 ? p : 0;
    // The long stroke continues where the short one ended: 4 + 4.8 = 8.8 gives column 8, right
    // after columns 4 to 7.
    const int32_t xs = T(float(m) + ox);
    for (int32_t j = 0; j < q; ++j) {
      const int32_t X = xs + j;
      // Counts upwards from 0.8 of the box height and climbs 0.7 of it over q columns, so the mark
      // ends higher than it began.
      const float t = (sy * 0.8f + oy) - float(j) * (sy * 0.7f) * (1.0f / float(q));
      out.push_back(GenLine(X, T(t), X, T(t + float(k)), {0, 0, 0}));
    }
    return;
  }
  // Arrows use the middle 40 percent of each side, starting 30 percent in: a box of 9.6 at 7.2 for
  // a side of 24.
  const float sx = W * 0.4f, sy = H * 0.4f;
  float ox = W * 0.3f, oy = H * 0.3f;
  if (pressed) ox += 1.0f, oy += 1.0f;
  if (fig == kUp || fig == kDown) {
    // A height of zero makes this a division by zero, but the value is then never used because the
    // loop below has no rounds.
    const float hw = sx * 0.5f, slope = hw / sy;
    for (int32_t i = 0; sy > float(i); ++i) {
      // Half the width of this row, rounded to the nearest pixel by adding 0.5 before the cut.
      // With a slope of 0.5, row 4 gives 2.5 and so 2.
      const float d = float(T(float(i) * slope + 0.5f));
      // Both arrows widen as i grows. The up arrow puts its tip at the top, and the down arrow
      // starts from the lower edge and works upwards.
      const int32_t y = fig == kUp ? T(float(i) + oy) : T((sy - float(i)) + oy);
      // The right end is given first and the left end second. In the tip row d is 0 and both ends
      // fall on the same pixel.
      out.push_back(GenLine(T((d + hw) + ox), y, T((hw - d) + ox), y, col));
    }
  } else {
    // The same construction with the axes exchanged: columns run along the width, and d spreads up
    // and down from the middle.
    const float hh = sy * 0.5f, slope = hh / sx;
    for (int32_t i = 0; sx > float(i); ++i) {
      const float d = float(T(float(i) * slope + 0.5f));
      const int32_t x = fig == kLeft ? T(float(i) + ox) : T((sx - float(i)) + ox);
      out.push_back(GenLine(x, T((d + hh) + oy), x, T((hh - d) + oy), col));
    }
  }
}

// Ties a builder to the frame and figure it must produce. The name is used for the failure trace.
struct BuilderRow {
  const char* name;
  CGUIPlainCG::Builder builder;
  GenFrame frame;
  GenFigure figure;
};

// Each row is run at each of the test sizes, so a new builder is covered by adding its row here.
const BuilderRow kBuilders[] = {
    {"UpArrowNormal", &CGUIPlainCG::UpArrowNormal, kRaised, kUp},
    {"UpArrowCursorOn", &CGUIPlainCG::UpArrowCursorOn, kHigh, kUp},
    {"UpArrowKeyDown", &CGUIPlainCG::UpArrowKeyDown, kPressed, kUp},
    {"UpArrowDisabled", &CGUIPlainCG::UpArrowDisabled, kDisabled, kUp},
    {"DownArrowNormal", &CGUIPlainCG::DownArrowNormal, kRaised, kDown},
    {"DownArrowCursorOn", &CGUIPlainCG::DownArrowCursorOn, kHigh, kDown},
    {"DownArrowKeyDown", &CGUIPlainCG::DownArrowKeyDown, kPressed, kDown},
    {"DownArrowDisabled", &CGUIPlainCG::DownArrowDisabled, kDisabled, kDown},
    {"LeftArrowNormal", &CGUIPlainCG::LeftArrowNormal, kRaised, kLeft},
    {"LeftArrowCursorOn", &CGUIPlainCG::LeftArrowCursorOn, kHigh, kLeft},
    {"LeftArrowKeyDown", &CGUIPlainCG::LeftArrowKeyDown, kPressed, kLeft},
    {"LeftArrowDisabled", &CGUIPlainCG::LeftArrowDisabled, kDisabled, kLeft},
    {"RightArrowNormal", &CGUIPlainCG::RightArrowNormal, kRaised, kRight},
    {"RightArrowCursorOn", &CGUIPlainCG::RightArrowCursorOn, kHigh, kRight},
    {"RightArrowKeyDown", &CGUIPlainCG::RightArrowKeyDown, kPressed, kRight},
    {"RightArrowDisabled", &CGUIPlainCG::RightArrowDisabled, kDisabled, kRight},
    {"FrameNormal", &CGUIPlainCG::FrameNormal, kRaised, kNoFigure},
    {"FrameCursorOn", &CGUIPlainCG::FrameCursorOn, kHigh, kNoFigure},
    {"FrameKeyDown", &CGUIPlainCG::FrameKeyDown, kPressed, kNoFigure},
    {"CheckNormal", &CGUIPlainCG::CheckNormal, kRaised, kCheck},
    {"CheckCursorOn", &CGUIPlainCG::CheckCursorOn, kHigh, kCheck},
    {"CheckKeyDown", &CGUIPlainCG::CheckKeyDown, kPressed, kCheck},
    {"FrameKeyDownCursorOn", &CGUIPlainCG::FrameKeyDownCursorOn, kPressedHigh, kNoFigure},
    {"FrameDisabled", &CGUIPlainCG::FrameDisabled, kDisabled, kNoFigure},
};

// Puts the frame's steps first and the figure's after them, so the figure is drawn on top.
std::vector<CConstructionProcess> Generate(const BuilderRow& row, Rgb c, int32_t w, int32_t h) {
  std::vector<CConstructionProcess> out;
  GenFrameSteps(out, row.frame, c, w, h);
  // The grey reaches arrows only, as the check mark uses black regardless of this value.
  const Rgb figureColour = row.frame == kDisabled ? Rgb{180, 180, 180} : Rgb{0, 0, 0};
  GenFigureSteps(out, row.figure, w, h, row.frame == kPressed, figureColour);
  return out;
}

TEST(GUIPlainCGTest, EveryBuilderAppendsTheFormulaStepsInOrder) {
  // The sizes cover both sides of the bevel limit, with 8 x 8 as the smallest that has one. At -4
  // x 12 an up arrow still has five rows, since its loop looks at the height of 4.8 alone.
  const int32_t sizes[][2] = {{6, 6}, {8, 8}, {24, 24}, {200, 30}, {7, 40}, {0, 0}, {-4, 12}};
  const Rgb colour{100, 120, 250};  // 250 + 40 stays unclamped in the step
  for (const BuilderRow& row : kBuilders) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(row.name) + " " + std::to_string(size[0]) + "x" +
                   std::to_string(size[1]));
      PlainPart part;
      CGUIPlainCG look(row.builder, colour.r, colour.g, colour.b);
      look.AddProcess(*part.part, size[0], size[1], 2);
      const std::vector<CConstructionProcess> want = Generate(row, colour, size[0], size[1]);
      const auto& got = part.State(2)->GetProcessList();
      // Asserted because the loop below reads both lists by the same index.
      ASSERT_EQ(got.GetCount(), want.size());
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(got.Get(i).Equals(want[i]))
            << "step " << i << ": " << got.Get(i).ToString() << " want " << want[i].ToString();
      // Only the named state receives steps.
      EXPECT_TRUE(part.State(1)->GetProcessList().IsEmpty());
      EXPECT_TRUE(part.State(3)->GetProcessList().IsEmpty());
    }
  }
}

TEST(GUIPlainCGTest, WorkedFiguresAndCounts) {
  // A 24 x 24 up arrow: ten rows y = 7..16, the tip a single pixel at x = 12.
  {
    PlainPart part;
    CGUIPlainCG look(&CGUIPlainCG::UpArrowNormal, 200, 200, 200);
    look.AddProcess(*part.part, 24, 24, 1);
    const auto& steps = part.State(1)->GetProcessList();
    // One gradient, six bevel steps and ten arrow rows, so the arrow takes indices 7 to 16.
    ASSERT_EQ(steps.GetCount(), 1u + 6u + 10u);
    const auto& tip = steps.Get(7).destRect;
    // The middle is 4.8 + 7.2 = 12, and the tip spreads by 0.
    EXPECT_EQ(tip.x, 12);
    EXPECT_EQ(tip.x2, 12);
    EXPECT_EQ(tip.y, 7);
    EXPECT_EQ(steps.Get(16).destRect.y, 16);
    // Raised frame of (200, 200, 200): gradient 210 -> 190, bevel 240 / 110.
    EXPECT_EQ(steps.Get(0).color1.r, 210);
    EXPECT_EQ(steps.Get(0).color2.r, 190);
    // Step 1 is the light top band, 200 + 40, and step 2 the dark bottom band, 200 - 90.
    EXPECT_EQ(steps.Get(1).color1.g, 240);
    EXPECT_EQ(steps.Get(2).color1.b, 110);
  }
  // A disabled 200 x 30 frame: two gradient-and-bevel pairs, 14 steps.
  {
    PlainPart part;
    CGUIPlainCG look(&CGUIPlainCG::FrameDisabled, 10, 20, 30);
    look.AddProcess(*part.part, 200, 30, 3);
    EXPECT_EQ(part.State(3)->GetProcessList().GetCount(), 14u);
  }
  // The check mark is black whatever colour the look has.
  {
    PlainPart part;
    CGUIPlainCG look(&CGUIPlainCG::CheckNormal, 255, 255, 255);
    look.AddProcess(*part.part, 24, 24, 1);
    const auto& steps = part.State(1)->GetProcessList();
    ASSERT_GT(steps.GetCount(), 7u);
    // The first seven steps are the gradient and the bevel. From index 7 on there must be nothing
    // but the mark's lines.
    for (size_t i = 7; i < steps.GetCount(); ++i) {
      EXPECT_EQ(steps.Get(i).command, partsengine::kConstructDrawLine);
      EXPECT_EQ(steps.Get(i).color1.r, 0);
    }
  }
}

TEST(GUIPlainCGTest, ArmedFlagAndNullBuilder) {
  PlainPart part;
  CGUIPlainCG none(nullptr, 1, 2, 3);
  // Without a builder the look is never armed, and AddProcess does nothing.
  EXPECT_FALSE(none.HasProcess());
  none.AddProcess(*part.part, 30, 30, 1);
  EXPECT_TRUE(part.State(1)->GetProcessList().IsEmpty());

  CGUIPlainCG look(&CGUIPlainCG::FrameNormal, 1, 2, 3);
  EXPECT_TRUE(look.HasProcess());
  look.AddProcess(*part.part, 30, 30, 1);
  // The first AddProcess clears the flag, but the flag only reports. It does not block later
  // calls.
  EXPECT_FALSE(look.HasProcess());
  // A second call appends the look again.
  look.AddProcess(*part.part, 30, 30, 1);
  // A raised frame of this size is 7 steps, and two calls on the same state make 14.
  EXPECT_EQ(part.State(1)->GetProcessList().GetCount(), 14u);
  // Through the interface.
  partsengine::IAddConstructionPartsProcess& any = look;
  any.AddProcess(*part.part, 30, 30, 3);
  EXPECT_EQ(part.State(3)->GetProcessList().GetCount(), 7u);
  // A state outside the part's four slots appends nowhere and does not crash.
  look.AddProcess(*part.part, 30, 30, 4);
  look.AddProcess(*part.part, 30, 30, -1);
}

// Sizes from scripts: a figure longer than any surface appends nothing, the frame stays.
TEST(GUIPlainCGTest, HugeSizesKeepTheFrameWithoutTheFigure) {
  // The second value is the step count of the frame alone: 7 for one gradient and bevel, 14 for
  // the two pairs of a disabled frame.
  const std::pair<CGUIPlainCG::Builder, size_t> rows[] = {
      {&CGUIPlainCG::CheckNormal, 7},
      {&CGUIPlainCG::UpArrowDisabled, 14},
      {&CGUIPlainCG::RightArrowKeyDown, 7},
  };
  for (const auto& [builder, frameSteps] : rows) {
    PlainPart part;
    // At this size the right arrow would need 400000 columns, the check mark 600000 and the up
    // arrow 800 million rows, so building the figure would cost far too much time and memory.
    CGUIPlainCG(builder, 1, 2, 3).AddProcess(*part.part, 1000000, 2000000000, 1);
    EXPECT_EQ(part.State(1)->GetProcessList().GetCount(), frameSteps);
  }
  // Just inside the bound the figure is there: a 100000-wide, 12-high right arrow has 40000
  // columns.
  PlainPart part;
  CGUIPlainCG(&CGUIPlainCG::RightArrowNormal, 1, 2, 3).AddProcess(*part.part, 100000, 12, 1);
  // 0.4 * 100000 gives 40000 columns after the 7 frame steps. The height of 12 is enough for the
  // bevel.
  EXPECT_EQ(part.State(1)->GetProcessList().GetCount(), 7u + 40000u);
}

// Script colours reach the frames unclamped: the shades the frames derive from the ends of the
// int range must not overflow, and they draw the steps of the nearest held colour.
TEST(GUIPlainCGTest, ColoursAtTheEndsOfTheIntRangeDrawLikeTheHeldShade) {
  const CGUIPlainCG::Builder builders[] = {
      &CGUIPlainCG::FrameNormal,
      &CGUIPlainCG::CheckNormal,
      &CGUIPlainCG::UpArrowDisabled,
      &CGUIPlainCG::RightArrowKeyDown,
  };
  for (const CGUIPlainCG::Builder builder : builders) {
    PlainPart extreme;
    // The largest value strains the shades that add to the colour and the smallest those that
    // subtract. A plain INT32_MAX + 40 would be signed overflow, which is undefined in C++.
    CGUIPlainCG(builder, INT32_MAX, INT32_MIN, INT32_MAX).AddProcess(*extreme.part, 40, 20, 1);
    PlainPart held;
    CGUIPlainCG(builder, 1000, -1000, 1000).AddProcess(*held.part, 40, 20, 1);
    EXPECT_EQ(extreme.State(1)->GetProcessList().GetCount(),
              held.State(1)->GetProcessList().GetCount());
    // Two empty lists would also have equal counts, so this makes sure that steps were appended.
    EXPECT_GT(extreme.State(1)->GetProcessList().GetCount(), 0u);
  }
}

// Packs all four bytes with red on top and alpha at the bottom, the layout Opaque produces, so a
// probe checks the alpha as well.
uint32_t PlainPixel(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Each channel must already be within 0..255, because a larger or negative value would spill into
// its neighbours.
uint32_t Opaque(int32_t r, int32_t g, int32_t b) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | 0xFFu;
}

// The surfaces the construction surface maker draws from the steps carry the formula colours.
TEST(GUIPlainCGTest, BuiltSurfacesShowTheFormulaColours) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSurfaces());
  // Declared ahead of the loop, so it outlives each part that is given its address.
  partsengine::CConstructionSurfaceMaker maker;
  struct Probe {
    int32_t x, y;
    // The colour after drawing, where channels are clamped: 250 + 40 = 290 appears as 255, while
    // 250 - 90 = 160 is kept.
    uint32_t want;
  };
  struct Case {
    const char* name;
    CGUIPlainCG::Builder builder;
    // The probes follow from this colour. For a disabled frame of 100 at 20 x 20 the visible
    // gradient runs from 140 to 130, so row 2 is 140 - 2 * 10 / 20 = 139.
    Rgb base;
    int32_t w, h;
    // Points beside a figure are probed too. Next to the arrow's tip, row 7 of the 210 to 190
    // gradient shows 210 - 140 / 24 = 205, which proves that the tip is one pixel wide.
    std::vector<Probe> probes;
  };
  // Raised (100, 120, 140): gradient 110..130..150 -> 90..110..130 over 30 rows; row i is
  // top + i * (-20) / 30 truncated toward zero.
  const Case cases[] = {
      {"raised bands and gradient rows",
       &CGUIPlainCG::FrameNormal,
       {100, 120, 140},
       200,
       30,
       {{10, 0, Opaque(140, 160, 180)},  // top band, c + 40
        {10, 1, Opaque(140, 160, 180)},
        {10, 28, Opaque(10, 30, 50)},  // bottom band, c - 90
        {10, 29, Opaque(10, 30, 50)},
        {199, 1, Opaque(10, 30, 50)},    // the right outer line starts on row 1
        {0, 28, Opaque(140, 160, 180)},  // the left outer line ends on row h - 2
        {1, 15, Opaque(140, 160, 180)},
        {198, 15, Opaque(10, 30, 50)},
        {10, 2, Opaque(109, 129, 149)},    // gradient row 2: -40 / 30 = -1
        {10, 15, Opaque(100, 120, 140)},   // row 15: -300 / 30 = -10
        {10, 27, Opaque(92, 112, 132)}}},  // row 27: -540 / 30 = -18
      {"clamped light bevel",
       &CGUIPlainCG::FrameNormal,
       {250, 250, 250},
       20,
       20,
       {{5, 0, Opaque(255, 255, 255)}, {5, 19, Opaque(160, 160, 160)}}},
      {"no bevel below 8",
       &CGUIPlainCG::FrameNormal,
       {100, 100, 100},
       7,
       20,
       {{3, 0, Opaque(110, 110, 110)}, {0, 10, Opaque(100, 100, 100)}}},
      {"disabled covers the grey pair",
       &CGUIPlainCG::FrameDisabled,
       {100, 100, 100},
       20,
       20,
       {{5, 0, Opaque(130, 130, 130)},
        {5, 19, Opaque(140, 140, 140)},
        {5, 2, Opaque(139, 139, 139)}}},
      // 24 x 24 up arrow rows 7..16: tip at (12, 7) only.
      {"up arrow rows",
       &CGUIPlainCG::UpArrowNormal,
       {200, 200, 200},
       24,
       24,
       {{12, 7, Opaque(0, 0, 0)},
        {11, 7, Opaque(210 - 7 * 20 / 24, 210 - 7 * 20 / 24, 210 - 7 * 20 / 24)},
        {12, 16, Opaque(0, 0, 0)}}},
      // Check mark 24 x 24: first stroke column 4 from row 12 to row 14.
      {"check stroke",
       &CGUIPlainCG::CheckNormal,
       {200, 200, 200},
       24,
       24,
       {{4, 12, Opaque(0, 0, 0)},
        {4, 14, Opaque(0, 0, 0)},
        {4, 15, Opaque(210 - 15 * 20 / 24, 210 - 15 * 20 / 24, 210 - 15 * 20 / 24)}}},
      {"grey arrow when disabled",
       &CGUIPlainCG::UpArrowDisabled,
       {100, 100, 100},
       24,
       24,
       {{12, 7, Opaque(180, 180, 180)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainPart part(&maker);
    CConstructionSprite* sprite = part.State(1);
    ASSERT_NE(sprite, nullptr);
    // Must be the first step, as it makes the surface that the look's steps then draw on.
    sprite->AddCreateSurface(c.w, c.h);
    CGUIPlainCG(c.builder, c.base.r, c.base.g, c.base.b).AddProcess(*part.part, c.w, c.h, 1);
    // Until this call there is only a list of steps. Build carries them out through the maker.
    ASSERT_TRUE(sprite->Build());
    // The surface is only borrowed from the sprite's holder, so it is not adopted or released here
    // and is used while the part is alive.
    ISurface* built = sprite->holder().PeekSurface();
    ASSERT_NE(built, nullptr);
    for (const Probe& p : c.probes)
      EXPECT_EQ(PlainPixel(built, p.x, p.y), p.want) << "at " << p.x << "," << p.y;
  }
}

}  // namespace
