// Component functions 180 to 199: input flags (pass cursor, clickable, drag, swipe, pixel hit
// test), the time restart and sound of each state, coordinates as rates, the end of a running
// drag, and the hold of a control view (its rebuilds wait until the release).
#include <string>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/api/parts_api_component_fields.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

using partsengine::CGUIComponent;
using partsengine::CGUIModel;

// A named namespace: the library's files share unity batches.
namespace component_input {

// The per-state vectors hold states 0 to 3.
bool IsPartState(int32_t state, size_t count) {
  return state >= 0 && state <= 3 && size_t(state) < count;
}

}  // namespace component_input

bool Parts_GetPartsPassCursor(int32_t number) {
  return PartFlag(number, &CGUIModel::passCursor);
}

bool Parts_GetPartsClickable(int32_t number) {
  return PartFlag(number, &CGUIModel::clickable);
}

bool Parts_IsPartsPixelDecide(int32_t number) {
  return PartFlag(number, &CGUIModel::pixelDecide);
}

std::string GetPartsSoundText(int32_t number, int32_t state) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? c->GetStateString(state) : std::string();
}

namespace component_input {

// 184: states 0 to 3 store 1 or 0; other states are ignored.
void SetPartsTimeResetPermission(uint64_t* args, uint64_t*) {
  const int32_t state = ArgInt(args, 2);
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr || !IsPartState(state, c->model().timeReset.size())) return;
  if (StoreIfDifferent(c->model().timeReset[state], ArgBool(args, 1) ? 1 : 0)) {
    c->MarkSettingsChanged();
  }
}

void GetPartsTimeResetPermission(uint64_t* args, uint64_t* result) {
  const CGUIModel* m = PartModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->GetTimeReset(ArgInt(args, 1)) == 1);
}

// 190: ends a drag still running in the current controller (the top one when none is current,
// a default one pushed on an empty stack): the drag target becomes the background again.
void UpdateTopController(uint64_t*, uint64_t*) {
  if (partsengine::CGUIController* controller = MainScene().controllers().CurrentOrTop()) {
    controller->EndInputDrag();
  }
}

// 191: states 0 to 3 store the name; other states are ignored.
void SetPartsSoundName(uint64_t* args, uint64_t*) {
  std::string name;
  const int32_t state = ArgInt(args, 2);
  if (!ArgString(args, 1, name)) return;
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr || !IsPartState(state, c->model().stateSounds.size())) return;
  if (StoreIfDifferent(c->model().stateSounds[state], name)) {
    c->MarkSettingsChanged();
  }
}

// 192: always writes, the empty text when there is no name to give.
void GetPartsSoundName(uint64_t* args, uint64_t*) {
  WriteRefString(args, 1, GetPartsSoundText(ArgInt(args, 0), ArgInt(args, 2)));
}

// 197 to 199: a control view holds back its rebuilds until the release, which rebuilds once when
// something changed meanwhile; a part view has nothing to hold.
void HoldComponentView(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c != nullptr && c->view() != nullptr) c->view()->SuspendUpdate();
}

void SetComponentTypeHeld(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  c->SetPartsType(ArgInt(args, 1), 1);
  if (c->view() != nullptr) c->view()->SuspendUpdate();
}

void ReleaseComponentView(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c != nullptr && c->view() != nullptr) c->view()->ResumeUpdate();
}

}  // namespace component_input

void AddComponentInputFunctions(FunctionTable& table) {
  using namespace component_input;
  table.Set(kSetPartsPassCursor, SetFieldEntry<&CGUIModel::passCursor, FlagArg>);
  table.Set(kParts_GetPartsPassCursor, QueryEntry<Parts_GetPartsPassCursor>);
  table.Set(kSetPartsClickable, SetFieldEntry<&CGUIModel::clickable, FlagArg>);
  table.Set(kParts_GetPartsClickable, QueryEntry<Parts_GetPartsClickable>);
  table.Set(kSetPartsTimeResetPermission, SetPartsTimeResetPermission);
  table.Set(kGetPartsTimeResetPermission, GetPartsTimeResetPermission);
  table.Set(kSetPartsDrag, SetFieldEntry<&CGUIModel::drag, FlagArg>);
  table.Set(kIsPartsDrag, QueryEntry<FlagQuery<&CGUIModel::drag>>);
  table.Set(kSetPartsSwipe, SetFieldEntry<&CGUIModel::swipe, ArgInt>);
  table.Set(kGetPartsSwipe, QueryEntry<FieldQuery<&CGUIModel::swipe, 0>>);
  table.Set(kUpdateTopController, UpdateTopController);
  table.Set(kSetPartsSoundName, SetPartsSoundName);
  table.Set(kGetPartsSoundName, GetPartsSoundName);
  table.Set(kSetPartsPixelDecide, SetFieldEntry<&CGUIModel::pixelDecide, FlagArg>);
  table.Set(kParts_IsPartsPixelDecide, QueryEntry<Parts_IsPartsPixelDecide>);
  table.Set(kSetComponentCoordinatesAsRate, SetFieldEntry<&CGUIModel::coordinatesAsRate, FlagArg>);
  table.Set(kIsComponentCoordinatesAsRate, QueryEntry<FlagQuery<&CGUIModel::coordinatesAsRate>>);
  table.Set(kHoldComponentView, HoldComponentView);
  table.Set(kSetComponentTypeHeld, SetComponentTypeHeld);
  table.Set(kReleaseComponentView, ReleaseComponentView);
}

}  // namespace partsapi
