// Top-level windows over SDL2: creation and destruction, the message queue and its pump,
// timers, painting, focus, mouse capture and cursor, and the key-state array. Geometry and full
// screen live in detail/window_geometry.cpp, the SDL event translation in
// detail/window_translate.cpp.

#include "platform/window.h"

#include <atomic>

#include <SDL.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/debugger_output.h"
#include "platform/detail/window_state.h"
#include "platform/sdl_video.h"

namespace platform {

namespace detail {

// Starts at 1, so a cached value of 0 does not match the first real generation. CreateWindowEx and
// TearDown add one after changing the window list, and the release half of that addition pairs
// with the acquire load in WindowListGeneration.
std::atomic<uint64_t> windowListGeneration{1};

WindowSystem& System() {
  static WindowSystem system;
  return system;
}

// The cast keeps the low 32 bits, so message times wrap to 0 after about 49.7 days; compare two of
// them by unsigned subtraction.
uint32_t MessageTime() {
  return uint32_t(MillisecondsSinceStart());
}

// Looks the pointer up in the live list and compares addresses only, without reading through the
// handle. That is why a handle to a window already freed may be passed here, and why the functions
// that take an HWND start with this call.
WindowRecord* FindWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  const auto& windows = System().windows;
  return std::find(windows.begin(), windows.end(), hwnd) != windows.end() ? hwnd : nullptr;
}

// SDL gives no window the id 0, so 0 answers null without a search.
WindowRecord* FindWindowBySdlId(uint32_t id) {
  if (id == 0) return nullptr;
  for (WindowRecord* w : System().windows) {
    if (w->sdlId == id) return w;
  }
  return nullptr;
}

// Appends without checking the handle: WM_QUIT is queued with a null window, and PostMessage does
// its own check beforehand.
void QueueMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  System().queue.push_back(MSG{hwnd, message, wParam, lParam, MessageTime()});
}

}  // namespace detail

namespace {

using detail::FindWindow;
using detail::System;

constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;
constexpr uint32_t kMinimumTimerPeriodMs = 10;

// Runs the procedure at once, on the caller's stack. The procedure may destroy the window, so a
// caller that still needs `w` afterwards must look it up again with FindWindow.
LRESULT CallProc(WindowRecord* w, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (w->proc) return w->proc(w, message, wParam, lParam);
  return DefWindowProc(w, message, wParam, lParam);
}

// Settings for every OpenGL window: 3.3 core, double-buffered, 8-bit RGBA, 24-bit depth.
void SetGLAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
}

// SDL unloads the GL library with the last OpenGL window; the driver then leaves behind memory
// it can no longer free. One extra load for the life of the process keeps it in place.
void KeepGLLibraryLoaded() {
  // The static's initialiser runs on the first call only; a load that fails is not tried again.
  static bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)loaded;
}

bool IsShown(const WindowRecord& w) {
  return (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_SHOWN) != 0;
}

// Takes the window out of the live list and frees everything it holds, without messages.
void TearDown(WindowRecord* w) {
  auto& system = System();
  // The record leaves the list before anything is freed, so lookups stop finding it. Its timers
  // and queued messages go too, or PeekMessage would hand out a handle to freed memory.
  std::erase(system.windows, w);
  detail::windowListGeneration.fetch_add(1, std::memory_order_acq_rel);
  std::erase_if(system.timers, [w](const detail::WindowTimer& t) { return t.hwnd == w; });
  std::erase_if(system.queue, [w](const MSG& m) { return m.hwnd == w; });
  // The capture and the mouse window hold raw pointers to the record and must be cleared before it
  // is deleted.
  if (system.capture == w) ReleaseCapture();
  if (system.mouseWindow == w) system.mouseWindow = nullptr;
  if (w->glContext) {
    // A context is released from the thread before it is deleted, and deleted while its SDL window
    // still exists.
    if (SDL_GL_GetCurrentContext() == w->glContext) SDL_GL_MakeCurrent(w->sdl, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(w->glContext));
  }
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  delete w;
}

// Reads every pending SDL event into the queue. (SDL_PollEvent would stop early at the marker
// that SDL_WaitEventTimeout leaves in the event queue.)
void ReadEvents() {
  // A program may pump messages before it has made a window. Reading events does not start SDL
  // video by itself.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    detail::TranslateEvent(event);
  }
}

// The first window that waits for WM_PAINT, or null.
WindowRecord* WindowToPaint() {
  for (WindowRecord* w : System().windows) {
    if (w->invalid && !w->minimized && IsShown(*w)) return w;
  }
  return nullptr;
}

TimerClock& TimerClockSlot() {
  static TimerClock clock = nullptr;
  return clock;
}

// The time window timers go by: the test's clock when one is set.
uint64_t TimerNow() {
  const TimerClock clock = TimerClockSlot();
  return clock ? clock() : MillisecondsSinceStart();
}

// Picks the timer that has been due longest; on a tie the earlier entry in the list wins. With now
// = 100 and due times 90, 80, 80 and 120 it gives the second entry. The pointer is into the timer
// list, so use it before that list changes.
detail::WindowTimer* DueTimer(uint64_t now) {
  detail::WindowTimer* best = nullptr;
  for (auto& t : System().timers) {
    if (t.dueMs <= now && (!best || t.dueMs < best->dueMs)) best = &t;
  }
  return best;
}

}  // namespace

// --- creation and destruction ---

HWND CreateWindowEx(const WindowCreateParams& params) {
  if (!detail::EnsureSdlVideo()) return nullptr;

  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (params.openGL) {
    KeepGLLibraryLoaded();
    SetGLAttributes();
    flags |= SDL_WINDOW_OPENGL;
  }
  if (params.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  if ((params.style & WS_CAPTION) == 0) flags |= SDL_WINDOW_BORDERLESS;
  if (params.exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;

  // The given rectangle is the outer one; SDL places and sizes the client area.
  const detail::Frame frame = (params.style & WS_CAPTION) ? detail::SystemFrame() : detail::Frame{};
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  // A position counts only when both coordinates are given; one CW_USEDEFAULT leaves the placement
  // to SDL. The same rule holds for the size below.
  if (params.x != CW_USEDEFAULT && params.y != CW_USEDEFAULT) {
    x = params.x + frame.left;
    y = params.y + frame.top;
  }
  int width = kDefaultWidth, height = kDefaultHeight;
  if (params.width != CW_USEDEFAULT && params.height != CW_USEDEFAULT) {
    // With a frame of left 1, top 30, right 1 and bottom 1, an outer 800 x 600 at (100, 100)
    // becomes a client area of 798 x 569 at (101, 130). The floor of 1 covers a rectangle smaller
    // than its own frame. The default 640 x 480 is already a client size.
    width = std::max(1, params.width - frame.left - frame.right);
    height = std::max(1, params.height - frame.top - frame.bottom);
  }

  // The offscreen driver's GL surface keeps the size its window was made with (SDL 2 does not
  // resize it), so a window that grew later would draw past its surface and lose its top rows.
  // There a GL window is made at least as large as the screen and then given its size: it can
  // grow to the screen's size within its surface.
  int makeWidth = width, makeHeight = height;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool offscreenGL =
      (flags & SDL_WINDOW_OPENGL) != 0 && driver != nullptr && std::strcmp(driver, "offscreen") == 0;
  SDL_DisplayMode desktop;
  if (offscreenGL && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    // For a desktop of 1920 x 1080 and a wanted size of 800 x 600, the window is made at 1920 x
    // 1080 and SDL_SetWindowSize then brings it down to 800 x 600.
    makeWidth = std::max(width, desktop.w);
    makeHeight = std::max(height, desktop.h);
  }
  SDL_Window* sdl = SDL_CreateWindow(ToUtf8(params.title, params.titleCodePage).c_str(), x, y, makeWidth, makeHeight, flags);
  if (!sdl) return nullptr;
  if (makeWidth != width || makeHeight != height) SDL_SetWindowSize(sdl, width, height);

  auto* w = new WindowRecord;
  w->sdl = sdl;
  w->sdlId = SDL_GetWindowID(sdl);
  // The show, minimise and maximise bits are requests for creation, not lasting style: they are
  // taken out here and acted on at the end through ShowWindow.
  w->style = params.style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w->exStyle = params.exStyle;
  w->title = params.title;
  w->titleCodePage = params.titleCodePage;
  w->proc = params.proc;
  // Asks SDL for the size it really gave, which may differ from the one requested.
  SDL_GetWindowSize(sdl, &w->reportedWidth, &w->reportedHeight);
  // The window is listed before WM_NCCREATE goes out, so its procedure can already use the handle
  // with the other functions here.
  System().windows.push_back(w);
  detail::windowListGeneration.fetch_add(1, std::memory_order_acq_rel);

  CREATESTRUCT create;
  create.createParam = params.createParam;
  create.x = params.x;
  create.y = params.y;
  create.width = params.width;
  create.height = params.height;
  create.style = params.style;
  create.exStyle = params.exStyle;
  // A refusal at this stage frees the window without WM_DESTROY, while a -1 from WM_CREATE goes
  // through DestroyWindow and does send it. The lookup comes first because the procedure may have
  // destroyed the window itself, and a second TearDown would free it twice.
  if (CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
    if (FindWindow(w)) TearDown(w);
    return nullptr;
  }
  if (!FindWindow(w)) return nullptr;
  if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  if (!FindWindow(w)) return nullptr;
  detail::ReportSize(*w, true);
  if (!FindWindow(w)) return nullptr;
  // The minimise and maximise bits count only together with WS_VISIBLE; when both are set,
  // maximise wins because it is tested last.
  if (params.style & WS_VISIBLE) {
    int command = SW_SHOW;
    if (params.style & WS_MINIMIZE) command = SW_SHOWMINIMIZED;
    if (params.style & WS_MAXIMIZE) command = SW_SHOWMAXIMIZED;
    ShowWindow(w, command);
  }
  // Showing can run the window procedure, so the handle is looked up once more and null is given
  // if the window is gone.
  return FindWindow(w);
}

bool DestroyWindow(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w || w->destroyed) return false;
  // Set before WM_DESTROY so that a DestroyWindow call from inside the handler returns false
  // instead of freeing the record under this one. The window is still listed during the message,
  // so the handler can use it normally.
  w->destroyed = true;
  CallProc(w, WM_DESTROY, 0, 0);
  // Both calls take the record, so they must come before TearDown deletes it.
  detail::MenuOverlayDestroy(*w);
  detail::ToolWindowDestroy(*w);
  TearDown(w);
  return true;
}

bool IsWindow(HWND hwnd) {
  return FindWindow(hwnd) != nullptr;
}

// --- the queue ---

LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* w = FindWindow(hwnd);
  return w ? CallProc(w, message, wParam, lParam) : 0;
}

// A null handle is accepted: the message is queued for no window, and DispatchMessage answers 0
// for it, so the message loop has to handle it itself.
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !FindWindow(hwnd)) return false;
  detail::QueueMessage(hwnd, message, wParam, lParam);
  return true;
}

void PostQuitMessage(int exitCode) {
  // The code passes through uint32_t, so -1 arrives as 0xFFFFFFFF without sign extension, and a
  // cast back to int restores it. Messages queued earlier are still delivered before the quit.
  detail::QueueMessage(nullptr, WM_QUIT, WPARAM(uint32_t(exitCode)), 0);
}

// Tries three sources in order: the queue, an invalid window, a due timer. Paint and timer
// messages are made on the spot and never stored.
bool PeekMessage(MSG* msg, bool remove) {
  ReadEvents();
  auto& system = System();
  if (!system.queue.empty()) {
    *msg = system.queue.front();
    if (remove) {
      system.queue.pop_front();
      // Runs only when a message leaves the queue, so looking at the same input message repeatedly
      // does not take it more than once.
      detail::TakeInputMessage(*msg);
    }
    return true;
  }
  if (WindowRecord* w = WindowToPaint()) {
    *msg = MSG{w, WM_PAINT, 0, 0, detail::MessageTime()};
    return true;
  }
  const uint64_t now = TimerNow();
  // With a period of 100 due at 1000 and a removing call at 1350, one message comes out and the
  // next is due at 1450. Without `remove` the timer stays due and is reported again. The message
  // time is from the timer clock, unlike that of queued messages.
  if (detail::WindowTimer* t = DueTimer(now)) {
    *msg = MSG{t->hwnd, WM_TIMER, t->id, 0, uint32_t(now)};
    // One message however late the timer is: the next one is a full period from now.
    if (remove) t->dueMs = now + t->periodMs;
    return true;
  }
  return false;
}

namespace {
// Relaxed order is enough, as the count guards no other data.
std::atomic<uint64_t> g_waitMessageCalls{0};
}  // namespace

uint64_t WaitMessageCount() {
  return g_waitMessageCalls.load(std::memory_order_relaxed);
}

bool WaitMessage(uint32_t timeoutMs) {
  g_waitMessageCalls.fetch_add(1, std::memory_order_relaxed);
  auto& system = System();
  // Work already at hand ends the wait before it starts. True means something may be ready, not
  // that a message is certain: an SDL event is not checked for having produced one, so the caller
  // still has to peek.
  if (!system.queue.empty() || WindowToPaint()) return true;
  const uint64_t deadline = MillisecondsSinceStart() + timeoutMs;
  // SDL may come back a little before the time asked for: wait again until a timer is due.
  for (;;) {
    const uint64_t now = MillisecondsSinceStart();
    // Tested before the deadline, so a timer due exactly at the timeout still gives true. It also
    // ensures that with the engine's clock every remaining due time lies after `now`, so the
    // subtraction below cannot wrap.
    if (DueTimer(TimerNow())) return true;
    if (now >= deadline) return false;
    uint64_t wait = deadline - now;
    // A test's clock moves only when the test steps it: its timers shorten no real wait.
    if (TimerClockSlot() == nullptr) {
      // At time 1000 with a timeout of 50 and a timer due at 1020, the wait is 20, and the next
      // round finds the timer due.
      for (const auto& t : system.timers) wait = std::min(wait, t.dueMs - now);
    }
    SDL_Event event;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
      SleepMilliseconds(uint32_t(wait));
    } else if (SDL_WaitEventTimeout(&event, int(wait)) == 1) {
      // The event is read into the queue now, in its turn.
      detail::TranslateEvent(event);
      ReadEvents();
      return true;
    }
  }
}

LRESULT DispatchMessage(const MSG& msg) {
  // The window may have been destroyed between the peek and the dispatch; the message is then
  // dropped with 0.
  WindowRecord* w = FindWindow(msg.hwnd);
  return w ? CallProc(w, msg.message, msg.wParam, msg.lParam) : 0;
}

bool TranslateMessage(const MSG&) {
  return false;
}

LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return 1;  // go on creating
    case WM_CLOSE:
      // The record is freed by this call, so nothing may touch `w` after it.
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      // What painting with nothing to draw does: the window is valid again.
      w->invalid = false;
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the comparison, as Win32 keeps them for its own
      // use: 0xF012 is treated as 0xF010.
      switch (uint32_t(wParam) & 0xFFF0) {
        case SC_MINIMIZE:
          CloseWindow(hwnd);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_SHOWMAXIMIZED);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        case SC_CLOSE:
          // Goes through WM_CLOSE and not straight to DestroyWindow, so the window's own procedure
          // can decide to stay open.
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

// --- state ---

bool ShowWindow(HWND hwnd, int command) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  const bool wasVisible = IsShown(*w);
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(w->sdl);
      return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      SDL_ShowWindow(w->sdl);
      SDL_MinimizeWindow(w->sdl);
      // The minimised state is entered here without waiting for SDL's event, so IsIconic and
      // WindowToPaint follow at once.
      detail::EnterMinimized(*w);
      return wasVisible;
    case SW_SHOWMAXIMIZED:
      SDL_ShowWindow(w->sdl);
      SDL_MaximizeWindow(w->sdl);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      SDL_ShowWindow(w->sdl);
      SDL_RestoreWindow(w->sdl);
      break;
    default:
      SDL_ShowWindow(w->sdl);
      break;
  }
  if (!FindWindow(w)) return wasVisible;
  w->invalid = true;
  // A plain SW_SHOW does not end the minimised state; the other commands that get this far do.
  if (w->minimized && command != SW_SHOW) {
    detail::LeaveMinimized(*w);
  } else {
    detail::ReportSize(*w);
  }
  return wasVisible;
}

bool UpdateWindow(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  // Calls the procedure directly, past the queue, and does not clear the flag: the WM_PAINT
  // handler has to validate the window.
  if (w->invalid) CallProc(w, WM_PAINT, 0, 0);
  return true;
}

bool IsIconic(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  // Either sign is enough: the record's own flag, set as soon as the window is minimised from
  // here, or the one SDL reports.
  return w && (w->minimized || (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0);
}

bool IsWindowVisible(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  return w && IsShown(*w);
}

bool OpenIcon(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  SDL_RestoreWindow(w->sdl);
  if (w->minimized) detail::LeaveMinimized(*w);
  return true;
}

bool CloseWindow(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  SDL_MinimizeWindow(w->sdl);
  detail::EnterMinimized(*w);
  return true;
}

bool SetWindowText(HWND hwnd, const std::string& engineText, CodePage codePage) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  // The text is kept in its own code page and converted only for SDL, so GetWindowText can return
  // the same bytes.
  w->title = engineText;
  w->titleCodePage = codePage;
  w->titleUtf8 = false;
  SDL_SetWindowTitle(w->sdl, ToUtf8(engineText, codePage).c_str());
  return true;
}

bool SetWindowTextUtf8(HWND hwnd, const std::string& utf8) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  w->title = utf8;
  w->titleUtf8 = true;
  SDL_SetWindowTitle(w->sdl, utf8.c_str());
  return true;
}

std::string GetWindowTextUtf8(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return std::string();
  return w->titleUtf8 ? w->title : ToUtf8(w->title, w->titleCodePage);
}

std::string GetWindowText(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return std::string();
  // Only a title set as UTF-8 is converted. Engine text comes back in the code page it was set
  // with, so a code page 932 title is not turned into 936.
  return w->titleUtf8 ? FromUtf8(w->title, CodePage::Gbk) : w->title;
}

bool InvalidateRect(HWND hwnd) {
  if (!hwnd) {
    for (WindowRecord* w : System().windows) w->invalid = true;
    return true;
  }
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  w->invalid = true;
  return true;
}

bool ValidateRect(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  w->invalid = false;
  return true;
}

void PaintBlack(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return;
  // Stands in for painting the update region with a black brush: the window is valid after it.
  w->invalid = false;
  // Leaves this window's context current, with the viewport and clear colour changed.
  if (!MakeGLCurrent(hwnd)) return;
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(w->sdl, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SwapWindow(hwnd);
}

// --- focus ---

HWND GetForegroundWindow() {
  for (WindowRecord* w : System().windows) {
    if (w->active && !w->minimized) return w;
  }
  return nullptr;
}

HWND GetActiveWindow() {
  return GetForegroundWindow();
}

bool SetForegroundWindow(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  SDL_RaiseWindow(w->sdl);
  return true;
}

HWND SetFocus(HWND hwnd) {
  HWND previous = GetForegroundWindow();
  // Only asks SDL for the focus; `active` is not changed here, so GetForegroundWindow may go on
  // giving the previous window until the focus event is read.
  if (WindowRecord* w = FindWindow(hwnd)) SDL_SetWindowInputFocus(w->sdl);
  return previous;
}

uint32_t GetWindowProcessId(HWND hwnd) {
  return FindWindow(hwnd) ? uint32_t(getpid()) : 0;
}

// --- mouse ---

HWND SetCapture(HWND hwnd) {
  auto& system = System();
  HWND previous = system.capture;
  // A null or unknown handle leaves the present capture in place; ReleaseCapture is the way to end
  // it.
  if (!FindWindow(hwnd)) return previous;
  system.capture = hwnd;
  SDL_CaptureMouse(SDL_TRUE);
  return previous;
}

bool ReleaseCapture() {
  auto& system = System();
  if (system.capture) SDL_CaptureMouse(SDL_FALSE);
  system.capture = nullptr;
  return true;
}

HWND GetCapture() {
  return System().capture;
}

bool GetCursorPos(POINT* point) {
  if (!detail::EnsureSdlVideo()) return false;
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  *point = POINT{x, y};
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
  if (!detail::EnsureSdlVideo()) return false;
  return SDL_WarpMouseGlobal(x, y) == 0;
}

bool GetCursorClientPos(HWND hwnd, POINT* point) {
  auto& system = System();
  if (!point || !FindWindow(hwnd) || system.mouseWindow != hwnd) return false;
  *point = system.mousePosition;
  return true;
}

bool SetCursorClientPos(HWND hwnd, int32_t x, int32_t y) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  SDL_WarpMouseInWindow(w->sdl, x, y);
  auto& system = System();
  // Recorded here without waiting for SDL's motion event, so GetCursorClientPos gives the new
  // point straight away.
  system.mouseWindow = w;
  system.mousePosition = POINT{x, y};
  return true;
}

int GetCursorDisplayCount() {
  return System().cursorCount;
}

int ShowCursor(bool show) {
  auto& system = System();
  // Calls nest: from 0, two hides give -2, one show gives -1 with the cursor still hidden, and a
  // second show gives 0 and brings it back. The count moves even when SDL video cannot start.
  system.cursorCount += show ? 1 : -1;
  if (detail::EnsureSdlVideo()) SDL_ShowCursor(system.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return system.cursorCount;
}

// --- keyboard ---

bool GetKeyboardState(uint8_t state[256]) {
  std::memcpy(state, System().keys, 256);
  return true;
}

bool SetKeyboardState(const uint8_t state[256]) {
  // The input side follows too: a key the window code cleared counts as up from now on.
  std::memcpy(System().keys, state, 256);
  std::memcpy(System().input, state, 256);
  return true;
}

int16_t GetAsyncKeyState(uint32_t virtualKey) {
  if (virtualKey > 0xFF) return 0;
  // Only the down bit is passed on; GetKeyState also gives the low bit.
  return int16_t((System().input[virtualKey] & 0x80) ? 0x8000 : 0);
}

int16_t GetKeyState(uint32_t virtualKey) {
  if (virtualKey > 0xFF) return 0;
  const uint8_t v = System().keys[virtualKey];
  // A stored 0x81 gives 0x8001. As int16_t the down bit is the sign, so a negative result means
  // the key is down.
  return int16_t(((v & 0x80) ? 0x8000 : 0) | (v & 0x01));
}

void SetTextInput(HWND hwnd, bool on) {
  // The handle is only checked: SDL 2 has one text input state for the whole program, not one per
  // window.
  if (!FindWindow(hwnd)) return;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

std::string GetCompositionText() {
  return System().compositionText;
}

void SetTextInputRect(HWND hwnd, const RECT& rect) {
  if (!FindWindow(hwnd)) return;
  // SDL wants a size where RECT has edges: left 10 and right 110 become x 10 and width 100.
  SDL_Rect r{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  SDL_SetTextInputRect(&r);
}

// --- timers ---

uint32_t SetTimer(HWND hwnd, uint32_t id, uint32_t periodMs) {
  if (!FindWindow(hwnd)) return 0;
  // Shorter periods, 0 included, are raised to 10 ms.
  periodMs = std::max(periodMs, kMinimumTimerPeriodMs);
  const uint64_t due = TimerNow() + periodMs;
  for (auto& t : System().timers) {
    // A window and an id name one timer: setting it again changes the period and restarts the
    // countdown instead of adding a second one.
    if (t.hwnd == hwnd && t.id == id) {
      t.periodMs = periodMs;
      t.dueMs = due;
      return id;
    }
  }
  System().timers.push_back(detail::WindowTimer{hwnd, id, periodMs, due});
  return id;
}

void SetTimerClock(TimerClock clock) {
  TimerClockSlot() = clock;
}

uint64_t GetTimerClockMs() {
  return TimerNow();
}

// Takes effect at once, since PeekMessage makes WM_TIMER from this list and leaves none waiting in
// the queue.
bool KillTimer(HWND hwnd, uint32_t id) {
  auto& timers = System().timers;
  const auto removed = std::erase_if(
      timers, [&](const detail::WindowTimer& t) { return t.hwnd == hwnd && t.id == id; });
  return removed != 0;
}

// --- OpenGL ---

namespace {

int g_failing_gl_attempts = 0;

void* CreateGLContextAttempt(WindowRecord* w) {
  // The driver attempt and the software attempt each use up one count: with 1 the software attempt
  // is still really made, with 2 a single MakeGLCurrent call fails outright.
  if (g_failing_gl_attempts > 0) {
    --g_failing_gl_attempts;
    return nullptr;
  }
  SetGLAttributes();
  return SDL_GL_CreateContext(w->sdl);
}

// One attempt with the driver's software rasteriser asked for, the environment put back after.
void* CreateSoftwareGLContext(WindowRecord* w) {
  const char* previous = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Copied before setenv, which may invalidate the pointer getenv gave; afterwards `previous` only
  // tells whether the variable was set, so that an unset one is removed again and not left empty.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  void* context = CreateGLContextAttempt(w);
  if (previous != nullptr) {
    setenv("LIBGL_ALWAYS_SOFTWARE", saved.c_str(), 1);
  } else {
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
  }
  // One line for the whole process: it tells the outcome of the first software attempt, and later
  // ones log nothing.
  static bool logged = false;
  if (!logged) {
    logged = true;
    WriteDebuggerOutput(context != nullptr
                            ? "OpenGL: no 3.3 core context from the driver; using the software "
                              "rasteriser"
                            : "OpenGL: no 3.3 core context, neither from the driver nor from the "
                              "software rasteriser");
  }
  return context;
}

}  // namespace

void FailNextGLContextAttempts(int count) {
  g_failing_gl_attempts = count;
}

bool MakeGLCurrent(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w || (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_OPENGL) == 0) return false;
  // The context is kept in the record until TearDown. A failure is not remembered, so the next
  // call goes through both attempts again.
  if (!w->glContext) {
    // The driver first, then once more with the software rasteriser (as WARP follows hardware).
    w->glContext = CreateGLContextAttempt(w);
    w->glSoftware = false;
    if (!w->glContext) {
      w->glContext = CreateSoftwareGLContext(w);
      w->glSoftware = w->glContext != nullptr;
    }
    if (!w->glContext) return false;
  }
  return SDL_GL_MakeCurrent(w->sdl, static_cast<SDL_GLContext>(w->glContext)) == 0;
}

bool IsGLContextSoftware(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  return w != nullptr && w->glContext != nullptr && w->glSoftware;
}

void GetDrawableSize(HWND hwnd, int32_t* width, int32_t* height) {
  // An unknown window gives 0 x 0. The size is in pixels, which on a high-density display can be
  // larger than the window size.
  int w = 0, h = 0;
  if (WindowRecord* record = FindWindow(hwnd)) SDL_GL_GetDrawableSize(record->sdl, &w, &h);
  *width = w;
  *height = h;
}

void SwapWindow(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return;
  detail::MenuOverlayDraw(*w);
  SDL_GL_SwapWindow(w->sdl);
}

}  // namespace platform
