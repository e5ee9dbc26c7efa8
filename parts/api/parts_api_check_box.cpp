// PartsEngine functions 221 to 245: the check box's size (measured from its normal CG when that
// exists), checked flag, colour, font, CG and flat names, text, text position, button mode and
// spacings. Each function looks the part up as a check box (a part of another kind becomes one
// with a default model); a number below 1 gives the neutral result and changes nothing.
#include "image/cg_manager.h"
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_check_box.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace check_box_family {

using partsengine::CGUICheckBoxModel;
using partsengine::CGUICheckBoxView;

// The check box model of part `number`; null for a number below 1.
CGUICheckBoxModel* CheckBoxModel(int32_t number) {
  if (number < 1) return nullptr;
  partsengine::CGUICheckBoxView* view = MainScene().controllers().GetCheckBoxView(number);
  return view != nullptr ? &view->model() : nullptr;
}

// The width of the normal-state CG when the CG manager knows it, else the stored width.
void GetCheckBoxWidth(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  if (m == nullptr) return ResultInt(result, 0);
  const int32_t measured = cgmanager::GetCGWidth(m->cgNames[0].c_str());
  ResultInt(result, measured != 0 ? measured : m->width);
}

void GetCheckBoxHeight(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  if (m == nullptr) return ResultInt(result, 0);
  const int32_t measured = cgmanager::GetCGHeight(m->cgNames[0].c_str());
  ResultInt(result, measured != 0 ? measured : m->height);
}

// Through the view, which tells a radio box holding it before the view's own observers.
void SetCheckBoxCheck(uint64_t* args, uint64_t*) {
  const int32_t number = ArgInt(args, 0);
  if (number < 1) return;
  if (CGUICheckBoxView* view = MainScene().controllers().GetCheckBoxView(number)) {
    view->SetChecked(ArgBool(args, 1));
  }
}

}  // namespace check_box_family

void AddCheckBoxFunctions(FunctionTable& table) {
  using namespace check_box_family;
  using E = ControlEntries<CheckBoxModel>;
  using M = CGUICheckBoxModel;
  table.Set(221, E::Store<&M::width, &M::height>);
  table.Set(222, GetCheckBoxWidth);
  table.Set(223, GetCheckBoxHeight);
  table.Set(224, SetCheckBoxCheck);
  table.Set(225, E::Get<&M::checked>);
  table.Set(226, E::Store<&M::colorR, &M::colorG, &M::colorB>);
  table.Set(227, E::Get<&M::colorR>);
  table.Set(228, E::Get<&M::colorG>);
  table.Set(229, E::Get<&M::colorB>);
  table.Set(230, E::SetFont);
  table.Set(231, E::GetFont<&M::font>);
  table.Set(232, E::SetName<&M::SetCGName>);
  table.Set(233, E::GetName<&M::cgName>);
  table.Set(234, E::SetName<&M::SetFlatName>);
  table.Set(235, E::GetName<&M::flatName>);
  table.Set(236, E::SetName<&M::SetText>);
  table.Set(237, E::GetName<&M::text>);
  table.Set(238, E::Store<&M::textPosition>);
  table.Set(239, E::Get<&M::textPosition>);
  table.Set(240, E::Store<&M::buttonMode>);
  table.Set(241, E::Get<&M::buttonMode>);
  table.Set(242, E::Store<&M::charSpace>);
  table.Set(243, E::Get<&M::charSpace>);
  table.Set(244, E::Store<&M::lineSpace>);
  table.Set(245, E::Get<&M::lineSpace>);
}

}  // namespace partsapi
