// The PartsEngine dispatch: one bounds test and one indexed call into the table the families
// fill, the shared slot helpers, the part lookup and the library's registration.
#include "parts/api/parts_api.h"

#include "foundation/common.h"
#include "parts/api/parts_api_common.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

// The family list is expanded twice: here each entry becomes a declaration, in MakeFunctionTable a
// call. A new family therefore needs one entry in the list and a definition in partsapi; an entry
// without a definition fails at link time.
#define PARTS_API_FAMILY(fill) void fill(FunctionTable& table);
#include "parts/api/parts_api_families.def"
#undef PARTS_API_FAMILY

namespace {

FunctionTable MakeFunctionTable() {
  FunctionTable table;
#define PARTS_API_FAMILY(fill) fill(table);
#include "parts/api/parts_api_families.def"
#undef PARTS_API_FAMILY
  return table;
}

// The table is built on the first call and is const from then on, so later dispatches only read
// it.
const FunctionTable& Functions() {
  static const FunctionTable table = MakeFunctionTable();
  return table;
}

}  // namespace

void WriteRefString(const uint64_t* args, int i, const std::string& text) {
  hll::StoreStringText(args, i, text);
}

// The empty test comes before the null test: with nothing to copy, a null array still counts as
// success.
bool FillIntArray(IVMArray* array, const std::vector<int32_t>& values) {
  if (values.empty()) return true;
  if (array == nullptr) return false;
  return partsengine::CGUIEngine::CopyIntsToArray(values, array);
}

// Dereferences the singleton unchecked. PartsEngine_Dispatch tests it before an entry runs; a
// caller from elsewhere must know that the engine exists.
partsengine::CGUIEngine& Engine() {
  return *partsengine::CGUIEngine::Get();
}

partsengine::CGUIScene& MainScene() {
  return Engine().GetMainScene();
}

partsengine::CGUIComponent* LookupPart(int32_t number) {
  return MainScene().GetComponent(number);
}

// Numbers below 1 are answered here, without asking the scene.
bool PartExists(int32_t number) {
  return number >= 1 && MainScene().components().Exists(number);
}

bool IsLockedBySystem(int32_t number) {
  return number >= 1 && MainScene().controllers().IsPartsLocked(number);
}

bool RegisterPartsEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("PartsEngine", PartsEngine_Dispatch,
                                            kPartsEngineFunctions);
}

void* QueryDrawD3DPluginManager(const InterfaceID* id) {
  partsengine::CGUIEngine* engine = partsengine::CGUIEngine::Get();
  if (engine == nullptr || id == nullptr || !IsEqualInterfaceID(*id, IID_IDrawD3DPluginManager)) {
    return nullptr;
  }
  // The caller owns the reference handed out with it.
  return common::RetainRef(&engine->GetPluginManager()).Detach();
}

}  // namespace partsapi

bool PartsEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  const partsapi::PartsFunction entry = partsapi::Functions().Get(function);
  // Both tests come before the call, so on false neither the arguments nor the result slot has
  // been touched.
  if (entry == nullptr || partsengine::CGUIEngine::Get() == nullptr) return false;
  entry(args, result);
  return true;
}
