// Building the tool windows' menus: items with their Japanese texts (code page 932), popups,
// appending in order.
#pragma once

#include <cstdint>

#include "platform/menu.h"

namespace xvanalysis {

// A string item (or another type) whose text is given in UTF-8 and shown in code page 932.
platform::MenuItemInfo MenuItem(uint32_t id, const char* utf8,
                                uint32_t type = platform::MFT_STRING);
// A popup entry opening `sub`.
platform::MenuItemInfo MenuPopup(const char* utf8, platform::HMENU sub);
// Appends after the menu's last entry.
void MenuAppend(platform::HMENU menu, const platform::MenuItemInfo& info);
void MenuAppendSeparator(platform::HMENU menu);
// The font-size radio group, items large, medium and small at consecutive ids from `largeId`:
// marks the one for 20, 16 or 12 pixels and clears the others; another size changes nothing.
void MenuCheckFontSize(platform::HMENU menu, uint32_t largeId, int32_t size);

}  // namespace xvanalysis
