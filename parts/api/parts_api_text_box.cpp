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
  table.Set(kSetTextBoxSize, E::Set<&M::SetSize>);
  table.Set(kSetTextBoxFont, E::SetFont);
  table.Set(kGetTextBoxFont, E::GetFont<&M::font>);
  table.Set(kSetTextBoxReadOnly, E::Set<&M::SetReadOnly>);
  table.Set(kIsTextBoxReadOnly, E::Get<&M::readOnly>);
  table.Set(kSetTextBoxText, E::SetName<&M::SetText>);
  table.Set(kGetTextBoxText, E::GetName<&M::text>);
  // The limit is a count of characters (a double-byte character is one); it never sizes storage.
  table.Set(kSetTextBoxMaxLength, E::Set<&M::SetMaxLength>);
  table.Set(kGetTextBoxMaxLength, E::Get<&M::maxLength>);
  table.Set(kSetTextBoxBackColor, SetColor<&M::SetBackgroundColor>);
  table.Set(kGetTextBoxBackColorR, E::Get<&M::backgroundColor, &C::r>);
  table.Set(kGetTextBoxBackColorG, E::Get<&M::backgroundColor, &C::g>);
  table.Set(kGetTextBoxBackColorB, E::Get<&M::backgroundColor, &C::b>);
  table.Set(kSetTextBoxReadOnlyBackColor, SetColor<&M::SetReadOnlyBackgroundColor>);
  table.Set(kGetTextBoxReadOnlyBackColorR, E::Get<&M::readOnlyBackgroundColor, &C::r>);
  table.Set(kGetTextBoxReadOnlyBackColorG, E::Get<&M::readOnlyBackgroundColor, &C::g>);
  table.Set(kGetTextBoxReadOnlyBackColorB, E::Get<&M::readOnlyBackgroundColor, &C::b>);
  table.Set(kSetTextBoxFrameColor, SetColor<&M::SetFrameColor>);
  table.Set(kGetTextBoxFrameColorR, E::Get<&M::frameColor, &C::r>);
  table.Set(kGetTextBoxFrameColorG, E::Get<&M::frameColor, &C::g>);
  table.Set(kGetTextBoxFrameColorB, E::Get<&M::frameColor, &C::b>);
  table.Set(kSetTextBoxSelectColor, SetColor<&M::SetSelectionColor>);
  table.Set(kGetTextBoxSelectColorR, E::Get<&M::selectionColor, &C::r>);
  table.Set(kGetTextBoxSelectColorG, E::Get<&M::selectionColor, &C::g>);
  table.Set(kGetTextBoxSelectColorB, E::Get<&M::selectionColor, &C::b>);
  table.Set(kSetTextBoxCG, E::SetName<&M::SetExternalFont>);
  table.Set(kGetTextBoxCG, E::GetName<&M::cgName>);
  table.Set(kSetTextBoxCharSpace, E::Set<&M::SetCharSpace>);
  table.Set(kGetTextBoxCharSpace, E::Get<&M::charSpace>);
  table.Set(kSetTextBoxInputState, SetTextBoxInputState);
  table.Set(kIsTextBoxInputState, E::Get<&M::inputState>);
  table.Set(kCommitTextBoxInput, CommitTextBoxInput);
}

}  // namespace partsapi
