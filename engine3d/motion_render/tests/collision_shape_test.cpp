// Capsule overlap against hand-worked distances, the sphere mesh's vertices and indices as the
// loops lay them down, its placement and draw against the recording graph engine, and the motion
// object's shadow-sphere drawable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/motion_render/collision_shape.h"
#include "engine3d/motion_render/motion_object.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "tests/support/recording_graph_engine.h"

namespace collisiontest {

using rendertest::RecordingGraphEngine;
using rendertest::RecordingIndexBuffer;
using rendertest::RecordingVertexBuffer;
using teskengine::CCapsule;
using teskengine::CSphere;
using teskengine::MeshVertex;

// One row of the capsule table: axis ends a0 to a1 with radius ra against b0 to b1 with rb. Two
// equal ends give a capsule of zero length, which is a sphere, so point cases use the same row
// type.
struct CapsuleCase {
  const char* what;
  math::Vector3 a0, a1, b0, b1;
  float ra, rb;
  bool touch;
};

TEST(Capsule, IntersectsTable) {
  // Capsules touch when the shortest distance between their axes is at most the sum of the radii,
  // and equality counts. With 0.25 + 0.25 a gap of exactly 0.5 is a hit and 0.5001 is a miss. The
  // point against the segment end at 1.4 lies 2 - 1.4 = 0.6 away, so it misses.
  const CapsuleCase cases[] = {
      {"axes 0.5 apart touch", {0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, 0.25f, 0.25f,
       true},
      {"axes 0.5001 apart miss", {0, 0, 0}, {1, 0, 0}, {0.5f, 0.5001f, -1}, {0.5f, 0.5001f, 1},
       0.25f, 0.25f, false},
      {"crossing axes", {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, 0.01f, 0.01f, true},
      {"two points within the radii", {0, 0, 0}, {0, 0, 0}, {0.4f, 0, 0}, {0.4f, 0, 0}, 0.25f,
       0.25f, true},
      {"two points beyond the radii", {0, 0, 0}, {0, 0, 0}, {0.6f, 0, 0}, {0.6f, 0, 0}, 0.25f,
       0.25f, false},
      {"point against segment end", {2, 0, 0}, {2, 0, 0}, {0, 0, 0}, {1.4f, 0, 0}, 0.25f, 0.25f,
       false},
      {"segment against point near its middle", {0, 0, 0}, {2, 0, 0}, {1, 0.45f, 0},
       {1, 0.45f, 0}, 0.25f, 0.25f, true},
      // Parallel axes: s = 0, then t from the projection of the first end.
      {"parallel overlapping side by side", {0, 0, 0}, {2, 0, 0}, {1, 0.5f, 0}, {3, 0.5f, 0}, 0.25f,
       0.25f, true},
      {"parallel side by side too far", {0, 0, 0}, {2, 0, 0}, {1, 0.6f, 0}, {3, 0.6f, 0}, 0.25f,
       0.25f, false},
      {"parallel in line, end gap 0.5", {0, 0, 0}, {1, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}, 0.25f, 0.25f,
       true},
      {"parallel in line, end gap 0.6", {0, 0, 0}, {1, 0, 0}, {1.6f, 0, 0}, {3, 0, 0}, 0.25f, 0.25f,
       false},
      {"contained: one inside the other", {0, 0, 0}, {4, 0, 0}, {1, 0.1f, 0}, {2, 0.1f, 0}, 1.0f,
       0.1f, true},
  };
  for (const CapsuleCase& c : cases) {
    CCapsule a(c.a0, c.a1), b(c.b0, c.b1);
    // The constructor takes only the two ends, so the radii are set afterwards and replace the
    // default.
    a.radius = c.ra;
    b.radius = c.rb;
    EXPECT_EQ(a.Intersects(b), c.touch) << c.what;
    // The closest-point search starts from one of the two axes, so swapping them takes another
    // path through the clamping. The answer must not depend on which capsule is asked.
    EXPECT_EQ(b.Intersects(a), c.touch) << c.what << " (swapped)";
  }
  // The loop overwrites both radii, so the default radius needs its own check here.
  EXPECT_EQ(CCapsule({0, 0, 0}, {1, 0, 0}).radius, 0.25f);
}

TEST(Capsule, ClosestDistanceOfParallelAxes) {
  // Both start outside the 0 to 1 range of a segment parameter, so a result that was never written
  // cannot pass for a valid one.
  float s = -1.0f, t = -1.0f;
  // The first end projects onto the second axis at t = (0 - 1) x 4 / 16 = -0.25, which clamps to
  // 0. Projecting (1, 3, 0) back onto the first axis gives s = 1 x 2 / 4 = 0.5. The closest points
  // are then (1, 0, 0) and (1, 3, 0), and the squared distance is 9.
  const float d = teskengine::SegmentClosestDistanceSquared({0, 0, 0}, {2, 0, 0}, {1, 3, 0},
                                                            {5, 3, 0}, s, t);
  EXPECT_EQ(s, 0.5f);  // s = 0 first, then t < 0 clamps it and s is found again
  EXPECT_EQ(t, 0.0f);
  EXPECT_FLOAT_EQ(d, 9.0f);
}

TEST(SphereVolumeList, EnclosingSphereTable) {
  using teskengine::CSphereVolume;
  struct Case {
    const char* what;
    std::vector<CSphereVolume> volumes;
    CSphereVolume want;
  };
  // The centre is the middle of the box around the centres, with the radii left out, and the
  // radius is the largest distance to a centre plus that volume's own radius. For "two apart" the
  // centre is (-1 + 3) / 2 = 1 and the radius max(2 + 1, 2 + 0.5) = 3. The result encloses every
  // volume but need not be the smallest such sphere: the contained case gives 5.5 where 5 would
  // do.
  const Case cases[] = {
      {"empty", {}, {0, 0, 0, 0}},
      {"one volume is itself", {{1, 2, 3, 0.5f}}, {1, 2, 3, 0.5f}},
      {"two apart", {{-1, 0, 0, 1}, {3, 0, 0, 0.5f}}, {1, 0, 0, 3}},
      {"touching", {{0, 0, 0, 1}, {2, 0, 0, 1}}, {1, 0, 0, 2}},
      {"one contains the other: the box of the centres still sets the centre",
       {{0, 0, 0, 5}, {1, 0, 0, 1}}, {0.5f, 0, 0, 5.5f}},
      {"three in space", {{0, 0, 0, 0}, {2, 2, 0, 0}, {0, 0, 4, 1}}, {1, 1, 2, std::sqrt(6.0f) + 1}},
  };
  for (const Case& c : cases) {
    teskengine::CSphereVolumeList list;
    list.volumes = c.volumes;
    const CSphereVolume got = list.GetBoundingSphere();
    EXPECT_FLOAT_EQ(got.x, c.want.x) << c.what;
    EXPECT_FLOAT_EQ(got.y, c.want.y) << c.what;
    EXPECT_FLOAT_EQ(got.z, c.want.z) << c.what;
    EXPECT_FLOAT_EQ(got.radius, c.want.radius) << c.what;
  }
}

common::Ref<RecordingGraphEngine> MakeEngine() {
  return common::Ref<RecordingGraphEngine>::Adopt(new RecordingGraphEngine(64, 32));
}

// Returns a copy of the bytes the buffer holds now, so it must be called again after a refill. A
// null buffer or one of another type gives an empty list, which the size checks then report.
std::vector<MeshVertex> Vertices(IVertexBuffer* buffer) {
  auto* recording = dynamic_cast<RecordingVertexBuffer*>(buffer);
  if (recording == nullptr) return {};
  std::vector<MeshVertex> out(recording->memory.size() / sizeof(MeshVertex));
  std::memcpy(out.data(), recording->memory.data(), out.size() * sizeof(MeshVertex));
  return out;
}

// Same as Vertices, for indices of two bytes each.
std::vector<uint16_t> Indices(IIndexBuffer* buffer) {
  auto* recording = dynamic_cast<RecordingIndexBuffer*>(buffer);
  if (recording == nullptr) return {};
  std::vector<uint16_t> out(recording->memory.size() / 2);
  std::memcpy(out.data(), recording->memory.data(), out.size() * 2);
  return out;
}

TEST(Sphere, MeshLaidDownByTheLoops) {
  auto engine = MakeEngine();
  CSphere sphere;
  ASSERT_TRUE(sphere.Create(7, 9, engine.get()));
  EXPECT_TRUE(sphere.built());
  const std::vector<MeshVertex> v = Vertices(sphere.vertexBuffer());
  const std::vector<uint16_t> idx = Indices(sphere.indexBuffer());
  // 14 rings of 16 slices plus the two poles: 14 x 16 + 2 = 226.
  ASSERT_EQ(v.size(), 226u);
  // Each cap has 16 triangles and each of the 13 bands between rings has 16 x 2, so 16 + 416 + 16
  // = 448 triangles, or 1344 indices.
  ASSERT_EQ(idx.size(), 1344u);
  EXPECT_EQ(sphere.indexBuffer()->Is16Bit(), true);

  struct Want {
    int index;
    float x, y, z;
  };
  // Ring i at the angle i x 12 degrees from the top; slice j at j x 22.5 degrees.
  const float y1 = std::cos(12.0f * 3.1415927f / 180.0f), r1 = std::sqrt(1.0f - y1 * y1);
  const float y14 = std::cos(168.0f * 3.1415927f / 180.0f);
  // Vertex 0 is the top pole, and slice j of ring i is at (i - 1) x 16 + 1 + j, so ring 8 starts
  // at 113. Slice 0 points along +Z and slice 4 along +X.
  const Want wants[] = {
      {0, 0, 1, 0},
      {1, 0, y1, r1},                                                    // ring 1, slice 0
      {5, r1, y1, 0},                                                    // ring 1, slice 4: 90 deg
      {9, 0, y1, -r1},                                                   // slice 8: 180 deg
      {7 * 16 + 1, 0, std::cos(8 * 12.0f * 3.1415927f / 180.0f), 0.99452f},  // ring 8, slice 0
      {13 * 16 + 1, 0, y14, std::sqrt(1.0f - y14 * y14)},                // ring 14, slice 0
      {225, 0, -1, 0},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.index);
    EXPECT_NEAR(v[w.index].x, w.x, 1e-5f);
    EXPECT_NEAR(v[w.index].y, w.y, 1e-5f);
    EXPECT_NEAR(v[w.index].z, w.z, 1e-5f);
    // A unit sphere: the normal is the position.
    EXPECT_NEAR(v[w.index].nx, v[w.index].x, 1e-5f);
    EXPECT_NEAR(v[w.index].ny, v[w.index].y, 1e-5f);
    EXPECT_NEAR(v[w.index].nz, v[w.index].z, 1e-5f);
  }
  for (const MeshVertex& m : v) {
    EXPECT_EQ(m.color0, 0x80FF0000u);
    EXPECT_EQ(m.color1, 0xFFFFFFFFu);
    EXPECT_EQ(m.tx, 0.0f);
    EXPECT_EQ(m.u0, 0.0f);
    EXPECT_EQ(m.blendWeights[3], 0.0f);
  }
  // Top cap, first band, bottom cap.
  const std::vector<uint16_t> top(idx.begin(), idx.begin() + 6);
  EXPECT_EQ(top, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(idx[45], 0);
  EXPECT_EQ(idx[46], 16);
  EXPECT_EQ(idx[47], 1);  // the last top triangle wraps to slice 0
  // The top cap fills indices 0 to 47, so the bands start at 48. Vertex 17 lies straight below
  // vertex 1, one ring of 16 further on, and the two triangles split the quad 1, 17, 18, 2.
  const std::vector<uint16_t> band(idx.begin() + 48, idx.begin() + 54);
  EXPECT_EQ(band, (std::vector<uint16_t>{1, 17, 18, 1, 18, 2}));
  // first = 226 - 16 - 1 = 209, last = 225.
  const std::vector<uint16_t> bottom(idx.end() - 6, idx.end());
  // The slices run backwards here compared with the top cap, which keeps the winding the same when
  // seen from outside. The last triangle wraps from slice 15 (224) to slice 0 (209).
  EXPECT_EQ(bottom, (std::vector<uint16_t>{224, 223, 225, 209, 224, 225}));
  // An index of 226 or more would read past the end of the vertex buffer.
  for (uint16_t i : idx) EXPECT_LT(i, 226);
}

TEST(Sphere, FailedCreationLeavesItUnbuilt) {
  auto engine = MakeEngine();
  engine->refuseVertexBuffers = true;
  CSphere sphere;
  EXPECT_FALSE(sphere.Create(0, 0, engine.get()));
  EXPECT_FALSE(sphere.built());
  // A null engine is answered with false as well.
  EXPECT_FALSE(sphere.Create(0, 0, nullptr));
}

TEST(Sphere, UpdatePlacesAndRefillsAndDrawRunsInPassFourOnly) {
  auto engine = MakeEngine();
  CSphere sphere;
  ASSERT_TRUE(sphere.Create(0, 0, engine.get()));
  // A device reset drops the data: the update writes the buffers again.
  auto* vb = dynamic_cast<RecordingVertexBuffer*>(sphere.vertexBuffer());
  auto* ib = dynamic_cast<RecordingIndexBuffer*>(sphere.indexBuffer());
  // The memory is zeroed along with the flag, so the checks after the update cannot pass on what
  // Create left: the top pole's y would read 0 instead of 1, and the third index 0 instead of 2.
  vb->hasData = false;
  std::memset(vb->memory.data(), 0, vb->memory.size());
  ib->hasData = false;
  std::memset(ib->memory.data(), 0, ib->memory.size());
  ASSERT_TRUE(sphere.Update({1.0f, 2.0f, 3.0f, 0.5f}));
  EXPECT_TRUE(vb->hasData);
  EXPECT_EQ(Vertices(vb)[0].y, 1.0f);
  EXPECT_EQ(Indices(ib)[2], 2);
  // The radius 0.5 scales the unit sphere on the diagonal, and the centre goes in the fourth row,
  // as for the row-vector matrices of the bones.
  const math::Matrix& w = sphere.world();
  EXPECT_EQ(w.m[0], 0.5f);
  EXPECT_EQ(w.m[5], 0.5f);
  EXPECT_EQ(w.m[10], 0.5f);
  EXPECT_EQ(w.m[12], 1.0f);
  EXPECT_EQ(w.m[13], 2.0f);
  EXPECT_EQ(w.m[14], 3.0f);
  EXPECT_EQ(w.m[15], 1.0f);

  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine.get()));
  renderer.config().ShadingLevel = 2;
  // Drops the calls recorded while creating and initialising, so the counts below belong to Draw
  // alone.
  engine->calls.clear();
  // True here means no failure, not that something was drawn: a pass the sphere has no part in
  // also succeeds.
  for (int pass : {0, 1, 2, 3, 5, 6}) EXPECT_TRUE(sphere.Draw(pass, &renderer, engine.get()));
  EXPECT_EQ(engine->Count("DrawIndexed"), 0);
  ASSERT_TRUE(sphere.Draw(4, &renderer, engine.get()));
  // Blending is on and depth is tested but not written, so nearer geometry hides the sphere while
  // the sphere does not hide what is drawn after it.
  EXPECT_TRUE(engine->HasInOrder({"SetBlendKind 1", "SetDepthTest 1", "SetDepthWrite 0"}));
  const auto draws = engine->CallsStartingWith("DrawIndexed");
  ASSERT_EQ(draws.size(), 1u);
  // 448 is the triangle count, 1344 / 3, so the whole mesh goes out in one call.
  EXPECT_NE(draws[0].find(" 0 448"), std::string::npos) << draws[0];
  ASSERT_FALSE(engine->shaders.empty());

  // Released: nothing to draw, still true.
  sphere.Release();
  engine->calls.clear();
  EXPECT_TRUE(sphere.Draw(4, &renderer, engine.get()));
  EXPECT_EQ(engine->Count("DrawIndexed"), 0);
}

TEST(MotionObjectShadowSphere, DrawsItsSphereAndSortsLowest) {
  auto engine = MakeEngine();
  auto shadow = common::Ref<teskengine::CMotionObjectShadowSphere>::Adopt(
      new teskengine::CMotionObjectShadowSphere);
  EXPECT_TRUE(shadow->IsAlpha());
  // The lowest finite float, so no finite depth sorts below it.
  EXPECT_EQ(shadow->GetDepth(), -3.4028235e38f);
  EXPECT_EQ(shadow->Query(0), 0u);
  EXPECT_EQ(shadow->matrix().m[0], 1.0f);
  EXPECT_EQ(shadow->matrix().m[12], 0.0f);
  ASSERT_TRUE(shadow->Create(engine.get()));
  EXPECT_TRUE(shadow->sphere().built());
  // Placement goes through the sphere the object owns, and its buffers exist only after Create.
  ASSERT_TRUE(shadow->sphere().Update({0.0f, 1.0f, 0.0f, 2.0f}));
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine.get()));
  renderer.config().ShadingLevel = 2;
  engine->calls.clear();
  EXPECT_TRUE(shadow->Draw(4, &renderer, engine.get()));
  EXPECT_EQ(engine->Count("DrawIndexed"), 1);
  // Made again: the old buffers go, new ones come.
  const int32_t before = engine->Count("CreateVertexBuffer");
  ASSERT_TRUE(shadow->Create(engine.get()));
  EXPECT_GE(engine->Count("CreateVertexBuffer"), before);
  EXPECT_TRUE(shadow->sphere().built());
}

}  // namespace collisiontest
