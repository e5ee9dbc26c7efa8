// Particle effect views against the plain work they stand for:
// - a frame of 10 emitters x 1,000 particles against a loop evaluating the same closed form over
//   flat arrays;
// - the billboard vertex fill against memcpy of the same bytes;
// - the draw queue's sort against std::stable_sort of the bare keys;
// - the build of a 1,000-particle effect against copying its emitter records once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine3d/particles/particle_effect_view.h"
#include "foundation/ref.h"
#include "tests/support/recording_graph_engine.h"

namespace {

using teskengine::CEmitter;
using teskengine::CEmitterPos;

// Ten emitters of 1,000 particles each, with random ranges on the values a particle draws.
common::Ref<teskengine::CParticleEffect> TenEmitters(int32_t particles) {
  auto effect = common::AdoptRef(new teskengine::CParticleEffect("fx", "fx\\fx.3de"));
  for (int i = 0; i < 10; ++i) {
    CEmitter e;
    e.kind = 3;  // the closed form only: no pictures, no models
    e.particleCount = particles;
    e.particleLife = 60;
    e.randomSeed = i;
    e.spawnPosType = 1;
    e.spawnDistance = 1;
    e.speed = {10, 4};
    e.acceleration = {-1, 0.5f};
    e.moveDistance = {2, 1};
    e.startSize = {1, 0.5f};
    e.endSize = {0.2f, 0.1f};
    e.startZAngle = {0, 90};
    e.endZAngle = {180, 90};
    e.fadeInFrames = {5, 2};
    e.fadeOutFrames = {10, 2};
    e.positionKeys.emplace_back(0, 1, CEmitterPos(0, 0, 0, 0, 0));
    e.positionKeys.emplace_back(1000, 1, CEmitterPos(float(i), 5, 0, 0, 0));
    effect->emitters.push_back(e);
  }
  return effect;
}

void BM_ViewFrame(benchmark::State& state) {
  auto effect = TenEmitters(1000);
  teskengine::CParticleEffectView view(nullptr, nullptr);
  view.Build(effect.get(), nullptr);
  view.Create(nullptr);
  teskengine::ParticleInstance instance;
  instance.effect = effect.get();
  int frame = 0;
  for (auto _ : state) {
    instance.frame = float(frame++ % 1000);
    benchmark::DoNotOptimize(view.Update(instance, {}, nullptr));
  }
}
BENCHMARK(BM_ViewFrame);

// The same closed form over flat arrays: flight, life fraction, sizes, angle and fade.
void BM_FlatFrame(benchmark::State& state) {
  const size_t n = 10000;
  std::mt19937 random(1);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> spawn(n), speed(n), accel(n), dist(n), s0(n), s1(n), a0(n), a1(n), fin(n),
      fout(n), dx(n), dy(n), dz(n), px(n), py(n), pz(n);
  for (size_t i = 0; i < n; ++i) {
    spawn[i] = float(i % 1000);
    speed[i] = 8 + 4 * u(random);
    accel[i] = -1 + 0.5f * u(random);
    dist[i] = 2 + u(random);
    s0[i] = 1 + u(random) * 0.5f;
    s1[i] = 0.2f;
    a0[i] = 90 * u(random);
    a1[i] = 180;
    fin[i] = 5;
    fout[i] = 10;
    dx[i] = u(random);
    dy[i] = u(random);
    dz[i] = u(random);
  }
  std::vector<float> outX(n), outY(n), outZ(n), size(n), angle(n), alpha(n);
  const float life = 60;
  int frame = 0;
  for (auto _ : state) {
    const float f = float(frame++ % 1000);
    for (size_t i = 0; i < n; ++i) {
      const float age = f - spawn[i];
      const float x = std::clamp(age / life, 0.0f, 1.0f);
      const float tau = age * 30.0f * 0.001f;
      float t2 = tau;
      if (accel[i] < 0 && -(speed[i] / accel[i]) < tau) t2 = -(speed[i] / accel[i]);
      const float s = speed[i] * t2 + accel[i] * t2 * t2 * 0.5f + dist[i] * x;
      outX[i] = px[i] + dx[i] * s;
      outY[i] = py[i] + dy[i] * s;
      outZ[i] = pz[i] + dz[i] * s;
      size[i] = s0[i] + (s1[i] - s0[i]) * x;
      angle[i] = a0[i] + (a1[i] - a0[i]) * x;
      float fade = 1;
      if (age < fin[i]) {
        fade = age / fin[i];
      } else if (age >= life - fout[i]) {
        fade = (life - age) / fout[i];
      }
      alpha[i] = std::clamp(fade, 0.0f, 1.0f);
    }
    benchmark::DoNotOptimize(outX.data());
    benchmark::DoNotOptimize(alpha.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FlatFrame);

// n billboards with their quads built, queued on a drawer with a buffer of the recording engine.
struct Queued {
  common::Ref<rendertest::RecordingGraphEngine> engine =
      common::AdoptRef(new rendertest::RecordingGraphEngine);
  std::vector<std::unique_ptr<teskengine::CParticleBillboard>> billboards;
  teskengine::CParticleBillboardDrawer drawer;

  explicit Queued(size_t n) {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    for (size_t i = 0; i < n; ++i) {
      auto b = std::make_unique<teskengine::CParticleBillboard>();
      teskengine::CParticleBillboard::Quad quad;
      quad.facing = true;
      quad.halfWidth = quad.halfHeight = 1;
      quad.position = {u(random), u(random), u(random)};
      b->BuildQuad(quad, false);
      // The depth of one of 10 emitters, as in a view.
      teskengine::CParticleBillboardDrawer scratch;
      b->AddQuad(quad, true, float(i % 10), scratch, 0);
      drawer.Queue(b.get());
      billboards.push_back(std::move(b));
    }
    drawer.PrepareVertexBuffer(engine.get());
  }
};

void BM_VertexFill(benchmark::State& state) {
  Queued q(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(q.drawer.FillVertexBuffer());
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 528);
}
BENCHMARK(BM_VertexFill)->Arg(10000);

void BM_MemcpyFill(benchmark::State& state) {
  Queued q(size_t(state.range(0)));
  std::vector<float> out(size_t(state.range(0)) * 132);
  for (auto _ : state) {
    float* to = out.data();
    for (const auto& b : q.billboards) {
      std::memcpy(to, b->vertices(), 528);
      to += 132;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 528);
}
BENCHMARK(BM_MemcpyFill)->Arg(10000);

void BM_QueueSort(benchmark::State& state) {
  Queued q(size_t(state.range(0)));
  // Random depths so that the sort has work to do.
  std::mt19937 random(3);
  std::vector<teskengine::CParticleBillboard*> order(q.drawer.queue().begin(),
                                                     q.drawer.queue().end());
  std::shuffle(order.begin(), order.end(), random);
  // The drawer reads each billboard's keys as it is queued; Arg 1 counts the queuing too.
  const bool withQueue = state.range(1) != 0;
  for (auto _ : state) {
    if (!withQueue) state.PauseTiming();
    q.drawer.ClearQueue();
    for (auto* b : order) q.drawer.Queue(b);
    if (!withQueue) state.ResumeTiming();
    q.drawer.SortQueue();
    benchmark::DoNotOptimize(q.drawer.queue().data());
  }
}
BENCHMARK(BM_QueueSort)->Args({10000, 0})->Args({10000, 1});

void BM_StableSortKeys(benchmark::State& state) {
  std::mt19937 random(3);
  std::vector<float> keys(size_t(state.range(0)));
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = float(i % 10);
  std::shuffle(keys.begin(), keys.end(), random);
  std::vector<float> work;
  for (auto _ : state) {
    work = keys;
    std::stable_sort(work.begin(), work.end(), std::greater<float>());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StableSortKeys)->Arg(10000);

void BM_Build1000(benchmark::State& state) {
  auto effect = TenEmitters(100);
  for (auto _ : state) {
    teskengine::CParticleEffectView view(nullptr, nullptr);
    benchmark::DoNotOptimize(view.Build(effect.get(), nullptr));
  }
}
BENCHMARK(BM_Build1000);

void BM_CopyEmitters(benchmark::State& state) {
  auto effect = TenEmitters(100);
  for (auto _ : state) {
    std::vector<CEmitter> copy = effect->emitters;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyEmitters);

}  // namespace

BENCHMARK_MAIN();
