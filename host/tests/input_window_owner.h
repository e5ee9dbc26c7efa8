// The main system as far as the game window and the input engine ask for it, for tests that
// drive the window with injected events: a clock the test sets, and the window's input faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/main_window.h"
#include "media/input/joystick.h"

namespace testsupport {

class InputTestClock : public ITimer {
 public:
  uint32_t GetTime() override { return now; }
  uint32_t now = 60000;
};

class InputWindowOwner : public tarn::IMainWindowOwner, public IMainSystem {
 public:
  IMainSystem* GetMainSystem() override { return this; }
  void* QueryInterface(const InterfaceID* id) override {
    const auto is = [id](const InterfaceID& other) { return IsEqualInterfaceID(*id, other); };
    if (is(IID_ITimer)) return static_cast<ITimer*>(&clock);
    if (!window) return nullptr;
    if (is(IID_IInputDevice)) return window->InputDeviceFace();
    if (is(IID_IWindowActiveState)) return window->ActiveStateFace();
    if (is(IID_IMouseWheel)) return window->MouseWheelFace();
    if (is(IID_IMouseCursorPos)) return window->MouseCursorPosFace();
    if (is(IID_IHideMouseCursorByGame)) return window->HideMouseCursorFace();
    if (is(IID_IJoystick)) {
      window->Joystick()->AddRef();
      return static_cast<IJoystick*>(window->Joystick());
    }
    return nullptr;
  }
  bool IsResetPending() override { return false; }
  void SetResetPending() override {}
  void ReleaseFinalizers() override {}
  void SaveSubsystemData() override {}
  std::string GetGameName() override { return "Demo"; }
  std::string GetVersionString() override { return "1.00"; }
  std::vector<std::string> GetDebugPluginMenuNames() override { return {}; }
  void OpenDebugPlugin(int) override {}

  InputTestClock clock;
  tarn::CMainWindow* window = nullptr;
};

}  // namespace testsupport
