// Speed of the script VM's dispatch loop: recursive calls (fib) and a tight integer loop, each run
// as a nested run from native code on a loaded program. Compare with bench/vm_vs_lua.sh.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "vm/tests/vm_harness.h"

namespace {

using brelvm::testing::VMHarness;
using scriptasm::Program;

// fib(n, unused) = n < 2 ? n : fib(n - 1) + fib(n - 2)
// sum(n, unused): s = 0; i = n; while (i) { s += i; --i; } return s
Program BenchProgram() {
  Program p;
  auto& fib = p.Function("fib", scriptasm::kTypeInt).Arg("n", scriptasm::kTypeInt).Arg("u", scriptasm::kTypeInt);
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("LT").Emit("IFZ", "recurse");
  fib.PushLocal("n").Emit("REF").Emit("RETURN");
  fib.Label("recurse");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS").Emit("PUSH", 0).Emit("CALLFUNC", "fib");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("MINUS").Emit("PUSH", 0).Emit("CALLFUNC", "fib");
  fib.Emit("PLUS").Emit("RETURN");
  auto& sum = p.Function("sum", scriptasm::kTypeInt)
                  .Arg("n", scriptasm::kTypeInt)
                  .Arg("u", scriptasm::kTypeInt)
                  .Local("s", scriptasm::kTypeInt);
  sum.Label("loop").PushLocal("n").Emit("REF").Emit("IFZ", "done");
  sum.PushLocal("s").PushLocal("n").Emit("REF").Emit("PLUSA").Emit("POP");
  sum.PushLocal("n").Emit("DEC").Emit("JUMP", "loop");
  sum.Label("done").PushLocal("s").Emit("REF").Emit("RETURN");
  p.Function("main", scriptasm::kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  return p;
}

struct Loaded {
  Loaded() {
    setenv("PLAYHOST_NOTICE", "stderr", 1);
    Program p = BenchProgram();
    ok = harness.Load(p);
    harness.vm().Plb().FindFunction("fib", fib);
    harness.vm().Plb().FindFunction("sum", sum);
  }
  VMHarness harness;
  bool ok = false;
  int32_t fib = -1;
  int32_t sum = -1;
};

void BM_Fib30(benchmark::State& state) {
  Loaded vm;
  uint32_t result = 0;
  for (auto _ : state) {
    vm.harness.vm().RunFunctionWithWords(vm.fib, 30, 0, result);
    benchmark::DoNotOptimize(result);
  }
  if (result != 832040) state.SkipWithError("wrong fib(30)");
  state.counters["calls"] = benchmark::Counter(1664079.0 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fib30)->Unit(benchmark::kMillisecond);

// 10^7 additions per iteration (about 11 instructions each); per-op time = time / 10^7.
void BM_AddLoop(benchmark::State& state) {
  Loaded vm;
  uint32_t result = 0;
  const uint32_t n = 10000000;
  for (auto _ : state) {
    vm.harness.vm().RunFunctionWithWords(vm.sum, n, 0, result);
    benchmark::DoNotOptimize(result);
  }
  if (result != uint32_t(uint64_t(n) * (n + 1) / 2)) state.SkipWithError("wrong sum");
  state.counters["additions"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
