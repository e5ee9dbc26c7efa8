// A particle effect view drawn by the OpenGL renderer, headless on Mesa, read back: its quads
// where the particles are and nothing elsewhere, and one opaque particle sampled without filter
// showing its picture's pixels exactly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "engine3d/motion_render/renderer/frame_passes.h"
#include "engine3d/motion_render/tests/gl_scene.h"
#include "engine3d/particles/particle_effect_view.h"
#include "foundation/engine_text.h"
#include "render/tests/render_fixture.h"

namespace particleglview {

using engine3dtest::Rgba;

constexpr int32_t kSize = 64;

class ParticleViewGL : public rendertest::RenderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    maker_ = common::AdoptRef(canvasmaker::GetCanvasMaker());
    reader_ = common::AdoptRef(imagereader::GetImageReader());
    teskengine::ResetErrorLogMainThread();
    teskengine::TakeQueuedErrors();
  }
  void TearDown() override {
    view_.reset();
    effect_.reset();
    manager_.reset();
    reader_.reset();
    maker_.reset();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
    teskengine::TakeQueuedErrors();
    rendertest::RenderTest::TearDown();
  }
  void Loose(std::string name, const std::vector<uint8_t>& bytes) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    dir_.WriteFile("DebugData/3D/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // The effect from its text, its view built and created on the GL engine.
  void MakeView(const std::string& utf8) {
    manager_ = std::make_unique<teskengine::CResourceManager>(maker_.get(), &graph_,
                                                              reader_.get(), &debug_);
    ASSERT_TRUE(manager_->Open(dir_.engine(), dir_.engine() + "\\DebugData\\3D\\"));
    auto* textures = new teskengine::CGameTextureManager;
    textures->SetResourceManager(manager_.get());
    manager_->SetGameTextureManager(textures);
    effect_ = common::AdoptRef(new teskengine::CParticleEffect("fx", "fx\\fx.3de"));
    const std::string text = common::TextFromUtf8(utf8);
    ASSERT_TRUE(effect_->Load(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              manager_.get()));
    view_ = std::make_unique<teskengine::CParticleEffectView>(textures, manager_.get());
    ASSERT_TRUE(view_->Build(effect_.get(), nullptr));
    ASSERT_TRUE(view_->Create(engine_));
  }
  // The frame at `frame` seen from (0, 0, -2) looking along +Z, read back.
  rendertest::SurfacePtr Draw(float frame, int32_t filter) {
    teskengine::CRenderer renderer;
    EXPECT_TRUE(renderer.Init(engine_));
    glscene::SetUpScene(renderer, kSize, {0, 0, -2}, {0, 0, 0}, {0, 1, 0});
    renderer.renderParam().textureFilter = filter;
    teskengine::ParticleInstance instance;
    instance.effect = effect_.get();
    instance.frame = frame;
    teskengine::ParticleFrame scene;
    scene.cameraPosition = {0, 0, -2};
    EXPECT_TRUE(view_->Update(instance, scene, engine_));
    teskengine::CDrawInstanceList list;
    list.Add(view_.get());
    teskengine::CFrameResources resources;
    bool drawn = false;
    rendertest::SurfacePtr picture = rendertest::FrameDrawnBy(
        engine_,
        [&] {
          drawn = engine_->Clear(0xFF000000u, 1.0f) &&
                  teskengine::DrawFramePasses(renderer, list, resources);
          return drawn;
        },
        kSize, kSize);
    EXPECT_TRUE(drawn);
    return picture;
  }

  testsupport::TempDir dir_;
  engine3dtest::DebugModeOn debug_;
  graph::CGraph graph_;
  common::Ref<ICanvasMaker> maker_;
  common::Ref<IImageReader> reader_;
  std::unique_ptr<teskengine::CResourceManager> manager_;
  common::Ref<teskengine::CParticleEffect> effect_;
  std::unique_ptr<teskengine::CParticleEffectView> view_;
};

// 4 x 4 pixels in 2 x 2 blocks: red top left, green top right, blue bottom left, white bottom
// right.
std::vector<uint8_t> Quadrants() {
  std::vector<Rgba> pixels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Rgba colours[4] = {
          {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
      pixels.push_back(colours[(y / 2) * 2 + x / 2]);
    }
  }
  return engine3dtest::Png(4, 4, pixels, false);
}

TEST_F(ParticleViewGL, AnOpaqueParticleShowsItsPicturesPixelsExactly) {
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  Loose("fx\\flag.png", Quadrants());
  // One particle at the origin facing the camera, half size 1: columns and rows 16 to 47.
  MakeView(
      "オブジェクト \"flag\" = { 種類 = ビルボード ブレンドタイプ = 標準 "
      "位置リスト = { 0, 0, 0, 0 } テクスチャ = \"flag\" }");
  const rendertest::SurfacePtr picture = Draw(0, 0);
  EXPECT_EQ(picture->Get(20, 20) >> 8, 0xFF0000u) << "top left";
  EXPECT_EQ(picture->Get(43, 20) >> 8, 0x00FF00u) << "top right";
  EXPECT_EQ(picture->Get(20, 43) >> 8, 0x0000FFu) << "bottom left";
  EXPECT_EQ(picture->Get(43, 43) >> 8, 0xFFFFFFu) << "bottom right";
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {58, 32}, {32, 60}}) {
    EXPECT_EQ(picture->Get(x, y) >> 8, 0u) << x << ", " << y;
  }
  EXPECT_TRUE(teskengine::TakeQueuedErrors().empty());
}

TEST_F(ParticleViewGL, AddedParticlesLightUpWhereTheyAreOnly) {
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  Loose("fx\\dot.png", engine3dtest::PlainPng(2, 2, {200, 100, 50, 255}));
  // Two added particles: the first at the path's start (x -1), the second at its end (x 1), a
  // quarter wide each; after frame 10 the first is gone (life 10 from frame 0).
  MakeView(
      "オブジェクト \"dots\" = { 種類 = ビルボード ブレンドタイプ = 加算 個数 = 2 子フレーム = 10 "
      "開始サイズ = 0.25 終了サイズ = 0.25 "
      "位置リスト = { 0, -1, 0, 0 }, { 10, 1, 0, 0 } テクスチャ = \"dot\" }");
  // At frame 5 only the first lives (the second spawns at 10): around column 16 + ... of x = -1.
  const rendertest::SurfacePtr early = Draw(5, 0);
  // x = -1 at depth 2 with a 90 degree view: column 16; x = 1: column 47.
  EXPECT_NE(early->Get(16, 32) >> 8, 0u) << "the first particle";
  EXPECT_EQ(early->Get(47, 32) >> 8, 0u) << "the second is not born yet";
  EXPECT_EQ(early->Get(32, 32) >> 8, 0u) << "between them";
  EXPECT_EQ(early->Get(5, 5) >> 8, 0u);
  const rendertest::SurfacePtr late = Draw(12, 0);
  EXPECT_EQ(late->Get(16, 32) >> 8, 0u) << "the first has died";
  EXPECT_NE(late->Get(47, 32) >> 8, 0u) << "the second";
  EXPECT_EQ(late->Get(32, 32) >> 8, 0u);
}

}  // namespace particleglview
