// Synthetic input for headless runs and tests: real SDL events are queued for a window, so they
// go through the same translation into window messages as a person's input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_types.h"

namespace platform {

// A key press or release of a virtual key (VK_*, 'A'..'Z', '0'..'9'). Alt held: pass VK_MENU
// first. False for a key this layer cannot name.
bool InjectKey(HWND hwnd, uint32_t virtualKey, bool down);
// UTF-8 text as typed (arrives as WM_CHAR bytes in the engine's code page).
bool InjectText(HWND hwnd, const std::string& utf8);
// The input method's composition as it changes while one types ("" ends it without text); the
// text it commits then comes through InjectText.
bool InjectComposition(HWND hwnd, const std::string& utf8);
// Button 1 left, 2 middle, 3 right; client coordinates.
bool InjectMouseButton(HWND hwnd, int button, bool down, int32_t x, int32_t y);
bool InjectMouseMove(HWND hwnd, int32_t x, int32_t y);
// Wheel notches (positive away from the user); fractions for smooth wheels.
bool InjectMouseWheel(HWND hwnd, float notches);
// The window manager's close button.
bool InjectCloseRequest(HWND hwnd);
// The window gains or loses the keyboard focus (another application's window comes in front).
bool InjectFocus(HWND hwnd, bool gained);
// The pointer leaves the window (no capture held): its position is unknown until it comes back.
bool InjectMouseLeave(HWND hwnd);

// A joystick that exists only in SDL (its virtual joystick driver): it is enumerated like a
// device plugged in, from creation until it is destroyed. A game-controller one is read through
// SDL's controller mapping (its buttons and axes numbered as SDL's controller buttons and axes),
// a plain one raw.
class VirtualJoypad {
 public:
  static std::unique_ptr<VirtualJoypad> Attach(bool gameController, int axes, int buttons);
  ~VirtualJoypad();
  VirtualJoypad(const VirtualJoypad&) = delete;
  VirtualJoypad& operator=(const VirtualJoypad&) = delete;

  // Values take effect at the next device update (a poll), as a real device's would.
  bool SetAxis(int axis, int16_t value);
  bool SetButton(int button, bool down);

 private:
  VirtualJoypad() = default;
  int deviceIndex_ = -1;
  void* joystick_ = nullptr;  // SDL_Joystick, opened to set values
};

}  // namespace platform
