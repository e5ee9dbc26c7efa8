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
#include "tests/support/engine_screen.h"
#include "tests/support/notice_capture.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"
#include "tests/support/zrc_writer.h"

namespace {

using testsupport::PartsArg;
using testsupport::TeskHarness;

using enginescreen::kModelRGBA;
using enginescreen::Pixel;
using enginescreen::Screen;
using enginescreen::SettledFrame;
using enginescreen::WriteArchive;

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
  enginescreen::PlacePlate(s, 1.5f, 0.5f, 20.0f)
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
