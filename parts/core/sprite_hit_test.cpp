// The holder's hit test: the point against the sprite exactly as it was last prepared for
// drawing (its four screen corners, depths and texture coordinates), optionally against the
// alpha of the texel under the point.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/surface.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

struct HitCorner {
  double x, y, depth, w, u, v;
};

// The projection's single-precision chain leaves corners a few millionths of a pixel off their
// intended places (109.99998 for 110); the truncations below would move such an edge by a whole
// pixel, so a coordinate that close to an integer is taken as that integer.
double HitSnap(double v) {
  if (!(std::fabs(v) < 1e9)) return v;  // NaN, infinities and the far away stay as they are
  const double nearest = double(int64_t(v < 0 ? v - 0.5 : v + 0.5));
  return std::fabs(v - nearest) < 1.0 / 1024.0 ? nearest : v;
}

double HitCross(double ax, double ay, double bx, double by) {
  return ax * by - ay * bx;
}

}  // namespace

bool CSpriteSurface::HitTest(int32_t x, int32_t y, bool alphaTest) const {
  if (sprite_ == nullptr || sprite_->GetSurface() == nullptr) return false;
  HitCorner P[4];
  for (int k = 0; k < 4; ++k) {
    const pirrow::Float4& c = sprite_->GetPixelCorner(k);
    P[k] = {
        HitSnap(c.x), HitSnap(c.y), c.z, c.w, sprite_->GetTexCoordU(k), sprite_->GetTexCoordV(k)};
  }
  // The bounding box first: it refuses most points at the least cost, and every test before the
  // texel only ever refuses, so their order does not change the answer.
  double minX = P[0].x, maxX = P[0].x, minY = P[0].y, maxY = P[0].y;
  for (int k = 1; k < 4; ++k) {
    minX = std::min(minX, P[k].x);
    maxX = std::max(maxX, P[k].x);
    minY = std::min(minY, P[k].y);
    maxY = std::max(maxY, P[k].y);
  }
  if (x < SaturateToInt(minX) || x >= SaturateToInt(maxX) || y < SaturateToInt(minY) ||
      y >= SaturateToInt(maxY))
    return false;

  bool perspective = false;
  for (int k = 1; k < 4; ++k) perspective |= std::fabs(P[k].depth - P[0].depth) >= 0.0001;
  auto ix = [&](int k) { return SaturateToInt(P[k].x); };
  auto iy = [&](int k) { return SaturateToInt(P[k].y); };
  const bool axisAligned = ix(0) == ix(2) && ix(1) == ix(3) && iy(0) == iy(1) && iy(2) == iy(3);

  // Triangle A (P0, P1, P2) and triangle B (P1, P3, P2); a quad seen from behind or flat has a
  // determinant below the threshold and is never hit.
  const double dA = HitCross(P[1].x - P[0].x, P[1].y - P[0].y, P[2].x - P[0].x, P[2].y - P[0].y);
  const double dB = HitCross(P[3].x - P[1].x, P[3].y - P[1].y, P[2].x - P[1].x, P[2].y - P[1].y);
  if (!(dA >= 0.0001) || !(dB >= 0.0001)) return false;

  const double px = x, py = y;
  // Weights of P1 and P2 in triangle A.
  const double a1 = HitCross(px - P[0].x, py - P[0].y, P[2].x - P[0].x, P[2].y - P[0].y) / dA;
  const double a2 = HitCross(P[1].x - P[0].x, P[1].y - P[0].y, px - P[0].x, py - P[0].y) / dA;
  if (!axisAligned) {
    // Weights of P2 and P1 in triangle B (P3's weight is the cross with the P1-P2 edge).
    const double b3 = HitCross(px - P[1].x, py - P[1].y, P[2].x - P[1].x, P[2].y - P[1].y) / dB;
    const double b2 = HitCross(P[3].x - P[1].x, P[3].y - P[1].y, px - P[1].x, py - P[1].y) / dB;
    const double b1 = 1.0 - b3 - b2;
    if (a1 < 0 || a2 < 0 || b1 < 0 || b2 < 0) return false;
  }
  if (!alphaTest) return true;

  const double a0 = 1.0 - a1 - a2;
  const double weights[3] = {a0, a1, a2};
  double u = 0, v = 0;
  if (!perspective) {
    for (int k = 0; k < 3; ++k) {
      u += weights[k] * P[k].u;
      v += weights[k] * P[k].v;
    }
  } else {
    double q = 0;
    for (int k = 0; k < 3; ++k) {
      const double w = P[k].w == 0.0 ? 1.0 : P[k].w;
      u += weights[k] * P[k].u / w;
      v += weights[k] * P[k].v / w;
      q += weights[k] / w;
    }
    u /= q;
    v /= q;
  }
  ISurface* s = sprite_->GetSurface();
  const int32_t W = s->GetWidth(), H = s->GetHeight();
  if (W < 1 || H < 1) return false;
  const int32_t column = std::clamp(SaturateToInt(u), 0, W - 1);
  const int32_t row = std::clamp(SaturateToInt(v), 0, H - 1);
  return s->GetPixelAddress(column, row)[3] != 0;
}

}  // namespace partsengine
