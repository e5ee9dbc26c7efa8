// A 3D engine on the game screen (headless GL, read back): a sprite whose drawable is an engine's
// plug-in shows the engine's unlit model in its flat colour over the background for a whole
// frame (model build, plug-in update, draw); and a 3D layer part made by a script, whose engine
// the script fills through TeskEngine, shows a model the script placed and turned where the
// camera puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/scene_view.h"
#include "foundation/common.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "parts/core/layer3d_engine.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/notice_capture.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"
#include "tests/support/zrc_writer.h"

namespace {

using testsupport::PartsArg;
using testsupport::TeskHarness;

constexpr uint32_t kModelARGB = 0xFF3366CCu;
constexpr uint32_t kModelRGBA = 0x3366CCFFu;  // as the read-back gives it

// A flat rectangle of half sides hx, hy about the model's origin, both-sided and unlit, in one
// vertex colour.
testsupport::PolDesc Rectangle(float hx, float hy) {
  testsupport::PolObjectDesc o;
  o.name = "plate(both)(nolighting)";
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& c : corners) {
    testsupport::PolVertexDesc v;
    v.x = c[0] * hx / teskengine::CPolyData::kPOLScale;
    v.y = c[1] * hy / teskengine::CPolyData::kPOLScale;
    v.z = 0.0f;
    o.vertices.push_back(v);
    o.uv1.push_back({0.0f, 0.0f});
  }
  o.colours = {kModelARGB};
  const uint32_t faces[2][3] = {{0, 2, 1}, {1, 2, 3}};
  for (const auto& f : faces) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    o.faces.push_back(face);
  }
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  d.objects = {o};
  return d;
}

// "Data\3DData.red" of the game folder with the model "plate".
void WriteArchive(TeskHarness& h, float hx, float hy) {
  const std::vector<uint8_t> pol = testsupport::WritePol(Rectangle(hx, hy));
  testsupport::ZRCArchiveDesc archive;
  // No property file: the model has none.
  archive.entries = {{"plate\\plate.pol", std::string(pol.begin(), pol.end())}};
  const std::vector<uint8_t> bytes = testsupport::BuildZRC(archive);
  h.world().dir().WriteFile("Data/3DData.red", std::string(bytes.begin(), bytes.end()));
}

// The engine's default camera stands at the origin looking along +Z with a 45-degree horizontal
// view over an 800 x 600 viewport at the screen's top left: a point (x, y, z) lies at pixel
// (400 + k x, 300 - k y) with k = 400 / (z tan 22.5°).
struct Screen {
  explicit Screen(float z) : k(400.0 / (double(z) * std::tan(22.5 * 3.14159265358979 / 180.0))) {}
  int32_t X(double x) const { return int32_t(std::floor(400.0 + k * x)); }
  int32_t Y(double y) const { return int32_t(std::floor(300.0 - k * y)); }
  double k;
};

uint32_t Pixel(ISurface* frame, int32_t x, int32_t y) {
  const uint8_t* p = frame->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0xFFu;
}

// Inside the rectangle of half sides hx, hy about (cx, cy): the model's colour; outside it: the
// cleared background. Pixels within 2 of an edge are not judged.
void ExpectRectangle(ISurface* frame, const Screen& s, double cx, double cy, double hx, double hy) {
  const int32_t left = s.X(cx - hx), right = s.X(cx + hx), top = s.Y(cy + hy),
                bottom = s.Y(cy - hy);
  ASSERT_GT(right - left, 8);
  ASSERT_GT(bottom - top, 8);
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const bool inside = x >= left + 2 && x < right - 2 && y >= top + 2 && y < bottom - 2;
      const bool outside = x < left - 2 || x >= right + 2 || y < top - 2 || y >= bottom + 2;
      if (inside) {
        ASSERT_EQ(Pixel(frame, x, y), kModelRGBA) << x << "," << y;
      }
      if (outside) {
        ASSERT_EQ(Pixel(frame, x, y), 0x000000FFu) << x << "," << y;
      }
    }
  }
}

// Frames until the engine has nothing left to load (the worker emptied after each), then one
// more; the last frame, or null.
ISurface* SettledFrame(TeskHarness& h, int32_t engine, const std::function<void()>& queue) {
  int32_t quiet = 0;
  for (int i = 0; i < 100; ++i) {
    h.world().host().time += 16;
    queue();
    ISurface* frame = h.Frame();
    h.app().GetWorker().WaitAll();
    if (frame == nullptr) return nullptr;
    quiet = h.app().GetEngine(engine)->IsLoading() ? 0 : quiet + 1;
    if (quiet >= 3) return frame;
    frame->Release();
  }
  return nullptr;
}

TEST(EngineOnScreen, ASpriteDrawingAnEnginesPluginShowsTheModel) {
  TeskHarness h;
  WriteArchive(h, 1.0f, 1.0f);
  ASSERT_TRUE(h.Start());
  partsengine::I3DLayerEngine* seam = partsengine::Get3DLayerEngine();
  ASSERT_NE(seam, nullptr);
  const int32_t index = seam->CreateEngine();
  ASSERT_EQ(index, 0);
  IDrawD3DPlugin* plugin = seam->GetPlugin(index);
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(h.app().SetDrawMode(index, 1));
  teskengine::COrvelEngine* engine = h.app().GetEngine(index);
  ASSERT_NE(dynamic_cast<teskengine::COrvelView*>(engine->GetView()), nullptr);
  engine->model.textureFilter = 0;
  teskengine::COrvelModel& m = engine->model;
  teskengine::CSceneInstance* plate = m.instances.Get(m.instances.CreateInstance(&m.detection));
  ASSERT_NE(plate, nullptr);
  plate->type = teskengine::CSceneInstance::kStaticMerged;
  const float z = 20.0f;
  plate->SetPos(0.0f, 0.0f, z);
  ASSERT_TRUE(plate->Load("plate"));

  ICanvasMaker* maker = canvasmaker::GetCanvasMaker();
  ASSERT_NE(maker, nullptr);
  ISurface* picture = maker->CreateSurface(1, 1, 32);
  maker->Release();
  ASSERT_NE(picture, nullptr);
  auto sprite = common::Ref<pirrow::CSprite>::Adopt(new pirrow::CSprite());
  sprite->SetSurface(picture);
  picture->Release();
  sprite->SetDrawable(plugin);
  const common::Ref<ISurface> frame = common::Ref<ISurface>::Adopt(SettledFrame(h, index, [&] {
    ASSERT_TRUE(pirrow::GetSpriteEngine()->QueueSprite(sprite.get()));
  }));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Pixel(frame.get(), 400, 300), kModelRGBA);
  ExpectRectangle(frame.get(), Screen(z), 0.0, 0.0, 1.0, 1.0);
}

}  // namespace

namespace {

// A script makes a 3D layer part, takes its engine, draws it, and places a type-1 instance of the
// model 1.5 to the right, 0.5 up and 20 ahead, turned a quarter about Z: the 2 x 0.5 plate then
// stands 0.5 wide and 2 high there.
TEST(EngineOnScreen, AScriptPlacedAndTurnedInstanceDrawsWhereTheCameraPutsIt) {
  TeskHarness h;
  WriteArchive(h, 1.0f, 0.25f);
  ASSERT_TRUE(h.Start());
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  s.Store("made", 538, {7, 1})
      .Store("engine", 539, {7, 1})
      .StoreFrom("TeskEngine", "drawn", 224, {PartsArg::Value("engine"), 1})
      .StoreFrom("TeskEngine", "n", 4, {PartsArg::Value("engine")})
      .StoreFrom("TeskEngine", "typed", 10,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), 1})
      .StoreFrom("TeskEngine", "loaded", 6,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), PartsArg::Text("plate")})
      .StoreFrom("TeskEngine", "placed", 11,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), 1.5f, 0.5f, 20.0f})
      .StoreFrom("TeskEngine", "turned", 16,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), 90.0f});
  ASSERT_TRUE(h.parts().Run(s));
  for (const char* answer : {"made", "drawn", "typed", "loaded", "placed", "turned"}) {
    EXPECT_EQ(h.parts().vm().Int(answer), 1) << answer;
  }
  const int32_t engine = h.parts().vm().Int("engine");
  ASSERT_EQ(engine, 0);
  ASSERT_EQ(h.parts().vm().Int("n"), 0);
  h.app().GetEngine(engine)->model.textureFilter = 0;
  const common::Ref<ISurface> frame =
      common::Ref<ISurface>::Adopt(SettledFrame(h, engine, [&h] {
        // The game's frame: the controllers' update queues the parts' sprites.
        testsupport::PartsScript frameStep;
        frameStep.Call(12, {16, 0, 0});
        ASSERT_TRUE(h.parts().Run(frameStep));
      }));
  ASSERT_NE(frame, nullptr);
  ExpectRectangle(frame.get(), Screen(20.0f), 1.5, 0.5, 0.25, 1.0);
}

}  // namespace
