// Component functions 165 to 179: each appends one key (start and end value, begin and end time
// in milliseconds of the part's motion clock, curve name) to every motion list it names. The
// keys play while the scene motion runs (functions 17 to 22).
#include <string>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/gui/gui_component.h"

namespace partsapi {

using partsengine::CGUIComponent;
using partsengine::CGUIModel;

// A named namespace: the library's files share unity batches.
namespace component_motion {

// The part and the curve name of a motion call; false (nothing added) for a number below 1 or a
// curve given through no string interface.
bool MotionTarget(const uint64_t* args, int curveSlot, CGUIComponent*& c, std::string& curve) {
  if (!ArgString(args, curveSlot, curve)) return false;
  c = LookupPart(ArgInt(args, 0));
  return c != nullptr;
}

void AddComponentMotionPos(uint64_t* args, uint64_t*) {
  CGUIComponent* c = nullptr;
  std::string curve;
  if (!MotionTarget(args, 7, c, curve)) return;
  c->model().AddPositionMotion(ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3),
                               ArgFloat(args, 4), ArgInt(args, 5), ArgInt(args, 6), curve);
}

void AddComponentMotionAlpha(uint64_t* args, uint64_t*) {
  CGUIComponent* c = nullptr;
  std::string curve;
  if (!MotionTarget(args, 5, c, curve)) return;
  c->AddAlphaMotion(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4), curve);
}

void AddColorMotion(uint64_t* args,
                    void (CGUIModel::*adder)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t, int32_t, const std::string&)) {
  CGUIComponent* c = nullptr;
  std::string curve;
  if (!MotionTarget(args, 9, c, curve)) return;
  (c->model().*adder)(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                      ArgInt(args, 5), ArgInt(args, 6), ArgInt(args, 7), ArgInt(args, 8), curve);
}

void AddComponentMotionAddColor(uint64_t* args, uint64_t*) {
  AddColorMotion(args, &CGUIModel::AddAddColorMotion);
}

void AddComponentMotionMulColor(uint64_t* args, uint64_t*) {
  AddColorMotion(args, &CGUIModel::AddMulColorMotion);
}

// 169: the key is added first; the answer is whether every CG name of the run exists (false at
// the first missing one, the key staying added; true for a count below 1).
void AddComponentMotionCG(uint64_t* args, uint64_t* result) {
  ResultBool(result, false);
  std::string format, curve;
  if (!ArgString(args, 1, format)) return;
  CGUIComponent* c = nullptr;
  if (!MotionTarget(args, 6, c, curve)) return;
  ResultBool(result, c->AddCGMotion(format, ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                                    ArgInt(args, 5), curve));
}

// 170: from `time` on the motion gives no CG name.
void AddComponentMotionCGEnd(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  ResultBool(result, c != nullptr);
  if (c != nullptr) c->model().AddCGClearMotion(ArgInt(args, 1));
}

void AddGaugeMotion(uint64_t* args, void (CGUIModel::*adder)(float, float, float, float, int32_t,
                                                             int32_t, const std::string&)) {
  CGUIComponent* c = nullptr;
  std::string curve;
  if (!MotionTarget(args, 7, c, curve)) return;
  (c->model().*adder)(ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4),
                      ArgInt(args, 5), ArgInt(args, 6), curve);
}

void AddComponentMotionHGauge(uint64_t* args, uint64_t*) {
  AddGaugeMotion(args, &CGUIModel::AddHGaugeMotion);
}

void AddComponentMotionVGauge(uint64_t* args, uint64_t*) {
  AddGaugeMotion(args, &CGUIModel::AddVGaugeMotion);
}

void AddComponentMotionNumeral(uint64_t* args, uint64_t*) {
  CGUIComponent* c = nullptr;
  std::string curve;
  if (!MotionTarget(args, 5, c, curve)) return;
  c->AddNumeralMotion(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4), curve);
}

// 174 to 178: the model's transform lists in the order magnification x, y, rotation x, y, z.
template <int32_t Which>
void AddTransformMotion(uint64_t* args, uint64_t*) {
  CGUIComponent* c = nullptr;
  std::string curve;
  if (!MotionTarget(args, 5, c, curve)) return;
  c->model().AddTransformMotion(Which, ArgFloat(args, 1), ArgFloat(args, 2), ArgInt(args, 3),
                                ArgInt(args, 4), curve);
}

void AddComponentMotionShake(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  c->model().AddShakeMotion(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
}

}  // namespace component_motion

void AddComponentMotionFunctions(FunctionTable& table) {
  using namespace component_motion;
  table.Set(kAddComponentMotionPos, AddComponentMotionPos);
  table.Set(kAddComponentMotionAlpha, AddComponentMotionAlpha);
  table.Set(kAddComponentMotionAddColor, AddComponentMotionAddColor);
  table.Set(kAddComponentMotionMulColor, AddComponentMotionMulColor);
  table.Set(kAddComponentMotionCG, AddComponentMotionCG);
  table.Set(kAddComponentMotionCGEnd, AddComponentMotionCGEnd);
  table.Set(kAddComponentMotionHGauge, AddComponentMotionHGauge);
  table.Set(kAddComponentMotionVGauge, AddComponentMotionVGauge);
  table.Set(kAddComponentMotionNumeral, AddComponentMotionNumeral);
  table.Set(kAddComponentMotionMagX, AddTransformMotion<0>);
  table.Set(kAddComponentMotionMagY, AddTransformMotion<1>);
  table.Set(kAddComponentMotionRotateX, AddTransformMotion<2>);
  table.Set(kAddComponentMotionRotateY, AddTransformMotion<3>);
  table.Set(kAddComponentMotionRotateZ, AddTransformMotion<4>);
  table.Set(kAddComponentMotionShake, AddComponentMotionShake);
}

}  // namespace partsapi
