// Top-level windows and their message queue, over SDL2.
//
// The engine's window code is written against a small Win32-shaped surface: a window has a window
// procedure, messages are queued and peeked, sent messages call the procedure at once. SDL events
// are read inside PeekMessage and turned into those messages (key, char, mouse, wheel, size,
// activate, close, paint, timer); posted messages and WM_QUIT share the same queue, in order.
//
// Geometry: the host window manager draws the frame, so the "window rectangle" is the client
// rectangle grown by the frame sizes that GetSystemMetrics reports (SDL's border sizes when the
// window manager tells them, else 0). A menu set with SetMenu is drawn over the client area by the
// menu overlay and takes no room (SM_CYMENU is 0).
//
// Live resizing: SDL reports a finished size only. When the user changes the size, the platform
// works out the dragged edge (width changed: right; height: bottom; both: bottom-right), sends
// WM_SIZING with the proposed outer rectangle, applies the rectangle the procedure wrote back, then
// sends WM_SIZE.
//
// Text: titles are engine text (code page 936, or 932 where the window says so: the debugger's
// Japanese titles) and converted at this edge. WM_CHAR carries one
// code-page-936 byte per message (a double-byte character arrives as two WM_CHAR).
//
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/win_types.h"

namespace platform {

using WindowProc = LRESULT (*)(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

struct WindowCreateParams {
  std::string title;       // engine text
  CodePage titleCodePage = CodePage::Gbk;
  uint32_t style = WS_OVERLAPPEDWINDOW;
  uint32_t exStyle = 0;
  int32_t x = CW_USEDEFAULT, y = CW_USEDEFAULT;  // outer rectangle, screen coordinates
  int32_t width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  WindowProc proc = nullptr;
  void* createParam = nullptr;  // handed over in CREATESTRUCT with WM_NCCREATE and WM_CREATE
  bool openGL = true;           // the window can carry an OpenGL 3.3 core context
};

// Creates the window (hidden unless the style has WS_VISIBLE) and sends WM_NCCREATE then
// WM_CREATE. A WM_NCCREATE answered with 0 or a WM_CREATE answered with -1 destroys it and gives
// null. Null also when SDL cannot make a window.
HWND CreateWindowEx(const WindowCreateParams& params);
// Sends WM_DESTROY, then destroys the SDL window. False for an unknown handle.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
namespace detail {
// Moves on with every window made or torn down (read through WindowListGeneration).
extern std::atomic<uint64_t> windowListGeneration;
}  // namespace detail
// A number that changes whenever a window is made or destroyed: an IsWindow answer kept with it
// holds until it moves. Read in place, as the renderer asks before every GL call.
inline uint64_t WindowListGeneration() {
  return detail::windowListGeneration.load(std::memory_order_acquire);
}

// --- the queue ---
LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Reads pending SDL events into the queue, then takes the first message (with `remove`).
// WM_PAINT for an invalid window and due WM_TIMER come only when nothing else is queued.
bool PeekMessage(MSG* msg, bool remove);
// Blocks up to `timeoutMs` for an SDL event or a due timer; false on timeout.
bool WaitMessage(uint32_t timeoutMs);
// The calls of WaitMessage so far in this process (a test counts the waits of a paused run).
uint64_t WaitMessageCount();
LRESULT DispatchMessage(const MSG& msg);
// Nothing to translate here (text input already arrives as WM_CHAR); returns false.
bool TranslateMessage(const MSG& msg);
// Default handling: WM_NCCREATE answers 1 (go on creating), WM_PAINT validates the window,
// WM_CLOSE destroys it; WM_SYSCOMMAND minimises, maximises, restores or closes; everything else
// answers 0.
LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// --- geometry and state ---
bool GetWindowRect(HWND hwnd, RECT* rect);  // outer rectangle, screen coordinates
bool GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height)
// Outer rectangle. `insertAfter` HWND_TOPMOST / HWND_NOTOPMOST sets or clears always-on-top.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);
bool ClientToScreen(HWND hwnd, POINT* point);
bool ScreenToClient(HWND hwnd, POINT* point);
int32_t GetSystemMetrics(int index);
uint32_t GetWindowStyle(HWND hwnd);
// WS_CAPTION / WS_THICKFRAME map to the window's border and resizability.
void SetWindowStyle(HWND hwnd, uint32_t style);
bool ShowWindow(HWND hwnd, int command);
bool UpdateWindow(HWND hwnd);  // sends WM_PAINT now when the window is invalid
bool IsIconic(HWND hwnd);
bool IsWindowVisible(HWND hwnd);
bool OpenIcon(HWND hwnd);      // restore from minimised
bool CloseWindow(HWND hwnd);   // minimise
bool SetWindowText(HWND hwnd, const std::string& engineText,
                   CodePage codePage = CodePage::Gbk);
// A title joined from texts of different code pages, each already converted: GetWindowTextUtf8
// gives it back as it is, GetWindowText in code page 936.
bool SetWindowTextUtf8(HWND hwnd, const std::string& utf8);
std::string GetWindowText(HWND hwnd);
// The title in UTF-8, converted from the code page it was given in.
std::string GetWindowTextUtf8(HWND hwnd);
// The whole window becomes invalid: a WM_PAINT will follow.
bool InvalidateRect(HWND hwnd);
bool ValidateRect(HWND hwnd);
// Paints the client area black (the window's own OpenGL context, cleared and swapped); like
// painting the update region, it leaves the window valid.
void PaintBlack(HWND hwnd);

// Desktop full screen on or off (the window covers its display; the desktop mode is kept unless
// a display mode was chosen with SetFullScreenDisplayMode).
bool SetFullScreen(HWND hwnd, bool on);
bool IsFullScreen(HWND hwnd);

// --- focus, activation ---
// Our window that has the keyboard focus, or null: the one whose last WM_ACTIVATE said active
// (focus changes arrive as events, so injected ones count).
HWND GetForegroundWindow();
HWND GetActiveWindow();
bool SetForegroundWindow(HWND hwnd);
HWND SetFocus(HWND hwnd);
uint32_t GetWindowProcessId(HWND hwnd);  // this process for our windows

// --- mouse ---
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();
bool GetCursorPos(POINT* point);  // screen coordinates
bool SetCursorPos(int32_t x, int32_t y);
// The pointer in the window's client coordinates, as the mouse messages made so far tell it
// (injected events count; nothing asks the display server, which may not tell a global
// position). False when the pointer is not over the window: it left it with no capture held, or
// has not come into it yet. With a capture the point may lie outside the client area.
bool GetCursorClientPos(HWND hwnd, POINT* point);
// Moves the pointer to a client point of the window; the position above follows at once.
bool SetCursorClientPos(HWND hwnd, int32_t x, int32_t y);
// The usual display counter: the cursor shows while the count is >= 0. Returns the new count.
int ShowCursor(bool show);
// The counter as it stands (0 at start).
int GetCursorDisplayCount();

// --- keyboard ---
// 256 entries, bit 0x80 set while the key is down, kept from the key messages this layer made.
bool GetKeyboardState(uint8_t state[256]);
bool SetKeyboardState(const uint8_t state[256]);
int16_t GetKeyState(uint32_t virtualKey);
// The key as the input has arrived so far (ahead of the messages still queued): bit 0x8000 while
// it is down.
int16_t GetAsyncKeyState(uint32_t virtualKey);
// Text input (IME) on or off for the window, and where its candidate box goes (client coords).
void SetTextInput(HWND hwnd, bool on);
void SetTextInputRect(HWND hwnd, const RECT& rect);
// The text the input method is composing (code page 936), empty when no composition is open.
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (lParam GCS_COMPSTR) at each change and
// WM_IME_ENDCOMPOSITION frame it; the committed text then arrives as WM_CHAR bytes.
std::string GetCompositionText();

// --- timers (WM_TIMER, id in wParam) ---
uint32_t SetTimer(HWND hwnd, uint32_t id, uint32_t periodMs);  // the id, 0 on failure
bool KillTimer(HWND hwnd, uint32_t id);
// The clock window timers go by, in milliseconds: the engine's time since start, or for tests a
// clock of their own that they step (a timer comes due when that clock passes its time; set it
// before the timers it should govern). Null puts the engine's clock back.
using TimerClock = uint64_t (*)();
void SetTimerClock(TimerClock clock);
// The time by that clock.
uint64_t GetTimerClockMs();

// --- OpenGL (windows made with openGL = true) ---
// The window's one context, made on first use: OpenGL 3.3 core from the driver, or, when the
// driver gives none, from one more attempt with the software rasteriser (LIBGL_ALWAYS_SOFTWARE=1
// for that attempt only; logged once to the debugger output). Makes it current.
bool MakeGLCurrent(HWND hwnd);
// The window's context came from the software retry.
bool IsGLContextSoftware(HWND hwnd);
// For tests: the next `count` context attempts fail as a driver's would.
void FailNextGLContextAttempts(int count);
void GetDrawableSize(HWND hwnd, int32_t* width, int32_t* height);
// Draws the menu overlay when it is shown, then swaps.
void SwapWindow(HWND hwnd);
// Vertical sync of the current context's swaps: 1 waits for the display, 0 does not. False when
// the driver refuses the interval.
bool SetSwapInterval(int interval);

// --- display modes ---
struct DisplayMode {
  uint32_t width = 0, height = 0, bitsPerPixel = 0;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};
std::vector<DisplayMode> ListDisplayModes();
DisplayMode GetDesktopDisplayMode();
// The mode a full-screen window uses; null pointer = keep the desktop mode. Applied at once to a
// window that is full screen now.
bool SetFullScreenDisplayMode(const DisplayMode* mode);

}  // namespace platform
