// The engine's menu, accelerator and timer wrappers over the platform's menus and windows.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/win_types.h"

namespace win32only {

// A popup menu (or any menu handed in), destroyed with the object when owned.
class CMenu {
 public:
  CMenu() = default;
  // Wraps a menu made elsewhere; not destroyed by this object unless `owned`.
  explicit CMenu(platform::HMENU existing, bool owned = false) : menu(existing), owned(owned) {}
  virtual ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // Destroys the current menu when owned, then makes an empty popup (owned).
  bool CreatePopup();
  // A string item with the command's low 16 bits, before `position` (past the end appends).
  // Texts are engine bytes; the engine's own menu texts are code page 932.
  bool InsertItem(uint32_t position, const std::string& text, uint32_t commandId,
                  platform::MenuTextEncoding encoding = platform::MenuTextEncoding::CP936);
  // The popup as the third item (position 2) of this menu.
  bool InsertSubMenu(const std::string& text, platform::HMENU popup,
                     platform::MenuTextEncoding encoding = platform::MenuTextEncoding::CP936);
  // Radio-check type, checked or not.
  bool SetItemState(uint32_t commandId, bool on);
  // True when the item's state is exactly "checked"; false also when it is missing.
  bool GetItemState(uint32_t commandId);
  // Opens the menu at a screen point; the choice reaches `hwnd` as WM_COMMAND.
  void TrackPopup(platform::HWND hwnd, int32_t x, int32_t y);

  platform::HMENU menu = nullptr;
  bool owned = true;
};

// An accelerator table given by the host (the engine's table of keys and commands).
class CAccelerator {
 public:
  CAccelerator() = default;
  virtual ~CAccelerator();
  CAccelerator(const CAccelerator&) = delete;
  CAccelerator& operator=(const CAccelerator&) = delete;

  // Replaces the table; false for an empty one.
  bool Load(const std::vector<platform::Accel>& entries);

  platform::HACCEL accel = nullptr;
};

// Window timer 1 of a window.
class CTimer {
 public:
  CTimer() = default;
  virtual ~CTimer();
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  // Kills a running timer, then starts timer 1 on `hwnd`.
  bool Set(platform::HWND hwnd, uint32_t periodMs);
  void Kill();

  uint32_t timerId = 0;  // 0 while stopped
  platform::HWND hwnd = nullptr;
};

}  // namespace win32only
