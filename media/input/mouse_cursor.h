// The mouse cursor policy: when the system cursor shows over the game window. Five reasons meet
// here: a window menu in use (always show), the game hiding the cursor, hiding after the mouse
// rested for the idle delay, hiding on key or joypad input, and hiding when the script asks. The
// last three are the player's settings, kept in "MouseCursorSetting.sav" in the save folder. Any
// mouse movement brings a hidden cursor back unless the game hides it.
//
// The object calls the platform's show/hide counter only through its `shown` flag, so every
// show it makes is balanced by one hide and the other way round.
//
// Positions are the pointer's client coordinates in the game window (the desktop may have no
// global pointer position to tell).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

class ITimer;

namespace quade {

class CMouseCursor {
 public:
  static constexpr uint32_t kIdleDelayMs = 3000;
  // Key and script hiding happen at most once in this time.
  static constexpr uint32_t kInputHideIntervalMs = 1000;
  static constexpr const char* kSettingFileName = "MouseCursorSetting.sav";
  static constexpr uint32_t kSettingVersion = 2;

  CMouseCursor() = default;
  virtual ~CMouseCursor() = default;
  CMouseCursor(const CMouseCursor&) = delete;
  CMouseCursor& operator=(const CMouseCursor&) = delete;

  // On every mouse move in the window and on the window's periodic timer.
  void Update(platform::HWND window);
  // A key (not a mouse button) pressed inside the client area, or joypad activity.
  void HideForKeyInput();
  void HideForScript();
  // The current position and time start a new idle period; idle hiding ends (without showing).
  void ResetIdleTimer();
  void SetHiddenByGame(bool hidden);
  bool IsHiddenByGame() const { return hiddenByGame_; }
  // Index 0 idle hide, 1 key hide, 2 script hide; any other index: false and nothing changes.
  bool SetConfig(uint32_t index, bool flag);
  bool GetConfig(uint32_t index, bool* flag) const;
  // A window menu is in use: the cursor always shows.
  void SetMenuOpen(bool open) { menuOpen_ = open; }
  bool IsMenuOpen() const { return menuOpen_; }
  // The engine clock; without one every time reads as 0.
  void SetClock(ITimer* clock) { clock_ = clock; }

  // The three settings, to and from the setting file in `folder` (an engine path ending with a
  // separator). A failed save keeps the old file and shows the saving notice. A missing file
  // loads as true with nothing changed; an empty or unreadable one shows the reading notice; a
  // damaged one (wrong magic, unknown version, cut short) is false without a notice, the flags
  // read before the damage keeping their new values.
  bool SaveSetting(const std::string& folder) const;
  bool LoadSetting(const std::string& folder);
  // The file's bytes for the current settings, and reading them (the load's steps after the read).
  std::string SerializeSetting() const;
  bool ReadSetting(const uint8_t* data, size_t size);

  // Shows the system cursor again if this object hid it (the window going away or the game
  // resetting), clearing the game's hiding first.
  void Release();

  // State, for the host and tests.
  bool IsShown() const { return shown_; }
  bool IsIdleHidden() const { return idleHidden_; }
  bool IsHiddenByKey() const { return hiddenByKey_; }
  bool IsHiddenByScript() const { return hiddenByScript_; }

 private:
  uint32_t Now() const;
  void Show();
  void Hide();

  bool idleHide_ = false;
  bool keyHide_ = false;
  bool scriptHide_ = false;
  bool menuOpen_ = false;
  bool idleHidden_ = false;
  int32_t lastX_ = -1, lastY_ = -1;
  uint32_t lastMoveTime_ = 0;
  uint32_t idleDelay_ = kIdleDelayMs;
  uint32_t lastInputHideTime_ = 0;
  bool hiddenByKey_ = false;
  bool hiddenByScript_ = false;
  bool hiddenByGame_ = false;
  bool shown_ = true;
  ITimer* clock_ = nullptr;
  platform::HWND window_ = nullptr;  // the window of the last Update, for ResetIdleTimer
};

}  // namespace quade
