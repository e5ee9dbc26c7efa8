// The component supplier (IComponentSupplier): hands out the engine's process-wide components by
// interface ID to code that does not link against them (the listed DLLs, the 3D engine), and the
// main system. Which answers add a reference is in the answer table of component_supplier.cpp.
#pragma once

#include <cstdint>

#include "foundation/component_supplier.h"
#include "foundation/interface.h"

namespace tarn {

// Starts with one reference, owned by the main system.
class CComponentSupplier : public common::RefCounted<IComponentSupplier> {
 public:
  IMainSystem* GetMainSystem() override;
  void* QueryComponent(const InterfaceID* id) override;
};

// One row of the supplier's answer table: up to two IDs and the function that answers them
// (null: the component's subsystem is not built yet, the row answers null).
struct SupplierAnswer {
  const char* name;
  InterfaceID ids[2];
  int id_count;
  bool adds_reference;  // the answer comes with a reference the caller releases
  void* (*answer)();
};

// The rows in the order they are compared.
const SupplierAnswer* SupplierAnswers(int& count);

}  // namespace tarn
