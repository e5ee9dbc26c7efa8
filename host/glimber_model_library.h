// The model engine (IGlimberModelEngine): a registry of models that the script asks, through the
// one function of the GlimberModelEngine library, to restore their devices.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/model_engine.h"

// Function 0 RestoreAllModels() -> int: 1 when every registered model restored (also with none
// registered, or before the model engine exists), else 0. Any other number returns false.
bool GlimberModelEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace glimber {

class CGlimberModelEngine : public IGlimberModelEngine {
 public:
  bool Register(IGlimberModel* model) override;
  bool Unregister(IGlimberModel* model) override;
  // Asks the models in registration order, stopping at the first that fails.
  bool RestoreAll();

 private:
  std::vector<IGlimberModel*> models_;  // not owned
};

// Replaces any earlier model engine with an empty one; always true.
bool CreateGlimberModelEngine();
void DestroyGlimberModelEngine();
// Null while there is none.
CGlimberModelEngine* GetGlimberModelEngine();

}  // namespace glimber

namespace tarn {

// Installs GlimberModelEngine_Dispatch as the built-in library "GlimberModelEngine".
bool RegisterGlimberModelEngineLibrary();

}  // namespace tarn
