// The geometry behind the star, card and shatter transitions, on surfaces of a few pixels, against
// masks and pixels worked out by hand (the working is in the comments).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "components/pixelblender/shapes.h"

namespace {

using pixelblender::CBlendEngine;
using pixelblender::CShardRenderer;
using pixelblender::CSpanMask;
using pixelblender::Point;
using pixelblender::Shard;
using pixelblender::View;
using pixelblender::WorkSurfacePtr;

// The mask as rows of 'X' (covered) and '.'.
std::string Drawn(const CSpanMask& mask, int32_t w) {
  std::string out;
  for (int32_t y = 0; y < mask.height(); ++y) {
    std::string row(size_t(w), '.');
    for (const CSpanMask::Span& s : mask.RowSpans(y)) {
      for (int32_t x = s.x; x < s.x + s.length; ++x) row[size_t(x)] = 'X';
    }
    out += row + "\n";
  }
  return out;
}

TEST(PixelBlenderSpanMask, ATriangleFillsTheRowsItsEdgesReach) {
  CSpanMask mask;
  mask.SetUp(7, 5);
  // (1,0)→(5,4): dx = dy = 4, walked by rows with slope 4096: x = 1 + y.
  // (5,4)→(0,4): level, row 4 takes 5 and 0.
  // (0,4)→(1,0): steep, from (1,0) with slope −1·4096/4 = −1024: x = (4096 − 1024y) >> 12, so
  // 1, 0, 0, 0, 0. Row bounds: [1,1], [0,2], [0,3], [0,4], [0,5].
  mask.AddTriangle({1.9f, 0.2f}, {5.5f, 4.7f}, {0.3f, 4.1f});
  EXPECT_EQ(Drawn(mask, 7),
            ".X.....\n"
            "XXX....\n"
            "XXXX...\n"
            "XXXXX..\n"
            "XXXXXX.\n");
  EXPECT_EQ(mask.RowSpans(1).size(), 1u);
  // A second triangle (4,0), (6,0), (6,2): rows [4,6], [5,6], [6,6], beside the first.
  mask.AddTriangle({4, 0}, {6, 0}, {6, 2});
  EXPECT_EQ(Drawn(mask, 7),
            ".X..XXX\n"
            "XXX..XX\n"
            "XXXX..X\n"
            "XXXXX..\n"
            "XXXXXX.\n");
  EXPECT_EQ(mask.RowSpans(2).size(), 2u);
  // A flat triangle on row 2 from 3 to 6 joins both spans of that row into one.
  mask.AddTriangle({3, 2}, {6, 2}, {5, 2});
  ASSERT_EQ(mask.RowSpans(2).size(), 1u);
  EXPECT_EQ(mask.RowSpans(2)[0].x, 0);
  EXPECT_EQ(mask.RowSpans(2)[0].length, 7);
  // Wholly left of the area, or wholly below it: nothing; cut at the right edge.
  mask.Clear();
  mask.AddTriangle({-5, 0}, {-2, 0}, {-3, 3});
  mask.AddTriangle({1, 6}, {3, 6}, {2, 9});
  EXPECT_EQ(Drawn(mask, 7), ".......\n.......\n.......\n.......\n.......\n");
  // (5,1)→(20,1) level; (20,1)→(5,2) walked by columns from (5,2) with slope −4096/15 = −273:
  // row 2 at x = 5, row 1 from x = 6 on; (5,2)→(5,1) vertical, row 1 takes 5.
  mask.AddTriangle({5, 1}, {20, 1}, {5, 2});
  EXPECT_EQ(Drawn(mask, 7), ".......\n.....XX\n.....X.\n.......\n.......\n");
}

TEST(PixelBlenderSpanMask, SegmentsCrossOrGiveTheirFirstPoint) {
  const Point p = pixelblender::SegmentIntersection({0, 0}, {4, 4}, {0, 4}, {4, 0});
  EXPECT_FLOAT_EQ(p.x, 2);
  EXPECT_FLOAT_EQ(p.y, 2);
  // Parallel, or crossing only where the lines meet beyond the segments: the first point.
  const Point parallel = pixelblender::SegmentIntersection({1, 1}, {3, 3}, {0, 1}, {2, 3});
  EXPECT_FLOAT_EQ(parallel.x, 1);
  EXPECT_FLOAT_EQ(parallel.y, 1);
  const Point beyond = pixelblender::SegmentIntersection({1, 2}, {2, 2}, {5, 0}, {5, 4});
  EXPECT_FLOAT_EQ(beyond.x, 1);
  // A vertical c–d gives its x exactly, a horizontal one its y.
  const Point vertical =
      pixelblender::SegmentIntersection({0.1f, 0.3f}, {7.7f, 2.9f}, {3, -5}, {3, 9});
  EXPECT_EQ(vertical.x, 3.0f);
  const Point level =
      pixelblender::SegmentIntersection({0.1f, 0.3f}, {7.7f, 2.9f}, {-1, 1.5f}, {9, 1.5f});
  EXPECT_EQ(level.y, 1.5f);
}

class PixelBlenderCards : public ::testing::Test {
 protected:
  // A 4 × 4 picture whose pixel (x, y) holds (x, y, tag).
  WorkSurfacePtr Picture(uint8_t tag) {
    WorkSurfacePtr s(pixelblender::CWorkSurface::Create(4, 4, 24, false));
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        uint8_t* p = s->GetPixelAddress(x, y);
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = tag;
      }
    }
    return s;
  }
  // Each pixel as "x y tag" or "-" for black, row by row.
  static std::string Read(pixelblender::CWorkSurface* s) {
    std::string out;
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        const uint8_t* p = s->GetPixelAddress(x, y);
        out += p[0] == 0 && p[1] == 0 && p[2] == 0
                   ? std::string("-")
                   : std::to_string(p[0]) + std::to_string(p[1]) + char('A' + p[2] - 1);
        out += x < 3 ? " " : "\n";
      }
    }
    return out;
  }
  CBlendEngine engine_;
  WorkSurfacePtr first_ = Picture(1), other_ = Picture(2), d_ = Picture(9);
};

TEST_F(PixelBlenderCards, ARowTurnAt60DegreesScalesTheRowsOfTheFirstPicture) {
  // sin 60° = 0.866: a = trunc(8 / 2.866) = 2, m = 2, l = 6; o = trunc(0.5 · 4) = 2 ≥ 0, so the
  // first picture; t = (4 − 2) / 2 = 1: row 0 black.
  // k = 0 (row 1): n = 6, source row 0, step = 1·256 + trunc(−0.333·256) = 171; n > w: 4 pixels
  //   from x = 4·((6 − 4)/2)/6 = 0: positions 0, 171, 342, 513 → columns 0, 0, 1, 2.
  // k = 1 (row 2): n = 6 + (2 − 6)·1/2 = 4, source row 4·1/2 = 2, step 256: the row unscaled.
  // Rows t + o = 3 on: black.
  pixelblender::FlipRows(engine_, View{d_.get(), 0, 0}, 4, 4, View{first_.get(), 0, 0},
                         View{other_.get(), 0, 0}, 60);
  EXPECT_EQ(Read(d_.get()),
            "- - - -\n"
            "00A 00A 10A 20A\n"
            "02A 12A 22A 32A\n"
            "- - - -\n");
  // 0° with an even width: the first picture unscaled; 90°: black only.
  pixelblender::FlipRows(engine_, View{d_.get(), 0, 0}, 4, 4, View{first_.get(), 0, 0},
                         View{other_.get(), 0, 0}, 0);
  EXPECT_EQ(Read(d_.get()), Read(first_.get()));
  pixelblender::FlipRows(engine_, View{d_.get(), 0, 0}, 4, 4, View{first_.get(), 0, 0},
                         View{other_.get(), 0, 0}, 90);
  EXPECT_EQ(Read(d_.get()), "- - - -\n- - - -\n- - - -\n- - - -\n");
}

TEST_F(PixelBlenderCards, AColumnTurnAt120DegreesShowsTheOtherPicture) {
  // sin 120° = 0.866: a = 2; o = trunc(−0.5 · 4) = −2 < 0: the other picture, o = 2, m = a = 2,
  // l = 2h − a = 6; margin (4 − 2)/2 = 1: columns 0 and 3 black.
  // k = 0 (column 1): n = 2, source column 0, step 512; n ≤ h: row 0 black, rows 1 and 2 from
  //   source rows 0 and 2, row 3 black.
  // k = 1 (column 2): n = 2 + 4·1/2 = 4, source column 4·1/2 = 2, step 256: rows 0 to 3.
  pixelblender::FlipColumns(engine_, View{d_.get(), 0, 0}, 4, 4, View{first_.get(), 0, 0},
                            View{other_.get(), 0, 0}, 120);
  EXPECT_EQ(Read(d_.get()),
            "- - 20B -\n"
            "- 00B 21B -\n"
            "- 02B 22B -\n"
            "- - 23B -\n");
}

class PixelBlenderShards : public PixelBlenderCards {
 protected:
  // One shard: the triangle (−1, 1), (1, 1), (−1, −1) about its centre (0, 0), textured (0, 0),
  // (1, 0), (0, 1). At depth c = cot 22.5° on a square 4 × 4 area the projection gives
  // x′/w′ = x and y′/w′ = y, so the screen corners are (0, 0), (4, 0) and (0, 4).
  static Shard Corner() {
    Shard s;
    s.vertices[0] = {-1, 1, 0, 0, 0};
    s.vertices[1] = {1, 1, 0, 1, 0};
    s.vertices[2] = {-1, -1, 0, 0, 1};
    return s;
  }
  static float Depth() { return float(1.0 / std::tan(22.5 * M_PI / 180.0)); }
};

TEST_F(PixelBlenderShards, OneShardIsDrawnThroughItsTextureAndTheDepthBuffer) {
  CShardRenderer renderer;
  renderer.SetUp(4, 4, View{first_.get(), 0, 0});
  // With the half added, the corners are (0.5, 0.5), (4.5, 0.5), (0.5, 4.5): rows 0 to 3, each
  // from x = 0 to the integer part of 5 − y, cut at 3. One depth, so the texture is affine:
  // u = (x − 0.5)/4, texel round(3u): 0, 0, 1, 2 for x = 0 to 3; v and the rows alike.
  renderer.ClearDepth();
  renderer.Render(View{d_.get(), 0, 0}, Corner(), 0, 0, Depth(), 0, 0);
  EXPECT_EQ(Read(d_.get()),
            "00A 00A 10A 20A\n"
            "00A 00A 10A 20A\n"
            "01A 01A 11A 21A\n"
            "02A 02A 12A 33I\n");
  // Turned 180° about the vertical axis the shard is mirrored: corners (4, 0), (0, 0), (4, 4)
  // with u 0, 1, 0 and v 0, 0, 1; its edge from (0.5, 0.5) to (4.5, 4.5) is x = y, so row y
  // covers x = y to 3. At the same depth the depth buffer already holds that 1/z wherever the
  // first shard was drawn: of the picture below only (3, 3), which the first left, changes, to
  // the texel (round(3 · 1.5/4), round(3 · 2.5/4)) = (1, 2).
  renderer.Render(View{other_.get(), 0, 0}, Corner(), 0, 0, Depth(), 180, 0);
  EXPECT_EQ(Read(other_.get()),
            "00B 10B 20B 30B\n"
            "01B 11B 21B 31B\n"
            "02B 12B 22B 32B\n"
            "03B 13B 23B 12A\n");
  // Once the buffer is cleared the whole mirrored shard is drawn: u = (4.5 − x)/4, texel
  // round(3u) = 3, 3, 2, 1 for x = 0 to 3 (3.375, 2.625, 1.875, 1.125); rows as before.
  WorkSurfacePtr blank = Picture(9);
  renderer.ClearDepth();
  renderer.Render(View{blank.get(), 0, 0}, Corner(), 0, 0, Depth(), 180, 0);
  EXPECT_EQ(Read(blank.get()),
            "30A 30A 20A 10A\n"
            "01I 30A 20A 10A\n"
            "02I 12I 21A 11A\n"
            "03I 13I 23I 12A\n");
}

TEST(PixelBlenderMatrix, TheInverseUndoesTheProjectionAndASingularMatrixGivesTheIdentity) {
  const float p[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1.001f, 1}, {0, 0, -1.001f, 0}};
  float inv[4][4];
  pixelblender::InvertMatrix(p, inv);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += p[r][k] * inv[k][c];
      EXPECT_NEAR(sum, r == c ? 1 : 0, 1e-5) << r << c;
    }
  }
  const float singular[4][4] = {{1, 2, 0, 0}, {2, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  pixelblender::InvertMatrix(singular, inv);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(inv[r][c], r == c ? 1.0f : 0.0f);
}

}  // namespace
