// The cost of finding a variable by name, paid at every value balloon and every condition name,
// over a program stopped four frames deep (main, a, b, inner):
// - resolving main's local from the innermost frame (three frames out) and a global behind seven
//   others, beside one direct slot read through the VM's page view (goal at most 20x);
// - the balloon text of an array of 10,000 ints beside snprintf of the same numbers into one
//   buffer (goal at most 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/debug_vm.h"
#include "debugger/value_text.h"
#include "debugger/variable_resolver.h"
#include "tests/support/assembler/program.h"
#include "tests/support/vm_harness.h"

namespace {

using scriptasm::kTypeInt;
using scriptasm::kTypeVoid;

scriptasm::Program FourFrames() {
  scriptasm::Program p;
  for (const char* name : {"g0", "g1", "g2", "g3", "g4", "g5", "g6"}) {
    p.Global(name, kTypeInt).Init(1);
  }
  p.Global("gLast", kTypeInt).Init(8);
  auto& inner = p.Function("inner", kTypeVoid).Arg("depth", kTypeInt).Local("i0", kTypeInt);
  inner.Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  auto& b = p.Function("b", kTypeVoid).Local("b0", kTypeInt).Local("b1", kTypeInt);
  b.Emit("PUSH", 1).Emit("CALLFUNC", "inner").Emit("RETURN");
  auto& a = p.Function("a", kTypeVoid).Local("a0", kTypeInt).Local("a1", kTypeInt);
  a.Emit("CALLFUNC", "b").Emit("RETURN");
  auto& main = p.Function("main", kTypeInt).Local("m0", kTypeInt).Local("m", kTypeInt);
  main.PushLocal("m").Emit("PUSH", 11).Emit("ASSIGN").Emit("POP");
  main.Emit("CALLFUNC", "a").Emit("PUSH", 0).Emit("RETURN");
  return p;
}

// The program, left stopped in its innermost frame: the first pump ends the run with every frame
// still on the stack.
struct Stopped {
  Stopped() {
    harness.host().debugMode = true;
    harness.host().onPump = [] { return false; };
    scriptasm::Program program = FourFrames();
    if (!harness.Load(program)) std::abort();
    if (!view.Open(&harness.vm())) std::abort();
    harness.RunLoaded();
    if (view.GetCallDepth() != 5) std::abort();
    xvanalysis::CTokenResult m;
    if (!xvanalysis::ResolveVariable("m", &view, m) || m.intValue != 11) std::abort();
  }
  brelvm::testing::VMHarness harness;
  xvanalysis::CDebugVM view;
};

Stopped& Program() {
  static Stopped stopped;
  return stopped;
}

void BM_ResolveLocalThreeFramesOut(benchmark::State& state) {
  Stopped& s = Program();
  xvanalysis::CTokenResult value;
  const std::string name = "m";
  for (auto _ : state) {
    xvanalysis::ResolveVariable(name, &s.view, value);
    benchmark::DoNotOptimize(value.intValue);
  }
}
BENCHMARK(BM_ResolveLocalThreeFramesOut);

void BM_ResolveGlobal(benchmark::State& state) {
  Stopped& s = Program();
  xvanalysis::CTokenResult value;
  const std::string name = "gLast";
  for (auto _ : state) {
    xvanalysis::ResolveVariable(name, &s.view, value);
    benchmark::DoNotOptimize(value.intValue);
  }
}
BENCHMARK(BM_ResolveGlobal);

// Main's local page and the slot, read as a viewer that knows both numbers would.
void BM_DirectSlotRead(benchmark::State& state) {
  Stopped& s = Program();
  IVMDebugPage3* pages = s.view.GetPages();
  for (auto _ : state) {
    IMemory* page = pages->GetPageMemory(pages->GetLocalPageAt(3));
    uint32_t slot;
    std::memcpy(&slot, page->GetData() + 4, 4);
    benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_DirectSlotRead);

constexpr int32_t kElements = 10000;

void BM_FormatIntArray(benchmark::State& state) {
  xvanalysis::CTokenResult array;
  array.typeCode = 14;
  array.valid = true;
  for (int32_t i = 0; i < kElements; ++i) {
    xvanalysis::CTokenResult element;
    element.typeCode = 10;
    element.intValue = i * 7919 - 5000000;
    element.valid = true;
    array.children.push_back(element);
  }
  for (auto _ : state) {
    std::string text = xvanalysis::ValueText(array, 1, 0);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FormatIntArray);

void BM_SnprintfInts(benchmark::State& state) {
  std::vector<char> buffer(size_t(kElements) * 16);
  for (auto _ : state) {
    size_t at = 0;
    for (int32_t i = 0; i < kElements; ++i) {
      at +=
          size_t(std::snprintf(buffer.data() + at, buffer.size() - at, "%d, ", i * 7919 - 5000000));
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_SnprintfInts);

}  // namespace

BENCHMARK_MAIN();
