// The GUI component layer's own cost, each against a peer in the same run:
// - UpdateTree over 10 000 components in a tree four levels deep (a root, 22 children each),
//   against a plain loop composing the same projections from the same values in the same order;
// - GetOrCreate of numbers that exist, against a std::unordered_map lookup of the same numbers;
// - the heap taken by 10 000 components spread over 1 000 blocks (counters, in bytes).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"

namespace {

constexpr int32_t kParts = 10000;
constexpr int32_t kBranching = 22;  // 1 + 22 + 484 + 9493 parts: four levels

partsengine::CPartsProjection Root() {
  return partsengine::CPartsProjection(1024, 768);
}

struct Tree {
  Tree() {
    for (int32_t i = 0; i < kParts; ++i) {
      partsengine::CGUIComponent* c = list.GetOrCreate(i + 1);
      c->model().posX = float(i % 97);
      c->model().posY = float(i % 89);
      c->model().alpha = 200;
      if (i > 0) {
        const int32_t parent = (i - 1) / kBranching + 1;
        c->model().parentNumber = parent;
        list.Get(parent)->model().children.push_back(i + 1);
      }
    }
  }
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList list{nullptr, &factory};
};

void BM_UpdateTree(benchmark::State& state) {
  Tree tree;
  const partsengine::CPartsProjection root = Root();
  partsengine::CGUIComponent* top = tree.list.Get(1);
  for (auto _ : state) {
    top->UpdateTree(16, false, root);
    benchmark::DoNotOptimize(top->GetCurrentProjection().worldMatrix);
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_UpdateTree)->Unit(benchmark::kMillisecond);

// The peer: the same projections composed in the same pre-order by a loop over plain records.
void BM_ComposeProjectionsPlain(benchmark::State& state) {
  struct Node {
    partsengine::PartValues values;
    std::vector<int32_t> children;
    partsengine::CPartsProjection projection;
  };
  std::vector<Node> nodes(kParts);
  for (int32_t i = 0; i < kParts; ++i) {
    nodes[size_t(i)].values.posX = float(i % 97);
    nodes[size_t(i)].values.posY = float(i % 89);
    nodes[size_t(i)].values.alpha = 200;
    if (i > 0) nodes[size_t((i - 1) / kBranching)].children.push_back(i);
  }
  const partsengine::CPartsProjection root = Root();
  struct Walk {
    std::vector<Node>& nodes;
    void Run(int32_t i, const partsengine::CPartsProjection& parent) {
      Node& n = nodes[size_t(i)];
      n.projection = partsengine::CPartsProjection::MakeChild(parent, n.values);
      for (int32_t child : n.children) Run(child, n.projection);
    }
  };
  for (auto _ : state) {
    Walk{nodes}.Run(0, root);
    benchmark::DoNotOptimize(nodes[0].projection.worldMatrix);
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_ComposeProjectionsPlain)->Unit(benchmark::kMillisecond);

// 10 numbers in each of 1 000 blocks.
std::vector<int32_t> SpreadNumbers() {
  std::vector<int32_t> numbers;
  for (int32_t block = 0; block < 1000; ++block) {
    for (int32_t k = 1; k <= 10; ++k) numbers.push_back(block * 10000 + k * 97);
  }
  return numbers;
}

void BM_GetOrCreateExisting(benchmark::State& state) {
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList list{nullptr, &factory};
  const std::vector<int32_t> numbers = SpreadNumbers();
  for (int32_t n : numbers) list.GetOrCreate(n);
  for (auto _ : state) {
    for (int32_t n : numbers) benchmark::DoNotOptimize(list.GetOrCreate(n));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(numbers.size()));
}
BENCHMARK(BM_GetOrCreateExisting);

void BM_UnorderedMapLookup(benchmark::State& state) {
  const std::vector<int32_t> numbers = SpreadNumbers();
  std::unordered_map<int32_t, std::unique_ptr<int32_t>> map;
  for (int32_t n : numbers) map.emplace(n, std::make_unique<int32_t>(n));
  for (auto _ : state) {
    for (int32_t n : numbers) benchmark::DoNotOptimize(map.find(n)->second.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(numbers.size()));
}
BENCHMARK(BM_UnorderedMapLookup);

// Heap in use after making the parts, less before; per part and per block.
void BM_MemoryOfSpreadParts(benchmark::State& state) {
  const std::vector<int32_t> numbers = SpreadNumbers();
  size_t used = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto factory = std::make_unique<partsengine::CLLPartsFactory>(nullptr, nullptr);
    auto list = std::make_unique<partsengine::CGUIComponentList>(nullptr, factory.get());
    for (int32_t n : numbers) list->GetOrCreate(n);
    used = mallinfo2().uordblks - before;
    state.PauseTiming();
    list.reset();
    factory.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(used);
  state.counters["bytes_per_part"] = double(used) / double(numbers.size());
  state.counters["slot_bytes_per_block"] =
      double(partsengine::CPartsList::kBlockSize) * double(sizeof(void*));
}
BENCHMARK(BM_MemoryOfSpreadParts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
