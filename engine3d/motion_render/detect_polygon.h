// The walkable floor of a scene: CDetectPolygon (one upward-facing triangle with its XZ edge
// lines, plane and centre), CDetectPolygonList (the floor triangles of one instance's model at
// the instance's position) and CDetectPolygonMap (all lists joined: a 128 x 128 grid of triangle
// indices over their XZ bounds, neighbour links over shared edges, open edges as walls). The map
// answers floor heights, wall clipping and push-out of a moving circle, the nearest pick of a
// segment, debug lines and the path search with its smoothed route.
//
// Links, search predecessors and grid cells are indices into the map's own triangle list, which
// only a rebuild changes; -1 marks "none" (an open edge, the start of a route).
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/motion_render/floor_grid.h"
#include "foundation/math_kit.h"

namespace teskengine {

class CViewPyramid;

struct CDetectPolygon {
  virtual ~CDetectPolygon() = default;

  // Corners, edge lines, plane and centre from the three corners; links and search fields stay.
  void Set(const math::Vector3& p0, const math::Vector3& p1, const math::Vector3& p2);
  // No edge line value above 0 (the edges count as inside).
  bool Contains(float x, float z) const;
  // Visible when a corner lies inside every plane of the pyramid.
  void UpdateVisibility(const CViewPyramid& pyramid);

  math::Vector3 vertices[3]{};
  int32_t neighbours[3] = {-1, -1, -1};  // across edge i (corner i to i + 1); -1: a wall
  float edgeLines[3][3]{};
  float plane[4]{};  // nx, ny, nz, d
  math::Vector3 centre{};
  int32_t parent = -1;
  float cost = 0.0f;
  float estimate = 0.0f;
  bool visible = false;
};

class CDetectPolygonList final : public IDetectPolygonList {
 public:
  // Drops the triangles, then takes every face of the model's meshes named "collision", moved by
  // `offset`, that faces up. False at a null mesh or a corner outside the position list (what
  // was taken stays).
  bool Create(CCachedResource* polyData, const math::Vector3& offset) override;
  // Appends the triangle when it faces up (normal Y above 0); false when dropped.
  bool AddTriangle(const math::Vector3& p0, const math::Vector3& p1, const math::Vector3& p2);
  // XZ bounds of the corners; an empty list keeps the start values (+largest, -largest).
  void GetBounds(float& minX, float& maxX, float& minZ, float& maxZ) const;

  std::vector<CDetectPolygon> polygons;
};

class CDetectPolygonMap final : public IDetectPolygonMap {
 public:
  CDetectPolygonMap() = default;

  bool Create(const std::vector<const IDetectPolygonList*>& lists) override;
  bool Create(const std::vector<const CDetectPolygonList*>& lists);
  // Empties cells and triangles, bounds to 0; the routes stay.
  void Clear();

  float GetHeight(float x, float z) override;
  // The index of the first triangle of the point's cell that contains it; -1 when none.
  int32_t FindPolygonAt(float x, float z) const;
  void ClipMoveByWalls(const math::Vector3& start, const math::Vector3& end,
                       math::Vector3& result, float radius) override;
  void PushOutFromWalls(math::Vector3& point, float radius) override;
  bool IntersectSegment(const math::Vector3& p0, const math::Vector3& p1,
                        const math::Matrix& depthMatrix, math::Vector3& hit) override;
  bool GetDebugLines(std::vector<CLine>& out) override;

  bool FindPath(const math::Vector3& start, const math::Vector3& goal, const CCamera& camera,
                const CProjection& projection) override;
  // The search over the triangles with a corner inside `pyramid`.
  bool FindPath(const math::Vector3& start, const math::Vector3& goal,
                const CViewPyramid& pyramid);
  // The route without the corners whose straight way past them comes no nearer than 0.5 to a
  // wall.
  void SmoothRoute();
  // Whether the straight XZ way from a to b passes within 0.5 (inclusive) of a wall.
  bool IsWayBlocked(const math::Vector3& a, const math::Vector3& b) const;

  std::vector<math::Vector3> GetRoute() override { return route; }
  std::vector<math::Vector3> GetSmoothedRoute() override { return smoothedRoute; }

  static constexpr uint32_t kLinkColour = 0xFF800000u;
  static constexpr uint32_t kWallColour = 0xFF00FFFFu;

  std::vector<CDetectPolygon> polygons;
  std::vector<std::vector<int32_t>> cells;  // cell (ix, iz) at ix + width x iz
  FloorGrid grid;
  std::vector<math::Vector3> route;
  std::vector<math::Vector3> smoothedRoute;

 private:
  // Every distinct triangle registered in the range's cells, in the triangle list's order.
  std::vector<int32_t> Candidates(const CellRange& range) const;
  void LinkNeighbours();
};

}  // namespace teskengine
