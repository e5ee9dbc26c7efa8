// The debugger's tool windows draw their content with Dear ImGui: each window made with
// openGL on gets a content ImGui context of its own (beside its menu overlay's), with the OpenGL3
// back end and a fixed-pitch CJK face, and a frame draws it on the window's own GL context. The
// content takes no input from SDL: the windows get their input as window messages (the SDL2
// back end would also release the platform's mouse capture at every frame). After every frame the GL context that was current before is current again and the
// after-draw hook runs (the host makes the game renderer forget its cached binds there), so the
// game's frame is not touched.
//
// Drawing happens inside DrawToolWindow's callback, with ImGui calls or the two primitives below,
// which also record what they draw: at the end of every frame a context hook keeps the frame's
// text runs and rectangles for LastToolWindowFrame, and with PLAYHOST_TOOL_WINDOW_DUMP=FILE
// writes the last frame of every open tool window to FILE, replaced whole, one line a run:
//   text<TAB>window title<TAB>left top right bottom<TAB>RRGGBB<TAB>text in UTF-8
//   rect<TAB>window title<TAB>left top right bottom<TAB>RRGGBB
//   image<TAB>window title<TAB>left top right bottom<TAB>image name
// (tabs and line breaks inside texts written as \t and \n, backslashes as \\).
//
// Engine text is converted to UTF-8 only when drawn. Positions are whole client pixels.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/win_types.h"

namespace platform {

// The face's cell: full-width characters are kToolCellPixels wide, half-width ones half that.
constexpr int32_t kToolCellPixels = 16;

struct ToolTextRun {
  std::string text;  // UTF-8
  RECT rect;
  uint32_t rgb = 0;  // 0xRRGGBB
};
struct ToolRectRun {
  RECT rect;
  uint32_t rgb = 0;
};
struct ToolImageRun {
  std::string name;
  RECT rect;
};
struct ToolFrame {
  std::vector<ToolTextRun> texts;
  std::vector<ToolRectRun> rects;
  std::vector<ToolImageRun> images;
};

// One frame: the window's GL context is made current, the content context begins a frame with
// one borderless ImGui window over the whole client area, `draw` runs, the frame is rendered and
// swapped; then the earlier GL context is current again and the after-draw hook runs. False when
// the window has no GL context or the back ends cannot start.
bool DrawToolWindow(HWND hwnd, const std::function<void()>& draw);
// At most about 60 frames a second for frames that timers ask for: true when the window's last
// frame is at least 16 ms old (by the window timers' clock).
bool IsToolWindowFrameDue(HWND hwnd);

// Inside a frame: engine text with its top-left corner at (x, y), each character on its own cells
// from there (cells of sizePixels: a full-width character is that wide, a half-width one half of
// it). The bytes are in code page 936 unless the caller names 932 (the Japanese texts of the
// debugger's own windows); each code page has its own lead bytes, so a half-width katakana byte of
// 932 takes one cell.
void ToolDrawText(int32_t x, int32_t y, std::string_view engineText, uint32_t rgb,
                  CodePage codePage = CodePage::Gbk, int32_t sizePixels = kToolCellPixels);
// A filled rectangle, left <= x < right, top <= y < bottom.
void ToolFillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb);
// A small picture with its top-left corner at (x, y): width × height pixels 0xAARRGGBB, top row
// first; a pixel is drawn when its alpha is not 0 (always opaque). Recorded as one image run
// under `name`.
void ToolDrawImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* argb,
                   std::string_view name);

// Runs after every tool-window frame, once the earlier GL context is current again.
void SetToolWindowAfterDrawHook(std::function<void()> hook);

// What the window's last frame drew (empty before its first frame).
ToolFrame LastToolWindowFrame(HWND hwnd);
// For tests: every frame reads its picture back before the swap; ReadToolWindowPixels gives the
// last one, RGBA, top row first (empty when none was read).
void SetToolWindowReadBack(bool on);
std::vector<uint8_t> ReadToolWindowPixels(HWND hwnd, int32_t* width, int32_t* height);

}  // namespace platform
