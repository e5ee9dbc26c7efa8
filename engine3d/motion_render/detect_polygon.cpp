// The detect-polygon map (detect_polygon.h).
#include "engine3d/motion_render/detect_polygon.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/camera.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/motion_render/collision_shape.h"

namespace teskengine {
namespace {

// Turns collision triangles that face upward into a walkable map and answers questions about it,
// mostly in the x/z plane. Create gathers the triangles, files their indexes into grid cells and
// links those that share an edge; an edge left without a neighbour is a wall. Height and wall
// queries look through the cells they touch, while the path search follows the neighbour links and
// smooths its route against the walls. Cells, neighbours and parents are indexes into polygons, so
// that vector must keep its order after Create. Search costs live in the triangles, so a new
// search overwrites the last.
constexpr float kThird = 0.33333334f;
constexpr float kLinkDistance = 0.001f;  // squared 3D distance of matching edge ends

float Distance2(const math::Vector3& a, const math::Vector3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

bool Finite(const math::Vector3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A kept triangle has a plane that answers heights: an upward unit normal and finite corners.
bool Usable(const CDetectPolygon& p) {
  return p.plane[1] > 0.0f && std::isfinite(p.plane[3]) && Finite(p.vertices[0]) &&
         Finite(p.vertices[1]) && Finite(p.vertices[2]);
}

math::Vector3 Inward(const math::Vector3& a, const math::Vector3& b) {
  // The edge is turned a quarter turn in x/z, so the side depends on passing the ends in winding
  // order: a = (0,0,0), b = (0,0,2) gives (1,0,0), and swapped ends give (-1,0,0).
  math::Vector3 n{b.z - a.z, 0.0f, -(b.x - a.x)};
  Vector3Normalize(&n, &n);
  return n;
}

}  // namespace

// ---- CDetectPolygon

void CDetectPolygon::Set(const math::Vector3& p0, const math::Vector3& p1,
                         const math::Vector3& p2) {
  vertices[0] = p0;
  vertices[1] = p1;
  vertices[2] = p2;
  for (int i = 0; i < 3; ++i) EdgeLine(vertices[i], vertices[(i + 1) % 3], edgeLines[i]);
  TrianglePlane(p0, p1, p2, plane);
  centre = {(p0.x + p1.x + p2.x) * kThird, (p0.y + p1.y + p2.y) * kThird,
            (p0.z + p1.z + p2.z) * kThird};
}

// Height plays no part. A point on an edge line counts as inside, so two triangles can both claim
// a point on their shared edge.
bool CDetectPolygon::Contains(float x, float z) const {
  for (const float* e : edgeLines) {
    if (e[0] * x + e[1] * z + e[2] > 0.0f) return false;
  }
  return true;
}

void CDetectPolygon::UpdateVisibility(const CViewPyramid& pyramid) {
  visible = pyramid.IsInside(vertices[0]) || pyramid.IsInside(vertices[1]) ||
            pyramid.IsInside(vertices[2]);
}

// ---- CDetectPolygonList

bool CDetectPolygonList::AddTriangle(const math::Vector3& p0, const math::Vector3& p1,
                                     const math::Vector3& p2) {
  float plane[4];
  TrianglePlane(p0, p1, p2, plane);
  // Drops triangles that face down or stand upright, and also those whose plane is NaN, which a
  // plain <= 0 test would let through.
  if (!(plane[1] > 0.0f)) return false;
  CDetectPolygon polygon;
  polygon.Set(p0, p1, p2);
  polygons.push_back(polygon);
  return true;
}

bool CDetectPolygonList::Create(CCachedResource* resource, const math::Vector3& offset) {
  // Cleared before the type check, so a resource of the wrong type leaves the list empty rather
  // than stale.
  polygons.clear();
  auto* data = dynamic_cast<CPolyData*>(resource);
  if (data == nullptr) return false;
  auto take = [this, &offset](const math::Vector3 (&p)[3]) {
    math::Vector3 moved[3];
    for (int k = 0; k < 3; ++k) moved[k] = {p[k].x + offset.x, p[k].y + offset.y, p[k].z + offset.z};
    AddTriangle(moved[0], moved[1], moved[2]);
  };
  return ForEachFlaggedTriangle(*data, &CPolyMesh::collision, take);
}

void CDetectPolygonList::GetBounds(float& minX, float& maxX, float& minZ, float& maxZ) const {
  XZBounds box;
  for (const CDetectPolygon& p : polygons) box.Add(p.vertices);
  minX = box.minX;
  maxX = box.maxX;
  minZ = box.minZ;
  maxZ = box.maxZ;
}

// ---- CDetectPolygonMap: building

bool CDetectPolygonMap::Create(const std::vector<const IDetectPolygonList*>& lists) {
  std::vector<const CDetectPolygonList*> own;
  for (const IDetectPolygonList* list : lists) {
    if (auto* mine = dynamic_cast<const CDetectPolygonList*>(list)) own.push_back(mine);
  }
  return Create(own);
}

bool CDetectPolygonMap::Create(const std::vector<const CDetectPolygonList*>& lists) {
  Clear();
  for (const CDetectPolygonList* list : lists) {
    if (list == nullptr) continue;
    for (const CDetectPolygon& p : list->polygons) {
      // A triangle without an upward plane (zero area, or not finite) has no height to give.
      if (Usable(p)) polygons.push_back(p);
    }
  }
  // An empty map is valid: with no cells, heights read 0 and polygon lookups give -1.
  if (polygons.empty()) return true;
  // Each triangle also goes into the ring of cells around its own box.
  FillGridCells(grid, cells, polygons, &CDetectPolygon::vertices, 1);
  LinkNeighbours();
  return true;
}

void CDetectPolygonMap::LinkNeighbours() {
  for (CDetectPolygon& p : polygons) p.neighbours[0] = p.neighbours[1] = p.neighbours[2] = -1;
  for (const std::vector<int32_t>& cell : cells) {
    for (size_t i = 0; i < cell.size(); ++i) {
      CDetectPolygon& a = polygons[size_t(cell[i])];
      for (size_t j = i + 1; j < cell.size(); ++j) {
        CDetectPolygon& b = polygons[size_t(cell[j])];
        for (int k = 0; k < 3; ++k) {
          if (a.neighbours[k] != -1) continue;
          const math::Vector3& a0 = a.vertices[k];
          const math::Vector3& a1 = a.vertices[(k + 1) % 3];
          for (int l = 0; l < 3; ++l) {
            const math::Vector3& b0 = b.vertices[l];
            const math::Vector3& b1 = b.vertices[(l + 1) % 3];
            // Triangles wound alike run a shared edge in opposite directions, but equal directions
            // match as well. Height counts here: an edge 0.03 higher still links (0.0009), one
            // 0.04 higher does not (0.0016).
            const bool same = Distance2(a0, b0) <= kLinkDistance && Distance2(a1, b1) <= kLinkDistance;
            const bool opposite =
                Distance2(a0, b1) <= kLinkDistance && Distance2(a1, b0) <= kLinkDistance;
            if (same || opposite) {
              a.neighbours[k] = cell[j];
              b.neighbours[l] = cell[i];
            }
          }
        }
      }
    }
  }
}

void CDetectPolygonMap::Clear() {
  cells.clear();
  polygons.clear();
  grid.minX = grid.maxX = grid.minZ = grid.maxZ = 0.0f;
}

std::vector<int32_t> CDetectPolygonMap::Candidates(const CellRange& r) const {
  std::vector<int32_t> out;
  for (int32_t iz = r.z1; iz <= r.z2; ++iz) {
    for (int32_t ix = r.x1; ix <= r.x2; ++ix) {
      const auto& cell = cells[size_t(ix) + size_t(grid.width) * size_t(iz)];
      out.insert(out.end(), cell.begin(), cell.end());
    }
  }
  // A triangle can sit in several cells, so duplicates are removed. Ascending indexes also fix the
  // visiting order, which matters in PushOutFromWalls, where each push moves the point that the
  // next edge sees.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// ---- queries

float CDetectPolygonMap::GetHeight(float x, float z) {
  int32_t ix = 0, iz = 0;
  if (cells.empty() || !CellOfPoint(grid, x, z, ix, iz)) return 0.0f;
  const size_t index = size_t(ix) + size_t(grid.width) * size_t(iz);
  if (index >= cells.size()) return 0.0f;
  float best = -kLargestFloat;
  for (int32_t i : cells[index]) {
    const CDetectPolygon& p = polygons[size_t(i)];
    if (!p.Contains(x, z)) continue;
    // Solves the plane equation for y and keeps the highest floor at this spot: plane (0, 1, 0,
    // -2) gives 2.
    best = std::max(best, (-p.plane[0] * x - p.plane[2] * z - p.plane[3]) / p.plane[1]);
  }
  // 0 also stands for no floor, so a caller cannot tell that from a floor at height 0.
  return best == -kLargestFloat ? 0.0f : best;
}

int32_t CDetectPolygonMap::FindPolygonAt(float x, float z) const {
  int32_t ix = 0, iz = 0;
  if (cells.empty() || !CellOfPoint(grid, x, z, ix, iz)) return -1;
  for (int32_t i : cells[size_t(ix) + size_t(grid.width) * size_t(iz)]) {
    // The first match in the cell's order wins; where floors lie above each other, their heights
    // are not compared.
    if (polygons[size_t(i)].Contains(x, z)) return i;
  }
  return -1;
}

// result is written only when the move crosses a wall; otherwise it keeps the caller's value, so
// it must be set beforehand.
void CDetectPolygonMap::ClipMoveByWalls(const math::Vector3& start, const math::Vector3& end,
                                        math::Vector3& result, float r) {
  if (cells.empty()) return;
  CellRange range;
  if (!CellRangeOf(grid, std::min(start.x, end.x) - r, std::max(start.x, end.x) + r,
                   std::min(start.z, end.z) - r, std::max(start.z, end.z) + r, range))
    return;
  float best = kLargestFloat;
  const float dxm = end.x - start.x, dzm = end.z - start.z;
  for (int32_t i : Candidates(range)) {
    const CDetectPolygon& p = polygons[size_t(i)];
    for (int e = 0; e < 3; ++e) {
      if (p.neighbours[e] != -1) continue;
      const math::Vector3& a = p.vertices[e];
      const math::Vector3& b = p.vertices[(e + 1) % 3];
      const float dxe = b.x - a.x, dze = b.z - a.z;
      const float den = dxm * dze - dzm * dxe;
      if (den == 0.0f) continue;
      // Solves start + t x move = a + u x edge. For a move from (0,0) to (4,0) in x/z and a wall
      // from (2,1) to (2,-1), den = -8, t = u = 0.5 and the hit is (2,0); with r = 0.25 the result
      // is (1.75,0).
      const float t = ((start.z - a.z) * dxe - (start.x - a.x) * dze) / den;
      const float u = ((start.z - a.z) * dxm - (start.x - a.x) * dzm) / den;
      if (!(t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f)) continue;
      const float hx = start.x + t * dxm, hz = start.z + t * dzm;
      const float d = (hx - start.x) * (hx - start.x) + (hz - start.z) * (hz - start.z);
      if (best > d) {
        best = d;
        const math::Vector3 n = Inward(a, b);
        result = {hx + n.x * r, 0.0f, hz + n.z * r};
      }
    }
  }
}

// Each push changes pt at once and sets its y to 0, so later edges test the moved point, while the
// candidates stay those around the original position.
void CDetectPolygonMap::PushOutFromWalls(math::Vector3& pt, float r) {
  if (cells.empty()) return;
  CellRange range;
  if (!CellRangeOf(grid, pt.x - r, pt.x + r, pt.z - r, pt.z + r, range)) return;
  const float r2 = r * r;
  auto corner = [&](const math::Vector3& c) {
    const float dx = pt.x - c.x, dz = pt.z - c.z;
    if (r2 >= dx * dx + dz * dz) {
      math::Vector3 v{dx, 0.0f, dz};
      Vector3Normalize(&v, &v);
      pt = {c.x + v.x * r, 0.0f, c.z + v.z * r};
    }
  };
  for (int32_t i : Candidates(range)) {
    const CDetectPolygon& p = polygons[size_t(i)];
    for (int e = 0; e < 3; ++e) {
      if (p.neighbours[e] != -1) continue;
      const math::Vector3& a = p.vertices[e];
      const math::Vector3& b = p.vertices[(e + 1) % 3];
      const float dx = b.x - a.x, dz = b.z - a.z;
      const float len = dx * dx + dz * dz;
      if (len != 0.0f) {
        // t places the foot of pt on the wall; outside 0..1 only the corners below can push. For a
        // wall from (0,0) to (0,4) in x/z, pt (0.1,1) and r = 0.5, t = 4/16 = 0.25 and pt moves to
        // (0.5,1).
        const float t = ((pt.x - a.x) * dx + (pt.z - a.z) * dz) / len;
        if (t >= 0.0f && t <= 1.0f) {
          const float cx = a.x + t * dx, cz = a.z + t * dz;
          if (r2 >= (cx - pt.x) * (cx - pt.x) + (cz - pt.z) * (cz - pt.z)) {
            const math::Vector3 n = Inward(a, b);
            pt = {cx + n.x * r, 0.0f, cz + n.z * r};
          }
        }
      }
      corner(a);
      corner(b);
    }
  }
}

bool CDetectPolygonMap::IntersectSegment(const math::Vector3& p0, const math::Vector3& p1,
                                         const math::Matrix& m, math::Vector3& hit) {
  float best = kLargestFloat;
  for (int32_t i : TrianglesAlongSegment(grid, cells, p0, p1)) {
    const CDetectPolygon& p = polygons[size_t(i)];
    PickTriangle(p.vertices, p.plane, p0, p1, m, best, hit);
  }
  return best != kLargestFloat;
}

bool CDetectPolygonMap::GetDebugLines(std::vector<CLine>& out) {
  for (const CDetectPolygon& p : polygons) {
    for (int e = 0; e < 3; ++e) {
      const uint32_t colour = p.neighbours[e] != -1 ? kLinkColour : kWallColour;
      const math::Vector3& a = p.vertices[e];
      const math::Vector3& b = p.vertices[(e + 1) % 3];
      out.push_back({{a.x, a.y, a.z, colour}, {b.x, b.y, b.z, colour}});
    }
  }
  return true;
}

// ---- path search

bool CDetectPolygonMap::FindPath(const math::Vector3& start, const math::Vector3& goal,
                                 const CCamera& camera, const CProjection& projection) {
  const CViewPyramid pyramid(camera, projection);
  return FindPath(start, goal, pyramid);
}

bool CDetectPolygonMap::FindPath(const math::Vector3& start, const math::Vector3& goal,
                                 const CViewPyramid& pyramid) {
  // Cleared first, so a failed search leaves no old route behind.
  route.clear();
  smoothedRoute.clear();
  const int32_t s = FindPolygonAt(start.x, start.z);
  const int32_t g = FindPolygonAt(goal.x, goal.z);
  if (s < 0 || g < 0) return false;
  for (CDetectPolygon& p : polygons) p.UpdateVisibility(pyramid);
  CDetectPolygon& first = polygons[size_t(s)];
  const math::Vector3 goalCentre = polygons[size_t(g)].centre;
  // No later step can undercut a cost of 0, so the start keeps parent -1, which ends the walk back
  // from the goal.
  first.cost = 0.0f;
  first.parent = -1;
  first.estimate = Distance2(goalCentre, first.centre);
  // The open list in insertion order (the selection's tie order); membership of both sets is
  // kept per triangle, so finding a neighbour in them does not walk the lists.
  enum : uint8_t { kNowhere, kOpen, kClosed };
  std::vector<uint8_t> where(polygons.size(), kNowhere);
  std::vector<int32_t> open{s};
  where[size_t(s)] = kOpen;
  size_t closedCount = 0;
  while (true) {
    int32_t pick = -1;
    size_t pickAt = 0;
    float lowest = kLargestFloat;
    for (size_t k = 0; k < open.size(); ++k) {
      const CDetectPolygon& p = polygons[size_t(open[k])];
      // Triangles out of view may enter the open list but are never picked, so the route stays on
      // triangles with a corner in view, start and goal included.
      if (!p.visible) continue;
      if (p.cost + p.estimate < lowest) {
        lowest = p.cost + p.estimate;
        pick = open[k];
        pickAt = k;
      }
    }
    if (pick < 0) return false;
    // Tested when picked, not when found, so a cheaper way to the goal can still replace its
    // parent until then.
    if (pick == g) break;
    const CDetectPolygon& p = polygons[size_t(pick)];
    for (int e = 0; e < 3; ++e) {
      const int32_t n = p.neighbours[e];
      if (n < 0) continue;
      CDetectPolygon& next = polygons[size_t(n)];
      // Squared distances are summed, which favours short steps: two steps of 1 cost 2, one step
      // of 2 costs 4.
      const float cost = p.cost + Distance2(next.centre, p.centre);
      const uint8_t was = where[size_t(n)];
      // The cost of a triangle not yet reached may be left over from an earlier search, so its
      // membership is tested first.
      if (was != kNowhere && cost >= next.cost) continue;
      next.cost = cost;
      next.parent = pick;
      next.estimate = Distance2(goalCentre, next.centre);
      if (was == kClosed) --closedCount;
      if (was != kOpen) open.push_back(n);
      where[size_t(n)] = kOpen;
    }
    // New entries went to the end, so pickAt still points at pick. Erasing in place keeps the
    // insertion order that settles ties.
    open.erase(open.begin() + std::ptrdiff_t(pickAt));
    where[size_t(pick)] = kClosed;
    ++closedCount;
    // Empty open list, or everything closed: no way on (a broken link cannot loop).
    if (open.empty() || closedCount >= polygons.size()) return false;
  }
  route.push_back(goal);
  int32_t at = g;
  // Walks from goal to start, hence the reversal below: a path over triangles 3, 7, 9 becomes
  // start, centre 3, centre 7, centre 9, goal. The step bound ends the walk even if the parents
  // formed a loop.
  for (size_t steps = 0; at >= 0 && steps <= polygons.size(); ++steps) {
    route.push_back(polygons[size_t(at)].centre);
    at = polygons[size_t(at)].parent;
  }
  route.push_back(start);
  std::reverse(route.begin(), route.end());
  SmoothRoute();
  return true;
}

void CDetectPolygonMap::SmoothRoute() {
  if (route.empty()) return;
  std::vector<math::Vector3> out{route[0]};
  const size_t n = route.size();
  size_t i = 1;
  for (; i + 1 < n; ++i) {
    // Keeps a point only when skipping it would bring the way too near a wall. With five points
    // and only the way from 0 to 3 blocked, 1 is dropped, 2 kept and 3 dropped, leaving 0, 2, 4.
    if (IsWayBlocked(out.back(), route[i + 1])) out.push_back(route[i]);
  }
  for (; i < n; ++i) out.push_back(route[i]);
  smoothedRoute = std::move(out);
}

bool CDetectPolygonMap::IsWayBlocked(const math::Vector3& a, const math::Vector3& b) const {
  if (cells.empty()) return false;
  CellRange range;
  // 0.5 is the sum of two default capsule radii of 0.25, so the box takes in the walls that could
  // touch the way; a larger default radius needs a larger margin here.
  if (!CellRangeOf(grid, std::min(a.x, b.x) - 0.5f, std::max(a.x, b.x) + 0.5f,
                   std::min(a.z, b.z) - 0.5f, std::max(a.z, b.z) + 0.5f, range))
    return false;
  // Both axes are flattened to y = 0, so walls at other heights block as well. A wall 0.4 away
  // blocks (0.16 <= 0.25), one 0.6 away does not (0.36).
  const CCapsule way({a.x, 0.0f, a.z}, {b.x, 0.0f, b.z});
  for (int32_t i : Candidates(range)) {
    const CDetectPolygon& p = polygons[size_t(i)];
    for (int e = 0; e < 3; ++e) {
      if (p.neighbours[e] != -1) continue;
      const math::Vector3& c = p.vertices[e];
      const math::Vector3& d = p.vertices[(e + 1) % 3];
      const CCapsule wall({c.x, 0.0f, c.z}, {d.x, 0.0f, d.z});
      if (way.Intersects(wall)) return true;
    }
  }
  return false;
}

}  // namespace teskengine
