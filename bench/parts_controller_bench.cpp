// A frame of 1,000 parts controllers (UpdateKeys and UpdateMouse, 80 keys polled by each),
// against one pass over the 80 keys of the input engine: the peer shows what a key snapshot
// shared by all controllers of a frame would leave of the cost. Keys and the mouse come from the
// input engine's test hook, as in the tests; each controller has one forwarding observer, as a
// view is.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "media/input/input_engine.h"
#include "parts/core/events.h"
#include "parts/core/gui_seam.h"
#include "parts/core/parts_controller.h"
#include "tests/support/parts_fakes.h"

namespace {

constexpr int kControllers = 1000;

class BenchComponent final : public testsupport::NullPartsComponent {
 public:
  int32_t GetPartsNumber() override { return 1; }
  bool IsClickable() override { return true; }
};

class BenchView final : public partsengine::IGUIPartsView {
 public:
  explicit BenchView(BenchComponent* component) : component_(component) {}
  partsengine::IPartsComponent* GetComponent() override { return component_; }
  partsengine::CLLParts* GetParts() override { return nullptr; }
  void SetState(uint32_t state) override { lastState = state; }
  uint32_t lastState = 0;

 private:
  BenchComponent* component_;
};

struct ControllerFrame {
  ControllerFrame() {
    quade::CreateInputEngine();
    hook = std::make_unique<quade::CInputTestHook>();
    hook->MoveCursor(100, 100);
    hook->SetKey('A', true);
    hook->SetKey(1, true);
    for (int i = 0; i < kControllers; ++i) {
      views.push_back(std::make_unique<BenchView>(&component));
      controllers.push_back(std::make_unique<partsengine::CPartsController>(views.back().get()));
      observers.push_back(std::make_unique<partsengine::CEventObserverBase>());
      controllers.back()->GetSubject().AddObserver(observers.back().get());
    }
  }
  ~ControllerFrame() {
    controllers.clear();
    hook.reset();
    quade::DestroyInputEngine();
  }
  std::unique_ptr<quade::CInputTestHook> hook;
  BenchComponent component;
  std::vector<std::unique_ptr<BenchView>> views;
  std::vector<std::unique_ptr<partsengine::CEventObserverBase>> observers;
  std::vector<std::unique_ptr<partsengine::CPartsController>> controllers;
};

void BM_ControllersKeysAndMouse(benchmark::State& state) {
  ControllerFrame frame;
  for (auto _ : state) {
    for (auto& c : frame.controllers) {
      c->AdvanceTime(16);
      c->UpdateKeys();
      c->UpdateMouse();
    }
  }
  state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_ControllersKeysAndMouse)->Unit(benchmark::kMicrosecond);

void BM_ControllersKeysOnly(benchmark::State& state) {
  ControllerFrame frame;
  for (auto _ : state) {
    for (auto& c : frame.controllers) {
      c->AdvanceTime(16);
      c->UpdateKeys();
    }
  }
  state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_ControllersKeysOnly)->Unit(benchmark::kMicrosecond);

void BM_ControllersMouseOnly(benchmark::State& state) {
  ControllerFrame frame;
  for (auto _ : state) {
    for (auto& c : frame.controllers) c->UpdateMouse();
  }
  state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_ControllersMouseOnly)->Unit(benchmark::kMicrosecond);

// The peer: the 80 keys read once through the input engine, as a shared snapshot would.
void BM_InputEngineKeyPass(benchmark::State& state) {
  ControllerFrame frame;
  for (auto _ : state) {
    int down = 0;
    for (uint32_t code : partsengine::CKey::kCodes) {
      down += quade::IsKeyDown(static_cast<int32_t>(code)) ? 1 : 0;
    }
    benchmark::DoNotOptimize(down);
  }
}
BENCHMARK(BM_InputEngineKeyPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
