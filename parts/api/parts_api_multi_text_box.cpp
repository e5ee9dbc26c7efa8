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
  table.Set(kSetMultiTextBoxSize, E::Set<&M::SetSize>);
  table.Set(kSetMultiTextBoxFont, E::SetFont);
  table.Set(kGetMultiTextBoxFont, E::GetFont<&M::font>);
  table.Set(kSetMultiTextBoxReadOnly, E::Set<&M::SetReadOnly>);
  table.Set(kIsMultiTextBoxReadOnly, E::Get<&M::readOnly>);
  table.Set(kSetMultiTextBoxText, E::SetName<&M::SetText>);
  table.Set(kGetMultiTextBoxText, E::GetName<&M::text>);
  // The limit is a count of characters; it never sizes storage.
  table.Set(kSetMultiTextBoxMaxLength, E::Set<&M::SetCharLimit>);
  table.Set(kGetMultiTextBoxMaxLength, E::Get<&M::charLimit>);
  table.Set(kSetMultiTextBoxBackColor, E::Set<&M::SetBackgroundColor>);
  table.Set(kGetMultiTextBoxBackColorR, E::Get<&M::backgroundColor, &C::r>);
  table.Set(kGetMultiTextBoxBackColorG, E::Get<&M::backgroundColor, &C::g>);
  table.Set(kGetMultiTextBoxBackColorB, E::Get<&M::backgroundColor, &C::b>);
  table.Set(kSetMultiTextBoxReadOnlyBackColor, E::Set<&M::SetReadOnlyBackgroundColor>);
  table.Set(kGetMultiTextBoxReadOnlyBackColorR, E::Get<&M::readOnlyBackgroundColor, &C::r>);
  table.Set(kGetMultiTextBoxReadOnlyBackColorG, E::Get<&M::readOnlyBackgroundColor, &C::g>);
  table.Set(kGetMultiTextBoxReadOnlyBackColorB, E::Get<&M::readOnlyBackgroundColor, &C::b>);
  table.Set(kSetMultiTextBoxFrameColor, E::Set<&M::SetFrameColor>);
  table.Set(kGetMultiTextBoxFrameColorR, E::Get<&M::frameColor, &C::r>);
  table.Set(kGetMultiTextBoxFrameColorG, E::Get<&M::frameColor, &C::g>);
  table.Set(kGetMultiTextBoxFrameColorB, E::Get<&M::frameColor, &C::b>);
  table.Set(kSetMultiTextBoxSelectColor, E::Set<&M::SetSelectionColor>);
  table.Set(kGetMultiTextBoxSelectColorR, E::Get<&M::selectionColor, &C::r>);
  table.Set(kGetMultiTextBoxSelectColorG, E::Get<&M::selectionColor, &C::g>);
  table.Set(kGetMultiTextBoxSelectColorB, E::Get<&M::selectionColor, &C::b>);
  table.Set(kSetMultiTextBoxCG, E::SetName<&M::SetCGName>);
  table.Set(kGetMultiTextBoxCG, E::GetName<&M::cgName>);
  table.Set(kSetMultiTextBoxCharSpace, E::Set<&M::SetCharSpace>);
  table.Set(kGetMultiTextBoxCharSpace, E::Get<&M::charSpace>);
  table.Set(kSetMultiTextBoxLineSpace, E::Set<&M::SetLineSpace>);
  table.Set(kGetMultiTextBoxLineSpace, E::Get<&M::lineSpace>);
  table.Set(kSetMultiTextBoxPadding, E::Set<&M::SetMargins>);
  table.Set(kGetMultiTextBoxPaddingTop, E::Get<&M::paddingTop>);
  table.Set(kGetMultiTextBoxPaddingBottom, E::Get<&M::paddingBottom>);
  table.Set(kGetMultiTextBoxPaddingLeft, E::Get<&M::paddingLeft>);
  table.Set(kGetMultiTextBoxPaddingRight, E::Get<&M::paddingRight>);
}

}  // namespace partsapi
