// The SystemService script library: the script's way to the host (sound-group volumes, the game
// version and name, full screen and the view size, renderer options, the window setting and the
// cursor options, the manual, the date and time, machine information). One dispatch function over
// one process-wide object that binds the host interfaces it needs on first use.
#pragma once

#include "foundation/window_interfaces.h"
#include "media/input/input_interfaces.h"

#include <cstdint>
#include <deque>

#include "foundation/debug_output.h"
#include "foundation/interface.h"

class IGameVersion;
class IFullScreen;
class IDXOption;
class ITarnIni;
class IDorvPath;
class IDisableScreensaver;
class IMainWindow3;
class IOpenWeb;
class IReset2;

namespace tarn {
class IWindowSetting;
}  // namespace tarn

namespace systemservice {

class CApp {
 public:
  CApp() = default;
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;
  virtual ~CApp();

  // True at once once bound. Otherwise asks the main system for each interface in member order
  // (the graph component comes from its process-wide source); false at the first one missing,
  // keeping those found so far. When all are there the event queue is emptied.
  bool BindInterfaces();

  bool bound = false;
  IGameVersion* gameVersion = nullptr;
  void* graph = nullptr;
  IFullScreen* fullScreen = nullptr;
  IDXOption* dxOption = nullptr;
  ITarnIni* ini = nullptr;
  IDorvPath* paths = nullptr;
  tarn::IWindowSetting* windowSetting = nullptr;
  IMouseCursorConfig* cursorConfig = nullptr;
  IDisableScreensaver* screensaver = nullptr;
  IMainWindow3* mainWindow = nullptr;
  IOpenWeb* openWeb = nullptr;
  IReset2* reset = nullptr;
  // Nothing in the engine queues events yet; the script can still ask.
  std::deque<int32_t> eventQueue;
  bridgemessage::CBridgeMessageQueue sendQueue;
  bridgemessage::CBridgeMessageQueue receiveQueue;
};

// Destroys the previous object and makes a new one; true.
bool CreateSystemService();
void DestroySystemService();
// Null before the first creation and after the teardown.
CApp* GetSystemService();

// Where binding finds the process-wide graph component. The default asks the component
// supplier's "graph" row, which answers it once the components are created; null
// restores that default.
using GraphComponentSource = void* (*)();
void SetGraphComponentSource(GraphComponentSource source);

}  // namespace systemservice

// Numbers 0 to 8 and 10 to 53 return true; 9, negative numbers and numbers above 53 return false
// and touch nothing.
bool SystemService_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace tarn {

// Installs SystemService_Dispatch as the built-in library "SystemService".
bool RegisterSystemServiceLibrary();

}  // namespace tarn
