// The GUI state save against its packing, in the same run: SaveScene and LoadScene of a main
// scene of 10 000 parts (four levels deep, one stacked controller), against plain zlib compress2
// (default level) and uncompress of that scene's image. The difference is the serialisation:
// walking the scene and writing the records, or reading them and building the components.
// Also an activity of 500 parts loaded from its EX text into an empty component list, against
// making the EX reader of the same text alone (the parse every load starts with).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/parts_bench_support.h"
#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/activity_data.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/script_int_array.h"
#include "vm/vm_interfaces.h"

namespace {

constexpr int32_t kParts = 10000;
constexpr int32_t kBranching = 22;
constexpr int32_t kActivityParts = 500;

using BenchIntArray = testsupport::ScriptIntArray;

// The engine with its 10 000-part main scene, the scene's array and its unpacked image.
struct SavedScene {
  SavedScene() {
    partsengine::CreatePartsEngine();
    engine = partsengine::CGUIEngine::Get();
    partsengine::CGUIScene& scene = engine->GetMainScene();
    scene.controllers().PushController(-1, -1, -1);
    partsbench::GrowPartsTree(scene, kParts, kBranching);
    if (!engine->SaveScene(&array) ||
        !partsengine::CGUIEngine::DecompressFromArray(image, &array)) {
      std::abort();
    }
  }
  ~SavedScene() { partsengine::DestroyPartsEngine(); }

  partsengine::CGUIEngine* engine = nullptr;
  BenchIntArray array;
  std::vector<uint8_t> image;
};

SavedScene& Saved() {
  static SavedScene saved;
  return saved;
}

void BM_SaveScene(benchmark::State& state) {
  SavedScene& saved = Saved();
  BenchIntArray out;
  for (auto _ : state) {
    if (!saved.engine->SaveScene(&out)) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(out.values.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(saved.image.size()));
  state.counters["image_bytes"] = double(saved.image.size());
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond);

// The scene record alone, without the packing into the array.
void BM_SceneRecordOnly(benchmark::State& state) {
  SavedScene& saved = Saved();
  for (auto _ : state) {
    fileimage::CFileImageMaker maker;
    if (!saved.engine->GetMainScene().Save(maker)) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(maker.GetData());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(saved.image.size()));
}
BENCHMARK(BM_SceneRecordOnly)->Unit(benchmark::kMillisecond);

// The peer: zlib alone packing the same image.
void BM_ZlibCompressImage(benchmark::State& state) {
  SavedScene& saved = Saved();
  std::vector<uint8_t> packed(compressBound(uLong(saved.image.size())));
  for (auto _ : state) {
    uLongf size = uLongf(packed.size());
    if (compress2(packed.data(), &size, saved.image.data(), uLong(saved.image.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
      state.SkipWithError("compress2 failed");
    }
    benchmark::DoNotOptimize(packed.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(saved.image.size()));
}
BENCHMARK(BM_ZlibCompressImage)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
  SavedScene& saved = Saved();
  for (auto _ : state) {
    if (!saved.engine->LoadScene(&saved.array)) state.SkipWithError("load failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(saved.image.size()));
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

// The peer: zlib alone unpacking the same stream.
void BM_ZlibUncompressImage(benchmark::State& state) {
  SavedScene& saved = Saved();
  const auto* stream = reinterpret_cast<const Bytef*>(saved.array.values.data() + 1);
  const uLong streamSize = uLong((saved.array.values.size() - 1) * 4);
  std::vector<uint8_t> out(saved.image.size());
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, stream, streamSize) != Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(saved.image.size()));
}
BENCHMARK(BM_ZlibUncompressImage)->Unit(benchmark::kMillisecond);

// 500 part nodes, each with its kind, a position and an intent, in the file's text form.
std::string ActivityText() {
  std::string text =
      common::TextFromUtf8("パーツバージョン = 11\r\nバージョン = 3\r\nアクティビティ\r\n");
  const std::string kind =
      common::TextFromUtf8("*\t*\t種類別情報\r\n*\t*\t*\tパーツタイプ = 10\r\n");
  const std::string intent =
      common::TextFromUtf8("*\t*\t遷移先 = [\"next\", ]\r\n*\t*\t遷移方法 = 1\r\n");
  for (int32_t i = 0; i < kActivityParts; ++i) {
    text += "*\t\"p" + std::to_string(i) + "\"\r\n" + kind + intent;
  }
  return text;
}

void BM_LoadActivityFromEX(benchmark::State& state) {
  if (!mainex::CreateMainEXFile()) state.SkipWithError("no main EX file");
  const std::string text = ActivityText();
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  for (auto _ : state) {
    partsengine::CGUIComponentList list{nullptr, &factory};
    partsengine::ActivityParts scene{&list, {}};
    partsengine::CActivityData record;
    if (!record.LoadFromEX(bytes, &scene)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(record.GetChildCount());
    state.PauseTiming();
    record = partsengine::CActivityData();
    list.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kActivityParts);
}
BENCHMARK(BM_LoadActivityFromEX)->Unit(benchmark::kMillisecond);

// The peer: the EX reader of the same text made and dropped.
void BM_ParseActivityText(benchmark::State& state) {
  const std::string text = ActivityText();
  for (auto _ : state) {
    IEXReader* reader = exfile::CreateEXReaderFromText(text.data(), text.size());
    if (reader == nullptr) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(reader);
    if (reader != nullptr) reader->Release();
  }
  state.SetItemsProcessed(state.iterations() * kActivityParts);
}
BENCHMARK(BM_ParseActivityText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
