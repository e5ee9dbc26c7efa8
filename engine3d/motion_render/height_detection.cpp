// The height grid of a model (height_detection.h).
#include "engine3d/motion_render/height_detection.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/model/poly_data.h"

namespace teskengine {

// Relies on the winding of an upward-facing triangle, which AddTriangle ensures. A point on a
// shared edge belongs to both triangles, so no gap opens between them.
bool HeightTriangle::Contains(float x, float z) const {
  for (const float* e : edgeLines) {
    if (e[0] * x + e[1] * z + e[2] > 0.0f) return false;
  }
  return true;
}

bool CHeightDetection::AddTriangle(const math::Vector3& p0, const math::Vector3& p1,
                                   const math::Vector3& p2) {
  HeightTriangle t;
  TrianglePlane(p0, p1, p2, t.plane);
  // Also drops a zero or NaN normal, and keeps the later division by plane[1] in GetHeight away
  // from 0.
  if (!(t.plane[1] > 0.0f)) return false;
  // Corners that are not numbers would spread through the bounds: such a triangle has no height.
  for (const math::Vector3* p : {&p0, &p1, &p2}) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
  }
  t.points[0] = p0;
  t.points[1] = p1;
  t.points[2] = p2;
  for (int i = 0; i < 3; ++i) EdgeLine(t.points[i], t.points[(i + 1) % 3], t.edgeLines[i]);
  triangles.push_back(t);
  return true;
}

bool CHeightDetection::Create(CCachedResource* resource) {
  Clear();
  auto* data = dynamic_cast<CPolyData*>(resource);
  if (data == nullptr) return false;
  auto take = [this](const math::Vector3 (&p)[3]) { AddTriangle(p[0], p[1], p[2]); };
  // The triangles taken before a failure stay in the list, but without cells and with `valid`
  // false the queries find nothing.
  if (!ForEachFlaggedTriangle(*data, &CPolyMesh::heightDetection, take)) return false;
  Build();
  return true;
}

void CHeightDetection::Build() {
  cells.clear();
  // Set even when there are no triangles; the cells then stay empty and both queries answer false.
  valid = true;
  FillGridCells(grid, cells, triangles, &HeightTriangle::points, 0);
}

void CHeightDetection::Clear() {
  cells.clear();
  triangles.clear();
  grid.minX = grid.maxX = grid.minZ = grid.maxZ = 0.0f;
  valid = false;
}

bool CHeightDetection::GetHeight(float& out, float x, float z) {
  int32_t ix = 0, iz = 0;
  if (cells.empty() || !CellOfPoint(grid, x, z, ix, iz)) return false;
  float best = -kLargestFloat;
  for (int32_t i : cells[size_t(ix) + size_t(grid.width) * size_t(iz)]) {
    const HeightTriangle& t = triangles[size_t(i)];
    if (!t.Contains(x, z)) continue;
    // The plane equation solved for Y: normal (0, 1, 0) and d = -2 give height 2. Where triangles
    // overlap, the highest one wins.
    best = std::max(best, (-t.plane[0] * x - t.plane[2] * z - t.plane[3]) / t.plane[1]);
  }
  // The start value still standing means no triangle of the cell contains the point; `out` is left
  // as it was.
  if (best == -kLargestFloat) return false;
  out = best;
  return true;
}

bool CHeightDetection::IntersectRay(const math::Vector3& p0, const math::Vector3& p1,
                                    const math::Matrix& m, math::Vector3& hit) {
  float best = kLargestFloat;
  // The indices come in ascending order, so at equal depth the triangle added first is the hit.
  for (int32_t i : TrianglesAlongSegment(grid, cells, p0, p1)) {
    const HeightTriangle& t = triangles[size_t(i)];
    PickTriangle(t.points, t.plane, p0, p1, m, best, hit);
  }
  return best != kLargestFloat;
}

}  // namespace teskengine
