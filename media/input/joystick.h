// The joystick service: every game pad attached when it is initialised, numbered from 0 in the
// order the platform enumerates them, each read as 37 digital keys and four analogue axes.
//
// Keys: 0 never; 1 left, 2 right, 3 up, 4 down, from the X and Y axes past a third of their
// travel (below 21845 or above 43690 on the scale 0..65535); 5 to 36 the pad's buttons 0 to 31.
// Axes: 0 X, 1 Y, 2 Z, 5 Rz as (raw - 32768) / 32768; 3, 4 and anything else read 0.
//
// A poll that sees a key down or an axis beyond +-0.2 counts as the player's activity: it keeps
// the screen saver away and asks the cursor policy to hide the cursor.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ref.h"
#include "media/input/input_interfaces.h"
#include "platform/win_types.h"

namespace platform {
class JoypadDevice;
class JoypadSystem;
}  // namespace platform

namespace quade {

class CMouseCursor;

class CJoystickDevice {
 public:
  static constexpr int kKeyCount = 37;

  explicit CJoystickDevice(std::unique_ptr<platform::JoypadDevice> device);
  virtual ~CJoystickDevice();

  // Reads the device (its values updated by the caller first). False when it cannot be read:
  // every key is then up and the axes keep their values. `activity` tells whether the pad is in
  // use.
  bool Poll(bool* activity);
  void SetAcquired(bool acquired) { acquired_ = acquired; }

  int32_t Key(int32_t key) const { return keys_[key]; }
  float Axis(int index) const { return axes_[index]; }  // 0 X, 1 Y, 2 Z, 3 Rz

 private:
  std::unique_ptr<platform::JoypadDevice> device_;
  bool acquired_ = false;
  int32_t keys_[kKeyCount] = {};
  float axes_[4] = {};
};

class CJoystick : public common::RefCounted<IJoystick> {
 public:
  CJoystick();
  ~CJoystick() override;

  // Opens every pad attached now. True also with none; false (and no pads) when the platform's
  // joystick support cannot start.
  bool Initialize(platform::HWND window, void* instance);
  // Initialize at the first poll or question instead: starting the platform's support walks the
  // system's input devices, which the window's start need not wait for. Destroy cancels it.
  void InitializeOnFirstUse(platform::HWND window, void* instance);
  // The window's activation: pads are acquired while it is active (and re-acquired by a poll).
  void SetAcquired(bool acquired);
  // Closes every pad and stops the platform's joystick support.
  void Destroy();

  bool Poll() override;
  int32_t GetCount() override {
    StartIfPending();
    return int32_t(devices_.size());
  }
  bool IsButtonDown(int32_t pad, int32_t key) override;
  float GetAxis(int32_t pad, int32_t axis) override;

  void SetScreensaver(IDisableScreensaver* screensaver) { screensaver_ = screensaver; }
  void SetMouseCursor(CMouseCursor* cursor) { cursor_ = cursor; }
  CMouseCursor* GetMouseCursor() const { return cursor_; }
  // The start ini's UseJoypad: kept, and changes nothing (every attached pad is read).
  void SetUseJoypad(bool use) { useJoypad_ = use; }
  bool GetUseJoypad() const { return useJoypad_; }

 private:
  void StartIfPending() {
    if (pending_) StartPending();
  }
  void StartPending();

  bool pending_ = false;
  platform::HWND pendingWindow_ = nullptr;
  void* pendingInstance_ = nullptr;
  std::unique_ptr<platform::JoypadSystem> system_;
  std::vector<std::unique_ptr<CJoystickDevice>> devices_;
  IDisableScreensaver* screensaver_ = nullptr;
  CMouseCursor* cursor_ = nullptr;
  bool useJoypad_ = false;
};

}  // namespace quade
