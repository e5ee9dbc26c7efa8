// The variable viewer's lists against their own small cases: one frame of the globals tab (the
// widths brought up to date, then the visible rows drawn) with 50,000 globals beside one with 100
// (goal: at most 1.2 times), and opening an array page of 10,000 elements in the page view
// beside one of 10 (goal: at most 1.5 times). The heaps are the tests' fake VM and the canvas
// only counts; the ratios are read from the pairs and nothing here asserts on time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/variables/free_var_wnd.h"
#include "debugger/variables/var_document.h"
#include "debugger/variables/var_list_windows.h"
#include "foundation/format.h"
#include "platform/window.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/fake_vm_heap.h"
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

// Globals of every editable kind in one group: ints, floats and bools by turns.
struct GlobalsTab {
  testsupport::FakeVMHeap heap;
  testsupport::TempDir dir;
  xvvariable::CVarDocument doc;
  xvvariable::CGlobalVarWnd window;

  explicit GlobalsTab(int32_t count) {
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
    doc.Attach(&heap, &heap, &heap);
    if (!doc.Open(dir.engine() + "\\code.DebugV")) std::abort();
    window.document = &doc;
    window.OnSize(nullptr, 0, platform::MAKELPARAM(640, 480));
  }
};

void GlobalsFrame(benchmark::State& state) {
  GlobalsTab tab(int32_t(state.range(0)));
  CountingCanvas canvas;
  for (auto _ : state) {
    tab.window.UpdateColumnWidths();
    tab.window.Paint(canvas);
  }
  benchmark::DoNotOptimize(canvas.bytes);
  state.counters["rows"] = double(tab.window.GetLineCount());
}
BENCHMARK(GlobalsFrame)->Arg(100)->Arg(50000)->Unit(benchmark::kMicrosecond);

// A global array of ints with `count` elements (page 1), opened again and again from the list.
struct ArrayPage {
  testsupport::FakeVMHeap heap;
  xvvariable::CVarDocument doc;
  xvvariable::CFreeVarWnd view;

  explicit ArrayPage(int32_t count) {
    heap.globals.push_back({std::string("gArr"), 14});
    heap.SetPage(0, 0);
    heap.SetSlots(0, {1});
    heap.SetPage(1, 3).arrayType = 14;
    heap.pages[1]->arrayRankMinusOne = 0;
    std::vector<int32_t> elements;
    for (int32_t i = 0; i < count; ++i) elements.push_back(i * 7919 - 5000);
    heap.SetSlots(1, elements);
    doc.Attach(&heap, &heap, &heap);
    view.document = &doc;
    // Twelve rows high: the 10-element page fills it exactly, so both draw the same rows and the
    // pair shows what opening costs beyond them.
    view.OnSize(nullptr, 0, platform::MAKELPARAM(640, 12 * 16));
  }
};

void OpenArrayPage(benchmark::State& state) {
  ArrayPage page(int32_t(state.range(0)));
  CountingCanvas canvas;
  for (auto _ : state) {
    page.view.Back();
    page.view.ShowPage(1, "gArr", true);
    page.view.UpdateColumnWidths();
    page.view.Paint(canvas);
  }
  benchmark::DoNotOptimize(canvas.bytes);
  state.counters["rows"] = double(page.view.GetLineCount());
}
BENCHMARK(OpenArrayPage)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
