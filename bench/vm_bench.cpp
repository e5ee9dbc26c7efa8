// Speed of the script VM: the dispatch loop (recursive calls, a tight integer loop) and the heap
// instructions the compiler emits for strings, arrays, struct members and delegates. Each program
// runs as a nested run from native code on a loaded program. Compare with bench/vm_vs_lua.sh,
// which runs the same algorithms in Lua 5.4.
//
// Every program returns a value that depends on all of its work; it is checked once before the
// timed loop and again after it, and a wrong value stops the benchmark with an error.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/vm_harness.h"

namespace {

using brelvm::testing::VMHarness;
using scriptasm::DelegateTypeNumber;
using scriptasm::FunctionBuilder;
using scriptasm::FunctionNumber;
using scriptasm::LabelOffset;
using scriptasm::MemberSlot;
using scriptasm::Program;

using enum brelvm::TypeCode;

// Rounds of the string program and appends per round: 10^4 * 100 = 10^6 concatenations.
constexpr uint32_t kStringRounds = 10000;
constexpr int32_t kAppendsPerRound = 100;

// while (n) { <body>; --n; }  with n the function's first argument.
template <class Body>
void CountDown(FunctionBuilder& f, const std::string& tag, Body body) {
  f.Label(tag + "_loop").PushLocal("n").Emit("REF").Emit("IFZ", tag + "_done");
  body();
  f.PushLocal("n").Emit("DEC").Emit("JUMP", tag + "_loop");
  f.Label(tag + "_done");
}

// Every benchmarked function takes (int n, int unused) and returns an int, the shape
// RunFunctionWithWords calls.
FunctionBuilder& BenchFunction(Program& p, const char* name) {
  return p.Function(name, kTypeInt).Arg("n", kTypeInt).Arg("u", kTypeInt);
}

Program BenchProgram() {
  Program p;
  p.Struct("S").Member("x", kTypeInt);
  p.DelegateType("T", kTypeInt).Arg("a", kTypeInt);
  p.Global("obj", kTypeStruct, "S");
  p.Global("d", kTypeDelegate, "T");
  p.Global("gn", kTypeInt);
  p.Global("gs", kTypeInt);

  // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
  auto& fib = BenchFunction(p, "fib");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("LT").Emit("IFZ", "recurse");
  fib.PushLocal("n").Emit("REF").Emit("RETURN");
  fib.Label("recurse");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS").Emit("PUSH", 0).Emit("CALLFUNC", "fib");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("MINUS").Emit("PUSH", 0).Emit("CALLFUNC", "fib");
  fib.Emit("PLUS").Emit("RETURN");

  // sum(n): s = 0; while (n) { s += n; --n; } return s
  auto& sum = BenchFunction(p, "sum").Local("s", kTypeInt);
  CountDown(sum, "sum", [&] {
    sum.PushLocal("s").PushLocal("n").Emit("REF").Emit("PLUSA").Emit("POP");
  });
  sum.PushLocal("s").Emit("REF").Emit("RETURN");

  // gsum(n): the same loop over two globals, as a script with its state in globals runs it:
  //   gn = n; gs = 0; while (gn != 0) { gs += gn; --gn; } return gs
  auto& gsum = BenchFunction(p, "gsum");
  gsum.PushGlobal("gn").PushLocal("n").Emit("REF").Emit("ASSIGN").Emit("POP");
  gsum.PushGlobal("gs").Emit("PUSH", 0).Emit("ASSIGN").Emit("POP");
  gsum.Label("gsum_loop").PushGlobal("gn").Emit("REF").Emit("PUSH", 0).Emit("NE");
  gsum.Emit("IFZ", "gsum_done");
  gsum.PushGlobal("gs").PushGlobal("gn").Emit("REF").Emit("PLUSA").Emit("POP");
  gsum.PushGlobal("gn").Emit("DEC").Emit("JUMP", "gsum_loop");
  gsum.Label("gsum_done").PushGlobal("gs").Emit("REF").Emit("RETURN");

  // concat(n): total = 0;
  //   while (n) { s = ""; k = 100; while (k) { s += "ab"; --k; } total += s.Length(); --n; }
  //   return total
  // `s += "ab";` is what the compiler emits for a statement: S_PLUSA2 leaves the new text as the
  // expression's value and S_POP drops it. The string is restarted every 100 appends so each
  // append costs the same (S_PLUSA2's copy of the result grows with the text).
  auto& concat = BenchFunction(p, "concat")
                     .Local("s", kTypeString)
                     .Local("k", kTypeInt)
                     .Local("total", kTypeInt);
  CountDown(concat, "round", [&] {
    concat.PushLocal("s").Emit("REF").Emit("S_PUSH", "").Emit("S_ASSIGN").Emit("S_POP");
    concat.PushLocal("k").Emit("PUSH", kAppendsPerRound).Emit("ASSIGN").Emit("POP");
    concat.Label("append_loop").PushLocal("k").Emit("REF").Emit("IFZ", "append_done");
    concat.PushLocal("s").Emit("REF").Emit("S_PUSH", "ab").Emit("S_PLUSA2").Emit("S_POP");
    concat.PushLocal("k").Emit("DEC").Emit("JUMP", "append_loop");
    concat.Label("append_done");
    concat.PushLocal("total").PushLocal("s").Emit("S_LENGTH").Emit("PLUSA").Emit("POP");
  });
  concat.PushLocal("total").Emit("REF").Emit("RETURN");

  // append(n): array<int> a; while (n) { a.PushBack(n); --n; } return a.Numof() + a[0]
  // The local array starts empty at every call and is freed at the RETURN.
  auto& append = BenchFunction(p, "append").Local("a", kTypeArrayInt, 1);
  CountDown(append, "append", [&] {
    append.PushLocal("a").PushLocal("n").Emit("REF").Emit("A_PUSHBACK");
  });
  append.PushLocal("a").Emit("PUSH", 1).Emit("A_NUMOF");
  append.PushLocal("a").Emit("REF").Emit("PUSH", 0).Emit("REF").Emit("PLUS").Emit("RETURN");

  // field(n): obj.x = 0; while (n) { obj.x++; --n; } return obj.x
  auto& field = BenchFunction(p, "field");
  field.PushGlobal("obj").Emit("REF").Emit("PUSH", MemberSlot("S", "x"));
  field.Emit("PUSH", 0).Emit("ASSIGN").Emit("POP");
  CountDown(field, "field", [&] {
    field.PushGlobal("obj").Emit("REF").Emit("PUSH", MemberSlot("S", "x")).Emit("INC");
  });
  field.PushGlobal("obj").Emit("REF").Emit("PUSH", MemberSlot("S", "x")).Emit("REF");
  field.Emit("RETURN");

  // The delegate's one target: inc(a) = a + 1.
  p.Function("inc", kTypeInt).Arg("a", kTypeInt)
      .PushLocal("a").Emit("REF").Emit("PUSH", 1).Emit("PLUS").Emit("RETURN");
  // bind(): d = inc; return d.Numof()
  auto& bind = BenchFunction(p, "bind");
  bind.PushGlobal("d").Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber("inc"));
  bind.Emit("DG_SET");
  bind.PushGlobal("d").Emit("REF").Emit("DG_NUMOF").Emit("RETURN");
  // call(n): acc = 0; while (n) { acc = d(acc); --n; } return acc
  auto& call = BenchFunction(p, "call").Local("acc", kTypeInt);
  CountDown(call, "call", [&] {
    call.PushLocal("acc").PushLocal("acc").Emit("REF").PushGlobal("d").Emit("REF");
    call.Emit("DG_CALLBEGIN", DelegateTypeNumber("T"))
        .Label("dg_loop")
        .Emit("DG_CALL", DelegateTypeNumber("T"), LabelOffset("dg_done"))
        .Emit("JUMP", LabelOffset("dg_loop"))
        .Label("dg_done")
        .Emit("ASSIGN")
        .Emit("POP");
  });
  call.PushLocal("acc").Emit("REF").Emit("RETURN");

  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  return p;
}

class Loaded {
 public:
  Loaded() {
    setenv("PLAYHOST_NOTICE", "stderr", 1);
    Program p = BenchProgram();
    ok_ = harness_.Load(p);
    if (!ok_) return;
    uint32_t bound = 0;
    ok_ = Run("bind", 0, bound) && bound == 1;
  }

  // Runs function `name` with (n, 0); false when it is missing or the run left no value.
  bool Run(const char* name, uint32_t n, uint32_t& result) {
    int32_t number = -1;
    if (!harness_.vm().Plb().FindFunction(name, number)) return false;
    return harness_.vm().RunFunctionWithWords(number, n, 0, result);
  }

  // The timed loop: runs `name` with n once per iteration; stops with an error when the program
  // does not load or gives anything but `expected` (checked before and after the loop).
  void Bench(benchmark::State& state, const char* name, uint32_t n, uint32_t expected) {
    if (!ok_) {
      state.SkipWithError("the benchmark program did not load");
      return;
    }
    int32_t number = -1;
    harness_.vm().Plb().FindFunction(name, number);
    uint32_t result = 0;
    if (!Run(name, n, result) || result != expected) {
      state.SkipWithError(("wrong result from " + std::string(name) + ": " +
                           std::to_string(int32_t(result)))
                              .c_str());
      return;
    }
    result = 0;
    for (auto _ : state) {
      harness_.vm().RunFunctionWithWords(number, n, 0, result);
      benchmark::DoNotOptimize(result);
    }
    if (result != expected) state.SkipWithError(("wrong result from " + std::string(name)).c_str());
  }

 private:
  VMHarness harness_;
  bool ok_ = false;
};

void BM_Fib30(benchmark::State& state) {
  Loaded vm;
  vm.Bench(state, "fib", 30, 832040);
  state.counters["calls"] = benchmark::Counter(1664079.0 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fib30)->Unit(benchmark::kMillisecond);

// 10^7 additions per iteration (about 11 instructions each); per-op time = time / 10^7.
void BM_AddLoop(benchmark::State& state) {
  Loaded vm;
  const uint32_t n = 10000000;
  vm.Bench(state, "sum", n, uint32_t(uint64_t(n) * (n + 1) / 2));
  state.counters["additions"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddLoop)->Unit(benchmark::kMillisecond);

// The same 10^7 additions with the counter and the sum in globals.
void BM_GlobalAddLoop(benchmark::State& state) {
  Loaded vm;
  const uint32_t n = 10000000;
  vm.Bench(state, "gsum", n, uint32_t(uint64_t(n) * (n + 1) / 2));
  state.counters["additions"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlobalAddLoop)->Unit(benchmark::kMillisecond);

// 10^6 `s += "ab"` onto a local string restarted every 100 appends.
void BM_StringConcat(benchmark::State& state) {
  Loaded vm;
  vm.Bench(state, "concat", kStringRounds, kStringRounds * 2 * kAppendsPerRound);
  state.counters["concats"] = benchmark::Counter(
      double(kStringRounds) * kAppendsPerRound * double(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StringConcat)->Unit(benchmark::kMillisecond);

// 10^6 A_PUSHBACK onto a local int array (pushing n, n-1, ..., 1).
void BM_ArrayAppend(benchmark::State& state) {
  Loaded vm;
  const uint32_t n = 1000000;
  vm.Bench(state, "append", n, n + n);
  state.counters["appends"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArrayAppend)->Unit(benchmark::kMillisecond);

// 10^7 increments of an int member of a global struct, through the struct's page number.
void BM_StructField(benchmark::State& state) {
  Loaded vm;
  const uint32_t n = 10000000;
  vm.Bench(state, "field", n, n);
  state.counters["increments"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StructField)->Unit(benchmark::kMillisecond);

// 10^6 calls of a delegate holding one function (DG_CALLBEGIN / DG_CALL).
void BM_DelegateCall(benchmark::State& state) {
  Loaded vm;
  const uint32_t n = 1000000;
  vm.Bench(state, "call", n, n);
  state.counters["calls"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DelegateCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
