// The TeskEngine functions of scene instances: creation and deletion, type and data, position,
// rotation and scale, billboard corners, colours, alpha and grayscale, and the draw flags.
// Values are read and written on the instance directly; the view picks them up the next time it
// prepares the instance, so nothing is rebuilt here.
#include <string>

#include "engine3d/core/app.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/particles/tesk_engine_common.h"
#include "engine3d/particles/tesk_engine_instance_values.h"

namespace teskapi {

namespace instance_family {

using teskengine::COrvelEngine;
using teskengine::CSceneInstance;
using teskengine::S3D;

void CreateInstance(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  ResultInt(result, engine != nullptr
                        ? engine->model.instances.CreateInstance(&engine->model.detection)
                        : -1);
}

// True also for a number outside the list or already empty.
void DeleteInstance(uint64_t* args, uint64_t* result) {
  COrvelEngine* engine = EngineAt(args, 0);
  if (engine != nullptr) engine->model.instances.DeleteInstance(ArgInt(args, 1));
  ResultBool(result, engine != nullptr);
}

// The three functions over a name in slot 2.
template <bool (CSceneInstance::*kOperation)(const std::string&)>
void WithName(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  std::string name;
  ResultBool(result,
             instance != nullptr && ArgString(args, 2, name) && (instance->*kOperation)(name));
}

void GetInstanceName(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) WriteString(args, 2, instance->GetDataName());
  ResultBool(result, instance != nullptr);
}

// A new type drops everything the instance loaded; the same type changes nothing.
void SetInstanceType(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    const int32_t type = ArgInt(args, 2);
    if (type != instance->type) {
      instance->Unload();
      instance->type = type;
    }
  }
  ResultBool(result, instance != nullptr);
}

// True also when the 2D detection could not follow (that is reported).
void SetInstancePos(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr)
    instance->SetPos(ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4));
  ResultBool(result, instance != nullptr);
}

void GetInstancePos(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    const S3D at = instance->GetPos();
    WriteRefFloat(ArgFloatRef(args, 2), at.x);
    WriteRefFloat(ArgFloatRef(args, 3), at.y);
    WriteRefFloat(ArgFloatRef(args, 4), at.z);
  }
  ResultBool(result, instance != nullptr);
}

void SetStoredVector(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    instance->storedVector = {ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4)};
  }
  ResultBool(result, instance != nullptr);
}

// One float of an S3D member: rotation (x about Y, y about X, z about Z) or scale.
template <S3D CSceneInstance::*kVector, float S3D::*kPart>
void SetPart(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->*kVector.*kPart = ArgFloat(args, 2);
  ResultBool(result, instance != nullptr);
}

template <S3D CSceneInstance::*kVector, float S3D::*kPart>
void GetPartInto(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) WriteRefFloat(ArgFloatRef(args, 2), instance->*kVector.*kPart);
  ResultBool(result, instance != nullptr);
}

// Scale getters answer the value itself, 1.0 when there is no instance.
template <float S3D::*kPart>
void GetScale(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  ResultFloat(result, instance != nullptr ? instance->scale.*kPart : 1.0f);
}

// The billboard corner in slot 2 (0 to 3; any instance type).
bool CornerInRange(int32_t corner) {
  return corner >= 0 && corner <= 3;
}

void SetBillboardPos(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  const int32_t corner = ArgInt(args, 2);
  const bool ok =
      instance != nullptr && CornerInRange(corner) && size_t(corner) < instance->corners.size();
  if (ok)
    instance->corners[size_t(corner)] = {ArgFloat(args, 3), ArgFloat(args, 4), ArgFloat(args, 5)};
  ResultBool(result, ok);
}

void SetBillboardUV(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  const int32_t corner = ArgInt(args, 2);
  const bool ok =
      instance != nullptr && CornerInRange(corner) && size_t(corner) < instance->texCoords.size();
  if (ok) instance->texCoords[size_t(corner)] = {ArgFloat(args, 3), ArgFloat(args, 4)};
  ResultBool(result, ok);
}

// A colour member set from r, g, b (slots 2 to 4) with the fourth component fixed.
template <float (CSceneInstance::*kColour)[4], int kFourth>
void SetColour(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    float* colour = instance->*kColour;
    colour[0] = ArgFloat(args, 2);
    colour[1] = ArgFloat(args, 3);
    colour[2] = ArgFloat(args, 4);
    colour[3] = float(kFourth);
  }
  ResultBool(result, instance != nullptr);
}

template <float (CSceneInstance::*kColour)[4]>
void GetColour(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    const float* colour = instance->*kColour;
    for (int i = 0; i < 3; ++i) WriteRefFloat(ArgFloatRef(args, 2 + i), colour[i]);
  }
  ResultBool(result, instance != nullptr);
}

// The show switch and the three flags: shadow receive (0), shadow cast (1), stored flag (2).
void SetShow(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->visible = ArgBool(args, 2);
  ResultBool(result, instance != nullptr);
}

void IsShow(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  ResultBool(result, instance != nullptr && instance->visible);
}

template <int kFlag>
void SetFlag(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->drawSwitch[kFlag] = ArgBool(args, 2);
  ResultBool(result, instance != nullptr);
}

template <int kFlag>
void GetFlag(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  ResultBool(result, instance != nullptr && instance->drawSwitch[kFlag]);
}

// Draw switch `index` (slot 2, 0 to 2). A restored instance may hold fewer entries: setting one
// fills the missing ones with their default (on), reading a missing one answers on.
bool SwitchIndexInRange(int32_t index) {
  return index >= 0 && index <= 2;
}

void SetDrawSwitch(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  const int32_t index = ArgInt(args, 2);
  const bool ok = instance != nullptr && SwitchIndexInRange(index);
  if (ok) {
    if (instance->switches.size() <= size_t(index)) instance->switches.resize(size_t(index) + 1, 1);
    instance->switches[size_t(index)] = ArgInt(args, 3);
  }
  ResultBool(result, ok);
}

void GetDrawSwitch(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  const int32_t index = ArgInt(args, 2);
  const bool ok = instance != nullptr && SwitchIndexInRange(index);
  if (ok) {
    const size_t i = size_t(index);
    WriteRefInt(ArgIntRef(args, 3), i < instance->switches.size() ? instance->switches[i] : 1);
  }
  ResultBool(result, ok);
}

}  // namespace instance_family

void AddInstanceFunctions(FunctionTable& table) {
  using namespace instance_family;
  using teskengine::CSceneInstance;
  using teskengine::S3D;
  table.Set(kCreateInstance, CreateInstance);
  table.Set(kDeleteInstance, DeleteInstance);
  table.Set(kLoadInstance, WithName<&CSceneInstance::Load>);
  table.Set(kSaveLightParam, WithName<&CSceneInstance::SaveLightParam>);
  table.Set(kExistsInstanceData, WithName<&CSceneInstance::ExistsData>);
  table.Set(kGetInstanceName, GetInstanceName);
  table.Set(kSetInstanceType, SetInstanceType);
  table.Set(kSetInstancePos, SetInstancePos);
  table.Set(kGetInstancePos, GetInstancePos);
  table.Set(kSetStoredVector, SetStoredVector);
  table.Set(kSetRotateY, SetPart<&CSceneInstance::rotation, &S3D::x>);
  table.Set(kSetRotateX, SetPart<&CSceneInstance::rotation, &S3D::y>);
  table.Set(kSetRotateZ, SetPart<&CSceneInstance::rotation, &S3D::z>);
  table.Set(kGetRotateY, GetPartInto<&CSceneInstance::rotation, &S3D::x>);
  table.Set(kGetRotateX, GetPartInto<&CSceneInstance::rotation, &S3D::y>);
  table.Set(kGetRotateZ, GetPartInto<&CSceneInstance::rotation, &S3D::z>);
  table.Set(kGetScaleX, GetScale<&S3D::x>);
  table.Set(kGetScaleY, GetScale<&S3D::y>);
  table.Set(kGetScaleZ, GetScale<&S3D::z>);
  table.Set(kSetScaleX, SetPart<&CSceneInstance::scale, &S3D::x>);
  table.Set(kSetScaleY, SetPart<&CSceneInstance::scale, &S3D::y>);
  table.Set(kSetScaleZ, SetPart<&CSceneInstance::scale, &S3D::z>);
  table.Set(kSetBillboardPos, SetBillboardPos);
  table.Set(kSetBillboardUV, SetBillboardUV);
  table.Set(kSetMulColor, SetColour<&CSceneInstance::multiplyColour, 1>);
  table.Set(kGetMulColor, GetColour<&CSceneInstance::multiplyColour>);
  table.Set(kSetAddColor, SetColour<&CSceneInstance::addColour, 0>);
  table.Set(kGetAddColor, GetColour<&CSceneInstance::addColour>);
  table.Set(kSetStoredColor, SetColour<&CSceneInstance::storedColour, 1>);
  table.Set(kSetStoredValue, SetFloat<&CSceneInstance::storedValue>);
  table.Set(kSetInstanceAlpha, SetFloat<&CSceneInstance::alpha>);
  table.Set(kGetInstanceAlpha, GetFloatInto<&CSceneInstance::alpha>);
  table.Set(kSetInstanceGrayscale, SetFloat<&CSceneInstance::meshValue>);
  table.Set(kGetInstanceGrayscale, GetFloatInto<&CSceneInstance::meshValue>);
  table.Set(kSetInstanceShow, SetShow);
  table.Set(kSetInstanceShadowReceive, SetFlag<0>);
  table.Set(kSetInstanceShadowCast, SetFlag<1>);
  table.Set(kSetStoredFlag, SetFlag<2>);
  table.Set(kIsInstanceShow, IsShow);
  table.Set(kIsInstanceShadowReceive, GetFlag<0>);
  table.Set(kIsInstanceShadowCast, GetFlag<1>);
  table.Set(kGetStoredFlag, GetFlag<2>);
  table.Set(kSetDrawSwitch, SetDrawSwitch);
  table.Set(kGetDrawSwitch, GetDrawSwitch);
}

}  // namespace teskapi
