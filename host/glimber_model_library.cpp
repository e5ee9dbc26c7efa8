// The model engine and the GlimberModelEngine library dispatch.
#include "host/glimber_model_library.h"

#include <algorithm>
#include <memory>

#include "vm/hll.h"

namespace glimbermodelengine_functions {

namespace t = hll::type;

// The functions of GlimberModelEngine, one row each: number, name, result type, parameter types.
#define GLIMBERMODELENGINE_FUNCTIONS(F) F(0, RestoreAllModels, t::kInt)

enum Number : int32_t { GLIMBERMODELENGINE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {GLIMBERMODELENGINE_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef GLIMBERMODELENGINE_FUNCTIONS

}  // namespace glimbermodelengine_functions

namespace glimber {
namespace {

// The function-local static is built on first use and holds null until CreateGlimberModelEngine
// runs. Create, Destroy and Get all reach the engine through this one pointer.
std::unique_ptr<CGlimberModelEngine>& Instance() {
  static std::unique_ptr<CGlimberModelEngine> engine;
  return engine;
}

}  // namespace

bool CGlimberModelEngine::Register(IGlimberModel* model) {
  // Removing an earlier entry first keeps a model in the list at most once, so registering it
  // twice restores it once. The repeated model moves to the end of the restore order.
  Unregister(model);
  models_.push_back(model);
  return true;
}

bool CGlimberModelEngine::Unregister(IGlimberModel* model) {
  const auto found = std::find(models_.begin(), models_.end(), model);
  if (found == models_.end()) return false;
  models_.erase(found);
  return true;
}

bool CGlimberModelEngine::RestoreAll() {
  // The list holds raw pointers, so a model must unregister before it is destroyed. RestoreDevice
  // must not register or unregister models, since changing the vector would invalidate this loop.
  for (IGlimberModel* model : models_) {
    if (!model->RestoreDevice()) return false;
  }
  return true;
}

bool CreateGlimberModelEngine() {
  // Destroys the old engine before the new one is built. Its registrations are lost, not carried
  // over.
  Instance().reset();
  Instance() = std::make_unique<CGlimberModelEngine>();
  return true;
}

void DestroyGlimberModelEngine() {
  Instance().reset();
}

CGlimberModelEngine* GetGlimberModelEngine() {
  return Instance().get();
}

}  // namespace glimber

bool GlimberModelEngine_Dispatch(int32_t function, uint64_t* /*args*/, uint64_t* result) {
  using namespace glimbermodelengine_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  glimber::CGlimberModelEngine* engine = glimber::GetGlimberModelEngine();
  // The null test comes first, so a missing engine counts as success and RestoreAll is not called.
  hll::SetInt(result, engine == nullptr || engine->RestoreAll() ? 1 : 0);
  return true;
}

namespace tarn {

bool RegisterGlimberModelEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("GlimberModelEngine", GlimberModelEngine_Dispatch,
                                            glimbermodelengine_functions::kTable);
}

}  // namespace tarn
