// Tool-window frames on the offscreen driver (run with SDL_VIDEODRIVER=offscreen): one frame of
// the text view over a 1,000,000-line text beside the same view over 100 lines (goal: at most
// 1.2 times, as only the visible rows are drawn), a frame with the framework's widgets (tab bar
// and text view) beside an empty frame of the same content context, and the log viewer's frame
// over 1,000,000 logged lines beside 100. The ratios are read from the pairs; nothing here
// asserts on time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "debugger/framework/tab_bar.h"
#include "debugger/framework/text_view.h"
#include "debugger/framework/tool_canvas.h"
#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/log_list.h"
#include "debugger/logviewer/log_viewer_screen.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace {

using namespace xvanalysis;

// A text view over generated source-like lines, so the highlighter meets a keyword, a number, a
// tab and a comment on each row. DrawLine and IsCommentAt work together through current_, the line
// being drawn.
class LinesView : public CTextChildWnd {
 public:
  explicit LinesView(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i)
      text += "int value_" + std::to_string(i) + " = 10;\t// line\n";
    // The text has to be in place before SplitLines runs, since the line table is built from it.
    memory_.text.assign(text.begin(), text.end());
    memory_.SplitLines();
  }
  int32_t GetLineCount() override { return memory_.GetLineCount(); }
  int32_t GetMaxColumns() override { return memory_.maxColumns; }
  int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) override {
    // Set before DrawHighlightedText, because IsCommentAt measures its pointer against this line.
    current_ = memory_.GetLine(line);
    return DrawHighlightedText(canvas, x, y, current_);
  }
  bool IsKeyword(std::string_view token) override { return token == "int"; }
  // Compares addresses, so `at` must point into the characters current_ views, not into a copy. In
  // "int value_7 = 10;\t// line" the slashes start at offset 18: pointers from there on count as
  // comment, earlier ones do not, and a line without slashes has none.
  bool IsCommentAt(const char* at) override {
    const size_t comment = current_.find("//");
    return comment != std::string_view::npos && at >= current_.data() + comment;
  }
  // Hands the view its size directly, as it has no window of its own to send the message.
  void Size(int32_t width, int32_t height) {
    OnSize(nullptr, 0, platform::MAKELPARAM(width, height));
  }

 private:
  CTextMemory memory_;
  std::string_view current_;
};

// Created on the first call and then shared by the benchmarks that paint into it. The driver is
// set before the window exists, and the 0 keeps a value the caller has already exported.
platform::HWND ToolWindow() {
  static platform::HWND hwnd = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::WindowCreateParams params;
    params.title = "bench";
    params.style = platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE;
    params.width = 640;
    params.height = 480;
    params.proc = &platform::DefWindowProc;
    return platform::CreateWindowEx(params);
  }();
  return hwnd;
}

// Building and scrolling the view stay outside the timed loop. The thumb position travels in 16
// bits, hence the remainder: 1,000,000 lines give 500,000 % 30,000 = 20,000, and 100 lines give
// 50.
void TextViewFrame(benchmark::State& state, size_t lines) {
  LinesView view(lines);
  view.Size(640, 480);
  // Somewhere in the middle of the text.
  view.OnVScroll(nullptr, platform::MAKEWPARAM(SB_THUMBTRACK, uint32_t(lines / 2 % 30000)), 0);
  for (auto _ : state) {
    const bool drawn = PaintToolWindow(ToolWindow(), [&](ITextCanvas& c) { view.Paint(c); });
    if (!drawn) state.SkipWithError("no tool-window frame");
  }
}

void BM_TextViewMillionLines(benchmark::State& state) {
  TextViewFrame(state, 1000000);
}
void BM_TextViewHundredLines(benchmark::State& state) {
  TextViewFrame(state, 100);
}

void BM_FrameworkWidgets(benchmark::State& state) {
  LinesView view(100);
  view.Size(480, 457);
  CTabBarModel tabs;
  tabs.AddTab(1, "File");
  tabs.AddTab(2, "Function");
  tabs.AddTab(3, "Struct");
  for (auto _ : state) {
    // The bar is filled first, then each tab and its caption, as later drawing covers earlier.
    PaintToolWindow(ToolWindow(), [&](ITextCanvas& c) {
      c.FillRect(0, 0, 160, CTabBarModel::kBarHeight, kBarColour);
      for (int32_t i = 0; i < int32_t(tabs.tabs.size()); ++i) {
        const CPaneRect r = tabs.TabRect(i);
        c.FillRect(r.x, r.y, r.x + r.width, r.y + r.height, kTabColour);
        c.DrawText(r.x + 2, r.y + 2, tabs.tabs[size_t(i)].caption, kTextBlack);
      }
      view.Paint(c);
    });
  }
}

// Uses the same window as the widget frame, so the difference between the two is the cost of the
// drawing calls.
void BM_EmptyFrame(benchmark::State& state) {
  for (auto _ : state) PaintToolWindow(ToolWindow(), [](ITextCanvas&) {});
}

// The window keeps working with the log and settings through pointers, so both are declared before
// it and outlive it. Filling the log is not timed.
void LogViewerFrame(benchmark::State& state, int lines) {
  lobrin::CLogList log;
  for (int i = 0; i < lines; ++i) log.AddText("log line " + std::to_string(i) + "\n");
  lobrin::CLobrinSetting settings;
  lobrin::CLogViewerWindow window;
  window.SetLog(&log);
  window.SetSettings(&settings);
  lobrin::CLogViewerScreen screen(window);
  if (!screen.Create(nullptr, common::CRect(0, 0, 640, 480))) {
    state.SkipWithError("no log viewer window");
    // SkipWithError only marks the run as failed; the return keeps the loop from painting a window
    // that was not created.
    return;
  }
  for (auto _ : state) {
    PaintToolWindow(screen.GetHwnd(), [&](ITextCanvas& c) { screen.Paint(c); });
  }
}

void BM_LogViewerMillionLines(benchmark::State& state) {
  LogViewerFrame(state, 1000000);
}
void BM_LogViewerHundredLines(benchmark::State& state) {
  LogViewerFrame(state, 100);
}

BENCHMARK(BM_LogViewerMillionLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogViewerHundredLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextViewMillionLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextViewHundredLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameworkWidgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
