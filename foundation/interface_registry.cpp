// The process-wide interface registry. It maps IDs to pointers and owns none of them.

#include "foundation/interface_registry.h"

#include <new>

namespace mainsystem {

namespace {

CApp* g_registry = nullptr;

}  // namespace

bool LessInterfaceID::operator()(const InterfaceID& a, const InterfaceID& b) const {
  // Field by field, each as an unsigned number: this is not the order of the bytes in memory.
  if (a.data1 != b.data1) return a.data1 < b.data1;
  if (a.data2 != b.data2) return a.data2 < b.data2;
  if (a.data3 != b.data3) return a.data3 < b.data3;
  for (int i = 0; i < 8; ++i) {
    if (a.data4[i] != b.data4[i]) return a.data4[i] < b.data4[i];
  }
  return false;
}

bool CreateRegistry() {
  DestroyRegistry();
  g_registry = new (std::nothrow) CApp;
  return true;
}

void DestroyRegistry() {
  delete g_registry;
  g_registry = nullptr;
}

IMainSystem*& RegisterEntry() {
  if (g_registry == nullptr) {
    // No registry (its creation failed): hand out a scratch slot so the store goes nowhere and
    // GetMainSystem keeps answering null, which makes component creation fail cleanly.
    static IMainSystem* scratch;
    scratch = nullptr;
    return scratch;
  }
  return g_registry->entries[IID_IMainSystem];
}

IMainSystem* GetMainSystem() {
  if (g_registry == nullptr) return nullptr;
  auto it = g_registry->entries.find(IID_IMainSystem);
  return it == g_registry->entries.end() ? nullptr : it->second;
}

}  // namespace mainsystem
