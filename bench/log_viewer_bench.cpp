// The log viewer's text intake against the plain work it stands on: 100,000 AddText calls beside
// std::string::append of the same bytes (goal: at most 3 times), once with pieces that join onto
// one line and once with pieces that each end a line (every line then costs its own string). The
// ratios are read from the pairs; nothing here asserts on time.
#include <benchmark/benchmark.h>

#include <string>

#include "debugger/logviewer/log_list.h"

namespace {

constexpr int kCalls = 100000;
const std::string kPiece = "log text 0123456789 abcdefghij";
const std::string kLine = kPiece + "\n";

void AddText(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    lobrin::CLogList log;
    for (int i = 0; i < kCalls; ++i) log.AddText(text);
    benchmark::DoNotOptimize(log.GetNumofLine());
  }
}

void Append(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::string joined;
    for (int i = 0; i < kCalls; ++i) joined.append(text);
    benchmark::DoNotOptimize(joined.data());
  }
}

void BM_AddTextPieces(benchmark::State& state) {
  AddText(state, kPiece);
}
void BM_AppendPieces(benchmark::State& state) {
  Append(state, kPiece);
}
void BM_AddTextLines(benchmark::State& state) {
  AddText(state, kLine);
}
void BM_AppendLines(benchmark::State& state) {
  Append(state, kLine);
}
BENCHMARK(BM_AddTextPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTextLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
