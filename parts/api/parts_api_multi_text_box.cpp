// PartsEngine functions 353 to 388: the multi-line text box's size, font, read-only flag, text and
// its character limit, four colours, CG name, character and line spacing and the padding of its
// text area. Each function looks the part up as a multi-line text box (a part of another kind
// becomes one with a default model); a number below 1 gives the neutral result and changes
// nothing.
#include <string>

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
using partsengine::MultiTextBoxColor;

// The multi-line text box model of part `number`; null for a number below 1.
CGUIMultiTextBoxModel* BoxModel(int32_t number) {
  if (number < 1) return nullptr;
  auto* view = static_cast<CGUIMultiTextBoxView*>(
      MainScene().controllers().GetViewOfKind(number, partsengine::kViewMultiTextBox));
  return view != nullptr ? &view->model() : nullptr;
}

void SetMultiTextBoxSize(uint64_t* args, uint64_t*) {
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) {
    m->SetSize(ArgInt(args, 1), ArgInt(args, 2));
  }
}

void SetMultiTextBoxFont(uint64_t* args, uint64_t*) {
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0)))
    m->SetCharSpriteProperty(FontFromArgs(args, 1));
}

void GetMultiTextBoxFont(uint64_t* args, uint64_t*) {
  if (const CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) WriteFontRefs(args, 1, m->font);
}

void SetMultiTextBoxReadOnly(uint64_t* args, uint64_t*) {
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) m->SetReadOnly(ArgBool(args, 1));
}

void IsMultiTextBoxReadOnly(uint64_t* args, uint64_t* result) {
  const CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->readOnly);
}

void SetMultiTextBoxText(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 1, text)) return;
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) m->SetText(text);
}

void GetMultiTextBoxText(uint64_t* args, uint64_t*) {
  if (const CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->text);
  }
}

// The limit is a count of characters; it never sizes storage.
void SetMultiTextBoxMaxLength(uint64_t* args, uint64_t*) {
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) m->SetCharLimit(ArgInt(args, 1));
}

void GetMultiTextBoxMaxLength(uint64_t* args, uint64_t* result) {
  const CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->charLimit : 0);
}

template <void (CGUIMultiTextBoxModel::*Setter)(int32_t, int32_t, int32_t)>
void SetColor(uint64_t* args, uint64_t*) {
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) {
    (m->*Setter)(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
  }
}

template <MultiTextBoxColor CGUIMultiTextBoxModel::*Field, int32_t MultiTextBoxColor::*Channel>
void GetColor(uint64_t* args, uint64_t* result) {
  const CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? (m->*Field).*Channel : 0);
}

void SetMultiTextBoxCG(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) m->SetCGName(name);
}

void GetMultiTextBoxCG(uint64_t* args, uint64_t*) {
  if (const CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->cgName);
  }
}

template <void (CGUIMultiTextBoxModel::*Setter)(int32_t)>
void SetInt(uint64_t* args, uint64_t*) {
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) (m->*Setter)(ArgInt(args, 1));
}

template <int32_t CGUIMultiTextBoxModel::*Field>
void GetInt(uint64_t* args, uint64_t* result) {
  const CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->*Field : 0);
}

void SetMultiTextBoxPadding(uint64_t* args, uint64_t*) {
  if (CGUIMultiTextBoxModel* m = BoxModel(ArgInt(args, 0))) {
    m->SetMargins(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
}

}  // namespace multi_text_box_family

void AddMultiTextBoxFunctions(FunctionTable& table) {
  using namespace multi_text_box_family;
  using M = CGUIMultiTextBoxModel;
  using C = MultiTextBoxColor;
  table.Set(353, SetMultiTextBoxSize);
  table.Set(354, SetMultiTextBoxFont);
  table.Set(355, GetMultiTextBoxFont);
  table.Set(356, SetMultiTextBoxReadOnly);
  table.Set(357, IsMultiTextBoxReadOnly);
  table.Set(358, SetMultiTextBoxText);
  table.Set(359, GetMultiTextBoxText);
  table.Set(360, SetMultiTextBoxMaxLength);
  table.Set(361, GetMultiTextBoxMaxLength);
  table.Set(362, SetColor<&M::SetBackgroundColor>);
  table.Set(363, GetColor<&M::backgroundColor, &C::r>);
  table.Set(364, GetColor<&M::backgroundColor, &C::g>);
  table.Set(365, GetColor<&M::backgroundColor, &C::b>);
  table.Set(366, SetColor<&M::SetReadOnlyBackgroundColor>);
  table.Set(367, GetColor<&M::readOnlyBackgroundColor, &C::r>);
  table.Set(368, GetColor<&M::readOnlyBackgroundColor, &C::g>);
  table.Set(369, GetColor<&M::readOnlyBackgroundColor, &C::b>);
  table.Set(370, SetColor<&M::SetFrameColor>);
  table.Set(371, GetColor<&M::frameColor, &C::r>);
  table.Set(372, GetColor<&M::frameColor, &C::g>);
  table.Set(373, GetColor<&M::frameColor, &C::b>);
  table.Set(374, SetColor<&M::SetSelectionColor>);
  table.Set(375, GetColor<&M::selectionColor, &C::r>);
  table.Set(376, GetColor<&M::selectionColor, &C::g>);
  table.Set(377, GetColor<&M::selectionColor, &C::b>);
  table.Set(378, SetMultiTextBoxCG);
  table.Set(379, GetMultiTextBoxCG);
  table.Set(380, SetInt<&M::SetCharSpace>);
  table.Set(381, GetInt<&M::charSpace>);
  table.Set(382, SetInt<&M::SetLineSpace>);
  table.Set(383, GetInt<&M::lineSpace>);
  table.Set(384, SetMultiTextBoxPadding);
  table.Set(385, GetInt<&M::paddingTop>);
  table.Set(386, GetInt<&M::paddingBottom>);
  table.Set(387, GetInt<&M::paddingLeft>);
  table.Set(388, GetInt<&M::paddingRight>);
}

}  // namespace partsapi
