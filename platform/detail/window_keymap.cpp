// SDL keys to virtual keys and set-1 scan codes.

#include "platform/detail/window_keymap.h"

#include <SDL.h>

#include "platform/win_types.h"

namespace platform::detail {

namespace {

// Punctuation and system keys the shared vocabulary does not name.
constexpr uint32_t VK_CLEAR = 0x0C;
// These three virtual keys have the same numbers as the scan codes in their kKeys rows, but the
// two fields mean different things and are filled separately.
constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_APPS = 0x5D;
constexpr uint32_t VK_OEM_1 = 0xBA;  // ;:
constexpr uint32_t VK_OEM_PLUS = 0xBB;
constexpr uint32_t VK_OEM_COMMA = 0xBC;
constexpr uint32_t VK_OEM_MINUS = 0xBD;
constexpr uint32_t VK_OEM_PERIOD = 0xBE;
constexpr uint32_t VK_OEM_2 = 0xBF;  // /?
constexpr uint32_t VK_OEM_3 = 0xC0;  // `~
constexpr uint32_t VK_OEM_4 = 0xDB;  // [{
constexpr uint32_t VK_OEM_5 = 0xDC;  // \|
constexpr uint32_t VK_OEM_6 = 0xDD;  // ]}
constexpr uint32_t VK_OEM_7 = 0xDE;  // '"
constexpr uint32_t VK_OEM_102 = 0xE2;

// One row holds the SDL key to search for and the values copied into KeyInfo. TakeInputMessage
// later works out a modifier's side from the message alone, so the rows must keep right Shift at
// scan code 0x36 and only the right-hand Ctrl and Alt extended.
struct Entry {
  SDL_Scancode scancode;
  uint32_t vk;
  // Zero except for Shift, Ctrl and Alt. The two Windows keys need none, as each has a virtual key
  // of its own.
  uint32_t sideVk;
  // TranslateKey shifts this into bits 16 to 23 of lParam, so it has to fit in one byte.
  uint32_t scanCode;
  // Sometimes the only difference between two keys: Return and keypad Enter are both VK_RETURN
  // with 0x1C, and only the keypad one is extended.
  bool extended;
};

// Keys in scan-code order of SDL; letters and digits are handled before this table.
constexpr Entry kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, 0, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0, 0x39, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0, 0x3A, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0, 0x45, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0, 0x47, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0, 0x53, true},
    {SDL_SCANCODE_END, VK_END, 0, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0, 0x51, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0, 0x4B, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0, 0x1C, true},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0, 0x56, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0, 0x5D, true},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU, 0x38, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0, 0x5C, true},
};

// Keypad keys 1..9, 0 and the decimal point: the key with Num Lock on, the key with it off, and
// the scan code (the same for both).
struct KeypadEntry {
  SDL_Scancode scancode;
  uint32_t numberVk;
  // Shared with the separate navigation keys, which are marked extended in kKeys while keypad keys
  // are not. Keypad 8 with Num Lock off and the up arrow both give VK_UP with 0x48, so only that
  // flag tells them apart.
  uint32_t navigationVk;
  uint32_t scanCode;
};
// Searched by SDL code, so the order is free. A code listed here is found before kKeys is looked
// at.
constexpr KeypadEntry kKeypad[] = {
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END, 0x4F},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN, 0x50},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT, 0x51},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT, 0x4B},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_CLEAR, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT, 0x4D},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME, 0x47},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP, 0x48},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR, 0x49},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT, 0x52},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE, 0x53},
};

// Set-1 scan codes of the letters A..Z.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

// Works by position first, through ranges that SDL numbers without gaps and then the two tables,
// and lets the keycode replace the virtual key of a letter at the end. A key that nothing matches
// keeps vk 0, and TranslateKey drops it.
KeyInfo KeyFromSdl(int scancode, int keycode, uint16_t modifiers) {
  KeyInfo info;
  const auto code = SDL_Scancode(scancode);
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    // The table is indexed by distance from A: SDL_SCANCODE_C is entry 2, which gives 0x2E and the
    // virtual key 'C'.
    info.scanCode = kLetterScanCodes[code - SDL_SCANCODE_A];
    info.vk = 'A' + uint32_t(code - SDL_SCANCODE_A);
  } else if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
    // The digit row: 1..9 then 0, scan codes 0x02..0x0B.
    info.scanCode = 0x02 + uint32_t(code - SDL_SCANCODE_1);
    // SDL places 0 after 9, so counting on from '1' would give ':' for it.
    info.vk = code == SDL_SCANCODE_0 ? '0' : '1' + uint32_t(code - SDL_SCANCODE_1);
  } else if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    const uint32_t n = uint32_t(code - SDL_SCANCODE_F1);
    info.vk = VK_F1 + n;
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 lie apart at 0x57 and 0x58.
    info.scanCode = n < 10 ? 0x3B + n : 0x57 + (n - 10);
  } else if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24) {
    const uint32_t n = uint32_t(code - SDL_SCANCODE_F13);
    info.vk = VK_F1 + 12 + n;
    // F13 to F23 run from 0x64 to 0x6E, and F24 breaks the row with 0x76.
    info.scanCode = n < 11 ? 0x64 + n : 0x76;
  } else {
    for (const KeypadEntry& k : kKeypad) {
      if (k.scancode != code) continue;
      // Num Lock is read from the event's own modifiers, not from the key-state arrays, so the
      // choice fits the moment of the key press.
      info.vk = (modifiers & KMOD_NUM) ? k.numberVk : k.navigationVk;
      info.scanCode = k.scanCode;
      return info;
    }
    // Without a match the fields keep their defaults, and the letter step below can still supply a
    // virtual key.
    for (const Entry& e : kKeys) {
      if (e.scancode != code) continue;
      info.vk = e.vk;
      info.sideVk = e.sideVk;
      info.scanCode = e.scanCode;
      info.extended = e.extended;
      break;
    }
  }
  // A letter key follows the layout: the key that types 'a' is 'A' wherever it sits.
  if (keycode >= 'a' && keycode <= 'z' && info.sideVk == 0 &&
      (info.vk == 0 || (info.vk >= 'A' && info.vk <= 'Z'))) {
    // Only the virtual key changes. On a French layout the key in the Q position types 'a', so it
    // becomes 'A' while its scan code stays 0x10. The test on sideVk and the letter range keeps
    // modifiers and named keys out of this.
    info.vk = uint32_t(keycode - 'a' + 'A');
  }
  return info;
}

}  // namespace platform::detail
