// The TeskEngine functions of motions and model queries: loading the current and the next motion,
// both motion states, blending and speed, the bone index table, the objects and bones of the
// loaded polygon data, a motion's bone track by name, bone world positions and the skeleton save.
// Resources a loading job still owns (its pending byte set) count as missing.
#include <string>

#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/motion_data.h"
#include "engine3d/motion_render/skeleton.h"
#include "engine3d/particles/tesk_engine_common.h"
#include "engine3d/particles/tesk_engine_instance_values.h"

namespace teskapi {

namespace motion_family {

using teskengine::CMotionState;
using teskengine::CPolyData;
using teskengine::CSceneInstance;

// The loaded polygon data; null without one or while its job runs.
const CPolyData* PolyOf(const CSceneInstance* instance) {
  // The null test lets callers pass the result of Instance(args) straight in. The pending test
  // comes before GetPolyData, so data that a job still owns is never handed out.
  if (instance == nullptr || instance->IsPolyDataPending()) return nullptr;
  // The cast gives null both for no data and for data of another type, so callers have a single
  // null case to handle.
  return dynamic_cast<const CPolyData*>(instance->GetPolyData());
}

// The operations over a name in slot 2.
template <bool (CSceneInstance::*kOperation)(const std::string&)>
void WithName(uint64_t* args, uint64_t* result) {
  // The operation is a template argument, so loading the current and the next motion share this
  // body and each instantiation still has the plain signature the table stores.
  CSceneInstance* instance = Instance(args);
  std::string name;
  // The order matters: the name is read only for an existing instance, and the operation runs only
  // with a name that was read. The operation's own answer becomes the result.
  ResultBool(result,
             instance != nullptr && ArgString(args, 2, name) && (instance->*kOperation)(name));
}

void ExistsMotion(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  std::string motion;
  // Stays null for a missing instance, so the chain below can test it without touching the
  // instance again.
  teskengine::CResourceManager* resources =
      instance != nullptr ? instance->GetResourceManager() : nullptr;
  // A motion is looked up under the instance's data name, so an instance whose data name is empty
  // answers false before the resource manager is asked.
  ResultBool(result, instance != nullptr && resources != nullptr &&
                         !instance->GetDataName().empty() && ArgString(args, 2, motion) &&
                         resources->ExistsMotion(instance->GetDataName(), motion));
}

// ---- the two motion states
template <CMotionState CSceneInstance::*kState>
void GetMode(uint64_t* args, uint64_t* result) {
  // kState picks motionState or nextMotionState at compile time; the accessors below work the same
  // way. A missing instance answers 0, which a script cannot tell from a stored mode 0.
  CSceneInstance* instance = Instance(args);
  ResultInt(result, instance != nullptr ? (instance->*kState).mode : 0);
}

template <CMotionState CSceneInstance::*kState>
void GetFrame(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  ResultFloat(result, instance != nullptr ? (instance->*kState).frame : 0.0f);
}

template <CMotionState CSceneInstance::*kState>
void SetMode(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  // The mode is stored as given, with no range test here. The answer says only whether the
  // instance exists.
  if (instance != nullptr) (instance->*kState).mode = ArgInt(args, 2);
  ResultBool(result, instance != nullptr);
}

template <CMotionState CSceneInstance::*kState>
void SetFrame(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  // Only the frame changes: it is not compared with the play range or the loop range of the same
  // state.
  if (instance != nullptr) (instance->*kState).frame = ArgFloat(args, 2);
  ResultBool(result, instance != nullptr);
}

// Two floats of a state: the play range or the loop range.
template <CMotionState CSceneInstance::*kState, float CMotionState::*kFirst,
          float CMotionState::*kSecond>
void SetRange(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    // Both ends are stored as they come, without ordering them: slots 2 and 3 holding 30.0 and
    // 10.0 leave a first value of 30.0 and a second of 10.0. Callers that need an ordered range
    // must pass one.
    CMotionState& state = instance->*kState;
    state.*kFirst = ArgFloat(args, 2);
    state.*kSecond = ArgFloat(args, 3);
  }
  ResultBool(result, instance != nullptr);
}

void SwapNextMotion(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  // The answer reports that the instance exists, not that a next motion was there to swap in.
  if (instance != nullptr) instance->SwapNextMotion();
  ResultBool(result, instance != nullptr);
}

void ClearNextMotion(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->ClearNextMotion();
  ResultBool(result, instance != nullptr);
}

// ---- objects and bones of the polygon data
void GetNumofObject(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  // A script gets 0 for a missing instance, for no polygon data and for data still loading, so 0
  // does not prove that the model has no objects.
  ResultInt(result, data != nullptr ? int32_t(data->objectNames.size()) : 0);
}

void GetObjectName(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  std::string name;
  // The instance judges the index in slot 2. The script's string in slot 3 is written only on
  // success and otherwise keeps its old text.
  const bool ok = instance != nullptr && instance->GetObjectName(ArgInt(args, 2), name);
  if (ok) WriteString(args, 3, name);
  ResultBool(result, ok);
}

// The bone index table has its fixed 16 slots.
bool IndexSlotInRange(const CSceneInstance* instance, int32_t slot) {
  // The sign is tested before the cast to size_t. The vector's own size is tested besides the
  // fixed 16, so a shorter vector is never indexed past its end: slot 15 is the last one accepted,
  // and only when 16 entries exist.
  return instance != nullptr && slot >= 0 && slot < 16 &&
         size_t(slot) < instance->linkedInstances.size();
}

void SetBoneIndexEntry(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  const int32_t slot = ArgInt(args, 2);
  const bool ok = IndexSlotInRange(instance, slot);
  // The value in slot 3 is stored unchecked; only the slot number is tested. GetBoneIndexEntry
  // returns it unchanged.
  if (ok) instance->linkedInstances[size_t(slot)] = ArgInt(args, 3);
  ResultBool(result, ok);
}

void GetBoneIndexEntry(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  const int32_t slot = ArgInt(args, 2);
  // -1 is the answer for a refused slot, but an entry may hold -1 as well, so the two cases look
  // alike to a script.
  ResultInt(result,
            IndexSlotInRange(instance, slot) ? instance->linkedInstances[size_t(slot)] : -1);
}

void GetNumofPolyBone(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  ResultInt(result, data != nullptr ? data->GetBoneCount() : 0);
}

void GetPolyBoneName(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  std::string name;
  // ArgInt(args, 2) is the bone number. GetBoneName judges its range, and the string in slot 3 is
  // written only when it accepts.
  const bool ok = data != nullptr && data->GetBoneName(ArgInt(args, 2), name);
  if (ok) WriteString(args, 3, name);
  ResultBool(result, ok);
}

void GetPolyBoneParent(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  // The starting -1 never reaches the script by itself: slot 3 is written only after GetBoneParent
  // succeeds, and a failure leaves the script's variable as it was.
  int32_t parent = -1;
  const bool ok = data != nullptr && data->GetBoneParent(ArgInt(args, 2), parent);
  if (ok) WriteRefInt(ArgIntRef(args, 3), parent);
  ResultBool(result, ok);
}

// The one search by name: the current motion's first track with exactly that name.
void GetMotionBoneIndex(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  std::string name;
  // -1 stays the answer for each step that fails: no instance, a motion still loading, no name, a
  // resource that is not a CMotion, or a motion without data.
  int32_t index = -1;
  // The pending test has to stand before GetMotion, so that the tracks of a motion still owned by
  // its job are not searched.
  if (instance != nullptr && !instance->IsMotionPending() && ArgString(args, 2, name)) {
    const auto* motion = dynamic_cast<const teskengine::CMotion*>(instance->GetMotion());
    const teskengine::CMotionData* data = motion != nullptr ? motion->GetData() : nullptr;
    if (data != nullptr) index = data->GetBoneIndex(name);
  }
  ResultInt(result, index);
}

// True for every existing instance: without polygon data or for a bone out of range the point
// comes back as it went in.
void GetBoneWorldPos(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    // Slot 2 holds the bone number, slots 3 to 5 the point going in, and slots 6 to 8 the
    // references for the point coming out. The whole result is computed before the first reference
    // is written.
    const math::Vector3 at = instance->GetBonePos(
        {ArgFloat(args, 3), ArgFloat(args, 4), ArgFloat(args, 5)}, ArgInt(args, 2));
    WriteRefFloat(ArgFloatRef(args, 6), at.x);
    WriteRefFloat(ArgFloatRef(args, 7), at.y);
    WriteRefFloat(ArgFloatRef(args, 8), at.z);
  }
  ResultBool(result, instance != nullptr);
}

// The skeleton's ".bone" file under its own name inside the loose 3D folder, written whole or not
// at all (the old file stays on a failed write).
void SaveSkeleton(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  bool ok = false;
  // The skeleton is held back under the polygon data's pending flag, so nothing is saved while
  // that job runs.
  if (instance != nullptr && !instance->IsPolyDataPending()) {
    const auto* skeleton = dynamic_cast<const teskengine::CSkeleton*>(instance->GetSkeleton());
    teskengine::CResourceManager* resources = instance->GetResourceManager();
    // An empty loose folder is refused before Save is called, so a file is never written relative
    // to an empty path. Save's own answer decides the result otherwise.
    ok = skeleton != nullptr && resources != nullptr && !resources->GetLooseFolder().empty() &&
         skeleton->Save(resources->GetLooseFolder());
  }
  ResultBool(result, ok);
}

}  // namespace motion_family

void AddMotionFunctions(FunctionTable& table) {
  using namespace motion_family;
  // Each row ties a function number to one handler. The current and the next motion use the same
  // templates with a different state member, so a change in a template changes both.
  table.Set(kLoadMotion, WithName<&CSceneInstance::LoadMotion>);
  table.Set(kExistsMotion, ExistsMotion);
  table.Set(kGetMotionMode, GetMode<&CSceneInstance::motionState>);
  table.Set(kGetMotionFrame, GetFrame<&CSceneInstance::motionState>);
  table.Set(kSetMotionMode, SetMode<&CSceneInstance::motionState>);
  table.Set(kSetMotionFrame, SetFrame<&CSceneInstance::motionState>);
  // The template arguments fix which fields slots 2 and 3 go to: begin and end for the frame
  // range, loopBegin and loopEnd for the loop range. Swapping them would still compile, because
  // all four are float members.
  table.Set(kSetMotionFrameRange,
            SetRange<&CSceneInstance::motionState, &CMotionState::begin, &CMotionState::end>);
  table.Set(kSetMotionLoopRange, SetRange<&CSceneInstance::motionState, &CMotionState::loopBegin,
                                          &CMotionState::loopEnd>);
  table.Set(kLoadNextMotion, WithName<&CSceneInstance::LoadNextMotion>);
  table.Set(kSetNextMotionMode, SetMode<&CSceneInstance::nextMotionState>);
  table.Set(kSetNextMotionFrame, SetFrame<&CSceneInstance::nextMotionState>);
  table.Set(kSetNextMotionFrameRange,
            SetRange<&CSceneInstance::nextMotionState, &CMotionState::begin, &CMotionState::end>);
  table.Set(kSetNextMotionLoopRange,
            SetRange<&CSceneInstance::nextMotionState, &CMotionState::loopBegin,
                     &CMotionState::loopEnd>);
  // Plain fields of the instance need no handler of their own here: SetFloat, GetFloat, SetFlag
  // and GetFlag take the member as a template argument.
  table.Set(kSetMotionBlendRate, SetFloat<&CSceneInstance::blendRate>);
  table.Set(kSetMotionBlend, SetFlag<&CSceneInstance::blend>);
  table.Set(kIsMotionBlend, GetFlag<&CSceneInstance::blend>);
  table.Set(kGetMotionStoredFlag, GetFlag<&CSceneInstance::storedSwitch>);
  table.Set(kSetMotionStoredFlag, SetFlag<&CSceneInstance::storedSwitch>);
  table.Set(kSwapNextMotion, SwapNextMotion);
  table.Set(kClearNextMotion, ClearNextMotion);
  table.Set(kGetNumofObject, GetNumofObject);
  table.Set(kGetObjectName, GetObjectName);
  table.Set(kSetBoneIndexEntry, SetBoneIndexEntry);
  table.Set(kGetBoneIndexEntry, GetBoneIndexEntry);
  table.Set(kGetMotionSpeed, GetFloat<&CSceneInstance::motionSpeed>);
  table.Set(kSetMotionSpeed, SetFloat<&CSceneInstance::motionSpeed>);
  table.Set(kGetNumofPolyBone, GetNumofPolyBone);
  table.Set(kGetPolyBoneName, GetPolyBoneName);
  table.Set(kGetPolyBoneParent, GetPolyBoneParent);
  table.Set(kGetMotionBoneIndex, GetMotionBoneIndex);
  table.Set(kGetBoneWorldPos, GetBoneWorldPos);
  table.Set(kSaveSkeleton, SaveSkeleton);
}

}  // namespace teskapi
