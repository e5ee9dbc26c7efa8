// A debugger plug-in as the game window's plug-in menu sees it: the outside plug-in library's
// plug-ins and the engine's own debugger tools alike.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class IPellixDebugPlugin : public IInterface {
 public:
  virtual bool Initialize() = 0;
  virtual void Open() = 0;  // shows the plug-in's window
  virtual void Close() = 0;
  virtual const char* GetMenuName(int32_t index) = 0;
  virtual void* QueryInterface(const InterfaceID* id) = 0;
};
