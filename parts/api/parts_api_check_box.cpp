// PartsEngine functions 221 to 245: the check box's size (measured from its normal CG when that
// exists), checked flag, colour, font, CG and flat names, text, text position, button mode and
// spacings. Each function looks the part up as a check box (a part of another kind becomes one
// with a default model); a number below 1 gives the neutral result and changes nothing.
#include <string>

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

// The button model of part `number`; null for a number below 1.
CGUICheckBoxModel* CheckBoxModel(int32_t number) {
  if (number < 1) return nullptr;
  partsengine::CGUICheckBoxView* view = MainScene().controllers().GetCheckBoxView(number);
  return view != nullptr ? &view->model() : nullptr;
}

void SetCheckBoxSize(uint64_t* args, uint64_t*) {
  CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  if (m == nullptr) return;
  const int32_t width = ArgInt(args, 1);
  const int32_t height = ArgInt(args, 2);
  if (m->width == width && m->height == height) return;
  m->width = width;
  m->height = height;
  m->NotifyUpdate();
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

void IsCheckBoxCheck(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->checked);
}

void SetCheckBoxColor(uint64_t* args, uint64_t*) {
  CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  if (m == nullptr) return;
  const int32_t r = ArgInt(args, 1), g = ArgInt(args, 2), b = ArgInt(args, 3);
  if (m->colorR == r && m->colorG == g && m->colorB == b) return;
  m->colorR = r;
  m->colorG = g;
  m->colorB = b;
  m->NotifyUpdate();
}

void GetCheckBoxColorR(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->colorR : 0);
}

void GetCheckBoxColorG(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->colorG : 0);
}

void GetCheckBoxColorB(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->colorB : 0);
}

void SetCheckBoxFont(uint64_t* args, uint64_t*) {
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0)))
    m->SetCharSpriteProperty(FontFromArgs(args, 1));
}

void GetCheckBoxFont(uint64_t* args, uint64_t*) {
  if (const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) WriteFontRefs(args, 1, m->font);
}

void SetCheckBoxCG(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) m->SetCGName(name);
}

void GetCheckBoxCG(uint64_t* args, uint64_t*) {
  if (const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0)))
    WriteRefString(args, 1, m->cgName);
}

void SetCheckBoxFlat(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) m->SetFlatName(name);
}

void GetCheckBoxFlat(uint64_t* args, uint64_t*) {
  if (const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->flatName);
  }
}

void SetCheckBoxText(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 1, text)) return;
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) m->SetText(text);
}

void GetCheckBoxText(uint64_t* args, uint64_t*) {
  if (const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) WriteRefString(args, 1, m->text);
}

void SetCheckBoxTextPos(uint64_t* args, uint64_t*) {
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->textPosition, ArgInt(args, 1));
  }
}

void GetCheckBoxTextPos(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->textPosition : 0);
}

void SetCheckBoxButtonMode(uint64_t* args, uint64_t*) {
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->buttonMode, ArgBool(args, 1));
  }
}

void IsCheckBoxButtonMode(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->buttonMode);
}

void SetCheckBoxCharSpace(uint64_t* args, uint64_t*) {
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->charSpace, ArgInt(args, 1));
  }
}

void GetCheckBoxCharSpace(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->charSpace : 0);
}

void SetCheckBoxLineSpace(uint64_t* args, uint64_t*) {
  if (CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->lineSpace, ArgInt(args, 1));
  }
}

void GetCheckBoxLineSpace(uint64_t* args, uint64_t* result) {
  const CGUICheckBoxModel* m = CheckBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->lineSpace : 0);
}

}  // namespace check_box_family

void AddCheckBoxFunctions(FunctionTable& table) {
  using namespace check_box_family;
  table.Set(221, SetCheckBoxSize);
  table.Set(222, GetCheckBoxWidth);
  table.Set(223, GetCheckBoxHeight);
  table.Set(224, SetCheckBoxCheck);
  table.Set(225, IsCheckBoxCheck);
  table.Set(226, SetCheckBoxColor);
  table.Set(227, GetCheckBoxColorR);
  table.Set(228, GetCheckBoxColorG);
  table.Set(229, GetCheckBoxColorB);
  table.Set(230, SetCheckBoxFont);
  table.Set(231, GetCheckBoxFont);
  table.Set(232, SetCheckBoxCG);
  table.Set(233, GetCheckBoxCG);
  table.Set(234, SetCheckBoxFlat);
  table.Set(235, GetCheckBoxFlat);
  table.Set(236, SetCheckBoxText);
  table.Set(237, GetCheckBoxText);
  table.Set(238, SetCheckBoxTextPos);
  table.Set(239, GetCheckBoxTextPos);
  table.Set(240, SetCheckBoxButtonMode);
  table.Set(241, IsCheckBoxButtonMode);
  table.Set(242, SetCheckBoxCharSpace);
  table.Set(243, GetCheckBoxCharSpace);
  table.Set(244, SetCheckBoxLineSpace);
  table.Set(245, GetCheckBoxLineSpace);
}

}  // namespace partsapi
