// Window geometry over SDL2: frame sizes and system metrics, outer and client rectangles,
// placement, styles, the size messages, full screen and display modes.

#include <SDL.h>

#include <algorithm>

#include "platform/detail/window_state.h"
#include "platform/sdl_video.h"
#include "platform/window.h"

namespace platform {

namespace detail {

// Converts between SDL's view of a window, which knows only the client area, and the outer
// rectangles, styles and size messages that the window functions deal in. SystemFrame supplies the
// border sizes for both directions, and the handle-based functions look up the record through
// FindWindow first. Calls that change a size end in ReportSize, which compares with the size
// stored in the record and sends WM_SIZE, so the window procedure can run inside them. The
// full-screen functions share the mode kept in System(), and SDL's video part must be up before a
// display is asked about.
Frame SystemFrame() {
  const auto& windows = System().windows;
  // The list is in creation order, so walking it backwards finds the newest window with a caption.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (((*it)->style & WS_CAPTION) == 0) continue;
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL hands the borders back as top, left, bottom, right, while Frame is ordered left, top,
    // right, bottom. A failure ends the search with an empty frame; older windows are not tried.
    if (SDL_GetWindowBordersSize((*it)->sdl, &top, &left, &bottom, &right) != 0) return Frame{};
    // The metrics give one width for both sides (SM_CXFRAME), so the frame is kept symmetric.
    return Frame{left, top, left, bottom};
  }
  return Frame{};
}

// The sizes come from the newest captioned window, which need not be this one; only the choice
// between a frame and none depends on this window's style.
Frame WindowFrame(const WindowRecord& window) {
  return (window.style & WS_CAPTION) ? SystemFrame() : Frame{};
}

// With a frame of 4, 30, 4, 4, the client rectangle 104,130 to 744,610 becomes 100,100 to 748,614.
RECT OuterFromClient(const RECT& client, const Frame& frame) {
  return RECT{client.left - frame.left, client.top - frame.top, client.right + frame.right,
              client.bottom + frame.bottom};
}

// Undoes OuterFromClient for the same frame. Nothing is clamped, so an outer rectangle smaller
// than its frame gives a negative size, and callers must limit it before passing it to SDL.
RECT ClientFromOuter(const RECT& outer, const Frame& frame) {
  return RECT{outer.left + frame.left, outer.top + frame.top, outer.right - frame.right,
              outer.bottom - frame.bottom};
}

void ReportSize(WindowRecord& window, bool force) {
  // A minimised window reports its size when it is restored.
  if (window.minimized) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window.sdl, &width, &height);
  if (!force && width == window.reportedWidth && height == window.reportedHeight) return;
  // Stored before the message goes out, so that a nested ReportSize from the WM_SIZE handler finds
  // no change and does not send again.
  window.reportedWidth = width;
  window.reportedHeight = height;
  window.invalid = true;
  const uint32_t kind =
      (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
  // The handler may destroy the window, so a caller has to check FindWindow before it uses the
  // record again.
  SendMessage(&window, WM_SIZE, kind, MAKELPARAM(width, height));
}

void EnterMinimized(WindowRecord& window) {
  if (window.minimized) return;
  window.minimized = true;
  // With this cleared, a focus loss that SDL reports later does not send a second inactive
  // WM_ACTIVATE.
  window.active = false;
  SendMessage(&window, WM_SIZE, SIZE_MINIMIZED, 0);
  SendMessage(&window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
}

void LeaveMinimized(WindowRecord& window) {
  if (!window.minimized) return;
  // Must come before ReportSize, which returns at once for a minimised window. The report is
  // forced because the size is usually the same as before.
  window.minimized = false;
  window.invalid = true;
  ReportSize(window, true);
}

}  // namespace detail

namespace {

using detail::FindWindow;

// Gives the box around all displays that report bounds. A 1920x1080 display at 0,0 with a
// 1280x1024 one at -1280,0 gives x -1280, y 0, width 3200, height 1080. Without video or displays
// it stays all zero.
SDL_Rect VirtualScreen() {
  SDL_Rect all{0, 0, 0, 0};
  if (!detail::EnsureSdlVideo()) return all;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    if (all.w == 0 || all.h == 0) {
      all = bounds;
    } else {
      SDL_UnionRect(&all, &bounds, &all);
    }
  }
  return all;
}

// The display the most recent window is on, else the first.
int CurrentDisplay() {
  const auto& windows = detail::System().windows;
  if (windows.empty()) return 0;
  const int index = SDL_GetWindowDisplayIndex(windows.back()->sdl);
  return index < 0 ? 0 : index;
}

// The modes of the first display. A driver that lists no usable mode (the headless one lists an
// empty entry) still has the desktop mode, which is then the one mode offered.
std::vector<SDL_DisplayMode> SdlModes() {
  std::vector<SDL_DisplayMode> modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0 && m.format != 0) {
      modes.push_back(m);
    }
  }
  SDL_DisplayMode desktop;
  if (modes.empty() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) modes.push_back(desktop);
  return modes;
}

// The refresh rate is dropped, so SDL modes that differ only in it become equal here. The depth
// counts the bits in use: SDL_PIXELFORMAT_RGB888 gives 24 although it stores four bytes.
DisplayMode ToDisplayMode(const SDL_DisplayMode& m) {
  return DisplayMode{uint32_t(m.w), uint32_t(m.h), SDL_BITSPERPIXEL(m.format)};
}

// The first match wins; SDL lists higher refresh rates first among otherwise equal modes. When
// nothing matches, the output is left untouched.
bool FindSdlMode(const DisplayMode& mode, SDL_DisplayMode* found) {
  for (const SDL_DisplayMode& m : SdlModes()) {
    if (ToDisplayMode(m) == mode) {
      *found = m;
      return true;
    }
  }
  return false;
}

// Puts the window into full screen: the chosen display mode, or the desktop as it is.
bool ApplyFullScreen(WindowRecord& w) {
  const auto& mode = detail::System().fullScreenMode;
  if (mode) {
    SDL_DisplayMode sdlMode;
    if (!FindSdlMode(*mode, &sdlMode)) return false;
    // SDL keeps this mode with the window and uses it for real full screen, so it has to be set
    // before the switch below.
    if (SDL_SetWindowDisplayMode(w.sdl, &sdlMode) != 0) return false;
    return SDL_SetWindowFullscreen(w.sdl, SDL_WINDOW_FULLSCREEN) == 0;
  }
  return SDL_SetWindowFullscreen(w.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

}  // namespace

bool GetClientRect(HWND hwnd, RECT* rect) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  int width = 0, height = 0;
  // A minimised window succeeds with an empty rectangle instead of the size SDL still holds.
  if (!w->minimized) SDL_GetWindowSize(w->sdl, &width, &height);
  *rect = RECT{0, 0, width, height};
  return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  SDL_GetWindowSize(w->sdl, &width, &height);
  *rect = detail::OuterFromClient(RECT{x, y, x + width, y + height}, detail::WindowFrame(*w));
  return true;
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  // Position and size stay independent: the client width is the outer width less both borders
  // whatever x is, so arguments masked by SWP_NOMOVE or SWP_NOSIZE have no effect on the other
  // half.
  const RECT client =
      detail::ClientFromOuter(RECT{x, y, x + width, y + height}, detail::WindowFrame(*w));
  if ((flags & SWP_NOMOVE) == 0) SDL_SetWindowPosition(w->sdl, client.left, client.top);
  if ((flags & SWP_NOSIZE) == 0) {
    // SDL refuses sizes below 1, which a small outer size would give once the frame is taken off.
    SDL_SetWindowSize(w->sdl, std::max(1, client.right - client.left),
                      std::max(1, client.bottom - client.top));
  }
  // Only the two topmost handles act here; another insertAfter leaves the stacking as it is.
  if ((flags & SWP_NOZORDER) == 0) {
    if (insertAfter == HWND_TOPMOST) SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
    if (insertAfter == HWND_NOTOPMOST) SDL_SetWindowAlwaysOnTop(w->sdl, SDL_FALSE);
  }
  if (flags & SWP_SHOWWINDOW) {
    SDL_ShowWindow(w->sdl);
    w->invalid = true;
  }
  detail::ReportSize(*w);
  return true;
}

// SDL's window position is the client origin, so the frame plays no part here or in
// ScreenToClient.
bool ClientToScreen(HWND hwnd, POINT* point) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  point->x += x;
  point->y += y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* point) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  point->x -= x;
  point->y -= y;
  return true;
}

int32_t GetSystemMetrics(int index) {
  const detail::Frame frame = detail::SystemFrame();
  // The top border holds the caption and one frame edge: with top 30 and bottom 4 the caption is
  // 26, and SM_CYCAPTION plus SM_CYFRAME gives 30 again.
  const int32_t caption = frame.top - frame.bottom;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      SDL_DisplayMode mode;
      if (!detail::EnsureSdlVideo() || SDL_GetDesktopDisplayMode(CurrentDisplay(), &mode) != 0) {
        return 0;
      }
      return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    case SM_CYCAPTION:
      return caption;
    case SM_CXFIXEDFRAME:
    case SM_CXFRAME:
      return frame.left;
    case SM_CYFIXEDFRAME:
    case SM_CYFRAME:
      return frame.bottom;
    case SM_CYMENU:
      return 0;
    case SM_XVIRTUALSCREEN:
      // The origin is negative when a display lies left of or above the first one.
      return VirtualScreen().x;
    case SM_YVIRTUALSCREEN:
      return VirtualScreen().y;
    case SM_CXVIRTUALSCREEN:
      return VirtualScreen().w;
    case SM_CYVIRTUALSCREEN:
      return VirtualScreen().h;
    case SM_CXMAXTRACK:
      return VirtualScreen().w + 2 * frame.left;
    case SM_CYMAXTRACK:
      // Twice the frame plus the caption equals top plus bottom: 1080 + 8 + 26 = 1114 for borders
      // of 30 and 4.
      return VirtualScreen().h + 2 * frame.bottom + caption;
    default:
      return 0;
  }
}

uint32_t GetWindowStyle(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return 0;
  const uint32_t flags = SDL_GetWindowFlags(w->sdl);
  uint32_t style = w->style;
  if (flags & SDL_WINDOW_SHOWN) style |= WS_VISIBLE;
  // Either source is enough, since the record may know of a minimised state that the driver does
  // not report.
  if (w->minimized || (flags & SDL_WINDOW_MINIMIZED)) style |= WS_MINIMIZE;
  if (flags & SDL_WINDOW_MAXIMIZED) style |= WS_MAXIMIZE;
  return style;
}

void SetWindowStyle(HWND hwnd, uint32_t style) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return;
  // Visibility and the minimised / maximised states are changed through ShowWindow only.
  w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  SDL_SetWindowBordered(w->sdl, (style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(w->sdl, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

bool SetFullScreen(HWND hwnd, bool on) {
  WindowRecord* w = FindWindow(hwnd);
  if (!w) return false;
  if (on) {
    // Saved only on the way in; a second call while in full screen would otherwise overwrite the
    // windowed size with the full-screen one.
    if (!w->fullScreen) SDL_GetWindowSize(w->sdl, &w->windowedWidth, &w->windowedHeight);
    if (!ApplyFullScreen(*w)) return false;
    w->fullScreen = true;
  } else {
    if (!w->fullScreen) return true;
    if (SDL_SetWindowFullscreen(w->sdl, 0) != 0) return false;
    w->fullScreen = false;
    // Not every driver gives the window its old size back.
    if (w->windowedWidth > 0 && w->windowedHeight > 0) {
      SDL_SetWindowSize(w->sdl, w->windowedWidth, w->windowedHeight);
    }
  }
  w->invalid = true;
  detail::ReportSize(*w);
  return true;
}

bool IsFullScreen(HWND hwnd) {
  WindowRecord* w = FindWindow(hwnd);
  return w && w->fullScreen;
}

std::vector<DisplayMode> ListDisplayModes() {
  std::vector<DisplayMode> modes;
  if (!detail::EnsureSdlVideo()) return modes;
  // The list can hold equal entries, one for each refresh rate of a mode.
  for (const SDL_DisplayMode& m : SdlModes()) modes.push_back(ToDisplayMode(m));
  return modes;
}

DisplayMode GetDesktopDisplayMode() {
  SDL_DisplayMode m;
  if (!detail::EnsureSdlVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return DisplayMode{};
  return ToDisplayMode(m);
}

bool SetFullScreenDisplayMode(const DisplayMode* mode) {
  auto& system = detail::System();
  if (mode) {
    SDL_DisplayMode found;
    // Checked before anything is stored, so an unknown mode leaves the earlier choice in force.
    if (!detail::EnsureSdlVideo() || !FindSdlMode(*mode, &found)) return false;
    system.fullScreenMode = *mode;
  } else {
    system.fullScreenMode.reset();
  }
  bool ok = true;
  // A copy: the size messages may create or destroy windows.
  const std::vector<WindowRecord*> windows = system.windows;
  for (WindowRecord* w : windows) {
    // A size message sent for an earlier window may have destroyed this one, so each pointer from
    // the copy is checked before use.
    if (!FindWindow(w) || !w->fullScreen) continue;
    // The call stands left of && so that one failure does not keep the remaining windows from
    // being switched. The new mode stays stored even when the result is false.
    ok = ApplyFullScreen(*w) && ok;
    if (FindWindow(w)) detail::ReportSize(*w);
  }
  return ok;
}

}  // namespace platform
