// The PartsEngine library's share of a property call: a script loop of 1,000,000 alpha sets and
// 1,000,000 alpha gets over 1,000 parts (SetComponentAlpha, Parts_GetComponentAlpha), against
// the same sequence of direct model calls in C++ on the same engine. The ratio of the two is
// the cost of the VM's library call, the slot reading and the part lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/parts_bench_support.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace {

using scriptasm::FunctionBuilder;

constexpr uint32_t kIterations = 1000000;
constexpr int32_t kParts = 1000;

// loop(n, acc): while (n) { SetComponentAlpha(1 + n % 1000, n & 255);
//                           acc += Parts_GetComponentAlpha(1 + n % 1000); --n; } return acc
void AddLoop(scriptasm::Program& p) {
  partsbench::AddCountedLoop(p, "loop", "acc", [](FunctionBuilder& f) {
    auto part = [&f] {
      f.Emit("PUSH", 1).PushLocal("n").Emit("REF").Emit("PUSH", kParts).Emit("MOD").Emit("PLUS");
    };
    part();
    f.PushLocal("n").Emit("REF").Emit("PUSH", 255).Emit("AND");
    f.Emit("CALLHLL", "PartsEngine", "SetComponentAlpha");
    f.PushLocal("acc").PushLocal("acc").Emit("REF");
    part();
    f.Emit("CALLHLL", "PartsEngine", "Parts_GetComponentAlpha").Emit("PLUS");
    f.Emit("ASSIGN").Emit("POP");
  });
}

// The same sequence straight on the models: the part lookup, the clamp, the compare-and-store
// with its mark, and the read.
uint32_t DirectLoop(partsengine::CGUIScene& scene, uint32_t n) {
  uint32_t acc = 0;
  for (; n != 0; --n) {
    const int32_t number = 1 + int32_t(n % uint32_t(kParts));
    partsengine::CGUIComponent* c = scene.GetComponent(number);
    const int32_t alpha = std::clamp(int32_t(n & 255u), 0, 255);
    if (c->model().alpha != alpha) {
      c->model().alpha = alpha;
      c->MarkSettingsChanged();
    }
    acc += uint32_t(scene.GetComponent(number)->model().alpha);
  }
  return acc;
}

uint32_t ExpectedSum() {
  uint32_t acc = 0;
  for (uint32_t n = kIterations; n != 0; --n) acc += n & 255u;
  return acc;
}

struct Bench {
  testsupport::PartsHarness harness;
  testsupport::PartsScript script;
  int32_t loop = -1;

  bool Start() {
    if (!harness.StartEngine()) return false;
    partsengine::CGUIScene& scene = harness.engine().GetMainScene();
    for (int32_t n = 1; n <= kParts; ++n) {
      if (scene.GetComponent(n) == nullptr) return false;
    }
    scriptasm::Program& p = script.Build();
    AddLoop(p);
    if (p.FindFunction("message") == nullptr) {
      brelvm::testing::VMHarness::AddMessageFunction(p);
    }
    const std::vector<uint8_t> bytes = p.FileBytes();
    harness.world().dir().WriteFile("code.plb", std::string(bytes.begin(), bytes.end()));
    return harness.vm().LoadBytes(bytes) && harness.vm().vm().Plb().FindFunction("loop", loop);
  }
};

void BM_ScriptPropertyCalls(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  Bench bench;
  if (!bench.Start()) {
    state.SkipWithError("the engine or the script did not start");
    return;
  }
  uint32_t result = 0;
  for (auto _ : state) {
    bench.harness.vm().vm().RunFunctionWithWords(bench.loop, kIterations, 0, result);
    benchmark::DoNotOptimize(result);
  }
  if (result != ExpectedSum()) state.SkipWithError("wrong sum");
  state.counters["calls"] = benchmark::Counter(2.0 * kIterations * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptPropertyCalls)->Unit(benchmark::kMillisecond);

void BM_DirectModelCalls(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  Bench bench;
  if (!bench.Start()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  partsengine::CGUIScene& scene = bench.harness.engine().GetMainScene();
  uint32_t result = 0;
  for (auto _ : state) {
    result = DirectLoop(scene, kIterations);
    benchmark::DoNotOptimize(result);
  }
  if (result != ExpectedSum()) state.SkipWithError("wrong sum");
  state.counters["calls"] = benchmark::Counter(2.0 * kIterations * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectModelCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
