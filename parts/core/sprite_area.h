// The geometry the glyph, gauge, frame, text and hit-area sprite kinds share: the visible area of
// a surface under a sprite's surface area and the source rectangle that shows it, the share of
// spare room a position mode 1..9 puts before the content (the origin offset of a rectangle, the
// alignment of text), and the point-in-triangle test of the invisible hit areas.
#pragma once

#include <cstdint>

#include "foundation/common.h"

namespace partsengine {

class CPartsProjection;

// The part of a W x H surface that a surface area (x, y, w, h) shows. Both w and h below 1: the
// whole surface. Otherwise x and y are raised to 0, and w and h are cut at the surface's right
// and bottom edges (which may leave 0 or less: a zero width with a positive height is empty).
common::CRect ApplySurfaceArea(int32_t surfaceWidth, int32_t surfaceHeight,
                               const common::CRect& area);

// Limits what the projection shows of a surface to `source` (x, y, width, height).
void SetSourceRect(CPartsProjection& projection, const common::CRect& source);

// Position modes 1..9 are a 3 x 3 grid, left to right, then top to bottom (1 top left, 5 centre,
// 9 bottom right). The share of `spare` room that a mode puts before the content: 0, spare / 2
// (truncated toward zero) or spare, across (X) or down (Y); 0 for any other mode.
int64_t AlignShiftX(int32_t mode, int64_t spare);
int64_t AlignShiftY(int32_t mode, int64_t spare);

// Offset of a w x h rectangle from the part's position for origin position modes 1..9:
// -(w / 2) for modes 2, 5, 8 and -w for 3, 6, 9; -(h / 2) for 4, 5, 6 and -h for 7, 8, 9;
// halves truncated toward zero, results held to the int range.
void OriginOffset(int32_t mode, int32_t width, int32_t height, int32_t& outX, int32_t& outY);

// The projection's single-precision chain leaves corners a few millionths of a pixel off their
// places (150.000015 for 150); a hit test that truncates or tests edges would move such a corner
// by a whole pixel, so a value within 1/1024 of an integer is taken as that integer.
float SnapProjected(float value);

struct TrianglePoint {
  float x = 0, y = 0, z = 0;
};

// True when p lies inside or on an edge of the triangle (a, b, c), whatever its winding; false
// when the three corners are the same point or lie on one line. 32-bit float arithmetic throughout.
bool HitTestTriangle(const TrianglePoint& p, const TrianglePoint& a, const TrianglePoint& b,
                     const TrianglePoint& c);

}  // namespace partsengine
