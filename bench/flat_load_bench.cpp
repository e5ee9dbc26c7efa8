// Flat loading: a flat of 200 PNG pictures and a 2,000-frame time line, against decoding the
// same 200 pictures alone in the same run (the difference is the container's own cost); and a
// cached CFlatEngine::GetFlatData against a std::map lookup of the same key.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "data/kpa_factory.h"
#include "image/canvas_maker.h"
#include "image/image_reader.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "tests/support/flat_writer.h"
#include "tests/support/png_writer.h"
#include "tests/support/vm_harness.h"

namespace {

constexpr int kPictures = 200;
constexpr int kFrames = 2000;

struct FlatBenchData {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint8_t> file;
};

// The bytes are built on the first call and kept for the life of the program, so both loading
// benchmarks work on identical pictures, and neither times the building because they call this
// before their loops.
const FlatBenchData& Data() {
  static const FlatBenchData data = [] {
    FlatBenchData d;
    std::vector<testsupport::FlatLibraryEntry> entries;
    for (int i = 0; i < kPictures; ++i) {
      testsupport::PngDesc png;
      png.width = 64;
      png.height = 64;
      png.colourType = 6;
      png.rows.resize(64 * 64 * 4);
      // The sum wraps to a byte, and the offset i makes each picture different: picture 0 starts
      // 0, 7, 14 and picture 199 starts 199, 206, 213. Since i stays below 256, no two pictures
      // share a first byte.
      for (size_t p = 0; p < png.rows.size(); ++p) png.rows[p] = uint8_t(p * 7 + i);
      d.pictures.push_back(testsupport::PngFile(png));
      entries.push_back(
          {"pic\\" + std::to_string(i), 2, testsupport::FlatPictureData(d.pictures.back(), 1, 12)});
    }
    testsupport::FlatLayer layer;
    layer.kind = 3;
    // Names the first library entry, so the 2,000 keys share one picture and the other 199 are
    // there only to be loaded.
    layer.source = "pic\\0";
    layer.frameCount = kFrames;
    layer.graphicKeys.resize(kFrames);
    for (int f = 0; f < kFrames; ++f) layer.graphicKeys[f].posX = float(f);
    testsupport::FlatHeader h;
    h.version = 12;
    d.file = testsupport::FlatJoin(
        {testsupport::FlatHeaderChunk64(h),
         testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload({layer}, 12)),
         testsupport::FlatLibraryChunk(entries, true)});
    return d;
  }();
  return data;
}

// Ties the two image components to a scope. Declare it before anything that decodes, so that it is
// destroyed last; the reader goes first, in reverse order of creation.
struct ImageComponents {
  ImageComponents() {
    canvasmaker::CreateCanvasMaker();
    imagereader::CreateImageReader();
  }
  ~ImageComponents() {
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }
};

void BM_FlatLoad(benchmark::State& state) {
  ImageComponents components;
  const FlatBenchData& d = Data();
  for (auto _ : state) {
    auto* flat = new partsengine::CFlatData;
    if (!flat->Load(d.file.data(), int64_t(d.file.size()))) state.SkipWithError("load failed");
    // Runs after a failed load too, since SkipWithError does not return, and puts the flat's
    // teardown inside the measured time.
    flat->Release();
  }
}
BENCHMARK(BM_FlatLoad)->Unit(benchmark::kMillisecond);

void BM_PicturesAlone(benchmark::State& state) {
  ImageComponents components;
  const FlatBenchData& d = Data();
  IImageReader* reader = imagereader::GetImageReader();
  for (auto _ : state) {
    for (const auto& picture : d.pictures) {
      ICGSurface* s = reader->Decode(picture.data(), int32_t(picture.size()));
      if (s == nullptr)
        state.SkipWithError("decode failed");
      else
        s->Release();
    }
  }
  // Gives the reader back before the destructor of components destroys the image reader.
  reader->Release();
}
BENCHMARK(BM_PicturesAlone)->Unit(benchmark::kMillisecond);

void BM_CachedGetFlatData(benchmark::State& state) {
  ImageComponents components;
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  const std::vector<uint8_t> file = testsupport::FlatHeaderChunk32({});
  vm.dir().WriteFile("DebugData/01_First/Flat/anim.flat", std::string(file.begin(), file.end()));
  kpafactory::CreateKPAFactory();
  {
    // The inner scope ends the engine before DestroyKPAFactory runs.
    partsengine::CFlatEngine engine;
    engine.Initialize();
    // This reference is held across the loop to keep the flat cached, so the lookups below measure
    // hits and not loads. "Anim.flat" comes down to the same key, "anim".
    partsengine::CFlatData* held = engine.GetFlatData("anim");
    if (held == nullptr) state.SkipWithError("no flat");
    for (auto _ : state) {
      partsengine::CFlatData* flat = engine.GetFlatData("Anim.flat");
      benchmark::DoNotOptimize(flat);
      flat->Release();
    }
    if (held != nullptr) held->Release();
  }
  kpafactory::DestroyKPAFactory();
}
BENCHMARK(BM_CachedGetFlatData);

void BM_MapLookup(benchmark::State& state) {
  std::map<std::string, int> cache = {{"anim", 1}};
  for (auto _ : state) {
    // The same work the engine's key takes: copy, cut the extension, lower.
    std::string key = "Anim.flat";
    // rfind gives 4 for "Anim.flat", leaving "Anim"; the next line turns 'A' (65) into 'a' (97),
    // so the find succeeds. A name without a dot would make resize throw.
    key.resize(key.rfind('.'));
    for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    benchmark::DoNotOptimize(cache.find(key));
  }
}
BENCHMARK(BM_MapLookup);

}  // namespace

BENCHMARK_MAIN();
