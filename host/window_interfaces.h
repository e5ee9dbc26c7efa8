// The faces of the game window that the main system hands out by interface ID: the window itself,
// its active state, full screen, the wheel counters, the cursor in view coordinates, the screen
// saver switch and the finalizer list. None is reference-counted: the objects are members of the
// main window or the main system and live as long as they do.
#pragma once

#include <cstdint>

#include "foundation/interface.h"
#include "platform/win_types.h"
#include "vm/host_interfaces.h"

class IWindow {
 public:
  virtual platform::HWND GetHWND() = 0;
  virtual ~IWindow() = default;
};

class IMainWindow : public IWindow {
 public:
  // Restore from minimised, leave full screen, centre at the view size. True.
  virtual bool ResetPlacement() = 0;
  virtual bool IsForeground() = 0;
  // Presents the rendered picture in the window.
  virtual bool Present() = 0;
};

class IMainWindow2 : public IMainWindow {
 public:
  virtual int32_t GetBaseViewWidth() = 0;
  virtual int32_t GetBaseViewHeight() = 0;
  virtual int32_t GetViewWidth() = 0;
  virtual int32_t GetViewHeight() = 0;
};

class IMainWindow3 : public IMainWindow2 {
 public:
  virtual void SetFreeViewSize(bool free) = 0;
  virtual bool GetFreeViewSize() = 0;
};

class IWindowActiveState {
 public:
  virtual bool GetActiveState() = 0;
  virtual ~IWindowActiveState() = default;
};

class IFullScreen {
 public:
  virtual bool IsFullScreen() = 0;
  virtual bool EnterFullScreen() = 0;
  virtual bool LeaveFullScreen() = 0;
  virtual ~IFullScreen() = default;
};

class IMouseWheel {
 public:
  virtual void Reset() = 0;
  virtual int32_t GetUpCount() = 0;
  virtual int32_t GetDownCount() = 0;
  virtual ~IMouseWheel() = default;
};

class IMouseCursorPos {
 public:
  virtual bool SetCursorPos(int32_t x, int32_t y) = 0;
  virtual ~IMouseCursorPos() = default;
};

class IInputDevice {
 public:
  virtual bool GetCursorPos(int32_t* x, int32_t* y) = 0;
  virtual ~IInputDevice() = default;
};

class IDisableScreensaver {
 public:
  virtual void SetDisableScreensaver(bool disable) = 0;
  virtual bool IsScreensaverDisabled() = 0;
  virtual ~IDisableScreensaver() = default;
};

class ISetCallback {
 public:
  virtual void SetCallback(IInterface* finalizer) = 0;
  virtual ~ISetCallback() = default;
};

class IReset2 : public IReset {};

// The input engine's mouse cursor options (0: hide after a second at rest, 1: hide on key input,
// 2: hide on the input engine's second event) and the game's own hiding, through the window.
// Without the input engine's cursor every call answers false.
class IMouseCursorConfig {
 public:
  virtual bool SetConfig(uint32_t option, uint32_t value) = 0;
  virtual bool GetConfig(uint32_t option, uint32_t* value) = 0;
  virtual ~IMouseCursorConfig() = default;
};

class IHideMouseCursorByGame {
 public:
  virtual void SetHiddenByGame(bool hidden) = 0;
  virtual bool IsHiddenByGame() = 0;
  virtual ~IHideMouseCursorByGame() = default;
};

constexpr InterfaceID IID_IMainWindow = MakeInterfaceID("860DCAD5-DE1F-4B97-A27A-14FFF74A0CF5");
constexpr InterfaceID IID_IMainWindow2 = MakeInterfaceID("39042592-FFE5-4E7E-8524-7EE341709D68");
constexpr InterfaceID IID_IMainWindow3 = MakeInterfaceID("5DCED26B-E90F-44E8-ABDD-B5A1B1A745FE");
constexpr InterfaceID IID_IInputDevice = MakeInterfaceID("BB684490-CB5A-4F65-87C1-759495155205");
constexpr InterfaceID IID_IMouseWheel = MakeInterfaceID("A7DA89EA-C1BB-48C9-BD0D-7F1EBD5A042A");
constexpr InterfaceID IID_ISetCallback = MakeInterfaceID("CE3D9012-0362-450C-8E04-BC9990DD5069");
constexpr InterfaceID IID_IFullScreen = MakeInterfaceID("7B19A52D-5891-42E3-B080-4D623450B238");
constexpr InterfaceID IID_IMouseCursorPos = MakeInterfaceID("4C59A2AD-2752-4E0B-86DD-C27400D32963");
constexpr InterfaceID IID_IDisableScreensaver =
    MakeInterfaceID("CD76455F-53E4-4589-B94E-6B87172FCD76");
constexpr InterfaceID IID_IMouseCursorConfig =
    MakeInterfaceID("D0B5F8ED-8B8C-4992-A336-1E18E2013475");
constexpr InterfaceID IID_IHideMouseCursorByGame =
    MakeInterfaceID("CA7B00C8-DBF5-4419-8686-860493EFC5C4");
constexpr InterfaceID IID_IInputString = MakeInterfaceID("6DD02307-C02F-4259-90E9-092F597B233D");
constexpr InterfaceID IID_IWindowActiveState =
    MakeInterfaceID("E8799FC1-0D83-4611-AC6F-B947337C6EA6");
