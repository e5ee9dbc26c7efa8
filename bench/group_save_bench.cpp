// Cost of a group save of a large heap (a global array of 10^5 strings) compared with plain zlib
// compress() of the same bytes. GroupSaveToFile builds the file, compresses it (level 1) and
// writes it atomically; GroupLoadFromFile reads, checks and applies it; ZlibCompress is
// compress() at the default level on the uncompressed bytes of that file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vm/group_save.h"
#include "vm/memory_file.h"
#include "tests/support/vm_harness.h"

namespace {

using brelvm::testing::VMHarness;
using scriptasm::Program;
using enum brelvm::TypeCode;

constexpr int32_t kElements = 100000;

struct BigGroup {
  // Each failing step returns early and leaves ok false, which the benchmarks test before they use
  // the heap. The global page's slot 0 holds the page number of the array, and each array slot
  // holds that of its string's page, so Alloc must come before the texts. The texts run from 17
  // characters ("text of element 0") to 21, about 2.09 million in total.
  BigGroup() {
    program.ObjectGroup("bench");
    program.Global("names", kTypeArrayString, 1).Group(0);
    program.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    if (!vm.Load(program)) return;
    brelvm::CPageManager& pages = vm.vm().Pages();
    brelvm::CPage* global = pages.GetPage(pages.GetGlobalPageNumber());
    if (global == nullptr) return;
    brelvm::CPage* array = pages.GetPage(int32_t(global->Slots()[0]));
    if (array == nullptr || !array->Alloc(1, {kElements}, false)) return;
    for (int32_t i = 0; i < kElements; ++i) {
      brelvm::CPage* text = pages.GetPage(int32_t(array->Slots()[i]));
      const std::string value = "text of element " + std::to_string(i);
      if (text == nullptr || !text->AssignText(value.c_str())) return;
    }
    path = vm.dir().engine() + "\\bench.gsv";
    ok = true;
  }
  Program program;
  VMHarness vm;
  std::string path;
  bool ok = false;
};

// Built once and shared, so the 100,000 strings are set up outside the timed loops.
BigGroup& Group() {
  static BigGroup group;
  return group;
}

void GroupSaveToFile(benchmark::State& state) {
  BigGroup& g = Group();
  if (!g.ok) return state.SkipWithError("heap not built");
  uint32_t count = 0;
  for (auto _ : state) {
    if (!brelvm::GroupSave(g.vm.vm(), "key", g.path, "bench", count)) {
      // SkipWithError does not leave the loop by itself; the return does.
      return state.SkipWithError("save failed");
    }
  }
  state.counters["values"] = double(count);
}

void GroupLoadFromFile(benchmark::State& state) {
  BigGroup& g = Group();
  uint32_t count = 0;
  // Saves first, untimed, so that this benchmark also works when a filter runs it alone. Each load
  // then goes into the same VM the file was saved from.
  if (!g.ok || !brelvm::GroupSave(g.vm.vm(), "key", g.path, "bench", count)) {
    return state.SkipWithError("save failed");
  }
  for (auto _ : state) {
    if (!brelvm::GroupLoad(g.vm.vm(), "key", g.path, "bench", count)) {
      return state.SkipWithError("load failed");
    }
  }
}

void ZlibCompress(benchmark::State& state) {
  BigGroup& g = Group();
  uint32_t count = 0;
  if (!g.ok || !brelvm::GroupSave(g.vm.vm(), "key", g.path, "bench", count)) {
    return state.SkipWithError("save failed");
  }
  brelvm::CMemoryFileCompress container(1, 1);
  memory::CFastMemory bytes;
  if (!container.Init() || !container.Load(g.path, bytes)) {
    return state.SkipWithError("container not readable");
  }
  // compressBound gives the largest size compress() can need for this input, so the buffer is
  // allocated once, before timing.
  std::vector<uint8_t> out(compressBound(uLong(bytes.GetSize())));
  uLongf size = 0;
  for (auto _ : state) {
    // compress() reads size as the room in out and overwrites it with the compressed length, so it
    // must be set again on every pass.
    size = uLongf(out.size());
    if (compress(out.data(), &size, bytes.GetData(), uLong(bytes.GetSize())) != Z_OK) {
      return state.SkipWithError("compress failed");
    }
  }
  state.counters["bytes"] = double(bytes.GetSize());
  // Dividing bytes by zlib_bytes gives the compression ratio; size still holds the length from the
  // last pass.
  state.counters["zlib_bytes"] = double(size);
}

BENCHMARK(GroupSaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupLoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
