// Flat particles: one frame of an emitter of 500 particles (life 60, spread 30 degrees, curve
// motion toward a target), with the curve samples computed anew for every particle against kept
// samples (the outputs are bit-identical); and the random pool's Fill of a generator it keeps
// (rewound) against seeding a new generator.
#include <benchmark/benchmark.h>

#include "foundation/math_kit.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_emitter_view.h"
#include "parts/flat/flat_records.h"
#include "parts/flat/random_pool.h"

namespace {

constexpr int32_t kFrames = 180;
constexpr int32_t kLife = 60;

struct EmitterScene {
  EmitterScene() {
    data = new partsengine::CFlatData;
    data->FPS = 30;
    data->FrameTime = 1.0f / 30.0f;
    data->PixelsPerMetre = 100.0f;
    data->MetresPerPixel = 0.01f;
    layer = new partsengine::CFlatLayerData;
    layer->Kind = partsengine::CFlatLayerData::kKindGraphic;
    layer->FrameCount = kFrames;
    for (int32_t i = 0; i < kFrames; ++i) {
      auto* key = new partsengine::CFlatKeyDataGraphic;
      key->PosX = float(i);
      key->PosY = 240;
      layer->GraphicKeys.push_back(common::AdoptRef(key));
    }
    emitter = new partsengine::CFlatEmitterData;
    emitter->Life = kLife;
    emitter->InvLife = 1.0f / kLife;
    // 500 alive at once: the span of 121 frames emits 500 per life.
    emitter->ParticleCount = 500 * (kFrames - kLife + 1) / kLife;
    emitter->Spread = 30;
    emitter->DirectionMode = 1;
    emitter->DirectionY = -1;
    emitter->Speed = 3;
    emitter->SpeedRandom = 20;
    emitter->MotionMode = 1;
    emitter->TargetX = 6;
    emitter->TargetY = 1;
    emitter->Shape = 2;
    emitter->ShapeSizeA = 0.5f;
    emitter->MagStart = emitter->MagEnd = 1;
    emitter->MagXStart = emitter->MagXEnd = emitter->MagYStart = emitter->MagYEnd = 1;
    emitter->TrailMode = 1;
    emitter->RandomSeed = 12345;
  }
  ~EmitterScene() {
    emitter->Release();
    layer->Release();
    data->Release();
  }
  partsengine::CFlatData* data;
  partsengine::CFlatLayerData* layer;
  partsengine::CFlatEmitterData* emitter;
};

void BM_EmitterFrame(benchmark::State& state) {
  EmitterScene scene;
  auto* view = new partsengine::CFlatEmitterView(nullptr);
  view->SetBezierCacheEnabled(state.range(0) != 0);
  view->Setup(scene.data, scene.emitter);
  const partsengine::CPartsProjection screen(640, 480);
  // Warm to a full life of particles, then play frames 60 to 119 over and over.
  for (int32_t f = 0; f < kLife; ++f) view->Update(f, true, scene.layer, screen, true);
  int32_t frame = kLife;
  size_t particles = 0;
  for (auto _ : state) {
    view->Update(frame, true, scene.layer, screen, true);
    particles = view->GetParticles().size();
    frame = frame + 1 < 2 * kLife ? frame + 1 : kLife;
  }
  state.counters["particles"] = double(particles);
  view->Release();
}
BENCHMARK(BM_EmitterFrame)->Arg(0)->ArgName("cached")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitterFrame)->Arg(1)->ArgName("cached")->Unit(benchmark::kMillisecond);

// A generator that has made `draws` values since its seeding, filled again (rewound).
void BM_PoolFillKept(benchmark::State& state) {
  partsengine::CRandomPool pool;
  pool.Fill(99);
  for (auto _ : state) {
    pool.Fill(99);
    for (int64_t i = 0; i < state.range(0); ++i) benchmark::DoNotOptimize(pool.Advance());
  }
}
BENCHMARK(BM_PoolFillKept)->Arg(100)->Arg(1000)->Arg(3000);

// The same draws from a generator seeded anew each time.
void BM_SeedNew(benchmark::State& state) {
  math::CRand521 generator;
  for (auto _ : state) {
    generator.Seed(99);
    for (int64_t i = 0; i < state.range(0); ++i) {
      benchmark::DoNotOptimize(float(double(generator.Next()) * (1.0 / 4294967295.0)));
    }
  }
}
BENCHMARK(BM_SeedNew)->Arg(100)->Arg(1000)->Arg(3000);

}  // namespace

BENCHMARK_MAIN();
