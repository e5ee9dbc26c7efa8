// The ground rows of the TeskEngine library over a real floor: a model whose "collision" object
// holds the floor triangles is loaded into an instance and placed by script, and the walk
// height, the move against the walls, the path search and its two point lists answer from it.
// Every expected value is worked out by hand from the floor's corners.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/core/model/poly_data.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tests/tesk_model_fixture.h"
#include "tests/support/pol_writer.h"
#include "tests/support/script_float_array.h"
#include "tests/support/tesk_harness.h"
#include "vm/vm_interfaces.h"

namespace {

using teskmodeltest::TeskModelWorld;
using testsupport::TeskCall;

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

// A model with one object "collision" holding the triangles; each is given in the order its
// corners have once loaded (the file lists them the other way round), so that the normal
// (P1 - P0) x (P2 - P1) of every one of them points up.
std::vector<uint8_t> FloorPol(const std::vector<Triangle>& triangles) {
  testsupport::PolObjectDesc o;
  o.name = "collision";
  o.colours = {0xFFFFFFFFu};
  o.uv1.push_back({0.0f, 0.0f});
  for (const Triangle& t : triangles) {
    const uint32_t base = uint32_t(o.vertices.size());
    for (const Corner& c : t) {
      testsupport::PolVertexDesc v;
      v.x = c[0] / teskengine::CPolyData::kPOLScale;
      v.y = c[1] / teskengine::CPolyData::kPOLScale;
      v.z = c[2] / teskengine::CPolyData::kPOLScale;
      o.vertices.push_back(v);
    }
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) {
      face.vertex[c] = base + uint32_t(2 - c);
      face.uv1[c] = 0;
    }
    o.faces.push_back(face);
  }
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  d.objects = {o};
  return testsupport::WritePol(d);
}

// The point lists' elements read -99 until the function writes them.
constexpr float kUnwritten = -99.0f;

class TeskGround : public TeskModelWorld {
 protected:
  // The floor loaded as a type-1 instance and placed at `at` (the map takes the instance's
  // position as the offset of every corner).
  void Lay(const std::vector<Triangle>& triangles, const Corner& at) {
    Loose("floor/floor.pol", FloorPol(triangles));
    const int32_t n = Make(1, "floor");
    TeskCall place;
    ASSERT_TRUE(place.Int(0).Int(n).Float(at[0]).Float(at[1]).Float(at[2]).Run(11));
    ASSERT_EQ(place.result, 1u);
  }

  // Walk height (288) at (x, z): the row's answer and the height.
  static std::pair<uint32_t, float> Height(float x, float z) {
    float y = -99.0f;
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Float(x).Float(z).FloatCell(&y).Run(288));
    return {uint32_t(call.result), y};
  }

  // A move (289) of a circle of radius r from `from` towards `to`; where it ends.
  static Corner Move(const Corner& from, const Corner& to, float r) {
    Corner out = {-99.0f, -99.0f, -99.0f};
    TeskCall call;
    call.Int(0).Float(from[0]).Float(from[1]).Float(from[2]).Float(to[0]).Float(to[1]).Float(
        to[2]);
    EXPECT_TRUE(
        call.Float(r).FloatCell(&out[0]).FloatCell(&out[1]).FloatCell(&out[2]).Run(289));
    EXPECT_EQ(call.result, 1u);
    return out;
  }

  static uint32_t FindPath(const Corner& start, const Corner& goal) {
    TeskCall call;
    call.Int(0).Float(start[0]).Float(start[1]).Float(start[2]);
    EXPECT_TRUE(call.Float(goal[0]).Float(goal[1]).Float(goal[2]).Run(291));
    return uint32_t(call.result);
  }

  // The route (292) or the smoothed route (293) as points.
  static std::vector<Corner> Points(int32_t function) {
    testsupport::ScriptFloatArray xs(kUnwritten), ys(kUnwritten), zs(kUnwritten);
    xs.values = ys.values = zs.values = {7.0f};  // left over from an earlier use
    uint64_t args[4] = {0, uint64_t(uintptr_t(static_cast<IVMArray*>(&xs))),
                        uint64_t(uintptr_t(static_cast<IVMArray*>(&ys))),
                        uint64_t(uintptr_t(static_cast<IVMArray*>(&zs)))};
    uint64_t result = 0x55;
    EXPECT_TRUE(TeskEngine_Dispatch(function, args, &result));
    EXPECT_EQ(result, 1u) << function;
    EXPECT_EQ(xs.values.size(), ys.values.size());
    EXPECT_EQ(xs.values.size(), zs.values.size());
    std::vector<Corner> points;
    for (size_t i = 0; i < xs.values.size() && i < zs.values.size() && i < ys.values.size(); ++i)
      points.push_back({xs.values[i], ys.values[i], zs.values[i]});
    return points;
  }
};

void ExpectPoints(const std::vector<Corner>& got, const std::vector<Corner>& want,
                  const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[i][size_t(k)], want[i][size_t(k)], 1e-4f)
          << what << " point " << i << " axis " << k;
  }
}

// Two triangles over the square x 0..4, z 0..4 rising by 0.25 a unit of x, split along the
// diagonal from (0, 0) to (4, 4), placed at (1, 2, 20): in the world the floor spans x 1..5,
// z 20..24 at the height 2 + 0.25 (x - 1), and its four sides are walls. T1 is the part above
// the diagonal (z - 20 > x - 1), T2 the part below.
const std::vector<Triangle> kTwoTriangles = {
    {{{0, 0, 0}, {0, 0, 4}, {4, 1, 4}}},
    {{{0, 0, 0}, {4, 1, 4}, {4, 1, 0}}},
};
constexpr Corner kTwoTrianglesAt = {1.0f, 2.0f, 20.0f};

TEST_F(TeskGround, HeightsOverATwoTriangleFloor) {
  ASSERT_NO_FATAL_FAILURE(Lay(kTwoTriangles, kTwoTrianglesAt));
  const struct {
    float x, z, height;
  } cases[] = {
      {2.0f, 23.0f, 2.25f},  // in T1
      {4.0f, 21.0f, 2.75f},  // in T2
      {3.0f, 22.0f, 2.5f},   // on the shared diagonal
      {1.0f, 20.0f, 2.0f},   // the lowest corner, the grid's first cell
      {6.0f, 22.0f, 0.0f},   // beside the floor: 0 with success
      {5.0f, 22.0f, 0.0f},   // exactly on the largest x: off the grid
      {3.0f, 19.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const auto [answer, y] = Height(c.x, c.z);
    EXPECT_EQ(answer, 1u) << c.x << "," << c.z;
    EXPECT_NEAR(y, c.height, 1e-5f) << c.x << "," << c.z;
  }
}

// From (3, 22) towards (7, 22) with radius 0.5: the move meets the wall x = 5 (the edge from
// (5, 3, 24) to (5, 3, 20), inward direction -X) half-way, is set back by the radius to
// x = 4.5, is not pushed further (the wall is exactly 0.5 away) and takes the floor's height
// there, 2 + 0.25 x 3.5. A move inside the floor ends where it was aimed, at the floor's height.
TEST_F(TeskGround, AMoveIsStoppedByTheWall) {
  ASSERT_NO_FATAL_FAILURE(Lay(kTwoTriangles, kTwoTrianglesAt));
  const Corner stopped = Move({3.0f, 0.0f, 22.0f}, {7.0f, 0.0f, 22.0f}, 0.5f);
  EXPECT_NEAR(stopped[0], 4.5f, 1e-5f);
  EXPECT_NEAR(stopped[1], 2.875f, 1e-5f);
  EXPECT_NEAR(stopped[2], 22.0f, 1e-5f);
  const Corner inside = Move({2.0f, 0.0f, 22.0f}, {3.0f, 0.0f, 22.5f}, 0.5f);
  EXPECT_NEAR(inside[0], 3.0f, 1e-5f);
  EXPECT_NEAR(inside[1], 2.5f, 1e-5f);
  EXPECT_NEAR(inside[2], 22.5f, 1e-5f);
  // Towards the near wall z = 20 from (4, 21): stopped at z = 20 + 0.5.
  const Corner low = Move({4.0f, 0.0f, 21.0f}, {4.0f, 0.0f, 18.0f}, 0.5f);
  EXPECT_NEAR(low[0], 4.0f, 1e-5f);
  EXPECT_NEAR(low[1], 2.75f, 1e-5f);
  EXPECT_NEAR(low[2], 20.5f, 1e-5f);
}

// From (2, 23) in T1 to (4, 21) in T2, all in the default camera's view (it looks along +Z from
// the origin, the floor lies 20 to 24 ahead): the route is start, T1's centre, T2's centre,
// goal; the straight way from the start to the goal keeps 1 from every wall, so the smoothed
// route is start and goal. Then a start beside the floor fails and empties both lists.
TEST_F(TeskGround, APathOverTwoTrianglesAndAStartOffTheFloor) {
  ASSERT_NO_FATAL_FAILURE(Lay(kTwoTriangles, kTwoTrianglesAt));
  const Corner start = {2.0f, 0.0f, 23.0f}, goal = {4.0f, 0.0f, 21.0f};
  ASSERT_EQ(FindPath(start, goal), 1u);
  // T1's world corners (1, 2, 20), (1, 2, 24), (5, 3, 24); T2's (1, 2, 20), (5, 3, 24),
  // (5, 3, 20).
  const Corner t1 = {7.0f / 3.0f, 7.0f / 3.0f, 68.0f / 3.0f};
  const Corner t2 = {11.0f / 3.0f, 8.0f / 3.0f, 64.0f / 3.0f};
  ExpectPoints(Points(292), {start, t1, t2, goal}, "route");
  ExpectPoints(Points(293), {start, goal}, "smoothed route");

  EXPECT_EQ(FindPath({6.0f, 0.0f, 22.0f}, goal), 0u);
  EXPECT_TRUE(Points(292).empty());
  EXPECT_TRUE(Points(293).empty());
  ASSERT_EQ(FindPath(start, goal), 1u);
  EXPECT_EQ(FindPath(start, {3.0f, 0.0f, 30.0f}), 0u) << "a goal beside the floor";
  EXPECT_TRUE(Points(292).empty());
}

// An L of three squares of side 4 (A at x 0..4, z 0..4; B beside it at x 4..8; C behind it at
// z 4..8), each split along its rising diagonal, flat, placed at (-4, -3, 20). The triangles
// link into one chain B2 - B1 - A2 - A1 - C2 - C1, so the route from (7, 1) in B2 to (1, 7) in C1
// (local) passes all six centres. Smoothing from the start drops B2's, B1's and A2's centres
// (every straight way stays 1 or more from the walls) but not A1's: the way on to C2's centre
// runs along x + z = 8 through the inner corner (4, 4). From A1's centre the ways to C1's centre
// and to the goal are clear, so the smoothed route is start, A1's centre, goal.
TEST_F(TeskGround, APathAroundTheInnerCornerOfAnLShapedFloor) {
  const std::vector<Triangle> l = {
      {{{0, 0, 0}, {0, 0, 4}, {4, 0, 4}}},  // A1
      {{{0, 0, 0}, {4, 0, 4}, {4, 0, 0}}},  // A2
      {{{4, 0, 0}, {4, 0, 4}, {8, 0, 4}}},  // B1
      {{{4, 0, 0}, {8, 0, 4}, {8, 0, 0}}},  // B2
      {{{0, 0, 4}, {0, 0, 8}, {4, 0, 8}}},  // C1
      {{{0, 0, 4}, {4, 0, 8}, {4, 0, 4}}},  // C2
  };
  ASSERT_NO_FATAL_FAILURE(Lay(l, {-4.0f, -3.0f, 20.0f}));
  // Local point to world.
  const auto at = [](float x, float y, float z) { return Corner{x - 4.0f, y, z + 20.0f}; };
  EXPECT_NEAR(Height(at(6, 0, 3)[0], at(6, 0, 3)[2]).second, -3.0f, 1e-5f);
  EXPECT_EQ(Height(at(6, 0, 6)[0], at(6, 0, 6)[2]).second, 0.0f) << "the missing square";
  const Corner start = at(7, 0, 1), goal = at(1, 0, 7);
  ASSERT_EQ(FindPath(start, goal), 1u);
  const Corner a1 = at(4.0f / 3, -3, 8.0f / 3), a2 = at(8.0f / 3, -3, 4.0f / 3);
  const Corner b1 = at(16.0f / 3, -3, 8.0f / 3), b2 = at(20.0f / 3, -3, 4.0f / 3);
  const Corner c1 = at(4.0f / 3, -3, 20.0f / 3), c2 = at(8.0f / 3, -3, 16.0f / 3);
  ExpectPoints(Points(292), {start, b2, b1, a2, a1, c2, c1, goal}, "route");
  ExpectPoints(Points(293), {start, a1, goal}, "smoothed route");
  // A move from B towards the missing square stops at its wall z = 4 (local), 0.5 before it.
  const Corner stopped = Move(at(6, 0, 2), at(6, 0, 7), 0.5f);
  EXPECT_NEAR(stopped[0], at(6, 0, 0)[0], 1e-5f);
  EXPECT_NEAR(stopped[1], -3.0f, 1e-5f);
  EXPECT_NEAR(stopped[2], at(0, 0, 3.5f)[2], 1e-5f);
}

}  // namespace
