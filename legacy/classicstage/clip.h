// The clip rules of the pixel wrappers: a copy block kept aligned pixel for pixel inside both
// surfaces, a fill block inside its surface.
#pragma once

#include <cstdint>

namespace classicstage {

// After clipping; empty when w or h is not above 0.
struct CopyBlock {
  int32_t dx, dy, sx, sy, w, h;
  bool operator==(const CopyBlock&) const = default;
};
struct FillBlock {
  int32_t x, y, w, h;
  bool operator==(const FillBlock&) const = default;
};

// (dx, dy) on a destination of dw x dh, from (sx, sy) on a source of sw x sh.
CopyBlock ClipCopy(int32_t dw, int32_t dh, int32_t dx, int32_t dy, int32_t sw, int32_t sh,
                   int32_t sx, int32_t sy, int32_t w, int32_t h);
FillBlock ClipFill(int32_t dw, int32_t dh, int32_t x, int32_t y, int32_t w, int32_t h);

}  // namespace classicstage
