// PixelBlender's transitions at 800×600 in frames a second, driven by a fake timer that moves a
// fixed step at each pump: every type (the blurs, turns, waves, dissolves and the shatter are the
// heavy ones), the cross-fading types on the table path beside the vector path, and in the same
// run Graph's Blend of the same area and memcpy of its rows (the bandwidth ceiling).
//
// One iteration is one Effect call of 16 frames at spread elapsed times (its set-up included,
// the final frame not: the pump stops it first). Arguments: the type and the path (0 the tables,
// 1 the vector path).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "components/graph/graph_interfaces.h"
#include "components/pixelblender/pixelblender_interfaces.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/pixel_blender_fakes.h"

namespace {

using testsupport::SurfacePtr;

constexpr int32_t kW = 800, kH = 600, kFrames = 16;
constexpr uint32_t kDuration = 1700;

struct Components {
  testsupport::LoadedComponent canvas{"CanvasMaker"}, graph{"Graph"}, blender{"PixelBlender"};
  canvasmakerdll::ICanvasMaker* maker =
      canvas.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
  graphdll::IPixelOps* ops = graph.Get<graphdll::IPixelOps>(graphdll::kGraphId);
  pixelblender::IPixelBlender* fx =
      blender.Get<pixelblender::IPixelBlender>(pixelblender::kPixelBlenderId);
  Components() { ops->Init(); }
};

Components& Loaded() {
  static Components components;
  return components;
}

struct Pictures {
  SurfacePtr d, s1, s2;
  Pictures() {
    std::mt19937 random(1);
    d = testsupport::RandomSurface(Loaded().maker, kW, kH, 24, random);
    s1 = testsupport::RandomSurface(Loaded().maker, kW, kH, 24, random);
    s2 = testsupport::RandomSurface(Loaded().maker, kW, kH, 24, random);
  }
};

void BM_Effect(benchmark::State& state) {
  Pictures p;
  testsupport::FakeEffectTimer timer;
  testsupport::RecordingPump pump(timer);
  testsupport::FakeOptionHost options;
  options.mmx.on = state.range(1) != 0;
  pixelblender::IPixelBlender* fx = Loaded().fx;
  fx->SetOptionHost(&options);
  fx->SetTimer(&timer);
  fx->SetFramePump(&pump);
  fx->SetSkipTest(nullptr);
  testsupport::ScreenSurface screen(p.d.get());
  timer.step = kDuration / (kFrames + 1);
  pump.stopAt = kFrames + 1;
  for (auto _ : state) {
    pump.calls = 0;
    int32_t result = 0;
    fx->Effect(int32_t(state.range(0)), &screen, 0, 0, p.s1.get(), 0, 0, p.s2.get(), 0, 0, kW, kH,
               kDuration, &result);
    screen.updates.clear();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_GraphBlend(benchmark::State& state) {
  Pictures p;
  Loaded().ops->SetUseMmx(state.range(0) != 0);
  for (auto _ : state) {
    Loaded().ops->Blend(p.d.get(), 0, 0, p.s1.get(), 0, 0, kW, kH, 128);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Memcpy(benchmark::State& state) {
  Pictures p;
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y) {
      std::memcpy(p.d->GetPixelAddress(0, y), p.s1->GetPixelAddress(0, y), size_t(kW) * 3);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void AllTypes(benchmark::internal::Benchmark* b) {
  for (int64_t type = 1; type <= 36; ++type) b->Args({type, 0});
  // The types that cross-fade through the vector path when it is on.
  for (int64_t type : {1, 11, 19, 35}) b->Args({type, 1});
}

BENCHMARK(BM_Effect)->Apply(AllTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphBlend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
