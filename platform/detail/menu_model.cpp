// The menu model (items, popups, states) and accelerator tables: everything of menu.h that needs
// no window.

#include "platform/detail/menu_model.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace platform {
namespace {

// Main thread only, like the windows the menus belong to.
std::unordered_map<MenuRecord*, std::unique_ptr<MenuRecord>>& Menus() {
  // Each record sits behind its own unique_ptr, so its address, which is the handle, stays the
  // same when the map grows or rehashes.
  static std::unordered_map<MenuRecord*, std::unique_ptr<MenuRecord>> menus;
  return menus;
}

// Works like Menus(): the map owns the tables, and a handle is used as a key to look up, not as a
// pointer to follow.
std::unordered_map<AccelRecord*, std::unique_ptr<AccelRecord>>& AccelTables() {
  static std::unordered_map<AccelRecord*, std::unique_ptr<AccelRecord>> tables;
  return tables;
}

HMENU NewMenu(bool bar) {
  auto record = std::make_unique<MenuRecord>();
  record->bar = bar;
  // The address has to be read before the move below, which leaves `record` null.
  MenuRecord* handle = record.get();
  Menus().emplace(handle, std::move(record));
  return handle;
}

// True when `target` is `from` or one of the popups reachable from it. Inserting a menu into
// itself (directly or further down) would make every walk through the menu endless.
bool Reaches(HMENU from, HMENU target, int depth = 0) {
  // A menu reaches itself at depth 0, so inserting a menu directly into itself is caught without
  // walking its items.
  if (from == target) return true;
  const MenuRecord* record = detail::FindMenu(from);
  if (record == nullptr || depth > 64) return false;
  for (const MenuItem& item : record->items)
    if (item.subMenu != nullptr && Reaches(item.subMenu, target, depth + 1)) return true;
  return false;
}

// Searches depth first, entering a popup as soon as it is met, so a match inside the first popup
// wins over one in a later item of the same bar. With a popup item of id 5 followed by a plain
// item of id 5 in one menu, the first loop passes over the popup item itself and returns position
// 1.
std::optional<detail::MenuItemPlace> FindByCommand(MenuRecord* record, uint32_t id, int depth) {
  if (depth > 64) return std::nullopt;
  for (size_t i = 0; i < record->items.size(); ++i) {
    const MenuItem& item = record->items[i];
    if (item.subMenu == nullptr && item.id == id) return detail::MenuItemPlace{record, i};
    // A command item's null popup and the handle of a destroyed popup both give null here, so
    // neither is descended into.
    if (MenuRecord* sub = detail::FindMenu(item.subMenu)) {
      if (auto found = FindByCommand(sub, id, depth + 1)) return found;
    }
  }
  // A popup item may carry a command id too; it is found only when no plain item has it.
  for (size_t i = 0; i < record->items.size(); ++i)
    if (record->items[i].subMenu != nullptr && record->items[i].id == id)
      return detail::MenuItemPlace{record, i};
  return std::nullopt;
}

// Copies the fields named by the mask. False when a popup given cannot be one.
bool ApplyInfo(HMENU owner, MenuItem& item, const MenuItemInfo& info) {
  // This check runs before any field is written, so a refusal leaves `item` untouched. If A holds
  // B, giving an item of B the popup A is refused, because Reaches(A, B) is true. A null popup
  // with MIIM_SUBMENU passes and turns the item back into a command item.
  if ((info.mask & MIIM_SUBMENU) && info.subMenu != nullptr) {
    if (detail::FindMenu(info.subMenu) == nullptr || Reaches(info.subMenu, owner)) return false;
  }
  if (info.mask & (MIIM_TYPE | MIIM_FTYPE)) item.type = info.type;
  // MIIM_TYPE carries the text along with the type, except for a separator. MIIM_FTYPE alone
  // changes the type and keeps the old text.
  if ((info.mask & MIIM_STRING) || ((info.mask & MIIM_TYPE) && !(info.type & MFT_SEPARATOR))) {
    item.text = info.text;
    item.encoding = info.encoding;
  }
  if (info.mask & MIIM_STATE) item.state = info.state;
  if (info.mask & MIIM_ID) item.id = info.id;
  if (info.mask & MIIM_SUBMENU) item.subMenu = info.subMenu;
  return true;
}

}  // namespace

namespace detail {

MenuRecord* FindMenu(HMENU menu) {
  if (menu == nullptr) return nullptr;
  auto& menus = Menus();
  // The handle is only compared as a key, so a destroyed menu's handle can be passed in without
  // touching freed memory.
  auto it = menus.find(menu);
  return it == menus.end() ? nullptr : it->second.get();
}

std::optional<MenuItemPlace> FindMenuItem(HMENU menu, uint32_t item, bool byPosition) {
  MenuRecord* record = FindMenu(menu);
  if (record == nullptr) return std::nullopt;
  if (byPosition) {
    if (item >= record->items.size()) return std::nullopt;
    return MenuItemPlace{record, item};
  }
  return FindByCommand(record, item, 0);
}

bool IsChoosable(const MenuItem& item) {
  return !(item.type & MFT_SEPARATOR) && !(item.state & MFS_GRAYED) && item.subMenu == nullptr;
}

std::optional<uint16_t> FindAccelerator(HACCEL table, uint32_t message, WPARAM virtualKey,
                                        bool shift, bool control, bool alt) {
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return std::nullopt;
  auto& tables = AccelTables();
  auto it = tables.find(table);
  if (it == tables.end()) return std::nullopt;
  for (const Accel& entry : it->second->entries) {
    // Character entries (no FVIRTKEY) would match WM_CHAR codes; the engine's tables hold none.
    if (!(entry.fVirt & FVIRTKEY) || entry.key != virtualKey) continue;
    // Modifiers must match exactly: a Ctrl+S entry does not fire for Ctrl+Shift+S. A mismatch
    // moves on to the next entry, so one key can appear several times with different modifiers.
    if (bool(entry.fVirt & FSHIFT) != shift || bool(entry.fVirt & FCONTROL) != control ||
        bool(entry.fVirt & FALT) != alt)
      continue;
    return entry.cmd;
  }
  return std::nullopt;
}

}  // namespace detail

HMENU CreateMenu() {
  return NewMenu(true);
}
HMENU CreatePopupMenu() {
  return NewMenu(false);
}

bool DestroyMenu(HMENU menu) {
  auto& menus = Menus();
  auto it = menus.find(menu);
  if (it == menus.end()) return false;
  // The record leaves the map before its popups are destroyed, yet stays alive in this local so
  // that its items can still be walked. Items of other menus that point to this one keep the dead
  // handle, which FindMenu then answers with null.
  std::unique_ptr<MenuRecord> record = std::move(it->second);
  menus.erase(it);
  for (const MenuItem& item : record->items)
    if (item.subMenu != nullptr) DestroyMenu(item.subMenu);  // a popup held twice goes once
  return true;
}

bool IsMenu(HMENU menu) {
  return detail::FindMenu(menu) != nullptr;
}

bool InsertMenuItem(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info) {
  MenuRecord* record = detail::FindMenu(menu);
  if (record == nullptr) return false;
  // Fields the mask leaves out keep MenuItem's defaults, so an item inserted without MIIM_ID has
  // id 0.
  MenuItem fresh;
  if (byPosition) {
    if (!ApplyInfo(menu, fresh, info)) return false;
    // A position past the end appends.
    const size_t at = std::min<size_t>(item, record->items.size());
    record->items.insert(record->items.begin() + ptrdiff_t(at), std::move(fresh));
    return true;
  }
  // By command: before that item, in the popup that holds it.
  const auto place = detail::FindMenuItem(menu, item, false);
  if (!place) return false;
  // The loop check needs the popup that will really hold the new item, which may lie deeper than
  // `menu`.
  if (!ApplyInfo(place->menu, fresh, info)) return false;
  place->menu->items.insert(place->menu->items.begin() + ptrdiff_t(place->position),
                            std::move(fresh));
  return true;
}

bool SetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info) {
  const auto place = detail::FindMenuItem(menu, item, byPosition);
  if (!place) return false;
  // The changes go into a copy, which replaces the item only once ApplyInfo has accepted them.
  MenuItem changed = place->item();
  if (!ApplyInfo(place->menu, changed, info)) return false;
  place->item() = std::move(changed);
  return true;
}

// The caller sets `info->mask` beforehand; fields it does not name keep what they held.
bool GetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, MenuItemInfo* info) {
  if (info == nullptr) return false;
  const auto place = detail::FindMenuItem(menu, item, byPosition);
  if (!place) return false;
  const MenuItem& found = place->item();
  if (info->mask & (MIIM_TYPE | MIIM_FTYPE)) info->type = found.type;
  if (info->mask & (MIIM_TYPE | MIIM_STRING)) {
    info->text = found.text;
    info->encoding = found.encoding;
  }
  if (info->mask & MIIM_STATE) info->state = found.state;
  if (info->mask & MIIM_ID) info->id = found.id;
  if (info->mask & MIIM_SUBMENU) info->subMenu = found.subMenu;
  return true;
}

int GetMenuItemCount(HMENU menu) {
  const MenuRecord* record = detail::FindMenu(menu);
  // -1 tells a dead handle from a live menu with no items, which gives 0.
  return record == nullptr ? -1 : int(record->items.size());
}

HMENU GetSubMenu(HMENU menu, int position) {
  const MenuRecord* record = detail::FindMenu(menu);
  if (record == nullptr || position < 0 || size_t(position) >= record->items.size()) return nullptr;
  HMENU sub = record->items[size_t(position)].subMenu;
  // Command items and popups already destroyed both come back as null.
  return detail::FindMenu(sub) != nullptr ? sub : nullptr;
}

bool RemoveMenu(HMENU menu, uint32_t item, bool byPosition) {
  const auto place = detail::FindMenuItem(menu, item, byPosition);
  if (!place) return false;
  // Only the item goes. A popup it opened stays alive in Menus(), and destroying this menu no
  // longer reaches it, so its holder must destroy it separately.
  place->menu->items.erase(place->menu->items.begin() + ptrdiff_t(place->position));
  return true;
}

// Returns the grey bits from before the change, 0 if the item was enabled, or -1 if there is no
// such item.
int EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
  const auto place = detail::FindMenuItem(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!place) return -1;
  MenuItem& found = place->item();
  const int previous = int(found.state & MFS_GRAYED);
  // Only the grey bits are replaced, so a check mark survives. Flags with neither MF_GRAYED nor
  // MF_DISABLED enable the item.
  found.state = (found.state & ~MFS_GRAYED) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

HACCEL CreateAcceleratorTable(const std::vector<Accel>& entries) {
  if (entries.empty()) return nullptr;
  auto record = std::make_unique<AccelRecord>();
  // The order is kept, and it matters: FindAccelerator takes the first entry that matches.
  record->entries = entries;
  AccelRecord* handle = record.get();
  AccelTables().emplace(handle, std::move(record));
  return handle;
}

bool DestroyAcceleratorTable(HACCEL table) {
  // erase returns the number of tables removed, so an unknown, null or already destroyed handle
  // gives false.
  return AccelTables().erase(table) == 1;
}

}  // namespace platform
