// The scenario reader: tokenizing and parsing generated 1 MB and 8 MB scenarios beside one memchr
// pass counting the line feeds of the same bytes (the least the line table needs), and building a
// 10,000-line function beside its flattening alone.
//
// Goals: the 8 MB parse costs at most 9 times the 1 MB one (linear); BuildFunctionLines costs at
// most 3 times Flatten. Compare the reported times; nothing here asserts on them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "adv/scenario_function.h"

namespace {

// Functions of about 2 KB each: conditions, messages, calls with every value kind, comments.
std::string Scenario(size_t bytes) {
  std::string text;
  text.reserve(bytes + 4096);
  for (int f = 0; text.size() < bytes; ++f) {
    text += "// scene " + std::to_string(f) + "\nvoid scene" + std::to_string(f) + "() {\n";
    for (int i = 0; i < 12; ++i) {
      text += "  if (flag" + std::to_string(i) + " == 1) { 'line " + std::to_string(i) +
              " of the scene' }\n  else { show(1, -2.5, \"bg\", true, CI, a.b); }\n"
              "  /* a comment */ wait(100);\n";
    }
    text += "}\n";
  }
  return text;
}

// One function of `lines` lines: messages and calls in turn.
std::string LongFunction(int lines) {
  std::string text = "void long_one() {\n";
  for (int i = 0; i < lines; ++i) {
    text += i % 2 == 0 ? "  'message " + std::to_string(i) + "'\n"
                       : "  call(" + std::to_string(i) + ", -1.5, \"s\", X, a.b);\n";
  }
  return text + "}\n";
}

void Parse(benchmark::State& state) {
  const std::string text = Scenario(size_t(state.range(0)) << 20);
  for (auto _ : state) {
    advengine::CTokenAnalyser tokenizer(text.data(), text.data() + text.size());
    advengine::CFuncFile file;
    benchmark::DoNotOptimize(file.Parse(tokenizer));
    benchmark::DoNotOptimize(file.GetCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Parse)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void CountLineFeeds(benchmark::State& state) {
  const std::string text = Scenario(size_t(state.range(0)) << 20);
  for (auto _ : state) {
    size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
      ++count;
      ++p;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(CountLineFeeds)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

struct LongFunctionFixture {
  LongFunctionFixture()
      : text(LongFunction(10000)), tokenizer(text.data(), text.data() + text.size()) {
    file.Parse(tokenizer);
    function = file.Find("long_one");
    function->CollectConditions();
  }
  std::string text;
  advengine::CTokenAnalyser tokenizer;
  advengine::CFuncFile file;
  advengine::CFunctionSyntax* function = nullptr;
};

void FlattenLongFunction(benchmark::State& state) {
  LongFunctionFixture fixture;
  for (auto _ : state) {
    std::vector<advengine::CToken> flat;
    benchmark::DoNotOptimize(fixture.function->Flatten("", flat));
    benchmark::DoNotOptimize(flat.size());
  }
}
BENCHMARK(FlattenLongFunction)->Unit(benchmark::kMillisecond);

void BuildLongFunctionLines(benchmark::State& state) {
  LongFunctionFixture fixture;
  for (auto _ : state) {
    advengine::CToken error;
    benchmark::DoNotOptimize(fixture.function->BuildLines("", error));
    benchmark::DoNotOptimize(fixture.function->GetLineCount());
  }
}
BENCHMARK(BuildLongFunctionLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
