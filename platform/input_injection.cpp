/*
 * Feeds synthetic keyboard, text, mouse and window events into SDL's own event queue, so the
 * program's normal event loop receives them like real input. The event functions turn the window
 * handle into an SDL window id, fill a zeroed event and push it; an unknown window yields false
 * with nothing queued. Key events also share one set of held modifiers, so a press must be paired
 * with its release or later keys keep carrying that modifier. The joypad works differently: it
 * attaches a virtual SDL device, whose state is set directly, and removes it on destruction.
 */
#include "platform/input_injection.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/detail/window_internal.h"

namespace platform {

namespace {

// Letters become lower case because SDL names a letter key by its unshifted character; digits have
// the same code in both sets. Function keys keep their offset: VK_F5 is VK_F1 + 4 and gives
// SDLK_F1 + 4, which is SDLK_F5. A key outside the table gives SDLK_UNKNOWN, which InjectKey
// refuses.
SDL_Keycode KeycodeFor(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return SDL_Keycode('a' + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return SDL_Keycode(vk);
  if (vk >= VK_F1 && vk <= VK_F1 + 11) return SDLK_F1 + SDL_Keycode(vk - VK_F1);
  switch (vk) {
    case VK_RETURN: return SDLK_RETURN;
    case VK_ESCAPE: return SDLK_ESCAPE;
    case VK_SPACE: return SDLK_SPACE;
    case VK_TAB: return SDLK_TAB;
    case VK_BACK: return SDLK_BACKSPACE;
    case VK_LEFT: return SDLK_LEFT;
    case VK_RIGHT: return SDLK_RIGHT;
    case VK_UP: return SDLK_UP;
    case VK_DOWN: return SDLK_DOWN;
    case VK_PRIOR: return SDLK_PAGEUP;
    case VK_NEXT: return SDLK_PAGEDOWN;
    case VK_HOME: return SDLK_HOME;
    case VK_END: return SDLK_END;
    case VK_INSERT: return SDLK_INSERT;
    case VK_DELETE: return SDLK_DELETE;
    // The side-neutral Shift, Control and Alt codes count as the left key, so they share its
    // modifier bit.
    case VK_SHIFT:
    case VK_LSHIFT: return SDLK_LSHIFT;
    case VK_RSHIFT: return SDLK_RSHIFT;
    case VK_CONTROL:
    case VK_LCONTROL: return SDLK_LCTRL;
    case VK_RCONTROL: return SDLK_RCTRL;
    case VK_MENU:
    case VK_LMENU: return SDLK_LALT;
    case VK_RMENU: return SDLK_RALT;
    case VK_NUMLOCK: return SDLK_NUMLOCKCLEAR;
    case VK_NUMPAD0: return SDLK_KP_0;
    case VK_NUMPAD1: return SDLK_KP_1;
    case VK_NUMPAD2: return SDLK_KP_2;
    case VK_NUMPAD3: return SDLK_KP_3;
    case VK_NUMPAD4: return SDLK_KP_4;
    case VK_NUMPAD5: return SDLK_KP_5;
    case VK_NUMPAD6: return SDLK_KP_6;
    case VK_NUMPAD7: return SDLK_KP_7;
    case VK_NUMPAD8: return SDLK_KP_8;
    case VK_NUMPAD9: return SDLK_KP_9;
    default: return SDLK_UNKNOWN;
  }
}

uint16_t ModifierFor(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    default: return 0;
  }
}

// Modifier keys injected and still down: SDL's own modifier state does not follow pushed events.
uint16_t& HeldModifiers() {
  // One value serves all windows: Shift pressed through one window also marks keys sent to another
  // until it is released.
  static uint16_t held = 0;
  return held;
}

uint32_t WindowId(HWND hwnd) {
  WindowRecord* record = detail::FindWindow(hwnd);
  // 0 stands for "no such window"; callers test for it before building an event.
  return record ? record->sdlId : 0;
}

// Pushes a window event of one kind for the window, as the desktop would send it.
bool PushWindowEvent(HWND hwnd, uint8_t kind) {
  const uint32_t id = WindowId(hwnd);
  if (!id) return false;
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = id;
  event.window.event = kind;
  // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
  // error, so a filtered event also counts as failure.
  return SDL_PushEvent(&event) == 1;
}

}  // namespace

bool InjectKey(HWND hwnd, uint32_t virtualKey, bool down) {
  const uint32_t id = WindowId(hwnd);
  const SDL_Keycode key = KeycodeFor(virtualKey);
  if (!id || key == SDLK_UNKNOWN) return false;
  const uint16_t modifier = ModifierFor(key);
  // The held set changes before the event is built, so a Shift press already carries its own bit
  // and its release no longer does. For ordinary keys the modifier is 0 and both branches change
  // nothing.
  if (down) {
    HeldModifiers() |= modifier;
  } else {
    HeldModifiers() &= uint16_t(~modifier);
  }
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = id;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  // Keypad keys are digits only with Num Lock on, as a player's keyboard usually has it.
  const bool keypad = key >= SDLK_KP_1 && key <= SDLK_KP_0;
  // The range test above works because SDL orders the keypad codes 1 to 9 and then 0. Num Lock is
  // added to this event only and never enters the held set.
  event.key.keysym.mod = uint16_t(HeldModifiers() | (keypad ? KMOD_NUM : 0));
  return SDL_PushEvent(&event) == 1;
}

bool InjectText(HWND hwnd, const std::string& utf8) {
  const uint32_t id = WindowId(hwnd);
  // The event holds the text in a fixed array, and one byte must stay free for the terminator: a
  // 32-byte array takes at most 31 bytes. Longer text is refused whole, not cut, which could split
  // a UTF-8 character.
  if (!id || utf8.size() >= sizeof(SDL_TextInputEvent::text)) return false;
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_TEXTINPUT;
  event.text.windowID = id;
  // Copies no terminator; the zeroed event already supplies it.
  std::memcpy(event.text.text, utf8.data(), utf8.size());
  return SDL_PushEvent(&event) == 1;
}

bool InjectComposition(HWND hwnd, const std::string& utf8) {
  const uint32_t id = WindowId(hwnd);
  if (!id || utf8.size() >= sizeof(SDL_TextEditingEvent::text)) return false;
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_TEXTEDITING;
  event.edit.windowID = id;
  std::memcpy(event.edit.text, utf8.data(), utf8.size());
  event.edit.start = int32_t(utf8.size());
  event.edit.length = 0;
  return SDL_PushEvent(&event) == 1;
}

bool InjectMouseButton(HWND hwnd, int button, bool down, int32_t x, int32_t y) {
  const uint32_t id = WindowId(hwnd);
  // SDL numbers the buttons 1 left, 2 middle, 3 right.
  if (!id || button < 1 || button > 3) return false;
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = id;
  event.button.button = uint8_t(button);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // Each press is reported as a single click, however quickly presses follow one another.
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  return SDL_PushEvent(&event) == 1;
}

bool InjectMouseMove(HWND hwnd, int32_t x, int32_t y) {
  const uint32_t id = WindowId(hwnd);
  if (!id) return false;
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = id;
  event.motion.x = x;
  event.motion.y = y;
  return SDL_PushEvent(&event) == 1;
}

bool InjectMouseWheel(HWND hwnd, float notches) {
  const uint32_t id = WindowId(hwnd);
  if (!id) return false;
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = id;
  // The whole-notch field truncates toward zero while preciseY keeps the fraction: 0.5 gives 0 and
  // 0.5, -1.5 gives -1 and -1.5.
  event.wheel.y = int32_t(notches);
  event.wheel.preciseY = notches;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return SDL_PushEvent(&event) == 1;
}

bool InjectCloseRequest(HWND hwnd) { return PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE); }

bool InjectFocus(HWND hwnd, bool gained) {
  return PushWindowEvent(hwnd, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

bool InjectMouseLeave(HWND hwnd) { return PushWindowEvent(hwnd, SDL_WINDOWEVENT_LEAVE); }

std::unique_ptr<VirtualJoypad> VirtualJoypad::Attach(bool gameController, int axes, int buttons) {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
  const int index = SDL_JoystickAttachVirtual(
      gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons,
      0);
  if (index < 0) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return nullptr;
  }
  std::unique_ptr<VirtualJoypad> pad(new VirtualJoypad());
  // Stored before the open, so that if opening fails the destructor, run by the early return, can
  // still detach the device and release the subsystem.
  pad->deviceIndex_ = index;
  pad->joystick_ = SDL_JoystickOpen(index);
  if (!pad->joystick_) return nullptr;
  return pad;
}

VirtualJoypad::~VirtualJoypad() {
  auto* stick = static_cast<SDL_Joystick*>(joystick_);
  if (stick) {
    // Detached by its instance: device indices move when another device goes away first.
    const SDL_JoystickID instance = SDL_JoystickInstanceID(stick);
    // The instance id had to be read before this, since the handle is invalid once closed. A pad
    // attached at index 1 may sit at index 0 by now, so the loop searches for the id.
    SDL_JoystickClose(stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
  } else if (deviceIndex_ >= 0) {
    SDL_JoystickDetachVirtual(deviceIndex_);
  }
  // Balances the SDL_InitSubSystem call in Attach, and comes last because the calls above need the
  // joystick subsystem running.
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool VirtualJoypad::SetAxis(int axis, int16_t value) {
  // SDL applies the new value at its next joystick update, not at once; the same holds for
  // SetButton.
  return joystick_ &&
         SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(joystick_), axis, value) == 0;
}

bool VirtualJoypad::SetButton(int button, bool down) {
  return joystick_ && SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), button,
                                                   down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

}  // namespace platform
