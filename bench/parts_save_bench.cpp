// Scene saves from scripts against the engine's own save and load and against zlib, in the same
// run: a main scene of 1,000 parts (a tree 10 wide, positions and values) saved into a script
// array with SaveScene (552) and restored with LoadScene (554) through CALLHLL, 100 calls per
// iteration; the same engine operations called from C++ on the same scene; and plain zlib
// compress2 (default level, the engine's too) and uncompress on that scene's unpacked image, with
// the scene record and the engine's own compressor on that image alone beside them. The gap to the
// engine's own calls is the library's share (argument pages, the script array); the gap to zlib is
// the serialisation of the scene.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/parts_bench_support.h"
#include "foundation/codec.h"
#include "foundation/fileimage.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "tests/support/script_int_array.h"

namespace {

using testsupport::PartsHarness;
using testsupport::PartsScript;

constexpr int32_t kParts = 1000;
constexpr int32_t kBranching = 10;
constexpr uint32_t kCallsPerIteration = 100;

// The harness with the 1,000-part scene, a script whose functions "saves" and "loads" (n, acc)
// call 552 or 554 n times on the global array "image" and count the successes, and the scene's
// image saved and unpacked from C++.
class SaveBench {
 public:
  SaveBench() {
    setenv("PLAYHOST_NOTICE", "stderr", 1);
    if (!harness_.StartEngine()) return;
    partsbench::GrowPartsTree(harness_.engine().GetMainScene(), kParts, kBranching);
    script_.IntArrayGlobal("image");
    scriptasm::Program& p = script_.Build();
    for (const char* name : {"saves", "loads"}) {
      partsbench::AddCountedLoop(p, name, "acc", [name](scriptasm::FunctionBuilder& f) {
        f.PushLocal("acc").PushGlobal("image").Emit("REF");
        // 554 takes the array by value: the call releases a reference of its own.
        if (std::string(name) == "loads") f.Emit("DUP").Emit("SP_INC");
        f.Emit("CALLHLL", "PartsEngine", std::string(name) == "saves" ? "SaveScene" : "LoadScene");
        f.Emit("PLUSA").Emit("POP");
      });
    }
    if (!harness_.Load(script_) || !harness_.vm().vm().Plb().FindFunction("saves", saves_) ||
        !harness_.vm().vm().Plb().FindFunction("loads", loads_)) {
      return;
    }
    // One save from the script fills "image" for the loads.
    uint32_t done = 0;
    if (!harness_.vm().vm().RunFunctionWithWords(saves_, 1, 0, done) || done != 1) return;
    if (!harness_.engine().SaveScene(&array_) ||
        !partsengine::CGUIEngine::DecompressFromArray(image_, &array_)) {
      return;
    }
    ready_ = true;
  }

  bool ready() const { return ready_; }
  partsengine::CGUIEngine& engine() { return harness_.engine(); }
  testsupport::ScriptIntArray& array() { return array_; }
  const std::vector<uint8_t>& image() const { return image_; }
  // Runs "saves" or "loads" n times; false unless every call answered true.
  bool RunScript(bool save, uint32_t n) {
    uint32_t done = 0;
    return harness_.vm().vm().RunFunctionWithWords(save ? saves_ : loads_, n, 0, done) && done == n;
  }
  // The scene still holds all its parts (a load that lost them would make the loads cheap).
  bool SceneIsWhole() {
    partsengine::CGUIComponent* last = engine().GetMainScene().FindComponent(kParts);
    return last != nullptr && last->model().partsValue == kParts - 1;
  }

 private:
  PartsHarness harness_;
  PartsScript script_;
  int32_t saves_ = -1;
  int32_t loads_ = -1;
  testsupport::ScriptIntArray array_;
  std::vector<uint8_t> image_;
  bool ready_ = false;
};

// Made in main and destroyed before the program's statics go.
SaveBench* g_bench = nullptr;

SaveBench& Bench() {
  return *g_bench;
}

void Finish(benchmark::State& state, SaveBench& bench) {
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
  state.SetBytesProcessed(state.iterations() * kCallsPerIteration * int64_t(bench.image().size()));
  state.counters["image_bytes"] = double(bench.image().size());
}

void BM_SaveSceneThroughScript(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  for (auto _ : state) {
    if (!bench.RunScript(true, kCallsPerIteration)) return state.SkipWithError("a save failed");
  }
  Finish(state, bench);
}
BENCHMARK(BM_SaveSceneThroughScript)->Unit(benchmark::kMillisecond);

void BM_SaveSceneDirect(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  testsupport::ScriptIntArray out;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCallsPerIteration; ++i) {
      if (!bench.engine().SaveScene(&out)) return state.SkipWithError("a save failed");
      benchmark::DoNotOptimize(out.values.data());
    }
  }
  Finish(state, bench);
}
BENCHMARK(BM_SaveSceneDirect)->Unit(benchmark::kMillisecond);

// The scene record alone, without the packing: where the save's time goes.
void BM_SceneRecordOnly(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCallsPerIteration; ++i) {
      fileimage::CFileImageMaker maker;
      if (!bench.engine().GetMainScene().Save(maker)) return state.SkipWithError("save failed");
      benchmark::DoNotOptimize(maker.GetData());
    }
  }
  Finish(state, bench);
}
BENCHMARK(BM_SceneRecordOnly)->Unit(benchmark::kMillisecond);

// The peer: zlib alone packing the same image.
void BM_ZlibCompressImage(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  const std::vector<uint8_t>& image = bench.image();
  std::vector<uint8_t> packed(compressBound(uLong(image.size())));
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCallsPerIteration; ++i) {
      uLongf size = uLongf(packed.size());
      if (compress2(packed.data(), &size, image.data(), uLong(image.size()),
                    Z_DEFAULT_COMPRESSION) != Z_OK) {
        return state.SkipWithError("compress2 failed");
      }
      benchmark::DoNotOptimize(packed.data());
    }
  }
  Finish(state, bench);
}
BENCHMARK(BM_ZlibCompressImage)->Unit(benchmark::kMillisecond);

// The engine's own compressor on the same image: the packing step of the save alone.
void BM_EngineCompressorOnImage(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  const std::vector<uint8_t>& image = bench.image();
  IInterface* codec = sprock::CreateCodec(IID_ICompressor);
  if (codec == nullptr) return state.SkipWithError("no compressor");
  auto* compressor = static_cast<ICompressor*>(codec);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCallsPerIteration; ++i) {
      IMemory* block = compressor->Compress(image.data(), uint32_t(image.size()));
      if (block == nullptr) {
        state.SkipWithError("compress failed");
        break;
      }
      benchmark::DoNotOptimize(block->GetData());
      block->Release();
    }
  }
  codec->Release();
  Finish(state, bench);
}
BENCHMARK(BM_EngineCompressorOnImage)->Unit(benchmark::kMillisecond);

void BM_LoadSceneThroughScript(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  for (auto _ : state) {
    if (!bench.RunScript(false, kCallsPerIteration)) return state.SkipWithError("a load failed");
  }
  if (!bench.SceneIsWhole()) return state.SkipWithError("the loaded scene lost parts");
  Finish(state, bench);
}
BENCHMARK(BM_LoadSceneThroughScript)->Unit(benchmark::kMillisecond);

void BM_LoadSceneDirect(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCallsPerIteration; ++i) {
      if (!bench.engine().LoadScene(&bench.array())) return state.SkipWithError("a load failed");
      benchmark::ClobberMemory();
    }
  }
  if (!bench.SceneIsWhole()) return state.SkipWithError("the loaded scene lost parts");
  Finish(state, bench);
}
BENCHMARK(BM_LoadSceneDirect)->Unit(benchmark::kMillisecond);

// The peer: zlib alone unpacking the same stream.
void BM_ZlibUncompressImage(benchmark::State& state) {
  SaveBench& bench = Bench();
  if (!bench.ready()) return state.SkipWithError("the scene or the script did not set up");
  const std::vector<int32_t>& values = bench.array().values;
  const auto* stream = reinterpret_cast<const Bytef*>(values.data() + 1);
  const uLong streamSize = uLong((values.size() - 1) * 4);
  std::vector<uint8_t> out(bench.image().size());
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCallsPerIteration; ++i) {
      uLongf size = uLongf(out.size());
      if (uncompress(out.data(), &size, stream, streamSize) != Z_OK || size != out.size()) {
        return state.SkipWithError("uncompress failed");
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  Finish(state, bench);
}
BENCHMARK(BM_ZlibUncompressImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    SaveBench bench;
    g_bench = &bench;
    benchmark::RunSpecifiedBenchmarks();
    g_bench = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
