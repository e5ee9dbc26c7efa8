// The TeskEngine dispatch: 10^7 calls of an instance getter (GetScaleX, a float result) through
// TeskEngine_Dispatch and 10^7 script calls of IsInstanceShow through CALLHLL, against the same
// values read directly from the instance in the same run, with the heap allocations per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bench/parts_bench_support.h"
#include "engine3d/core/app.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "tests/support/tesk_harness.h"

namespace {

// Constant-initialised, so it is ready even for allocations made while other globals are being
// constructed.
std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Every allocation of the program is counted, so a benchmark can report allocations per call.
void* operator new(std::size_t size) {
  // Relaxed order is enough, since the counter guards no other data and only its total is read.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
  // takes one.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc and must go back through free. The sized
// form below is replaced too, because the compiler may call either.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using testsupport::TeskHarness;

constexpr uint32_t kCalls = 10000000;

// The harness with engine 0 and its instance 0 (scale x 2); null when a step failed.
teskengine::CSceneInstance* Prepare(TeskHarness& h) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  if (!h.Start(false) || h.app().CreateEngine() != 0) return nullptr;
  teskengine::COrvelEngine* engine = h.app().GetEngine(0);
  const int32_t n = engine->model.instances.CreateInstance(&engine->model.detection);
  teskengine::CSceneInstance* instance = engine->model.instances.Get(n);
  // 2 differs from the 1.0f that the direct benchmark adds for a missing instance, so a failed
  // lookup shows up as a wrong sum.
  if (instance != nullptr) instance->scale.x = 2.0f;
  return instance;
}

// Call it after the timed loop, with a count taken just before that loop; calls is the number per
// iteration. With 5 iterations of 10^7 calls, 5 * 10^7 allocations report as 1 per call. The
// counter is global, so allocations by other threads in that time are included.
void ReportAllocations(benchmark::State& state, uint64_t before, double calls) {
  const double made = double(g_allocations.load() - before);
  state.counters["allocs/call"] = made / (calls * double(state.iterations()));
  state.counters["calls"] =
      benchmark::Counter(calls * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FloatGetterThroughDispatch(benchmark::State& state) {
  TeskHarness h;
  if (Prepare(h) == nullptr) {
    state.SkipWithError("no instance");
    return;
  }
  uint64_t args[2] = {0, 0};
  double sum = 0;
  // Taken after Prepare, so the allocations of the setup stay out of the result.
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    sum = 0;
    for (uint32_t i = 0; i < kCalls; ++i) {
      uint64_t result = 0;
      // Makes the compiler assume the arguments may have changed, so they are not treated as
      // constants across calls.
      benchmark::DoNotOptimize(args);
      TeskEngine_Dispatch(teskapi::kGetScaleX, args, &result);
      float value = 0.0f;
      // The float comes back as raw bits in the low half of the result slot; a numeric conversion
      // would give a wrong value.
      const uint32_t bits = uint32_t(result);
      std::memcpy(&value, &bits, sizeof value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  ReportAllocations(state, before, kCalls);
  // 2 * 10^7 is exact in a double, so plain equality works. sum restarts in each iteration, so
  // this checks the last one.
  if (sum != 2.0 * kCalls) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_FloatGetterThroughDispatch)->Unit(benchmark::kMillisecond);

void BM_FloatGetterDirect(benchmark::State& state) {
  TeskHarness h;
  if (Prepare(h) == nullptr) {
    state.SkipWithError("no instance");
    return;
  }
  teskengine::CApp& app = h.app();
  double sum = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    sum = 0;
    for (uint32_t i = 0; i < kCalls; ++i) {
      // Keeps the instance lookup inside the loop; otherwise the compiler could do it once and
      // reuse the value.
      benchmark::DoNotOptimize(app);
      teskengine::CSceneInstance* instance = app.GetInstance(0, 0);
      sum += instance != nullptr ? instance->scale.x : 1.0f;
    }
    benchmark::DoNotOptimize(sum);
  }
  ReportAllocations(state, before, kCalls);
  if (sum != 2.0 * kCalls) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_FloatGetterDirect)->Unit(benchmark::kMillisecond);

void BM_BoolGetterThroughScript(benchmark::State& state) {
  TeskHarness h;
  if (Prepare(h) == nullptr) {
    state.SkipWithError("no instance");
    return;
  }
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  scriptasm::Program& p = s.Build();
  // The builder below emits the body of one turn: the two zeros are the engine and instance
  // arguments, and the returned bool is added to acc. The final POP keeps the stack level from
  // turn to turn.
  partsbench::AddCountedLoop(p, "calls", "acc", [](scriptasm::FunctionBuilder& f) {
    // acc = acc + TeskEngine.IsInstanceShow(0, 0)
    f.PushLocal("acc").Emit("PUSH", 0).Emit("PUSH", 0);
    f.Emit("CALLHLL", "TeskEngine", "IsInstanceShow").Emit("PLUSA").Emit("POP");
  });
  int32_t function = -1;
  // The script must be loaded before its function can be looked up by name.
  if (!h.parts().Load(s) || !h.parts().vm().vm().Plb().FindFunction("calls", function)) {
    state.SkipWithError("the benchmark program did not load");
    return;
  }
  uint32_t result = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    result = 0;
    // The machine is entered once per iteration with kCalls as the loop count, so the time per
    // call includes the script's own loop and addition.
    h.parts().vm().vm().RunFunctionWithWords(function, kCalls, 0, result);
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, before, kCalls);
  // A visible instance adds 1 per call, giving 10^7. Because result is cleared before each run, a
  // run that returns nothing fails here too.
  if (result != kCalls) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_BoolGetterThroughScript)->Unit(benchmark::kMillisecond);

void BM_BoolGetterDirect(benchmark::State& state) {
  TeskHarness h;
  if (Prepare(h) == nullptr) {
    state.SkipWithError("no instance");
    return;
  }
  teskengine::CApp& app = h.app();
  uint32_t sum = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    sum = 0;
    for (uint32_t i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(app);
      teskengine::CSceneInstance* instance = app.GetInstance(0, 0);
      // A missing or hidden instance adds 0, so the check after the loop passes only if each
      // lookup found a visible instance.
      sum += instance != nullptr && instance->visible ? 1u : 0u;
    }
    benchmark::DoNotOptimize(sum);
  }
  ReportAllocations(state, before, kCalls);
  if (sum != kCalls) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_BoolGetterDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
