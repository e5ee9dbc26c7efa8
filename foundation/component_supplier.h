// The component supplier's face: the engine's process-wide components handed out by interface ID
// to code that does not link against them (the listed DLLs, the 3D engine). The host implements
// it (tarn::CComponentSupplier) and hands it to such code when it is loaded.
#pragma once

#include "foundation/interface.h"
#include "foundation/interface_registry.h"

class IComponentSupplier : public IInterface {
 public:
  // Null while the interface registry does not exist.
  virtual IMainSystem* GetMainSystem() = 0;
  // The component for the ID, or null. Some answers come with a reference added for the caller
  // (the host's answer table says which); the others are borrowed.
  virtual void* QueryComponent(const InterfaceID* id) = 0;
};
