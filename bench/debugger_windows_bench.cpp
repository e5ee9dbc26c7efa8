// The debugger application's windows against their floors: one paint of the source window over a
// 100,000-line file beside one over a 100-line file (goal: at most 1.2 times; only the visible
// rows are drawn), TestBreak at an address without breakpoints among 1,000 breakpoints beside the
// same call with none set (goal: at most 1.5 times), and the comment scan of a 10 MB text beside
// one memchr pass over it (goal: at most 20 times). The paint goes to a canvas that only counts,
// so the pairs compare the windows' own work. Ratios are read from the pairs; nothing asserts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "debugger/app/bp_wnd.h"
#include "debugger/app/source_wnd.h"
#include "debugger/debugger_state.h"

namespace {

using namespace xvanalysis;

class CountingCanvas : public ITextCanvas {
 public:
  void DrawText(int32_t, int32_t, std::string_view text, CColour) override { bytes += text.size(); }
  void FillRect(int32_t, int32_t, int32_t, int32_t, CColour) override { ++fills; }
  size_t bytes = 0, fills = 0;
};

std::string Source(int lines) {
  std::string text;
  // Lines of one length whatever their number, so both files draw the same bytes a row.
  char line[64];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "int value%06d = %06d; // note\n", i, i);
    text += line;
  }
  return text;
}

void PaintFile(benchmark::State& state, int lines) {
  ResetDebuggerState();
  CSourceWnd wnd;
  wnd.AddSource("main.jaf", Source(lines));
  wnd.OnSize(nullptr, 0, platform::MAKELPARAM(800, 600));
  wnd.EnsureLineVisible(lines / 2);
  for (auto _ : state) {
    CountingCanvas canvas;
    wnd.Paint(canvas);
    benchmark::DoNotOptimize(canvas.bytes);
  }
}
void BM_SourcePaint100000Lines(benchmark::State& state) {
  PaintFile(state, 100000);
}
void BM_SourcePaint100Lines(benchmark::State& state) {
  PaintFile(state, 100);
}

void TestBreakMiss(benchmark::State& state, int count) {
  ResetDebuggerState();
  CBPWnd list;
  for (int i = 0; i < count; ++i) list.ToggleBreakPoint(0, i, uint32_t(i) * 8);
  uint32_t address = 3;  // never a multiple of 8
  for (auto _ : state) {
    int32_t file = 0, line = 0;
    benchmark::DoNotOptimize(list.TestBreak(address, &file, &line));
    address += 8;
  }
}
void BM_TestBreakMissAmong1000(benchmark::State& state) {
  TestBreakMiss(state, 1000);
}
void BM_TestBreakNoneSet(benchmark::State& state) {
  TestBreakMiss(state, 0);
}

// Script text as the scan sees it (lines ended by NUL): statements with divisions and a slash in
// a string, a line comment with double-byte text every fourth line, a block comment every 64.
const std::string& TenMegabytes() {
  static const std::string text = [] {
    const std::string lines[] = {
        "\tint value = count / 2;",
        "\tif (value > 0) { total += value; }",
        "\t// \x82\xA0\x82\xA2\x82\xA4 note",
        "\tstring path = \"a/b\";",
    };
    std::string t;
    for (size_t n = 0; t.size() < 10u << 20; ++n) {
      if (n % 64 == 0) {
        const char block[] = "/* \x82\xA0 block";
        t.append(block, sizeof block);
        t.append("   end */", 10);
      }
      const std::string& line = lines[n % 4];
      t.append(line.data(), line.size() + 1);
    }
    return t;
  }();
  return text;
}
void BM_CommentScan10MB(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  for (auto _ : state) benchmark::DoNotOptimize(FindCommentAreas(text.data(), text.size()).size());
}
void BM_Memchr10MB(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  for (auto _ : state) {
    size_t found = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (const void* hit = std::memchr(p, '\x01', size_t(end - p))) {
      ++found;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_SourcePaint100000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SourcePaint100Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TestBreakMissAmong1000);
BENCHMARK(BM_TestBreakNoneSet);
BENCHMARK(BM_CommentScan10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
