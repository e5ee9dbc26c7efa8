// The process-wide interface registry: one entry, the main system, under its own ID. Every
// component fetches the main system here and asks it for the interface it needs.
#pragma once

#include <map>

#include "foundation/interface.h"

class IMainSystem {
 public:
  virtual void* QueryInterface(const InterfaceID* id) = 0;
  virtual ~IMainSystem() = default;
};

class IInitMainSystem {
 public:
  virtual bool InitSubsystems() = 0;
};

constexpr InterfaceID IID_IMainSystem = MakeInterfaceID("B995A758-BFB0-4F7A-9F17-D23A0FB48A08");

namespace mainsystem {

// GUID field order: data1, data2, data3 as unsigned numbers, then the eight bytes.
struct LessInterfaceID {
  bool operator()(const InterfaceID& a, const InterfaceID& b) const;
};

class CApp {
 public:
  virtual ~CApp() = default;
  // Pointers only: the registry adds and releases no references.
  std::map<InterfaceID, IMainSystem*, LessInterfaceID> entries;
};

bool CreateRegistry();
void DestroyRegistry();
// The slot for the main-system ID, inserted (null) when missing. The registry must exist.
IMainSystem*& RegisterEntry();
IMainSystem* GetMainSystem();

// Asks the registered main system for an interface; null when there is none.
template <class T>
T* QueryMain(const InterfaceID& id) {
  IMainSystem* main = GetMainSystem();
  return main ? static_cast<T*>(main->QueryInterface(&id)) : nullptr;
}

}  // namespace mainsystem
