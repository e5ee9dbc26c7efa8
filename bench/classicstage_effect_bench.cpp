// ClassicStage's DrawEffect with a cross-fade over the whole 800 x 600 screen beside PixelBlender's
// Effect called directly with the same type, rectangle and duration on surfaces of the same size
// (the goal is at most 1.1x: the binding's own work is the holders, their copies and the repaints
// around the effect). The fake clock steps 20 ms a pump, so an effect of d ms draws d / 20 frames.
//
// The library's sources are built in, over the tests' host; the components are loaded from
// build/bin as a host loads them.
#include <benchmark/benchmark.h>

#include <climits>

#include "components/pixelblender/pixelblender_interfaces.h"
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/screen_effects.h"
#include "legacy/classicstage/tests/test_host.h"
#include "tests/support/component_surfaces.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

// The host's screen as PixelBlender's destination.
class Screen final : public pixelblender::IScreenSurface {
 public:
  explicit Screen(classicstagetest::HostScreen* s) : s_(s) {}
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return s_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return s_->GetAlphaAddress(x, y); }
  int32_t GetWidth() override { return s_->GetWidth(); }
  int32_t GetHeight() override { return s_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return s_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return s_->GetPitch(); }
  int32_t GetAlphaPitch() override { return s_->GetAlphaPitch(); }
  bool HasPixelPlane() override { return s_->HasPixelPlane(); }
  bool HasAlphaPlane() override { return s_->HasAlphaPlane(); }
  void UpdateRect(int32_t x, int32_t y, int32_t w, int32_t h) override { s_->ShowArea(x, y, w, h); }

 private:
  classicstagetest::HostScreen* s_;
};

struct Stage {
  testsupport::LoadedComponent canvas{"CanvasMaker"}, simd{"PixelOpsSimd"}, graph{"Graph"},
      reader{"ImageReader"}, picplugin{"PicPlugin"}, blender{"PixelBlender"};
  classicstagetest::TestHost host;
  canvasmakerdll::ICanvasMaker* maker = nullptr;
  bool ready = false;

  Stage() {
    maker = canvas.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    if (maker == nullptr || !blender.loaded()) return;
    host.screen = new classicstagetest::HostScreen(maker->CreateSurfaceWithoutAlpha(kWidth, kHeight, 24));
    Init(&host);
    // A whole-screen picture, shown and hidden in turn: every effect covers the whole screen.
    CG_Create(1, kWidth, kHeight, 200, 120, 40, 255);
    ready = CreateSprite(1, 1, 0, 0, 0) == 1 && classicstage::GetPixelBlender().Blender() != nullptr;
    Draw();
  }
};

Stage& Started() {
  static Stage stage;
  return stage;
}

void BM_DrawEffectThroughClassicStage(benchmark::State& state) {
  Stage& stage = Started();
  if (!stage.ready) {
    state.SkipWithError("the components are not there");
    return;
  }
  const int32_t time = int32_t(state.range(0)) / 10;
  bool shown = true;
  for (auto _ : state) {
    shown = !shown;
    SetShow(1, 1, shown ? 1 : 0);
    stage.host.pumpsLeft = INT_MAX;
    stage.host.screen->shown.clear();
    DrawEffect(1, time, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawEffectThroughClassicStage)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_EffectDirect(benchmark::State& state) {
  Stage& stage = Started();
  if (!stage.ready) {
    state.SkipWithError("the components are not there");
    return;
  }
  const uint32_t duration = uint32_t(state.range(0));
  canvasmakerdll::ISurface* a = stage.maker->CreateSurfaceWithoutAlpha(kWidth, kHeight, 24);
  canvasmakerdll::ISurface* b = stage.maker->CreateSurfaceWithoutAlpha(kWidth, kHeight, 24);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth * 3; ++x) {
      a->GetPixelAddress(0, y)[x] = 0;
      b->GetPixelAddress(0, y)[x] = uint8_t(x + y);
    }
  }
  Screen screen(stage.host.screen);
  pixelblender::IPixelBlender* blender = classicstage::GetPixelBlender().Blender();
  bool forward = true;
  for (auto _ : state) {
    forward = !forward;
    stage.host.pumpsLeft = INT_MAX;
    stage.host.screen->shown.clear();
    int32_t result = 0;
    blender->Effect(1, &screen, 0, 0, forward ? a : b, 0, 0, forward ? b : a, 0, 0, kWidth,
                    kHeight, duration, &result);
    benchmark::ClobberMemory();
  }
  a->Release();
  b->Release();
}
BENCHMARK(BM_EffectDirect)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
