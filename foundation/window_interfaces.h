// The faces of the game window that the main system hands out by interface ID: the window itself,
// full screen and the reset (the input faces, which the input engine reads, are in
// media/input/input_interfaces.h; the text input in input_string.h). The host implements them;
// the renderer and the parts engine ask for the view size. None is reference-counted: the objects
// are members of the main window or the main system and live as long as they do.
#pragma once

#include <cstdint>

#include "foundation/host_interfaces.h"
#include "foundation/interface.h"
#include "platform/win_types.h"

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

// Shaped like the renderer's size getters, yet the window's own face: its own ID and slot order.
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

class IFullScreen {
 public:
  virtual bool IsFullScreen() = 0;
  virtual bool EnterFullScreen() = 0;
  virtual bool LeaveFullScreen() = 0;
  virtual ~IFullScreen() = default;
};

class IReset2 : public IReset {};

constexpr InterfaceID IID_IWindow = MakeInterfaceID("C8F8BCB0-014D-42FC-A36F-61BD185F05CF");
constexpr InterfaceID IID_IMainWindow = MakeInterfaceID("860DCAD5-DE1F-4B97-A27A-14FFF74A0CF5");
constexpr InterfaceID IID_IMainWindow2 = MakeInterfaceID("39042592-FFE5-4E7E-8524-7EE341709D68");
constexpr InterfaceID IID_IMainWindow3 = MakeInterfaceID("5DCED26B-E90F-44E8-ABDD-B5A1B1A745FE");
constexpr InterfaceID IID_IFullScreen = MakeInterfaceID("7B19A52D-5891-42E3-B080-4D623450B238");
