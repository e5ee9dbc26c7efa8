// The flat sprite of a part state, in two pairs measured in the same run:
// - a frame of 100 parts that show the same flat (each part's tree updated with the frame's time,
//   then its flat stepped), against 100 bare flat views of the same flat advanced and stepped by
//   the same time: the ratio is the cost of the part and sprite layers over the views;
// - SetPartsFlat (function 499) from a script loop on 100 parts, switching between two flats that
//   the flat engine has cached, against the flat engine's GetFlatData for the same names alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_sprite.h"
#include "parts/flat/flat_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/flat_writer.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/parts_harness.h"
#include "tests/support/png_writer.h"

namespace {

using testsupport::PartsHarness;
using testsupport::PartsScript;

using enum brelvm::TypeCode;

constexpr int32_t kParts = 100;
constexpr int32_t kFrames = 60;
constexpr int32_t kFrameMs = 34;  // a little over one frame of the flat's 30 per second

// Eight picture layers of 60 moving, turning keys over one 16 x 16 picture, 30 frames a second.
std::string EightLayerFlat(float offset) {
  testsupport::PngDesc png;
  png.width = 16;
  png.height = 16;
  png.colourType = 6;
  png.rows.assign(16 * 16 * 4, 0x80);
  const std::vector<testsupport::FlatLibraryEntry> library = {
      {"pic", 2, testsupport::FlatPictureData(testsupport::PngFile(png), 0, 11)}};
  std::vector<testsupport::FlatLayer> timeLine;
  for (int32_t l = 0; l < 8; ++l) {
    testsupport::FlatLayer layer;
    layer.kind = 3;
    layer.name = "layer" + std::to_string(l);
    layer.source = "pic";
    layer.frameCount = kFrames;
    for (int32_t f = 0; f < kFrames; ++f) {
      testsupport::FlatGraphicKey key;
      key.posX = offset + float(l * 20 + f);
      key.posY = float(l * 10);
      key.rotateZ = float(f * 6);
      layer.graphicKeys.push_back(key);
    }
    timeLine.push_back(layer);
  }
  testsupport::FlatHeader header;
  header.version = 11;
  header.fps = 30;
  const std::vector<uint8_t> file = testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk32(header),
       testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload(timeLine, 11)),
       testsupport::FlatLibraryChunk(library, false)});
  return std::string(file.begin(), file.end());
}

// The harness with the engine started over a flat archive holding "a" and "b".
bool StartWithFlats(PartsHarness& h) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  if (!h.world().StartCG({})) return false;
  testsupport::KPAArchiveDesc desc;
  desc.entries.push_back({"a", EightLayerFlat(0.0f)});
  desc.entries.push_back({"b", EightLayerFlat(5.0f)});
  h.world().dir().WriteFile("codeFlat.kpa", testsupport::BuildKPA(desc));
  return h.StartEngine();
}

// Every 60 frames the flats are wound back, so each measured frame walks a moving time line.
void BM_PartsShowingAFlat(benchmark::State& state) {
  PartsHarness h;
  if (!StartWithFlats(h)) {
    state.SkipWithError("no engine");
    return;
  }
  std::vector<partsengine::CGUIComponent*> parts;
  for (int32_t n = 1; n <= kParts; ++n) {
    partsengine::CGUIComponent* part = h.engine().GetMainScene().GetComponent(n);
    partsengine::CFlatSprite* sprite = part->GetPartsView()->GetFlatSprite(1);
    if (sprite == nullptr || !sprite->SetFlatName("a")) {
      state.SkipWithError("the flat did not load");
      return;
    }
    parts.push_back(part);
  }
  const partsengine::CPartsProjection screen(1024, 768);
  int32_t frame = 0;
  for (auto _ : state) {
    const bool wind = ++frame == kFrames;
    if (wind) frame = 0;
    for (partsengine::CGUIComponent* part : parts) {
      if (wind) part->GetPartsView()->RewindFlat(1);
      part->UpdateTree(kFrameMs, false, screen);
      part->view()->ClearChanged();
    }
  }
  state.counters["frame"] = double(parts.front()
                                       ->GetPartsView()
                                       ->GetFlatSprite(1)
                                       ->View()
                                       .GetRootLayerView()
                                       ->GetCurrentFrame());
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_PartsShowingAFlat)->Unit(benchmark::kMicrosecond);

void BM_BareFlatViews(benchmark::State& state) {
  PartsHarness h;
  if (!StartWithFlats(h)) {
    state.SkipWithError("no engine");
    return;
  }
  partsengine::CFlatData* data = h.engine().GetFlatEngine().GetFlatData("a");
  if (data == nullptr) {
    state.SkipWithError("the flat did not load");
    return;
  }
  int32_t context = 0;
  std::vector<partsengine::CFlatView*> views;
  for (int32_t n = 0; n < kParts; ++n) {
    auto* view = new partsengine::CFlatView(&context, nullptr);
    view->RootProjection() = partsengine::CPartsProjection(1024, 768);
    view->SetData(data);
    views.push_back(view);
  }
  int32_t frame = 0;
  for (auto _ : state) {
    const bool wind = ++frame == kFrames;
    if (wind) frame = 0;
    for (partsengine::CFlatView* view : views) {
      if (wind) view->Seek(0);
      view->ElapsedMs += kFrameMs;
      view->Update();
    }
  }
  state.counters["frame"] = double(views.front()->GetRootLayerView()->GetCurrentFrame());
  state.SetItemsProcessed(state.iterations() * kParts);
  for (partsengine::CFlatView* view : views) view->Release();
  data->Release();
}
BENCHMARK(BM_BareFlatViews)->Unit(benchmark::kMicrosecond);

// A script function "calls" (n, acc) that sets flat "a" then "b" on state 1 of parts n down to 1.
bool PrepareSetFlat(PartsHarness& h, PartsScript& s, int32_t& function) {
  if (!StartWithFlats(h)) return false;
  scriptasm::Program& p = s.Build();
  auto& f = p.Function("calls", kTypeInt).Arg("n", kTypeInt).Arg("acc", kTypeInt);
  f.Label("loop").PushLocal("n").Emit("REF").Emit("IFZ", "done");
  for (const char* name : {"a", "b"}) {
    // PartsEngine.SetPartsFlat(n, name, 1)
    f.PushLocal("n").Emit("REF").Emit("S_PUSH", name).Emit("PUSH", 1);
    f.Emit("CALLHLL", "PartsEngine", "SetPartsFlat").Emit("POP");
  }
  f.PushLocal("n").Emit("DEC").Emit("JUMP", "loop");
  f.Label("done").PushLocal("acc").Emit("REF").Emit("RETURN");
  return h.Load(s) && h.vm().vm().Plb().FindFunction("calls", function);
}

void BM_SetPartsFlatThroughScript(benchmark::State& state) {
  PartsHarness h;
  PartsScript s;
  int32_t function = -1;
  if (!PrepareSetFlat(h, s, function)) {
    state.SkipWithError("the benchmark program did not load");
    return;
  }
  // Both flats stay cached while the parts switch between them.
  partsengine::CFlatEngine& engine = h.engine().GetFlatEngine();
  partsengine::CFlatData* held[] = {engine.GetFlatData("a"), engine.GetFlatData("b")};
  if (held[0] == nullptr || held[1] == nullptr) {
    state.SkipWithError("the flats did not load");
    return;
  }
  uint32_t result = 0;
  for (auto _ : state) {
    h.vm().vm().RunFunctionWithWords(function, kParts, 0, result);
    benchmark::DoNotOptimize(result);
  }
  for (partsengine::CFlatData* data : held) data->Release();
  const std::string shown = h.engine().GetPartsView(1)->GetFlatName(1);
  if (shown != "b") state.SkipWithError("the script did not set the flats");
  state.counters["calls"] = benchmark::Counter(double(kParts) * 2 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetPartsFlatThroughScript)->Unit(benchmark::kMicrosecond);

void BM_GetFlatDataAlone(benchmark::State& state) {
  PartsHarness h;
  if (!StartWithFlats(h)) {
    state.SkipWithError("no engine");
    return;
  }
  partsengine::CFlatEngine& engine = h.engine().GetFlatEngine();
  // Held as the parts hold them while they show the flats, so every lookup is a cache hit.
  partsengine::CFlatData* held[] = {engine.GetFlatData("a"), engine.GetFlatData("b")};
  if (held[0] == nullptr || held[1] == nullptr) {
    state.SkipWithError("the flats did not load");
    return;
  }
  for (auto _ : state) {
    for (int32_t n = 0; n < kParts; ++n) {
      for (const char* name : {"a", "b"}) {
        const std::string copy = name;  // the copy the script function makes
        partsengine::CFlatData* data = engine.GetFlatData(copy);
        benchmark::DoNotOptimize(data);
        if (data != nullptr) data->Release();
      }
    }
  }
  for (partsengine::CFlatData* data : held) data->Release();
  state.counters["calls"] = benchmark::Counter(double(kParts) * 2 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetFlatDataAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
