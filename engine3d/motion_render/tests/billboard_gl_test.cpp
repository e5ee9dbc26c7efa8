// A billboard drawn by the OpenGL renderer, headless on Mesa, read back: its frame picture on the
// quad the right way up, in pass 4 only, and a picture with alpha blended and alpha-tested.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "engine3d/motion_render/billboard.h"
#include "engine3d/motion_render/renderer/frame_passes.h"
#include "render/tests/render_fixture.h"

namespace billboardgltest {

using engine3dtest::Rgba;

// Draws a two-frame billboard with the real graph engine and compares single pixels of the picture
// read back. The fixture holds the image maker and reader, a temporary game folder and a resource
// manager made on first use. A test writes its pictures with Loose, loads them through Textures,
// builds the billboard, then updates and draws it once for each frame. The size below sets both
// the canvas and the projection, so the sampled pixel positions depend on it.
constexpr int32_t kSize = 64;

class BillboardGL : public rendertest::RenderTest {
 protected:
  // The maker and reader must be created before the Get calls can hand them out. Errors left in
  // the queue by an earlier test are thrown away here.
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    maker_ = common::AdoptRef(canvasmaker::GetCanvasMaker());
    reader_ = common::AdoptRef(imagereader::GetImageReader());
    teskengine::ResetErrorLogMainThread();
    teskengine::TakeQueuedErrors();
  }
  // The manager goes first because it was given raw pointers to the maker and the reader; their
  // references are dropped before the two are destroyed, and the base class ends last.
  void TearDown() override {
    manager_.reset();
    reader_.reset();
    maker_.reset();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
    teskengine::TakeQueuedErrors();
    rendertest::RenderTest::TearDown();
  }
  // Takes the name by value to turn its engine separators into '/' for the host file system.
  void Loose(std::string name, const std::vector<uint8_t>& bytes) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    dir_.WriteFile("DebugData/3D/" + name, std::string(bytes.begin(), bytes.end()));
  }
  teskengine::CGameTextureManager& Textures() {
    if (manager_ == nullptr) {
      manager_ = std::make_unique<teskengine::CResourceManager>(maker_.get(), &graph_,
                                                                reader_.get(), &debug_);
      // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
      // a reference cannot do.
      EXPECT_TRUE(manager_->Open(dir_.engine(), dir_.engine() + "\\DebugData\\3D\\"));
      auto* textures = new teskengine::CGameTextureManager;
      textures->SetResourceManager(manager_.get());
      manager_->SetGameTextureManager(textures);
    }
    return *manager_->GetGameTextureManager();
  }

  testsupport::TempDir dir_;
  engine3dtest::DebugModeOn debug_;
  graph::CGraph graph_;
  common::Ref<ICanvasMaker> maker_;
  common::Ref<IImageReader> reader_;
  // Declared after everything whose address it is given, so it is also destroyed before them.
  std::unique_ptr<teskengine::CResourceManager> manager_;
};

// 4 x 4 pixels in 2 x 2 blocks: red top left, green top right, blue bottom left, white bottom
// right (transparent there when `alpha`).
std::vector<uint8_t> Quadrants(bool alpha) {
  std::vector<Rgba> pixels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Pixel (3, 1) gives 0 * 2 + 1 = 1, green; pixel (1, 2) gives 1 * 2 + 0 = 2, blue.
      const int q = (y / 2) * 2 + x / 2;
      const Rgba colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                               {255, 255, 255, uint8_t(alpha ? 0 : 255)}};
      pixels.push_back(colours[q]);
    }
  }
  return engine3dtest::Png(4, 4, pixels, alpha);
}

TEST_F(BillboardGL, TheFramePictureLiesOnTheQuadTheRightWayUp) {
  Start(kSize, kSize, kSize, kSize);
  // A fatal failure inside Start ends only Start, so the test has to stop itself.
  if (HasFatalFailure()) return;
  Loose("fx\\flag\\flag.png", Quadrants(false));
  Loose("fx\\flag\\flag[1].png", Quadrants(true));
  teskengine::CBillboard billboard(&Textures());
  ASSERT_TRUE(billboard.LoadTextures("fx\\flag", 2));
  ASSERT_TRUE(billboard.Build(engine_));

  // The camera 2 in front of the origin looking along +Z, 90 degrees across 64 pixels: the quad
  // x, y in -1..1 fills columns and rows 16 to 47.
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine_));
  math::Matrix view;
  const math::Vector3 eye{0, 0, -2}, target{0, 0, 0}, up{0, 1, 0};
  teskengine::MatrixLookAt(&view, &eye, &target, &up);
  teskengine::CProjection projection;
  projection.SetParam(kSize, kSize, 1.0f, 20.0f, 90.0f);
  teskengine::CRenderParam& render = renderer.renderParam();
  teskengine::CopyMatrixToRecord(view, render.viewMatrix);
  teskengine::CopyMatrixToRecord(projection.matrix, render.projectionMatrix);
  render.nearClip = 1.0f;
  render.farClip = 20.0f;
  render.lighting = 0;
  render.textureFilter = 1;
  render.screenWidth = render.screenHeight = kSize;
  renderer.config().ShadingLevel = 2;
  math::Matrix viewProjection = view;
  math::MatrixMultiply(&viewProjection, &projection.matrix);

  // Top left, top right, bottom left, bottom right. No texture coordinates are set, so the
  // billboard's own defaults are tested too.
  const math::Vector3 corners[4] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  billboard.SetVertexPositions(corners);
  billboard.SetCentre({0, 0, 0});
  const struct {
    int32_t frame;
    // The low byte is alpha and is shifted off below. In frame 1 this quarter is transparent, so
    // the black of the clear shows.
    uint32_t bottomRight;  // RGBA read back
  } frames[] = {{0, 0xFFFFFFFFu}, {1, 0x000000FFu}};
  for (const auto& f : frames) {
    ASSERT_TRUE(billboard.Update(f.frame, viewProjection, {1, 0, 0}, {0, 1, 0}));
    ASSERT_NE(billboard.GetCurrentTexture(), nullptr);
    EXPECT_EQ(billboard.GetCurrentTexture()->HasAlpha(), f.frame == 1);
    teskengine::CDrawInstanceList list;
    list.Add(&billboard);
    teskengine::CFrameResources resources;
    bool drawn = false;
    const rendertest::SurfacePtr picture = rendertest::FrameDrawnBy(
        engine_,
        [&] {
          drawn = engine_->Clear(0xFF000000u, 1.0f) &&
                  teskengine::DrawFramePasses(renderer, list, resources);
          return drawn;
        },
        kSize, kSize);
    ASSERT_TRUE(drawn) << f.frame;
    // Each texel covers 8 pixels: column 20 falls in texel 0 and column 43 in texel 3. Their inner
    // neighbours have the same colour, so blending between texels cannot change the result.
    EXPECT_EQ(picture->Get(20, 20) >> 8, 0xFF0000u) << "top left, frame " << f.frame;
    EXPECT_EQ(picture->Get(43, 20) >> 8, 0x00FF00u) << "top right, frame " << f.frame;
    EXPECT_EQ(picture->Get(20, 43) >> 8, 0x0000FFu) << "bottom left, frame " << f.frame;
    EXPECT_EQ(picture->Get(43, 43) >> 8, f.bottomRight >> 8) << "bottom right, frame " << f.frame;
    EXPECT_EQ(picture->Get(5, 5) >> 8, 0u) << "outside, frame " << f.frame;
  }

  // Outside pass 4 nothing is drawn.
  bool answered = true;
  const rendertest::SurfacePtr none = rendertest::FrameDrawnBy(
      engine_,
      [&] {
        if (!engine_->Clear(0xFF000000u, 1.0f)) return false;
        for (int32_t pass : {0, 1, 2, 3, 5, 6}) {
          // Draw stands left of && so that a pass answering false does not keep the later ones
          // from running.
          answered = billboard.Draw(pass, &renderer, engine_) && answered;
        }
        return true;
      },
      kSize, kSize);
  EXPECT_TRUE(answered);
  // This point was red in both frames, so black means that none of these passes drew it.
  EXPECT_EQ(none->Get(20, 20) >> 8, 0u);
  EXPECT_EQ(none->Get(43, 43) >> 8, 0u);
}

}  // namespace billboardgltest
