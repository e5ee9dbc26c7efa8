// PartsEngine functions 284 to 315: the one-line text box's size, font, read-only flag, text and
// its character limit, four colours, CG name, character spacing, input state and the commit of
// the text being edited. Each function looks the part up as a text box (a part of another kind
// becomes a text box with a default model); a number below 1 gives the neutral result and
// changes nothing.
#include <string>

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

void SetTextBoxSize(uint64_t* args, uint64_t*) {
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) {
    m->SetSize(ArgInt(args, 1), ArgInt(args, 2));
  }
}

void SetTextBoxFont(uint64_t* args, uint64_t*) {
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0)))
    m->SetCharSpriteProperty(FontFromArgs(args, 1));
}

void GetTextBoxFont(uint64_t* args, uint64_t*) {
  if (const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) WriteFontRefs(args, 1, m->font);
}

void SetTextBoxReadOnly(uint64_t* args, uint64_t*) {
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) m->SetReadOnly(ArgBool(args, 1));
}

void IsTextBoxReadOnly(uint64_t* args, uint64_t* result) {
  const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->readOnly);
}

void SetTextBoxText(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 1, text)) return;
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) m->SetText(text);
}

void GetTextBoxText(uint64_t* args, uint64_t*) {
  if (const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) WriteRefString(args, 1, m->text);
}

// The limit is a count of characters (a double-byte character is one); it never sizes storage.
void SetTextBoxMaxLength(uint64_t* args, uint64_t*) {
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) m->SetMaxLength(ArgInt(args, 1));
}

void GetTextBoxMaxLength(uint64_t* args, uint64_t* result) {
  const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->maxLength : 0);
}

TextBoxColor ColorFromArgs(const uint64_t* args) {
  return {ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3)};
}

template <void (CGUITextBoxModel::*Setter)(TextBoxColor)>
void SetColor(uint64_t* args, uint64_t*) {
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) (m->*Setter)(ColorFromArgs(args));
}

template <TextBoxColor CGUITextBoxModel::*Field, int32_t TextBoxColor::*Channel>
void GetColor(uint64_t* args, uint64_t* result) {
  const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? (m->*Field).*Channel : 0);
}

void SetTextBoxCG(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) m->SetExternalFont(name);
}

void GetTextBoxCG(uint64_t* args, uint64_t*) {
  if (const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->cgName);
  }
}

void SetTextBoxCharSpace(uint64_t* args, uint64_t*) {
  if (CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0))) m->SetCharSpace(ArgInt(args, 1));
}

void GetTextBoxCharSpace(uint64_t* args, uint64_t* result) {
  const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->charSpace : 0);
}

void SetTextBoxInputState(uint64_t* args, uint64_t*) {
  if (CGUITextBoxView* view = TextBoxView(ArgInt(args, 0))) view->SetInputState(ArgBool(args, 1));
}

void IsTextBoxInputState(uint64_t* args, uint64_t* result) {
  const CGUITextBoxModel* m = TextBoxModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->inputState);
}

void CommitTextBoxInput(uint64_t* args, uint64_t*) {
  if (CGUITextBoxView* view = TextBoxView(ArgInt(args, 0))) view->CommitInput();
}

}  // namespace text_box_family

void AddTextBoxFunctions(FunctionTable& table) {
  using namespace text_box_family;
  using M = CGUITextBoxModel;
  using C = TextBoxColor;
  table.Set(284, SetTextBoxSize);
  table.Set(285, SetTextBoxFont);
  table.Set(286, GetTextBoxFont);
  table.Set(287, SetTextBoxReadOnly);
  table.Set(288, IsTextBoxReadOnly);
  table.Set(289, SetTextBoxText);
  table.Set(290, GetTextBoxText);
  table.Set(291, SetTextBoxMaxLength);
  table.Set(292, GetTextBoxMaxLength);
  table.Set(293, SetColor<&M::SetBackgroundColor>);
  table.Set(294, GetColor<&M::backgroundColor, &C::r>);
  table.Set(295, GetColor<&M::backgroundColor, &C::g>);
  table.Set(296, GetColor<&M::backgroundColor, &C::b>);
  table.Set(297, SetColor<&M::SetReadOnlyBackgroundColor>);
  table.Set(298, GetColor<&M::readOnlyBackgroundColor, &C::r>);
  table.Set(299, GetColor<&M::readOnlyBackgroundColor, &C::g>);
  table.Set(300, GetColor<&M::readOnlyBackgroundColor, &C::b>);
  table.Set(301, SetColor<&M::SetFrameColor>);
  table.Set(302, GetColor<&M::frameColor, &C::r>);
  table.Set(303, GetColor<&M::frameColor, &C::g>);
  table.Set(304, GetColor<&M::frameColor, &C::b>);
  table.Set(305, SetColor<&M::SetSelectionColor>);
  table.Set(306, GetColor<&M::selectionColor, &C::r>);
  table.Set(307, GetColor<&M::selectionColor, &C::g>);
  table.Set(308, GetColor<&M::selectionColor, &C::b>);
  table.Set(309, SetTextBoxCG);
  table.Set(310, GetTextBoxCG);
  table.Set(311, SetTextBoxCharSpace);
  table.Set(312, GetTextBoxCharSpace);
  table.Set(313, SetTextBoxInputState);
  table.Set(314, IsTextBoxInputState);
  table.Set(315, CommitTextBoxInput);
}

}  // namespace partsapi
