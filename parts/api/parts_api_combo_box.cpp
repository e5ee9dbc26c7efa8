// PartsEngine functions 341 to 352: the combo box's size, margin, CG, text, font and character
// spacing. Each function looks the part up as a combo box (a part of another kind becomes a
// combo box with a default model); a number below 1 gives the neutral result and changes
// nothing. Every setter stores and notifies only on a change.
#include <string>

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

void SetComboBoxSize(uint64_t* args, uint64_t*) {
  if (CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) {
    m->SetSize(ArgInt(args, 1), ArgInt(args, 2));
  }
}

void SetComboBoxMargin(uint64_t* args, uint64_t*) {
  if (CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) {
    m->SetMargin(ArgInt(args, 1), ArgInt(args, 2));
  }
}

void GetComboBoxMarginX(uint64_t* args, uint64_t* result) {
  const CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->marginX : 0);
}

void GetComboBoxMarginY(uint64_t* args, uint64_t* result) {
  const CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->marginY : 0);
}

void SetComboBoxCG(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) m->SetCGName(name);
}

void GetComboBoxCG(uint64_t* args, uint64_t*) {
  if (const CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->cgName);
  }
}

void SetComboBoxText(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 1, text)) return;
  if (CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) m->SetText(text);
}

void GetComboBoxText(uint64_t* args, uint64_t*) {
  if (const CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->text);
  }
}

void SetComboBoxFont(uint64_t* args, uint64_t*) {
  if (CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) {
    m->SetCharSpriteProperty(FontFromArgs(args, 1));
  }
}

void GetComboBoxFont(uint64_t* args, uint64_t*) {
  if (const CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) {
    WriteFontRefs(args, 1, m->charProperty);
  }
}

void SetComboBoxCharSpace(uint64_t* args, uint64_t*) {
  if (CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0))) m->SetCharSpace(ArgInt(args, 1));
}

void GetComboBoxCharSpace(uint64_t* args, uint64_t* result) {
  const CGUIComboBoxModel* m = ComboBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->charSpace : 0);
}

}  // namespace combo_box_family

void AddComboBoxFunctions(FunctionTable& table) {
  using namespace combo_box_family;
  table.Set(341, SetComboBoxSize);
  table.Set(342, SetComboBoxMargin);
  table.Set(343, GetComboBoxMarginX);
  table.Set(344, GetComboBoxMarginY);
  table.Set(345, SetComboBoxCG);
  table.Set(346, GetComboBoxCG);
  table.Set(347, SetComboBoxText);
  table.Set(348, GetComboBoxText);
  table.Set(349, SetComboBoxFont);
  table.Set(350, GetComboBoxFont);
  table.Set(351, SetComboBoxCharSpace);
  table.Set(352, GetComboBoxCharSpace);
}

}  // namespace partsapi
