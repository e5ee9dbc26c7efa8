// PartsEngine functions 200 to 220: the button's size, enabled flag, colour, font, CG and flat
// names, text and its placement and spacings. Each function looks the part up as a button (a
// part of another kind becomes a button with a default model); a number below 1 gives the neutral
// result and changes nothing.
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

}  // namespace button_family

void AddButtonFunctions(FunctionTable& table) {
  using E = ControlEntries<button_family::ButtonModel>;
  using M = partsengine::CGUIButtonModel;
  table.Set(kSetButtonSize, E::Store<&M::width, &M::height>);
  table.Set(kSetButtonEnable, E::Store<&M::enabled>);
  table.Set(kIsButtonEnable, E::Get<&M::enabled>);
  table.Set(kSetButtonColor, E::Store<&M::colorR, &M::colorG, &M::colorB>);
  table.Set(kGetButtonColorR, E::Get<&M::colorR>);
  table.Set(kGetButtonColorG, E::Get<&M::colorG>);
  table.Set(kGetButtonColorB, E::Get<&M::colorB>);
  table.Set(kSetButtonFont, E::SetFont);
  table.Set(kGetButtonFont, E::GetFont<&M::font>);
  table.Set(kSetButtonCG, E::SetName<&M::SetCGName>);
  table.Set(kGetButtonCG, E::GetName<&M::cgName>);
  table.Set(kSetButtonFlat, E::SetName<&M::SetFlatName>);
  table.Set(kGetButtonFlat, E::GetName<&M::flatName>);
  table.Set(kSetButtonText, E::SetName<&M::SetText>);
  table.Set(kGetButtonText, E::GetName<&M::text>);
  table.Set(kSetButtonTextPos, E::Store<&M::textPosition>);
  table.Set(kGetButtonTextPos, E::Get<&M::textPosition>);
  table.Set(kSetButtonCharSpace, E::Store<&M::charSpace>);
  table.Set(kGetButtonCharSpace, E::Get<&M::charSpace>);
  table.Set(kSetButtonLineSpace, E::Store<&M::lineSpace>);
  table.Set(kGetButtonLineSpace, E::Get<&M::lineSpace>);
}

}  // namespace partsapi
