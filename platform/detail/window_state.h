// The process-wide state behind the window functions (live windows, the message queue, timers,
// the key-state array, capture, cursor counter) and the helpers that the window source files
// share. Platform-internal; main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/window_internal.h"
#include "platform/window.h"

namespace platform::detail {

struct WindowTimer {
  HWND hwnd = nullptr;
  uint32_t id = 0;
  uint32_t periodMs = 0;
  uint64_t dueMs = 0;
};

struct WindowSystem {
  std::vector<WindowRecord*> windows;  // live windows in creation order
  std::deque<MSG> queue;
  std::vector<WindowTimer> timers;
  // Key states (bit 0x80 down, bit 0x01 toggled) as the window code sees them: changed as key
  // and button messages are taken from the queue, so that a message is handled with the state
  // of its own time (Alt still down for the Alt+Enter that is taken after Alt was let go).
  uint8_t keys[256] = {};
  // The same as the input arrives; it decides Alt combinations and the mouse-message flags.
  uint8_t input[256] = {};
  HWND capture = nullptr;
  int cursorCount = 0;
  // The window the pointer is over (the capture window while there is one) and the pointer's
  // client position there, from the mouse events translated so far; null when unknown.
  HWND mouseWindow = nullptr;
  POINT mousePosition{};
  // Wheel travel in 1/120 notches: everything SDL reported, and what messages carried so far.
  double wheelTotal = 0;
  int64_t wheelSent = 0;
  // A text composition is open (between WM_IME_STARTCOMPOSITION and WM_IME_ENDCOMPOSITION).
  bool composing = false;
  // What the input method is composing now (code page 936 bytes), empty outside a composition.
  std::string compositionText;
  // The event translated last was a window's close request (the desktop's quit that follows
  // it asks for nothing more).
  bool lastEventWasClose = false;
  std::optional<DisplayMode> fullScreenMode;
};

WindowSystem& System();

// The frame around a bordered window's client area, in pixels.
struct Frame {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The frame that GetSystemMetrics reports (SDL's border sizes of the most recent bordered
// window, when the window manager tells them; else none).
Frame SystemFrame();
// The frame of this window: the system frame when it has a caption, none otherwise.
Frame WindowFrame(const WindowRecord& window);
RECT OuterFromClient(const RECT& client, const Frame& frame);
RECT ClientFromOuter(const RECT& outer, const Frame& frame);

// Compares SDL's client size with the size last reported; when it changed, remembers it,
// invalidates the window and sends WM_SIZE. `force` sends WM_SIZE even when unchanged.
void ReportSize(WindowRecord& window, bool force = false);
// The window became minimised: WM_SIZE SIZE_MINIMIZED, then WM_ACTIVATE inactive (minimised).
void EnterMinimized(WindowRecord& window);
// The window left the minimised state: WM_SIZE with its size.
void LeaveMinimized(WindowRecord& window);

// Milliseconds of the engine's time source, as a message time.
uint32_t MessageTime();

// Turns one SDL event into messages (queued or, for the window-state messages, sent).
void TranslateEvent(const SDL_Event& event);
// A key or mouse-button message is taken from the queue: the key state follows it.
void TakeInputMessage(const MSG& msg);

}  // namespace platform::detail
