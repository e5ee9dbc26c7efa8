// The motion object drawn by the OpenGL renderer, headless on Mesa, read back: a two-bone strip
// bent by a hand-posed skeleton covers the bent tip and not the straight one, its shadow draw
// leaves depth in the shadow map, and a part naming a bone outside the matrix list is refused.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/motion_render/motion_object.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/frame_passes.h"
#include "engine3d/motion_render/tests/gl_scene.h"
#include "engine3d/motion_render/tests/motion_model.h"
#include "render/tests/render_fixture.h"

namespace motionobjectgltest {

using motiontest::PolyPtr;
using teskengine::CMotionObject;

constexpr int32_t kSize = 64;

math::Matrix Identity() {
  math::Matrix m;
  math::MatrixIdentity(&m);
  return m;
}

// The camera 2 in front of (1, 0.5, 0) looking along +Z, 90 degrees across 64 pixels: the point
// (x, y, 0) shows at column 32 + (x - 1) x 16, row 32 - (y - 0.5) x 16.
using Scene = glscene::Scene;

Scene SetUpScene(teskengine::CRenderer& renderer) {
  return glscene::SetUpScene(renderer, kSize, {1.0f, 0.5f, -2.0f}, {1.0f, 0.5f, 0.0f},
                             {0.0f, 1.0f, 0.0f});
}

testsupport::PolDesc UnlitStrip() {
  testsupport::PolDesc d = motiontest::StripDesc();
  d.objects[0].name = "strip(both)(nolighting)";
  return d;
}

class MotionObjectGL : public rendertest::RenderTest {
 protected:
  void SetUp() override { teskengine::StartMotionRender(); }
  void TearDown() override {
    teskengine::EndMotionRender();
    rendertest::RenderTest::TearDown();
  }

  // Created, built, posed and handed its draw values.
  bool Pose(CMotionObject& object, teskengine::CPolyData* data, const Scene& scene, float degrees) {
    if (!object.Create(data, false, &textures_)) return false;
    object.meshList().SetMulAlpha(1.0f, nullptr, 0.0f);
    if (!object.Build(engine_)) return false;
    object.SetOffsetMatrices(motiontest::StripOffsets());
    object.shadowCast = true;
    if (!object.Update(motiontest::StripPose(degrees), scene.view, scene.projection.matrix, 0.0f,
                       1.0f, 3))
      return false;
    object.ApplyDrawFlags();
    return true;
  }

  teskengine::CSurfaceTextureManager textures_;
};

bool Covered(rendertest::TestSurface* picture, int32_t x, int32_t y) {
  return (picture->Get(x, y) >> 24) > 0x80u;  // red of white against black
}

TEST_F(MotionObjectGL, TheBentStripCoversTheBentTipAndNotTheStraightOne) {
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  PolyPtr data = motiontest::LoadPol(UnlitStrip());
  ASSERT_NE(data, nullptr);
  // Straight: the tip (1.9, 0) at pixel (46, 40). Bent a quarter turn about the joint (1, 0):
  // the tip near (1, 0.9), pixel (32, 25). The root part (0.5, 0), pixel (24, 40), in both.
  const struct {
    float degrees;
    bool straightTip, bentTip;
  } poses[] = {{0.0f, true, false}, {90.0f, false, true}};
  for (const auto& pose : poses) {
    teskengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Init(engine_));
    const Scene scene = SetUpScene(renderer);
    CMotionObject object;
    ASSERT_TRUE(Pose(object, data.get(), scene, pose.degrees));
    teskengine::CDrawInstanceList list;
    list.Add(&object);
    teskengine::CFrameResources frame;
    bool drawn = false;
    const rendertest::SurfacePtr picture = rendertest::FrameDrawnBy(
        engine_,
        [&] {
          drawn = engine_->Clear(0xFF000000u, 1.0f) &&
                  teskengine::DrawFramePasses(renderer, list, frame);
          return drawn;
        },
        kSize, kSize);
    ASSERT_TRUE(drawn) << pose.degrees;
    EXPECT_TRUE(Covered(picture.get(), 24, 40)) << pose.degrees;
    EXPECT_EQ(Covered(picture.get(), 46, 40), pose.straightTip) << pose.degrees;
    EXPECT_EQ(Covered(picture.get(), 32, 25), pose.bentTip) << pose.degrees;
    EXPECT_FALSE(Covered(picture.get(), 2, 2)) << pose.degrees;
  }
}

TEST_F(MotionObjectGL, TheShadowDrawPutsTheStripsDepthIntoTheMap) {
  Start(16, 16, 16, 16);
  if (HasFatalFailure()) return;
  PolyPtr data = motiontest::LoadPol(UnlitStrip());
  ASSERT_NE(data, nullptr);
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine_));
  const Scene scene = SetUpScene(renderer);
  CMotionObject object;
  ASSERT_TRUE(Pose(object, data.get(), scene, 90.0f));
  // The bones at (0, 0, 0) and (1, 0, 0), one unit more around them.
  EXPECT_NEAR(object.shadowSphere().x, 0.5f, 1e-5f);
  EXPECT_NEAR(object.shadowSphere().radius, 1.5f, 1e-5f);

  teskengine::CSplitShadowMap shadows;
  ASSERT_TRUE(shadows.Create(6, engine_));  // 64 x 64
  shadows.lightDirection = {0.0f, 0.0f, 1.0f};  // onto the strip's face
  shadows.cameraDirection = {0.0f, 1.0f, 0.0f};
  teskengine::CSphereVolumeList casters;
  casters.volumes.push_back(object.shadowSphere());
  ASSERT_TRUE(shadows.DrawSplit(0, 0, casters, 0.0f, 1.0f));
  ASSERT_TRUE(shadows.BeginRender(0));
  teskengine::CShadowMap& map = *shadows.maps()[0];
  ASSERT_TRUE(object.DrawShadow(map));
  engine_->ResetRenderState();
  ASSERT_TRUE(map.EndRender());

  std::vector<float> texels(64 * 64 * 4, -1.0f);
  ASSERT_TRUE(map.mapTexture()->Bind(0, kFilterPoint, 0, true));
  glActiveTexture(GL_TEXTURE0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  int32_t written = 0;
  float nearest = 1.0f;
  for (size_t i = 0; i < 64 * 64; ++i) {
    const float depth = texels[4 * i];
    if (depth < 1.0f) ++written;
    nearest = std::min(nearest, depth);
  }
  // The strip (1.4 units square of the 3-unit-wide map, bent) covers a good share of the texels,
  // all at one depth: it lies in one plane facing the light.
  EXPECT_GT(written, 64 * 64 / 50);
  EXPECT_LT(written, 64 * 64 / 2);
  EXPECT_GT(nearest, 0.0f);
  EXPECT_LT(nearest, 1.0f);
  EXPECT_EQ(texels[0], 1.0f);  // a corner, outside the strip
}

TEST_F(MotionObjectGL, APartNamingABoneOutsideItsListIsNotDrawn) {
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  PolyPtr data = motiontest::LoadPol(UnlitStrip());
  ASSERT_NE(data, nullptr);
  // An edited model: its mesh's palette names bone 2 of a two-bone model.
  ASSERT_EQ(data->meshes.size(), 1u);
  data->meshes[0]->usedBones.push_back(2);
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine_));
  const Scene scene = SetUpScene(renderer);
  CMotionObject object;
  ASSERT_TRUE(Pose(object, data.get(), scene, 0.0f));
  ASSERT_EQ(object.meshList().meshes().size(), 1u);
  EXPECT_EQ(object.meshList().meshes()[0]->facePack.matrixIndexList().GetCount(), 3);
  bool answered = true;
  const rendertest::SurfacePtr picture = rendertest::FrameDrawnBy(
      engine_,
      [&] {
        if (!engine_->Clear(0xFF000000u, 1.0f)) return false;
        answered = object.Draw(0, &renderer, engine_);
        return true;
      },
      kSize, kSize);
  EXPECT_FALSE(answered);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) ASSERT_FALSE(Covered(picture.get(), x, y)) << x << "," << y;
  }
}

}  // namespace motionobjectgltest
