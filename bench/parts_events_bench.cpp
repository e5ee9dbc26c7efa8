// One OnMouseOver notification climbing a three-level forwarding chain (two observers at each
// level, eight leaves) against direct virtual calls to the same eight leaves, in the same run. The
// ratio is what the subjects, the index walk and the forwarding cost on top of the leaf calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "parts/core/events.h"

namespace {

constexpr int kNotifications = 1000000;

class Leaf final : public partsengine::CEventObserverBase {
 public:
  void OnMouseOver(IEventSender*, int32_t x, int32_t y, int32_t hoverTime) override {
    sum += x + y + hoverTime;
  }
  int64_t sum = 0;
};

struct Chain {
  Chain() {
    for (int a = 0; a < 2; ++a) {
      levelOne.push_back(std::make_unique<partsengine::CEventObserverBase>());
      controller.AddObserver(levelOne.back().get());
      for (int b = 0; b < 2; ++b) {
        levelTwo.push_back(std::make_unique<partsengine::CEventObserverBase>());
        levelOne.back()->AddObserver(levelTwo.back().get());
        for (int c = 0; c < 2; ++c) {
          leaves.push_back(std::make_unique<Leaf>());
          levelTwo.back()->AddObserver(leaves.back().get());
        }
      }
    }
  }
  int64_t Sum() const {
    int64_t total = 0;
    for (const auto& leaf : leaves) total += leaf->sum;
    return total;
  }

  partsengine::CEventSubject controller;
  std::vector<std::unique_ptr<partsengine::CEventObserverBase>> levelOne, levelTwo;
  std::vector<std::unique_ptr<Leaf>> leaves;
};

void BM_MouseOverThroughChain(benchmark::State& state) {
  Chain chain;
  for (auto _ : state) {
    for (int i = 0; i < kNotifications; ++i) chain.controller.NotifyMouseOver(i, 2, 3);
    benchmark::DoNotOptimize(chain.Sum());
  }
  state.SetItemsProcessed(state.iterations() * kNotifications);
}
BENCHMARK(BM_MouseOverThroughChain)->Unit(benchmark::kMillisecond);

// The peer: the same eight leaves called directly through their observer interface.
void BM_MouseOverDirectToLeaves(benchmark::State& state) {
  Chain chain;
  std::vector<IEventObserver*> leaves;
  for (const auto& leaf : chain.leaves) leaves.push_back(leaf.get());
  benchmark::DoNotOptimize(leaves.data());
  for (auto _ : state) {
    for (int i = 0; i < kNotifications; ++i) {
      for (IEventObserver* leaf : leaves) leaf->OnMouseOver(nullptr, i, 2, 3);
    }
    benchmark::DoNotOptimize(chain.Sum());
  }
  state.SetItemsProcessed(state.iterations() * kNotifications);
}
BENCHMARK(BM_MouseOverDirectToLeaves)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
