// PartsEngine functions 284 to 315: the one-line text box's size, font, read-only flag, text and
// its character limit, four colours, CG name, character spacing, input state and the commit of
// the text being edited. Each function looks the part up as a text box (a part of another kind
// becomes a text box with a default model); a number below 1 gives the neutral result and
// changes nothing.
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_text_box.h"

namespace partsapi {

namespace text_box_family {

using partsengine::CGUITextBoxModel;
using partsengine::CGUITextBoxView;
using partsengine::TextBoxColor;

// The text box view of part `number`; null for a number below 1.
CGUITextBoxView* TextBoxView(int32_t number) {
  if (number < 1) return nullptr;
  return static_cast<CGUITextBoxView*>(
      MainScene().controllers().GetViewOfKind(number, partsengine::kViewTextBox));
}

CGUITextBoxModel* TextBoxModel(int32_t number) {
  CGUITextBoxView* view = TextBoxView(number);
  return view != nullptr ? &view->model() : nullptr;
}

TextBoxColor ColorFromArgs(const uint64_t* args) {
  return {ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3)};
}

template <void (CGUITextBoxModel::*Setter)(TextBoxColor)>
void SetColor(uint64_t* args, uint64_t*) {
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) (m->*Setter)(ColorFromArgs(args));
}

void SetTextBoxInputState(uint64_t* args, uint64_t*) {
  if (CGUITextBoxView* view = TextBoxView(ArgInt(args, 0))) view->SetInputState(ArgBool(args, 1));
}

void CommitTextBoxInput(uint64_t* args, uint64_t*) {
  if (CGUITextBoxView* view = TextBoxView(ArgInt(args, 0))) view->CommitInput();
}

}  // namespace text_box_family

void AddTextBoxFunctions(FunctionTable& table) {
  using namespace text_box_family;
  using E = ControlEntries<TextBoxModel>;
  using M = CGUITextBoxModel;
  using C = TextBoxColor;
  table.Set(284, E::Set<&M::SetSize>);
  table.Set(285, E::SetFont);
  table.Set(286, E::GetFont<&M::font>);
  table.Set(287, E::Set<&M::SetReadOnly>);
  table.Set(288, E::Get<&M::readOnly>);
  table.Set(289, E::SetName<&M::SetText>);
  table.Set(290, E::GetName<&M::text>);
  // The limit is a count of characters (a double-byte character is one); it never sizes storage.
  table.Set(291, E::Set<&M::SetMaxLength>);
  table.Set(292, E::Get<&M::maxLength>);
  table.Set(293, SetColor<&M::SetBackgroundColor>);
  table.Set(294, E::Get<&M::backgroundColor, &C::r>);
  table.Set(295, E::Get<&M::backgroundColor, &C::g>);
  table.Set(296, E::Get<&M::backgroundColor, &C::b>);
  table.Set(297, SetColor<&M::SetReadOnlyBackgroundColor>);
  table.Set(298, E::Get<&M::readOnlyBackgroundColor, &C::r>);
  table.Set(299, E::Get<&M::readOnlyBackgroundColor, &C::g>);
  table.Set(300, E::Get<&M::readOnlyBackgroundColor, &C::b>);
  table.Set(301, SetColor<&M::SetFrameColor>);
  table.Set(302, E::Get<&M::frameColor, &C::r>);
  table.Set(303, E::Get<&M::frameColor, &C::g>);
  table.Set(304, E::Get<&M::frameColor, &C::b>);
  table.Set(305, SetColor<&M::SetSelectionColor>);
  table.Set(306, E::Get<&M::selectionColor, &C::r>);
  table.Set(307, E::Get<&M::selectionColor, &C::g>);
  table.Set(308, E::Get<&M::selectionColor, &C::b>);
  table.Set(309, E::SetName<&M::SetExternalFont>);
  table.Set(310, E::GetName<&M::cgName>);
  table.Set(311, E::Set<&M::SetCharSpace>);
  table.Set(312, E::Get<&M::charSpace>);
  table.Set(313, SetTextBoxInputState);
  table.Set(314, E::Get<&M::inputState>);
  table.Set(315, CommitTextBoxInput);
}

}  // namespace partsapi
