// Menus that belong to a window: the bar, the window menu, tracked popups, accelerators, and the
// overlay's rules (when it opens and closes, what a choice sends). The overlay's drawing is in
// detail/menu_overlay.cpp, the menu model in detail/menu_model.cpp.

#include <SDL.h>

#include "platform/detail/menu_model.h"
#include "platform/detail/menu_overlay.h"
#include "platform/detail/menu_text.h"
#include "platform/detail/window_internal.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace platform {
namespace {

MenuOverlay& OverlayOf(WindowRecord& window) {
  if (!window.overlay) window.overlay = {new MenuOverlay, &detail::DeleteMenuOverlay};
  return *window.overlay;
}

bool IsOpen(const WindowRecord& window) {
  return window.overlay && window.overlay->mode != MenuOverlay::Mode::Closed;
}

LPARAM HandleParam(HMENU menu) {
  return LPARAM(reinterpret_cast<intptr_t>(menu));
}

// WM_MENUSELECT for a menu that opens: its first item, highlighted (a popup item is named by
// its position, as Windows does).
void SendMenuOpened(WindowRecord& window, HMENU menu, bool system) {
  uint32_t first = 0;
  uint32_t flags = MF_HILITE | (system ? MF_SYSMENU : 0);
  if (const MenuRecord* record = detail::FindMenu(menu); record && !record->items.empty()) {
    const MenuItem& item = record->items.front();
    if (detail::FindMenu(item.subMenu) != nullptr) {
      flags |= MF_POPUP;
    } else {
      first = item.id;
    }
    flags |= item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  }
  SendMessage(&window, WM_MENUSELECT, MAKEWPARAM(first, flags), HandleParam(menu));
}

// Asks for frames of the overlay: one for the change, and a few more for what ImGui shows only
// a frame later (a popup opened, a window fitted to its items). Not a frame after every frame: a
// paint that always asks for the next one keeps the message queue from ever running dry, so the
// game's message pump never returns and its timers never fire while the bar is open.
constexpr int kSettleFrames = 3;

void Redraw(WindowRecord& window) {
  if (window.overlay) window.overlay->framesToSettle = kSettleFrames;
  InvalidateRect(&window);
}

void Close(WindowRecord& window) {
  if (!IsOpen(window)) return;
  MenuOverlay& overlay = *window.overlay;
  overlay.mode = MenuOverlay::Mode::Closed;
  overlay.tracked = nullptr;
  overlay.pendingOpen = -1;
  overlay.shownEntry = -1;
  overlay.altArmed = false;
  overlay.navEntry = overlay.navItem = overlay.navItemEntry = -1;
  InvalidateRect(&window);  // one more frame, without the overlay
  SendMessage(&window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

// The items of a popup as the arrows walk them: every item but separators (grey ones are
// highlighted too, as on Windows, but cannot be chosen).
const MenuItem* ItemAt(HMENU menu, int position) {
  const MenuRecord* record = detail::FindMenu(menu);
  if (record == nullptr || position < 0 || size_t(position) >= record->items.size()) return nullptr;
  return &record->items[size_t(position)];
}

// The next item from `from` in direction `step` (+1 down, -1 up), wrapping; -1 when the popup
// has none but separators. From -1 the first (or, going up, the last) is taken.
int NextItem(HMENU menu, int from, int step) {
  const MenuRecord* record = detail::FindMenu(menu);
  if (record == nullptr || record->items.empty()) return -1;
  const int count = int(record->items.size());
  int at = from < 0 ? (step > 0 ? -1 : count) : from;
  for (int i = 0; i < count; ++i) {
    at = ((at + step) % count + count) % count;
    if (!(record->items[size_t(at)].type & MFT_SEPARATOR)) return at;
  }
  return -1;
}

// Opens the popup of bar entry `entry` with the next frame, its first item highlighted.
void DropDown(WindowRecord& window, int entry) {
  MenuOverlay& overlay = *window.overlay;
  const auto entries = detail::MenuTopEntries(window);
  overlay.navEntry = entry;
  overlay.navItemEntry = entry;
  overlay.navItem = -1;
  // Whatever popup was down goes up; ImGui shows the new one from the next frame.
  detail::ResetMenuOverlayUi(overlay);
  overlay.pendingOpen = -1;
  Redraw(window);
  if (entry < 0 || size_t(entry) >= entries.size()) return;
  const detail::MenuTopEntry& top = entries[size_t(entry)];
  if (top.popup == nullptr) return;
  overlay.pendingOpen = entry;
  overlay.navItem = NextItem(top.popup, -1, +1);
  Redraw(window);
}

// Opens the bar; from the keyboard, the first popup drops down at once.
void OpenBar(WindowRecord& window, bool fromKeyboard) {
  if (IsOpen(window)) return;
  const std::vector<detail::MenuTopEntry> entries = detail::MenuTopEntries(window);
  if (entries.empty()) return;
  MenuOverlay& overlay = OverlayOf(window);
  overlay.mode = MenuOverlay::Mode::Bar;
  overlay.altArmed = false;
  overlay.pendingOpen = -1;
  overlay.navEntry = 0;
  overlay.navItem = overlay.navItemEntry = -1;
  detail::ResetMenuOverlayUi(overlay);
  if (fromKeyboard) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].popup != nullptr) {
        DropDown(window, int(i));
        break;
      }
    }
  }
  Redraw(window);
  const bool system = entries.front().system;
  SendMenuOpened(window, system ? entries.front().popup : window.menu, system);
}

void Choose(WindowRecord& window, const detail::MenuChoice& choice) {
  Close(window);
  if (choice.system) {
    PostMessage(&window, WM_SYSCOMMAND, choice.id, 0);
  } else {
    PostMessage(&window, WM_COMMAND, MAKEWPARAM(choice.id, 0), 0);
  }
}

// The choosable item of `menu` whose mnemonic is `key`.
const MenuItem* ItemWithMnemonic(HMENU menu, char key) {
  const MenuRecord* record = detail::FindMenu(menu);
  if (record == nullptr) return nullptr;
  for (const MenuItem& item : record->items) {
    if (item.type & MFT_SEPARATOR) continue;
    if (detail::MenuLabelFromEngineText(item.text, item.encoding).mnemonic == key) return &item;
  }
  return nullptr;
}

// A letter or digit while the overlay is open: inside the dropped popup it chooses the item it
// marks; else, or when that popup has no such item, it opens the bar's popup it marks (or chooses
// the bar's command it marks). So F10 (which drops the first popup) and a bar mnemonic reach that
// popup. True when it was used.
bool UseMnemonic(WindowRecord& window, char key) {
  MenuOverlay& overlay = *window.overlay;
  if (overlay.mode == MenuOverlay::Mode::Popup) {
    const MenuItem* item = ItemWithMnemonic(overlay.tracked, key);
    if (item == nullptr || !detail::IsChoosable(*item)) return false;
    Choose(window, {item->id, false});
    return true;
  }
  const auto entries = detail::MenuTopEntries(window);
  // A popup dropped by a key whose frame has not been drawn yet takes the next key already: keys
  // typed quickly arrive before the frame.
  const int dropped = overlay.pendingOpen >= 0 ? overlay.pendingOpen : overlay.shownEntry;
  if (dropped >= 0 && size_t(dropped) < entries.size()) {
    const MenuItem* item = ItemWithMnemonic(entries[size_t(dropped)].popup, key);
    if (item != nullptr) {
      if (detail::IsChoosable(*item)) Choose(window, {item->id, entries[size_t(dropped)].system});
      return true;  // a grey item's mnemonic is taken, and does nothing
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuItem* item = entries[i].item;
    if (item == nullptr || (item->state & MFS_GRAYED) ||
        detail::MenuLabelFromEngineText(item->text, item->encoding).mnemonic != key)
      continue;
    if (entries[i].popup != nullptr) {
      DropDown(window, int(i));
    } else if (detail::IsChoosable(*item)) {
      Choose(window, {item->id, false});
    }
    return true;
  }
  return false;
}

bool IsEnterKey(SDL_Keycode key) {
  return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2;
}

// Up / Down in a popup: the highlight moves over its items; Enter chooses the highlighted one.
bool NavigatePopup(WindowRecord& window, HMENU popup, bool system, SDL_Keycode key) {
  MenuOverlay& overlay = *window.overlay;
  if (key == SDLK_UP || key == SDLK_DOWN) {
    overlay.navItem = NextItem(popup, overlay.navItem, key == SDLK_DOWN ? +1 : -1);
    Redraw(window);
    return true;
  }
  if (IsEnterKey(key)) {
    const MenuItem* item = ItemAt(popup, overlay.navItem);
    if (item != nullptr && detail::IsChoosable(*item)) Choose(window, {item->id, system});
    return true;
  }
  return false;
}

// The arrows and Enter while the overlay is open, as a Windows menu bar takes them: Left / Right
// go from one bar entry to the next (wrapping, the window menu last), dropping its popup when one
// was down; Down or Enter on an entry drops its popup; Up / Down walk the items; Enter chooses.
// True when the key was used.
bool Navigate(WindowRecord& window, SDL_Keycode key) {
  MenuOverlay& overlay = *window.overlay;
  const bool arrow = key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_UP || key == SDLK_DOWN;
  if (!arrow && !IsEnterKey(key)) return false;
  if (overlay.mode == MenuOverlay::Mode::Popup) {
    if (overlay.navItemEntry != 0) {
      overlay.navItemEntry = 0;
      overlay.navItem = -1;
    }
    NavigatePopup(window, overlay.tracked, false, key);
    return true;  // Left / Right have nowhere to go from a lone popup
  }
  const auto entries = detail::MenuTopEntries(window);
  if (entries.empty()) return true;
  const int count = int(entries.size());
  // The entry the keys act on: the popup down (the mouse may have opened another one than the
  // arrows did), else the arrows' own.
  const bool dropped = overlay.pendingOpen >= 0 || overlay.shownEntry >= 0;
  int entry = overlay.pendingOpen >= 0  ? overlay.pendingOpen
              : overlay.shownEntry >= 0 ? overlay.shownEntry
                                        : overlay.navEntry;
  if (entry < 0 || entry >= count) entry = 0;
  if (overlay.navItemEntry != entry) {
    overlay.navItemEntry = entry;
    overlay.navItem = -1;
  }
  overlay.navEntry = entry;
  const detail::MenuTopEntry& top = entries[size_t(entry)];
  if (key == SDLK_LEFT || key == SDLK_RIGHT) {
    const int next = ((entry + (key == SDLK_RIGHT ? 1 : -1)) % count + count) % count;
    if (dropped) {
      DropDown(window, next);
    } else {
      overlay.navEntry = overlay.navItemEntry = next;
      overlay.navItem = -1;
      Redraw(window);
    }
    return true;
  }
  if (top.popup == nullptr) {  // a command on the bar itself
    if (IsEnterKey(key) && top.item != nullptr && detail::IsChoosable(*top.item))
      Choose(window, {top.item->id, false});
    return true;
  }
  if (!dropped) {
    if (key == SDLK_DOWN || IsEnterKey(key)) DropDown(window, entry);
    if (key == SDLK_UP) {
      DropDown(window, entry);
      overlay.navItem = NextItem(top.popup, -1, -1);
    }
    return true;
  }
  NavigatePopup(window, top.popup, top.system, key);
  return true;
}

bool IsAltKey(SDL_Keycode key) {
  return key == SDLK_LALT || key == SDLK_RALT;
}

}  // namespace

bool SetMenu(HWND hwnd, HMENU menu) {
  WindowRecord* window = detail::FindWindow(hwnd);
  if (window == nullptr || (menu != nullptr && !IsMenu(menu))) return false;
  window->menu = menu;
  if (IsOpen(*window)) Redraw(*window);
  return true;
}

HMENU GetMenu(HWND hwnd) {
  WindowRecord* window = detail::FindWindow(hwnd);
  return window != nullptr && IsMenu(window->menu) ? window->menu : nullptr;
}

bool DrawMenuBar(HWND hwnd) {
  WindowRecord* window = detail::FindWindow(hwnd);
  if (window == nullptr) return false;
  if (IsOpen(*window)) Redraw(*window);
  return true;
}

HMENU GetSystemMenu(HWND hwnd, bool /*revert*/) {
  WindowRecord* window = detail::FindWindow(hwnd);
  if (window == nullptr) return nullptr;
  if (IsMenu(window->systemMenu)) return window->systemMenu;
  HMENU menu = CreatePopupMenu();
  struct Entry {
    const char* text;
    uint32_t id;
  };
  static constexpr Entry kEntries[] = {{"&Restore", SC_RESTORE},
                                       {"Mi&nimize", SC_MINIMIZE},
                                       {"Ma&ximize", SC_MAXIMIZE},
                                       {nullptr, 0},
                                       {"&Close\tAlt+F4", SC_CLOSE}};
  for (const Entry& entry : kEntries) {
    MenuItemInfo info;
    info.mask = MIIM_TYPE | MIIM_ID;
    info.type = entry.text != nullptr ? MFT_STRING : MFT_SEPARATOR;
    info.id = entry.id;
    if (entry.text != nullptr) info.text = entry.text;
    InsertMenuItem(menu, uint32_t(GetMenuItemCount(menu)), true, info);
  }
  window->systemMenu = menu;
  return menu;
}

bool TrackPopupMenu(HMENU menu, int32_t x, int32_t y, HWND owner) {
  WindowRecord* window = detail::FindWindow(owner);
  if (window == nullptr || !IsMenu(menu)) return false;
  Close(*window);
  if (detail::FindWindow(owner) == nullptr) return false;  // closed by its WM_MENUSELECT
  MenuOverlay& overlay = OverlayOf(*window);
  overlay.mode = MenuOverlay::Mode::Popup;
  overlay.tracked = menu;
  POINT at{x, y};
  ScreenToClient(owner, &at);
  overlay.trackedAt = at;
  detail::ResetMenuOverlayUi(overlay);
  Redraw(*window);
  SendMenuOpened(*window, menu, false);
  return true;
}

bool IsMenuOverlayOpen(HWND hwnd) {
  WindowRecord* window = detail::FindWindow(hwnd);
  return window != nullptr && IsOpen(*window);
}

void SetMenuOverlayOpen(HWND hwnd, bool open) {
  WindowRecord* window = detail::FindWindow(hwnd);
  if (window == nullptr) return;
  if (open) {
    OpenBar(*window, true);
  } else {
    Close(*window);
  }
}

bool ChooseMenuCommand(HWND hwnd, uint32_t commandId) {
  WindowRecord* window = detail::FindWindow(hwnd);
  if (window == nullptr) return false;
  std::optional<detail::MenuItemPlace> place;
  bool system = false;
  if (window->overlay && window->overlay->mode == MenuOverlay::Mode::Popup) {
    place = detail::FindMenuItem(window->overlay->tracked, commandId, false);
  } else {
    place = detail::FindMenuItem(window->menu, commandId, false);
    if (!place && (window->style & WS_SYSMENU)) {
      place = detail::FindMenuItem(window->systemMenu, commandId, false);
      system = place.has_value();
    }
  }
  if (!place || !detail::IsChoosable(place->item())) return false;
  Choose(*window, {commandId, system});
  return true;
}

bool TranslateAccelerator(HWND hwnd, HACCEL table, const MSG& msg) {
  if (hwnd == nullptr) return false;
  const auto command =
      detail::FindAccelerator(table, msg.message, msg.wParam, GetKeyState(VK_SHIFT) < 0,
                              GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0);
  if (!command) return false;
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(*command, 1), 0);
  return true;
}

namespace detail {

bool MenuOverlayHandleEvent(WindowRecord& window, const SDL_Event& event) {
  const uint32_t id = EventWindowId(event);
  if (id != 0 && id != window.sdlId) return false;
  MenuOverlay* overlay = window.overlay.get();
  const bool open = IsOpen(window);
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && overlay != nullptr) {
        overlay->altArmed = false;
        Close(window);
      }
      return false;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const uint16_t mods = event.key.keysym.mod;
      if (!open) {
        if (key == SDLK_F10 && !(mods & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT))) {
          OpenBar(window, true);
          return IsOpen(window);
        }
        if (IsAltKey(key)) {
          if (!event.key.repeat) OverlayOf(window).altArmed = true;
        } else if (overlay != nullptr) {
          overlay->altArmed = false;
        }
        return false;
      }
      if (IsAltKey(key)) {
        if (!event.key.repeat) overlay->altArmed = true;
        return true;
      }
      overlay->altArmed = false;
      if (key == SDLK_ESCAPE || key == SDLK_F10) {
        Close(window);
        return true;
      }
      if (!(mods & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) && Navigate(window, key)) return true;
      if (!(mods & (KMOD_CTRL | KMOD_ALT)) && key >= 0 && key < 128) {
        const char mnemonic = MnemonicOfKey(int(key));
        if (mnemonic != 0 && UseMnemonic(window, mnemonic)) return true;
      }
      FeedMenuOverlayEvent(*overlay, window, event);
      Redraw(window);
      return true;
    }
    case SDL_KEYUP:
      // Key releases always reach the window too, so that the key state kept from the messages
      // never holds a key down that is up (a stuck Alt would turn Enter into Alt+Enter).
      if (IsAltKey(event.key.keysym.sym) && overlay != nullptr && overlay->altArmed) {
        overlay->altArmed = false;
        if (open) {
          Close(window);
        } else {
          OpenBar(window, true);
        }
        return false;
      }
      if (open) {
        FeedMenuOverlayEvent(*overlay, window, event);
        Redraw(window);
      }
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (overlay != nullptr) overlay->altArmed = false;
      [[fallthrough]];
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      if (!open) return false;
      FeedMenuOverlayEvent(*overlay, window, event);
      Redraw(window);
      return true;
    default:
      return false;
  }
}

void MenuOverlayDraw(WindowRecord& window) {
  if (!IsOpen(window)) return;
  const MenuFrameOutcome outcome = RenderMenuOverlayFrame(*window.overlay, window);
  if (outcome.chosen) {
    Choose(window, *outcome.chosen);
  } else if (outcome.dismissed) {
    Close(window);
  } else if (window.overlay->framesToSettle > 0) {
    --window.overlay->framesToSettle;
    InvalidateRect(&window);
  }
}

void MenuOverlayDestroy(WindowRecord& window) {
  if (window.overlay) {
    if (window.overlay->rendererReady && window.sdl != nullptr && window.glContext != nullptr) {
      SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
      SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
      if (SDL_GL_MakeCurrent(window.sdl, window.glContext) == 0)
        ShutdownMenuOverlayGl(*window.overlay);
      if (previousContext != nullptr && previousContext != window.glContext)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    }
    window.overlay.reset();
  }
  // The window's menus go with it, as on Windows; handles kept elsewhere turn stale safely.
  DestroyMenu(window.systemMenu);
  window.systemMenu = nullptr;
  DestroyMenu(window.menu);
  window.menu = nullptr;
}

}  // namespace detail
}  // namespace platform
