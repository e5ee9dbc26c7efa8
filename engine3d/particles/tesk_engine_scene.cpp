// The TeskEngine scene utilities: background CG entries, the scene value, ambient-occlusion value
// and light parameter lists, picking (instance, plane, walkable ground), walking over the ground
// and reading its route into script arrays, the in-view test, the colour histogram of the drawn
// frame and the text-to-float helper.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/particles/tesk_engine_common.h"
#include "foundation/strings.h"
#include "render/render_param.h"
#include "vm/vm_interfaces.h"

namespace teskapi {

namespace scene_family {

using teskengine::CBackCGEntry;
using teskengine::COrvelModel;

// The pointer leads into the engine object itself, so it is good only as long as the engine is;
// the handlers fetch it anew on each call and do not keep it.
COrvelModel* Model(const uint64_t* args) {
  teskengine::COrvelEngine* engine = EngineAt(args, 0);
  return engine != nullptr ? &engine->model : nullptr;
}

// The back-CG entry of slot 1; null for a missing engine or an index outside the entries.
CBackCGEntry* BackCG(const uint64_t* args) {
  COrvelModel* model = Model(args);
  return model != nullptr ? model->backCG.Get(ArgInt(args, 1)) : nullptr;
}

// ---- back CGs

// An index outside the entries stores the empty text and still answers true.
void GetBackCGName(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The string in slot 2 is written whenever the engine exists, so true does not tell a script
  // that the entry was found.
  if (model != nullptr) WriteString(args, 2, model->backCG.GetName(ArgInt(args, 1)));
  ResultBool(result, model != nullptr);
}

void GetBackCGNumber(uint64_t* args, uint64_t* result) {
  CBackCGEntry* entry = BackCG(args);
  // -1 stands for a missing engine as well as for an index outside the entries.
  ResultInt(result, entry != nullptr ? entry->number : -1);
}

// 0.0 without the engine, `kOutOfRange` for an index outside the entries.
template <float CBackCGEntry::*kField, int kOutOfRangeTimes10>
void GetBackCGFloat(uint64_t* args, uint64_t* result) {
  // There are three outcomes: 0.0 without the engine, the field for a valid index, and the
  // template's default for a bad one. The default is passed in tenths as an int because float
  // template arguments need C++20: 10 gives 1.0 and 0 gives 0.0.
  COrvelModel* model = Model(args);
  float value = 0.0f;
  if (model != nullptr) {
    const CBackCGEntry* entry = model->backCG.Get(ArgInt(args, 1));
    value = entry != nullptr ? entry->*kField : float(kOutOfRangeTimes10) / 10.0f;
  }
  ResultFloat(result, value);
}

void IsBackCGShow(uint64_t* args, uint64_t* result) {
  CBackCGEntry* entry = BackCG(args);
  // A hidden entry and a missing one both answer false.
  ResultBool(result, entry != nullptr && entry->visible);
}

// The name is a picture of the game's own folders: one that leaves them is refused.
void SetBackCGName(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  std::string name;
  // The folder test runs before SetName, so a refused name leaves the entry as it was. SetName
  // then decides about the index.
  const bool ok = model != nullptr && ArgString(args, 2, name) &&
                  common::IsNameInsideFolder(name) && model->backCG.SetName(ArgInt(args, 1), name);
  ResultBool(result, ok);
}

void SetBackCGNumber(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  ResultBool(result,
             model != nullptr && model->backCG.SetNumber(ArgInt(args, 1), ArgInt(args, 2)));
}

template <float CBackCGEntry::*kField>
void SetBackCGFloat(uint64_t* args, uint64_t* result) {
  CBackCGEntry* entry = BackCG(args);
  // The value is stored as given, with no limits applied to opacity or scale. A missing entry
  // changes nothing and answers false.
  if (entry != nullptr) entry->*kField = ArgFloat(args, 2);
  ResultBool(result, entry != nullptr);
}

void SetBackCGPos(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The script passes two coordinates only; the third is fixed at 0.0.
  ResultBool(result, model != nullptr && model->backCG.SetPos(ArgInt(args, 1), ArgFloat(args, 2),
                                                              ArgFloat(args, 3), 0.0f));
}

void SetBackCGShow(uint64_t* args, uint64_t* result) {
  CBackCGEntry* entry = BackCG(args);
  if (entry != nullptr) entry->visible = ArgBool(args, 2);
  ResultBool(result, entry != nullptr);
}

// ---- value lists

template <std::vector<float> teskengine::COrvelModelSettings::*kList>
void GetListValue(uint64_t* args, uint64_t* result) {
  // The list is a member pointer, so scene values and ambient-occlusion values share this code.
  // Its current size sets the valid indices: a list of 4 takes 0 to 3, and anything else reads as
  // 0.0.
  COrvelModel* model = Model(args);
  const int32_t index = ArgInt(args, 1);
  float value = 0.0f;
  if (model != nullptr && index >= 0 && size_t(index) < (model->*kList).size())
    value = (model->*kList)[size_t(index)];
  ResultFloat(result, value);
}

// `kFiniteOnly`: the ambient-occlusion pass divides by its values, so only finite ones are taken.
template <std::vector<float> teskengine::COrvelModelSettings::*kList, bool kFiniteOnly>
void SetListValue(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  const int32_t index = ArgInt(args, 1);
  const float value = ArgFloat(args, 2);
  // Writing never grows the list; an index at or past its size is refused. With kFiniteOnly set,
  // NaN and the infinities are refused too and the old value stays; without it they are stored
  // like other values.
  const bool ok = model != nullptr && index >= 0 && size_t(index) < (model->*kList).size() &&
                  (!kFiniteOnly || std::isfinite(value));
  if (ok) (model->*kList)[size_t(index)] = value;
  ResultBool(result, ok);
}

// ---- scene light parameters

void ResetSceneLightParam(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The parameter object can be absent even when the engine exists, so both pointers are tested
  // here and in the two functions below.
  const bool ok = model != nullptr && model->lightParams != nullptr;
  if (ok) model->lightParams->SetDefault();
  ResultBool(result, ok);
}

void SetSceneLightParam(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // SetValue judges the parameter number in slot 1, and its answer goes back to the script.
  ResultBool(result, model != nullptr && model->lightParams != nullptr &&
                         model->lightParams->SetValue(ArgInt(args, 1), ArgFloat(args, 2)));
}

void GetSceneLightParam(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // 0.0 for a missing engine or parameter object looks the same as a stored 0.0.
  ResultFloat(result, model != nullptr && model->lightParams != nullptr
                          ? model->lightParams->GetValue(ArgInt(args, 1))
                          : 0.0f);
}

// ---- picking and the ground

void WritePoint(const uint64_t* args, int first, const math::Vector3& p) {
  // Takes three neighbouring slots, each a reference to a float: with first 4 the point goes to
  // slots 4, 5 and 6.
  WriteRefFloat(ArgFloatRef(args, first), p.x);
  WriteRefFloat(ArgFloatRef(args, first + 1), p.y);
  WriteRefFloat(ArgFloatRef(args, first + 2), p.z);
}

math::Vector3 PointAt(const uint64_t* args, int first) {
  // The reading counterpart of WritePoint, but these slots hold the floats themselves: first 4
  // reads slots 4, 5 and 6.
  return {ArgFloat(args, first), ArgFloat(args, first + 1), ArgFloat(args, first + 2)};
}

void PickInstance(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  teskengine::CSceneInstance* instance = InstanceAt(args, 0, 1);
  math::Vector3 hit{};
  const bool ok = instance != nullptr &&
                  model->PickInstance(instance, ArgInt(args, 2), ArgInt(args, 3), hit);
  // Slots 4 to 6 are written only on a hit, so after a miss the script's variables still hold
  // their former values.
  if (ok) WritePoint(args, 4, hit);
  ResultBool(result, ok);
}

// True with 0.0 where there is no ground (the detection answers 0 without a map).
void GetWalkHeight(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr)
    WriteRefFloat(ArgFloatRef(args, 3), model->detection.GetHeight(ArgFloat(args, 1),
                                                                    ArgFloat(args, 2)));
  ResultBool(result, model != nullptr);
}

void MoveOnDetection(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    math::Vector3 reached{};
    // Slots 1 to 3 and 4 to 6 are the two points, slot 7 a further float, and slots 8 to 10
    // receive the point reached. True means only that the engine exists; a script learns how far
    // the move got from the point.
    model->detection.Move(PointAt(args, 1), PointAt(args, 4), reached, ArgFloat(args, 7));
    WritePoint(args, 8, reached);
  }
  ResultBool(result, model != nullptr);
}

void PickDetection(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  math::Vector3 nearPoint, farPoint, hit{};
  // Picking goes in two steps: the screen position becomes a ray, then the ray is tested against
  // the ground. The two ray ends have no value set here and are read only after GetPickRay
  // succeeded.
  bool ok = model != nullptr && model->GetPickRay(ArgInt(args, 1), ArgInt(args, 2), nearPoint,
                                                  farPoint);
  if (ok) {
    math::Matrix view;
    model->camera.GetViewMatrix(&view);
    // ok is reused, so the point in slots 3 to 5 is written only when both steps succeeded.
    ok = model->detection.IntersectRay(nearPoint, farPoint, view, hit);
  }
  if (ok) WritePoint(args, 3, hit);
  ResultBool(result, ok);
}

void FindDetectionPath(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The search takes the camera and the projection besides the two points. No route comes back
  // from here: GetDetectionPoints and GetDetectionLines copy their lists out of the same detection
  // object.
  ResultBool(result, model != nullptr && model->detection.FindPath(PointAt(args, 1),
                                                                   PointAt(args, 4),
                                                                   model->camera,
                                                                   model->projection));
}

// The points into three float arrays, one element per point; an empty list frees the arrays.
bool PointsIntoArrays(const uint64_t* args, const std::vector<math::Vector3>& points) {
  // An array may be null. An empty list passes over it and still answers true, while a list with
  // points needs all three.
  IVMArray* arrays[3] = {hll::Array(args, 1), hll::Array(args, 2), hll::Array(args, 3)};
  if (points.empty()) {
    for (IVMArray* array : arrays)
      if (array != nullptr) array->Free();
    return true;
  }
  // The array size is an int32_t, so the count is checked before it is narrowed.
  if (points.size() > size_t(INT32_MAX)) return false;
  const int32_t size = int32_t(points.size());
  for (IVMArray* array : arrays) {
    // All three arrays are allocated before any element is written. When a later one fails the
    // answer is false, and the earlier ones have already been given the new size.
    if (array == nullptr || !array->Alloc(&size, 1)) return false;
  }
  for (int32_t i = 0; i < size; ++i) {
    // The three arrays run in parallel: with 5 points each has 5 elements, and the y of point 2 is
    // element 2 of the second array.
    arrays[0]->SetFloat(i, points[size_t(i)].x);
    arrays[1]->SetFloat(i, points[size_t(i)].y);
    arrays[2]->SetFloat(i, points[size_t(i)].z);
  }
  return true;
}

void GetDetectionPoints(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  std::vector<math::Vector3> points;
  if (model != nullptr) model->detection.GetPointList(points);
  // Without the engine the arrays are not touched. With the engine and no points they are freed
  // and the answer is true, so a script must check the array length before reading.
  ResultBool(result, model != nullptr && PointsIntoArrays(args, points));
}

void GetDetectionLines(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  std::vector<math::Vector3> points;
  if (model != nullptr) model->detection.GetLineList(points);
  ResultBool(result, model != nullptr && PointsIntoArrays(args, points));
}

void IsInView(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  int32_t x = 0, y = 0;
  // The two references in slots 4 and 5 are written only when the point is in view.
  const bool ok = model != nullptr && model->IsInView(PointAt(args, 1), x, y);
  if (ok) {
    WriteRefInt(ArgIntRef(args, 4), x);
    WriteRefInt(ArgIntRef(args, 5), y);
  }
  ResultBool(result, ok);
}

void PickPlane(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  math::Vector3 hit{};
  // Slots 1 and 2 hold the screen position, slots 3 to 5 and 6 to 8 two vectors for the plane, and
  // slots 9 to 11 receive the hit.
  const bool ok = model != nullptr && model->PickPlane(ArgInt(args, 1), ArgInt(args, 2),
                                                       PointAt(args, 3), PointAt(args, 6), hit);
  if (ok) WritePoint(args, 9, hit);
  ResultBool(result, ok);
}

// The 256 counters of the drawn frame's colour bytes (each pixel counts once in each of its blue,
// green and red values) into a new int array.
void GetColorHistogram(uint64_t* args, uint64_t* result) {
  teskengine::COrvelEngine* engine = EngineAt(args, 0);
  IVMArray* array = hll::Array(args, 1);
  teskengine::IOrvelSceneView* view = engine != nullptr ? engine->GetView() : nullptr;
  bool ok = view != nullptr && array != nullptr;
  if (ok) {
    const int32_t size = 256;
    // The length is checked again after the allocation because the counters are then written
    // through a raw pointer, which has no bounds of its own.
    ok = array->Alloc(&size, 1) && array->GetNumof() == 256u;
  }
  int32_t* counters = ok ? array->GetIntPtr(0) : nullptr;
  if (counters != nullptr) {
    // The counters start from zero whatever the new array held.
    for (int32_t i = 0; i < 256; ++i) counters[i] = 0;
  }
  // counters is set only when view passed its test above, so view can be used here.
  ResultBool(result, counters != nullptr && view->GetColorHistogram(counters));
}

// ---- the text helper (no engine)

void StringToFloat(uint64_t* args, uint64_t* result) {
  std::string text;
  float value = 0.0f;
  // sscanf reads a leading number and ignores what follows: "12px" gives 12.0. Text without one,
  // such as "abc", converts nothing, and empty text returns EOF; both end as 0.0. The text is in
  // slot 0, where other functions have the engine index.
  if (!ArgString(args, 0, text) || std::sscanf(text.c_str(), "%f", &value) != 1) value = 0.0f;
  ResultFloat(result, value);
}

}  // namespace scene_family

void AddSceneFunctions(FunctionTable& table) {
  using namespace scene_family;
  using E = CBackCGEntry;
  using S = teskengine::COrvelModelSettings;
  table.Set(kGetBackCGName, GetBackCGName);
  table.Set(kGetBackCGNumber, GetBackCGNumber);
  // The second argument is the answer for an index outside the entries, in tenths: factors and
  // scales fall back to 1.0, positions to 0.0.
  table.Set(kGetBackCGFactor, GetBackCGFloat<&E::opacity, 10>);
  table.Set(kGetBackCGPosX, GetBackCGFloat<&E::x, 0>);
  table.Set(kGetBackCGPosY, GetBackCGFloat<&E::y, 0>);
  table.Set(kGetBackCGScaleX, GetBackCGFloat<&E::scale, 10>);
  table.Set(kGetBackCGScaleY, GetBackCGFloat<&E::secondFactor, 10>);
  table.Set(kIsBackCGShow, IsBackCGShow);
  table.Set(kSetBackCGName, SetBackCGName);
  table.Set(kSetBackCGNumber, SetBackCGNumber);
  table.Set(kSetBackCGFactor, SetBackCGFloat<&E::opacity>);
  table.Set(kSetBackCGPos, SetBackCGPos);
  table.Set(kSetBackCGScaleX, SetBackCGFloat<&E::scale>);
  table.Set(kSetBackCGScaleY, SetBackCGFloat<&E::secondFactor>);
  table.Set(kSetBackCGShow, SetBackCGShow);
  table.Set(kGetSceneValue, GetListValue<&S::sceneValues>);
  // The two lists differ only in the last argument: scene values accept any float,
  // ambient-occlusion values must be finite.
  table.Set(kSetSceneValue, SetListValue<&S::sceneValues, false>);
  table.Set(kGetSSAOValue, GetListValue<&S::occlusionValues>);
  table.Set(kSetSSAOValue, SetListValue<&S::occlusionValues, true>);
  table.Set(kPickInstance, PickInstance);
  table.Set(kGetWalkHeight, GetWalkHeight);
  table.Set(kMoveOnDetection, MoveOnDetection);
  table.Set(kPickDetection, PickDetection);
  table.Set(kFindDetectionPath, FindDetectionPath);
  table.Set(kGetDetectionPoints, GetDetectionPoints);
  table.Set(kGetDetectionLines, GetDetectionLines);
  table.Set(kIsInView, IsInView);
  table.Set(kStringToFloat, StringToFloat);
  table.Set(kResetSceneLightParam, ResetSceneLightParam);
  table.Set(kSetSceneLightParam, SetSceneLightParam);
  table.Set(kGetSceneLightParam, GetSceneLightParam);
  table.Set(kPickPlane, PickPlane);
  table.Set(kGetColorHistogram, GetColorHistogram);
}

}  // namespace teskapi
