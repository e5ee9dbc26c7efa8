// Grid cells and the picking tests of the floor maps (floor_grid.h).
#include "engine3d/motion_render/floor_grid.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/model/poly_mesh.h"

namespace teskengine {
namespace {

// Both values between 0 and den inclusive (den not 0), without dividing.
bool Within(float v, float den) { return den > 0.0f ? v >= 0.0f && v <= den : v <= 0.0f && v >= den; }

}  // namespace

// With lo 0, hi 256 and 128 cells, v = 5 gives 2.5 and column 2, v = -2 the mark -1 and v = 256
// the mark 128. The dividing and the reciprocal form can round differently at a cell border, so
// callers that must agree on a cell have to use the same one.
bool CellCoord(float v, float lo, float hi, int32_t n, bool divide, int32_t& out) {
  const float f = divide ? (v - lo) * float(n) / (hi - lo) : (v - lo) * float(n) * (1.0f / (hi - lo));
  // Besides a NaN coordinate this catches v == lo over bounds of zero width. `out` keeps its old
  // value.
  if (std::isnan(f)) return false;
  // The limits are tested while f is still a float, because converting a value beyond the int
  // range is undefined.
  if (f <= -1.0f) {
    out = -1;
  } else if (f >= float(n)) {
    out = n;
  } else {
    out = int32_t(f);  // toward zero: (-1, 0) becomes column 0
  }
  return true;
}

bool CellOfPoint(const FloorGrid& grid, float x, float z, int32_t& ix, int32_t& iz) {
  if (!CellCoord(x, grid.minX, grid.maxX, grid.width, true, ix) ||
      !CellCoord(z, grid.minZ, grid.maxZ, grid.depth, true, iz))
    return false;
  // The marks -1 and width (or depth) fail here, so a caller that got true may index the cells
  // directly.
  return ix >= 0 && ix < grid.width && iz >= 0 && iz < grid.depth;
}

bool CellRangeOf(const FloorGrid& grid, float x1, float x2, float z1, float z2, CellRange& out) {
  CellRange r;
  if (!CellCoord(x1, grid.minX, grid.maxX, grid.width, false, r.x1) ||
      !CellCoord(x2, grid.minX, grid.maxX, grid.width, false, r.x2) ||
      !CellCoord(z1, grid.minZ, grid.maxZ, grid.depth, false, r.z1) ||
      !CellCoord(z2, grid.minZ, grid.maxZ, grid.depth, false, r.z2))
    return false;
  // Tested on the raw marks, before clamping: with 128 columns a box past the right end has x1 =
  // 128 and is refused, while one over columns 120 to 128 is cut to 120 to 127.
  if (r.x1 >= grid.width || r.x2 < 0 || r.z1 >= grid.depth || r.z2 < 0) return false;
  r.x1 = std::max(r.x1, 0);
  r.z1 = std::max(r.z1, 0);
  r.x2 = std::min(r.x2, grid.width - 1);
  r.z2 = std::min(r.z2, grid.depth - 1);
  out = r;
  return true;
}

CellRange ClampedCellRange(const FloorGrid& grid, float x1, float x2, float z1, float z2) {
  CellRange r;
  int32_t v[4] = {0, 0, 0, 0};
  const bool ok = CellCoord(x1, grid.minX, grid.maxX, grid.width, false, v[0]) &&
                  CellCoord(x2, grid.minX, grid.maxX, grid.width, false, v[1]) &&
                  CellCoord(z1, grid.minZ, grid.maxZ, grid.depth, false, v[2]) &&
                  CellCoord(z2, grid.minZ, grid.maxZ, grid.depth, false, v[3]);
  if (!ok) return r;  // empty range
  // A triangle that reaches the grid's own maximum can get the mark n; the clamp files it in the
  // last cell.
  r.x1 = std::clamp(v[0], 0, grid.width - 1);
  r.x2 = std::clamp(v[1], 0, grid.width - 1);
  r.z1 = std::clamp(v[2], 0, grid.depth - 1);
  r.z2 = std::clamp(v[3], 0, grid.depth - 1);
  return r;
}

bool ForEachFlaggedTriangle(const CPolyData& data, bool CPolyMesh::*flag,
                            const std::function<void(const math::Vector3 (&corners)[3])>& take) {
  const int64_t count = int64_t(data.positions.size());
  for (const auto& mesh : data.meshes) {
    // Tested ahead of the flag, which cannot be read from a null mesh, so a null entry ends the
    // walk even among unflagged meshes.
    if (mesh == nullptr) return false;
    if (!((*mesh).*flag)) continue;
    for (const CPolyFace& face : mesh->faces) {
      math::Vector3 p[3];
      for (int k = 0; k < 3; ++k) {
        const int32_t index = face.corners[k].positionIndex;
        // All three corners pass this test before `take` runs, so it is not handed a half-filled
        // triangle.
        if (index < 0 || index >= count) return false;
        const PolyPosition& pos = data.positions[size_t(index)];
        p[k] = {pos.x, pos.y, pos.z};
      }
      take(p);
    }
  }
  return true;
}

void AddToCells(const FloorGrid& grid, std::vector<std::vector<int32_t>>& cells,
                const XZBounds& box, int32_t margin, int32_t index) {
  CellRange r = ClampedCellRange(grid, box.minX, box.maxX, box.minZ, box.maxZ);
  // Widened after the clamp and cut to the grid again: columns 0 to 3 with a margin of 1 become 0
  // to 4.
  r.x1 = std::max(0, r.x1 - margin);
  r.z1 = std::max(0, r.z1 - margin);
  r.x2 = std::min(grid.width - 1, r.x2 + margin);
  r.z2 = std::min(grid.depth - 1, r.z2 + margin);
  for (int32_t iz = r.z1; iz <= r.z2; ++iz) {
    for (int32_t ix = r.x1; ix <= r.x2; ++ix) {
      cells[size_t(ix) + size_t(grid.width) * size_t(iz)].push_back(index);
    }
  }
}

bool SegmentTouchesCell(const FloorGrid& grid, int32_t ix, int32_t iz, const math::Vector3& p0,
                        const math::Vector3& p1) {
  const float sx = grid.maxX - grid.minX, sz = grid.maxZ - grid.minZ;
  const float x0 = grid.minX + float(ix) * sx / float(grid.width);
  const float x1 = grid.minX + float(ix + 1) * sx / float(grid.width);
  const float z0 = grid.minZ + float(iz) * sz / float(grid.depth);
  const float z1 = grid.minZ + float(iz + 1) * sz / float(grid.depth);
  struct Side {
    float qx, qz, ex, ez;
  };
  const Side sides[4] = {{x0, z0, 0.0f, z1 - z0},
                         {x0, z0, x1 - x0, 0.0f},
                         {x0, z1, x1 - x0, 0.0f},
                         {x1, z0, 0.0f, z1 - z0}};
  const float segX = p1.x - p0.x, segZ = p1.z - p0.z;
  for (const Side& side : sides) {
    const float rx = p0.x - side.qx, rz = p0.z - side.qz;
    // den is the XZ cross product of segment and side, 0 when they are parallel; t / den is then
    // the place along the segment and u / den the place along the side. For the side (0, 0) to (0,
    // 2) and the segment (-1, 1) to (1, 1), den is 4 and t and u are 2: they cross in the middle
    // of both.
    const float den = side.ez * segX - side.ex * segZ;
    if (den == 0.0f) continue;
    const float t = rz * side.ex - rx * side.ez;
    const float u = rz * segX - rx * segZ;
    if (Within(t, den) && Within(u, den)) return true;
  }
  return false;
}

std::vector<int32_t> TrianglesAlongSegment(const FloorGrid& grid,
                                           const std::vector<std::vector<int32_t>>& cells,
                                           const math::Vector3& p0, const math::Vector3& p1) {
  std::vector<int32_t> found;
  CellRange range;
  if (cells.empty() ||
      !CellRangeOf(grid, std::min(p0.x, p1.x), std::max(p0.x, p1.x), std::min(p0.z, p1.z),
                   std::max(p0.z, p1.z), range)) {
    return found;
  }
  for (int32_t iz = range.z1; iz <= range.z2; ++iz) {
    for (int32_t ix = range.x1; ix <= range.x2; ++ix) {
      if (!SegmentTouchesCell(grid, ix, iz, p0, p1)) continue;
      const auto& cell = cells[size_t(ix) + size_t(grid.width) * size_t(iz)];
      found.insert(found.end(), cell.begin(), cell.end());
    }
  }
  // A triangle spanning several cells was collected once for each; unique removes only adjacent
  // equals, so the sort has to come first.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void PickTriangle(const math::Vector3 corners[3], const float plane[4], const math::Vector3& p0,
                  const math::Vector3& p1, const math::Matrix& m, float& best,
                  math::Vector3& hit) {
  const math::Vector3 n{plane[0], plane[1], plane[2]};
  const math::Vector3 dir = Vec3Sub(p1, p0);
  const float den = Vec3Dot(n, dir);
  if (den == 0.0f) return;
  // Solves n . (p0 + t dir) + d = 0. For a floor at height 2 (normal Y 1, d -2) and a segment from
  // Y 10 down to Y 0, den is -10 and t is 0.8, which puts the hit at Y 2. The sign of den is not
  // tested, so a segment from below hits too.
  const float t = (-plane[3] - Vec3Dot(n, p0)) / den;
  // The negated form also refuses a t that is NaN.
  if (!(t >= 0.0f && t <= 1.0f)) return;
  const math::Vector3 h{p0.x + t * dir.x, p0.y + t * dir.y, p0.z + t * dir.z};
  for (int i = 0; i < 3; ++i) {
    const math::Vector3 a = Vec3Sub(corners[i], h), b = Vec3Sub(corners[(i + 1) % 3], h);
    // The crossing is inside when it lies on the inner side of each edge, seen along the normal; a
    // point on an edge counts. This needs a normal made with the same corner order, as
    // TrianglePlane does.
    if (!(Vec3Dot(n, Vec3Cross(a, b)) >= 0.0f)) return;
  }
  float z = h.x * m.m[2] + h.y * m.m[6] + h.z * m.m[10] + m.m[14];
  const float w = h.x * m.m[3] + h.y * m.m[7] + h.z * m.m[11] + m.m[15];
  if (w != 1.0f && w != 0.0f) z /= w;
  // The strict comparison keeps the earlier triangle at equal depth.
  if (z < best) {
    best = z;
    hit = h;
  }
}

void TrianglePlane(const math::Vector3& p0, const math::Vector3& p1, const math::Vector3& p2,
                   float plane[4]) {
  // p2 - p1 gives the same cross product as p2 - p0. The corners (0, 0, 0), (0, 0, 1), (1, 0, 0)
  // give the normal (0, 1, 0), so this winding faces up.
  math::Vector3 n = Vec3Cross(Vec3Sub(p1, p0), Vec3Sub(p2, p1));
  const float length = std::sqrt(Vec3Dot(n, n));
  if (length == 0.0f) {
    n = {0.0f, 0.0f, 0.0f};
  } else {
    n = {n.x / length, n.y / length, n.z / length};
  }
  plane[0] = n.x;
  plane[1] = n.y;
  plane[2] = n.z;
  plane[3] = -Vec3Dot(n, p0);
}

void EdgeLine(const math::Vector3& a, const math::Vector3& b, float line[3]) {
  // The value a x + b z + c is below 0 inside an upward-facing triangle: the edge (0, 0) to (0, 1)
  // in XZ gives the line (-1, 0, 0), which is -0.25 at x = 0.25.
  line[0] = a.z - b.z;
  line[1] = b.x - a.x;
  line[2] = a.x * b.z - b.x * a.z;
}

}  // namespace teskengine
