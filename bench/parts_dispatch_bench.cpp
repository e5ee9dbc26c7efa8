// The PartsEngine dispatch: 10^7 script calls of a trivial getter (GetPartsValue of an existing
// part) through CALLHLL, against the same engine operation called directly from C++ in the same
// run, with the heap allocations per call; and the per-frame controller update (function 12)
// through the library against the two scene updates it makes, called directly.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/parts_bench_support.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Every allocation of the program is counted, so a benchmark can report allocations per call.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using testsupport::PartsHarness;
using testsupport::PartsScript;

constexpr uint32_t kGetterCalls = 10000000;
constexpr uint32_t kFrames = 20000;
constexpr int32_t kPart = 5;
constexpr int32_t kPartValue = 7;

// The harness with part kPart made (value kPartValue) and a program whose function "calls"
// (n, acc) runs `body` n times; false when any step failed.
bool Prepare(PartsHarness& h, PartsScript& s, const char* body, int32_t& function) {
  if (!h.StartEngine()) return false;
  h.engine().GetMainScene().SetPartsValue(kPart, kPartValue);
  scriptasm::Program& p = s.Build();
  partsbench::AddCountedLoop(p, "calls", "acc", [body](scriptasm::FunctionBuilder& f) {
    if (std::string(body) == "getter") {
      // acc = acc + PartsEngine.GetPartsValue(kPart)
      f.PushLocal("acc").Emit("PUSH", kPart).Emit("CALLHLL", "PartsEngine", "GetPartsValue");
      f.Emit("PLUSA").Emit("POP");
    } else {
      // PartsEngine.UpdateControllers(16, false, true)
      f.Emit("PUSH", 16).Emit("PUSH", 0).Emit("PUSH", 1);
      f.Emit("CALLHLL", "PartsEngine", "UpdateControllers");
    }
  });
  return h.Load(s) && h.vm().vm().Plb().FindFunction("calls", function);
}

void ReportAllocations(benchmark::State& state, uint64_t before, double calls) {
  const double made = double(g_allocations.load() - before);
  state.counters["allocs/call"] = made / (calls * double(state.iterations()));
  state.counters["calls"] =
      benchmark::Counter(calls * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GetterThroughScript(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  PartsScript s;
  int32_t function = -1;
  if (!Prepare(h, s, "getter", function)) {
    state.SkipWithError("the benchmark program did not load");
    return;
  }
  uint32_t result = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    result = 0;
    h.vm().vm().RunFunctionWithWords(function, kGetterCalls, 0, result);
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, before, kGetterCalls);
  if (result != kGetterCalls * uint32_t(kPartValue)) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_GetterThroughScript)->Unit(benchmark::kMillisecond);

void BM_GetterDirect(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  if (!h.StartEngine()) {
    state.SkipWithError("no engine");
    return;
  }
  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  scene.SetPartsValue(kPart, kPartValue);
  uint32_t sum = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    sum = 0;
    for (uint32_t i = 0; i < kGetterCalls; ++i) {
      benchmark::DoNotOptimize(scene);
      sum += uint32_t(scene.GetPartsValue(kPart));
    }
    benchmark::DoNotOptimize(sum);
  }
  ReportAllocations(state, before, kGetterCalls);
  if (sum != kGetterCalls * uint32_t(kPartValue)) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_GetterDirect)->Unit(benchmark::kMillisecond);

void BM_FrameUpdateThroughScript(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  PartsScript s;
  int32_t function = -1;
  if (!Prepare(h, s, "frame", function)) {
    state.SkipWithError("the benchmark program did not load");
    return;
  }
  uint32_t result = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    h.vm().vm().RunFunctionWithWords(function, kFrames, 0, result);
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, before, kFrames);
}
BENCHMARK(BM_FrameUpdateThroughScript)->Unit(benchmark::kMillisecond);

void BM_FrameUpdateDirect(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  if (!h.StartEngine()) {
    state.SkipWithError("no engine");
    return;
  }
  partsengine::CGUIEngine& engine = h.engine();
  engine.GetMainScene().SetPartsValue(kPart, kPartValue);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kFrames; ++i) {
      engine.GetSubScene().Update(16, false, true);
      engine.GetMainScene().Update(16, false, true);
    }
  }
  ReportAllocations(state, before, kFrames);
}
BENCHMARK(BM_FrameUpdateDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
