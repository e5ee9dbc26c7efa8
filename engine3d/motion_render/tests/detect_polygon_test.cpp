// The detect-polygon map on hand-built floors: heights inside, on edges and off the grid, links
// and walls with their debug-line colours, moves clipped at walls, push-out from walls and
// corners, the nearest segment pick, paths with their smoothed routes, and a seeded walk over a
// generated terrain with holes that never leaves the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/motion_render/detect_polygon.h"
#include "engine3d/motion_render/tests/floor_fixture.h"

namespace floortest {

using teskengine::CDetectPolygonList;
using teskengine::CDetectPolygonMap;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Floor {
  std::vector<CDetectPolygonList> lists;
  CDetectPolygonMap map;
};

// One list per group of triangles, joined in order.
void Build(Floor& floor, const std::vector<std::vector<Tri>>& groups) {
  floor.lists.assign(groups.size(), {});
  std::vector<const CDetectPolygonList*> pointers;
  for (size_t i = 0; i < groups.size(); ++i) {
    for (const Tri& t : groups[i]) floor.lists[i].AddTriangle(t.a, t.b, t.c);
    pointers.push_back(&floor.lists[i]);
  }
  ASSERT_TRUE(floor.map.Create(pointers));
}

TEST(DetectPolygonList, KeepsOnlyUpwardTriangles) {
  CDetectPolygonList list;
  EXPECT_TRUE(list.AddTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 1}));
  EXPECT_FALSE(list.AddTriangle({0, 0, 0}, {1, 0, 1}, {0, 0, 1}));   // facing down
  EXPECT_FALSE(list.AddTriangle({0, 0, 0}, {0, 1, 0}, {1, 1, 0}));   // vertical
  EXPECT_FALSE(list.AddTriangle({0, 0, 0}, {1, 0, 1}, {2, 0, 2}));   // no area
  ASSERT_EQ(list.polygons.size(), 1u);
  const auto& p = list.polygons[0];
  EXPECT_EQ(p.plane[1], 1.0f);
  EXPECT_EQ(p.plane[3], 0.0f);
  EXPECT_FLOAT_EQ(p.centre.x, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(p.centre.z, 2.0f / 3.0f);
  float x1, x2, z1, z2;
  list.GetBounds(x1, x2, z1, z2);
  EXPECT_EQ(x1, 0.0f);
  EXPECT_EQ(x2, 1.0f);
  CDetectPolygonList empty;
  empty.GetBounds(x1, x2, z1, z2);
  EXPECT_EQ(x1, 3.4028235e38f);
  EXPECT_EQ(x2, -3.4028235e38f);
}

TEST(DetectPolygonMap, HeightsInsideOnEdgesAndOffTheGrid) {
  Floor slope;
  Build(slope, {Square(0, 0, 2, [](float x, float) { return 0.5f * x + 1.0f; })});
  struct Case {
    const char* what;
    float x, z, y;
  };
  const Case cases[] = {
      {"inside the upper triangle", 0.5f, 1.5f, 1.25f},
      {"inside the lower triangle", 1.5f, 0.5f, 1.75f},
      {"on the shared diagonal", 1.0f, 1.0f, 1.5f},
      {"on the outer edge x = 0", 0.0f, 1.0f, 1.0f},
      {"on the outer edge z = 0", 1.0f, 0.0f, 1.5f},
      {"exactly at maxX: off the grid", 2.0f, 1.0f, 0.0f},
      {"exactly at maxZ: off the grid", 1.0f, 2.0f, 0.0f},
      {"just below minX maps to column 0, then outside", -0.001f, 1.0f, 0.0f},
      {"beside the floor", 3.0f, 1.0f, 0.0f},
      {"far away", -1e30f, 1e30f, 0.0f},
      {"not a number", kNaN, 1.0f, 0.0f},
      {"infinite", std::numeric_limits<float>::infinity(), 1.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(slope.map.GetHeight(c.x, c.z), c.y) << c.what;
  EXPECT_EQ(slope.map.FindPolygonAt(kNaN, kNaN), -1);
  EXPECT_EQ(slope.map.FindPolygonAt(0.5f, 1.5f), 0);
  EXPECT_EQ(slope.map.FindPolygonAt(1.5f, 0.5f), 1);

  // Stacked floors: the upper one wins, from whichever list it came.
  Floor stacked;
  Build(stacked, {Square(0, 0, 2, Flat(3)), Square(0, 0, 2, Flat(1))});
  EXPECT_FLOAT_EQ(stacked.map.GetHeight(1.0f, 0.5f), 3.0f);
  // Two floors at different heights side by side.
  Floor steps;
  Build(steps, {Square(0, 0, 1, Flat(0.5f)), Square(1, 0, 1, Flat(2))});
  EXPECT_FLOAT_EQ(steps.map.GetHeight(0.5f, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(steps.map.GetHeight(1.5f, 0.5f), 2.0f);

  // A floor with a hole: no height in it.
  Floor ring;
  Build(ring, {Ring()});
  EXPECT_FLOAT_EQ(ring.map.GetHeight(1.5f, 1.5f), 0.0f);
  EXPECT_EQ(ring.map.FindPolygonAt(1.5f, 1.5f), -1);
  EXPECT_NE(ring.map.FindPolygonAt(0.5f, 1.5f), -1);

  // No lists: no cells, every query off the grid.
  CDetectPolygonMap none;
  ASSERT_TRUE(none.Create(std::vector<const CDetectPolygonList*>{}));
  EXPECT_TRUE(none.cells.empty());
  EXPECT_EQ(none.GetHeight(0.0f, 0.0f), 0.0f);
  EXPECT_EQ(none.FindPolygonAt(0.0f, 0.0f), -1);
  math::Vector3 p{1, 2, 3};
  none.PushOutFromWalls(p, 1.0f);
  none.ClipMoveByWalls({0, 0, 0}, {1, 0, 1}, p, 1.0f);
  EXPECT_EQ(p.x, 1.0f);
  math::Matrix m;
  math::MatrixIdentity(&m);
  EXPECT_FALSE(none.IntersectSegment({0, 1, 0}, {0, -1, 0}, m, p));
  std::vector<teskengine::CLine> lines;
  EXPECT_TRUE(none.GetDebugLines(lines));
  EXPECT_TRUE(lines.empty());
}

TEST(DetectPolygonMap, LinksWallsAndDebugLineColours) {
  Floor one;
  Build(one, {{Tri{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}}});
  std::vector<teskengine::CLine> lines;
  ASSERT_TRUE(one.map.GetDebugLines(lines));
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) {
    EXPECT_EQ(l.a.color, 0xFF00FFFFu);
    EXPECT_EQ(l.b.color, 0xFF00FFFFu);
  }
  EXPECT_EQ(lines[1].a.z, 1.0f);  // edge 1 from corner 1
  EXPECT_EQ(lines[1].b.x, 1.0f);  // to corner 2

  Floor square;
  Build(square, {Square(0, 0, 1, Flat(0))});
  lines.clear();
  ASSERT_TRUE(square.map.GetDebugLines(lines));
  ASSERT_EQ(lines.size(), 6u);
  int links = 0, walls = 0;
  for (const auto& l : lines) {
    if (l.a.color == 0xFF800000u) ++links;
    if (l.a.color == 0xFF00FFFFu) ++walls;
  }
  EXPECT_EQ(links, 2);  // the diagonal, once from each side
  EXPECT_EQ(walls, 4);
  EXPECT_EQ(square.map.polygons[0].neighbours[2], 1);  // upper triangle's edge corner 2 to 0
  EXPECT_EQ(square.map.polygons[1].neighbours[0], 0);

  // Edge ends within squared distance 0.001 link; beyond, both edges stay walls.
  struct Gap {
    float gap;
    bool linked;
  };
  for (const Gap& g : {Gap{0.03f, true}, Gap{0.0325f, false}, Gap{0.05f, false}}) {
    Floor pair;
    Build(pair, {Square(0, 0, 1, Flat(0)), Square(1 + g.gap, 0, 1, Flat(0))});
    // The right edge of the first square belongs to its lower triangle (index 1), edge 1.
    EXPECT_EQ(pair.map.polygons[1].neighbours[1] != -1, g.linked) << g.gap;
    EXPECT_EQ(pair.map.polygons[2].neighbours[0] != -1, g.linked) << g.gap;
  }
}

TEST(DetectPolygonMap, MovesStopAtWallsByTheRadius) {
  Floor square;
  Build(square, {Square(0, 0, 4, Flat(0))});
  Floor ring;
  Build(ring, {Ring()});
  struct Case {
    const char* what;
    CDetectPolygonMap* map;
    math::Vector3 from, to;
    float r;
    math::Vector3 want;
  };
  const Case cases[] = {
      {"through the wall x = 4", &square.map, {2, 0, 2}, {5, 0, 2}, 0.5f, {3.5f, 0, 2}},
      {"ending exactly on the wall", &square.map, {2, 0, 2}, {4, 0, 2}, 0.5f, {3.5f, 0, 2}},
      {"through the corner region", &square.map, {2, 0, 2}, {2, 0, -3}, 0.25f, {2, 0, 0.25f}},
      {"inside: unchanged", &square.map, {1, 0, 1}, {3, 7, 2}, 0.5f, {3, 7, 2}},
      {"along the wall z = 0: parallel, unchanged", &square.map, {1, 0, 0}, {3, 0, 0}, 0.5f,
       {3, 0, 0}},
      {"across a hole: the nearer wall", &ring.map, {0.5f, 0, 1.5f}, {2.5f, 0, 1.5f}, 0.25f,
       {0.75f, 0, 1.5f}},
      {"across a hole the other way", &ring.map, {2.5f, 0, 1.5f}, {0.5f, 0, 1.5f}, 0.25f,
       {2.25f, 0, 1.5f}},
      {"not a number: unchanged", &square.map, {kNaN, 0, 2}, {5, 0, 2}, 0.5f, {5, 0, 2}},
  };
  for (const Case& c : cases) {
    math::Vector3 out = c.to;
    c.map->ClipMoveByWalls(c.from, c.to, out, c.r);
    EXPECT_NEAR(out.x, c.want.x, 1e-5f) << c.what;
    EXPECT_NEAR(out.y, c.want.y, 1e-5f) << c.what;
    EXPECT_NEAR(out.z, c.want.z, 1e-5f) << c.what;
  }
}

TEST(DetectPolygonMap, PushOutFromWallsAndCorners) {
  Floor square;
  Build(square, {Square(0, 0, 4, Flat(2))});
  Floor l;
  Build(l, {LShape()});
  struct Case {
    const char* what;
    CDetectPolygonMap* map;
    math::Vector3 p;
    float r;
    math::Vector3 want;
  };
  const float c = 2.0f - 0.5f / std::sqrt(2.0f);
  const Case cases[] = {
      {"near the wall x = 0", &square.map, {0.1f, 2, 2}, 0.5f, {0.5f, 0, 2}},
      {"clear of every wall: unchanged", &square.map, {2, 2, 2}, 0.5f, {2, 2, 2}},
      {"into the corner of two walls", &square.map, {0.1f, 2, 0.2f}, 0.5f, {0.5f, 0, 0.5f}},
      {"near the inner corner of the L", &l.map, {1.9f, 0, 1.9f}, 0.5f, {c, 0, c}},
      {"on a corner with no radius stays", &square.map, {0, 2, 0}, 0.0f, {0, 0, 0}},
      {"not a number: unchanged", &square.map, {kNaN, 2, 2}, 0.5f, {kNaN, 2, 2}},
  };
  for (const Case& k : cases) {
    math::Vector3 p = k.p;
    k.map->PushOutFromWalls(p, k.r);
    if (std::isnan(k.want.x)) {
      EXPECT_TRUE(std::isnan(p.x)) << k.what;
      continue;
    }
    EXPECT_NEAR(p.x, k.want.x, 1e-5f) << k.what;
    EXPECT_NEAR(p.y, k.want.y, 1e-5f) << k.what;
    EXPECT_NEAR(p.z, k.want.z, 1e-5f) << k.what;
  }
}

math::Matrix DepthAlongY(float sign) {
  math::Matrix m{};
  m.m[6] = sign;  // z' = sign x y
  m.m[15] = 1.0f;
  return m;
}

TEST(DetectPolygonMap, SegmentPickTakesTheNearestByDepth) {
  Floor stacked;
  Build(stacked, {Square(0, 0, 2, Flat(0)), Square(0, 0, 2, Flat(2))});
  math::Vector3 hit{9, 9, 9};
  // Looking down: the depth grows downwards, the upper floor is nearer.
  ASSERT_TRUE(stacked.map.IntersectSegment({0.5f, 5, 0.5f}, {1.5f, -5, 1.0f}, DepthAlongY(-1), hit));
  EXPECT_NEAR(hit.y, 2.0f, 1e-5f);
  EXPECT_NEAR(hit.x, 0.8f, 1e-5f);
  EXPECT_NEAR(hit.z, 0.65f, 1e-5f);
  // Depth growing upwards: the lower floor is nearer.
  ASSERT_TRUE(stacked.map.IntersectSegment({0.5f, 5, 0.5f}, {1.5f, -5, 1.0f}, DepthAlongY(1), hit));
  EXPECT_NEAR(hit.y, 0.0f, 1e-5f);
  // Straight down inside one cell: no cell side is crossed, the start's cell holds the floors.
  ASSERT_TRUE(stacked.map.IntersectSegment({0.51f, 5, 0.52f}, {0.51f, -5, 0.52f}, DepthAlongY(-1), hit));
  EXPECT_NEAR(hit.y, 2.0f, 1e-5f);
  EXPECT_NEAR(hit.x, 0.51f, 1e-5f);
  // A segment stopping above the floors, one beside them, NaN.
  hit = {9, 9, 9};
  EXPECT_FALSE(stacked.map.IntersectSegment({0.5f, 5, 0.5f}, {1.5f, 3, 1.0f}, DepthAlongY(-1), hit));
  EXPECT_FALSE(stacked.map.IntersectSegment({3, 5, 3}, {4, -5, 4}, DepthAlongY(-1), hit));
  EXPECT_FALSE(stacked.map.IntersectSegment({kNaN, 5, 0.5f}, {1, -5, 1}, DepthAlongY(-1), hit));
  EXPECT_EQ(hit.x, 9.0f);  // nothing hit: left alone
}

TEST(DetectPolygonMap, SeededMovesOverATerrainWithHolesStayOnTheFloor) {
  // 20 x 20 unit cells with rolling heights; about one in eight cells is a hole, never two holes
  // touching (so no floor meets itself only at a corner).
  std::mt19937 rng(1234);
  std::vector<std::vector<bool>> hole(20, std::vector<bool>(20, false));
  for (int z = 1; z < 19; ++z)
    for (int x = 1; x < 19; ++x) {
      bool near = false;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) near = near || hole[size_t(z + dz)][size_t(x + dx)];
      if (!near && rng() % 8 == 0) hole[size_t(z)][size_t(x)] = true;
    }
  std::vector<Tri> tris;
  auto height = [](float x, float z) { return std::sin(x * 0.4f) + 0.5f * std::cos(z * 0.3f); };
  int holes = 0;
  for (int z = 0; z < 20; ++z)
    for (int x = 0; x < 20; ++x) {
      if (hole[size_t(z)][size_t(x)]) {
        ++holes;
        continue;
      }
      AddSquare(tris, float(x), float(z), 1, height);
    }
  ASSERT_GT(holes, 10);
  Floor floor;
  Build(floor, {tris});
  auto& map = floor.map;

  std::uniform_real_distribution<float> angle(0.0f, 6.2831855f), length(0.0f, 2.5f);
  math::Vector3 at{0.5f, 0, 0.5f};
  at.y = map.GetHeight(at.x, at.z);
  const float radius = 0.3f;
  for (int i = 0; i < 10000; ++i) {
    const float a = angle(rng), d = length(rng);
    const math::Vector3 to{at.x + std::cos(a) * d, at.y, at.z + std::sin(a) * d};
    math::Vector3 out = to;
    map.ClipMoveByWalls(at, to, out, radius);
    map.PushOutFromWalls(out, radius);
    out.y = map.GetHeight(out.x, out.z);
    ASSERT_NE(map.FindPolygonAt(out.x, out.z), -1)
        << "move " << i << " from (" << at.x << ", " << at.z << ") to (" << to.x << ", " << to.z
        << ") ended at (" << out.x << ", " << out.z << ")";
    ASSERT_GE(out.x, 0.0f);
    ASSERT_LE(out.x, 20.0f);
    ASSERT_GE(out.z, 0.0f);
    ASSERT_LE(out.z, 20.0f);
    ASSERT_NEAR(out.y, height(out.x, out.z), 0.05f);
    at = out;
  }
}

// ---- paths

teskengine::CViewPyramid Everything() {
  teskengine::CCamera camera;
  teskengine::CProjection projection;
  teskengine::CViewPyramid pyramid(camera, projection);
  pyramid.planes.clear();  // no planes: everything is in view
  return pyramid;
}

void ExpectPoints(const std::vector<math::Vector3>& got, const std::vector<math::Vector3>& want,
                  const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << what << " point " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << what << " point " << i;
  }
}

TEST(DetectPolygonPath, RouteAroundTheCornerOfAnLAndItsSmoothing) {
  Floor l;
  Build(l, {LShape()});
  const math::Vector3 start{3.2f, 0, 1.0f}, goal{1.0f, 0, 3.2f};
  ASSERT_TRUE(l.map.FindPath(start, goal, Everything()));
  const float t = 2.0f / 3.0f, f = 4.0f / 3.0f;
  // Lower-right of B, upper-left of B, lower-right of A, upper-left of A, lower-right of C,
  // upper-left of C.
  ExpectPoints(l.map.route,
               {start, {2 + f, 0, t}, {2 + t, 0, f}, {f, 0, t}, {t, 0, f}, {f, 0, 2 + t},
                {t, 0, 2 + f}, goal},
               "route");
  // Only the corner before the inner corner of the L is kept.
  ExpectPoints(l.map.smoothedRoute, {start, {t, 0, f}, goal}, "smoothed");
  EXPECT_EQ(l.map.GetRoute().size(), 8u);
  EXPECT_EQ(l.map.GetSmoothedRoute().size(), 3u);

  // Both triangles of A out of view (no corner with x + z >= 4.5), start and goal in: no way.
  teskengine::CViewPyramid noA = Everything();
  noA.planes.push_back({1.0f, 0.0f, 1.0f, -4.5f});
  EXPECT_FALSE(l.map.FindPath(start, goal, noA));
  EXPECT_TRUE(l.map.route.empty());
  EXPECT_TRUE(l.map.smoothedRoute.empty());
  // The goal's triangle out of view.
  teskengine::CViewPyramid low = Everything();
  low.planes.push_back({0.0f, 0.0f, -1.0f, 1.9f});  // z <= 1.9
  EXPECT_FALSE(l.map.FindPath(start, goal, low));
}

TEST(DetectPolygonPath, OneTriangleStartOffTheFloorAndCutOffGoals) {
  Floor square;
  Build(square, {Square(0, 0, 4, Flat(0)), Square(10, 0, 2, Flat(0))});
  const auto all = Everything();
  // Start and goal in one triangle far from the walls: three points, smoothed to two.
  ASSERT_TRUE(square.map.FindPath({1.5f, 0, 2.5f}, {1.8f, 0, 3.0f}, all));
  const float t = 4.0f / 3.0f, e = 8.0f / 3.0f;
  ExpectPoints(square.map.route, {{1.5f, 0, 2.5f}, {t, 0, e}, {1.8f, 0, 3.0f}}, "one triangle");
  ExpectPoints(square.map.smoothedRoute, {{1.5f, 0, 2.5f}, {1.8f, 0, 3.0f}}, "one smoothed");
  // The same near a wall: the straight way passes within 0.5 of it and keeps the centre.
  ASSERT_TRUE(square.map.FindPath({0.3f, 0, 2.5f}, {0.4f, 0, 3.5f}, all));
  EXPECT_EQ(square.map.smoothedRoute.size(), 3u);
  // Across the diagonal: a route over two triangles, smoothed straight.
  ASSERT_TRUE(square.map.FindPath({1, 0, 3}, {3, 0, 1}, all));
  ExpectPoints(square.map.route, {{1, 0, 3}, {t, 0, e}, {e, 0, t}, {3, 0, 1}}, "diagonal");
  ExpectPoints(square.map.smoothedRoute, {{1, 0, 3}, {3, 0, 1}}, "diagonal smoothed");

  struct Miss {
    const char* what;
    math::Vector3 from, to;
  };
  const Miss misses[] = {
      {"start beside the floor", {5, 0, 1}, {1, 0, 1}},
      {"goal beside the floor", {1, 0, 1}, {-1, 0, 1}},
      {"goal on an island", {1, 0, 1}, {11, 0, 1}},
      {"start not a number", {kNaN, 0, 1}, {1, 0, 1}},
  };
  for (const Miss& m : misses) {
    EXPECT_FALSE(square.map.FindPath(m.from, m.to, all)) << m.what;
    EXPECT_TRUE(square.map.route.empty()) << m.what;
    EXPECT_TRUE(square.map.smoothedRoute.empty()) << m.what;
  }
}

TEST(DetectPolygonPath, TheCameraFormLimitsTheSearchToTheView) {
  Floor square;
  Build(square, {Square(0, 0, 4, Flat(0))});
  teskengine::CCamera camera;
  camera.x = 2;
  camera.y = 10;
  camera.z = 2;
  camera.pitch = -90;  // straight down
  teskengine::CProjection projection;
  projection.SetParam(640, 480, 0.1f, 100.0f, 90.0f);
  EXPECT_TRUE(square.map.FindPath({1, 0, 3}, {3, 0, 1}, camera, projection));
  camera.pitch = 90;  // straight up: nothing in view
  EXPECT_FALSE(square.map.FindPath({1, 0, 3}, {3, 0, 1}, camera, projection));
}

}  // namespace floortest
