// The engine components: the fixed order in which they are created at start-up and after every
// reset, and the fixed order in which they are destroyed again. Both orders are tables, one row
// per step; a row whose function is empty belongs to a subsystem that is not built yet and is
// skipped.
#pragma once

#include <functional>
#include <vector>

#include "foundation/interface_registry.h"
#include "host/component_supplier.h"

namespace tarn {

// What the creators may need: the instance handle, the main system and the supplier.
struct ComponentContext {
  void* instance = nullptr;
  IMainSystem* mainSystem = nullptr;
  IComponentSupplier* supplier = nullptr;
};

// One step of the creation order. `action` and `name` make the line written to the engine log
// in debug mode ("create canvas maker"). A step that returns false stops the creation.
struct CreationStep {
  const char* action;
  const char* name;
  std::function<bool(const ComponentContext&)> run;
};

// One step of the teardown order; it tolerates a component that does not exist.
struct TeardownStep {
  const char* action;
  const char* name;
  std::function<void()> run;
};

const std::vector<CreationStep>& CreationOrder();
const std::vector<TeardownStep>& TeardownOrder();

// Runs the teardown order, creates the interface registry, registers the main system in it and
// runs the creation order. False when there is no registry afterwards or a step fails; what was
// created so far stays until the next teardown. The table arguments exist for tests.
bool CreateComponents(void* instance, IMainSystem* mainSystem, IComponentSupplier* supplier);
bool CreateComponents(const ComponentContext& context, const std::vector<CreationStep>& creation,
                      const std::vector<TeardownStep>& teardown);

// Runs the teardown order; the interface registry goes last.
void DestroyComponents();
void DestroyComponents(const std::vector<TeardownStep>& teardown);

// The main system's owner of the two orders; destroying it runs the teardown.
class CComponentManager {
 public:
  CComponentManager() = default;
  virtual ~CComponentManager() { tarn::DestroyComponents(); }
  CComponentManager(const CComponentManager&) = delete;
  CComponentManager& operator=(const CComponentManager&) = delete;

  bool CreateComponents(void* instance, IMainSystem* mainSystem, IComponentSupplier* supplier) {
    return tarn::CreateComponents(instance, mainSystem, supplier);
  }
  void DestroyComponents() { tarn::DestroyComponents(); }
};

}  // namespace tarn
