// What the window code and the menu code share inside platform/: the window record, and the
// overlay's hooks into event reading and presenting. Platform-internal.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/win_types.h"

union SDL_Event;
struct SDL_Window;

namespace platform {

struct MenuOverlay;  // menu.cpp

struct WindowRecord {
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  void* glContext = nullptr;  // SDL_GLContext
  bool glSoftware = false;    // the context came from the software retry
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string title;  // engine text, or UTF-8 when titleUtf8
  CodePage titleCodePage = CodePage::Gbk;
  bool titleUtf8 = false;  // set with SetWindowTextUtf8
  LRESULT (*proc)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
  bool invalid = false;
  bool destroyed = false;
  HMENU menu = nullptr;        // the bar set with SetMenu
  HMENU systemMenu = nullptr;  // made on first GetSystemMenu
  std::unique_ptr<MenuOverlay, void (*)(MenuOverlay*)> overlay{nullptr, nullptr};
  // Kept by the window code: the client size last reported with WM_SIZE (SDL reports a size
  // change after the fact, so the old size is needed to tell which edge moved), and the states
  // that the host may not report back (a headless driver neither minimises nor restores).
  int32_t reportedWidth = 0, reportedHeight = 0;
  bool minimized = false;
  bool active = false;  // the last WM_ACTIVATE said active
  bool fullScreen = false;
  int32_t windowedWidth = 0, windowedHeight = 0;  // client size before full screen
};

namespace detail {

// The tool-window content of a window that goes away (tool_window.cpp).
void ToolWindowDestroy(WindowRecord& window);

// The record behind a live handle, or null.
WindowRecord* FindWindow(HWND hwnd);
// The record of the SDL window with this id, or null.
WindowRecord* FindWindowBySdlId(uint32_t id);
// The window an SDL event belongs to (its SDL window id); 0 for events of no window.
uint32_t EventWindowId(const SDL_Event& event);
// Queues a message at the end of the queue (PostMessage without the validity check).
void QueueMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// The menu overlay's hooks, called by window.cpp:
// every SDL event before it is translated; true when the overlay used it (it is then not turned
// into a message);
bool MenuOverlayHandleEvent(WindowRecord& window, const SDL_Event& event);
// just before the window's buffers are swapped (its GL context is current);
void MenuOverlayDraw(WindowRecord& window);
// when the window goes away.
void MenuOverlayDestroy(WindowRecord& window);

}  // namespace detail
}  // namespace platform
