// The TeskEngine functions of the scene camera, depth of field, light direction, shadow maps,
// fog and the scene values the renderer reads. All act on the engine's scene model; the view
// picks the values up when it next prepares a frame.
#include <cmath>

#include "engine3d/core/app.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/particles/tesk_engine_camera.h"
#include "engine3d/particles/tesk_engine_common.h"

namespace teskapi {

// The remainder keeps the sign of its input, so a negative one is moved up by a full turn: 725
// becomes 5, and -90 stays -90 and then becomes 270. A false return leaves `out` untouched, and
// SetAngle relies on that answer to keep the stored angle.
bool ReduceAngle(float degrees, float& out) {
  if (!std::isfinite(degrees)) return false;
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative remainder rounds up to exactly 360 when added.
  if (r >= 360.0f) r = 0.0f;
  out = r;
  return true;
}

// The X rotation is built first and the Y rotation multiplied onto it; swapping them would give
// other axes once both angles are non-zero. With both angles at zero the product is the identity,
// so axes 0, 1 and 2 come out as (1,0,0), (0,1,0) and (0,0,1).
math::Vector3 CameraAxis(float yaw, float pitch, int axis) {
  math::Matrix m, ry;
  math::MatrixRotationX(&m, -pitch);
  math::MatrixRotationY(&ry, -yaw);
  math::MatrixMultiply(&m, &ry);
  // A row is four floats, so axis 2 starts at element 8 and its fourth float is left out. There is
  // no range check on `axis`: it must be 0, 1 or 2, as in the three entries that
  // AddCameraFunctions sets.
  const float* row = &m.m[axis * 4];
  return {row[0], row[1], row[2]};
}

namespace camera_family {

using teskengine::COrvelModel;

// Slot 0 holds the engine index for the whole family. The pointer leads into the engine object
// itself, so writes through it change the live scene model, and it must not be kept past the call.
// Null means that no engine was found, and each caller has to test for it.
COrvelModel* Model(const uint64_t* args) {
  teskengine::COrvelEngine* engine = EngineAt(args, 0);
  return engine != nullptr ? &engine->model : nullptr;
}

// ---- camera

void SetCameraPos(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    model->camera.x = ArgFloat(args, 1);
    model->camera.y = ArgFloat(args, 2);
    model->camera.z = ArgFloat(args, 3);
  }
  ResultBool(result, model != nullptr);
}

// A non-finite angle is refused and the stored one kept.
template <float teskengine::CCamera::*kAngle>
void SetAngle(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  float reduced = 0.0f;
  // The model test comes first, so without an engine the angle is not even reduced. What is stored
  // is the reduced value: a script that sets -90 reads 270 back through GetAngle.
  const bool ok = model != nullptr && ReduceAngle(ArgFloat(args, 1), reduced);
  if (ok) model->camera.*kAngle = reduced;
  ResultBool(result, ok);
}

// A null ref cell is skipped by the writer and does not count as a failure, so a script can ask
// for some of the coordinates and still get true.
void GetCameraPos(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    WriteRefFloat(ArgFloatRef(args, 1), model->camera.x);
    WriteRefFloat(ArgFloatRef(args, 2), model->camera.y);
    WriteRefFloat(ArgFloatRef(args, 3), model->camera.z);
  }
  ResultBool(result, model != nullptr);
}

template <float teskengine::CCamera::*kAngle>
void GetAngle(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) WriteRefFloat(ArgFloatRef(args, 1), model->camera.*kAngle);
  ResultBool(result, model != nullptr);
}

template <int kAxis>
void GetCameraAxis(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    // The axis is worked out from the stored yaw and pitch at the time of the call. Nothing is
    // cached, so a SetAngle just before it is already reflected here.
    const math::Vector3 v = CameraAxis(model->camera.yaw, model->camera.pitch, kAxis);
    WriteRefFloat(ArgFloatRef(args, 1), v.x);
    WriteRefFloat(ArgFloatRef(args, 2), v.y);
    WriteRefFloat(ArgFloatRef(args, 3), v.z);
  }
  ResultBool(result, model != nullptr);
}

// ---- depth of field

void SetDepthOfField(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) model->dofEnabled = ArgBool(args, 1);
  ResultBool(result, model != nullptr);
}

// The depth-of-field pass divides by these values: a non-finite one is refused.
template <int kIndex>
void SetDofValue(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  const float value = ArgFloat(args, 1);
  // The value is read before the model is tested, which is harmless because it is a plain slot
  // read. Both conditions must hold before the store, so a refused call leaves the earlier value
  // in place.
  const bool ok = model != nullptr && std::isfinite(value);
  if (ok) model->dofValues[kIndex] = value;
  ResultBool(result, ok);
}

void IsDepthOfField(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The switch itself goes into the ref cell as 1 or 0. The call's result says whether the engine
  // exists, so a true result does not mean that depth of field is on.
  if (model != nullptr) WriteRefInt(ArgIntRef(args, 1), model->dofEnabled ? 1 : 0);
  ResultBool(result, model != nullptr);
}

template <int kIndex>
void GetDofValue(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) WriteRefFloat(ArgFloatRef(args, 1), model->dofValues[kIndex]);
  ResultBool(result, model != nullptr);
}

// ---- three-float vectors (light direction, stored scene vector)

template <math::Vector3 teskengine::COrvelModelSettings::*kVector>
void SetVector(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The three floats are stored as given, without being brought to unit length, so GetLightDir
  // hands back the same numbers that were set.
  if (model != nullptr) model->*kVector = {ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)};
  ResultBool(result, model != nullptr);
}

void GetLightDir(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    WriteRefFloat(ArgFloatRef(args, 1), model->lightDirection.x);
    WriteRefFloat(ArgFloatRef(args, 2), model->lightDirection.y);
    WriteRefFloat(ArgFloatRef(args, 3), model->lightDirection.z);
  }
  ResultBool(result, model != nullptr);
}

// One call fills two model values: slots 1 to 3 go to the first and slots 4 to 6 to the second.
// Either both are replaced or, without an engine, neither is.
void SetStoredSceneColors(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    model->sceneVectorC = {ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)};
    model->sceneColourD = {ArgFloat(args, 4), ArgFloat(args, 5), ArgFloat(args, 6)};
  }
  ResultBool(result, model != nullptr);
}

// ---- single floats and ints of the model

template <typename T, T teskengine::COrvelModelSettings::*kField>
void SetField(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    // The choice is made at compile time from the field's type, so a float field is read from the
    // slot as a float and any other as a 32-bit integer. Reading the slot as the wrong kind would
    // store a different number.
    if constexpr (std::is_same_v<T, float>)
      model->*kField = ArgFloat(args, 1);
    else
      model->*kField = ArgInt(args, 1);
  }
  ResultBool(result, model != nullptr);
}

template <float teskengine::COrvelModelSettings::*kField>
void GetFloat(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The value travels in the result itself, so there is no separate sign of failure: a missing
  // engine and a stored 0.0 look the same to the script.
  ResultFloat(result, model != nullptr ? model->*kField : 0.0f);
}

template <int32_t teskengine::COrvelModelSettings::*kField>
void GetInt(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  ResultInt(result, model != nullptr ? model->*kField : 0);
}

// ---- split values and distances

bool InSplitRange(int32_t index) {
  // The setters accept four entries, 0 to 3, whatever the current length of the list. The readers
  // test against the actual length instead, since a list may be shorter than that.
  return index >= 0 && index <= 3;
}

template <std::vector<float> teskengine::COrvelModelSettings::*kList>
void GetSplitValue(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  const int32_t index = ArgInt(args, 1);
  float value = 0.0f;
  // The sign is tested before the cast to an unsigned size. An index past the end reads as 0.0:
  // with two entries stored, index 3 gives 0.0 and the list is not grown.
  if (model != nullptr && index >= 0 && size_t(index) < (model->*kList).size())
    value = (model->*kList)[size_t(index)];
  ResultFloat(result, value);
}

template <std::vector<float> teskengine::COrvelModelSettings::*kList>
void SetSplitValue(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  const int32_t index = ArgInt(args, 1);
  // A loaded image may hold a shorter list; the list grows with zeros up to the four entries.
  const bool ok = model != nullptr && InSplitRange(index);
  if (ok) {
    std::vector<float>& list = model->*kList;
    // With one entry stored and index 3 given, the list grows to four: entries 1 and 2 become 0.0
    // and entry 3 takes the new value below. A list that is already long enough keeps its length.
    if (list.size() <= size_t(index)) list.resize(size_t(index) + 1, 0.0f);
    list[size_t(index)] = ArgFloat(args, 2);
  }
  ResultBool(result, ok);
}

void GetNumofShadowSplit(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  ResultInt(result, model != nullptr ? model->splitCount : 0);
}

void GetShadowSplitDistance(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  ResultFloat(result, model != nullptr ? model->GetSplitDistance(ArgInt(args, 1)) : 0.0f);
}

void SetShadowSplitDistance(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  const int32_t index = ArgInt(args, 1);
  const bool ok = model != nullptr && InSplitRange(index);
  if (ok) {
    // An empty list gets the full set of four first, so that changing one distance leaves sensible
    // neighbours and the back() below has an element to read. Setting index 1 to 0.5 on an empty
    // list gives 0.0, 0.5, 0.975, 1.0.
    if (model->splitDistances.empty()) model->splitDistances = {0.0f, 0.965f, 0.975f, 1.0f};
    // Here the gap is filled with the last distance and not with zero, so the filled entries do
    // not fall below the one before them. From 0.0, 1.0 and index 3 the list becomes 0.0, 1.0, 1.0
    // and then the given value.
    if (model->splitDistances.size() <= size_t(index))
      model->splitDistances.resize(size_t(index) + 1, model->splitDistances.back());
    model->splitDistances[size_t(index)] = ArgFloat(args, 2);
  }
  ResultBool(result, ok);
}

// ---- fog and edge colours

void SetFogColor(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    model->renderColour[0] = ArgFloat(args, 1);
    model->renderColour[1] = ArgFloat(args, 2);
    model->renderColour[2] = ArgFloat(args, 3);
    // The script passes three components; the fourth is fixed at 1.0 here, while SetEdgeColor
    // fixes its own at 0.0. Neither getter reports the fourth.
    model->renderColour[3] = 1.0f;
  }
  ResultBool(result, model != nullptr);
}

// No result: the result slot stays as the script left it.
void GetFogColor(uint64_t* args, uint64_t*) {
  COrvelModel* model = Model(args);
  if (model == nullptr) return;
  WriteRefFloat(ArgFloatRef(args, 1), model->renderColour[0]);
  WriteRefFloat(ArgFloatRef(args, 2), model->renderColour[1]);
  WriteRefFloat(ArgFloatRef(args, 3), model->renderColour[2]);
}

void SetEdgeColor(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    model->renderValues8To11[0] = ArgFloat(args, 1);
    model->renderValues8To11[1] = ArgFloat(args, 2);
    model->renderValues8To11[2] = ArgFloat(args, 3);
    model->renderValues8To11[3] = 0.0f;
  }
  ResultBool(result, model != nullptr);
}

void GetEdgeColor(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    WriteRefFloat(ArgFloatRef(args, 1), model->renderValues8To11[0]);
    WriteRefFloat(ArgFloatRef(args, 2), model->renderValues8To11[1]);
    WriteRefFloat(ArgFloatRef(args, 3), model->renderValues8To11[2]);
  }
  ResultBool(result, model != nullptr);
}

}  // namespace camera_family

// One template serves several numbers, with the member pointer or index choosing the field, so a
// new plain field needs a line here and no new function. A getter and its setter must name the
// same member, or a script would read back something it did not set.
void AddCameraFunctions(FunctionTable& table) {
  using namespace camera_family;
  using teskengine::CCamera;
  using S = teskengine::COrvelModelSettings;
  table.Set(kSetCameraPos, SetCameraPos);
  table.Set(kSetCameraYaw, SetAngle<&CCamera::yaw>);
  table.Set(kSetCameraPitch, SetAngle<&CCamera::pitch>);
  table.Set(kGetCameraPos, GetCameraPos);
  table.Set(kGetCameraYaw, GetAngle<&CCamera::yaw>);
  table.Set(kGetCameraPitch, GetAngle<&CCamera::pitch>);
  table.Set(kGetCameraAxisX, GetCameraAxis<0>);
  table.Set(kGetCameraAxisY, GetCameraAxis<1>);
  table.Set(kGetCameraAxisZ, GetCameraAxis<2>);
  table.Set(kSetDepthOfField, SetDepthOfField);
  table.Set(kSetDepthOfFieldValue1, SetDofValue<0>);
  table.Set(kSetDepthOfFieldValue2, SetDofValue<1>);
  table.Set(kSetDepthOfFieldValue3, SetDofValue<2>);
  table.Set(kIsDepthOfField, IsDepthOfField);
  table.Set(kGetDepthOfFieldValue1, GetDofValue<0>);
  table.Set(kGetDepthOfFieldValue2, GetDofValue<1>);
  table.Set(kGetDepthOfFieldValue3, GetDofValue<2>);
  table.Set(kSetLightDir, SetVector<&S::lightDirection>);
  table.Set(kGetLightDir, GetLightDir);
  table.Set(kSetSceneFactorC, SetField<float, &S::renderValue1>);
  table.Set(kGetSceneFactorC, GetFloat<&S::renderValue1>);
  table.Set(kGetSplitValueA, GetSplitValue<&S::splitValuesA>);
  table.Set(kGetSplitValueB, GetSplitValue<&S::splitValuesB>);
  table.Set(kGetNumofShadowSplit, GetNumofShadowSplit);
  table.Set(kGetShadowSplitDistance, GetShadowSplitDistance);
  table.Set(kSetShadowDrawMode, SetField<int32_t, &S::shadowSplitMode>);
  table.Set(kSetStoredSceneVector, SetVector<&S::sceneVectorA>);
  // This number writes the same member as kSetLightDir, so whichever of the two is called last
  // decides what kGetLightDir returns.
  table.Set(kSetLightDirAlt, SetVector<&S::lightDirection>);
  table.Set(kSetStoredSceneColors, SetStoredSceneColors);
  table.Set(kSetSplitValueA, SetSplitValue<&S::splitValuesA>);
  table.Set(kSetShadowValue1, SetField<float, &S::sceneValue>);
  table.Set(kSetShadowValue2, SetField<float, &S::shadowDepthBias>);
  table.Set(kSetSplitValueB, SetSplitValue<&S::splitValuesB>);
  table.Set(kSetNumofShadowSplit, SetField<int32_t, &S::splitCount>);
  table.Set(kSetShadowSplitDistance, SetShadowSplitDistance);
  table.Set(kSetSceneFogMode, SetField<int32_t, &S::fogSetting>);
  table.Set(kSetFogValue1, SetField<float, &S::renderValue3>);
  table.Set(kSetFogValue2, SetField<float, &S::renderValue4>);
  table.Set(kSetFogColor, SetFogColor);
  table.Set(kGetSceneFogMode, GetInt<&S::fogSetting>);
  table.Set(kGetFogValue1, GetFloat<&S::renderValue3>);
  table.Set(kGetFogValue2, GetFloat<&S::renderValue4>);
  table.Set(kGetFogColor, GetFogColor);
  table.Set(kSetSceneSoftFogEdgeRange, SetField<float, &S::renderValue5>);
  table.Set(kGetSceneSoftFogEdgeRange, GetFloat<&S::renderValue5>);
  table.Set(kSetSceneFactorA, SetField<float, &S::renderValue6>);
  table.Set(kGetSceneFactorA, GetFloat<&S::renderValue6>);
  table.Set(kSetSceneFactorB, SetField<float, &S::renderValue7>);
  table.Set(kGetSceneFactorB, GetFloat<&S::renderValue7>);
  table.Set(kSetEdgeColor, SetEdgeColor);
  table.Set(kGetEdgeColor, GetEdgeColor);
}

}  // namespace teskapi
