// The cell arithmetic shared by the detect-polygon map and the height detection: the walk over a
// model's flagged triangles, a grid of width x depth cells over the XZ bounds of the triangles and
// its cell fill, the cell of a point, the clamped cell range of a box, and the picking walk's cell
// and triangle tests. A query coordinate that is not
// a finite number is off the grid; every cell index is clamped before it becomes an integer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/math_kit.h"

namespace teskengine {

class CPolyData;
class CPolyMesh;

// Hands `take` the three corner positions of every face of the meshes whose `flag` is set, mesh
// by mesh and face by face. False at the first null mesh or corner outside the position list;
// the faces before it were handed over.
bool ForEachFlaggedTriangle(const CPolyData& data, bool CPolyMesh::*flag,
                            const std::function<void(const math::Vector3 (&corners)[3])>& take);

inline constexpr float kLargestFloat = 3.4028235e38f;

struct FloorGrid {
  float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
  int32_t width = 128, depth = 128;
};

// The cell column (or row) of coordinate v over [lo, hi] with n cells, truncated toward zero:
// (v - lo) x n / (hi - lo) when `divide`, else (v - lo) x n x (1 / (hi - lo)). -1 stands for any
// value below the grid, n for any at or beyond its end; false for a value that is not a number.
bool CellCoord(float v, float lo, float hi, int32_t n, bool divide, int32_t& out);

// The cell of a point by the dividing form; false when off the grid.
bool CellOfPoint(const FloorGrid& grid, float x, float z, int32_t& ix, int32_t& iz);

struct CellRange {
  int32_t x1 = 0, x2 = -1, z1 = 0, z2 = -1;
};

// The XZ box of points, empty (lowest above highest) until the first one.
struct XZBounds {
  float minX = kLargestFloat, maxX = -kLargestFloat, minZ = kLargestFloat, maxZ = -kLargestFloat;
  void Add(const math::Vector3& v) {
    minX = v.x < minX ? v.x : minX;
    maxX = v.x > maxX ? v.x : maxX;
    minZ = v.z < minZ ? v.z : minZ;
    maxZ = v.z > maxZ ? v.z : maxZ;
  }
  void Add(const math::Vector3 (&corners)[3]) {
    for (const math::Vector3& v : corners) Add(v);
  }
};

// The cell range of the box [x1, x2] x [z1, z2] by the reciprocal form, clamped to the grid;
// false when the box lies off the grid (or a corner is not a number).
bool CellRangeOf(const FloorGrid& grid, float x1, float x2, float z1, float z2, CellRange& out);
// The same, each end clamped to the grid without the off-grid test (the cell fills).
CellRange ClampedCellRange(const FloorGrid& grid, float x1, float x2, float z1, float z2);

// Files triangle `index` in every cell of its XZ box's clamped range, widened by `margin` cells
// on each side within the grid (a box off the grid is widened from the empty range's ends). `cells` holds cell (ix, iz) at ix + width x iz.
void AddToCells(const FloorGrid& grid, std::vector<std::vector<int32_t>>& cells,
                const XZBounds& box, int32_t margin, int32_t index);

// Fits the grid's bounds to the XZ box of every triangle's corners (the `corners` member of T)
// and files each triangle by its number in the cells its own box covers, `margin` cells wider.
// Nothing changes for no triangles.
template <class T>
void FillGridCells(FloorGrid& grid, std::vector<std::vector<int32_t>>& cells,
                   const std::vector<T>& triangles, const math::Vector3 (T::*corners)[3],
                   int32_t margin) {
  if (triangles.empty()) return;
  XZBounds all;
  for (const T& t : triangles) all.Add(t.*corners);
  grid.minX = all.minX;
  grid.maxX = all.maxX;
  grid.minZ = all.minZ;
  grid.maxZ = all.maxZ;
  cells.assign(size_t(grid.width) * size_t(grid.depth), {});
  for (size_t i = 0; i < triangles.size(); ++i) {
    XZBounds box;
    box.Add(triangles[i].*corners);
    AddToCells(grid, cells, box, margin, int32_t(i));
  }
}

// Whether the XZ projection of the segment meets one of the four sides of cell (ix, iz).
bool SegmentTouchesCell(const FloorGrid& grid, int32_t ix, int32_t iz, const math::Vector3& p0,
                        const math::Vector3& p1);

// Every distinct triangle registered in a cell the segment's XZ projection meets, in ascending
// order; empty when the segment's box lies off the grid. `cells` holds cell (ix, iz) at
// ix + width x iz.
std::vector<int32_t> TrianglesAlongSegment(const FloorGrid& grid,
                                           const std::vector<std::vector<int32_t>>& cells,
                                           const math::Vector3& p0, const math::Vector3& p1);

// The picking hit of one triangle (corners, unit normal and offset of its plane): when the
// segment crosses the plane within its length inside the triangle and the crossing's depth under
// m (z', divided by w unless w is 0 or 1) is below `best`, both are updated.
void PickTriangle(const math::Vector3 corners[3], const float plane[4], const math::Vector3& p0,
                  const math::Vector3& p1, const math::Matrix& m, float& best,
                  math::Vector3& hit);

// The plane of the triangle: the unit normal of cross(p1 - p0, p2 - p1) (zero for a length of
// exactly 0) and d = -(n . p0).
void TrianglePlane(const math::Vector3& p0, const math::Vector3& p1, const math::Vector3& p2,
                   float plane[4]);
// The XZ line of the edge from a to b: a.z - b.z, b.x - a.x, a.x b.z - b.x a.z.
void EdgeLine(const math::Vector3& a, const math::Vector3& b, float line[3]);

inline math::Vector3 Vec3Sub(const math::Vector3& a, const math::Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline math::Vector3 Vec3Cross(const math::Vector3& a, const math::Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vec3Dot(const math::Vector3& a, const math::Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace teskengine
