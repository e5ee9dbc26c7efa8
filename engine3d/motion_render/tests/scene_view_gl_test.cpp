// The scene view drawing through the engine on the GL renderer (headless, Mesa), read back: an
// unlit model in its flat colour over the background, a background picture behind it pixel for
// pixel, a picture that cannot be found reported once while the rest draws, the histogram that
// adds to its counters, texture uploads spread over frames while the worker loads, the targets
// the draw mode allows, an empty split-distance list, and a failed draw that ends the engine's
// drawing for good with one notice; instances of one model drawing from one pair of buffers, the
// same pixels as from buffers of their own, the pair given back with the last of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/motion_render/tests/scene_view_fixture.h"
#include "foundation/engine_text.h"
#include "tests/support/notice_capture.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/png_writer.h"

namespace {

using sceneviewtest::SceneViewWorld;

constexpr int32_t kSize = 32;
constexpr uint32_t kSquareARGB = 0xFF3366CCu;
constexpr uint32_t kSquareRGBA = 0x3366CCFFu;  // as the read-back gives it
constexpr uint32_t kBackground = 0xFF000000u;

// The square of half side 0.5 at z = 0 covers columns and rows 12 to 19 (one unit = 8 pixels).
bool InSquare(int32_t x, int32_t y) {
  return x >= 12 && x < 20 && y >= 12 && y < 20;
}

// A 24-bit BMP of kSize x kSize whose every pixel differs from its neighbours; `At` gives the
// RGBA the read-back shows.
uint32_t PictureAt(int32_t x, int32_t y) {
  return uint32_t(8 * x + 3) << 24 | uint32_t(8 * y + 5) << 16 |
         uint32_t((x * 7 + y * 11) & 0xFF) << 8 | 0xFFu;
}

std::vector<uint8_t> PictureBmp() {
  testsupport::BmpDesc desc;
  desc.width = kSize;
  desc.height = kSize;
  desc.depth = 24;
  for (int32_t y = kSize - 1; y >= 0; --y) {  // bottom row first
    for (int32_t x = 0; x < kSize; ++x) {
      const uint32_t p = PictureAt(x, y);
      desc.pixels.push_back(uint8_t(p >> 8));   // blue
      desc.pixels.push_back(uint8_t(p >> 16));  // green
      desc.pixels.push_back(uint8_t(p >> 24));  // red
    }
  }
  return testsupport::BmpFile(desc);
}

std::vector<std::string> Decoded(testsupport::NoticeCapture& capture) {
  std::vector<std::string> texts;
  for (const std::string& n : capture.Notices()) texts.push_back(testsupport::DecodeNoticeText(n));
  return texts;
}

class SceneViewGL : public SceneViewWorld {};

TEST_F(SceneViewGL, AnUnlitModelShowsItsFlatColourOverTheBackground) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  ASSERT_NE(View(), nullptr);
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  bool drawn = false;
  const rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      ASSERT_EQ(frame->Get(x, y), InSquare(x, y) ? kSquareRGBA : 0x000000FFu)
          << "pixel " << x << "," << y;
    }
  }
}

TEST_F(SceneViewGL, ABackgroundPictureShowsBehindTheModelPixelForPixel) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  Loose("bg.bmp", PictureBmp());
  ASSERT_TRUE(StartEngine(kSize));
  ASSERT_TRUE(engine_3d_->model.backCG.SetName(0, "bg"));
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  bool drawn = false;
  const rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      ASSERT_EQ(frame->Get(x, y), InSquare(x, y) ? kSquareRGBA : PictureAt(x, y))
          << "pixel " << x << "," << y;
    }
  }
  // Moved by (8, 4): the picture's pixel (x - 8, y - 4) shows, its texture kept; the second
  // factor and the depth do not change the drawing.
  teskengine::CBackCGEntry& entry = engine_3d_->model.backCG.entries[0];
  entry.x = 8.0f;
  entry.y = 4.0f;
  entry.z = 5.0f;
  entry.secondFactor = 3.0f;
  const rendertest::SurfacePtr moved = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(View()->GetBackCGView().GetTextureBuildCount(), 1);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const uint32_t expected = InSquare(x, y)     ? kSquareRGBA
                                : x >= 8 && y >= 4 ? PictureAt(x - 8, y - 4)
                                                   : 0x000000FFu;
      ASSERT_EQ(moved->Get(x, y), expected) << "pixel " << x << "," << y;
    }
  }
}

// A viewport smaller than the screen and away from its corner: the picture is still placed and
// sized in screen pixels from the viewport's origin, and cut at the viewport's edges.
TEST_F(SceneViewGL, ABackgroundPictureInASmallViewportKeepsItsScreenPixels) {
  Loose("bg.bmp", PictureBmp());
  ASSERT_TRUE(StartEngine(kSize));
  teskengine::COrvelModel& m = engine_3d_->model;
  m.viewportX = 8;
  m.viewportY = 4;
  m.viewportWidth = 16;
  m.viewportHeight = 20;
  ASSERT_TRUE(m.backCG.SetName(0, "bg"));
  m.backCG.entries[0].x = 2.0f;
  m.backCG.entries[0].y = 3.0f;
  ASSERT_TRUE(Settle());
  bool drawn = false;
  const rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const bool inViewport = x >= 8 && x < 24 && y >= 4 && y < 24;
      const bool inPicture = x >= 10 && y >= 7;
      ASSERT_EQ(frame->Get(x, y), inViewport && inPicture ? PictureAt(x - 10, y - 7) : 0x000000FFu)
          << "pixel " << x << "," << y;
    }
  }
}

// A picture that cannot be found is reported once, through one notice, and the build goes on:
// the other entries draw, and no build failure is reported. A different missing picture is
// reported in its turn. A name that leads out of the 3D folder finds nothing, even where a file
// of that name lies.
TEST_F(SceneViewGL, AMissingBackgroundPictureIsReportedOnceAndTheRestDraws) {
  Loose("bg.bmp", PictureBmp());
  dir_.WriteFile("outside.bmp", [] {
    const std::vector<uint8_t> b = PictureBmp();
    return std::string(b.begin(), b.end());
  }());
  ASSERT_TRUE(StartEngine(kSize));
  teskengine::CBackCGModel& cg = engine_3d_->model.backCG;
  ASSERT_TRUE(cg.SetNumber(0, 7));
  ASSERT_TRUE(cg.SetName(1, "absent"));
  ASSERT_TRUE(cg.SetName(2, "bg"));
  ASSERT_TRUE(cg.SetName(3, "..\\outside"));
  std::vector<std::string> notices;
  {
    testsupport::NoticeCapture capture;
    for (int frame = 0; frame < 3; ++frame) {
      bool drawn = false;
      const rendertest::SurfacePtr picture = Frame(kBackground, &drawn);
      ASSERT_TRUE(drawn) << frame;
      EXPECT_EQ(picture->Get(5, 9), PictureAt(5, 9)) << frame;
    }
    notices = Decoded(capture);
  }
  EXPECT_EQ(notices, std::vector<std::string>{"7番\n背景ＣＧの生成に失敗しました\n"
                                              "absent\n背景ＣＧの生成に失敗しました\n"
                                              "..\\outside\n背景ＣＧの生成に失敗しました\n"});
  EXPECT_EQ(View()->GetBackCGView().GetTexture(1), nullptr);
  EXPECT_EQ(View()->GetBackCGView().GetTexture(3), nullptr);
  EXPECT_NE(View()->GetBackCGView().GetTexture(2), nullptr);

  ASSERT_TRUE(cg.SetName(1, "absent2"));
  testsupport::NoticeCapture capture;
  Frame();
  Frame();
  EXPECT_EQ(Decoded(capture), std::vector<std::string>{"absent2\n背景ＣＧの生成に失敗しました\n"});
}

// The histogram counts every pixel's blue, green and red bytes; a second one adds to the first.
TEST_F(SceneViewGL, ASecondHistogramAddsToTheCounts) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  std::array<int32_t, 256> counters{};
  ASSERT_TRUE(View()->GetColorHistogram(counters.data()));
  // The target is cleared to 0: 960 pixels of zero bytes, 64 of the square's colour.
  std::array<int32_t, 256> once{};
  once[0] = 3 * (kSize * kSize - 64);
  once[0x33] = once[0x66] = once[0xCC] = 64;
  EXPECT_EQ(counters, once);
  ASSERT_TRUE(View()->GetColorHistogram(counters.data()));
  std::array<int32_t, 256> twice{};
  for (size_t i = 0; i < 256; ++i) twice[i] = 2 * once[i];
  EXPECT_EQ(counters, twice);
}

// Surface textures waiting for their GPU textures: one is made per build while the worker loads,
// all at once in direct mode and right after a loaded save.
TEST_F(SceneViewGL, TextureUploadsAreOnePerFrameInWorkerMode) {
  ASSERT_TRUE(StartEngine(kSize));
  const struct {
    bool useWorker, loaded;
    std::vector<int> readyAfterBuild;
  } cases[] = {
      {true, false, {1, 2, 3, 3}},
      {false, false, {3, 3, 3, 3}},
      {true, true, {3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(engine_3d_->SetDrawMode(0));
    ASSERT_TRUE(engine_3d_->SetDrawMode(2));
    teskengine::COrvelView* view = View();
    ASSERT_NE(view, nullptr);
    view->SetUseWorker(c.useWorker);
    if (c.loaded) view->SetLoaded();
    std::vector<common::Ref<ISurface>> surfaces;
    std::vector<common::Ref<teskengine::CSurfaceTexture>> textures;
    for (int i = 0; i < 3; ++i) {
      surfaces.push_back(common::Ref<ISurface>::Adopt(manager_->CreateSurface(4, 4)));
      ASSERT_NE(surfaces.back(), nullptr);
      textures.push_back(common::AdoptRef(view->GetSurfaceTextures().Get(surfaces.back().get())));
    }
    for (size_t build = 0; build < c.readyAfterBuild.size(); ++build) {
      ASSERT_TRUE(engine_3d_->BuildView());
      const int ready = int(std::count_if(textures.begin(), textures.end(),
                                          [](const auto& t) { return t->IsReady(); }));
      EXPECT_EQ(ready, c.readyAfterBuild[build])
          << "worker " << c.useWorker << " loaded " << c.loaded << " build " << build;
      EXPECT_EQ(view->IsLoading(), ready < 3);
    }
  }
}

// Draw mode 1 makes no shadow maps, targets or effects whatever the settings ask for, and still
// draws the model; mode 2 makes them at the viewport size and again when that size changes.
TEST_F(SceneViewGL, TheDrawModeDecidesWhichTargetsAreMade) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize, 1));
  teskengine::COrvelModel& m = engine_3d_->model;
  m.shadowEnabled = 1;
  m.ambientOcclusionEnabled = 1;
  m.softFogEdgeEnabled = 1;
  m.renderSettings[2] = 1;
  m.dofEnabled = true;
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  bool drawn = false;
  rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(frame->Get(16, 16), kSquareRGBA);
  teskengine::COrvelView* view = View();
  EXPECT_EQ(view->GetQuality(), 1);
  EXPECT_EQ(m.shadingLevel, 1);  // the level the script reads back
  EXPECT_FALSE(view->AreShadowMapsBuilt());
  EXPECT_EQ(view->GetSceneTarget(), nullptr);
  EXPECT_EQ(view->GetDepthTarget(), nullptr);
  EXPECT_EQ(view->GetDOFFrame(), nullptr);
  EXPECT_EQ(view->GetSSAOFrame(), nullptr);

  ASSERT_TRUE(engine_3d_->SetDrawMode(2));
  view = View();
  ASSERT_TRUE(Settle());
  frame = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(view->GetQuality(), 2);
  EXPECT_EQ(m.shadingLevel, 2);
  EXPECT_TRUE(view->AreShadowMapsBuilt());
  for (const teskengine::CRenderTarget* target : {view->GetSceneTarget(), view->GetDepthTarget()}) {
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width(), kSize);
  }
  ASSERT_NE(view->GetDOFFrame(), nullptr);
  ASSERT_NE(view->GetSSAOFrame(), nullptr);
  m.viewportWidth = 16;
  m.viewportHeight = 8;
  ASSERT_TRUE(engine_3d_->BuildView());
  EXPECT_EQ(view->GetSceneTarget()->width(), 16);
  EXPECT_EQ(view->GetDepthTarget()->height(), 8);
  EXPECT_EQ(view->GetDOFFrame()->width(), 16);
  EXPECT_EQ(view->GetSSAOFrame()->height(), 8);
  // The split count is the maps' size shift: 3 makes them again at 512 texels.
  m.splitCount = 3;
  ASSERT_TRUE(engine_3d_->BuildView());
  ASSERT_EQ(view->GetShadowMaps().maps().size(), 1u);
  EXPECT_EQ(view->GetShadowMaps().maps()[0]->width(), 512);
}

// A loaded image may hold no split distances: the shadow pass then fits with the default ones,
// drawing what the default distances draw.
TEST_F(SceneViewGL, AnEmptySplitDistanceListFitsWithTheDefaultDistances) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  teskengine::COrvelModel& m = engine_3d_->model;
  m.shadowEnabled = 1;
  m.shadowSplitMode = 1;  // the camera-slice fit, which reads the distances
  m.splitValuesA[0] = 0.5f;
  m.lightDirection = {0.3f, -1.0f, 0.4f};
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  const struct { std::vector<float> distances; } cases[] = {{{0.0f, 0.965f, 0.975f, 1.0f}}, {{}}};
  std::vector<math::Matrix> light;
  std::vector<rendertest::SurfacePtr> frames;
  for (const auto& c : cases) {
    m.splitDistances = c.distances;
    bool drawn = false;
    frames.push_back(Frame(kBackground, &drawn));
    ASSERT_TRUE(drawn) << c.distances.size();
    ASSERT_TRUE(View()->AreShadowMapsBuilt());
    light.push_back(View()->GetShadowMaps().maps()[0]->lightMatrix());
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(light[0].m[i], light[1].m[i]) << i;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) ASSERT_EQ(frames[0]->Get(x, y), frames[1]->Get(x, y));
  }
}

// A draw that fails (a negative viewport origin) shows one notice and ends the engine's drawing
// for good: correcting the viewport does not bring the model back.
TEST_F(SceneViewGL, AFailedDrawEndsTheEnginesDrawingWithOneNotice) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  engine_3d_->model.viewportX = -1;
  testsupport::NoticeCapture capture;
  bool drawn = true;
  Frame(kBackground, &drawn);
  EXPECT_FALSE(drawn);
  EXPECT_FALSE(engine_3d_->IsDrawEnabled());
  engine_3d_->model.viewportX = 0;
  const rendertest::SurfacePtr later = Frame(kBackground, &drawn);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(later->Get(16, 16), 0x000000FFu);
  EXPECT_EQ(Decoded(capture), std::vector<std::string>{"ビューの描画に失敗しました\n"});
}

// Two instances of one model share one vertex and index buffer pair and draw the very pixels two
// instances of two models of the same bytes draw from pairs of their own; the pair stays while
// one instance uses it and goes with the last.
// A still instance and camera keep last frame's matrices; every change of the placement or of
// the camera between frames shows in the next frame, and so does a change back.
TEST_F(SceneViewGL, EveryChangeOfPlacementOrCameraShowsInTheNextFrame) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  teskengine::CSceneInstance* square = Place("square");
  ASSERT_NE(square, nullptr);
  ASSERT_TRUE(Settle());
  // Which pixels a frame covers in the square's colour, against the centred 8 x 8 square moved
  // by dx pixels and grown by `grow` pixels on its left and right.
  auto expectSquare = [&](const char* what, int32_t dx, int32_t grow) {
    bool drawn = false;
    const rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
    ASSERT_TRUE(drawn) << what;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const bool covered = x >= 12 + dx - grow && x < 20 + dx + grow && y >= 12 && y < 20;
        ASSERT_EQ(frame->Get(x, y), covered ? kSquareRGBA : 0x000000FFu)
            << what << ": pixel " << x << "," << y;
      }
    }
  };
  auto expectNothing = [&](const char* what) {
    bool drawn = false;
    const rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
    ASSERT_TRUE(drawn) << what;
    int32_t covered = 0;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) covered += frame->Get(x, y) == kSquareRGBA ? 1 : 0;
    }
    EXPECT_EQ(covered, 0) << what;
  };
  expectSquare("first frame", 0, 0);
  expectSquare("the same again", 0, 0);
  square->SetPos(1.0f, 0.0f, 0.0f);
  expectSquare("moved right by one unit", 8, 0);
  square->SetPos(0.0f, 0.0f, 0.0f);
  expectSquare("moved back", 0, 0);
  square->rotation.x = 90.0f;  // about Y: edge on to the camera
  expectNothing("turned edge on");
  square->rotation.x = 0.0f;
  expectSquare("turned back", 0, 0);
  square->scale.x = 2.0f;
  expectSquare("twice as wide", 0, 4);
  square->scale.x = 1.0f;
  engine_3d_->model.camera.x = -1.0f;
  expectSquare("the camera one unit to the left", 8, 0);
  engine_3d_->model.camera.x = 0.0f;
  expectSquare("the camera back", 0, 0);
}

// Four instances of one model draw one after another with the same shader: the two that differ
// from the first two in their colours, and from each other, each show their own, in every frame
// and after a change of one of them.
TEST_F(SceneViewGL, SameShaderDrawsInARowEachShowTheirOwnColours) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  teskengine::CSceneInstance* squares[4] = {};
  for (int32_t i = 0; i < 4; ++i) {
    squares[i] = Place("square", -1.5f + float(i));
    ASSERT_NE(squares[i], nullptr);
  }
  ASSERT_TRUE(Settle());
  auto setMultiply = [](teskengine::CSceneInstance* s, float r, float g, float b) {
    s->multiplyColour[0] = r;
    s->multiplyColour[1] = g;
    s->multiplyColour[2] = b;
    s->multiplyColour[3] = 1.0f;
  };
  // Square i covers x from 8 i to 8 i + 8 and y from 12 to 20.
  auto expectColours = [&](const char* what, const uint32_t(&colours)[4]) {
    bool drawn = false;
    const rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
    ASSERT_TRUE(drawn) << what;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const bool covered = y >= 12 && y < 20;
        ASSERT_EQ(frame->Get(x, y), covered ? colours[x / 8] : 0x000000FFu)
            << what << ": pixel " << x << "," << y;
      }
    }
  };
  setMultiply(squares[0], 1.0f, 1.0f, 1.0f);
  setMultiply(squares[1], 1.0f, 1.0f, 1.0f);
  setMultiply(squares[2], 1.0f, 0.0f, 0.0f);
  setMultiply(squares[3], 0.0f, 1.0f, 1.0f);
  const uint32_t first[4] = {kSquareRGBA, kSquareRGBA, 0x330000FFu, 0x0066CCFFu};
  expectColours("first frame", first);
  expectColours("the same again", first);
  setMultiply(squares[3], 0.0f, 0.0f, 1.0f);
  const uint32_t changed[4] = {kSquareRGBA, kSquareRGBA, 0x330000FFu, 0x0000CCFFu};
  expectColours("the last one changed", changed);
  setMultiply(squares[1], 0.0f, 1.0f, 0.0f);
  setMultiply(squares[3], 1.0f, 1.0f, 1.0f);
  const uint32_t swapped[4] = {kSquareRGBA, 0x006600FFu, 0x330000FFu, kSquareRGBA};
  expectColours("the second changed, the last back", swapped);
}

TEST_F(SceneViewGL, InstancesOfOneModelShareTheirBuffersUntilTheLastGoes) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  WriteModel("copy", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  teskengine::CSceneInstance* left = Place("square", -1.0f);
  teskengine::CSceneInstance* right = Place("copy", 1.0f);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(teskengine::CountSharedPolyBuffers(engine_), 2);
  bool drawn = false;
  const rendertest::SurfacePtr apart = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);

  ASSERT_TRUE(right->Load("square"));
  ASSERT_TRUE(Settle());
  // The copy's pair went with its only user; both instances now draw from the square's.
  EXPECT_EQ(teskengine::CountSharedPolyBuffers(engine_), 1);
  const rendertest::SurfacePtr shared = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  auto inSquareAt = [](int32_t x, int32_t y, int32_t dx) { return InSquare(x - dx, y); };
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const bool covered = inSquareAt(x, y, -8) || inSquareAt(x, y, 8);
      ASSERT_EQ(shared->Get(x, y), covered ? kSquareRGBA : 0x000000FFu)
          << "pixel " << x << "," << y;
      ASSERT_EQ(shared->Get(x, y), apart->Get(x, y)) << "pixel " << x << "," << y;
    }
  }

  engine_3d_->model.instances.DeleteInstance(0);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(teskengine::CountSharedPolyBuffers(engine_), 1);
  const rendertest::SurfacePtr one = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  int32_t squarePixels = 0;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) squarePixels += one->Get(x, y) == kSquareRGBA ? 1 : 0;
  }
  EXPECT_EQ(squarePixels, 64);  // the remaining 8 x 8 square still draws from the pair

  engine_3d_->model.instances.DeleteInstance(1);
  ASSERT_TRUE(Settle());
  Frame(kBackground, &drawn);
  EXPECT_EQ(teskengine::CountSharedPolyBuffers(engine_), 0);
}

}  // namespace
