// The motion object against the recording graph engine: its buffers and the index width, the
// skinning matrices from a hand-posed skeleton, the world matrix and depth, the shadow-sphere
// table (the empty bone list included), and what its draws and shadow draws do and answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/motion_render/motion_object.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/motion_render/tests/motion_model.h"
#include "tests/support/recording_graph_engine.h"

namespace motionobjecttest {

using motiontest::PolyPtr;
using rendertest::RecordingGraphEngine;
using rendertest::RecordingIndexBuffer;
using rendertest::RecordingVertexBuffer;
using teskengine::CMotionObject;

math::Matrix Identity() {
  math::Matrix m;
  math::MatrixIdentity(&m);
  return m;
}

math::Vector3 Apply(const math::Matrix& m, math::Vector3 p) {
  math::Vector3 out;
  math::TransformVector3(&p, &out, &m);
  return out;
}

void ExpectNear(const math::Vector3& got, const math::Vector3& want, const std::string& what,
                float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

class MotionObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    teskengine::StartMotionRender();
    engine_ = common::Ref<RecordingGraphEngine>::Adopt(new RecordingGraphEngine(64, 64));
    ASSERT_TRUE(renderer_.Init(engine_.get()));
    renderer_.config().ShadingLevel = 2;
  }
  void TearDown() override { teskengine::EndMotionRender(); }

  // Created, built and opaque (the owner hands the meshes their alpha every frame).
  bool Make(CMotionObject& object, teskengine::CPolyData* data, bool debugNormals = false) {
    if (!object.Create(data, debugNormals, &textures_)) return false;
    object.meshList().SetMulAlpha(1.0f, nullptr, 0.0f);
    return object.Build(engine_.get());
  }

  common::Ref<RecordingGraphEngine> engine_;
  teskengine::CRenderer renderer_;
  teskengine::CSurfaceTextureManager textures_;
};

TEST_F(MotionObjectTest, CreateAndBuildMakeTheModelsBuffers) {
  PolyPtr data = motiontest::LoadPol(motiontest::StripDesc());
  ASSERT_NE(data, nullptr);
  CMotionObject object;
  ASSERT_TRUE(Make(object, data.get()));
  EXPECT_EQ(data->RefCount(), 2);  // the object holds its own reference
  EXPECT_EQ(object.rootBone(), 0);
  EXPECT_EQ(object.skinningMatrices().GetCount(), 2);
  for (int32_t b = 0; b < 2; ++b) {
    EXPECT_EQ(std::memcmp(object.skinningMatrices().GetMatrix(b), Identity().m, 64), 0);
  }
  auto* vertices = dynamic_cast<RecordingVertexBuffer*>(object.vertexBuffer());
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(vertices->GetCount(), object.meshList().vertexList().GetCount());
  EXPECT_EQ(vertices->stride, 88);
  EXPECT_TRUE(vertices->HasData());
  auto* indices = dynamic_cast<RecordingIndexBuffer*>(object.indexBuffer());
  ASSERT_NE(indices, nullptr);
  // Four faces, each also from behind.
  EXPECT_EQ(indices->GetCount(), 24);
  EXPECT_TRUE(indices->Is16Bit());
  // The skinned vertices carry their bone in the palette: the tip pair bone 1, the rest bone 0.
  const auto* records = reinterpret_cast<const teskengine::MeshVertex*>(vertices->memory.data());
  int32_t tips = 0;
  for (int32_t i = 0; i < vertices->GetCount(); ++i) {
    const teskengine::MeshVertex& v = records[i];
    const bool tip = v.x > 1.5f;
    tips += tip ? 1 : 0;
    EXPECT_EQ(v.blendIndices[0], tip ? 1 : 0) << i;
    EXPECT_EQ(v.blendWeights[0], 1.0f) << i;
  }
  EXPECT_GT(tips, 0);

  object.Clear();
  EXPECT_EQ(data->RefCount(), 1);
  EXPECT_EQ(object.vertexBuffer(), nullptr);
  EXPECT_EQ(object.skinningMatrices().GetCount(), 0);
  EXPECT_FALSE(object.built());
  EXPECT_FALSE(object.Create(static_cast<teskengine::CPolyData*>(nullptr), false, &textures_));
}

// 65535 vertices still fit 16-bit indices; one more needs 32-bit ones (the static object's rule).
TEST_F(MotionObjectTest, TheIndexWidthFollowsTheVertexCount) {
  EXPECT_FALSE(teskengine::NeedsWideIndices(65535));
  EXPECT_TRUE(teskengine::NeedsWideIndices(65536));
  for (int32_t count : {65535, 65536}) {
    PolyPtr data = motiontest::LoadPol(motiontest::LongStripDesc(count));
    ASSERT_NE(data, nullptr);
    CMotionObject object;
    ASSERT_TRUE(Make(object, data.get()));
    ASSERT_EQ(object.meshList().vertexList().GetCount(), count);
    auto* indices = dynamic_cast<RecordingIndexBuffer*>(object.indexBuffer());
    ASSERT_NE(indices, nullptr);
    const int32_t n = object.meshList().GetNumofVertex();
    ASSERT_EQ(indices->GetCount(), n);
    const bool wide = count > 65535;
    EXPECT_EQ(indices->Is16Bit(), !wide) << count;
    ASSERT_EQ(indices->memory.size(), size_t(n) * (wide ? 4 : 2));
    // The indices as the mesh list writes them, the last vertex reached.
    std::vector<uint32_t> expected(static_cast<size_t>(n));
    object.meshList().WriteIndices32(expected.data());
    uint32_t highest = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t got;
      if (wide) {
        std::memcpy(&got, indices->memory.data() + 4 * size_t(i), 4);
      } else {
        uint16_t narrow;
        std::memcpy(&narrow, indices->memory.data() + 2 * size_t(i), 2);
        got = narrow;
      }
      ASSERT_EQ(got, expected[size_t(i)]) << count << " index " << i;
      highest = std::max(highest, got);
    }
    EXPECT_EQ(highest, uint32_t(count - 1));
  }
}

TEST_F(MotionObjectTest, SkinningMatricesAreOffsetTimesBone) {
  PolyPtr data = motiontest::LoadPol(motiontest::StripDesc());
  ASSERT_NE(data, nullptr);
  CMotionObject object;
  ASSERT_TRUE(Make(object, data.get()));
  const math::Matrix view = Identity(), projection = Identity();
  const std::vector<math::Matrix> bent = motiontest::StripPose(90.0f);

  // No offsets yet: every skinning matrix the identity.
  ASSERT_TRUE(object.Update(bent, view, projection, 0.0f, 0.0f, 3));
  for (int32_t b = 0; b < 2; ++b) {
    EXPECT_EQ(std::memcmp(object.skinningMatrices().GetMatrix(b), Identity().m, 64), 0) << b;
  }

  object.SetOffsetMatrices(motiontest::StripOffsets());
  ASSERT_TRUE(object.Update(bent, view, projection, 0.0f, 0.0f, 3));
  math::Matrix tipSkin;
  std::memcpy(tipSkin.m, object.skinningMatrices().GetMatrix(1), 64);
  // The tip (2, 0, 0) turns a quarter about the joint (1, 0, 0) to (1, 1, 0); the joint stays.
  ExpectNear(Apply(tipSkin, {2.0f, 0.0f, 0.0f}), {1.0f, 1.0f, 0.0f}, "tip");
  ExpectNear(Apply(tipSkin, {1.0f, 0.0f, 0.0f}), {1.0f, 0.0f, 0.0f}, "joint");
  math::Matrix rootSkin;
  std::memcpy(rootSkin.m, object.skinningMatrices().GetMatrix(0), 64);
  ExpectNear(Apply(rootSkin, {0.5f, 0.2f, 0.0f}), {0.5f, 0.2f, 0.0f}, "root part");

  // Bone matrices of another count leave the skinning matrices as they are.
  std::vector<math::Matrix> three = motiontest::StripPose(0.0f);
  three.push_back(Identity());
  ASSERT_TRUE(object.Update(three, view, projection, 0.0f, 0.0f, 3));
  EXPECT_EQ(std::memcmp(object.skinningMatrices().GetMatrix(1), tipSkin.m, 64), 0);
}

TEST_F(MotionObjectTest, WorldMatrixAndDepth) {
  PolyPtr data = motiontest::LoadPol(motiontest::StripDesc());
  ASSERT_NE(data, nullptr);
  CMotionObject object;
  ASSERT_TRUE(Make(object, data.get()));
  object.scale = {2.0f, 1.0f, 1.0f};
  object.rotation[0] = 90.0f;  // about Y: x goes to -z in this left-handed form
  object.position = {1.0f, 2.0f, 3.0f};
  math::Matrix view = Identity();
  view.m[11] = 0.5f;  // w = 0.5 z + 1
  const math::Matrix projection = Identity();
  ASSERT_TRUE(object.Update(motiontest::StripPose(0.0f), view, projection, 0.0f, 0.0f, 1));
  // (1, 0, 0) scaled to (2, 0, 0), turned to (0, 0, -2), moved to (1, 2, 1).
  ExpectNear(Apply(object.world(), {1.0f, 0.0f, 0.0f}), {1.0f, 2.0f, 1.0f}, "world");
  ExpectNear(Apply(object.world(), {0.0f, 1.0f, 0.0f}), {1.0f, 3.0f, 3.0f}, "world y");
  // Depth of the position under the view: z = 3, w = 2.5.
  EXPECT_FLOAT_EQ(object.GetDepth(), 3.0f / 2.5f);
  // World-view-projection = world x view x projection.
  math::Matrix wvp = object.world();
  math::MatrixMultiply(&wvp, &view);
  EXPECT_EQ(std::memcmp(object.worldViewProjection().m, wvp.m, 64), 0);
}

TEST_F(MotionObjectTest, ShadowSphereTable) {
  PolyPtr strip = motiontest::LoadPol(motiontest::StripDesc());
  PolyPtr boneless = motiontest::LoadPol(motiontest::StripDesc(false));
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(boneless, nullptr);
  // The root bone moved to (0.5, 0, 0.25) for the blob cases.
  std::vector<math::Matrix> moved = motiontest::StripPose(0.0f);
  for (math::Matrix& m : moved) {
    m.m[12] += 0.5f;
    m.m[14] += 0.25f;
  }
  const struct Case {
    const char* what;
    bool bones;
    bool cast;
    int32_t level;
    math::Vector3 scale, position;
    float size, extra;
    teskengine::CSphereVolume expected;
  } cases[] = {
      {"cast off", true, false, 1, {2, 1, 1}, {4, 5, 6}, 0.5f, 0.1f, {0, 0, 0, 0}},
      {"cast off, bones", true, false, 3, {2, 1, 1}, {4, 5, 6}, 0.5f, 0.1f, {0, 0, 0, 0}},
      // Radius scale x x size, the centre at the size's height over the root's ground point.
      {"blob", true, true, 1, {2, 1, 1}, {0, 0, 0}, 0.5f, 0.1f, {1.0f, 0.5f, 0.25f, 1.0f}},
      {"blob moved", true, true, 2, {1, 1, 1}, {10, 0, -1}, 0.25f, 0.1f,
       {10.5f, 0.25f, -0.75f, 0.25f}},
      // The bones at (0.5, 0, 0.25) and (1.5, 0, 0.25): half the box diagonal plus the extra.
      {"bones", true, true, 3, {1, 1, 1}, {0, 0, 0}, 0.5f, 0.1f, {1.0f, 0.0f, 0.25f, 0.6f}},
      {"bones scaled", true, true, 3, {2, 1, 1}, {0, 1, 0}, 0.5f, 0.1f,
       {2.0f, 1.0f, 0.25f, 1.2f}},
      // No bones: on the position, radius scale x x extra radius (never the empty box's).
      {"no bones", false, true, 3, {2, 1, 1}, {3, 4, 5}, 0.5f, 0.25f, {3, 4, 5, 0.5f}},
      {"no bones, blob", false, true, 1, {2, 1, 1}, {3, 4, 5}, 0.5f, 0.25f, {3, 4.5f, 5, 1.0f}},
  };
  for (const Case& c : cases) {
    CMotionObject object;
    ASSERT_TRUE(Make(object, c.bones ? strip.get() : boneless.get())) << c.what;
    object.shadowCast = c.cast;
    object.scale = c.scale;
    object.position = c.position;
    object.shadowSize = c.size;
    const std::vector<math::Matrix> none;
    ASSERT_TRUE(object.Update(c.bones ? std::span<const math::Matrix>(moved) : none, Identity(),
                              Identity(), 0.0f, c.extra, c.level))
        << c.what;
    const teskengine::CSphereVolume& s = object.shadowSphere();
    EXPECT_TRUE(std::isfinite(s.radius)) << c.what;
    EXPECT_NEAR(s.x, c.expected.x, 1e-5f) << c.what;
    EXPECT_NEAR(s.y, c.expected.y, 1e-5f) << c.what;
    EXPECT_NEAR(s.z, c.expected.z, 1e-5f) << c.what;
    EXPECT_NEAR(s.radius, c.expected.radius, 1e-5f) << c.what;
  }
  // The sphere of no bones asked for directly, before any update: on the origin.
  CMotionObject fresh;
  const teskengine::CSphereVolume empty = fresh.ComputeBoundingSphere({}, 0.5f);
  EXPECT_EQ(empty.radius, 0.5f);
  EXPECT_EQ(empty.x, 0.0f);
}

TEST_F(MotionObjectTest, UnbuiltObjectsAnswerTrueAndDrawNothing) {
  PolyPtr data = motiontest::LoadPol(motiontest::StripDesc());
  ASSERT_NE(data, nullptr);
  teskengine::CShadowMap map(engine_.get());
  ASSERT_TRUE(map.Create(6));
  CMotionObject object;
  ASSERT_TRUE(object.Create(data.get(), false, &textures_));
  object.shadowCast = true;
  engine_->calls.clear();
  EXPECT_TRUE(object.Update(motiontest::StripPose(0.0f), Identity(), Identity(), 0, 0, 3));
  for (int32_t pass = 0; pass <= 6; ++pass)
    EXPECT_TRUE(object.Draw(pass, &renderer_, engine_.get()));
  EXPECT_TRUE(object.DrawShadow(&map, engine_.get(), 3));
  EXPECT_TRUE(object.DrawShadow(&map, engine_.get(), 1));
  EXPECT_TRUE(engine_->calls.empty()) << engine_->calls.front();
}

TEST_F(MotionObjectTest, DrawsAndShadowDrawsByPassAndLevel) {
  PolyPtr data = motiontest::LoadPol(motiontest::StripDesc());
  ASSERT_NE(data, nullptr);
  CMotionObject object;
  ASSERT_TRUE(Make(object, data.get()));
  object.SetOffsetMatrices(motiontest::StripOffsets());
  object.shadowCast = true;
  ASSERT_TRUE(object.Update(motiontest::StripPose(45.0f), Identity(), Identity(), 0, 0, 3));
  object.ApplyDrawFlags();
  EXPECT_FALSE(object.IsAlpha());

  engine_->calls.clear();
  engine_->shaders.clear();
  ASSERT_TRUE(object.Draw(0, &renderer_, engine_.get()));
  EXPECT_EQ(engine_->Count("DrawIndexed"), 1);
  ASSERT_EQ(engine_->shaders.size(), 1u);
  EXPECT_TRUE(engine_->shaders[0].skinned);
  // Pass 6 and the alpha passes of an opaque object draw nothing.
  engine_->calls.clear();
  for (int32_t pass : {4, 5, 6}) EXPECT_TRUE(object.Draw(pass, &renderer_, engine_.get()));
  EXPECT_EQ(engine_->Count("DrawIndexed"), 0);

  // Shadows: the meshes above level 2, the 32-triangle blob disc at 2 and below, nothing with
  // shadow cast off.
  teskengine::CShadowMap map(engine_.get());
  ASSERT_TRUE(map.Create(6));
  const int32_t discVertices = dynamic_cast<RecordingVertexBuffer*>(map.discVertices())->Id();
  const int32_t meshVertices = dynamic_cast<RecordingVertexBuffer*>(object.vertexBuffer())->Id();
  engine_->calls.clear();
  engine_->shaders.clear();
  ASSERT_TRUE(object.DrawShadow(&map, engine_.get(), 3));
  EXPECT_EQ(engine_->Count("DrawIndexed v" + std::to_string(meshVertices)), 1);
  ASSERT_EQ(engine_->shaders.size(), 1u);
  EXPECT_TRUE(engine_->shaders[0].skinned);
  engine_->calls.clear();
  ASSERT_TRUE(object.Update(motiontest::StripPose(45.0f), Identity(), Identity(), 0, 0, 1));
  ASSERT_TRUE(object.DrawShadow(map));  // the level of the last update
  EXPECT_EQ(engine_->Count("DrawIndexed v" + std::to_string(discVertices) + " 0 32"), 1)
      << testing::PrintToString(engine_->calls);
  EXPECT_EQ(engine_->Count("DrawIndexed v" + std::to_string(meshVertices)), 0);
  object.shadowCast = false;
  ASSERT_TRUE(object.Update(motiontest::StripPose(45.0f), Identity(), Identity(), 0, 0, 3));
  engine_->calls.clear();
  EXPECT_TRUE(object.DrawShadow(&map, engine_.get(), 3));
  EXPECT_EQ(engine_->Count("DrawIndexed"), 0);
  EXPECT_EQ(object.shadowSphere().radius, 0.0f);
}

TEST_F(MotionObjectTest, DebugNormalsFollowTheSkinningAndDrawInPassZero) {
  PolyPtr data = motiontest::LoadPol(motiontest::StripDesc());
  ASSERT_NE(data, nullptr);
  CMotionObject object;
  ASSERT_TRUE(Make(object, data.get(), true));
  ASSERT_NE(object.debugNormalView().vertexBuffer(), nullptr);
  EXPECT_EQ(object.debugNormalView().vertexBuffer()->GetCount(), 2 * int32_t(data->positions.size()));
  object.SetOffsetMatrices(motiontest::StripOffsets());
  ASSERT_TRUE(object.Update(motiontest::StripPose(90.0f), Identity(), Identity(), 0, 0, 3));
  ASSERT_TRUE(object.debugNormalView().built());
  // The tip positions' lines start where the bent tip lies.
  const auto* lines = dynamic_cast<RecordingVertexBuffer*>(object.debugNormalView().vertexBuffer());
  const auto* v = reinterpret_cast<const teskengine::MeshVertex*>(lines->memory.data());
  bool bentTip = false;
  for (size_t i = 0; i < data->positions.size(); ++i) {
    if (data->positions[i].x > 1.5f) {
      EXPECT_NEAR(v[2 * i].y, 1.0f, 1e-4f) << i;
      bentTip = true;
    }
  }
  EXPECT_TRUE(bentTip);
  object.ApplyDrawFlags();
  engine_->calls.clear();
  ASSERT_TRUE(object.Draw(0, &renderer_, engine_.get()));
  EXPECT_EQ(engine_->Count("DrawLines v" + std::to_string(lines->Id())), 1);
  engine_->calls.clear();
  ASSERT_TRUE(object.Draw(1, &renderer_, engine_.get()));
  EXPECT_EQ(engine_->Count("DrawLines"), 0);
}

}  // namespace motionobjecttest
