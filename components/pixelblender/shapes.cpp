// The span mask, the card scalers and the shard renderer.
#include "components/pixelblender/shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "components/common/component_random.h"

namespace pixelblender {

// Solves a + u(b − a) = c + v(d − c) and accepts the point only when u and v both lie in 0..1.
// Parallel lines, a miss and a NaN parameter all return `a`, so the caller cannot tell them from a
// true meeting at `a`. For (0,0)-(4,4) against (2,0)-(2,4) den is 16, u and v are 0.5, and the
// result is (2,2).
Point SegmentIntersection(Point a, Point b, Point c, Point d) {
  const float den = (d.y - c.y) * (b.x - a.x) - (d.x - c.x) * (b.y - a.y);
  if (den == 0) return a;
  const float u = ((d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x)) / den;
  const float v = ((b.x - a.x) * (a.y - c.y) - (b.y - a.y) * (a.x - c.x)) / den;
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return a;
  Point p{a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
  // An upright or level second segment passes on its exact coordinate; a rounded 99.99999 would
  // become pixel 99 when AddTriangle truncates it.
  if (c.x == d.x) p.x = c.x;
  if (c.y == d.y) p.y = c.y;
  return p;
}

// The INT32_MAX and INT32_MIN limits mark a row no edge has touched, since left is then greater
// than right.
void CSpanMask::SetUp(int32_t w, int32_t h) {
  w_ = w;
  h_ = h;
  rows_.assign(size_t(h), {});
  left_.assign(size_t(h), INT32_MAX);
  right_.assign(size_t(h), INT32_MIN);
}

// Only the spans go; the left and right limits are reset by AddTriangle itself.
void CSpanMask::Clear() {
  for (auto& row : rows_) row.clear();
}

// Widens a row's limits to include x. Rows outside the mask are dropped, but an x outside the
// width is kept, because a triangle crossing the border must still fill its row from that border.
void CSpanMask::Take(int64_t row, int64_t x) {
  if (row < 0 || row >= h_) return;
  const int32_t clamped = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  left_[size_t(row)] = std::min(left_[size_t(row)], clamped);
  right_[size_t(row)] = std::max(right_[size_t(row)], clamped);
}

// Both ends are inclusive, and the caller must pass a valid row with left ≤ right. With 2..4 and
// 8..9 stored, adding 5..7 absorbs both neighbours and leaves the single span {2, 8}.
void CSpanMask::AddSpan(int32_t row, int32_t left, int32_t right) {
  std::vector<Span>& spans = rows_[size_t(row)];
  // Merge with every span it overlaps or touches; the list stays sorted and disjoint.
  std::vector<Span> merged;
  merged.reserve(spans.size() + 1);
  bool placed = false;
  for (const Span& s : spans) {
    const int32_t sl = s.x, sr = s.x + s.length - 1;
    if (sr + 1 < left) {
      merged.push_back(s);
    } else if (sl > right + 1) {
      // The first span wholly to the right fixes the new span's place; by then it has absorbed all
      // it overlaps or touches, as the list is sorted.
      if (!placed) merged.push_back({left, right - left + 1}), placed = true;
      merged.push_back(s);
    } else {
      left = std::min(left, sl);
      right = std::max(right, sr);
    }
  }
  if (!placed) merged.push_back({left, right - left + 1});
  spans.swap(merged);
}

// Finds each row's leftmost and rightmost edge pixel with Take, then adds the range between them
// as one span, which works because a triangle is convex. Corners are truncated to whole pixels and
// must be finite. Earlier triangles stay in the mask, so calls build a union until Clear.
void CSpanMask::AddTriangle(Point pa, Point pb, Point pc) {
  const int64_t xs[3] = {int64_t(pa.x), int64_t(pb.x), int64_t(pc.x)};
  const int64_t ys[3] = {int64_t(pa.y), int64_t(pb.y), int64_t(pc.y)};
  std::fill(left_.begin(), left_.end(), INT32_MAX);
  std::fill(right_.begin(), right_.end(), INT32_MIN);
  for (int e = 0; e < 3; ++e) {
    int64_t x0 = xs[e], y0 = ys[e], x1 = xs[(e + 1) % 3], y1 = ys[(e + 1) % 3];
    const int64_t dx = x1 - x0, dy = y1 - y0;
    if (dy == 0) {
      Take(y0, x0);
      Take(y0, x1);
    } else if (dx == 0) {
      // The lower end's row is left out here and is filled only if another edge reaches it.
      for (int64_t y = std::min(y0, y1); y < std::max(y0, y1); ++y) Take(y, x0);
    } else if (std::llabs(dy) < std::llabs(dx)) {
      // A shallow edge covers several pixels in one row, so it is walked by x to let Take see both
      // extremes. The swap makes the loop ascend and the divisor positive.
      if (x1 < x0) std::swap(x0, x1), std::swap(y0, y1);
      const int64_t slope = (y1 - y0) * 4096 / (x1 - x0);
      for (int64_t x = x0; x <= x1; ++x) {
        const int64_t fy = y0 * 4096 + slope * (x - x0);
        if (fy < 0) continue;
        Take(fy >> 12, x);
      }
    } else {
      if (y1 < y0) std::swap(x0, x1), std::swap(y0, y1);
      // Steep edges are walked by row, with 12 fractional bits: from (0,0) to (5,10) the slope is
      // 2048, so row 3 gets 6144 >> 12 = 1.
      const int64_t slope = (x1 - x0) * 4096 / (y1 - y0);
      for (int64_t y = y0; y <= y1; ++y) Take(y, (x0 * 4096 + slope * (y - y0)) >> 12);
    }
  }
  const int64_t top = std::max<int64_t>(std::min({ys[0], ys[1], ys[2]}), 0);
  const int64_t bottom = std::min<int64_t>(std::max({ys[0], ys[1], ys[2]}), h_ - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    const int32_t l = left_[size_t(y)], r = right_[size_t(y)];
    // Skips untouched rows and those wholly left or right of the mask; the rest are cut to the
    // width, as AddSpan does no clipping.
    if (l > r || l >= w_ || r < 0) continue;
    AddSpan(int32_t(y), std::max(l, 0), std::min(r, w_ - 1));
  }
}

namespace {

const uint8_t kBlack[3] = {0, 0, 0};

// n samples of a line of the picture from source position `start` (an integer) in steps of
// `step` (8 fractional bits), each at most `last`.
template <class Read, class Write>
void SampleLine(int32_t n, int32_t start, int32_t step, int32_t last, Read read, Write write) {
  // Kept in 64 bits so that long lines cannot overflow. Only the upper end is limited, so `start`
  // and `step` must not be negative.
  int64_t pos = int64_t(start) * 256;
  for (int32_t i = 0; i < n; ++i, pos += step)
    write(i, read(int32_t(std::min<int64_t>(pos >> 8, last))));
}

}  // namespace

// Draws a card turning about its horizontal middle line as a trapezium: the cosine gives its
// height and the sine the widths of its top and bottom lines. Rows above and below it and the
// margins beside it are filled black, so every pixel of the area is written.
void FlipRows(const CBlendEngine& engine, const View& d, int32_t w, int32_t h, const View& first,
              const View& other, int32_t angle) {
  const int32_t a360 = WrapDegrees(angle);
  const float s = engine.sinTable()[a360], c = engine.cosTable()[a360];
  const int32_t a = int32_t(float(2 * w) / (s + 2));
  // `l` is the top line's width and `m` the bottom's. For w = 300 and a sine of 0.5, a is 240, so
  // the top is 360 wide and the bottom 240. The divisor s + 2 is at least 1.
  int32_t m = a, l = 2 * w - a;
  int32_t o = int32_t(c * float(h));
  const View* picture = &first;
  // A negative cosine means the card has turned past edge-on: the other picture shows and the wide
  // line changes ends.
  if (o < 0) o = -o, picture = &other, std::swap(m, l);
  o = std::min(o, h);
  const int32_t t = (h - o) / 2;
  engine.FillBlock(d, w, t, 0, 0, 0);
  for (int32_t k = 0; k < o; ++k) {
    uint8_t* out = d.Row(t + k);
    const int32_t n = (l + (m - l) * k / o) & ~1;
    // A line squeezed to nothing (1-pixel cards) shows black instead of dividing by 0.
    if (n <= 0) {
      engine.FillBlock(View{d.surface, d.x, d.y + t + k}, w, 1, 0, 0, 0);
      continue;
    }
    const uint8_t* in = picture->Row(int32_t(int64_t(h) * k / o));
    const int32_t step = Fixed8(float(w) / float(n));
    auto read = [&](int32_t x) { return in + 3 * x; };
    auto write = [&](int32_t i, const uint8_t* p) { std::memmove(out + 3 * i, p, 3); };
    if (n > w) {
      // A line wider than the card shows only its middle part: for w = 300 and n = 360 sampling
      // starts at 300 · 30 / 360 = 25.
      SampleLine(w, int32_t(int64_t(w) * ((n - w) / 2) / n), step, w - 1, read, write);
    } else {
      const int32_t margin = (w - n) / 2;
      for (int32_t x = 0; x < margin; ++x) std::memcpy(out + 3 * x, kBlack, 3);
      SampleLine(n, 0, step, w - 1, read,
                 [&](int32_t i, const uint8_t* p) { std::memmove(out + 3 * (margin + i), p, 3); });
      for (int32_t x = margin + n; x < w; ++x) std::memcpy(out + 3 * x, kBlack, 3);
    }
  }
  // Takes the remainder of the height, including the extra row when h − o is odd.
  engine.FillBlock(View{d.surface, d.x, d.y + t + o}, w, h - t - o, 0, 0, 0);
}

// The counterpart of FlipRows for a card turning about its vertical middle line, with the black
// bars at left and right. Each column is scaled separately.
void FlipColumns(const CBlendEngine& engine, const View& d, int32_t w, int32_t h, const View& first,
                 const View& other, int32_t angle) {
  const int32_t a360 = WrapDegrees(angle);
  const float s = engine.sinTable()[a360], c = engine.cosTable()[a360];
  const int32_t a = int32_t(float(2 * h) / (s + 2));
  int32_t o = int32_t(c * float(w));
  const View* picture = &first;
  // Here `m` is the height of the first column and `l` of the last, the reverse of their roles in
  // FlipRows.
  int32_t m = 2 * h - a, l = a;
  if (o < 0) o = -o, picture = &other, m = a, l = 2 * h - a;
  o = std::min(o, w);
  const int32_t left = (w - o) / 2;
  engine.FillBlock(d, left, h, 0, 0, 0);
  engine.FillBlock(View{d.surface, d.x + left + o, d.y}, w - left - o, h, 0, 0, 0);
  for (int32_t k = 0; k < o; ++k) {
    const int32_t column = left + k;
    const int32_t n = (m + (l - m) * k / o) & ~1;
    auto put = [&](int32_t row, const uint8_t* p) { std::memmove(d.Pixel(column, row), p, 3); };
    if (n <= 0) {
      for (int32_t y = 0; y < h; ++y) put(y, kBlack);
      continue;
    }
    const int32_t source = int32_t(int64_t(w) * k / o);
    const int32_t step = Fixed8(float(h) / float(n));
    auto read = [&](int32_t y) -> const uint8_t* { return picture->Pixel(source, y); };
    if (n > h) {
      SampleLine(h, int32_t(int64_t(h) * ((n - h) / 2) / n), step, h - 1, read, put);
    } else {
      const int32_t margin = (h - n) / 2;
      for (int32_t y = 0; y < margin; ++y) put(y, kBlack);
      SampleLine(n, 0, step, h - 1, read, [&](int32_t i, const uint8_t* p) { put(margin + i, p); });
      for (int32_t y = margin + n; y < h; ++y) put(y, kBlack);
    }
  }
}

// Each pass cuts the three sides at random points, recurses into the corner triangles and carries
// on with the middle one, which becomes a shard when the loop ends. A depth of 0 gives 1 shard, 1
// gives 4 and 2 gives 16. Results are appended to `out`, which is not cleared.
void SubdivideShards(const ShardVertex& a0, const ShardVertex& b0, const ShardVertex& c0,
                     int32_t depth, std::vector<Shard>& out) {
  ShardVertex a = a0, b = b0, c = c0;
  auto between = [](const ShardVertex& p, const ShardVertex& q, float f) {
    // Texture coordinates are cut at the same fraction as the position, so the picture runs on
    // unbroken across the pieces.
    return ShardVertex{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), 0, p.u + f * (q.u - p.u),
                       p.v + f * (q.v - p.v)};
  };
  // The range is about 0.25 to 0.75, which keeps cuts away from the corners.
  auto fraction = [] { return float((componentcommon::Rand() & 127) - 64) / 255.0f + 0.5f; };
  for (int32_t i = 0; i < depth; ++i) {
    // Separate statements fix the order of the random draws; as call arguments their order would
    // be unspecified.
    const float fv = fraction();
    const float fu = fraction();
    const float fk = fraction();
    const ShardVertex ab = between(a, b, fv), bc = between(b, c, fu), ca = between(c, a, fk);
    SubdivideShards(a, ab, ca, depth - i - 1, out);
    SubdivideShards(ab, b, bc, depth - i - 1, out);
    SubdivideShards(bc, c, ca, depth - i - 1, out);
    a = ab, b = bc, c = ca;
  }
  Shard shard;
  shard.cx = (a.x + b.x + c.x) / 3;
  shard.cy = (a.y + b.y + c.y) / 3;
  const ShardVertex* corners[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    shard.vertices[k] = *corners[k];
    // Corners are stored relative to the centroid, so Render turns the shard about its own centre.
    shard.vertices[k].x -= shard.cx;
    shard.vertices[k].y -= shard.cy;
    shard.vertices[k].z = 0;
  }
  // With a non-negative Rand the turns run from −716 to 720 in steps of 4, and depthSpeed from
  // −2999 to −1000.
  shard.turnY = (180 - componentcommon::Rand() % 360) * 4;
  shard.turnX = (180 - componentcommon::Rand() % 360) * 4;
  shard.depthSpeed = -(componentcommon::Rand() % 2000) - 1000;
  out.push_back(shard);
}

// Gauss-Jordan elimination in double on the matrix with an identity beside it; the right half ends
// as the inverse. A singular matrix yields the identity. All of `m` is read before `out` is
// written, so both may be the same array.
void InvertMatrix(const float (&m)[4][4], float (&out)[4][4]) {
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = m[r][c], a[r][c + 4] = r == c ? 1 : 0;
  }
  for (int col = 0; col < 4; ++col) {
    // Taking the largest entry as pivot limits rounding error and avoids a zero on the diagonal
    // when a lower row can serve.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    if (a[pivot][col] == 0) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r][c] = r == c ? 1.0f : 0.0f;
      }
      return;
    }
    if (pivot != col) std::swap(a[pivot], a[col]);
    const double inv = 1.0 / a[col][col];
    for (double& v : a[col]) v *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[r][c] = float(a[r][c + 4]);
  }
}

// Builds a perspective projection for row vectors with a 45° vertical field of view. `w` and `h`
// must be positive, and the texture must cover w × h pixels and stay alive while Render is used.
void CShardRenderer::SetUp(int32_t w, int32_t h, const View& texture) {
  w_ = w;
  h_ = h;
  texture_ = texture;
  const float c = float(1.0 / std::tan(22.5 * M_PI / 180.0));
  std::memset(p_, 0, sizeof p_);
  p_[0][0] = c / (float(w) / float(h));
  p_[1][1] = c;
  p_[2][2] = 1.001f;
  // Copies z into the fourth component, so the later division by it gives the perspective.
  p_[2][3] = 1;
  p_[3][2] = -1.001f;
  InvertMatrix(p_, inverse_);
  depth_.assign(size_t(w) * size_t(h), 0.0f);
}

// Sends the top left corner of the view at projected depth 1 back through the inverse, giving the
// half sizes and depth at which a flat picture exactly fills the view. The depth is about 1001, as
// 1.001 − 1.001 / z = 1 there, and the half height about 414.6. SetUp must come first.
void CShardRenderer::PicturePlane(float& halfWidth, float& halfHeight, float& depth) const {
  const float corner[4] = {-1, 1, 1, 1};
  float r[4] = {};
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 4; ++k) r[c] += corner[k] * inverse_[k][c];
  }
  halfWidth = -r[0] / r[3];
  halfHeight = r[1] / r[3];
  depth = r[2] / r[3];
}

// The buffer holds 1/z, so 0 stands for infinitely far. Values left from an earlier frame would
// hide shards that have since moved away.
void CShardRenderer::ClearDepth() {
  std::fill(depth_.begin(), depth_.end(), 0.0f);
}

// Turns the shard about Y, then X, moves its centre to (px, py, pz), clips it, projects it and
// rasterises the result. Angles are in degrees.
void CShardRenderer::Render(const View& d, const Shard& shard, float px, float py, float pz,
                            float angleY, float angleX) {
  const double ay = angleY * M_PI / 180.0, ax = angleX * M_PI / 180.0;
  const float cy = float(std::cos(ay)), sy = float(std::sin(ay));
  const float cx = float(std::cos(ax)), sx = float(std::sin(ax));
  ShardVertex placed[3];
  for (int k = 0; k < 3; ++k) {
    const ShardVertex& v = shard.vertices[k];
    const float x1 = v.x * cy + v.z * sy, y1 = v.y, z1 = -v.x * sy + v.z * cy;
    const float y2 = y1 * cx - z1 * sx, z2 = y1 * sx + z1 * cx;
    placed[k] = {x1 + px, y2 + py, z2 + pz, v.u, v.v};
  }
  // Near clipping: a vertex is kept when z ≥ 0.001; a crossing edge gets a vertex at z = 0.1.
  ShardVertex clipped[4];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    const ShardVertex& p = placed[k];
    const ShardVertex& q = placed[(k + 1) % 3];
    const bool pIn = p.z >= 0.001f, qIn = q.z >= 0.001f;
    if (pIn) clipped[count++] = p;
    if (pIn != qIn) {
      const float r = q.z != p.z ? (0.1f - p.z) / (q.z - p.z) : (0.1f - p.z) * 999.99994f;
      clipped[count++] = {p.x + r * (q.x - p.x), p.y + r * (q.y - p.y), 0.1f, p.u + r * (q.u - p.u),
                          p.v + r * (q.v - p.v)};
    }
  }
  if (count < 3) return;
  Projected screen[4];
  for (int k = 0; k < count; ++k) {
    const float in[4] = {clipped[k].x, clipped[k].y, clipped[k].z, 1};
    float o[4] = {};
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) o[c] += in[r] * p_[r][c];
    }
    float nx = o[0], ny = o[1];
    if (o[3] != 0) nx /= o[3], ny /= o[3];
    // Screen y grows downwards, hence the flip: for h = 200, ny = 1 maps to 0 and ny = −1 to 200.
    // The unprojected z is kept because Rasterise needs 1/z.
    screen[k] = {float(w_ / 2) * (nx + 1), float(h_) - float(h_ / 2) * (ny + 1), clipped[k].z,
                 clipped[k].u, clipped[k].v};
  }
  // A fan from corner 0 makes one triangle from three corners and two from four.
  for (int k = 1; k + 1 < count; ++k) {
    const Projected* tri[3] = {&screen[0], &screen[k], &screen[k + 1]};
    auto all = [&](auto test) { return test(*tri[0]) && test(*tri[1]) && test(*tri[2]); };
    // Rejects only triangles with all corners beyond the same border; others may still cross the
    // view and are cut in Rasterise.
    if (all([](const Projected& p) { return p.x < 0; }) ||
        all([&](const Projected& p) { return p.x >= float(w_); }) ||
        all([](const Projected& p) { return p.y < 0; }) ||
        all([&](const Projected& p) { return p.y >= float(h_); })) {
      continue;
    }
    Rasterise(d, *tri[0], *tri[1], *tri[2]);
  }
}

void CShardRenderer::Rasterise(const View& d, const Projected& a, const Projected& b,
                               const Projected& c) {
  struct V {
    double x, y, iz, uz, vz;
  };
  const double tw1 = w_ - 1, th1 = h_ - 1;
  auto make = [&](const Projected& p) {
    const double iz = 1.0 / double(p.z);
    // 1/z, u/z and v/z vary linearly across the screen while u and v do not, so these are
    // interpolated and divided back per pixel.
    return V{double(p.x) + 0.5, double(p.y) + 0.5, iz, tw1 * p.u * iz, th1 * p.v * iz};
  };
  V v[3] = {make(a), make(b), make(c)};
  const double dx1 = v[1].x - v[0].x, dy1 = v[1].y - v[0].y;
  const double dx2 = v[2].x - v[0].x, dy2 = v[2].y - v[0].y;
  const double det = dx1 * dy2 - dx2 * dy1;
  // A triangle seen edge-on has no area and no gradients. The sign of det is not tested, so shards
  // show from both sides.
  if (det == 0 || !std::isfinite(det)) return;
  auto gradient = [&](double V::*f, double& ddx, double& ddy) {
    const double d1 = v[1].*f - v[0].*f, d2 = v[2].*f - v[0].*f;
    ddx = (d1 * dy2 - d2 * dy1) / det;
    ddy = (d2 * dx1 - d1 * dx2) / det;
  };
  double izX, izY, uzX, uzY, vzX, vzY;
  gradient(&V::iz, izX, izY);
  gradient(&V::uz, uzX, uzY);
  gradient(&V::vz, vzX, vzY);
  // The gradients and this anchor use the corners in their given order, so both must be taken
  // before the sort.
  const V origin = v[0];
  std::sort(v, v + 3, [](const V& p, const V& q) { return p.y < q.y; });
  auto edgeX = [](const V& p, const V& q, double y) {
    return q.y == p.y ? p.x : p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
  };
  const double limit = double(INT32_MAX);
  // Clamped before the cast, as converting an out-of-range double to an integer is undefined.
  auto row = [&](double y) { return int64_t(std::floor(std::clamp(y, -limit, limit))); };
  const int64_t top = row(v[0].y), middle = row(v[1].y), bottom = row(v[2].y);
  const int64_t first = std::max<int64_t>(top, 0), last = std::min<int64_t>(bottom, h_);
  // The bottom row is excluded, so triangles stacked at a shared row do not both draw it.
  for (int64_t y = first; y < last; ++y) {
    const double yy = double(y);
    const double xl = edgeX(v[0], v[2], yy);
    // The long edge v0-v2 bounds every row; the other side changes from the upper to the lower
    // short edge at the middle corner.
    const double xs = y < middle ? edgeX(v[0], v[1], yy) : edgeX(v[1], v[2], yy);
    // The half added to every vertex makes the integer part the nearest pixel.
    const double lo = std::clamp(std::floor(std::min(xl, xs)), -limit, limit);
    const double hi = std::clamp(std::floor(std::max(xl, xs)), -limit, limit);
    const int64_t x0 = std::max<int64_t>(int64_t(lo), 0);
    const int64_t x1 = std::min<int64_t>(int64_t(hi), w_ - 1);
    float* depthRow = &depth_[size_t(y) * size_t(w_)];
    uint8_t* out = d.Row(int32_t(y));
    for (int64_t x = x0; x <= x1; ++x) {
      const double ox = double(x) - origin.x, oy = yy - origin.y;
      const double iz = origin.iz + izX * ox + izY * oy;
      // Compared as stored, so a pixel at the depth already there is not drawn again.
      const float stored = float(iz);
      // A larger 1/z is nearer: z = 500 stores 0.002 and covers 0.001 from z = 1000. As the buffer
      // starts at 0, only positive values pass, which also keeps the divisions below from meeting
      // 0.
      if (!(depthRow[x] < stored)) continue;
      depthRow[x] = stored;
      const double u = (origin.uz + uzX * ox + uzY * oy) / iz;
      const double vv = (origin.vz + vzX * ox + vzY * oy) / iz;
      // Pixels on the rim can lie slightly outside the triangle, so the coordinates are held
      // within the texture.
      const int32_t tx = int32_t(std::clamp(std::round(u), 0.0, tw1));
      const int32_t ty = int32_t(std::clamp(std::round(vv), 0.0, th1));
      std::memmove(out + 3 * x, texture_.Pixel(tx, ty), 3);
    }
  }
}

}  // namespace pixelblender
