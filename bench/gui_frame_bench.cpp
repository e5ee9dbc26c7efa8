// The GUI engine's frame, each against a peer in the same run:
// - one frame of both scenes (the main scene's controllers with a moving cursor, its message
//   hand-over, then the sub scene) with 1 000, 5 000 and 10 000 parts in each scene, against a
//   walk over the same parts doing only the projection composition from their models (the
//   difference is z-sorting, hit testing, focus, draw preparation and messages);
// - popping 100 000 queued messages from the front of the main scene's queue through the
//   engine's front-message getters, against reading the same values from a plain vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "media/input/input_engine.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_parts_view.h"

namespace {

void AddParts(partsengine::CGUIScene& scene, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    partsengine::CGUIComponent* c = scene.GetComponent(i + 1);
    c->GetPartsView()
        ->GetParts()
        ->GetSpriteAs<partsengine::CRectangleDetectionSprite>(1)
        ->SetRectangle(40, 30);
    partsengine::CGUIModel& m = c->model();
    m.posX = float((i * 37) % 1000);
    m.posY = float((i * 53) % 740);
    m.posZ = i % 7;
    m.clickable = 1;
  }
}

struct Engine {
  explicit Engine(int32_t parts) {
    partsengine::SetProjectionScreenSize(1024, 768);
    quade::CreateInputEngine();
    hook = std::make_unique<quade::CInputTestHook>();
    hook->SetActive(true);
    partsengine::CreatePartsEngine();
    engine = partsengine::CGUIEngine::Get();
    for (partsengine::CGUIScene* scene : {&engine->GetMainScene(), &engine->GetSubScene()}) {
      AddParts(*scene, parts);
      scene->controllers().StartInput();
    }
  }
  ~Engine() {
    partsengine::DestroyPartsEngine();
    hook.reset();
    quade::DestroyInputEngine();
  }
  std::unique_ptr<quade::CInputTestHook> hook;
  partsengine::CGUIEngine* engine = nullptr;
};

void BM_BothScenesFrame(benchmark::State& state) {
  Engine e(int32_t(state.range(0)));
  int32_t t = 0;
  for (auto _ : state) {
    e.hook->MoveCursor((t * 7) % 1024, (t * 5) % 768);
    ++t;
    e.engine->GetMainScene().Update(16, false, true);
    e.engine->GetSubScene().Update(16, false, true);
    e.engine->GetMainScene().messages().Clear();
    e.engine->GetSubScene().messages().Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_BothScenesFrame)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

partsengine::PartValues ValuesOf(const partsengine::CGUIModel& m) {
  partsengine::PartValues v;
  v.posX = m.GetPosX();
  v.posY = m.GetPosY();
  v.magX = m.magX;
  v.magY = m.magY;
  v.rotX = m.rotX;
  v.rotY = m.rotY;
  v.rotZ = m.rotZ;
  v.originPosMode = m.originMode;
  v.addR = m.addColor[0];
  v.addG = m.addColor[1];
  v.addB = m.addColor[2];
  v.mulR = m.mulColor[0];
  v.mulG = m.mulColor[1];
  v.mulB = m.mulColor[2];
  v.alpha = m.alpha;
  v.show = m.show != 0;
  return v;
}

// The peer: each part's projection composed from its model below the screen's, in both scenes.
void BM_ProjectionWalkOnly(benchmark::State& state) {
  Engine e(int32_t(state.range(0)));
  std::vector<partsengine::CGUIComponent*> parts;
  for (partsengine::CGUIScene* scene : {&e.engine->GetMainScene(), &e.engine->GetSubScene()}) {
    for (int32_t i = 1; i <= int32_t(state.range(0)); ++i) parts.push_back(scene->FindComponent(i));
  }
  const partsengine::CPartsProjection root;
  for (auto _ : state) {
    float sum = 0;
    for (partsengine::CGUIComponent* c : parts) {
      const partsengine::CPartsProjection p =
          partsengine::CPartsProjection::MakeChild(root, ValuesOf(c->model()));
      sum += p.worldMatrix.m[12];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ProjectionWalkOnly)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int32_t kMessages = 100000;

void BM_PopFrontMessages(benchmark::State& state) {
  Engine e(0);
  partsengine::CGUIMessageList& list = e.engine->GetMainScene().messages();
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < kMessages; ++i) list.OnMouseMove(nullptr, i, i);
    state.ResumeTiming();
    int64_t sum = 0;
    while (list.Front() != nullptr) {
      sum += e.engine->GetMessageValue2(0) + e.engine->GetMessageValue2(1);
      list.PopFront();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PopFrontMessages)->Unit(benchmark::kMillisecond);

// The peer: the same two values per message read in order from a plain vector.
void BM_ReadVectorInOrder(benchmark::State& state) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < kMessages; ++i) {
    values.push_back(i);
    values.push_back(i);
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < values.size(); i += 2) {
      benchmark::DoNotOptimize(sum += values[i] + values[i + 1]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ReadVectorInOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
