// SDL events to window messages. Input (keys, characters, mouse, wheel, composition, close) is
// queued in event order; the window-state messages (WM_SIZING, WM_SIZE, WM_ACTIVATE and the
// focus messages) are sent at once, as the window system sends them while it is being pumped.

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/codepage.h"
#include "platform/detail/window_keymap.h"
#include "platform/detail/window_state.h"
#include "platform/window.h"

namespace platform::detail {

namespace {

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

bool IsDown(const uint8_t* state, uint32_t vk) {
  return (state[vk] & kDown) != 0;
}
bool IsDown(uint32_t vk) {
  return IsDown(System().input, vk);
}

// A key goes down or up in a state array: its side (VK_LSHIFT...) and the generic key, which
// stays down while the other side is; a press that is no repeat flips a toggle key.
void ApplyKey(uint8_t* state, uint32_t vk, uint32_t sideVk, bool down, bool repeat) {
  auto set = [state](uint32_t k, bool on) {
    state[k] = on ? uint8_t(state[k] | kDown) : uint8_t(state[k] & ~kDown);
  };
  if (down && !repeat && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) {
    state[vk] ^= kToggled;
  }
  if (sideVk == 0) {
    set(vk, down);
    return;
  }
  set(sideVk, down);
  const uint32_t left = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
  set(vk, IsDown(state, left) || IsDown(state, left + 1));
}

// The mouse-message key flags from the key state.
WPARAM MouseKeyFlags() {
  WPARAM flags = 0;
  if (IsDown(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (IsDown(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (IsDown(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (IsDown(VK_SHIFT)) flags |= MK_SHIFT;
  if (IsDown(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

POINT WindowOrigin(const WindowRecord& w) {
  POINT p;
  SDL_GetWindowPosition(w.sdl, &p.x, &p.y);
  return p;
}

// The window that gets a mouse message: the capture window when there is one (with the point
// made relative to it), else the window under the mouse.
WindowRecord* MouseTarget(WindowRecord* eventWindow, int32_t* x, int32_t* y) {
  WindowRecord* capture = FindWindow(System().capture);
  if (!capture || capture == eventWindow) return eventWindow;
  if (eventWindow) {
    const POINT from = WindowOrigin(*eventWindow);
    const POINT to = WindowOrigin(*capture);
    *x += from.x - to.x;
    *y += from.y - to.y;
  }
  return capture;
}

// Where the pointer is, for GetCursorClientPos.
void NotePointer(WindowRecord* window, int32_t x, int32_t y) {
  System().mouseWindow = window;
  System().mousePosition = POINT{x, y};
}

void TranslateKey(WindowRecord& w, const SDL_KeyboardEvent& key) {
  const KeyInfo info = KeyFromSdl(key.keysym.scancode, key.keysym.sym, key.keysym.mod);
  if (info.vk == 0) return;
  const bool down = key.type == SDL_KEYDOWN;
  const bool wasDown = IsDown(info.sideVk != 0 ? info.sideVk : info.vk);

  // The state is changed before the message for a press and after it for a release, so that
  // "held while this happens" reads the same for both.
  if (down) ApplyKey(System().input, info.vk, info.sideVk, true, wasDown);
  const bool alt = IsDown(VK_MENU);
  const bool ctrl = IsDown(VK_CONTROL);
  // As on Windows: with Alt held (and not Ctrl, which makes it AltGr) or for F10, the key is a
  // system key.
  const bool systemKey = !ctrl && (alt || info.vk == VK_F10);
  uint32_t lParam = 1 | (info.scanCode << 16);
  if (info.extended) lParam |= 1u << 24;
  if (systemKey && alt) lParam |= 1u << 29;
  if (!down || wasDown || key.repeat != 0) lParam |= 1u << 30;
  if (!down) lParam |= 1u << 31;
  const uint32_t message =
      systemKey ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  QueueMessage(&w, message, info.vk, LPARAM(lParam));
  if (!down) ApplyKey(System().input, info.vk, info.sideVk, false, false);
}

void EndComposition(WindowRecord& w) {
  if (!System().composing) return;
  System().composing = false;
  System().compositionText.clear();
  QueueMessage(&w, WM_IME_ENDCOMPOSITION, 0, 0);
}

void TranslateText(WindowRecord& w, const char* utf8) {
  EndComposition(w);
  // Left Alt with a letter is a menu key on Windows, not typing (AltGr stays typing).
  if (IsDown(VK_LMENU) && !IsDown(VK_CONTROL)) return;
  for (unsigned char byte : FromUtf8(utf8, CodePage::Gbk)) QueueMessage(&w, WM_CHAR, byte, 0);
}

void TranslateEditing(WindowRecord& w, const char* utf8) {
  auto& system = System();
  if (utf8[0] != '\0') {
    if (!system.composing) {
      system.composing = true;
      QueueMessage(&w, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    // Every change of the composed text, as the input method reports it while one types.
    std::string text = FromUtf8(utf8, CodePage::Gbk);
    if (text != system.compositionText) {
      system.compositionText = std::move(text);
      QueueMessage(&w, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    }
  } else {
    EndComposition(w);
  }
}

void TranslateButton(WindowRecord* eventWindow, const SDL_MouseButtonEvent& button) {
  uint32_t vk = 0, downMessage = 0;
  switch (button.button) {
    case SDL_BUTTON_LEFT:
      vk = VK_LBUTTON;
      downMessage = WM_LBUTTONDOWN;
      break;
    case SDL_BUTTON_RIGHT:
      vk = VK_RBUTTON;
      downMessage = WM_RBUTTONDOWN;
      break;
    case SDL_BUTTON_MIDDLE:
      vk = VK_MBUTTON;
      downMessage = WM_MBUTTONDOWN;
      break;
    default:
      return;
  }
  const bool down = button.type == SDL_MOUSEBUTTONDOWN;
  ApplyKey(System().input, vk, 0, down, false);
  int32_t x = button.x, y = button.y;
  WindowRecord* target = MouseTarget(eventWindow, &x, &y);
  if (!target) return;
  NotePointer(target, x, y);
  // The button messages of one button follow each other: down, up (= down + 1).
  QueueMessage(target, down ? downMessage : downMessage + 1, MouseKeyFlags(), MAKELPARAM(x, y));
}

void TranslateMotion(WindowRecord* eventWindow, const SDL_MouseMotionEvent& motion) {
  int32_t x = motion.x, y = motion.y;
  WindowRecord* target = MouseTarget(eventWindow, &x, &y);
  if (!target) return;
  NotePointer(target, x, y);
  QueueMessage(target, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(x, y));
}

void TranslateWheel(WindowRecord* eventWindow, const SDL_MouseWheelEvent& wheel) {
  auto& system = System();
  double notches = wheel.preciseY != 0.0f ? double(wheel.preciseY) : double(wheel.y);
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  // Fractions of a notch add up: what the messages carry always equals the rounded total.
  system.wheelTotal += notches * WHEEL_DELTA;
  const int64_t total = std::llround(system.wheelTotal);
  const int64_t delta = total - system.wheelSent;
  if (delta == 0) return;
  system.wheelSent = total;
  int32_t x = wheel.mouseX, y = wheel.mouseY;
  WindowRecord* target = MouseTarget(eventWindow, &x, &y);
  if (!target) return;
  const POINT origin = WindowOrigin(*target);
  const WPARAM wParam = MAKEWPARAM(uint32_t(MouseKeyFlags()), uint32_t(uint16_t(int16_t(delta))));
  QueueMessage(target, WM_MOUSEWHEEL, wParam, MAKELPARAM(origin.x + x, origin.y + y));
}

// The user changed the size: SDL tells only the result. The edge that moved is worked out from
// the old size, WM_SIZING lets the window correct the rectangle, and the corrected one is applied
// before WM_SIZE.
void TranslateSizeChange(WindowRecord& w) {
  int width = 0, height = 0;
  SDL_GetWindowSize(w.sdl, &width, &height);
  if (w.minimized || (width == w.reportedWidth && height == w.reportedHeight)) return;
  const uint32_t flags = SDL_GetWindowFlags(w.sdl);
  const bool dragged =
      !w.fullScreen && (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) == 0;
  if (dragged) {
    const bool widthChanged = width != w.reportedWidth;
    const bool heightChanged = height != w.reportedHeight;
    const uint32_t edge = widthChanged && heightChanged ? WMSZ_BOTTOMRIGHT
                          : widthChanged                ? WMSZ_RIGHT
                                                        : WMSZ_BOTTOM;
    const POINT origin = WindowOrigin(w);
    const Frame frame = WindowFrame(w);
    const RECT proposed =
        OuterFromClient(RECT{origin.x, origin.y, origin.x + width, origin.y + height}, frame);
    RECT rect = proposed;
    SendMessage(&w, WM_SIZING, edge, reinterpret_cast<LPARAM>(&rect));
    if (!FindWindow(&w)) return;
    if (rect != proposed) {
      const RECT client = ClientFromOuter(rect, frame);
      if (client.left != origin.x || client.top != origin.y) {
        SDL_SetWindowPosition(w.sdl, client.left, client.top);
      }
      SDL_SetWindowSize(w.sdl, std::max(1, client.right - client.left),
                        std::max(1, client.bottom - client.top));
    }
  }
  ReportSize(w);
}

void TranslateWindowEvent(WindowRecord& w, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      TranslateSizeChange(w);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      EnterMinimized(w);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (w.minimized) {
        LeaveMinimized(w);
      } else {
        ReportSize(w, true);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (w.minimized) {
        LeaveMinimized(w);
      } else {
        ReportSize(w);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      w.active = true;
      SendMessage(&w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w.minimized ? 1 : 0), 0);
      if (FindWindow(&w)) SendMessage(&w, WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (w.active) {
        w.active = false;
        SendMessage(&w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, w.minimized ? 1 : 0), 0);
      }
      if (FindWindow(&w)) SendMessage(&w, WM_KILLFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_ENTER:
      // The position follows with the next motion; until then the last one known stands.
      if (!System().capture) System().mouseWindow = &w;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      // A held capture keeps reporting the pointer to this window.
      if (!System().capture && System().mouseWindow == &w) System().mouseWindow = nullptr;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      System().lastEventWasClose = true;
      QueueMessage(&w, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
      w.invalid = true;
      break;
    default:
      break;
  }
}


}  // namespace

// The window an event belongs to; 0 for events of no window.
uint32_t EventWindowId(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_TEXTEDITING:
      return event.edit.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    default:
      return 0;
  }
}

void TakeInputMessage(const MSG& msg) {
  uint8_t* state = System().keys;
  const uint32_t lParam = uint32_t(msg.lParam);
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const uint32_t vk = uint32_t(msg.wParam) & 0xFF;
      // The side of a modifier is in the message: Shift by its scan code, Ctrl and Alt by the
      // extended bit.
      const bool right = vk == VK_SHIFT ? ((lParam >> 16) & 0xFF) == 0x36 : (lParam >> 24) & 1;
      uint32_t sideVk = 0;
      if (vk == VK_SHIFT) sideVk = right ? VK_RSHIFT : VK_LSHIFT;
      if (vk == VK_CONTROL) sideVk = right ? VK_RCONTROL : VK_LCONTROL;
      if (vk == VK_MENU) sideVk = right ? VK_RMENU : VK_LMENU;
      const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      ApplyKey(state, vk, sideVk, down, (lParam >> 30) & 1);
      break;
    }
    case WM_LBUTTONDOWN:
      ApplyKey(state, VK_LBUTTON, 0, true, false);
      break;
    case WM_LBUTTONUP:
      ApplyKey(state, VK_LBUTTON, 0, false, false);
      break;
    case WM_RBUTTONDOWN:
      ApplyKey(state, VK_RBUTTON, 0, true, false);
      break;
    case WM_RBUTTONUP:
      ApplyKey(state, VK_RBUTTON, 0, false, false);
      break;
    case WM_MBUTTONDOWN:
      ApplyKey(state, VK_MBUTTON, 0, true, false);
      break;
    case WM_MBUTTONUP:
      ApplyKey(state, VK_MBUTTON, 0, false, false);
      break;
    default:
      break;
  }
}

void TranslateEvent(const SDL_Event& event) {
  auto& system = System();
  const bool afterClose = system.lastEventWasClose;
  system.lastEventWasClose = false;
  WindowRecord* w = FindWindowBySdlId(EventWindowId(event));
  if (w && MenuOverlayHandleEvent(*w, event)) return;
  // The overlay may have closed the window.
  if (w && !FindWindow(w)) return;

  switch (event.type) {
    case SDL_QUIT: {
      // The desktop's quit (its last window closed, or a signal): unless it follows a window's
      // own close request, the first window is asked to close, so that the game's closing runs.
      if (!afterClose && !system.windows.empty()) {
        QueueMessage(system.windows.front(), WM_CLOSE, 0, 0);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (w) TranslateWindowEvent(*w, event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (w) TranslateKey(*w, event.key);
      break;
    case SDL_TEXTINPUT:
      if (w) TranslateText(*w, event.text.text);
      break;
    case SDL_TEXTEDITING:
      if (w) TranslateEditing(*w, event.edit.text);
      break;
    case SDL_MOUSEMOTION:
      TranslateMotion(w, event.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(w, event.button);
      break;
    case SDL_MOUSEWHEEL:
      TranslateWheel(w, event.wheel);
      break;
    default:
      break;
  }
}

}  // namespace platform::detail
