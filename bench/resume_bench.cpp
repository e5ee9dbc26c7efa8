// Cost of a resume save of a large heap (10^5 pages: strings and small int arrays) compared with
// plain zlib compress() of the same bytes. ResumeSaveToMemory builds the file only (a "<memory>"
// name: no compression, no disk); ResumeSaveToFile builds, compresses (level 1) and writes it
// atomically; ZlibCompress is compress() at the default level on the built bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vm/resume_save.h"
#include "tests/support/vm_harness.h"

namespace {

using brelvm::testing::VMHarness;
using scriptasm::Program;
using enum brelvm::TypeCode;

constexpr int32_t kPages = 100000;

// The constructor leaves ok false when the program does not load or too few pages exist, so a
// benchmark must test ok before it uses the heap.
struct BigHeap {
  BigHeap() {
    program.Global("n", kTypeInt);
    program.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    if (!vm.Load(program)) return;
    brelvm::CPageManager& pages = vm.vm().Pages();
    for (int32_t i = 0; i < kPages; ++i) {
      int32_t number = -1;
      // Even i makes a string page and odd i an int array page. Slot k of an array page holds i +
      // k, so for i = 3 the slots start 3, 4, 5, and neighbouring pages do not hold identical
      // bytes.
      if (i % 2 == 0) {
        const std::string text = "text of page " + std::to_string(i);
        pages.CreateStringPage(text.c_str(), number);
      } else if (pages.CreateArrayPage(kTypeArrayInt, -1, number)) {
        brelvm::CPage* page = pages.GetPage(number);
        page->Alloc(1, {16}, false);
        for (uint32_t k = 0; k < page->GetSlotCount(); ++k) page->Slots()[k] = uint32_t(i + k);
      }
    }
    folder = vm.dir().engine();
    // The test is >= because the count covers the whole manager, which may hold pages that this
    // loop did not create.
    ok = pages.GetPageCount() >= kPages;
  }
  Program program;
  VMHarness vm;
  std::string folder;
  bool ok = false;
};

// The heap is built on the first call and shared by all the benchmarks here. Each one reaches it
// before its timed loop, so building it is not measured.
BigHeap& Heap() {
  static BigHeap heap;
  return heap;
}

// Writes the save under a "<memory>" name and reads it back by that name from the same store. A
// failure of either step gives an empty vector, which ZlibCompress tests for.
std::vector<uint8_t> SaveBytes() {
  BigHeap& heap = Heap();
  brelvm::CResume resume;
  std::vector<uint8_t> bytes;
  if (!resume.Write("", "<memory>bench", heap.vm.vm(), "key", heap.vm.vm().ResumeStore()) ||
      !heap.vm.vm().ResumeStore().ReadSaveFile("", "<memory>bench", bytes, false)) {
    bytes.clear();
  }
  return bytes;
}

void ResumeSaveToMemory(benchmark::State& state) {
  BigHeap& heap = Heap();
  if (!heap.ok) return state.SkipWithError("heap not built");
  for (auto _ : state) {
    brelvm::CResume resume;
    if (!resume.Write("", "<memory>bench", heap.vm.vm(), "key", heap.vm.vm().ResumeStore())) {
      return state.SkipWithError("save failed");
    }
  }
  // This second save runs after the timed loop has ended, so it adds nothing to the measured time.
  state.counters["bytes"] = double(SaveBytes().size());
}

void ResumeSaveToFile(benchmark::State& state) {
  BigHeap& heap = Heap();
  if (!heap.ok) return state.SkipWithError("heap not built");
  for (auto _ : state) {
    brelvm::CResume resume;
    if (!resume.Write(heap.folder, "bench.rsm", heap.vm.vm(), "key",
                      heap.vm.vm().ResumeStore())) {
      return state.SkipWithError("save failed");
    }
  }
  std::vector<uint8_t> packed;
  heap.vm.vm().ResumeStore().ReadSaveFile(heap.folder, "bench.rsm", packed, false);
  state.counters["file_bytes"] = double(packed.size());
}

void ZlibCompress(benchmark::State& state) {
  const std::vector<uint8_t> bytes = SaveBytes();
  if (bytes.empty()) return state.SkipWithError("save failed");
  // compressBound() is zlib's worst case for this input size, so the buffer is large enough even
  // if the data does not shrink.
  std::vector<uint8_t> out(compressBound(uLong(bytes.size())));
  uLongf size = 0;
  for (auto _ : state) {
    // compress() takes the buffer's capacity in size and replaces it with the compressed length.
    // Without this reset the second iteration would offer only the first one's result as capacity.
    size = uLongf(out.size());
    if (compress(out.data(), &size, bytes.data(), uLong(bytes.size())) != Z_OK) {
      return state.SkipWithError("compress failed");
    }
  }
  state.counters["bytes"] = double(bytes.size());
  state.counters["zlib_bytes"] = double(size);
}

BENCHMARK(ResumeSaveToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(ResumeSaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
