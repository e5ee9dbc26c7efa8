// The height grid of a model built from polygon data by hand (meshes flagged for heights, faces
// by position index): heights, failures of the build, the ray pick; its answers against the
// detect-polygon map of the same triangles, before and after the instance moves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine3d/core/model/poly_data.h"
#include "engine3d/motion_render/detect_polygon.h"
#include "engine3d/motion_render/height_detection.h"
#include "engine3d/motion_render/tests/floor_fixture.h"

namespace floortest {

using teskengine::CHeightDetection;
using teskengine::CPolyData;
using teskengine::CPolyMesh;

// Lets a unique_ptr end the model through Release() instead of delete, so a test that stops early
// at an ASSERT still gives back the reference MakeModel got from new.
struct PolyRelease {
  void operator()(CPolyData* data) const { data->Release(); }
};
using PolyPtr = std::unique_ptr<CPolyData, PolyRelease>;

// A model with one mesh per group; each mesh named and flagged as given.
struct MeshDesc {
  std::vector<Tri> tris;
  // Decides whether CHeightDetection takes the mesh. CDetectPolygonList ignores this flag and
  // picks meshes by the name "collision".
  bool heights = false;
  std::string name = "floor";
};

// Gives each triangle three positions of its own, with no sharing between faces. The position
// array belongs to the whole model, so indices run on from mesh to mesh: the second triangle of
// the first mesh uses 3, 4 and 5.
PolyPtr MakeModel(const std::vector<MeshDesc>& meshes) {
  PolyPtr data(new CPolyData("model", nullptr, nullptr));
  for (const MeshDesc& desc : meshes) {
    auto mesh = std::make_unique<CPolyMesh>(0, 0, false, false, false);
    mesh->SetName(desc.name);
    mesh->heightDetection = desc.heights;
    for (const Tri& t : desc.tris) {
      teskengine::CPolyFace face;
      const math::Vector3* corners[3] = {&t.a, &t.b, &t.c};
      for (int k = 0; k < 3; ++k) {
        teskengine::PolyPosition p;
        p.x = corners[k]->x;
        p.y = corners[k]->y;
        p.z = corners[k]->z;
        // Must be read before the push_back below: the size at this moment is the index the new
        // position will get.
        face.corners[k].positionIndex = int32_t(data->positions.size());
        data->positions.push_back(p);
      }
      mesh->faces.push_back(face);
    }
    data->meshes.push_back(std::move(mesh));
  }
  return data;
}

TEST(HeightDetection, HeightsOfFlaggedMeshes) {
  MeshDesc low{Square(0, 0, 2, Flat(1)), true};
  MeshDesc high{Square(0, 0, 1, Flat(4)), true};
  MeshDesc ignored{Square(0, 0, 2, Flat(9)), false};
  MeshDesc wall{{Tri{{0, 0, 0}, {0, 5, 0}, {2, 5, 0}}}, true};  // vertical: never kept
  PolyPtr model = MakeModel({low, ignored, high, wall});
  CHeightDetection heights;
  ASSERT_TRUE(heights.Create(model.get()));
  EXPECT_TRUE(heights.valid);
  // Two triangles each from low and high. The unflagged mesh adds none and the vertical triangle
  // is dropped without failing the build.
  EXPECT_EQ(heights.triangles.size(), 4u);
  struct Case {
    const char* what;
    float x, z;
    bool found;
    float y;
  };
  const Case cases[] = {
      {"under both: the upper", 0.5f, 0.25f, true, 4.0f},
      {"under the low one only", 1.5f, 1.5f, true, 1.0f},
      {"on the edge of the high one", 1.0f, 0.5f, true, 4.0f},
      {"at maxX: off the grid", 2.0f, 1.0f, false, 0.0f},
      {"just below minX: column 0, outside", -0.001f, 1.0f, false, 0.0f},
      {"beside", 5.0f, 1.0f, false, 0.0f},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 1.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    // A marker no floor has, to show that a miss leaves the caller's y untouched.
    float y = -77.0f;
    EXPECT_EQ(heights.GetHeight(y, c.x, c.z), c.found) << c.what;
    EXPECT_FLOAT_EQ(y, c.found ? c.y : -77.0f) << c.what;
  }

  // The pick: looking down (depth = -y) meets the upper floor first.
  math::Matrix down{};
  // With m[15] = 1 the depth of a point is -y: the floor at 4 gets -4 and the one at 1 gets -1,
  // and the smaller depth wins.
  down.m[6] = -1.0f;
  down.m[15] = 1.0f;
  math::Vector3 hit{};
  ASSERT_TRUE(heights.IntersectRay({0.25f, 10, 0.5f}, {0.75f, -10, 0.5f}, down, hit));
  // The ray drops from 10 to -10, so it meets y = 4 at 6/20 = 0.3 of its length, where x = 0.25 +
  // 0.3 * 0.5 = 0.4.
  EXPECT_NEAR(hit.y, 4.0f, 1e-5f);
  EXPECT_NEAR(hit.x, 0.4f, 1e-5f);
  // Through the vertical triangle's place only: it does not stop the pick, the floor does.
  ASSERT_TRUE(heights.IntersectRay({1.5f, 10, -0.5f}, {1.5f, -10, 1.5f}, down, hit));
  // The ray reaches y = 1 at 0.45 of its length, where z = 0.4. Its x of 1.5 is beyond the high
  // square, which ends at 1, so the low floor answers.
  EXPECT_NEAR(hit.y, 1.0f, 1e-5f);
  // Both floors lie under this point, yet a ray with no extent in x and z finds nothing here. The
  // detect map's IntersectSegment does accept such a segment.
  EXPECT_FALSE(heights.IntersectRay({0.3f, 10, 0.3f}, {0.3f, -10, 0.3f}, down, hit));  // vertical
  EXPECT_FALSE(heights.IntersectRay({3, 10, 3}, {4, -10, 4}, down, hit));

  heights.Clear();
  EXPECT_FALSE(heights.valid);
  float y = 0;
  EXPECT_FALSE(heights.GetHeight(y, 0.5f, 0.5f));
}

// One CHeightDetection goes through all the builds, so each Create must also discard what the
// previous one left.
TEST(HeightDetection, BuildFailuresAndEmptyModels) {
  CHeightDetection heights;
  EXPECT_FALSE(heights.Create(nullptr));
  EXPECT_FALSE(heights.valid);

  PolyPtr none = MakeModel({{Square(0, 0, 1, Flat(0)), false}});
  ASSERT_TRUE(heights.Create(none.get()));
  // valid means that the build succeeded, not that there is a floor: a model without flagged
  // meshes is valid and has no cells.
  EXPECT_TRUE(heights.valid);
  EXPECT_TRUE(heights.cells.empty());
  float y = 5;
  EXPECT_FALSE(heights.GetHeight(y, 0.5f, 0.5f));
  math::Matrix m;
  math::MatrixIdentity(&m);
  math::Vector3 hit{};
  EXPECT_FALSE(heights.IntersectRay({0.5f, 1, 0.2f}, {0.6f, -1, 0.5f}, m, hit));

  struct Bad {
    const char* what;
    int32_t index;
  };
  // The square has two triangles with three positions each, so the indices in range are 0 to 5 and
  // 6 is the first one past the end.
  for (const Bad& b : {Bad{"index = vertex count", 6}, Bad{"negative index", -1}}) {
    PolyPtr model = MakeModel({{Square(0, 0, 1, Flat(0)), true}});
    // The bad index sits in the second face, so the first triangle is already stored when the
    // build fails.
    model->meshes[0]->faces[1].corners[2].positionIndex = b.index;
    EXPECT_FALSE(heights.Create(model.get())) << b.what;
    EXPECT_FALSE(heights.valid) << b.what;
    EXPECT_TRUE(heights.cells.empty()) << b.what;
    EXPECT_EQ(heights.triangles.size(), 1u) << b.what;  // what came before stays
    // The point (0.5, 0.8) lies in the first triangle, which is still stored, but a failed build
    // must not answer from it.
    EXPECT_FALSE(heights.GetHeight(y, 0.5f, 0.8f)) << b.what;
  }
  PolyPtr holey = MakeModel({{Square(0, 0, 1, Flat(0)), true}});
  // A null mesh fails the whole build, even after a good one.
  holey->meshes.push_back(nullptr);
  EXPECT_FALSE(heights.Create(holey.get()));
}

TEST(HeightDetection, AnswersMatchTheDetectMapAlsoAfterTheInstanceMoves) {
  std::vector<Tri> tris;
  // The condition leaves out 5 of the 36 squares as holes. The px * pz term twists each square, so
  // its two triangles have different slopes and an answer from the wrong one shows.
  for (int z = 0; z < 6; ++z)
    for (int x = 0; x < 6; ++x)
      if ((x + 2 * z) % 7 != 3)
        AddSquare(tris, float(x), float(z), 1,
                  [](float px, float pz) { return 0.3f * px - 0.2f * pz + 0.1f * px * pz; });
  // Flagged for the height grid and named for the detect list, so both are built from the same
  // triangles.
  PolyPtr model = MakeModel({{tris, true, "collision"}});
  CHeightDetection heights;
  ASSERT_TRUE(heights.Create(model.get()));

  std::mt19937 rng(77);
  // Reaches half a unit past the 6 x 6 floor on each side, so misses outside the bounds are
  // compared as well as those in holes.
  std::uniform_real_distribution<float> coord(-0.5f, 6.5f);
  // The height grid stays in model space and is built once; only the map is rebuilt at each
  // offset. At the second one, the model height 0.2 at (1, 1) must match 3.2 on the map at (13.5,
  // -3.25).
  for (const math::Vector3& at : {math::Vector3{0, 0, 0}, math::Vector3{12.5f, 3.0f, -4.25f}}) {
    teskengine::CDetectPolygonList list;
    ASSERT_TRUE(list.Create(model.get(), at));
    ASSERT_EQ(list.polygons.size(), tris.size());
    teskengine::CDetectPolygonMap map;
    ASSERT_TRUE(map.Create(std::vector<const teskengine::CDetectPolygonList*>{&list}));
    int found = 0;
    for (int i = 0; i < 2000; ++i) {
      const float x = coord(rng), z = coord(rng);  // model space
      float y = 0.0f;
      const bool has = heights.GetHeight(y, x, z);
      const bool onMap = map.FindPolygonAt(x + at.x, z + at.z) != -1;
      ASSERT_EQ(has, onMap) << x << ", " << z << " at " << at.x;
      if (!has) continue;
      ++found;
      EXPECT_NEAR(y + at.y, map.GetHeight(x + at.x, z + at.z), 1e-4f) << x << ", " << z;
    }
    // Guards against a run that agrees only because nearly everything missed. The floor covers 31
    // of the 49 sampled unit areas, so about 1265 hits are expected.
    EXPECT_GT(found, 1000);
  }
}

TEST(DetectPolygonList, TakesTheCollisionMeshAtTheOffsetAndRefusesBadIndices) {
  MeshDesc floor{Square(0, 0, 1, Flat(0)), false, "collision"};
  MeshDesc body{Square(0, 0, 1, Flat(5)), false, "body"};
  MeshDesc ceiling{{Tri{{0, 0, 0}, {1, 0, 1}, {0, 0, 1}}}, false, "collision"};  // facing down
  PolyPtr model = MakeModel({body, floor, ceiling});
  teskengine::CDetectPolygonList list;
  ASSERT_TRUE(list.Create(model.get(), {10, 1, 20}));
  ASSERT_EQ(list.polygons.size(), 2u);
  // Corner 1 of the first triangle is (0, 0, 1) in the model, moved by the offset (10, 1, 20).
  EXPECT_EQ(list.polygons[0].vertices[1].x, 10.0f);
  EXPECT_EQ(list.polygons[0].vertices[1].y, 1.0f);
  EXPECT_EQ(list.polygons[0].vertices[1].z, 21.0f);

  model->meshes[2]->faces[0].corners[0].positionIndex = int32_t(model->positions.size());
  EXPECT_FALSE(list.Create(model.get(), {0, 0, 0}));
  // Two rather than four also shows that Create starts the list afresh instead of adding to the
  // earlier result.
  EXPECT_EQ(list.polygons.size(), 2u);  // the floor before the bad face stays
  EXPECT_FALSE(list.Create(nullptr, {0, 0, 0}));
}

// A small triangle inside one cell of a 128 x 128 grid of unit cells (a large one spans the
// bounds): the height grid files it in that cell only, the detect map also in the ring of cells
// around it, cut at the grid's sides.
TEST(HeightDetection, BothGridsFileATriangleByItsBoxAndTheMapAlsoInTheRingAroundIt) {
  using Cells = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* name;
    int32_t cx, cz;
    Cells heights;
    Cells map;
  };
  const Case cases[] = {
      {"inside",
       64,
       64,
       {{64, 64}},
       {{63, 63}, {64, 63}, {65, 63}, {63, 64}, {64, 64}, {65, 64}, {63, 65}, {64, 65}, {65, 65}}},
      {"first corner", 0, 0, {{0, 0}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"last corner", 127, 127, {{127, 127}}, {{126, 126}, {127, 126}, {126, 127}, {127, 127}}},
      {"last column", 127, 40, {{127, 40}}, {{126, 39}, {127, 39}, {126, 40}, {127, 40}, {126, 41}, {127, 41}}},
  };
  // (x0, z0), (x0, z1), (x1, z1) faces up.
  auto up = [](float x0, float z0, float x1, float z1) {
    return std::vector<math::Vector3>{{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}};
  };
  // Turns the flat cell array back into (column, row) pairs: with a width of 128, cell 8256 is
  // (64, 64). Pairs come out row by row, and the expected lists must keep that order because they
  // are compared as vectors.
  auto holding = [](const std::vector<std::vector<int32_t>>& cells, int32_t width, int32_t index) {
    Cells found;
    for (size_t c = 0; c < cells.size(); ++c) {
      for (int32_t i : cells[c]) {
        if (i == index) found.push_back({int32_t(c % size_t(width)), int32_t(c / size_t(width))});
      }
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Triangle 0 only stretches the bounds to 0..128, which keeps the cells at unit size; the
    // checks look at triangle 1.
    const std::vector<math::Vector3> big = up(0, 0, 128, 128);
    // The quarter-unit margin keeps the small triangle's box off the cell borders, so rounding
    // cannot move it into a neighbour.
    const std::vector<math::Vector3> small =
        up(float(c.cx) + 0.25f, float(c.cz) + 0.25f, float(c.cx) + 0.75f, float(c.cz) + 0.75f);

    CHeightDetection heights;
    ASSERT_TRUE(heights.AddTriangle(big[0], big[1], big[2]));
    ASSERT_TRUE(heights.AddTriangle(small[0], small[1], small[2]));
    // Comes after both triangles, since the grid takes its bounds from them.
    heights.Build();
    EXPECT_EQ(heights.grid.minX, 0.0f);
    EXPECT_EQ(heights.grid.maxX, 128.0f);
    EXPECT_EQ(heights.grid.minZ, 0.0f);
    EXPECT_EQ(heights.grid.maxZ, 128.0f);
    EXPECT_EQ(holding(heights.cells, heights.grid.width, 1), c.heights);

    teskengine::CDetectPolygonList list;
    ASSERT_TRUE(list.AddTriangle(big[0], big[1], big[2]));
    ASSERT_TRUE(list.AddTriangle(small[0], small[1], small[2]));
    teskengine::CDetectPolygonMap map;
    ASSERT_TRUE(map.Create(std::vector<const teskengine::CDetectPolygonList*>{&list}));
    EXPECT_EQ(map.grid.maxX, 128.0f);
    EXPECT_EQ(map.grid.minZ, 0.0f);
    EXPECT_EQ(holding(map.cells, map.grid.width, 1), c.map);
    float x1, x2, z1, z2;
    list.GetBounds(x1, x2, z1, z2);
    EXPECT_EQ(std::vector<float>({x1, x2, z1, z2}), std::vector<float>({0, 128, 0, 128}));
  }
}

}  // namespace floortest
