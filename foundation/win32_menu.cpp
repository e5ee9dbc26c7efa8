// Menu, accelerator and timer wrappers.

#include "foundation/win32_menu.h"

#include "platform/window.h"

namespace win32only {

CMenu::~CMenu() {
  // A default-constructed object counts as owning but holds no menu, hence the null test.
  if (owned && menu != nullptr) platform::DestroyMenu(menu);
}

bool CMenu::CreatePopup() {
  if (owned && menu != nullptr) platform::DestroyMenu(menu);
  // The new popup belongs to this object even if the menu it replaces was borrowed; a borrowed one
  // is left alive for its owner.
  owned = true;
  menu = platform::CreatePopupMenu();
  return menu != nullptr;
}

bool CMenu::InsertItem(uint32_t position, const std::string& text, uint32_t commandId,
                       platform::MenuTextEncoding encoding) {
  if (menu == nullptr) return false;
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_ID | platform::MIIM_TYPE;
  info.type = platform::MFT_STRING;
  // A command ID travels in the low 16 bits of WM_COMMAND's `wParam`, so a larger one is cut here:
  // 0x12345 is stored as 0x2345.
  info.id = commandId & 0xFFFF;
  info.text = text;
  info.encoding = encoding;
  return platform::InsertMenuItem(menu, position, true, info);
}

bool CMenu::InsertSubMenu(const std::string& text, platform::HMENU popup,
                          platform::MenuTextEncoding encoding) {
  if (menu == nullptr) return false;
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_SUBMENU | platform::MIIM_TYPE;
  info.type = platform::MFT_STRING;
  info.subMenu = popup;
  info.text = text;
  info.encoding = encoding;
  return platform::InsertMenuItem(menu, 2, true, info);
}

bool CMenu::SetItemState(uint32_t commandId, bool on) {
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_STATE | platform::MIIM_FTYPE;
  info.type = platform::MFT_RADIOCHECK;
  info.state = on ? platform::MFS_CHECKED : 0;
  // The false argument selects the item by command ID; the insert calls pass true to go by
  // position.
  return platform::SetMenuItemInfo(menu, commandId, false, info);
}

bool CMenu::GetItemState(uint32_t commandId) {
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_STATE | platform::MIIM_FTYPE;
  if (!platform::GetMenuItemInfo(menu, commandId, false, &info)) return false;
  // An equality test, not a bit test: a checked item that carries a further state bit reads as
  // false. SetItemState writes just the checked bit or 0, so its results read back correctly.
  return info.state == platform::MFS_CHECKED;
}

void CMenu::TrackPopup(platform::HWND hwnd, int32_t x, int32_t y) {
  if (menu == nullptr) return;
  platform::TrackPopupMenu(menu, x, y, hwnd);
}

CAccelerator::~CAccelerator() {
  // A table from the program's resources lives as long as the program; this one is made here.
  if (accel != nullptr) platform::DestroyAcceleratorTable(accel);
}

bool CAccelerator::Load(const std::vector<platform::Accel>& entries) {
  // The old table goes first, so when creation fails `accel` is null and the previous keys are
  // gone.
  if (accel != nullptr) platform::DestroyAcceleratorTable(accel);
  accel = platform::CreateAcceleratorTable(entries);
  return accel != nullptr;
}

CTimer::~CTimer() {
  Kill();
}

bool CTimer::Set(platform::HWND window, uint32_t periodMs) {
  // Has to come before `hwnd` is overwritten, because Kill stops the timer on the window stored
  // there.
  Kill();
  hwnd = window;
  timerId = platform::SetTimer(window, 1, periodMs);
  return true;
}

void CTimer::Kill() {
  if (timerId == 0) return;
  platform::KillTimer(hwnd, timerId);
  // Clearing the ID makes a second Kill do nothing, such as the destructor's after an explicit
  // one.
  timerId = 0;
}

}  // namespace win32only
