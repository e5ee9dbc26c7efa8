// The TeskEngine dispatch: one bounds test and one indexed call into the table the families
// fill, the shared slot helpers and lookups, the layer binding and the library's registration.
#include "engine3d/particles/tesk_engine_library.h"

#include "engine3d/core/app.h"
#include "engine3d/particles/tesk_engine_common.h"
#include "foundation/common.h"
#include "parts/core/draw_plugin_manager.h"

namespace teskapi {

// The families file is included twice under two meanings of this macro: here each row becomes a
// declaration of a fill function, and in MakeFunctionTable the same row becomes a call to it. A
// family listed there is therefore declared and run without an edit here. The macro has to be
// undefined in between, since the second definition differs.
#define TESK_ENGINE_FAMILY(fill) void fill(FunctionTable& table);
#include "engine3d/particles/tesk_engine_families.def"
#undef TESK_ENGINE_FAMILY

namespace {

FunctionTable MakeFunctionTable() {
  FunctionTable table;
#define TESK_ENGINE_FAMILY(fill) fill(table);
#include "engine3d/particles/tesk_engine_families.def"
#undef TESK_ENGINE_FAMILY
  return table;
}

const FunctionTable& Functions() {
  // Built on the first call and kept for the program's life. Initialising a local static runs once
  // even when several threads arrive together, and the table is const afterwards, so later reads
  // need no lock.
  static const FunctionTable table = MakeFunctionTable();
  return table;
}

}  // namespace

teskengine::CApp* App() {
  return teskengine::GetApp();
}

// The lookups of every entry ask the application object directly (one call fewer).
teskengine::COrvelEngine* EngineAt(const uint64_t* args, int engineSlot) {
  teskengine::CApp* app = teskengine::GetApp();
  return app != nullptr ? app->GetEngine(ArgInt(args, engineSlot)) : nullptr;
}

teskengine::CSceneInstance* InstanceAt(const uint64_t* args, int engineSlot, int instanceSlot) {
  teskengine::CApp* app = teskengine::GetApp();
  return app != nullptr ? app->GetInstance(ArgInt(args, engineSlot), ArgInt(args, instanceSlot))
                        : nullptr;
}

bool RegisterTeskEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("TeskEngine", TeskEngine_Dispatch,
                                            kTeskEngineFunctions);
}

void StartTeskEngineLibrary() {
  teskengine::CApp::SetLayerBinder(TeskEngine_SetLayerEngine);
}

void EndTeskEngineLibrary() {
  teskengine::CApp::SetLayerBinder(nullptr);
}

// ---- the retired numbers: a fixed answer, no argument read

namespace retired_family {

template <bool kValue>
void FixedBool(uint64_t*, uint64_t* result) {
  ResultBool(result, kValue);
}

void FixedOne(uint64_t*, uint64_t* result) {
  ResultFloat(result, 1.0f);
}

}  // namespace retired_family

void AddRetiredFunctions(FunctionTable& table) {
  using namespace retired_family;
  // Examples of the three groups: number 2 answers true, 27 answers false and 298 answers 1.0.
  for (int32_t n : {2,  26,  40,  41,  44,  79,  80,  81,  87,  88,  89,  90,  91,  92, 93,
                    94, 218, 219, 223, 236, 254, 255, 256, 257, 265, 266, 267, 296, 297}) {
    table.Set(n, FixedBool<true>);
  }
  for (int32_t n : {27, 49, 82, 83, 84, 85, 86, 147, 148, 153, 222, 246, 262, 263, 264, 311}) {
    table.Set(n, FixedBool<false>);
  }
  for (int32_t n : {298, 299}) table.Set(n, FixedOne);
}

}  // namespace teskapi

bool TeskEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  // The cast folds both bounds into one compare: -1 becomes 4294967295, which is above 331 and is
  // refused like 332.
  if (uint32_t(function) > uint32_t(teskapi::kTeskEngineFunctionCount - 1)) return false;
  const teskapi::TeskFunction entry = teskapi::Functions().Get(function);
  if (entry == nullptr) return false;
  entry(args, result);
  return true;
}

bool TeskEngine_SetLayerEngine(int32_t engine, int32_t partsNumber) {
  teskengine::CApp* app = teskengine::GetApp();
  // A missing application object also leaves slot null, so the test below covers both cases and
  // app can be used after it.
  teskengine::CPlugin* slot = app != nullptr ? app->GetSlot(engine) : nullptr;
  if (slot == nullptr) return false;
  if (IDrawD3DPluginManager* manager = app->GetPluginManager()) {
    // Detaching reads the old part number from the slot, so it has to come before partsNumber is
    // overwritten below.
    manager->DetachPlugin(slot->partsNumber);
    manager->AttachPlugin(partsNumber, slot);
  }
  slot->partsNumber = partsNumber;
  return true;
}
