// Component functions 78 to 105: activation, view kind, position and Z, the projected geometry
// of the part, the state shown and its lock, the origin mode and the size of each state.
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/api/parts_api_component_fields.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"

namespace partsapi {

using partsengine::CGUIComponent;
using partsengine::CGUIModel;

// The family's line in the family list: every theme fills its own numbers.
void AddComponentFunctions(FunctionTable& table) {
  AddComponentGeometryFunctions(table);
  AddComponentLookFunctions(table);
  AddComponentTreeFunctions(table);
  AddComponentMotionFunctions(table);
  AddComponentInputFunctions(table);
}

const CGUIModel* PartModel(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? &c->model() : nullptr;
}

bool PartFlag(int32_t number, uint8_t CGUIModel::*flag) {
  const CGUIModel* m = PartModel(number);
  return m != nullptr && m->*flag != 0;
}

int32_t Parts_GetComponentType(int32_t number, int32_t state) {
  CGUIComponent* c = LookupPart(number);
  if (c == nullptr || c->view() == nullptr) return -1;
  return c->view()->GetComponentType(state);
}

float Parts_GetComponentPosX(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? c->model().GetPosX() : 0.0f;
}

float Parts_GetComponentPosY(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? c->model().GetPosY() : 0.0f;
}

int32_t Parts_GetComponentPosZ(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? c->model().posZ : 0;
}

int32_t Parts_GetComponentOriginPosMode(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? c->model().originMode : 1;
}

int32_t Parts_GetPartsWidth(int32_t number, int32_t state) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr && c->view() != nullptr ? c->view()->GetWidth(state) : 0;
}

int32_t Parts_GetPartsHeight(int32_t number, int32_t state) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr && c->view() != nullptr ? c->view()->GetHeight(state) : 0;
}

// A named namespace: the library's files share unity batches.
namespace component_geometry {

// 78: the focus goes to this part's view after the views of its controller's owner and
// background trees have let go of it.
void ActivateComponent(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  CGUIComponent* owner = c->FindControllerOwner();
  if (owner == nullptr || owner->controller() == nullptr) return;
  partsengine::CGUIController* controller = owner->controller();
  if (controller->owner() != nullptr) controller->owner()->ResetView();
  if (controller->background() != nullptr) controller->background()->ResetView();
  if (c->view() != nullptr) c->view()->SetFocus(true);
}

void IsComponentActivated(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  ResultBool(result, c != nullptr && c->view() != nullptr && c->view()->HasFocus());
}

// 80: stored as is, without the changed mark (the flag only selects parts for a save).
void SetComponentSaveTarget(uint64_t* args, uint64_t*) {
  if (CGUIComponent* c = LookupPart(ArgInt(args, 0))) c->model().selectable = ArgBool(args, 1);
}

void SetComponentType(uint64_t* args, uint64_t*) {
  if (CGUIComponent* c = LookupPart(ArgInt(args, 0)))
    c->SetPartsType(ArgInt(args, 1), ArgInt(args, 2));
}

// 84: both values are stored when either differs.
void SetComponentPos(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  const float x = ArgFloat(args, 1), y = ArgFloat(args, 2);
  CGUIModel& m = c->model();
  if (m.posX == x && m.posY == y) return;
  m.posX = x;
  m.posY = y;
  c->MarkSettingsChanged();
}

// 89 to 92: what the component works out, or `Neutral` for a number below 1. 89 and 90 give the
// anchor point (0, 0) of the part through the projection of its last update.
template <auto Answer, auto Neutral>
decltype(Neutral) ComponentAnswer(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? (c->*Answer)() : Neutral;
}

// 93: the four projected corners, each written only through a cell the VM handed over.
void GetComponentScreenQuad(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  float points[8] = {};
  c->ProjectQuad(points, ArgInt(args, 9));
  for (int i = 0; i < 8; ++i) WriteRefFloat(ArgFloatRef(args, 1 + i), points[i]);
}

// 94, 95: the top-left corner of the state's rectangle, projected.
void GetComponentScreenCornerX(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  float x = 0.0f, y = 0.0f;
  if (c != nullptr) c->ProjectPoint(x, y, c->GetCurrentProjection(), ArgInt(args, 1));
  ResultFloat(result, x);
}

void GetComponentScreenCornerY(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  float x = 0.0f, y = 0.0f;
  if (c != nullptr) c->ProjectPoint(x, y, c->GetCurrentProjection(), ArgInt(args, 1));
  ResultFloat(result, y);
}

// 96: a plain part changes its state through the part view's rules (lock, fallback, time
// restart); a control view has its own states and ignores the call.
void SetPartsState(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr || c->view() == nullptr) return;
  if (c->view()->GetViewKind() != partsengine::kViewParts) return;
  c->view()->SetState(ArgInt(args, 1));
}

void GetPartsState(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  ResultInt(result, c != nullptr && c->view() != nullptr ? c->view()->GetState() : 0);
}

// 98: stored as is, without the changed mark.
void SetPartsStateLock(uint64_t* args, uint64_t*) {
  if (CGUIComponent* c = LookupPart(ArgInt(args, 0))) c->model().stateLock = ArgBool(args, 1);
}

void GetNormalPartsWidth(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetPartsWidth(ArgInt(args, 0), 1));
}

void GetNormalPartsHeight(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetPartsHeight(ArgInt(args, 0), 1));
}

}  // namespace component_geometry

void AddComponentGeometryFunctions(FunctionTable& table) {
  using namespace component_geometry;
  table.Set(kActivateComponent, ActivateComponent);
  table.Set(kIsComponentActivated, IsComponentActivated);
  table.Set(kSetComponentSaveTarget, SetComponentSaveTarget);
  table.Set(kIsComponentSaveTarget, QueryEntry<FlagQuery<&CGUIModel::selectable>>);
  table.Set(kSetComponentType, SetComponentType);
  table.Set(kParts_GetComponentType, QueryEntry<Parts_GetComponentType>);
  table.Set(kSetComponentPos, SetComponentPos);
  table.Set(kSetComponentPosZ, SetFieldEntry<&CGUIModel::posZ, ArgInt>);
  table.Set(kParts_GetComponentPosX, QueryEntry<Parts_GetComponentPosX>);
  table.Set(kParts_GetComponentPosY, QueryEntry<Parts_GetComponentPosY>);
  table.Set(kParts_GetComponentPosZ, QueryEntry<Parts_GetComponentPosZ>);
  table.Set(kGetComponentScreenPosX,
            QueryEntry<ComponentAnswer<&CGUIComponent::GetProjectedOriginX, 0.0f>>);
  table.Set(kGetComponentScreenPosY,
            QueryEntry<ComponentAnswer<&CGUIComponent::GetProjectedOriginY, 0.0f>>);
  table.Set(kGetComponentTotalZ, QueryEntry<ComponentAnswer<&CGUIComponent::GetTotalZ, 0>>);
  table.Set(kGetComponentMaxTotalZ, QueryEntry<ComponentAnswer<&CGUIComponent::GetMaxSubtreeZ, 0>>);
  table.Set(kGetComponentScreenQuad, GetComponentScreenQuad);
  table.Set(kGetComponentScreenCornerX, GetComponentScreenCornerX);
  table.Set(kGetComponentScreenCornerY, GetComponentScreenCornerY);
  table.Set(kSetPartsState, SetPartsState);
  table.Set(kGetPartsState, GetPartsState);
  table.Set(kSetPartsStateLock, SetPartsStateLock);
  table.Set(kIsPartsStateLock, QueryEntry<FlagQuery<&CGUIModel::stateLock>>);
  table.Set(kSetComponentOriginPosMode, SetFieldEntry<&CGUIModel::originMode, ArgInt>);
  table.Set(kParts_GetComponentOriginPosMode, QueryEntry<Parts_GetComponentOriginPosMode>);
  table.Set(kGetNormalPartsWidth, GetNormalPartsWidth);
  table.Set(kGetNormalPartsHeight, GetNormalPartsHeight);
  table.Set(kParts_GetPartsWidth, QueryEntry<Parts_GetPartsWidth>);
  table.Set(kParts_GetPartsHeight, QueryEntry<Parts_GetPartsHeight>);
}

}  // namespace partsapi
