// The controller layer's own cost, each against a peer in the same run:
// - one frame of a controller (z-sort gather and sort, the input step with a moving cursor and
//   its hit tests, focus walk, tree update, draw preparation) over 1 000, 5 000 and 10 000 parts
//   as children of the controller's owner, against the owner's tree update alone over the same
//   parts (the difference is sorting, hit testing and messages);
// - popping 100 000 queued messages from the front of the message list, against erasing the
//   front of a plain vector of the same messages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "media/input/input_engine.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_parts_view.h"

namespace {

struct Scene {
  explicit Scene(int32_t parts) {
    partsengine::SetProjectionScreenSize(1024, 768);
    quade::CreateInputEngine();
    hook = std::make_unique<quade::CInputTestHook>();
    hook->SetActive(true);
    stack = std::make_unique<partsengine::CGUIControllerStack>(&messages, &factory);
    stack->PushController(-1, -1, 0);
    stack->StartInput();
    for (int32_t i = 0; i < parts; ++i) {
      partsengine::CGUIComponent* c = stack->list().GetOrCreate(i + 1);
      c->GetPartsView()
          ->GetParts()
          ->GetSpriteAs<partsengine::CRectangleDetectionSprite>(1)
          ->SetRectangle(40, 30);
      c->model().posX = float((i * 37) % 1000);
      c->model().posY = float((i * 53) % 740);
      c->model().posZ = i % 7;
      c->model().clickable = 1;
    }
  }
  ~Scene() {
    stack.reset();
    hook.reset();
    quade::DestroyInputEngine();
  }
  partsengine::CGUIMessageList messages;
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  std::unique_ptr<quade::CInputTestHook> hook;
  std::unique_ptr<partsengine::CGUIControllerStack> stack;
};

void BM_ControllerFrame(benchmark::State& state) {
  Scene scene(int32_t(state.range(0)));
  int32_t t = 0;
  for (auto _ : state) {
    scene.hook->MoveCursor((t * 7) % 1024, (t * 5) % 768);
    ++t;
    scene.stack->Update(16, false, true);
    scene.messages.FlushIncoming();
    scene.messages.Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ControllerFrame)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: only the owner's tree update over the same parts.
void BM_OwnerTreeOnly(benchmark::State& state) {
  Scene scene(int32_t(state.range(0)));
  partsengine::CGUIController* controller = scene.stack->CurrentOrTop();
  for (auto _ : state) {
    controller->owner()->UpdateTree(16, false, partsengine::CPartsProjection());
    benchmark::DoNotOptimize(controller->owner()->GetCurrentProjection().worldMatrix);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OwnerTreeOnly)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int32_t kMessages = 100000;

void BM_PopMessagesFromTheFront(benchmark::State& state) {
  partsengine::CGUIMessageList list;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < kMessages; ++i) list.OnMouseMove(nullptr, i, i);
    state.ResumeTiming();
    int64_t sum = 0;
    while (const partsengine::CGUIMessage* m = list.Front()) {
      sum += m->type;
      list.PopFront();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PopMessagesFromTheFront)->Unit(benchmark::kMillisecond);

// The peer: the same messages in a vector, erased from the front one by one.
void BM_EraseVectorFront(benchmark::State& state) {
  std::vector<std::unique_ptr<partsengine::CGUIMessage>> queue;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < kMessages; ++i) {
      auto m = std::make_unique<partsengine::CGUIMessage>();
      m->type = 2;
      m->variables = {partsengine::CGUIMessageVariable::Int(i),
                      partsengine::CGUIMessageVariable::Int(i)};
      queue.push_back(std::move(m));
    }
    state.ResumeTiming();
    int64_t sum = 0;
    while (!queue.empty()) {
      sum += queue.front()->type;
      queue.erase(queue.begin());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_EraseVectorFront)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
