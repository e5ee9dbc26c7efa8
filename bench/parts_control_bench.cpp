// The control functions of the PartsEngine library: 100,000 list-box calls per round (50,000
// InsertListBoxItem appending and 50,000 SetListBoxItem on the new item) through CALLHLL, against
// the same list box model calls made in C++ in the same run; and one frame of a screen of 200
// buttons made by a script (sized, labelled and placed through the library) against the same
// buttons made in C++, the frame run through the library (UpdateControllers) and directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/parts_bench_support.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_list_box_model.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_view.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/parts_harness.h"

namespace {

using testsupport::PartsHarness;
using testsupport::PartsScript;

using enum brelvm::TypeCode;

constexpr int32_t kList = 5;
constexpr int32_t kPairs = 50000;  // one insert and one set each
constexpr int32_t kButtons = 200;
constexpr int32_t kButtonW = 80, kButtonH = 24;

partsengine::CGUIListBoxView* ListBox(PartsHarness& h) {
  return static_cast<partsengine::CGUIListBoxView*>(
      h.engine().GetMainScene().controllers().GetViewOfKind(kList, partsengine::kViewListBox));
}

void BM_ListBoxItemsThroughScript(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  if (!h.StartEngine()) {
    state.SkipWithError("no engine");
    return;
  }
  PartsScript s;
  scriptasm::Program& p = s.Build();
  // items(n, at): InsertListBoxItem(kList, at, "item"); SetListBoxItem(kList, at, "set");
  // at += 1; n times.
  partsbench::AddCountedLoop(p, "items", "at", [](scriptasm::FunctionBuilder& f) {
    f.Emit("PUSH", kList).PushLocal("at").Emit("REF").Emit("S_PUSH", "item");
    f.Emit("CALLHLL", "PartsEngine", "InsertListBoxItem");
    f.Emit("PUSH", kList).PushLocal("at").Emit("REF").Emit("S_PUSH", "set");
    f.Emit("CALLHLL", "PartsEngine", "SetListBoxItem");
    f.PushLocal("at").Emit("INC");
  });
  int32_t function = -1;
  partsengine::CGUIListBoxView* list = ListBox(h);
  if (list == nullptr || !h.Load(s) || !h.vm().vm().Plb().FindFunction("items", function)) {
    state.SkipWithError("the benchmark program did not load");
    return;
  }
  uint32_t result = 0;
  for (auto _ : state) {
    h.vm().vm().RunFunctionWithWords(function, kPairs, 0, result);
    benchmark::DoNotOptimize(result);
    list->model().ClearItems();
  }
  if (int32_t(result) != kPairs) state.SkipWithError("the script did not run every call");
  state.counters["calls"] =
      benchmark::Counter(2.0 * kPairs * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListBoxItemsThroughScript)->Unit(benchmark::kMillisecond);

void BM_ListBoxItemsDirect(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  partsengine::CGUIListBoxView* list = h.StartEngine() ? ListBox(h) : nullptr;
  if (list == nullptr) {
    state.SkipWithError("no engine");
    return;
  }
  partsengine::CGUIListBoxModel& model = list->model();
  for (auto _ : state) {
    for (int32_t at = 0; at < kPairs; ++at) {
      // The copies the script functions make of their string arguments.
      const std::string item = "item", set = "set";
      model.InsertItem(at, item);
      model.SetItem(at, set);
    }
    benchmark::DoNotOptimize(model.GetItemCount());
    model.ClearItems();
  }
  state.counters["calls"] =
      benchmark::Counter(2.0 * kPairs * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListBoxItemsDirect)->Unit(benchmark::kMillisecond);

// Button n of 1..kButtons sits on a grid of 10 columns.
float ButtonX(int32_t n) {
  return float((n - 1) % 10 * (kButtonW + 4));
}
float ButtonY(int32_t n) {
  return float((n - 1) / 10 * (kButtonH + 4));
}

// The components the frame draws with: real surfaces and text, no window.
bool StartScreen(PartsHarness& h) {
  return h.world().StartSurfaces() && h.world().StartText() && h.StartEngine();
}

// What UpdateControllers does: the sprite list emptied, then both scenes updated.
void DirectFrame(PartsHarness& h) {
  if (pirrow::CClassicStageEngine* sprites = pirrow::GetSpriteEngine()) {
    sprites->BeginFrame();
  }
  h.engine().GetSubScene().Update(16, false, true);
  h.engine().GetMainScene().Update(16, false, true);
}

// The buttons made by a script function, make(n, acc): for parts n down to 1,
// SetButtonSize(n, kButtonW, kButtonH), SetButtonText(n, "OK") and SetComponentPos(n, x, y) on
// the grid of ButtonX and ButtonY. `frame` finds the script function running one frame.
bool ScriptButtons(PartsHarness& h, PartsScript& s, int32_t& frame) {
  scriptasm::Program& p = s.Build();
  partsbench::AddCountedLoop(p, "make", "acc", [](scriptasm::FunctionBuilder& m) {
    m.PushLocal("n").Emit("REF").Emit("PUSH", kButtonW).Emit("PUSH", kButtonH);
    m.Emit("CALLHLL", "PartsEngine", "SetButtonSize");
    m.PushLocal("n").Emit("REF").Emit("S_PUSH", "OK");
    m.Emit("CALLHLL", "PartsEngine", "SetButtonText");
    m.PushLocal("n").Emit("REF");
    m.PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS").Emit("PUSH", 10).Emit("MOD");
    m.Emit("PUSH", kButtonW + 4).Emit("MUL").Emit("ITOF");
    m.PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS").Emit("PUSH", 10).Emit("DIV");
    m.Emit("PUSH", kButtonH + 4).Emit("MUL").Emit("ITOF");
    m.Emit("CALLHLL", "PartsEngine", "SetComponentPos");
  });
  auto& f = p.Function("frame", kTypeInt).Arg("n", kTypeInt).Arg("acc", kTypeInt);
  f.Emit("PUSH", 16).Emit("PUSH", 0).Emit("PUSH", 1);
  f.Emit("CALLHLL", "PartsEngine", "UpdateControllers");
  f.PushLocal("acc").Emit("REF").Emit("RETURN");
  int32_t make = -1;
  uint32_t result = 0;
  if (!h.Load(s) || !h.vm().vm().Plb().FindFunction("make", make) ||
      !h.vm().vm().Plb().FindFunction("frame", frame) ||
      !h.vm().vm().RunFunctionWithWords(make, kButtons, 0, result)) {
    return false;
  }
  // The last button made is in its place.
  partsengine::CGUIComponent* first = h.engine().GetMainScene().FindComponent(1);
  partsengine::CGUIComponent* last = h.engine().GetMainScene().FindComponent(kButtons);
  return first != nullptr && last != nullptr && last->model().posX == ButtonX(kButtons) &&
         last->model().posY == ButtonY(kButtons) &&
         dynamic_cast<partsengine::CGUIButtonView*>(last->view()) != nullptr;
}

// The frame did its work: the first button's look was built.
bool FrameRan(PartsHarness& h) {
  partsengine::CGUIButtonView* button = h.engine().GetMainScene().controllers().GetButtonView(1);
  return button != nullptr && button->model().width == kButtonW && button->face() != nullptr;
}

// The screen of the script's buttons for one benchmark; not `ready` (the benchmark skipped) when
// the buttons were not made.
struct ScriptButtonScreen {
  explicit ScriptButtonScreen(benchmark::State& state) {
    ready = StartScreen(h) && ScriptButtons(h, s, frame);
    if (!ready) state.SkipWithError("the buttons were not made");
  }
  PartsHarness h;
  PartsScript s;
  int32_t frame = -1;
  bool ready = false;
};

void BM_FrameOfScriptButtonsThroughScript(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  ScriptButtonScreen screen(state);
  if (!screen.ready) return;
  PartsHarness& h = screen.h;
  uint32_t result = 0;
  benchmark::IterationCount frames = 0;
  for (auto _ : state) {
    frames += h.vm().vm().RunFunctionWithWords(screen.frame, 0, 1, result) ? result : 0;
  }
  if (frames != state.iterations() || !FrameRan(h)) state.SkipWithError("a frame did not run");
}
BENCHMARK(BM_FrameOfScriptButtonsThroughScript)->Unit(benchmark::kMicrosecond);

void BM_FrameOfScriptButtonsDirect(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  ScriptButtonScreen screen(state);
  if (!screen.ready) return;
  for (auto _ : state) DirectFrame(screen.h);
}
BENCHMARK(BM_FrameOfScriptButtonsDirect)->Unit(benchmark::kMicrosecond);

void BM_FrameOfDirectButtons(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  PartsHarness h;
  if (!StartScreen(h)) {
    state.SkipWithError("no engine");
    return;
  }
  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  // In the script's order, from the last number down.
  for (int32_t n = kButtons; n >= 1; --n) {
    partsengine::CGUIButtonView* button = scene.controllers().GetButtonView(n);
    if (button == nullptr) {
      state.SkipWithError("no button");
      return;
    }
    partsengine::CGUIButtonModel& m = button->model();
    m.width = kButtonW;
    m.height = kButtonH;
    m.NotifyUpdate();
    m.SetText("OK");
    partsengine::CGUIComponent* c = scene.FindComponent(n);
    c->model().posX = ButtonX(n);
    c->model().posY = ButtonY(n);
    c->MarkSettingsChanged();
  }
  for (auto _ : state) DirectFrame(h);
}
BENCHMARK(BM_FrameOfDirectButtons)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
