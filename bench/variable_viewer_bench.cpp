// The variable viewer plug-in against its own small cases:
// - a viewer tick with 50,000 globals beside the same tick with 100 (goal: at most 1.5 times):
//   what the status timer does (the status texts from the VM, the page view refreshed) and what
//   the tab window's refresh does (the four lists refreshed, the globals tab's widths brought up
//   to date and its visible rows drawn onto a canvas that only counts);
// - typing one character into the filter box and taking it back with 50,000 globals (the box's
//   messages, the tab window's update, the document's filtered rebuild) beside rebuilding the
//   unfiltered list twice (goal: at most 2 times).
// The viewer is the real plug-in over the tests' fake VM; the typing pair runs its real windows on
// the offscreen driver (run with SDL_VIDEODRIVER=offscreen). The ratios are read from the pairs;
// nothing here asserts on time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "debugger/variables/viewer_app.h"
#include "foundation/format.h"
#include "platform/window.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/fake_vm_heap.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

class CountingCanvas : public xvanalysis::ITextCanvas {
 public:
  void DrawText(int32_t, int32_t, std::string_view text, xvanalysis::CColour) override {
    bytes += int64_t(text.size());
  }
  void FillRect(int32_t, int32_t, int32_t, int32_t, xvanalysis::CColour) override { ++fills; }
  int64_t bytes = 0, fills = 0;
};

// A viewer over `count` globals of every editable kind in one group, a running call and a few
// pages beside the global page.
struct Viewer {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.host()};
  testsupport::FakeVMHeap heap;
  xvvariable::CApp* app = new xvvariable::CApp();

  explicit Viewer(int32_t count) {
    std::string error;
    if (!heap.Parse("function 0 main\nvar 0 n 10\npage 1 local fn=0 : 4\n"
                    "page 2 string text=\"status\"\npages 4\nfuncstack -1 1\n",
                    error))
      std::abort();
    testsupport::GroupFileDesc groups;
    std::vector<int32_t> slots;
    heap.SetPage(0, 0);
    const int32_t types[] = {10, 11, 47};
    for (int32_t g = 0; g < count; ++g) {
      const std::string name = FormatToString("g%05d_value", g);
      heap.globals.push_back({name, types[g % 3]});
      slots.push_back(g * 37);
      groups.entries.push_back({name, "src\\game\\file.plx", {}});
    }
    heap.SetSlots(0, slots);
    const std::vector<uint8_t> bytes = testsupport::WriteGroupFile(groups);
    dir.WriteFile("code.DebugV", std::string(bytes.begin(), bytes.end()));
    app->SetGroupFileName(dir.engine() + "\\code.DebugV");
    app->Document().Attach(&heap, &heap, &heap);
  }
  ~Viewer() {
    app->Close();
    app->Release();
  }
};

// The tick on window-less lists (their frames are drawn onto the counting canvas instead), so the
// pair shows the viewer's own work and not the GL driver's.
void ViewerTick(benchmark::State& state) {
  Viewer v(int32_t(state.range(0)));
  xvvariable::CApp& app = *v.app;
  if (!app.Document().Open(app.GroupFileName())) std::abort();
  xvvariable::CVarWnd* lists[] = {&app.PageList(), &app.Globals(), &app.CurrentFunction(),
                                  &app.FunctionStack()};
  for (xvvariable::CVarWnd* list : lists) {
    list->document = &app.Document();
    list->pageView = &app.PageView();
    list->OnSize(nullptr, 0, platform::MAKELPARAM(640, 480));
  }
  app.PageView().document = &app.Document();
  app.PageView().pageView = &app.PageView();
  app.PageView().statusBar = &app.StatusBar();
  CountingCanvas canvas;
  for (auto _ : state) {
    app.UpdateStatus();
    for (xvvariable::CVarWnd* list : lists) list->Refresh();
    app.Globals().UpdateColumnWidths();
    app.Globals().Paint(canvas);
  }
  benchmark::DoNotOptimize(canvas.bytes);
  state.counters["rows"] = double(app.Globals().GetLineCount());
}
BENCHMARK(ViewerTick)->Arg(100)->Arg(50000)->Unit(benchmark::kMicrosecond);

// One character typed into the filter box and taken back with Backspace, through the open
// viewer's windows.
void FilterTypeAndBack(benchmark::State& state) {
  Viewer v(int32_t(state.range(0)));
  if (!v.app->OpenViewer()) std::abort();
  const platform::HWND box = v.app->IncSearch().GetHWND();
  platform::SendMessage(box, platform::WM_CHAR, 'g', 0);  // the globals tab comes up once
  platform::SendMessage(box, platform::WM_KEYDOWN, platform::VK_BACK, 0);
  for (auto _ : state) {
    platform::SendMessage(box, platform::WM_CHAR, 'g', 0);
    platform::SendMessage(box, platform::WM_KEYDOWN, platform::VK_BACK, 0);
  }
  if (v.app->Document().GetShownGlobals().size() != size_t(state.range(0))) std::abort();
  state.counters["shown"] = double(v.app->Document().GetShownGlobals().size());
}
BENCHMARK(FilterTypeAndBack)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The peer: the unfiltered list rebuilt twice on the same viewer.
void UnfilteredRebuildTwice(benchmark::State& state) {
  Viewer v(int32_t(state.range(0)));
  if (!v.app->OpenViewer()) std::abort();
  for (auto _ : state) {
    v.app->Document().SetFilter("");
    v.app->Document().SetFilter("");
  }
  state.counters["shown"] = double(v.app->Document().GetShownGlobals().size());
}
BENCHMARK(UnfilteredRebuildTwice)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
