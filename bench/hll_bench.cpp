// Speed of a script-library call: 10^7 CALLHLL of a trivial built-in function (one int
// argument, an int result) in a countdown loop, run as a nested run from native code. Compare
// with bench/hll_vs_lua.sh, which runs the same loop in Lua 5.4 calling one of its own C
// functions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/vm_harness.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"

namespace {

using brelvm::testing::VMHarness;
using scriptasm::FunctionBuilder;
using scriptasm::Program;

using enum brelvm::TypeCode;

constexpr uint32_t kCalls = 10000000;

// The built-in library under test: function 0 returns its argument plus one.
bool Increment(int32_t function, uint64_t* args, uint64_t* result) {
  if (function != 0) return false;
  hll::SetInt(result, hll::Int(args, 0) + 1);
  return true;
}
constexpr hll::FunctionRow kIncrementFunctions[] = {{0, "Next", kTypeInt, {kTypeInt}}};

// calls(n, acc): while (n) { acc = Math.Next(acc); --n; } return acc
Program BenchProgram() {
  Program p;
  p.Library("Math").Function("Next", kTypeInt, {{"x", kTypeInt}});
  auto& f = p.Function("calls", kTypeInt).Arg("n", kTypeInt).Arg("acc", kTypeInt);
  f.Label("loop").PushLocal("n").Emit("REF").Emit("IFZ", "done");
  f.PushLocal("acc").PushLocal("acc").Emit("REF").Emit("CALLHLL", "Math", "Next");
  f.Emit("ASSIGN").Emit("POP");
  f.PushLocal("n").Emit("DEC").Emit("JUMP", "loop");
  f.Label("done").PushLocal("acc").Emit("REF").Emit("RETURN");
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  return p;
}

void BM_LibraryCall(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  const brelvm::testing::SavedBuiltinRegistration saved("Math");
  hllbinder::RegisterBuiltinDispatch("Math", Increment, kIncrementFunctions);
  {
    VMHarness harness;
    Program p = BenchProgram();
    int32_t number = -1;
    if (!harness.Load(p) || !harness.vm().Plb().FindFunction("calls", number)) {
      state.SkipWithError("the benchmark program did not load");
    } else {
      uint32_t result = 0;
      for (auto _ : state) {
        result = 0;
        harness.vm().RunFunctionWithWords(number, kCalls, 0, result);
        benchmark::DoNotOptimize(result);
      }
      if (result != kCalls) {
        state.SkipWithError(("wrong result: " + std::to_string(int32_t(result))).c_str());
      }
      state.counters["calls"] = benchmark::Counter(double(kCalls) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    }
  }
}
BENCHMARK(BM_LibraryCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
