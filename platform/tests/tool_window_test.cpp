// Tool-window frames: the runs a frame captures, the game's GL context current again afterwards
// (the game's frame drawn after a tool-window frame equals the frame before it, byte for byte),
// the after-draw hook, the frame pacing by the timers' clock and the dump file.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tool_window.h"
#include "platform/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

HWND MakeWindow(const char* title, int32_t width, int32_t height) {
  WindowCreateParams params;
  params.title = title;
  params.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  params.x = 10;
  params.y = 10;
  params.width = width;
  params.height = height;
  params.proc = &DefWindowProc;
  return CreateWindowEx(params);
}

// A game frame drawn with plain GL calls on the current context, read back.
std::vector<uint8_t> GameFrame(int32_t width, int32_t height) {
  using ClearColorFn = void (*)(float, float, float, float);
  using ClearFn = void (*)(unsigned);
  using ScissorFn = void (*)(int, int, int, int);
  using EnableFn = void (*)(unsigned);
  using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
  auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
  auto scissor = reinterpret_cast<ScissorFn>(SDL_GL_GetProcAddress("glScissor"));
  auto enable = reinterpret_cast<EnableFn>(SDL_GL_GetProcAddress("glEnable"));
  auto disable = reinterpret_cast<EnableFn>(SDL_GL_GetProcAddress("glDisable"));
  auto readPixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
  clearColor(0.2f, 0.4f, 0.6f, 1.0f);
  clear(0x4000);
  enable(0x0C11);  // scissor test
  scissor(10, 20, 30, 40);
  clearColor(0.9f, 0.1f, 0.3f, 1.0f);
  clear(0x4000);
  disable(0x0C11);
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  readPixels(0, 0, width, height, 0x1908, 0x1401, pixels.data());
  return pixels;
}

class ToolWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    SetToolWindowAfterDrawHook(nullptr);
    SetToolWindowReadBack(false);
    for (HWND w : {tool_, game_}) {
      if (w != nullptr && IsWindow(w)) DestroyWindow(w);
    }
    MSG msg;
    while (PeekMessage(&msg, true)) {
    }
  }
  HWND game_ = nullptr;
  HWND tool_ = nullptr;
};

TEST_F(ToolWindow, TheGamesFrameIsTheSameWithAToolWindowDrawing) {
  game_ = MakeWindow("game", 160, 120);
  tool_ = MakeWindow("tool", 200, 100);
  ASSERT_NE(game_, nullptr);
  ASSERT_NE(tool_, nullptr);
  ASSERT_TRUE(MakeGLCurrent(game_));
  SDL_GLContext gameContext = SDL_GL_GetCurrentContext();
  using GetIntegervFn = void (*)(unsigned, int*);
  auto getIntegerv = reinterpret_cast<GetIntegervFn>(SDL_GL_GetProcAddress("glGetIntegerv"));
  int viewportBefore[4] = {}, programBefore = -1;
  getIntegerv(0x0BA2, viewportBefore);  // viewport
  getIntegerv(0x8B8D, &programBefore);  // current program
  int32_t width = 0, height = 0;
  GetDrawableSize(game_, &width, &height);
  const std::vector<uint8_t> before = GameFrame(width, height);

  int hooks = 0;
  SetToolWindowAfterDrawHook([&] { ++hooks; });
  SetToolWindowReadBack(true);
  ASSERT_TRUE(DrawToolWindow(tool_, [] {
    ToolFillRect(0, 0, 200, 100, 0xFFFFFF);
    ToolDrawText(4, 2, "int main", 0x0000FF);
  }));
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), gameContext);
  int viewportAfter[4] = {}, programAfter = -1;
  getIntegerv(0x0BA2, viewportAfter);
  getIntegerv(0x8B8D, &programAfter);
  EXPECT_TRUE(std::equal(viewportBefore, viewportBefore + 4, viewportAfter));
  EXPECT_EQ(programAfter, programBefore);
  // No MakeGLCurrent here: the game's context is current again by itself.
  const std::vector<uint8_t> after = GameFrame(width, height);
  EXPECT_TRUE(before == after) << "the game's frame changed";

  // The tool window drew its own picture: white with the text's blue on it.
  int32_t toolWidth = 0, toolHeight = 0;
  const std::vector<uint8_t> tool = ReadToolWindowPixels(tool_, &toolWidth, &toolHeight);
  ASSERT_EQ(tool.size(), size_t(toolWidth) * size_t(toolHeight) * 4);
  ASSERT_GE(toolWidth, 100);
  const uint8_t* corner = &tool[(size_t(90) * size_t(toolWidth) + 190) * 4];
  EXPECT_EQ(corner[0], 255);
  EXPECT_EQ(corner[1], 255);
  EXPECT_EQ(corner[2], 255);
  bool blue = false;
  for (int32_t y = 2; y < 18; ++y) {
    for (int32_t x = 4; x < 4 + 8 * 8; ++x) {
      const uint8_t* p = &tool[(size_t(y) * size_t(toolWidth) + size_t(x)) * 4];
      blue = blue || (p[2] > 200 && p[0] < 100 && p[1] < 100);
    }
  }
  EXPECT_TRUE(blue);
}

TEST_F(ToolWindow, AFrameKeepsItsRunsAndTheDumpHoldsEachWindowsLastFrame) {
  testsupport::TempDir dir;
  const std::string dump = dir.HostPath("runs.txt");
  testsupport::ScopedEnv env("PLAYHOST_TOOL_WINDOW_DUMP", dump);
  game_ = MakeWindow("first", 120, 80);
  tool_ = MakeWindow("second", 120, 80);
  EXPECT_TRUE(LastToolWindowFrame(game_).texts.empty());
  ASSERT_TRUE(DrawToolWindow(game_, [] { ToolDrawText(0, 0, "old", 0x000000); }));
  ASSERT_TRUE(DrawToolWindow(game_, [] {
    ToolFillRect(1, 2, 3, 4, 0x00FF00);
    ToolDrawText(8, 16, "a\t\xA1\xA1", 0x008000);  // GBK: the full-width space
  }));
  ASSERT_TRUE(DrawToolWindow(tool_, [] { ToolDrawText(4, 0, "x", 0x0000FF); }));
  const ToolFrame frame = LastToolWindowFrame(game_);
  ASSERT_EQ(frame.texts.size(), 1u);
  EXPECT_EQ(frame.texts[0].text, "a\t\xE3\x80\x80");
  EXPECT_EQ(frame.texts[0].rect, (RECT{8, 16, 8 + 4 * 8, 32}));
  EXPECT_EQ(frame.texts[0].rgb, 0x008000u);
  ASSERT_EQ(frame.rects.size(), 1u);
  EXPECT_EQ(frame.rects[0].rect, (RECT{1, 2, 3, 4}));

  auto read = [&] {
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(read(),
            "rect\tfirst\t1 2 3 4\t00FF00\n"
            "text\tfirst\t8 16 40 32\t008000\ta\\t\xE3\x80\x80\n"
            "text\tsecond\t4 0 12 16\t0000FF\tx\n");
  // A window that goes leaves the file.
  DestroyWindow(game_);
  EXPECT_EQ(read(), "text\tsecond\t4 0 12 16\t0000FF\tx\n");
  // Outside a frame the primitives draw nothing and record nothing.
  ToolDrawText(0, 0, "stray", 0);
  ToolFillRect(0, 0, 5, 5, 0);
  EXPECT_EQ(LastToolWindowFrame(tool_).texts.size(), 1u);
}

// Each run's bytes are read in the code page the caller names: the same bytes are other
// characters in 932 and 936, and the half-width katakana of 932 are single bytes of one cell.
TEST_F(ToolWindow, TextIsConvertedFromTheCodePageItIsDrawnIn) {
  tool_ = MakeWindow("texts", 320, 200);
  struct Case {
    const char* bytes;
    CodePage codePage;
    const char* utf8;
    int32_t cells;
  } cases[] = {
      {"\xBD\xC3\xAF\xCC\xDF", CodePage::ShiftJis, "ｽﾃｯﾌﾟ", 5},
      {"1\x8D\x73\xBD\xC3\xAF\xCC\xDF", CodePage::ShiftJis, "1行ｽﾃｯﾌﾟ", 8},
      {"\x88\xEA\x8E\x9E\x92\xE2\x8E\x7E", CodePage::ShiftJis, "一時停止", 8},
      {"\x82\xCC", CodePage::ShiftJis, "の", 2},
      {"\x81\x40", CodePage::ShiftJis, "\xE3\x80\x80", 2},  // the full-width space
      {"\xD2\xBB\xCA\xB1", CodePage::Gbk, "一时", 4},
      {"\xA4\xCE", CodePage::Gbk, "の", 2},
      // A lead byte without its second byte is one cell of U+FFFD.
      {"a\x82", CodePage::ShiftJis, "a\xEF\xBF\xBD", 2},
  };
  SetToolWindowReadBack(true);
  ASSERT_TRUE(DrawToolWindow(tool_, [&] {
    ToolFillRect(0, 0, 320, 200, 0xFFFFFF);
    int32_t y = 0;
    for (const Case& c : cases) {
      ToolDrawText(4, y, c.bytes, 0x000000, c.codePage);
      y += 20;
    }
  }));
  const ToolFrame frame = LastToolWindowFrame(tool_);
  ASSERT_EQ(frame.texts.size(), std::size(cases));
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = ReadToolWindowPixels(tool_, &width, &height);
  ASSERT_EQ(width, 320);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].utf8);
    const int32_t top = int32_t(i) * 20;
    EXPECT_EQ(frame.texts[i].text, cases[i].utf8);
    EXPECT_EQ(frame.texts[i].rect, (RECT{4, top, 4 + cases[i].cells * 8, top + 16}));
    // Something dark was drawn inside the run (the full-width space draws nothing).
    bool dark = false;
    for (int32_t y = top; y < top + 16; ++y)
      for (int32_t x = 4; x < 4 + cases[i].cells * 8; ++x)
        dark = dark || pixels[(size_t(y) * size_t(width) + size_t(x)) * 4] < 128;
    EXPECT_EQ(dark, std::string_view(cases[i].bytes) != "\x81\x40");
  }
}

// A picture's pixels land exactly where it is drawn; transparent ones leave what was there.
TEST_F(ToolWindow, AnImageIsDrawnPixelForPixelAndRecordedByName) {
  testsupport::TempDir dir;
  const std::string dump = dir.HostPath("images.txt");
  testsupport::ScopedEnv env("PLAYHOST_TOOL_WINDOW_DUMP", dump);
  tool_ = MakeWindow("images", 64, 48);
  const uint32_t image[3 * 2] = {0xFFFF0000, 0x00000000, 0xFF00FF00,
                                 0xFF0000FF, 0xFF0000FF, 0x00FFFFFF};
  SetToolWindowReadBack(true);
  ASSERT_TRUE(DrawToolWindow(tool_, [&] {
    ToolFillRect(0, 0, 64, 48, 0x808080);
    ToolDrawImage(10, 20, 3, 2, image, "tiny");
  }));
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = ReadToolWindowPixels(tool_, &width, &height);
  auto rgb = [&](int32_t x, int32_t y) {
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  EXPECT_EQ(rgb(10, 20), 0xFF0000u);
  EXPECT_EQ(rgb(11, 20), 0x808080u);
  EXPECT_EQ(rgb(12, 20), 0x00FF00u);
  EXPECT_EQ(rgb(10, 21), 0x0000FFu);
  EXPECT_EQ(rgb(11, 21), 0x0000FFu);
  EXPECT_EQ(rgb(12, 21), 0x808080u);
  EXPECT_EQ(rgb(13, 20), 0x808080u);
  EXPECT_EQ(rgb(10, 22), 0x808080u);
  const ToolFrame frame = LastToolWindowFrame(tool_);
  ASSERT_EQ(frame.images.size(), 1u);
  EXPECT_EQ(frame.images[0].name, "tiny");
  EXPECT_EQ(frame.images[0].rect, (RECT{10, 20, 13, 22}));
  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "rect\timages\t0 0 64 48\t808080\n"
            "image\timages\t10 20 13 22\ttiny\n");
}

uint64_t g_now = 0;
uint64_t Now() { return g_now; }

TEST_F(ToolWindow, TimerFramesComeAtMostEvery16Milliseconds) {
  g_now = 5000;
  SetTimerClock(&Now);
  tool_ = MakeWindow("paced", 80, 60);
  EXPECT_TRUE(IsToolWindowFrameDue(tool_));
  ASSERT_TRUE(DrawToolWindow(tool_, [] {}));
  EXPECT_FALSE(IsToolWindowFrameDue(tool_));
  g_now += 15;
  EXPECT_FALSE(IsToolWindowFrameDue(tool_));
  g_now += 1;
  EXPECT_TRUE(IsToolWindowFrameDue(tool_));
  SetTimerClock(nullptr);
  // A frame cannot start inside another one, nor for a window that is not there.
  EXPECT_FALSE(DrawToolWindow(nullptr, [] {}));
  bool inner = true;
  ASSERT_TRUE(DrawToolWindow(tool_, [&] { inner = DrawToolWindow(tool_, [] {}); }));
  EXPECT_FALSE(inner);
}

}  // namespace
