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
  table.Set(kSetCheckBoxSize, E::Store<&M::width, &M::height>);
  table.Set(kGetCheckBoxWidth, GetCheckBoxWidth);
  table.Set(kGetCheckBoxHeight, GetCheckBoxHeight);
  table.Set(kSetCheckBoxCheck, SetCheckBoxCheck);
  table.Set(kIsCheckBoxCheck, E::Get<&M::checked>);
  table.Set(kSetCheckBoxColor, E::Store<&M::colorR, &M::colorG, &M::colorB>);
  table.Set(kGetCheckBoxColorR, E::Get<&M::colorR>);
  table.Set(kGetCheckBoxColorG, E::Get<&M::colorG>);
  table.Set(kGetCheckBoxColorB, E::Get<&M::colorB>);
  table.Set(kSetCheckBoxFont, E::SetFont);
  table.Set(kGetCheckBoxFont, E::GetFont<&M::font>);
  table.Set(kSetCheckBoxCG, E::SetName<&M::SetCGName>);
  table.Set(kGetCheckBoxCG, E::GetName<&M::cgName>);
  table.Set(kSetCheckBoxFlat, E::SetName<&M::SetFlatName>);
  table.Set(kGetCheckBoxFlat, E::GetName<&M::flatName>);
  table.Set(kSetCheckBoxText, E::SetName<&M::SetText>);
  table.Set(kGetCheckBoxText, E::GetName<&M::text>);
  table.Set(kSetCheckBoxTextPos, E::Store<&M::textPosition>);
  table.Set(kGetCheckBoxTextPos, E::Get<&M::textPosition>);
  table.Set(kSetCheckBoxButtonMode, E::Store<&M::buttonMode>);
  table.Set(kIsCheckBoxButtonMode, E::Get<&M::buttonMode>);
  table.Set(kSetCheckBoxCharSpace, E::Store<&M::charSpace>);
  table.Set(kGetCheckBoxCharSpace, E::Get<&M::charSpace>);
  table.Set(kSetCheckBoxLineSpace, E::Store<&M::lineSpace>);
  table.Set(kGetCheckBoxLineSpace, E::Get<&M::lineSpace>);
}

}  // namespace partsapi
