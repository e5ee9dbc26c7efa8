// The default look's step lists. All figure arithmetic stays in float so that the rows and
// columns come out the same on every build; static_cast<int32_t> truncates toward zero.
#include "parts/gui/gui_plain_cg.h"

#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"

namespace partsengine {

namespace {

// Gives the construction sprite that the gradient, bevel and figure helpers append to, or null for
// a state outside 0 to kStateCount - 1. The callers check for null, so a bad state appends
// nothing. The negative test has to come before the cast, which would turn -1 into a huge unsigned
// index.
CConstructionSprite* PlainLookTarget(CLLParts& parts, int32_t state) {
  if (state < 0 || state >= static_cast<int32_t>(CLLParts::kStateCount)) return nullptr;
  return parts.GetSpriteAs<CConstructionSprite>(static_cast<uint32_t>(state));
}

// Truncation is not floor: 2.9 gives 2 and -0.5 gives 0. The value must fit an int32_t, which the
// figures ensure by calling PlainFigureFits first.
int32_t PlainTrunc(float v) {
  return static_cast<int32_t>(v);
}

// Figures append one step per row or column. Sizes come from scripts and records, so a figure
// longer than any surface can be (four times the largest texture side) appends nothing rather
// than millions of steps; a float beyond the int range would not truncate safely either.
constexpr float kPlainMaxFigureExtent = 65536.0f;

bool PlainFigureFits(float sx, float sy, float ox, float oy) {
  // The test is written as a negated "inside" so that NaN, which fails both comparisons, is
  // rejected too. Both bounds are exclusive.
  for (float v : {sx, sy, ox, oy})
    if (!(v > -kPlainMaxFigureExtent && v < kPlainMaxFigureExtent)) return false;
  return true;
}

// Appends the gradient (top colour c + top, bottom c + bottom) over the whole surface.
void PlainGradient(CLLParts& parts, int32_t w, int32_t h, int32_t state, int32_t r1, int32_t g1,
                   int32_t b1, int32_t r2, int32_t g2, int32_t b2) {
  if (CConstructionSprite* sprite = PlainLookTarget(parts, state))
    sprite->AddGradient(w, h, r1, g1, b1, r2, g2, b2);
}

// One line per row (vertical == false) or per column of an arrow pointing up or left; flip puts
// the tip on the far side.
void PlainArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r, int32_t g,
                int32_t b, int32_t state, bool columns, bool flip) {
  // Example for a box of 8 by 8 at (6, 6), pointing up: half is 4 and slope 0.5. Row 0 has d = 0
  // and is the single point x 10 at y 6; row 7 has d = 4 and spans x 14 to 6 at y 13.
  CConstructionSprite* sprite = PlainLookTarget(parts, state);
  if (!sprite || !PlainFigureFits(sx, sy, ox, oy)) return;
  // Along: the axis the arrow grows on; across: the axis its spans cover.
  const float along = columns ? sx : sy;
  const float across = columns ? sy : sx;
  const float alongOrigin = columns ? ox : oy;
  const float acrossOrigin = columns ? oy : ox;
  // Keeps the division below away from zero and drops a negative length.
  if (!(along > 0.0f)) return;
  const float half = across * 0.5f;
  const float slope = half / along;
  // A fractional length gets a line for its remainder: 8.5 gives nine lines, i from 0 to 8.
  for (int32_t i = 0; along > static_cast<float>(i); ++i) {
    const float fi = static_cast<float>(i);
    // The half-width is rounded to a whole number before the origin is added, so the span grows by
    // whole pixels on both sides of the centre.
    const float d = static_cast<float>(PlainTrunc(fi * slope + 0.5f));
    const int32_t pos =
        flip ? PlainTrunc((along - fi) + alongOrigin) : PlainTrunc(fi + alongOrigin);
    // The two ends lie d on either side of the box's middle across the arrow.
    const int32_t a = PlainTrunc((d + half) + acrossOrigin);
    const int32_t z = PlainTrunc((half - d) + acrossOrigin);
    if (columns)
      sprite->AddDrawLine(pos, a, pos, z, r, g, b);
    else
      sprite->AddDrawLine(a, pos, z, pos, r, g, b);
  }
}

}  // namespace

void CGUIPlainCG::AddProcess(CLLParts& parts, int32_t width, int32_t height, int32_t state) {
  // Cleared even when there is no builder. The flag only feeds HasProcess and does not block a
  // second call, which would append the same steps again.
  armed_ = false;
  if (builder_ == nullptr) return;
  (this->*builder_)(parts, width, height, state);
}

// --- frames

void CGUIPlainCG::AddRaisedFrame(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  const int32_t r = red_, g = green_, b = blue_;
  // The fill must precede the bevel, since it covers the whole surface. For a base shade of 200 it
  // runs from 210 down to 190, with edges of 240 at the top and left and 110 at the bottom and
  // right.
  PlainGradient(parts, w, h, state, r + 10, g + 10, b + 10, r - 10, g - 10, b - 10);
  AddBevel(parts, w, h, r + 40, g + 40, b + 40, r - 90, g - 90, b - 90, state);
}

void CGUIPlainCG::AddHighlightedFrame(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  const int32_t r = red_, g = green_, b = blue_;
  // Same edges as the raised frame, only the fill is lighter. Its top shade equals the light edge,
  // so the upper edge blends into the fill there.
  PlainGradient(parts, w, h, state, r + 40, g + 40, b + 40, r + 20, g + 20, b + 20);
  AddBevel(parts, w, h, r + 40, g + 40, b + 40, r - 90, g - 90, b - 90, state);
}

void CGUIPlainCG::AddPressedFrame(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  const int32_t r = red_, g = green_, b = blue_;
  PlainGradient(parts, w, h, state, r, g, b, r - 20, g - 20, b - 20);
  // The dark shade goes to the top and left and the light one to the bottom and right, the reverse
  // of the raised frame, which makes the surface look sunken.
  AddBevel(parts, w, h, r - 50, g - 50, b - 50, r + 40, g + 40, b + 40, state);
}

void CGUIPlainCG::AddPressedHighlightedFrame(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  const int32_t r = red_, g = green_, b = blue_;
  // The pressed frame's edges with both ends of the fill 30 lighter.
  PlainGradient(parts, w, h, state, r + 30, g + 30, b + 30, r + 10, g + 10, b + 10);
  AddBevel(parts, w, h, r - 50, g - 50, b - 50, r + 40, g + 40, b + 40, state);
}

void CGUIPlainCG::AddDisabledFrame(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  const int32_t r = red_, g = green_, b = blue_;
  PlainGradient(parts, w, h, state, 240, 240, 240, 230, 230, 230);
  // In both pairs the edges take the fill's two shades in reverse: the top and left get the fill's
  // bottom shade, the bottom and right its top shade. The relief is therefore only 10 steps deep.
  AddBevel(parts, w, h, 230, 230, 230, 240, 240, 240, state);
  PlainGradient(parts, w, h, state, r + 40, g + 40, b + 40, r + 30, g + 30, b + 30);
  AddBevel(parts, w, h, r + 30, g + 30, b + 30, r + 40, g + 40, b + 40, state);
}

void CGUIPlainCG::AddBevel(CLLParts& parts, int32_t w, int32_t h, int32_t lr, int32_t lg,
                           int32_t lb, int32_t dr, int32_t dg, int32_t db, int32_t state) {
  if (w < 8 || h < 8) return;
  CConstructionSprite* sprite = PlainLookTarget(parts, state);
  if (!sprite) return;
  // For 20 by 20 the bars cover rows 0 to 1 and 18 to 19. The left line at x 0 reaches down to y
  // 18 and the right line at x 19 starts at y 1, each one row into the bar of the other shade, so
  // those two corners look mitred. The lines must follow the bars for this to show.
  sprite->AddDrawRect(0, 0, w, 2, lr, lg, lb);
  sprite->AddDrawRect(0, h - 2, w, 2, dr, dg, db);
  sprite->AddDrawLine(0, 2, 0, h - 2, lr, lg, lb);
  sprite->AddDrawLine(1, 2, 1, h - 3, lr, lg, lb);
  sprite->AddDrawLine(w - 2, 2, w - 2, h - 3, dr, dg, db);
  sprite->AddDrawLine(w - 1, 1, w - 1, h - 3, dr, dg, db);
}

// --- figures

void CGUIPlainCG::AddUpArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                             int32_t g, int32_t b, int32_t state) {
  PlainArrow(parts, sx, sy, ox, oy, r, g, b, state, false, false);
}

void CGUIPlainCG::AddDownArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                               int32_t g, int32_t b, int32_t state) {
  PlainArrow(parts, sx, sy, ox, oy, r, g, b, state, false, true);
}

void CGUIPlainCG::AddLeftArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                               int32_t g, int32_t b, int32_t state) {
  PlainArrow(parts, sx, sy, ox, oy, r, g, b, state, true, false);
}

void CGUIPlainCG::AddRightArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                                int32_t g, int32_t b, int32_t state) {
  PlainArrow(parts, sx, sy, ox, oy, r, g, b, state, true, true);
}

void CGUIPlainCG::AddCheckMark(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t,
                               int32_t, int32_t, int32_t state) {
  CConstructionSprite* sprite = PlainLookTarget(parts, state);
  if (!sprite || !PlainFigureFits(sx, sy, ox, oy)) return;
  // The height of each column's stroke. Example for a box of 12 by 12 at (4, 4): k is 2, the
  // falling stroke has p = 3 columns and the rising one q = 8.
  const float k = static_cast<float>(PlainTrunc(sy * 0.2f));
  const int32_t p = PlainTrunc(sx * 0.3f);
  // A narrow box can have no falling stroke: a width of 3 gives p = 0 and q = 2. The test also
  // guards the division by p.
  if (p > 0) {
    // The falling stroke goes from half the height towards 0.8 of it. In the example x 4, 5 and 6
    // start at y 10, 11 and 12.
    const float step = (sy * 0.3f) * (1.0f / static_cast<float>(p));
    const float base = sy * 0.5f + oy;
    for (int32_t i = 0; i < p; ++i) {
      const int32_t x = PlainTrunc(static_cast<float>(i) + ox);
      const float t = static_cast<float>(i) * step + base;
      sprite->AddDrawLine(x, PlainTrunc(t), x, PlainTrunc(t + k), 0, 0, 0);
    }
  }
  const int32_t q = PlainTrunc(sx * 0.7f);
  if (q > 0) {
    // The rising stroke starts in the column right after the falling one, or at the box's left
    // edge when there is none.
    const int32_t xs = PlainTrunc(static_cast<float>(p > 0 ? p : 0) + ox);
    const float step = (sy * 0.7f) * (1.0f / static_cast<float>(q));
    // Starts at 0.8 of the height, where the falling stroke was heading, and climbs 0.7 of it. In
    // the example it goes from y 13 at x 7 to y 6 at x 14.
    const float base = sy * 0.8f + oy;
    for (int32_t j = 0; j < q; ++j) {
      const int32_t x = xs + j;
      const float t = base - static_cast<float>(j) * step;
      sprite->AddDrawLine(x, PlainTrunc(t), x, PlainTrunc(t + k), 0, 0, 0);
    }
  }
}

// --- builders

void CGUIPlainCG::AddFrameFigure(CLLParts& parts, int32_t w, int32_t h, int32_t state,
                                 Figure figure, bool pressedOffset, bool grey) {
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  // Both boxes are centred: an arrow takes 0.4 of each side with margins of 0.3, a check mark 0.6
  // with margins of 0.2. On a 20 by 20 surface that is 8 at 6 and 12 at 4.
  const bool check = figure == Figure::kCheck;
  const float sx = fw * (check ? 0.6f : 0.4f);
  const float sy = fh * (check ? 0.6f : 0.4f);
  float ox = fw * (check ? 0.2f : 0.3f);
  float oy = fh * (check ? 0.2f : 0.3f);
  // Moves the figure one pixel right and down so that it appears to sink with the pressed frame.
  if (pressedOffset) {
    ox += 1.0f;
    oy += 1.0f;
  }
  const int32_t c = grey ? 180 : 0;
  switch (figure) {
    case Figure::kUp:
      AddUpArrow(parts, sx, sy, ox, oy, c, c, c, state);
      break;
    case Figure::kDown:
      AddDownArrow(parts, sx, sy, ox, oy, c, c, c, state);
      break;
    case Figure::kLeft:
      AddLeftArrow(parts, sx, sy, ox, oy, c, c, c, state);
      break;
    case Figure::kRight:
      AddRightArrow(parts, sx, sy, ox, oy, c, c, c, state);
      break;
    case Figure::kCheck:
      AddCheckMark(parts, sx, sy, ox, oy, c, c, c, state);
      break;
  }
}

// The frame runs first because its gradient covers the whole surface and would hide a figure
// appended earlier.
#define PLAIN_BUILDER(name, frame, figure, pressed, grey)                        \
  void CGUIPlainCG::name(CLLParts& parts, int32_t w, int32_t h, int32_t state) { \
    frame(parts, w, h, state);                                                   \
    AddFrameFigure(parts, w, h, state, Figure::figure, pressed, grey);           \
  }

// The offset is set only in the KeyDown rows and the grey only in the Disabled rows.
PLAIN_BUILDER(UpArrowNormal, AddRaisedFrame, kUp, false, false)
PLAIN_BUILDER(UpArrowCursorOn, AddHighlightedFrame, kUp, false, false)
PLAIN_BUILDER(UpArrowKeyDown, AddPressedFrame, kUp, true, false)
PLAIN_BUILDER(UpArrowDisabled, AddDisabledFrame, kUp, false, true)
PLAIN_BUILDER(DownArrowNormal, AddRaisedFrame, kDown, false, false)
PLAIN_BUILDER(DownArrowCursorOn, AddHighlightedFrame, kDown, false, false)
PLAIN_BUILDER(DownArrowKeyDown, AddPressedFrame, kDown, true, false)
PLAIN_BUILDER(DownArrowDisabled, AddDisabledFrame, kDown, false, true)
PLAIN_BUILDER(LeftArrowNormal, AddRaisedFrame, kLeft, false, false)
PLAIN_BUILDER(LeftArrowCursorOn, AddHighlightedFrame, kLeft, false, false)
PLAIN_BUILDER(LeftArrowKeyDown, AddPressedFrame, kLeft, true, false)
PLAIN_BUILDER(LeftArrowDisabled, AddDisabledFrame, kLeft, false, true)
PLAIN_BUILDER(RightArrowNormal, AddRaisedFrame, kRight, false, false)
PLAIN_BUILDER(RightArrowCursorOn, AddHighlightedFrame, kRight, false, false)
PLAIN_BUILDER(RightArrowKeyDown, AddPressedFrame, kRight, true, false)
PLAIN_BUILDER(RightArrowDisabled, AddDisabledFrame, kRight, false, true)
PLAIN_BUILDER(CheckNormal, AddRaisedFrame, kCheck, false, false)
PLAIN_BUILDER(CheckCursorOn, AddHighlightedFrame, kCheck, false, false)
PLAIN_BUILDER(CheckKeyDown, AddPressedFrame, kCheck, true, false)

#undef PLAIN_BUILDER

void CGUIPlainCG::FrameNormal(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  AddRaisedFrame(parts, w, h, state);
}
void CGUIPlainCG::FrameCursorOn(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  AddHighlightedFrame(parts, w, h, state);
}
void CGUIPlainCG::FrameKeyDown(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  AddPressedFrame(parts, w, h, state);
}
void CGUIPlainCG::FrameKeyDownCursorOn(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  // The only builder that uses this frame; the figure builders have no variant for pressed with
  // the cursor on.
  AddPressedHighlightedFrame(parts, w, h, state);
}
void CGUIPlainCG::FrameDisabled(CLLParts& parts, int32_t w, int32_t h, int32_t state) {
  AddDisabledFrame(parts, w, h, state);
}

}  // namespace partsengine
