// The makers of the view kinds: the built-in part view and the registered control views.
#include "parts/gui/gui_view.h"

#include <array>

#include "parts/gui/component_list.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_combo_box_view.h"
#include "parts/gui/gui_layout_box.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_multiline_text_box_view.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_radio_box_view.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "parts/gui/gui_text_box.h"

namespace partsengine {

namespace {

// Every built-in view kind is made the same way: the view type over the factory, the list
// and the component.
template <class View>
CGUIView* MakeViewOf(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component) {
  return new View(factory, list, component);
}

std::array<GUIViewMaker, kViewKindCount>& ViewMakers() {
  static std::array<GUIViewMaker, kViewKindCount> makers = [] {
    std::array<GUIViewMaker, kViewKindCount> rows{};
    rows[kViewButton] = &MakeViewOf<CGUIButtonView>;
    rows[kViewCheckBox] = &MakeViewOf<CGUICheckBoxView>;
    rows[kViewVScrollbar] = &MakeViewOf<CGUIScrollbarView>;
    rows[kViewHScrollbar] = [](CLLPartsFactory* factory, CGUIComponentList* list,
                               CGUIComponent* component) -> CGUIView* {
      auto* view = new CGUIScrollbarView(factory, list, component);
      view->SetHorizontal();
      return view;
    };
    rows[kViewListBox] = &MakeViewOf<CGUIListBoxView>;
    rows[kViewComboBox] = &MakeViewOf<CGUIComboBoxView>;
    rows[kViewTextBox] = &MakeViewOf<CGUITextBoxView>;
    rows[kViewMultiTextBox] = &MakeViewOf<CGUIMultiTextBoxView>;
    rows[kViewLayoutBox] = &MakeViewOf<CGUILayoutBoxView>;
    rows[kViewRadioButtonBox] = &MakeViewOf<CGUIRadioButtonBoxView>;
    // Loaded lists link their radio boxes to the members once every component exists.
    CGUIComponentList::SetRadioRelinkHook(&RelinkRadioButtonBox);
    return rows;
  }();
  makers[kViewParts] = &MakeViewOf<CGUIPartsView>;
  return makers;
}

bool IsViewKind(int32_t kind) {
  return kind >= 0 && kind < kViewKindCount;
}

}  // namespace

GUIViewMaker RegisterViewKind(int32_t kind, GUIViewMaker maker) {
  if (!IsViewKind(kind) || kind == kViewParts) return nullptr;
  GUIViewMaker& row = ViewMakers()[size_t(kind)];
  const GUIViewMaker previous = row;
  row = maker;
  return previous;
}

bool IsViewKindBuilt(int32_t kind) {
  return IsViewKind(kind) && ViewMakers()[size_t(kind)] != nullptr;
}

CGUIView* MakeGUIView(int32_t kind, CLLPartsFactory* factory, CGUIComponentList* list,
                      CGUIComponent* component) {
  if (!IsViewKindBuilt(kind)) return nullptr;
  return ViewMakers()[size_t(kind)](factory, list, component);
}

}  // namespace partsengine
