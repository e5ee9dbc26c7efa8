// The window-system vocabulary the engine's window code speaks: handles, rectangles, points,
// message ids, virtual-key codes, styles and system-metric indexes, with the values and meanings
// the game window code expects. The platform layer turns SDL's events into these messages; no
// SDL type leaves platform/.
#pragma once

#include <cstdint>

namespace platform {

// The records are only declared here, so code using this header can pass and compare handles but
// not look inside them. Being distinct types, a window handle and a menu handle cannot be swapped
// by mistake.
struct WindowRecord;  // platform-internal
struct MenuRecord;    // platform-internal
struct AccelRecord;   // platform-internal

using HWND = WindowRecord*;
using HMENU = MenuRecord*;
using HACCEL = AccelRecord*;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

// Tool-window code fills it with right = left + width and bottom = top + height, so those two
// edges lie just outside the area. It must stay an aggregate, because callers write RECT{left,
// top, right, bottom}.
struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};
// Signed, because a point left of or above the origin has negative coordinates.
struct POINT {
  int32_t x = 0, y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

// A default-constructed message is WM_NULL for no window.
struct MSG {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;  // milliseconds of the engine's time source
};

// Given as the creation parameter's holder with WM_NCCREATE / WM_CREATE (lParam points at it).
struct CREATESTRUCT {
  // A bare pointer that this struct does not own or free. LPARAM has 64 bits, so it can carry the
  // struct's address whole.
  void* createParam = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t style = 0, exStyle = 0;
};

constexpr uint16_t LOWORD(uint64_t v) { return uint16_t(v & 0xFFFF); }
// Looks at bits 16 to 31 and drops anything higher: 0x100020003 gives 2.
constexpr uint16_t HIWORD(uint64_t v) { return uint16_t((v >> 16) & 0xFFFF); }
// The conversion to int16_t brings back the sign: a low word of 0xFFFF is -1 here, while LOWORD
// would give 65535. Mouse coordinates need this form, since they go negative outside the client
// area during a capture.
constexpr int16_t GET_X_LPARAM(int64_t l) { return int16_t(l & 0xFFFF); }
constexpr int16_t GET_Y_LPARAM(int64_t l) { return int16_t((l >> 16) & 0xFFFF); }
// Positive means the wheel turned away from the user. A wParam of 0xFF880000 gives -120, one notch
// towards the user. The low word carries the MK_ flags.
constexpr int16_t GET_WHEEL_DELTA_WPARAM(uint64_t w) { return int16_t((w >> 16) & 0xFFFF); }
// Each half is masked first, so an oversized low part cannot spill into the high one: (5, 1) gives
// 0x10005.
constexpr WPARAM MAKEWPARAM(uint32_t lo, uint32_t hi) { return WPARAM((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
// Negative halves survive the round trip through the GET_ functions: (-1, 2) packs to 0x2FFFF and
// GET_X_LPARAM returns -1. The step through uint32_t keeps the upper 32 bits zero, so the packed
// value itself is not negative.
constexpr LPARAM MAKELPARAM(int32_t lo, int32_t hi) {
  return LPARAM(uint32_t((uint32_t(lo) & 0xFFFF) | ((uint32_t(hi) & 0xFFFF) << 16)));
}

// Messages.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
// On Windows this belongs to no window: it tells the message loop to end and is not dispatched to
// a window procedure.
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_NOTIFY = 0x004E;
// Sent before WM_CREATE, despite the higher number.
constexpr uint32_t WM_NCCREATE = 0x0081;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
// wParam is a character here, while the key messages around it carry a virtual-key code.
constexpr uint32_t WM_CHAR = 0x0102;
// The SYS forms replace WM_KEYDOWN and WM_KEYUP while Alt is held, and for F10, so a handler that
// watches just the plain pair misses those keys.
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t GCS_COMPSTR = 0x0008;  // WM_IME_COMPOSITION: the composed text changed
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MENUSELECT = 0x011F;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
// Takes the place of the second button-down, and on Windows is sent only to window classes with
// CS_DBLCLKS. The ids run down, up, double-click for each button, so the right button's are the
// left's plus 3.
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
// Unlike the other mouse messages here, its lParam holds screen coordinates on Windows, not client
// ones.
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_SIZING = 0x0214;
// Ids from here up to 0x7FFF are free for a window class's own messages.
constexpr uint32_t WM_USER = 0x0400;

// WM_SIZE kinds.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states (low word of wParam); the high word is 1 when the window is minimised.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;

// WM_SIZING edges.
constexpr uint32_t WMSZ_LEFT = 1;
constexpr uint32_t WMSZ_RIGHT = 2;
constexpr uint32_t WMSZ_TOP = 3;
// A corner is the sum of its two edges: top 3 + left 1 = 4, and bottom 6 + right 2 = 8.
constexpr uint32_t WMSZ_TOPLEFT = 4;
constexpr uint32_t WMSZ_TOPRIGHT = 5;
constexpr uint32_t WMSZ_BOTTOM = 6;
constexpr uint32_t WMSZ_BOTTOMLEFT = 7;
constexpr uint32_t WMSZ_BOTTOMRIGHT = 8;

// WM_SYSCOMMAND commands (wParam & 0xFFF0).
constexpr uint32_t SC_MINIMIZE = 0xF020;
// On Windows the low four bits of wParam are used internally, so they are masked off before
// comparing: 0xF032 & 0xFFF0 is 0xF030.
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_RESTORE = 0xF120;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;

// Mouse-message key flags (wParam of mouse messages).
constexpr uint32_t MK_LBUTTON = 0x0001;
// Separate bits that combine: the left button with Shift held is 0x0005, so test with & and not
// with ==.
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

// One notch of the wheel. Finer wheels report smaller steps, which have to be added up until they
// reach this amount.
constexpr int32_t WHEEL_DELTA = 120;

// Virtual-key codes.
constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_RBUTTON = 0x02;
constexpr uint32_t VK_CANCEL = 0x03;
constexpr uint32_t VK_MBUTTON = 0x04;
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;  // Alt
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_SNAPSHOT = 0x2C;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr uint32_t VK_NUMPAD0 = 0x60;
// The digits are consecutive, so digit n is VK_NUMPAD0 + n. They differ from the codes of the main
// row's digits.
constexpr uint32_t VK_NUMPAD1 = 0x61;
constexpr uint32_t VK_NUMPAD2 = 0x62;
constexpr uint32_t VK_NUMPAD3 = 0x63;
constexpr uint32_t VK_NUMPAD4 = 0x64;
constexpr uint32_t VK_NUMPAD5 = 0x65;
constexpr uint32_t VK_NUMPAD6 = 0x66;
constexpr uint32_t VK_NUMPAD7 = 0x67;
constexpr uint32_t VK_NUMPAD8 = 0x68;
constexpr uint32_t VK_NUMPAD9 = 0x69;
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
// 0x6C, between VK_ADD and this code, has no name here, so the operator keys are not a gapless
// range.
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
constexpr uint32_t VK_F1 = 0x70;  // F1..F24 are 0x70..0x87
// Function key n is 0x70 + n - 1, which gives 0x79 for F10.
constexpr uint32_t VK_F10 = 0x79;
constexpr uint32_t VK_F11 = 0x7A;
constexpr uint32_t VK_F12 = 0x7B;
constexpr uint32_t VK_NUMLOCK = 0x90;
constexpr uint32_t VK_SCROLL = 0x91;
// Left and right have codes of their own here, while Windows key messages carry the side-neutral
// VK_SHIFT, VK_CONTROL and VK_MENU.
constexpr uint32_t VK_LSHIFT = 0xA0;
constexpr uint32_t VK_RSHIFT = 0xA1;
constexpr uint32_t VK_LCONTROL = 0xA2;
constexpr uint32_t VK_RCONTROL = 0xA3;
constexpr uint32_t VK_LMENU = 0xA4;
constexpr uint32_t VK_RMENU = 0xA5;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
// Uses the top bit, so styles must be kept in unsigned 32-bit values.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
// Includes the WS_BORDER bit. To test for a caption, compare style & WS_CAPTION with WS_CAPTION; a
// non-zero result alone may mean just a border.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Comes to 0x00CF0000. WS_OVERLAPPED is 0 and adds no bit, so it cannot be tested for with &.
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
// The smallest int32_t, -2147483648, which marks "let the system choose" and is not a real
// coordinate.
constexpr int32_t CW_USEDEFAULT = int32_t(0x80000000u);

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
// These are separate values, not flags, and must not be combined.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
constexpr uint32_t SWP_NOSIZE = 0x0001;
// The NO flags tell SetWindowPos to ignore the matching arguments: here x and y, above it the
// width and height.
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline const HWND HWND_TOP = nullptr;
// Markers for the z-order argument, not real windows, so they must not be dereferenced. HWND_TOP
// is null and cannot be told from an absent handle. They are inline const because reinterpret_cast
// is not allowed in a constant expression.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

// System-metric indexes.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_XVIRTUALSCREEN = 76;
// The virtual screen spans all monitors, and its origin can be negative when one lies left of or
// above the primary.
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;

// Message-box answers (also the dialog results).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

}  // namespace platform
