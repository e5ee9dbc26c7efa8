// PartsEngine functions 341 to 352: the combo box's size, margin, CG, text, font and character
// spacing. Each function looks the part up as a combo box (a part of another kind becomes a
// combo box with a default model); a number below 1 gives the neutral result and changes
// nothing. Every setter stores and notifies only on a change.
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_combo_box_view.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace combo_box_family {

using partsengine::CGUIComboBoxModel;
using partsengine::CGUIComboBoxView;

// The combo box model of part `number`; null for a number below 1.
CGUIComboBoxModel* ComboBoxModel(int32_t number) {
  if (number < 1) return nullptr;
  auto* view = static_cast<CGUIComboBoxView*>(
      MainScene().controllers().GetViewOfKind(number, partsengine::kViewComboBox));
  return view != nullptr ? &view->model() : nullptr;
}

}  // namespace combo_box_family

void AddComboBoxFunctions(FunctionTable& table) {
  using E = ControlEntries<combo_box_family::ComboBoxModel>;
  using M = partsengine::CGUIComboBoxModel;
  table.Set(kSetComboBoxSize, E::Set<&M::SetSize>);
  table.Set(kSetComboBoxMargin, E::Set<&M::SetMargin>);
  table.Set(kGetComboBoxMarginX, E::Get<&M::marginX>);
  table.Set(kGetComboBoxMarginY, E::Get<&M::marginY>);
  table.Set(kSetComboBoxCG, E::SetName<&M::SetCGName>);
  table.Set(kGetComboBoxCG, E::GetName<&M::cgName>);
  table.Set(kSetComboBoxText, E::SetName<&M::SetText>);
  table.Set(kGetComboBoxText, E::GetName<&M::text>);
  table.Set(kSetComboBoxFont, E::SetFont);
  table.Set(kGetComboBoxFont, E::GetFont<&M::charProperty>);
  table.Set(kSetComboBoxCharSpace, E::Set<&M::SetCharSpace>);
  table.Set(kGetComboBoxCharSpace, E::Get<&M::charSpace>);
}

}  // namespace partsapi
