// The geometry of the star, card and shatter transitions: the span mask a polygon is filled
// through, the row and column scalers of a turning card, and the small software 3D renderer that
// draws the shatter's textured triangles with a depth buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "components/pixelblender/blend_engine.h"

namespace pixelblender {

struct Point {
  float x = 0;
  float y = 0;
};

// The crossing of segments a–b and c–d, or a when they do not cross (or are parallel).
Point SegmentIntersection(Point a, Point b, Point c, Point d);

// Coverage of a w × h area as spans per row, the union of the triangles added since clearing.
class CSpanMask {
 public:
  struct Span {
    int32_t x;
    int32_t length;
  };

  void SetUp(int32_t w, int32_t h);
  void Clear();
  void AddTriangle(Point a, Point b, Point c);
  const std::vector<Span>& RowSpans(int32_t row) const { return rows_[size_t(row)]; }
  int32_t height() const { return h_; }

 private:
  void Take(int64_t row, int64_t x);
  void AddSpan(int32_t row, int32_t left, int32_t right);

  int32_t w_ = 0, h_ = 0;
  std::vector<std::vector<Span>> rows_;
  std::vector<int32_t> left_, right_;
};

// One frame of a card turning about its horizontal axis (rows) or vertical axis (columns) at
// `angle` degrees: `first` shows while the cosine is not negative, `other` after.
void FlipRows(const CBlendEngine& engine, const View& d, int32_t w, int32_t h, const View& first,
              const View& other, int32_t angle);
void FlipColumns(const CBlendEngine& engine, const View& d, int32_t w, int32_t h, const View& first,
                 const View& other, int32_t angle);

// A textured vertex: position (z 0 for the picture plane) and texture position 0 to 1.
struct ShardVertex {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
};

// One of the shatter's triangles: its centre, its vertices relative to the centre and its speeds.
struct Shard {
  float cx = 0, cy = 0, cz = 0;
  int32_t depthSpeed = 0;
  ShardVertex vertices[3];
  int32_t texture = 0;
  int32_t turnY = 0, turnX = 0;
};

// Breaks the triangle a, b, c into shards (4^depth of them), drawing from the generator.
void SubdivideShards(const ShardVertex& a, const ShardVertex& b, const ShardVertex& c,
                     int32_t depth, std::vector<Shard>& out);

// The shatter's renderer over a w × h area: a 45° perspective, one texture (S1's area), and a
// depth buffer of 1/z cleared before each frame.
class CShardRenderer {
 public:
  void SetUp(int32_t w, int32_t h, const View& texture);
  // The half-width, half-height and depth of the plane that exactly fills the view.
  void PicturePlane(float& halfWidth, float& halfHeight, float& depth) const;
  void ClearDepth();
  void Render(const View& d, const Shard& shard, float px, float py, float pz, float angleY,
              float angleX);
  const std::vector<float>& depth() const { return depth_; }

 private:
  struct Projected {
    float x, y, z, u, v;
  };
  void Rasterise(const View& d, const Projected& a, const Projected& b, const Projected& c);

  int32_t w_ = 0, h_ = 0;
  View texture_;
  float p_[4][4] = {};
  float inverse_[4][4] = {};
  std::vector<float> depth_;
};

// Gauss-Jordan inverse with partial pivoting; the identity when m is singular.
void InvertMatrix(const float (&m)[4][4], float (&out)[4][4]);

}  // namespace pixelblender
