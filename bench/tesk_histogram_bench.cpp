// The colour histogram of a drawn 3D layer: the TeskEngine row (the view draws its scene once
// more into an 800 x 600 target, copies it into a surface and counts every pixel's three
// channels) against glReadPixels of the same 800 x 600 frame alone, in the same run (headless
// GL on Mesa's software rasteriser).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "foundation/surface.h"
#include "tests/support/engine_screen.h"
#include "tests/support/script_int_array.h"
#include "tests/support/tesk_harness.h"
#include "vm/vm_interfaces.h"

namespace {

using testsupport::TeskHarness;

constexpr int32_t kWidth = 800, kHeight = 600;

using Bins = testsupport::ScriptIntArray;


// The 3D layer part with the plate drawn and loaded, after frames until nothing is loading;
// false when a step failed.
bool Prepare(TeskHarness& h) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  h.world().host().screenWidth = kWidth;
  h.world().host().screenHeight = kHeight;
  // A flat unlit plate of half sides 10 x 8, covering the whole viewport at distance 20.
  enginescreen::WriteArchive(h, 10.0f, 8.0f);
  if (!h.Start()) return false;
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  enginescreen::PlacePlate(s, 0.0f, 0.0f, 20.0f);
  if (!h.parts().Run(s) || h.parts().vm().Int("engine") != 0) return false;
  int32_t quiet = 0;
  for (int i = 0; i < 100 && quiet < 3; ++i) {
    h.world().host().time += 16;
    testsupport::PartsScript frameStep;
    frameStep.Call(12, {16, 0, 0});
    if (!h.parts().Run(frameStep)) return false;
    ISurface* frame = h.Frame();
    h.app().GetWorker().WaitAll();
    if (frame == nullptr) return false;
    frame->Release();
    quiet = h.app().GetEngine(0)->IsLoading() ? 0 : quiet + 1;
  }
  return quiet >= 3;
}

void BM_HistogramThroughDispatch(benchmark::State& state) {
  TeskHarness h;
  if (!Prepare(h)) {
    state.SkipWithError("no engine");
    return;
  }
  Bins bins;
  for (auto _ : state) {
    uint64_t args[2] = {0, uint64_t(uintptr_t(static_cast<IVMArray*>(&bins)))};
    uint64_t result = 0;
    TeskEngine_Dispatch(310, args, &result);
    if (result != 1) {
      state.SkipWithError("no histogram");
      return;
    }
    benchmark::DoNotOptimize(bins.values.data());
  }
  state.counters["bin33"] = bins.values.size() == 256 ? double(bins.values[0x33]) : -1.0;
}
BENCHMARK(BM_HistogramThroughDispatch)->Unit(benchmark::kMillisecond);

void BM_ReadPixelsOfTheFrame(benchmark::State& state) {
  TeskHarness h;
  if (!Prepare(h)) {
    state.SkipWithError("no engine");
    return;
  }
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  for (auto _ : state) {
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ReadPixelsOfTheFrame)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
