// The interface of a debugger plug-in: the game's plug-in menu lists each one by its menu name and
// opens it; the host asks it for interfaces nothing else answers. Reference-counted.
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
