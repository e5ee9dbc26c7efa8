// The records behind menu and accelerator handles, and the lookups the window-bound menu code and
// the overlay share. Platform-internal.
//
// A handle is the address of its record; every live record is kept in a set, so a stale or made-up
// handle is refused instead of being followed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/win_types.h"

namespace platform {

struct MenuItem {
  uint32_t type = MFT_STRING;  // MFT_STRING or MFT_SEPARATOR, with MFT_RADIOCHECK
  uint32_t state = 0;
  uint32_t id = 0;
  HMENU subMenu = nullptr;  // a popup item when set
  std::string text;         // engine text in `encoding`
  MenuTextEncoding encoding = MenuTextEncoding::CP936;
};

struct MenuRecord {
  bool bar = false;  // made by CreateMenu
  std::vector<MenuItem> items;
};

struct AccelRecord {
  std::vector<Accel> entries;
};

namespace detail {

// The record of a live menu, or null.
MenuRecord* FindMenu(HMENU menu);

// Where an item lives: its menu and its position there.
struct MenuItemPlace {
  MenuRecord* menu = nullptr;
  size_t position = 0;
  MenuItem& item() const { return menu->items[position]; }
};

// The item at `item` (a position, or a command id searched through the popups depth first).
std::optional<MenuItemPlace> FindMenuItem(HMENU menu, uint32_t item, bool byPosition);

// True for an item a person may choose: a string item that is not grey and opens no popup.
bool IsChoosable(const MenuItem& item);

// The command of the first entry of `table` matching a key-down message with exactly this
// Shift / Ctrl / Alt state; nothing for other messages or no match.
std::optional<uint16_t> FindAccelerator(HACCEL table, uint32_t message, WPARAM virtualKey,
                                        bool shift, bool control, bool alt);

}  // namespace detail
}  // namespace platform
