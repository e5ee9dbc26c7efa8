// PartsEngine functions 246 to 283: vertical (246-264) and horizontal (265-283) scroll bars, one
// model behind both. Each function looks the part up as a scroll bar of its orientation: a bar of
// the other orientation is turned around and keeps its model, a part of another kind becomes a
// bar with a default model. A number below 1 gives the neutral result and changes nothing.
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_scrollbar_model.h"
#include "parts/gui/gui_scrollbar_view.h"

namespace partsapi {

namespace scrollbar_family {

using partsengine::CGUIComponent;
using partsengine::CGUIScrollbarModel;
using partsengine::CGUIScrollbarView;

template <bool Vertical>
CGUIScrollbarModel* BarModel(int32_t number) {
  CGUIComponent* component = LookupPart(number);
  if (component == nullptr) return nullptr;
  auto* bar = dynamic_cast<CGUIScrollbarView*>(component->view());
  if (bar != nullptr) {
    if (bar->IsVertical() != Vertical) {
      if (Vertical) {
        bar->SetVertical();
      } else {
        bar->SetHorizontal();
      }
    }
  } else {
    bar = dynamic_cast<CGUIScrollbarView*>(component->GetViewOfKind(
        Vertical ? partsengine::kViewVScrollbar : partsengine::kViewHScrollbar));
  }
  return bar != nullptr ? &bar->model() : nullptr;
}

// The vertical row takes (width, length), the horizontal one (length, width).
template <bool Vertical>
void SetSize(uint64_t* args, uint64_t*) {
  if (CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0))) {
    const int32_t first = ArgInt(args, 1), second = ArgInt(args, 2);
    if (Vertical) {
      m->SetSize(second, first);
    } else {
      m->SetSize(first, second);
    }
  }
}

}  // namespace scrollbar_family

void AddScrollbarFunctions(FunctionTable& table) {
  using namespace scrollbar_family;
  using V = ControlEntries<BarModel<true>>;
  using H = ControlEntries<BarModel<false>>;
  using M = CGUIScrollbarModel;
  table.Set(kSetVScrollbarSize, SetSize<true>);
  table.Set(kSetHScrollbarSize, SetSize<false>);
  table.Set(kSetVScrollbarPrevSize, V::Set<&M::SetPrevButtonSize>);
  table.Set(kSetHScrollbarPrevSize, H::Set<&M::SetPrevButtonSize>);
  table.Set(kSetVScrollbarNextSize, V::Set<&M::SetNextButtonSize>);
  table.Set(kSetHScrollbarNextSize, H::Set<&M::SetNextButtonSize>);
  table.Set(kGetVScrollbarPrevSize, V::Get<&M::prevButtonSize>);
  table.Set(kGetHScrollbarPrevSize, H::Get<&M::prevButtonSize>);
  table.Set(kGetVScrollbarNextSize, V::Get<&M::nextButtonSize>);
  table.Set(kGetHScrollbarNextSize, H::Get<&M::nextButtonSize>);
  table.Set(kSetVScrollbarTotalSize, V::Set<&M::SetTotal>);
  table.Set(kSetHScrollbarTotalSize, H::Set<&M::SetTotal>);
  table.Set(kSetVScrollbarViewSize, V::Set<&M::SetDisplay>);
  table.Set(kSetHScrollbarViewSize, H::Set<&M::SetDisplay>);
  table.Set(kSetVScrollbarPos, V::Set<&M::SetValue>);
  table.Set(kSetHScrollbarPos, H::Set<&M::SetValue>);
  table.Set(kSetVScrollbarRate, V::Set<&M::SetRange>);
  table.Set(kSetHScrollbarRate, H::Set<&M::SetRange>);
  // Stored without a redraw: the step only matters for the next button click.
  table.Set(kSetVScrollbarButtonMove, V::Set<&M::SetButtonStep>);
  table.Set(kSetHScrollbarButtonMove, H::Set<&M::SetButtonStep>);
  table.Set(kGetVScrollbarTotalSize, V::Get<&M::total>);
  table.Set(kGetHScrollbarTotalSize, H::Get<&M::total>);
  table.Set(kGetVScrollbarViewSize, V::Get<&M::display>);
  table.Set(kGetHScrollbarViewSize, H::Get<&M::display>);
  table.Set(kGetVScrollbarPos, V::Get<&M::position>);
  table.Set(kGetHScrollbarPos, H::Get<&M::position>);
  table.Set(kGetVScrollbarRate, V::Get<&M::rate>);
  table.Set(kGetHScrollbarRate, H::Get<&M::rate>);
  table.Set(kGetVScrollbarButtonMove, V::Get<&M::buttonStep>);
  table.Set(kGetHScrollbarButtonMove, H::Get<&M::buttonStep>);
  table.Set(kSetVScrollbarCG, V::SetName<&M::SetCGName>);
  table.Set(kSetHScrollbarCG, H::SetName<&M::SetCGName>);
  table.Set(kGetVScrollbarCG, V::GetName<&M::cgName>);
  table.Set(kGetHScrollbarCG, H::GetName<&M::cgName>);
  table.Set(kSetVScrollbarFlat, V::SetName<&M::SetFlatName>);
  table.Set(kSetHScrollbarFlat, H::SetName<&M::SetFlatName>);
  table.Set(kGetVScrollbarFlat, V::GetName<&M::flatName>);
  table.Set(kGetHScrollbarFlat, H::GetName<&M::flatName>);
}

}  // namespace partsapi
