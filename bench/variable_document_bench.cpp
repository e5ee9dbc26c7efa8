// The variable document's two long walks against the plain work they stand on: rebuilding the
// globals list of 50,000 globals with a filter beside rebuilding it without one (goal: at most 2
// times), and the page reference check over 1,000,000 pages beside one plain walk of the page
// table asking each page's kind and reference count (goal: at most 5 times). The heaps are the
// tests' fake VM; the ratios are read from the pairs and nothing here asserts on time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/variables/var_document.h"
#include "foundation/format.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/fake_vm_heap.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kGlobals = 50000;
constexpr int32_t kPages = 1000000;

struct GlobalsFixture {
  testsupport::FakeVMHeap heap;
  testsupport::TempDir dir;
  xvvariable::CVarDocument doc;

  GlobalsFixture() {
    testsupport::GroupFileDesc groups;
    std::vector<int32_t> slots;
    heap.SetPage(0, 0);
    for (int32_t g = 0; g < kGlobals; ++g) {
      const std::string name = FormatToString("g%05d_value", (g * 7919) % kGlobals);
      heap.globals.push_back({name, 10});
      slots.push_back(g);
      groups.entries.push_back({name, FormatToString("src\\group%d\\file.plx", g % 8), {}});
    }
    heap.SetSlots(0, slots);
    const std::vector<uint8_t> bytes = testsupport::WriteGroupFile(groups);
    dir.WriteFile("code.DebugV", std::string(bytes.begin(), bytes.end()));
    doc.Attach(&heap, &heap, &heap);
    if (!doc.Open(dir.engine() + "\\code.DebugV")) std::abort();
  }
};

GlobalsFixture& Globals() {
  static GlobalsFixture fixture;
  return fixture;
}

void BM_GlobalsListUnfiltered(benchmark::State& state) {
  GlobalsFixture& f = Globals();
  for (auto _ : state) {
    f.doc.SetFilter("");
    benchmark::DoNotOptimize(f.doc.GetShownGlobals().data());
  }
  state.counters["shown"] = double(f.doc.GetShownGlobals().size());
}
BENCHMARK(BM_GlobalsListUnfiltered)->Unit(benchmark::kMillisecond);

void BM_GlobalsListFiltered(benchmark::State& state) {
  GlobalsFixture& f = Globals();
  for (auto _ : state) {
    f.doc.SetFilter("7");
    benchmark::DoNotOptimize(f.doc.GetShownGlobals().data());
  }
  state.counters["shown"] = double(f.doc.GetShownGlobals().size());
}
BENCHMARK(BM_GlobalsListFiltered)->Unit(benchmark::kMillisecond);

// One global array of structs: page 1 holds the struct pages 2 .. kPages - 1, each with an int
// and a string member (half of them holding a string page of their own would double the pages,
// so every struct's string is -1).
testsupport::FakeVMHeap& BigHeap() {
  static testsupport::FakeVMHeap heap = [] {
    testsupport::FakeVMHeap made;
    made.globals.push_back({std::string("gPoints"), 17});
    made.structs[0].name = std::string("Point");
    made.structs[0].members.push_back({std::string("x"), 10});
    made.structs[0].members.push_back({std::string("name"), 12});
    made.SetPage(0, 0);
    made.SetSlots(0, {1});
    made.SetPage(1, 3).arrayType = 17;
    std::vector<int32_t> elements;
    for (int32_t p = 2; p < kPages; ++p) {
      elements.push_back(p);
      made.SetPage(p, 4).structNumber = 0;
      made.SetSlots(p, {p, -1});
    }
    made.SetSlots(1, elements);
    return made;
  }();
  return heap;
}

void BM_PageCheck(benchmark::State& state) {
  testsupport::FakeVMHeap& heap = BigHeap();
  xvvariable::CVarDocument doc;
  doc.Attach(&heap, &heap, &heap);
  for (auto _ : state) {
    std::string report;
    if (!doc.CheckPageReferences(report)) state.SkipWithError("the heap's counts disagree");
    benchmark::DoNotOptimize(report.data());
  }
}
BENCHMARK(BM_PageCheck)->Unit(benchmark::kMillisecond);

void BM_PlainPageTableWalk(benchmark::State& state) {
  testsupport::FakeVMHeap& heap = BigHeap();
  IVMDebugPage3& pages = heap;
  for (auto _ : state) {
    int64_t sum = 0;
    const int32_t count = pages.GetPageCount();
    for (int32_t p = 0; p < count; ++p) sum += pages.GetPageKind(p) + pages.GetPageRefCount(p);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainPageTableWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
