// The cost of a breakpoint condition, paid at every hit of its breakpoint, over the globals of a
// program stopped in the VM's debug loop:
// - evaluating a parsed ten-node condition beside reading the same four globals directly through
//   the VM's page view and computing the same value in C++ (the evaluator's overhead; goal at most
//   5x);
// - parsing the condition once (ratio to one evaluation reported);
// - TestCondition of a stop-when-changed breakpoint beside a stop-when-true one (goal at most
//   1.5x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "debugger/breakpoint.h"
#include "debugger/condition.h"
#include "debugger/tests/stopped_program_text.h"
#include "debugger/tests/vm_globals_resolver.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/vm_harness.h"
#include "vm/vm_interfaces.h"

namespace {

using xvanalysis::conditiontest::VMGlobals;

// Ten nodes: gi, n, 2, "*", "+", gf, ">", gb, "!", "&&".
const char* const kCondition = "gi + n * 2 > gf && !gb";

class Breaker : public IVMTraceCallback {
 public:
  Breaker(IVMDebug* control, VMGlobals* globals, bool* pump)
      : control_(control), globals_(globals), pump_(pump) {}
  void OnTrace(uint32_t codeOffset) override {
    if (stopped) return;
    xvanalysis::CTokenResult head;
    globals_->Resolve("head", head);
    xvanalysis::CTokenResult n;
    globals_->Resolve("n", n);
    if (head.intValue != 0 && codeOffset == uint32_t(head.intValue) && n.intValue == 2) {
      stopped = true;
      *pump_ = false;  // the stopped loop's next pump ends the run, leaving the state in place
      control_->Break();
    }
  }
  bool stopped = false;

 private:
  IVMDebug* control_;
  VMGlobals* globals_;
  bool* pump_;
};

// The program, stopped at the third pass of its loop.
struct Stopped {
  Stopped() {
    harness.host().debugMode = true;
    harness.host().pumpResult = true;
    scriptasm::Program program =
        scriptasm::ProgramFromText(xvanalysis::conditiontest::kStoppedProgram);
    if (!harness.Load(program)) std::abort();
    brelvm::CPellixVM& vm = harness.vm();
    pages = static_cast<IVMDebugPage3*>(vm.GetInterface(&IID_IVMDebugPage3));
    file = static_cast<IVMDebugPlbFile*>(vm.GetInterface(&IID_IVMDebugPlbFile));
    auto* control = static_cast<IVMDebug*>(vm.GetInterface(&IID_IVMDebug));
    auto* setter = static_cast<IVMSetTraceCallback*>(vm.GetInterface(&IID_IVMSetTraceCallback));
    if (pages == nullptr || file == nullptr || control == nullptr || setter == nullptr) {
      std::abort();
    }
    globals = std::make_unique<VMGlobals>(pages, file);
    Breaker breaker(control, globals.get(), &harness.host().pumpResult);
    setter->SetTraceCallback(&breaker);
    harness.RunLoaded();
    setter->SetTraceCallback(nullptr);
    if (!breaker.stopped) std::abort();
  }
  brelvm::testing::VMHarness harness;
  IVMDebugPage3* pages = nullptr;
  IVMDebugPlbFile* file = nullptr;
  std::unique_ptr<VMGlobals> globals;
};

Stopped& Program() {
  static Stopped stopped;
  return stopped;
}

int32_t GlobalIndex(IVMDebugPlbFile* file, const char* name) {
  for (int32_t g = 0; g < file->GetGlobalCount(); ++g) {
    const char* global = file->GetGlobalName(g);
    if (global != nullptr && std::strcmp(global, name) == 0) return g;
  }
  std::abort();
}

void BM_EvaluateCondition(benchmark::State& state) {
  Stopped& s = Program();
  xvanalysis::CTokenAnalyser condition;
  if (!condition.SetText(kCondition)) std::abort();
  std::string text;
  for (auto _ : state) {
    if (!condition.EvaluateToText(text, s.globals.get())) std::abort();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_EvaluateCondition);

// The same four globals read through the page view and the same value computed directly; the
// global indexes are found by name at every hit too, as a condition's names are.
void BM_ReadGlobalsDirectly(benchmark::State& state) {
  Stopped& s = Program();
  for (auto _ : state) {
    const int32_t gi = GlobalIndex(s.file, "gi");
    const int32_t n = GlobalIndex(s.file, "n");
    const int32_t gf = GlobalIndex(s.file, "gf");
    const int32_t gb = GlobalIndex(s.file, "gb");
    IMemory* page = s.pages->GetPageMemory(s.pages->GetGlobalPageNumber());
    const auto* slots = reinterpret_cast<const uint32_t*>(page->GetData());
    float f;
    std::memcpy(&f, &slots[gf], 4);
    const bool value = float(int32_t(slots[gi]) + int32_t(slots[n]) * 2) > f && !(slots[gb] != 0);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadGlobalsDirectly);

void BM_ParseCondition(benchmark::State& state) {
  for (auto _ : state) {
    xvanalysis::CTokenAnalyser condition;
    if (!condition.SetText(kCondition)) std::abort();
    benchmark::DoNotOptimize(condition.GetRoot());
  }
}
BENCHMARK(BM_ParseCondition);

void TestCondition(benchmark::State& state, int32_t kind) {
  Stopped& s = Program();
  const xvanalysis::CSourceNameTable names({"main.jaf"});
  xvanalysis::CBreakPoint point(&names, 0, 0, 0);
  point.SetConditionKind(kind);
  point.SetCondition(kCondition);
  for (auto _ : state) {
    benchmark::DoNotOptimize(point.TestCondition(s.globals.get()));
  }
}

void BM_TestConditionWhenTrue(benchmark::State& state) {
  TestCondition(state, 1);
}
BENCHMARK(BM_TestConditionWhenTrue);

void BM_TestConditionWhenChanged(benchmark::State& state) {
  TestCondition(state, 2);
}
BENCHMARK(BM_TestConditionWhenChanged);

}  // namespace

BENCHMARK_MAIN();
