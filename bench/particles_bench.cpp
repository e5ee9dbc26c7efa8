// Particle effects:
// - loading a large ".3de" text (100 emitters in the writer's layout) against a plain scan that
//   only splits the same bytes into tokens with the 3D token reader (goal: at most 3x);
// - one million random directions and ball points against drawing the same number of plain
//   CRand521 words as they consume (the vector maths' share; goal: at most 2x).
#include <benchmark/benchmark.h>

#include <string>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/token_file.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/particle_keys.h"
#include "foundation/ref.h"

namespace {

using teskengine::CEmitter;
using teskengine::CKeyFrame;

// The text is built on the first call and kept for the whole run, so both benchmarks work on
// identical bytes. Each fetches it before its timed loop, which keeps building and saving out of
// the measured time.
const std::string& LargeEffectText() {
  static const std::string text = [] {
    auto effect = common::AdoptRef(new teskengine::CParticleEffect("bench", "bench.3de"));
    for (int i = 0; i < 100; ++i) {
      CEmitter e;
      e.name = "Emitter" + std::to_string(i);
      e.moveType = i % 2;
      e.textures[0] = "spark";
      // Each of the four key lists gets 20 keys at 0, 5, ... 95, so an emitter carries 80 keys and
      // the whole effect 8,000.
      for (int k = 0; k < 20; ++k) {
        e.positionKeys.emplace_back(k * 5, 1, teskengine::CEmitterPos(k, 0.5f * k, -k, 1, 30));
        e.sizeKeys.emplace_back(k * 5, 1, teskengine::CEmitterSize(1.0f + 0.1f * k));
        e.rotationKeys.emplace_back(k * 5, 2, teskengine::CEmitterRotate(k, 2 * k, 3 * k));
        e.mulColorKeys.emplace_back(k * 5, 1, teskengine::CFrameMulColor(0.1f * k, 0.2f, 0.3f, 1));
      }
      effect->emitters.push_back(e);
    }
    std::string saved;
    effect->SaveToText(saved);
    return saved;
  }();
  return text;
}

void BM_LoadLargeEffect(benchmark::State& state) {
  const std::string& text = LargeEffectText();
  auto effect = common::AdoptRef(new teskengine::CParticleEffect("bench", "bench.3de"));
  // One effect object takes every load. The count checked after the loop must still be 100, so a
  // load that added to the earlier emitters instead of replacing them would fail from the second
  // iteration on.
  for (auto _ : state) {
    const bool ok =
        effect->Load(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr);
    benchmark::DoNotOptimize(ok);
  }
  if (effect->GetEmitterCount() != 100) state.SkipWithError("the text did not load");
  teskengine::TakeQueuedErrors();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LoadLargeEffect)->Unit(benchmark::kMillisecond);

void BM_TokenScanLargeEffect(benchmark::State& state) {
  const std::string& text = LargeEffectText();
  for (auto _ : state) {
    // A fresh reader for each iteration, because the inner loop runs the previous one to its end;
    // its construction is therefore part of the measured time.
    teskengine::CTokenFile tokens(text.data(), text.size());
    std::string token;
    int32_t kind = 0;
    size_t count = 0;
    while (tokens.GetToken(token, kind)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokenScanLargeEffect)->Unit(benchmark::kMillisecond);

constexpr int kDraws = 1000000;

void BM_RandomDirections(benchmark::State& state) {
  math::CRand521 generator;
  for (auto _ : state) {
    // Reseeding makes every iteration draw the same sequence, so the work does not vary with the
    // iteration count.
    generator.Seed(1);
    float sum = 0;
    for (int i = 0; i < kDraws; ++i) sum += teskengine::RandomDirection(generator).x;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RandomDirections)->Unit(benchmark::kMillisecond);

// Three words a direction.
void BM_PlainWordsForDirections(benchmark::State& state) {
  math::CRand521 generator;
  for (auto _ : state) {
    generator.Seed(1);
    uint32_t mix = 0;
    // Folding each word into mix, which is then handed to DoNotOptimize, keeps the compiler from
    // dropping the draws.
    for (int i = 0; i < 3 * kDraws; ++i) mix ^= generator.Next();
    benchmark::DoNotOptimize(mix);
  }
}
BENCHMARK(BM_PlainWordsForDirections)->Unit(benchmark::kMillisecond);

// The words a million ball points take (the rejection loop draws a varying number).
int64_t WordsForSpherePoints() {
  static const int64_t words = [] {
    math::CRand521 generator;
    generator.Seed(1);
    int64_t drawn = 0;
    for (int i = 0; i < kDraws; ++i) {
      // Refills times kWords plus the index gives a running position, so a point that crosses a
      // refill is still counted right: from index kWords - 1 to index 2 after one more refill is 3
      // words.
      const int32_t before = generator.refillCount * math::CRand521::kWords + generator.index;
      teskengine::RandomPointInSphere(1.0f, generator);
      drawn += generator.refillCount * math::CRand521::kWords + generator.index - before;
    }
    return drawn;
  }();
  return words;
}

void BM_RandomPointsInSphere(benchmark::State& state) {
  math::CRand521 generator;
  for (auto _ : state) {
    generator.Seed(1);
    float sum = 0;
    for (int i = 0; i < kDraws; ++i) sum += teskengine::RandomPointInSphere(2.0f, generator).y;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RandomPointsInSphere)->Unit(benchmark::kMillisecond);

void BM_PlainWordsForSpherePoints(benchmark::State& state) {
  // Fetched before the loop so that the counting pass is not timed.
  const int64_t words = WordsForSpherePoints();
  math::CRand521 generator;
  for (auto _ : state) {
    generator.Seed(1);
    uint32_t mix = 0;
    for (int64_t i = 0; i < words; ++i) mix ^= generator.Next();
    benchmark::DoNotOptimize(mix);
  }
  state.counters["words"] = double(words);
}
BENCHMARK(BM_PlainWordsForSpherePoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
