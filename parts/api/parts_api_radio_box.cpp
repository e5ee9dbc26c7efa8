// PartsEngine functions 403 to 408: the members of a radio button box. Each function looks the
// part up as a radio box (a part of another kind becomes one with no members); a number below 1
// gives the neutral result and changes nothing. Member numbers from the script only ever reach
// the list through its own lookups: an index outside the list reads as 0.
#include "parts/api/parts_api_common.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_radio_box.h"
#include "parts/gui/gui_radio_box_view.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace radio_box_family {

using partsengine::CGUIRadioButtonBoxView;

CGUIRadioButtonBoxView* RadioBoxView(int32_t number) {
  return number >= 1 ? MainScene().controllers().GetRadioButtonBoxView(number) : nullptr;
}

void IsRadioButtonBoxMember(uint64_t* args, uint64_t* result) {
  CGUIRadioButtonBoxView* view = RadioBoxView(ArgInt(args, 0));
  ResultBool(result, view != nullptr && view->model().HasMember(ArgInt(args, 1)));
}

void ClearRadioButtonBoxMember(uint64_t* args, uint64_t*) {
  if (CGUIRadioButtonBoxView* view = RadioBoxView(ArgInt(args, 0))) view->RemoveAllMembers();
}

void AddRadioButtonBoxMember(uint64_t* args, uint64_t*) {
  if (CGUIRadioButtonBoxView* view = RadioBoxView(ArgInt(args, 0))) {
    view->AddMember(ArgInt(args, 1));
  }
}

void RemoveRadioButtonBoxMember(uint64_t* args, uint64_t*) {
  if (CGUIRadioButtonBoxView* view = RadioBoxView(ArgInt(args, 0))) {
    view->RemoveMember(ArgInt(args, 1));
  }
}

void GetRadioButtonBoxMemberCount(uint64_t* args, uint64_t* result) {
  CGUIRadioButtonBoxView* view = RadioBoxView(ArgInt(args, 0));
  ResultInt(result, view != nullptr ? int32_t(view->model().GetMembers().size()) : 0);
}

void GetRadioButtonBoxMember(uint64_t* args, uint64_t* result) {
  CGUIRadioButtonBoxView* view = RadioBoxView(ArgInt(args, 0));
  ResultInt(result, view != nullptr ? view->model().GetMemberAt(ArgInt(args, 1)) : 0);
}

}  // namespace radio_box_family

void AddRadioBoxFunctions(FunctionTable& table) {
  using namespace radio_box_family;
  table.Set(kIsRadioButtonBoxMember, IsRadioButtonBoxMember);
  table.Set(kClearRadioButtonBoxMember, ClearRadioButtonBoxMember);
  table.Set(kAddRadioButtonBoxMember, AddRadioButtonBoxMember);
  table.Set(kRemoveRadioButtonBoxMember, RemoveRadioButtonBoxMember);
  table.Set(kGetRadioButtonBoxMemberCount, GetRadioButtonBoxMemberCount);
  table.Set(kGetRadioButtonBoxMember, GetRadioButtonBoxMember);
}

}  // namespace partsapi
