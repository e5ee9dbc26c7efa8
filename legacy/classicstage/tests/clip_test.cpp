// The clip rules, case by case: a copy stays aligned pixel for pixel inside both surfaces, a fill
// inside its surface, and coordinates near the int32 limits do not wrap.
#include <gtest/gtest.h>

#include <climits>

#include "legacy/classicstage/clip.h"

namespace classicstage {
namespace {

TEST(Clip, CopyBlocksKeepSourceAndDestinationAligned) {
  struct Case {
    const char* name;
    // Destination size and position, source size and position, then the block's size, in the order
    // ClipCopy takes them.
    int32_t dw, dh, dx, dy, sw, sh, sx, sy, w, h;
    CopyBlock want;
  };
  // In the first row the source starts at -3, so both x positions move right by 3 and the width
  // drops to 7; from x 8 a destination 12 wide leaves 4. A block with nothing left must come back
  // as all zeros, position included. The last row's block ends at -1, short of the surface, while
  // the row before it has a start and width whose sum exceeds int32.
  const Case cases[] = {
      {"source left of its edge", 12, 12, 5, 5, 12, 12, -3, 0, 10, 10, {8, 5, 0, 0, 4, 7}},
      {"inside both", 12, 12, 1, 2, 12, 12, 3, 4, 5, 6, {1, 2, 3, 4, 5, 6}},
      {"destination above and left", 10, 10, -2, -3, 10, 10, 0, 0, 5, 5, {0, 0, 2, 3, 3, 2}},
      {"source past its right and bottom", 20, 20, 0, 0, 8, 6, 5, 4, 10, 10, {0, 0, 5, 4, 3, 2}},
      {"destination past its right", 8, 8, 6, 0, 20, 20, 0, 0, 5, 5, {6, 0, 0, 0, 2, 5}},
      {"nothing left", 8, 8, 8, 0, 8, 8, 0, 0, 4, 4, {0, 0, 0, 0, 0, 0}},
      {"empty block", 8, 8, 0, 0, 8, 8, 0, 0, 0, 4, {0, 0, 0, 0, 0, 0}},
      {"negative size", 8, 8, 0, 0, 8, 8, 0, 0, -4, 4, {0, 0, 0, 0, 0, 0}},
      {"ends past int32", 8, 8, INT_MAX - 1, 0, 8, 8, 0, 0, INT_MAX, 4, {0, 0, 0, 0, 0, 0}},
      {"start at int32's lowest", 8, 8, INT_MIN, INT_MIN, 8, 8, 0, 0, INT_MAX, INT_MAX,
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipCopy(c.dw, c.dh, c.dx, c.dy, c.sw, c.sh, c.sx, c.sy, c.w, c.h), c.want)
        << c.name;
  }
}

TEST(Clip, FillBlocksStayInsideTheirSurface) {
  struct Case {
    const char* name;
    int32_t dw, dh, x, y, w, h;
    FillBlock want;
  };
  // Cutting the near side must shorten the block too: from -5 with length 10, 5 remain. From -1
  // with length 30 the end is 29, which the surface then cuts to 10.
  const Case cases[] = {
      {"above and left", 10, 10, -5, -5, 10, 10, {0, 0, 5, 5}},
      {"right of the surface", 10, 10, 20, 0, 5, 5, {0, 0, 0, 0}},
      {"inside", 10, 10, 2, 3, 4, 5, {2, 3, 4, 5}},
      {"past both ends", 10, 10, -1, -1, 30, 30, {0, 0, 10, 10}},
      {"int32's highest", 10, 10, INT_MAX, 0, INT_MAX, 5, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipFill(c.dw, c.dh, c.x, c.y, c.w, c.h), c.want) << c.name;
}

}  // namespace
}  // namespace classicstage
