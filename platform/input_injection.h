// Synthetic input for headless runs and tests: real SDL events are queued for a window, so they
// go through the same translation into window messages as a person's input.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace platform {

// A key press or release of a virtual key (VK_*, 'A'..'Z', '0'..'9'). Alt held: pass VK_MENU
// first. False for a key this layer cannot name.
bool InjectKey(HWND hwnd, uint32_t virtualKey, bool down);
// UTF-8 text as typed (arrives as WM_CHAR bytes in the engine's code page).
bool InjectText(HWND hwnd, const std::string& utf8);
// Button 1 left, 2 middle, 3 right; client coordinates.
bool InjectMouseButton(HWND hwnd, int button, bool down, int32_t x, int32_t y);
bool InjectMouseMove(HWND hwnd, int32_t x, int32_t y);
// Wheel notches (positive away from the user); fractions for smooth wheels.
bool InjectMouseWheel(HWND hwnd, float notches);
// The window manager's close button.
bool InjectCloseRequest(HWND hwnd);

}  // namespace platform
