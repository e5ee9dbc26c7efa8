// Flat playback: one update of a flat of 100 and 1,000 picture layers (each layer's key
// composed into its projection and drawn into its holder), against a plain loop that composes the
// same keys and draws the same holders in the same run. The ratio is playback's own cost: the
// time line walk, the layer and sprite views and the frame bookkeeping.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "image/canvas_maker.h"
#include "image/image_reader.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_view.h"
#include "tests/support/flat_writer.h"
#include "tests/support/png_writer.h"

namespace {

constexpr int32_t kKeyFrames = 60;

struct PlayImageComponents {
  PlayImageComponents() {
    canvasmaker::CreateCanvasMaker();
    imagereader::CreateImageReader();
  }
  ~PlayImageComponents() {
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }
};

// `layers` picture layers of 60 keys over one 16 x 16 picture; every key moves and turns.
partsengine::CFlatData* MakeLayeredFlat(int32_t layers) {
  testsupport::PngDesc png;
  png.width = 16;
  png.height = 16;
  png.colourType = 6;
  png.rows.assign(16 * 16 * 4, 0x80);
  const std::vector<testsupport::FlatLibraryEntry> library = {
      {"pic", 2, testsupport::FlatPictureData(testsupport::PngFile(png), 0, 11)}};
  std::vector<testsupport::FlatLayer> timeLine;
  for (int32_t l = 0; l < layers; ++l) {
    testsupport::FlatLayer layer;
    layer.kind = 3;
    layer.name = "layer" + std::to_string(l);
    layer.source = "pic";
    layer.frameCount = kKeyFrames;
    for (int32_t f = 0; f < kKeyFrames; ++f) {
      testsupport::FlatGraphicKey key;
      key.posX = float(l % 50) * 10.0f + float(f);
      key.posY = float(l / 50) * 10.0f;
      key.rotateZ = float(f * 6);
      key.magX = 1.0f + float(f) / 60.0f;
      layer.graphicKeys.push_back(key);
    }
    timeLine.push_back(layer);
  }
  testsupport::FlatHeader header;
  header.version = 11;
  const std::vector<uint8_t> file = testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk32(header),
       testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload(timeLine, 11)),
       testsupport::FlatLibraryChunk(library, false)});
  auto* data = new partsengine::CFlatData;
  if (!data->Load(file.data(), int64_t(file.size()))) {
    data->Release();
    return nullptr;
  }
  return data;
}

// One drawn step a frame: ElapsedMs moves one frame per update and wraps with a seek to 0.
void BM_FlatViewUpdate(benchmark::State& state) {
  PlayImageComponents components;
  partsengine::CFlatData* data = MakeLayeredFlat(int32_t(state.range(0)));
  if (data == nullptr) {
    state.SkipWithError("flat did not load");
    return;
  }
  int32_t context = 0;
  auto* view = new partsengine::CFlatView(&context, nullptr);
  view->RootProjection() = partsengine::CPartsProjection(1024, 768);
  view->SetData(data);
  int32_t frame = 0;
  for (auto _ : state) {
    if (++frame == kKeyFrames) {
      frame = 0;
      view->Seek(0);
    }
    view->ElapsedMs = frame * 34;
    view->Update();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  view->Release();
  data->Release();
}
BENCHMARK(BM_FlatViewUpdate)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same keys composed under the same root projection and drawn into one holder per layer.
void BM_PlainKeyLoop(benchmark::State& state) {
  PlayImageComponents components;
  partsengine::CFlatData* data = MakeLayeredFlat(int32_t(state.range(0)));
  if (data == nullptr) {
    state.SkipWithError("flat did not load");
    return;
  }
  const partsengine::CPartsProjection root(1024, 768);
  const auto& layers = data->TimeLine->Layers;
  std::vector<partsengine::CSpriteSurface> holders(layers.size());
  for (auto& holder : holders) holder.SetSurface(data->GetSurface("pic"));
  int32_t frame = 0;
  for (auto _ : state) {
    if (++frame == kKeyFrames) frame = 0;
    for (size_t l = 0; l < layers.size(); ++l) {
      const partsengine::CFlatKeyDataGraphic* key = layers[l]->GetGraphicKey(frame);
      if (key == nullptr) continue;
      partsengine::CPartsProjection child(1024, 768);
      child.Assign(root);
      child.Compose(key->Projection);
      holders[l].Draw(child);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  holders.clear();
  data->Release();
}
BENCHMARK(BM_PlainKeyLoop)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
