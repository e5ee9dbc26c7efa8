// The geometry the sprite kinds share: surface areas, source rectangles, the placement of position
// modes and the triangle hit test.
#include "parts/core/sprite_area.h"

#include <algorithm>
#include <cmath>

#include "parts/core/projection.h"

namespace partsengine {

namespace {

int32_t ClampToInt(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// 0, spare / 2 or spare for the first, second or third place of a three-way position.
int64_t ShareOfSpare(int32_t place, int64_t spare) {
  return place == 1 ? spare / 2 : place == 2 ? spare : 0;
}

// One edge function (s, t) at q.
float AreaEdge(const TrianglePoint& s, const TrianglePoint& t, float qx, float qy) {
  return (qy - s.y) * (s.x - t.x) + (s.x - qx) * (s.y - t.y);
}

}  // namespace

common::CRect ApplySurfaceArea(int32_t surfaceWidth, int32_t surfaceHeight,
                               const common::CRect& area) {
  if (area.width < 1 && area.height < 1) return common::CRect(0, 0, surfaceWidth, surfaceHeight);
  const int64_t x = std::max<int64_t>(area.x, 0), y = std::max<int64_t>(area.y, 0);
  const int64_t w = x + area.width > surfaceWidth ? surfaceWidth - x : area.width;
  const int64_t h = y + area.height > surfaceHeight ? surfaceHeight - y : area.height;
  return common::CRect(int32_t(x), int32_t(y), ClampToInt(w), ClampToInt(h));
}

void SetSourceRect(CPartsProjection& projection, const common::CRect& source) {
  projection.sourceRect[0] = source.x;
  projection.sourceRect[1] = source.y;
  projection.sourceRect[2] = source.width;
  projection.sourceRect[3] = source.height;
}

int64_t AlignShiftX(int32_t mode, int64_t spare) {
  return mode >= 1 && mode <= 9 ? ShareOfSpare((mode - 1) % 3, spare) : 0;
}

int64_t AlignShiftY(int32_t mode, int64_t spare) {
  return mode >= 1 && mode <= 9 ? ShareOfSpare((mode - 1) / 3, spare) : 0;
}

void OriginOffset(int32_t mode, int32_t width, int32_t height, int32_t& outX, int32_t& outY) {
  outX = ClampToInt(-AlignShiftX(mode, width));
  outY = ClampToInt(-AlignShiftY(mode, height));
}

float SnapProjected(float value) {
  if (!(std::fabs(value) < 1e9f)) return value;  // NaN, infinities and the far away stay
  const float nearest = std::nearbyint(value);
  return std::fabs(value - nearest) < 1.0f / 1024.0f ? nearest : value;
}

bool HitTestTriangle(const TrianglePoint& p, const TrianglePoint& a, const TrianglePoint& b,
                     const TrianglePoint& c) {
  if (a.x == b.x && a.x == c.x && a.y == b.y && a.y == c.y && a.z == b.z && a.z == c.z)
    return false;
  // A flat triangle (three corners on one line) has its centroid on every edge, so the sign test
  // below would take in every point of the screen: it is never hit.
  if (AreaEdge(a, b, c.x, c.y) == 0.0f) return false;
  const float third = 0.33333334f;
  const float gx = (a.x + b.x + c.x) * third, gy = (a.y + b.y + c.y) * third;
  const TrianglePoint* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
  for (const auto& edge : edges) {
    const float atPoint = AreaEdge(*edge[0], *edge[1], p.x, p.y);
    const float atCentre = AreaEdge(*edge[0], *edge[1], gx, gy);
    if (!(atPoint * atCentre >= 0.0f)) return false;
  }
  return true;
}

}  // namespace partsengine
