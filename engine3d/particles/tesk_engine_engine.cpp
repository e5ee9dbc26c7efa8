// The TeskEngine functions that act on a whole engine: the slot count and existence, the time
// multiplier, draw mode, loading, the show switch, the resource cache, suspend and resume, the
// instance count; and the numbers that only look up their engine or instance.
#include "engine3d/core/app.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/particles/tesk_engine_common.h"

namespace teskapi {

namespace engine_family {

using teskengine::COrvelEngine;

// Reads no argument slot, so the parameter is unnamed. A result of 0 means either that there is no
// app or that the app reports no slots.
void GetNumofEngine(uint64_t*, uint64_t* result) {
  teskengine::CApp* app = App();
  ResultInt(result, app != nullptr ? app->GetSlotCount() : 0);
}

void ExistsEngine(uint64_t* args, uint64_t* result) {
  ResultBool(result, EngineAt(args, 0) != nullptr);
}

// No result: engines made later start with 1.
void SetTimeMultiplier(uint64_t* args, uint64_t*) {
  // The multiplier is read as an integer, so fractions cannot be passed this way. Without an app
  // the call is dropped, and the caller gets no sign of it because the result cell is left
  // untouched.
  if (teskengine::CApp* app = App()) app->SetTimeMultiplier(ArgInt(args, 0));
}

void SetDrawMode(uint64_t* args, uint64_t* result) {
  teskengine::CApp* app = App();
  // The && stops before the app is dereferenced when there is none, so false means either no app
  // or that SetDrawMode itself returned false.
  ResultBool(result, app != nullptr && app->SetDrawMode(ArgInt(args, 0), ArgInt(args, 1)));
}

void IsLoading(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  // False covers both a missing engine and one that is not loading; ExistsEngine tells the two
  // apart.
  ResultBool(result, engine != nullptr && engine->IsLoading());
}

void SetEngineShow(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  if (engine != nullptr) engine->SetShow(ArgBool(args, 1));
  // Reports that the engine was found, not the new show state, so hiding an existing engine also
  // answers true.
  ResultBool(result, engine != nullptr);
}

void IsEngineShow(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  ResultBool(result, engine != nullptr && engine->IsShow());
}

void ClearResourceCache(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  // A missing engine and an engine without a manager both end up as null here, so one test guards
  // Clear and also decides the answer.
  teskengine::CResourceManager* resources =
      engine != nullptr ? engine->GetResourceManager() : nullptr;
  if (resources != nullptr) resources->Clear();
  ResultBool(result, resources != nullptr);
}

void Suspend(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  // Unlike SetEngineShow, finding the engine is not enough for true: the engine's own Suspend must
  // also return true. Resume follows the same rule.
  ResultBool(result, engine != nullptr && engine->Suspend());
}

void IsSuspended(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  ResultBool(result, engine != nullptr && engine->IsSuspended());
}

void Resume(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  ResultBool(result, engine != nullptr && engine->Resume());
}

void GetNumofInstance(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  // A missing engine gives 0, the same as an engine with an empty instance list.
  ResultInt(result, engine != nullptr ? engine->model.instances.GetCount() : 0);
}

// ---- numbers that only look up what they name

void ZeroAfterInstanceLookup(uint64_t* args, uint64_t* result) {
  // The returned pointer is dropped, so the answer is 0.0 whether or not the instance exists.
  InstanceAt(args, 0, 1);
  ResultFloat(result, 0.0f);
}

void FalseAfterInstanceLookup(uint64_t* args, uint64_t* result) {
  InstanceAt(args, 0, 1);
  ResultBool(result, false);
}

void EngineExists(uint64_t* args, uint64_t* result) {
  ResultBool(result, EngineAt(args, 0) != nullptr);
}

// Writes 0 and answers true when the engine exists.
void ZeroIntoCellWhenEngineExists(uint64_t* args, uint64_t* result) {
  const bool exists = EngineAt(args, 0) != nullptr;
  // For a missing engine the caller's cell keeps its old value, so the 0 may be relied on only
  // after a true result.
  if (exists) WriteRefInt(ArgIntRef(args, 1), 0);
  ResultBool(result, exists);
}

}  // namespace engine_family

void AddEngineFunctions(FunctionTable& table) {
  using namespace engine_family;
  table.Set(kGetNumofEngine, GetNumofEngine);
  table.Set(kExistsEngine, ExistsEngine);
  table.Set(kSetTimeMultiplier, SetTimeMultiplier);
  table.Set(kSetDrawMode, SetDrawMode);
  table.Set(kIsLoading, IsLoading);
  table.Set(kSetEngineShow, SetEngineShow);
  table.Set(kIsEngineShow, IsEngineShow);
  table.Set(kClearResourceCache, ClearResourceCache);
  table.Set(kSuspend, Suspend);
  table.Set(kIsSuspended, IsSuspended);
  table.Set(kResume, Resume);
  table.Set(kGetNumofInstance, GetNumofInstance);
  table.Set(kGetReservedFloat76, ZeroAfterInstanceLookup);
  // Both numbers can share one function because its answer never depends on which number was
  // called.
  table.Set(kQueryReserved77, FalseAfterInstanceLookup);
  table.Set(kQueryReserved78, FalseAfterInstanceLookup);
  table.Set(kQueryReserved168, EngineExists);
  table.Set(kQueryReserved172, ZeroIntoCellWhenEngineExists);
}

}  // namespace teskapi
