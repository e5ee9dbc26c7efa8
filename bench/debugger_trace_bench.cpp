// The debugger's trace callback against the VM's do-nothing one: VM instructions per second of a
// counting loop in the debug loop with the debugger's callback and 0, 10 and 100 breakpoints (none
// on the loop), beside the same loop with CVMTraceCallbackDummy (goal: at least 0.8 times its
// rate with 100 breakpoints), and beside an empty callback of another class (the floor of a call
// through the interface at every instruction). Then the same loop with the debugger's main window open, its
// messages dispatched at every pump of the loop and its refresh timer ticking, beside the dummy
// callback with the same pumping. Ratios are read from the items-per-second of the pairs; nothing
// asserts. The window needs a video driver (SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "debugger/app/app.h"
#include "debugger/app/app_window.h"
#include "debugger/app/bp_wnd.h"
#include "debugger/debugger_state.h"
#include "platform/window.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/vm_harness.h"

namespace {

using namespace xvanalysis;

constexpr int64_t kIterations = 1000000;
// Instructions of one pass of the loop below.
constexpr int64_t kPassInstructions = 10;

std::string LoopProgram() {
  return ".global n int\n.function main void\nloop:\n"
         "  PUSHGLOBALPAGE\n  PUSH global:n\n  REF\n  PUSH " +
         std::to_string(kIterations) +
         "\n  LT\n  IFZ done\n"
         "  PUSHGLOBALPAGE\n  PUSH global:n\n  INC\n"
         "  JUMP loop\ndone:\n  RETURN\n";
}

// The debugger's view without windows: only its breakpoint list.
class ListOnlyView : public IAppView {
 public:
  void SetDebugFile(IDebugFile*) override {}
  bool IsCreated() override { return false; }
  void Activate() override {}
  bool CreateAndFill(IApp*) override { return true; }
  void Destroy() override {}
  void SetBreakState(bool) override {}
  void ShowExecutionPoint(const CFuncStackInfo&, bool) override {}
  HWND GetWindow() override { return nullptr; }
  CBPWnd* GetBreakPoints() override { return &points; }
  bool OnWindowCommand(uint32_t) override { return false; }
  CBPWnd points;
};

// The VM's own do-nothing callback in the debug loop: a callback set while the VM runs puts it
// into the debug loop, and taking it away again leaves the loop calling the VM's dummy.
void UseDummyInTheDebugLoop(brelvm::IVM* vm) {
  class Nothing : public IVMTraceCallback {
   public:
    void OnTrace(uint32_t) override {}
  } nothing;
  CDebugVM view;
  if (!view.Open(vm) || view.GetTraceSetter() == nullptr) return;
  view.GetTraceSetter()->SetTraceCallback(&nothing);
  view.GetTraceSetter()->SetTraceCallback(nullptr);
  view.Close();
}

bool DrainQueue() {
  platform::MSG msg;
  while (platform::PeekMessage(&msg, true)) {
    if (msg.message != platform::WM_QUIT) platform::DispatchMessage(msg);
  }
  return true;
}

// One whole run of the loop in the debug loop; `attach` installs the callback under test (or
// nothing: the VM's own), `pump` is the host's message pump.
void RunLoop(benchmark::State& state, const std::function<void(brelvm::IVM*)>& attach,
             const std::function<void()>& detach, bool pumpWindows) {
  scriptasm::Program program = scriptasm::ProgramFromText(LoopProgram());
  for (auto _ : state) {
    state.PauseTiming();
    {
      brelvm::testing::VMHarness vm;
      vm.host().debugMode = true;
      vm.host().onPump = pumpWindows ? std::function<bool()>(&DrainQueue) : [] { return true; };
      if (!vm.Load(program)) {
        state.SkipWithError("the program did not load");
        return;
      }
      attach(&vm.vm());
      state.ResumeTiming();
      vm.RunLoaded();
      state.PauseTiming();
      detach();
      if (vm.Int("n") != kIterations) {
        state.SkipWithError("the loop did not run to its end");
        return;
      }
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kIterations * kPassInstructions);
}

void BM_DummyCallback(benchmark::State& state) {
  RunLoop(state, &UseDummyInTheDebugLoop, [] {}, false);
}

// The floor of any callback but the VM's own: an empty one of another class, called through the
// interface at every instruction (the VM's dummy call can be compiled away).
void BM_EmptyCallbackOfItsOwn(benchmark::State& state) {
  class Nothing : public IVMTraceCallback {
   public:
    void OnTrace(uint32_t) override { benchmark::ClobberMemory(); }
  } nothing;
  CDebugVM view;
  RunLoop(
      state,
      [&](brelvm::IVM* vm) {
        if (view.Open(vm) && view.GetTraceSetter() != nullptr)
          view.GetTraceSetter()->SetTraceCallback(&nothing);
      },
      [&] {
        if (view.GetTraceSetter() != nullptr) view.GetTraceSetter()->SetTraceCallback(nullptr);
        view.Close();
      },
      false);
}

void BM_DebuggerCallback(benchmark::State& state) {
  ResetDebuggerState();
  ListOnlyView view;
  // Far past the loop's code: never hit.
  for (int64_t i = 0; i < state.range(0); ++i)
    view.points.ToggleBreakPoint(0, int32_t(i), uint32_t(0x100000 + i * 6));
  CApp app;
  app.SetView(&view);
  RunLoop(state, [&](brelvm::IVM* vm) { app.AttachVM(vm); }, [&] { app.DetachVM(); }, false);
  app.SetView(nullptr);
}

void BM_DummyCallbackPumpingWindows(benchmark::State& state) {
  RunLoop(state, &UseDummyInTheDebugLoop, [] {}, true);
}

void BM_DebuggerWindowOpen(benchmark::State& state) {
  ResetDebuggerState();
  CApp app;
  app.UseMainWindow(nullptr);
  CAppWindow* window = app.GetMainWindow();
  for (int64_t i = 0; i < 100; ++i)
    window->BreakPoints().ToggleBreakPoint(0, int32_t(i), uint32_t(0x100000 + i * 6));
  RunLoop(
      state,
      [&](brelvm::IVM* vm) {
        app.AttachVM(vm);
        if (window->IsCreated()) return;
        if (!window->CreateAndFill(&app)) {
          state.SkipWithError("the debugger window could not be made");
          return;
        }
        // Its first paint (the GL context, the font atlas, the shaders) belongs to making it.
        DrainQueue();
      },
      [&] { app.DetachVM(); }, true);
  app.Close();
}

BENCHMARK(BM_DummyCallback)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EmptyCallbackOfItsOwn)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DebuggerCallback)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DummyCallbackPumpingWindows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DebuggerWindowOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
