// PartsEngine functions 200 to 220: the button's size, enabled flag, colour, font, CG and flat
// names, text and its placement and spacings. Each function looks the part up as a button (a
// part of another kind becomes a button with a default model); a number below 1 gives the neutral
// result and changes nothing.
#include <string>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace button_family {

using partsengine::CGUIButtonModel;

// The button model of part `number`; null for a number below 1.
CGUIButtonModel* ButtonModel(int32_t number) {
  if (number < 1) return nullptr;
  partsengine::CGUIButtonView* view = MainScene().controllers().GetButtonView(number);
  return view != nullptr ? &view->model() : nullptr;
}

void SetButtonSize(uint64_t* args, uint64_t*) {
  CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  if (m == nullptr) return;
  const int32_t width = ArgInt(args, 1);
  const int32_t height = ArgInt(args, 2);
  if (m->width == width && m->height == height) return;
  m->width = width;
  m->height = height;
  m->NotifyUpdate();
}

void SetButtonEnable(uint64_t* args, uint64_t*) {
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->enabled, ArgBool(args, 1));
  }
}

void IsButtonEnable(uint64_t* args, uint64_t* result) {
  const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->enabled);
}

void SetButtonColor(uint64_t* args, uint64_t*) {
  CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  if (m == nullptr) return;
  const int32_t r = ArgInt(args, 1), g = ArgInt(args, 2), b = ArgInt(args, 3);
  if (m->colorR == r && m->colorG == g && m->colorB == b) return;
  m->colorR = r;
  m->colorG = g;
  m->colorB = b;
  m->NotifyUpdate();
}

void GetButtonColorR(uint64_t* args, uint64_t* result) {
  const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->colorR : 0);
}

void GetButtonColorG(uint64_t* args, uint64_t* result) {
  const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->colorG : 0);
}

void GetButtonColorB(uint64_t* args, uint64_t* result) {
  const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->colorB : 0);
}

void SetButtonFont(uint64_t* args, uint64_t*) {
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0)))
    m->SetCharSpriteProperty(FontFromArgs(args, 1));
}

void GetButtonFont(uint64_t* args, uint64_t*) {
  if (const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) WriteFontRefs(args, 1, m->font);
}

void SetButtonCG(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) m->SetCGName(name);
}

void GetButtonCG(uint64_t* args, uint64_t*) {
  if (const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) WriteRefString(args, 1, m->cgName);
}

void SetButtonFlat(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) m->SetFlatName(name);
}

void GetButtonFlat(uint64_t* args, uint64_t*) {
  if (const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->flatName);
  }
}

void SetButtonText(uint64_t* args, uint64_t*) {
  std::string text;
  if (!ArgString(args, 1, text)) return;
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) m->SetText(text);
}

void GetButtonText(uint64_t* args, uint64_t*) {
  if (const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) WriteRefString(args, 1, m->text);
}

void SetButtonTextPos(uint64_t* args, uint64_t*) {
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->textPosition, ArgInt(args, 1));
  }
}

void GetButtonTextPos(uint64_t* args, uint64_t* result) {
  const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->textPosition : 0);
}

void SetButtonCharSpace(uint64_t* args, uint64_t*) {
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->charSpace, ArgInt(args, 1));
  }
}

void GetButtonCharSpace(uint64_t* args, uint64_t* result) {
  const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->charSpace : 0);
}

void SetButtonLineSpace(uint64_t* args, uint64_t*) {
  if (CGUIButtonModel* m = ButtonModel(ArgInt(args, 0))) {
    StoreAndNotify(*m, m->lineSpace, ArgInt(args, 1));
  }
}

void GetButtonLineSpace(uint64_t* args, uint64_t* result) {
  const CGUIButtonModel* m = ButtonModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->lineSpace : 0);
}

}  // namespace button_family

void AddButtonFunctions(FunctionTable& table) {
  using namespace button_family;
  table.Set(200, SetButtonSize);
  table.Set(201, SetButtonEnable);
  table.Set(202, IsButtonEnable);
  table.Set(203, SetButtonColor);
  table.Set(204, GetButtonColorR);
  table.Set(205, GetButtonColorG);
  table.Set(206, GetButtonColorB);
  table.Set(207, SetButtonFont);
  table.Set(208, GetButtonFont);
  table.Set(209, SetButtonCG);
  table.Set(210, GetButtonCG);
  table.Set(211, SetButtonFlat);
  table.Set(212, GetButtonFlat);
  table.Set(213, SetButtonText);
  table.Set(214, GetButtonText);
  table.Set(215, SetButtonTextPos);
  table.Set(216, GetButtonTextPos);
  table.Set(217, SetButtonCharSpace);
  table.Set(218, GetButtonCharSpace);
  table.Set(219, SetButtonLineSpace);
  table.Set(220, GetButtonLineSpace);
}

}  // namespace partsapi
