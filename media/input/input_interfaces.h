// The interfaces through which the input engine reads the game window (answered by the main
// system for its main window) and the joystick service's own interface, with their IDs. The
// window faces are members of the main window, never reference-counted; the joystick service is.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

// The cursor in view (game) coordinates; false when the window is not active or the cursor lies
// outside the picture.
class IInputDevice {
 public:
  virtual bool GetCursorPos(int32_t* x, int32_t* y) = 0;
  virtual ~IInputDevice() = default;
};

// Wheel notches forward (up) and backward (down) counted since the last Reset.
class IMouseWheel {
 public:
  virtual void Reset() = 0;
  virtual int32_t GetUpCount() = 0;
  virtual int32_t GetDownCount() = 0;
  virtual ~IMouseWheel() = default;
};

// Moves the cursor to a view position.
class IMouseCursorPos {
 public:
  virtual bool SetCursorPos(int32_t x, int32_t y) = 0;
  virtual ~IMouseCursorPos() = default;
};

class IWindowActiveState {
 public:
  virtual bool GetActiveState() = 0;
  virtual ~IWindowActiveState() = default;
};

// The game's own hiding of the cursor (the input engine's cursor policy keeps the balance).
class IHideMouseCursorByGame {
 public:
  virtual void SetHiddenByGame(bool hidden) = 0;
  virtual bool IsHiddenByGame() = 0;
  virtual ~IHideMouseCursorByGame() = default;
};

// The cursor policy's three settings (0: hide at rest, 1: hide on key input, 2: hide when the
// script asks), through the window. Without the input engine's cursor every call answers false.
class IMouseCursorConfig {
 public:
  virtual bool SetConfig(uint32_t option, uint32_t value) = 0;
  virtual bool GetConfig(uint32_t option, uint32_t* value) = 0;
  virtual ~IMouseCursorConfig() = default;
};

class IDisableScreensaver {
 public:
  virtual void SetDisableScreensaver(bool disable) = 0;
  virtual bool IsScreensaverDisabled() = 0;
  virtual ~IDisableScreensaver() = default;
};

// The joypads: a poll, their number, 37 digital keys and four analogue axes per pad.
class IJoystick : public IInterface {
 public:
  // Reads every pad; always true.
  virtual bool Poll() = 0;
  virtual int32_t GetCount() = 0;
  // False for a pad or key out of range (0 <= pad < count, 0 <= key < 37).
  virtual bool IsButtonDown(int32_t pad, int32_t key) = 0;
  // Axis 0 X, 1 Y, 2 Z, 5 Rz, from -1 to just below 1; any other axis (and a bad pad) 0.0.
  virtual float GetAxis(int32_t pad, int32_t axis) = 0;
};

constexpr InterfaceID IID_IInputDevice = MakeInterfaceID("BB684490-CB5A-4F65-87C1-759495155205");
constexpr InterfaceID IID_IJoystick = MakeInterfaceID("6693000C-EFA5-43F5-9E77-DED9398F1422");
constexpr InterfaceID IID_IMouseWheel = MakeInterfaceID("A7DA89EA-C1BB-48C9-BD0D-7F1EBD5A042A");
constexpr InterfaceID IID_IMouseCursorPos = MakeInterfaceID("4C59A2AD-2752-4E0B-86DD-C27400D32963");
constexpr InterfaceID IID_IHideMouseCursorByGame =
    MakeInterfaceID("CA7B00C8-DBF5-4419-8686-860493EFC5C4");
constexpr InterfaceID IID_IWindowActiveState =
    MakeInterfaceID("E8799FC1-0D83-4611-AC6F-B947337C6EA6");
constexpr InterfaceID IID_IMouseCursorConfig =
    MakeInterfaceID("D0B5F8ED-8B8C-4992-A336-1E18E2013475");
constexpr InterfaceID IID_IDisableScreensaver =
    MakeInterfaceID("CD76455F-53E4-4589-B94E-6B87172FCD76");
