// ClassicStage loaded as its host loads it (the components, then ClassicStage.so from build/bin,
// Init with the tests' in-process host over an 800x600 24-bit screen), in three pairs measured in
// the same run:
// - Draw of a frame in which 100 or 500 sprites of 32x32 with alpha have moved, beside Graph's
//   Copy of the whole 800x600 screen;
// - a CG cache hit among 500 host pictures (CG_QuerySize, which asks the cache and wraps the
//   picture), beside a std::unordered_map lookup among 500 keys;
// - an export called from a script (CALLHLL of SetOrigin in a countdown loop), beside the same
//   number of calls through platform::CallNative.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "components/graph/graph_interfaces.h"
#include "legacy/classicstage/tests/pictures.h"
#include "legacy/classicstage/tests/test_host.h"
#include "platform/shared_library.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/vm_harness.h"

namespace {

using canvasmakerdll::ISurface;
using classicstagetest::TestHost;

// Every screen and surface made here is 800 x 600 at 24 bits, so a full copy moves 480,000 pixels.
constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kPictures = 500;

// Members are initialised in the order they are declared, and the order matters: the components
// load first, then the module, then the export pointers, which are looked up in it. The
// constructor body runs last, over members already filled in.
struct Stage {
  testsupport::LoadedComponent canvas{"CanvasMaker"}, simd{"PixelOpsSimd"}, graph{"Graph"},
      reader{"ImageReader"};
  void* module = platform::OpenModule(std::string(PLAYHOST_COMPONENT_DIR) + "/ClassicStage.so");
  TestHost host;
  graphdll::IPixelOps* ops = graph.Get<graphdll::IPixelOps>(graphdll::kGraphId);

  // F is a function type, so F* is the pointer to call through. Without a module each lookup gives
  // null instead of searching, which leaves the constructor to decide.
  template <class F>
  F* Export(const char* name) {
    return module != nullptr ? reinterpret_cast<F*>(platform::FindExport(module, name)) : nullptr;
  }
  void (*init)(classicstage::IHostObject*) = Export<void(classicstage::IHostObject*)>("Init");
  void (*cgCreate)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) =
      Export<void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("CG_Create");
  int32_t (*createSprite)(int32_t, int32_t, int32_t, int32_t, int32_t) =
      Export<int32_t(int32_t, int32_t, int32_t, int32_t, int32_t)>("CreateSprite");
  void (*setPos)(int32_t, int32_t, int32_t) = Export<void(int32_t, int32_t, int32_t)>("SetPos");
  void (*draw)() = Export<void()>("Draw");
  void (*clear)() = Export<void()>("Clear");
  void (*querySize)(int32_t, int16_t*, int16_t*) =
      Export<void(int32_t, int16_t*, int16_t*)>("CG_QuerySize");
  void (*setOrigin)(int32_t, int32_t) = Export<void(int32_t, int32_t)>("SetOrigin");

  // Stays false on every early return of the constructor; each benchmark using the stage tests it
  // before the first call through an export.
  bool ready = false;

  Stage() {
    if (module == nullptr || ops == nullptr || init == nullptr || draw == nullptr) return;
    auto* maker = canvas.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    // A missing maker also gives a null screen, so the one test below covers both failures.
    ISurface* screen = maker != nullptr ? maker->CreateSurfaceWithoutAlpha(kWidth, kHeight, 24) : nullptr;
    if (screen == nullptr) return;
    host.screen = new classicstagetest::HostScreen(screen);
    // The host's pictures get the numbers 1001 to 1500, the range the cache benchmark walks.
    for (int32_t n = 1; n <= kPictures; ++n) {
      host.AddPicture(1000 + n, classicstagetest::QntPicture(16, 16, classicstagetest::PlaceColour));
    }
    init(&host);
    ops->Init();
    ready = true;
  }
};

// One stage serves all the benchmarks, built on the first call. It is held by a pointer that is
// never deleted, so no destructor unloads the components at exit. Whatever one benchmark leaves on
// the stage, the next one finds.
Stage& TheStage() {
  static Stage* stage = new Stage();
  return *stage;
}

void BM_DrawMovingSprites(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!stage.ready) return state.SkipWithError("ClassicStage or a component did not load");
  const int32_t count = int32_t(state.range(0));
  // The library may call this function several times for one argument while it settles the
  // iteration count, so sprites of an earlier run have to go first.
  stage.clear();
  stage.cgCreate(1, 32, 32, 200, 100, 50, 192);
  for (int32_t n = 1; n <= count; ++n) stage.createSprite(n, 1, 0, 0, 0);
  int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int32_t n = 1; n <= count; ++n) {
      // Each frame shifts every sprite by 3 across and 2 down, wrapping so that it stays wholly on
      // the screen: sprite 1 is at (40, 55) in frame 1 and (43, 57) in frame 2. The largest x is
      // 767, and 767 + 32 is still within 800. The position calls are part of the measured time.
      stage.setPos(n, (n * 37 + frame * 3) % (kWidth - 32), (n * 53 + frame * 2) % (kHeight - 32));
    }
    stage.draw();
  }
  // Outside the timed loop: the shared stage is left without these sprites, and a last draw is
  // made without them.
  stage.host.screen->shown.clear();
  stage.clear();
  stage.draw();
}
BENCHMARK(BM_DrawMovingSprites)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_GraphCopyFullScreen(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!stage.ready) return state.SkipWithError("ClassicStage or a component did not load");
  auto* maker = stage.canvas.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
  // The maker needs no null test, since ready is set only after it has made the screen.
  testsupport::SurfacePtr source(maker->CreateSurfaceWithoutAlpha(kWidth, kHeight, 24));
  for (auto _ : state) {
    stage.ops->Copy(stage.host.screen, 0, 0, source.get(), 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GraphCopyFullScreen)->Unit(benchmark::kMicrosecond);

void BM_CGCacheHit(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!stage.ready) return state.SkipWithError("ClassicStage or a component did not load");
  int16_t w = 0, h = 0;
  // A first pass queries all 500 pictures, so their loading falls outside the timed loop.
  for (int32_t n = 1; n <= kPictures; ++n) stage.querySize(1000 + n, &w, &h);
  // Taken after the first pass; picture 1001 stands as the sample for the check at the end.
  const int32_t loads = stage.host.loads[1001];
  int32_t n = 0;
  for (auto _ : state) {
    // Walks 1 to 500 and round again: 499 gives 500, and 500 % 500 + 1 gives 1.
    n = n % kPictures + 1;
    stage.querySize(1000 + n, &w, &h);
    benchmark::DoNotOptimize(w);
  }
  // A further load of 1001 means the loop timed more than hits, so the result is reported as an
  // error.
  if (stage.host.loads[1001] != loads) state.SkipWithError("a query was not a cache hit");
}
BENCHMARK(BM_CGCacheHit);

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<int32_t, void*> map;
  static int32_t values[kPictures];
  for (int32_t n = 1; n <= kPictures; ++n) map[1000 + n] = &values[n - 1];
  int32_t n = 0;
  for (auto _ : state) {
    n = n % kPictures + 1;
    // Dereferenced without a test against end(), because every key from 1001 to 1500 was inserted
    // above.
    void* v = map.find(1000 + n)->second;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_UnorderedMapLookup);

// Calls in one iteration, shared by the script and native benchmarks so that their times compare
// directly.
constexpr uint32_t kCalls = 1000000;

// calls(n, unused): while (n) { ClassicStage.SetOrigin(n, n); --n; } return 0
scriptasm::Program CallProgram() {
  using enum brelvm::TypeCode;
  scriptasm::Program p;
  p.Library("ClassicStage").Function("SetOrigin", kTypeVoid, {{"x", kTypeInt}, {"y", kTypeInt}});
  auto& f = p.Function("calls", kTypeInt).Arg("n", kTypeInt).Arg("unused", kTypeInt);
  // The test comes before the call, so n = 3 makes three calls, with 3, 2 and 1, and n = 0 makes
  // none.
  f.Label("loop").PushLocal("n").Emit("REF").Emit("IFZ", "done");
  f.PushLocal("n").Emit("REF").PushLocal("n").Emit("REF").Emit("CALLHLL", "ClassicStage", "SetOrigin");
  f.PushLocal("n").Emit("DEC").Emit("JUMP", "loop");
  f.Label("done").Emit("PUSH", 0).Emit("RETURN");
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  return p;
}

void BM_ExportFromScript(benchmark::State& state) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  Stage& stage = TheStage();
  if (!stage.ready) return state.SkipWithError("ClassicStage or a component did not load");
  brelvm::testing::VMHarness harness;
  scriptasm::Program p = CallProgram();
  int32_t number = -1;
  // Load has to succeed before the lookup, which fills in the number the loop runs by.
  if (!harness.Load(p) || !harness.vm().Plb().FindFunction("calls", number)) {
    return state.SkipWithError("the benchmark program did not load");
  }
  for (auto _ : state) {
    // Starts at 1 because the script returns 0: a run that never stored its result fails the check
    // too.
    uint32_t result = 1;
    if (!harness.vm().RunFunctionWithWords(number, kCalls, 0, result) || result != 0) {
      std::string notices;
      for (const std::string& n : harness.Notices()) notices += n + "; ";
      return state.SkipWithError(("the run failed: " + notices).c_str());
    }
  }
  // kIsRate divides the total by the measured time, giving calls per second.
  state.counters["calls"] =
      benchmark::Counter(double(kCalls) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportFromScript)->Unit(benchmark::kMillisecond);

void BM_ExportThroughCallNative(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!stage.ready) return state.SkipWithError("ClassicStage or a component did not load");
  void* fn = reinterpret_cast<void*>(stage.setOrigin);
  for (auto _ : state) {
    for (uint32_t n = kCalls; n != 0; --n) {
      // The arguments are packed anew for each call, so that work counts as part of the native
      // call's cost. The values run from 1,000,000 down to 1, as in the script.
      platform::NativeArg args[2];
      args[0].type = platform::NativeType::kInt32;
      args[0].value = n;
      args[1].type = platform::NativeType::kInt32;
      args[1].value = n;
      uint64_t out = 0;
      platform::CallNative(fn, args, 2, platform::NativeType::kVoid, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["calls"] =
      benchmark::Counter(double(kCalls) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportThroughCallNative)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
