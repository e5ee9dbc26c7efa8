/*
 * Describes menu entries as plain values and hands them to the platform's menu calls. MenuItem
 * fills in the parts a text entry needs and MenuPopup adds a submenu to its result; neither
 * touches a menu until MenuAppend inserts the value.
 */
#include "debugger/framework/menu_items.h"

#include "foundation/engine_text.h"

namespace xvanalysis {

platform::MenuItemInfo MenuItem(uint32_t id, const char* utf8, uint32_t type) {
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_ID | platform::MIIM_STRING | platform::MIIM_FTYPE;
  info.type = type;
  info.id = id;
  info.text = common::TextFromUtf8Cp932(utf8);
  info.encoding = platform::MenuTextEncoding::CP932;
  return info;
}

platform::MenuItemInfo MenuPopup(const char* utf8, platform::HMENU sub) {
  platform::MenuItemInfo info = MenuItem(0, utf8);
  // Added with |= so that the text and type set by MenuItem still count.
  info.mask |= platform::MIIM_SUBMENU;
  info.subMenu = sub;
  return info;
}

void MenuAppend(platform::HMENU menu, const platform::MenuItemInfo& info) {
  // The count serves as a position: with 3 entries the new one goes to position 3, after the last.
  platform::InsertMenuItem(menu, uint32_t(platform::GetMenuItemCount(menu)), true, info);
}

void MenuAppendSeparator(platform::HMENU menu) {
  platform::MenuItemInfo separator;
  separator.mask = platform::MIIM_FTYPE;
  separator.type = platform::MFT_SEPARATOR;
  MenuAppend(menu, separator);
}

void MenuCheckFontSize(platform::HMENU menu, uint32_t largeId, int32_t size) {
  uint32_t id = 0;
  switch (size) {
    case 20: id = largeId; break;
    case 16: id = largeId + 1; break;
    case 12: id = largeId + 2; break;
    default: return;
  }
  if (menu == nullptr) return;
  for (uint32_t item = largeId; item <= largeId + 2; ++item) {
    platform::MenuItemInfo info;
    // Only the state is sent, so the items keep their texts and ids.
    info.mask = platform::MIIM_STATE;
    info.state = item == id ? platform::MFS_CHECKED : 0;
    platform::SetMenuItemInfo(menu, item, false, info);
  }
}

}  // namespace xvanalysis
