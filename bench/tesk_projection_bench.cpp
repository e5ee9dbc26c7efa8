// Screen projections: 100,000 calls of the TeskEngine in-view row (a world point to its pixel)
// through TeskEngine_Dispatch, against the same work written plainly in the same run (the view
// pyramid test, the camera's view matrix times the projection, the division and the pixel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine3d/core/app.h"
#include "engine3d/core/camera.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "tests/support/tesk_harness.h"

namespace {

using testsupport::TeskHarness;

constexpr int32_t kCalls = 100000;

uint64_t FloatSlot(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Engine 0 over a recording renderer, its camera turned a little; false when a step failed.
bool Prepare(TeskHarness& h) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  if (!h.Start(false) || h.app().CreateEngine() != 0) return false;
  teskengine::COrvelModel& model = h.app().GetEngine(0)->model;
  model.camera.yaw = 10.0f;
  model.camera.pitch = 5.0f;
  model.projection.SetParam(800, 600, 1.0f, 1000.0f, 60.0f);
  return true;
}

// The point of call i: a spread in front of the camera.
void PointOf(int32_t i, float& x, float& y, float& z) {
  x = float(i % 41 - 20);
  y = float(i % 23 - 11) * 0.5f;
  z = 30.0f + float(i % 97);
}

void BM_ProjectionThroughDispatch(benchmark::State& state) {
  TeskHarness h;
  if (!Prepare(h)) {
    state.SkipWithError("no engine");
    return;
  }
  int64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int32_t i = 0; i < kCalls; ++i) {
      float x, y, z;
      PointOf(i, x, y, z);
      int32_t sx = 0, sy = 0;
      uint64_t args[6] = {0, FloatSlot(x), FloatSlot(y), FloatSlot(z),
                          uint64_t(reinterpret_cast<uintptr_t>(&sx)),
                          uint64_t(reinterpret_cast<uintptr_t>(&sy))};
      uint64_t result = 0;
      TeskEngine_Dispatch(teskapi::kIsInView, args, &result);
      if (result != 0) sum += sx + sy;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["pixelsum"] = double(sum);
}
BENCHMARK(BM_ProjectionThroughDispatch)->Unit(benchmark::kMillisecond);

void BM_ProjectionPlain(benchmark::State& state) {
  TeskHarness h;
  if (!Prepare(h)) {
    state.SkipWithError("no engine");
    return;
  }
  const teskengine::COrvelModel& model = h.app().GetEngine(0)->model;
  int64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int32_t i = 0; i < kCalls; ++i) {
      float x, y, z;
      PointOf(i, x, y, z);
      const math::Vector3 point{x, y, z};
      const teskengine::CViewPyramid pyramid(model.camera, model.projection);
      if (!pyramid.IsInside(point)) continue;
      math::Matrix m;
      model.camera.GetViewMatrix(&m);
      math::MatrixMultiply(&m, &model.projection.matrix);
      math::Vector3 screen;
      math::TransformVector3(&point, &screen, &m);
      if (!(screen.x >= -1.0f && screen.x < 1.0f && screen.y >= -1.0f && screen.y < 1.0f))
        continue;
      const int32_t w = model.viewportWidth, hgt = model.viewportHeight;
      int32_t sx = int32_t((screen.x + 1.0f) * 0.5f * float(w));
      int32_t sy = int32_t((0.5f - 0.5f * screen.y) * float(hgt));
      sx = sx < 0 ? 0 : sx >= w ? w - 1 : sx;
      sy = sy < 0 ? 0 : sy >= hgt ? hgt - 1 : sy;
      sum += sx + sy;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["pixelsum"] = double(sum);
}
BENCHMARK(BM_ProjectionPlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
