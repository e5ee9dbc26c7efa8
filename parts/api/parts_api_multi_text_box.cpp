// PartsEngine functions 353 to 388: the multi-line text box's size, font, read-only flag, text and
// its character limit, four colours, CG name, character and line spacing and the padding of its
// text area. Each function looks the part up as a multi-line text box (a part of another kind
// becomes one with a default model); a number below 1 gives the neutral result and changes
// nothing.
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_multiline_text_box_model.h"
#include "parts/gui/gui_multiline_text_box_view.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace multi_text_box_family {

using partsengine::CGUIMultiTextBoxModel;
using partsengine::CGUIMultiTextBoxView;

// The multi-line text box model of part `number`; null for a number below 1.
CGUIMultiTextBoxModel* BoxModel(int32_t number) {
  if (number < 1) return nullptr;
  auto* view = static_cast<CGUIMultiTextBoxView*>(
      MainScene().controllers().GetViewOfKind(number, partsengine::kViewMultiTextBox));
  return view != nullptr ? &view->model() : nullptr;
}

}  // namespace multi_text_box_family

void AddMultiTextBoxFunctions(FunctionTable& table) {
  using E = ControlEntries<multi_text_box_family::BoxModel>;
  using M = partsengine::CGUIMultiTextBoxModel;
  using C = partsengine::MultiTextBoxColor;
  table.Set(353, E::Set<&M::SetSize>);
  table.Set(354, E::SetFont);
  table.Set(355, E::GetFont<&M::font>);
  table.Set(356, E::Set<&M::SetReadOnly>);
  table.Set(357, E::Get<&M::readOnly>);
  table.Set(358, E::SetName<&M::SetText>);
  table.Set(359, E::GetName<&M::text>);
  // The limit is a count of characters; it never sizes storage.
  table.Set(360, E::Set<&M::SetCharLimit>);
  table.Set(361, E::Get<&M::charLimit>);
  table.Set(362, E::Set<&M::SetBackgroundColor>);
  table.Set(363, E::Get<&M::backgroundColor, &C::r>);
  table.Set(364, E::Get<&M::backgroundColor, &C::g>);
  table.Set(365, E::Get<&M::backgroundColor, &C::b>);
  table.Set(366, E::Set<&M::SetReadOnlyBackgroundColor>);
  table.Set(367, E::Get<&M::readOnlyBackgroundColor, &C::r>);
  table.Set(368, E::Get<&M::readOnlyBackgroundColor, &C::g>);
  table.Set(369, E::Get<&M::readOnlyBackgroundColor, &C::b>);
  table.Set(370, E::Set<&M::SetFrameColor>);
  table.Set(371, E::Get<&M::frameColor, &C::r>);
  table.Set(372, E::Get<&M::frameColor, &C::g>);
  table.Set(373, E::Get<&M::frameColor, &C::b>);
  table.Set(374, E::Set<&M::SetSelectionColor>);
  table.Set(375, E::Get<&M::selectionColor, &C::r>);
  table.Set(376, E::Get<&M::selectionColor, &C::g>);
  table.Set(377, E::Get<&M::selectionColor, &C::b>);
  table.Set(378, E::SetName<&M::SetCGName>);
  table.Set(379, E::GetName<&M::cgName>);
  table.Set(380, E::Set<&M::SetCharSpace>);
  table.Set(381, E::Get<&M::charSpace>);
  table.Set(382, E::Set<&M::SetLineSpace>);
  table.Set(383, E::Get<&M::lineSpace>);
  table.Set(384, E::Set<&M::SetMargins>);
  table.Set(385, E::Get<&M::paddingTop>);
  table.Set(386, E::Get<&M::paddingBottom>);
  table.Set(387, E::Get<&M::paddingLeft>);
  table.Set(388, E::Get<&M::paddingRight>);
}

}  // namespace partsapi
