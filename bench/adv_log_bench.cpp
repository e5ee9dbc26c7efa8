// The BruskADVEngine images and the log's text intake against the plain work they stand on:
// SaveLog and LoadLog of a full log (1,000 entries of 3 lines of 80 bytes) beside a memcpy of an
// image of the same size; SaveScenes of a full history (499 scenes of 10 messages of 10
// elements) beside filling a std::vector<int32_t> of the image's length (goal: at most 4 times,
// the cost of the VM array interface); 1,000,000 AddLogText pieces beside std::string::append of
// the same bytes (goal: at most 3 times). The ratios are read from the pairs; nothing here
// asserts on time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adv/message_log.h"
#include "adv/scene_history.h"
#include "tests/support/script_int_array.h"

namespace {

using brusk::CADVLogList;
using brusk::CADVSceneKeeper;
using testsupport::ScriptIntArray;

const std::string kLine(80, 'x');

CADVLogList& FullLog() {
  static CADVLogList log = [] {
    CADVLogList made;
    for (int32_t id = 0; id <= CADVLogList::kMaximumEntries; ++id) {
      for (int line = 0; line < 3; ++line) {
        if (line > 0) made.AddLine();
        made.AddText(kLine, id);
      }
    }
    return made;
  }();
  return log;
}

const std::vector<int32_t>& FullLogImage() {
  static const std::vector<int32_t> image = [] {
    ScriptIntArray array;
    FullLog().Save(&array);
    return array.values;
  }();
  return image;
}

// The history image laid down as ints: 499 scenes, each of 10 messages of 10 elements with an
// 8-byte text.
const std::vector<int32_t>& FullHistoryImage() {
  static const std::vector<int32_t> image = [] {
    std::vector<int32_t> ints = {84, 68, 83, 0, 3, CADVSceneKeeper::kMaximum - 1};
    auto text = [&ints](const char* t) {
      for (const char* c = t; *c != 0; ++c) ints.push_back(*c);
      ints.push_back(0);
    };
    for (int32_t s = 0; s < CADVSceneKeeper::kMaximum - 1; ++s) {
      ints.push_back(s);
      text("scene");
      ints.push_back(10);
      for (int m = 0; m < 10; ++m) {
        ints.push_back(10);
        for (int e = 0; e < 10; ++e) {
          ints.insert(ints.end(), {1, 2, 3});
          text("elements");
          for (int v = 0; v < 16; ++v) ints.push_back(v);
        }
      }
      ints.insert(ints.end(), {1, 2, 3, 4, 5, 2, 6, 7, 1, 8});
    }
    return ints;
  }();
  return image;
}

CADVSceneKeeper& FullHistory() {
  static CADVSceneKeeper keeper = [] {
    CADVSceneKeeper made;
    ScriptIntArray array(FullHistoryImage());
    made.Load(&array);
    return made;
  }();
  return keeper;
}

void BM_SaveLog(benchmark::State& state) {
  ScriptIntArray array;
  for (auto _ : state) {
    if (!FullLog().Save(&array)) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(array.values.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(array.values.size() * 4));
}
BENCHMARK(BM_SaveLog)->Unit(benchmark::kMicrosecond);

void BM_LoadLog(benchmark::State& state) {
  ScriptIntArray array(FullLogImage());
  for (auto _ : state) {
    CADVLogList log;
    if (!log.Load(&array)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(log.HeldEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FullLogImage().size() * 4));
}
BENCHMARK(BM_LoadLog)->Unit(benchmark::kMicrosecond);

void BM_MemcpyLogImage(benchmark::State& state) {
  const std::vector<int32_t>& image = FullLogImage();
  std::vector<int32_t> copy(image.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), image.size() * 4);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size() * 4));
}
BENCHMARK(BM_MemcpyLogImage)->Unit(benchmark::kMicrosecond);

void BM_SaveScenes(benchmark::State& state) {
  ScriptIntArray array;
  for (auto _ : state) {
    if (!FullHistory().Save(&array)) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(array.values.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FullHistoryImage().size()));
}
BENCHMARK(BM_SaveScenes)->Unit(benchmark::kMicrosecond);

void BM_FillVectorOfHistoryLength(benchmark::State& state) {
  const std::vector<int32_t>& image = FullHistoryImage();
  for (auto _ : state) {
    std::vector<int32_t> filled;
    for (int32_t v : image) filled.push_back(v);
    benchmark::DoNotOptimize(filled.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_FillVectorOfHistoryLength)->Unit(benchmark::kMicrosecond);

constexpr int kPieces = 1000000;
const std::string kPiece = "piece of";

void BM_AddLogText(benchmark::State& state) {
  for (auto _ : state) {
    CADVLogList log;
    for (int i = 0; i < kPieces; ++i) log.AddText(kPiece, 1);
    benchmark::DoNotOptimize(log.Line(0, 0).size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPieces);
}
BENCHMARK(BM_AddLogText)->Unit(benchmark::kMillisecond);

void BM_StringAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::string line;
    for (int i = 0; i < kPieces; ++i) line.append(kPiece);
    benchmark::DoNotOptimize(line.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPieces);
}
BENCHMARK(BM_StringAppend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
