// The clip rules of the pixel wrappers.
#include "legacy/classicstage/clip.h"

#include <algorithm>

namespace classicstage {

// Cuts copy and fill rectangles down to the part that lies inside their surfaces, moving source
// and destination together for a copy, and gives an all-zero block when nothing is left.
CopyBlock ClipCopy(int32_t dw, int32_t dh, int32_t dx, int32_t dy, int32_t sw, int32_t sh,
                   int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // 64-bit ends: a script's coordinates near the int32 limits cannot wrap.
  int64_t right = int64_t(dx) + w, bottom = int64_t(dy) + h;
  const int64_t sourceRight = int64_t(sx) + w, sourceBottom = int64_t(sy) + h;
  int64_t x = dx, y = dy, fromX = sx, fromY = sy;
  // A cut on one surface moves the other by as much: sx = -5 with dx = 10 starts at source 0 and
  // destination 15.
  if (fromX < 0) {
    x -= fromX;
    fromX = 0;
  }
  if (fromY < 0) {
    y -= fromY;
    fromY = 0;
  }
  if (sourceRight > sw) right -= sourceRight - sw;
  if (sourceBottom > sh) bottom -= sourceBottom - sh;
  // The source cut may already have moved x, so the destination's edge is tested after it; x = -3
  // then moves fromX on by 3.
  if (x < 0) {
    fromX -= x;
    x = 0;
  }
  if (y < 0) {
    fromY -= y;
    y = 0;
  }
  right = std::min<int64_t>(right, dw);
  bottom = std::min<int64_t>(bottom, dh);
  const int64_t cw = right - x, ch = bottom - y;
  if (cw <= 0 || ch <= 0) return {0, 0, 0, 0, 0, 0};
  return {int32_t(x), int32_t(y), int32_t(fromX), int32_t(fromY), int32_t(cw), int32_t(ch)};
}

FillBlock ClipFill(int32_t dw, int32_t dh, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t left = std::max(x, 0), top = std::max(y, 0);
  const int64_t cw = std::min<int64_t>(dw, int64_t(x) + w) - left;
  const int64_t ch = std::min<int64_t>(dh, int64_t(y) + h) - top;
  if (cw <= 0 || ch <= 0) return {0, 0, 0, 0};
  return {int32_t(left), int32_t(top), int32_t(cw), int32_t(ch)};
}

}  // namespace classicstage
