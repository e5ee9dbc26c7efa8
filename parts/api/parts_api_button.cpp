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
  table.Set(200, E::Store<&M::width, &M::height>);
  table.Set(201, E::Store<&M::enabled>);
  table.Set(202, E::Get<&M::enabled>);
  table.Set(203, E::Store<&M::colorR, &M::colorG, &M::colorB>);
  table.Set(204, E::Get<&M::colorR>);
  table.Set(205, E::Get<&M::colorG>);
  table.Set(206, E::Get<&M::colorB>);
  table.Set(207, E::SetFont);
  table.Set(208, E::GetFont<&M::font>);
  table.Set(209, E::SetName<&M::SetCGName>);
  table.Set(210, E::GetName<&M::cgName>);
  table.Set(211, E::SetName<&M::SetFlatName>);
  table.Set(212, E::GetName<&M::flatName>);
  table.Set(213, E::SetName<&M::SetText>);
  table.Set(214, E::GetName<&M::text>);
  table.Set(215, E::Store<&M::textPosition>);
  table.Set(216, E::Get<&M::textPosition>);
  table.Set(217, E::Store<&M::charSpace>);
  table.Set(218, E::Get<&M::charSpace>);
  table.Set(219, E::Store<&M::lineSpace>);
  table.Set(220, E::Get<&M::lineSpace>);
}

}  // namespace partsapi
