// Menus and accelerator tables, Win32-shaped, and the overlay that shows a window's menu bar.
//
// A menu is a model of our own: items (string, separator, popup) with a command id, a text
// (engine text: code page 932 or 936 bytes, given as the encoding with the item), a state
// (checked, grayed) and a radio-check type. SetMenu gives a window its menu bar; GetSystemMenu
// gives the window menu the window manager would show. The overlay draws the bar with Dear ImGui
// over the client area: F10 or a tap of Alt opens it, Escape or a click elsewhere closes it.
// Choosing an item posts WM_COMMAND (id in the low word, 0 in the high word) to the window, or
// WM_SYSCOMMAND for a system-menu item; opening and closing send WM_MENUSELECT as Windows does (a
// closed menu is high word 0xFFFF with lParam 0).
//
// Accelerators: TranslateAccelerator sends WM_COMMAND with high word 1 for a matching key-down
// (WM_KEYDOWN or WM_SYSKEYDOWN) and answers true.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

enum class MenuTextEncoding { CP932, CP936 };

// MENUITEMINFO's fields that the engine uses.
constexpr uint32_t MIIM_STATE = 0x0001;
constexpr uint32_t MIIM_ID = 0x0002;
constexpr uint32_t MIIM_SUBMENU = 0x0004;
constexpr uint32_t MIIM_TYPE = 0x0010;
constexpr uint32_t MIIM_FTYPE = 0x0100;
constexpr uint32_t MIIM_STRING = 0x0040;

constexpr uint32_t MFT_STRING = 0x0000;
constexpr uint32_t MFT_SEPARATOR = 0x0800;
constexpr uint32_t MFT_RADIOCHECK = 0x0200;

constexpr uint32_t MFS_ENABLED = 0x0000;
constexpr uint32_t MFS_GRAYED = 0x0003;
constexpr uint32_t MFS_CHECKED = 0x0008;

// WM_MENUSELECT flags (high word of wParam).
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_HILITE = 0x0080;
constexpr uint32_t MF_SYSMENU = 0x2000;

struct MenuItemInfo {
  uint32_t mask = 0;
  uint32_t type = MFT_STRING;
  uint32_t state = 0;
  uint32_t id = 0;
  HMENU subMenu = nullptr;
  std::string text;  // engine text
  MenuTextEncoding encoding = MenuTextEncoding::CP936;
};

HMENU CreateMenu();       // a menu bar
HMENU CreatePopupMenu();  // a popup
// Destroys the menu and every popup it holds.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
bool InsertMenuItem(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
bool SetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
// Fills the fields named by info->mask. By command, popups are searched too.
bool GetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, MenuItemInfo* info);
int GetMenuItemCount(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);                   // null when that item is not a popup
bool RemoveMenu(HMENU menu, uint32_t item, bool byPosition);  // the popup is not destroyed
// Greys (MF_GRAYED / MF_DISABLED) or enables (0) an item; MF_BYPOSITION names it by position,
// else by command. The item's previous MF_GRAYED | MF_DISABLED bits, or -1 when it is missing.
constexpr uint32_t MF_BYPOSITION = 0x0400;
int EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags);

bool SetMenu(HWND hwnd, HMENU menu);  // null removes the bar
HMENU GetMenu(HWND hwnd);
bool DrawMenuBar(HWND hwnd);
// The window menu; `revert` is ignored (there is one per window, made on first use, holding
// Restore, Minimize, Maximize and Close items with their SC_ ids).
HMENU GetSystemMenu(HWND hwnd, bool revert);
// Opens the popup at a screen point; the choice arrives as WM_COMMAND like a menu-bar item.
bool TrackPopupMenu(HMENU menu, int32_t x, int32_t y, HWND owner);

// --- the overlay ---
bool IsMenuOverlayOpen(HWND hwnd);
// Opens the bar (as F10 does) or closes it.
void SetMenuOverlayOpen(HWND hwnd, bool open);
// Chooses the item with this command id as a click would (tests; keyboard navigation).
bool ChooseMenuCommand(HWND hwnd, uint32_t commandId);

// --- accelerators ---
constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

struct Accel {
  uint8_t fVirt = FVIRTKEY;
  uint16_t key = 0;  // virtual key
  uint16_t cmd = 0;
};

HACCEL CreateAcceleratorTable(const std::vector<Accel>& entries);
bool DestroyAcceleratorTable(HACCEL table);
// True (and WM_COMMAND sent to `hwnd`) when `msg` is a key-down matching an entry with exactly the
// entry's Shift / Ctrl / Alt state.
bool TranslateAccelerator(HWND hwnd, HACCEL table, const MSG& msg);

}  // namespace platform
