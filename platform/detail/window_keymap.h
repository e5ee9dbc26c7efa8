// Which virtual key an SDL key is, and the scan code and extended flag that go into a key
// message's lParam. Platform-internal.
#pragma once

#include <cstdint>

namespace platform::detail {

struct KeyInfo {
  uint32_t vk = 0;        // the generic key (VK_SHIFT for either Shift); 0 when unknown
  uint32_t sideVk = 0;    // VK_LSHIFT / VK_RSHIFT and the like for the modifiers, else 0
  uint32_t scanCode = 0;  // PC set-1 scan code
  bool extended = false;  // the key is one of the extended (0xE0-prefixed) keys
};

// `scancode` and `keycode` are SDL_Scancode and SDL_Keycode, `modifiers` SDL_Keymod. Letters
// follow the keyboard layout (the keycode); everything else the key's position. Keypad digits
// are VK_NUMPAD0..9 with Num Lock on, and the navigation keys with it off.
KeyInfo KeyFromSdl(int scancode, int keycode, uint16_t modifiers);

}  // namespace platform::detail
