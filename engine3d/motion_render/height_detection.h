// The height grid of one polygon model: its upward-facing triangles of the meshes flagged for
// height detection, in a 128 x 128 grid over their XZ bounds, for the ground height under a
// point and the first triangle a picking segment meets. Model coordinates throughout: the
// caller moves a query into the model's space (an instance subtracts its position).
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/motion_render/floor_grid.h"
#include "foundation/math_kit.h"

namespace teskengine {

struct HeightTriangle {
  math::Vector3 points[3]{};
  float edgeLines[3][3]{};
  float plane[4]{};
  bool Contains(float x, float z) const;
};

class CHeightDetection final : public IHeightDetection {
 public:
  // Clear, then the triangles of the flagged meshes and the grid. False (nothing valid, no
  // cells) for null data, a null mesh or a corner outside the position list.
  bool Create(CCachedResource* polyData) override;
  // The triangle is kept when it faces up (normal Y above 0).
  bool AddTriangle(const math::Vector3& p0, const math::Vector3& p1, const math::Vector3& p2);
  // The grid over the triangles added so far; valid afterwards.
  void Build();
  void Clear() override;
  bool GetHeight(float& out, float x, float z) override;
  bool IntersectRay(const math::Vector3& p0, const math::Vector3& p1, const math::Matrix& m,
                    math::Vector3& hit) override;

  bool valid = false;
  std::vector<HeightTriangle> triangles;
  std::vector<std::vector<int32_t>> cells;
  FloorGrid grid;
};

}  // namespace teskengine
