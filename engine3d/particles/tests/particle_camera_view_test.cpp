// A camera particle drives the scene camera of the frame the engine draws: the scene view hands
// the camera's pose to the particle views before it builds its matrices, so a camera emitter one
// unit to the right of the scene camera shows the model one unit to the left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/motion_render/tests/scene_view_fixture.h"
#include "engine3d/particles/particle_effect.h"
#include "foundation/engine_text.h"

namespace {

constexpr int32_t kSize = 32;  // one unit at the square's depth is 8 pixels
constexpr uint32_t kSquareARGB = 0xFF3366CCu;
constexpr uint32_t kSquareRGBA = 0x3366CCFFu;

class SceneCameraParticle : public sceneviewtest::SceneViewWorld {
 protected:
  void SetUp() override {
    SceneViewWorld::SetUp();
    teskengine::StartParticles();
  }
  void TearDown() override {
    SceneViewWorld::TearDown();
    teskengine::EndParticles();
  }
  // An effect whose only emitter is a camera standing still at (x, 0, -2) from frame 0 to 60.
  void WriteCameraEffect(const std::string& name, float x) {
    const std::string at = std::to_string(x);
    const std::string text = common::TextFromUtf8(
        "オブジェクト \"eye\" = { 種類 = カメラ 位置リスト = { 0, " + at + ", 0, -2 }, { 60, " + at +
        ", 0, -2 } }\n");
    Loose(name + "\\" + name + ".3de", std::vector<uint8_t>(text.begin(), text.end()));
  }
  // The columns of the middle row in the square's colour.
  std::vector<int32_t> SquareColumns() {
    bool drawn = false;
    const rendertest::SurfacePtr frame = Frame(0xFF000000u, &drawn);
    EXPECT_TRUE(drawn);
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < kSize; ++x) {
      if (frame->Get(x, kSize / 2) == kSquareRGBA) columns.push_back(x);
    }
    return columns;
  }
  static std::vector<int32_t> Run(int32_t first, int32_t count) {
    std::vector<int32_t> columns;
    for (int32_t i = 0; i < count; ++i) columns.push_back(first + i);
    return columns;
  }
};

TEST_F(SceneCameraParticle, ThreadedACameraParticleMovesTheCameraTheFrameIsDrawnFrom) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  WriteCameraEffect("eye", 1.0f);
  ASSERT_TRUE(StartEngine(kSize));
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(SquareColumns(), Run(12, 8));  // the scene camera straight in front

  teskengine::COrvelModel& m = engine_3d_->model;
  teskengine::CSceneInstance* eye = m.instances.Get(m.instances.CreateInstance(&m.detection));
  ASSERT_NE(eye, nullptr);
  eye->type = teskengine::CSceneInstance::kParticleEffect;
  ASSERT_TRUE(eye->Load("eye"));
  eye->motionState.frame = 10;
  ASSERT_TRUE(Settle());
  EXPECT_EQ(SquareColumns(), Run(4, 8));  // seen from one unit to the right
  // The scene's own camera is left as the script set it.
  EXPECT_EQ(m.camera.x, 0.0f);
  EXPECT_EQ(m.camera.z, -2.0f);
}

}  // namespace
