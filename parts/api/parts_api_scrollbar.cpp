// PartsEngine functions 246 to 283: vertical (246-264) and horizontal (265-283) scroll bars, one
// model behind both. Each function looks the part up as a scroll bar of its orientation: a part
// of another kind, a bar of the other orientation included, becomes a new bar with a default
// model. A number below 1 gives the neutral result and changes nothing.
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
  // A bar of the other orientation is a view of another kind: it gives way to a new bar.
  auto* bar = dynamic_cast<CGUIScrollbarView*>(component->GetViewOfKind(
      Vertical ? partsengine::kViewVScrollbar : partsengine::kViewHScrollbar));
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

// The nineteen functions of one orientation from `first` on, in the order of the rows.
template <bool V>
void AddOrientation(FunctionTable& table, int32_t first) {
  using E = ControlEntries<BarModel<V>>;
  using M = CGUIScrollbarModel;
  table.Set(first + 0, SetSize<V>);
  table.Set(first + 1, E::template Set<&M::SetPrevButtonSize>);
  table.Set(first + 2, E::template Set<&M::SetNextButtonSize>);
  table.Set(first + 3, E::template Get<&M::prevButtonSize>);
  table.Set(first + 4, E::template Get<&M::nextButtonSize>);
  table.Set(first + 5, E::template Set<&M::SetTotal>);
  table.Set(first + 6, E::template Set<&M::SetDisplay>);
  table.Set(first + 7, E::template Set<&M::SetValue>);
  table.Set(first + 8, E::template Set<&M::SetRange>);
  // Stored without a redraw: the step only matters for the next button click.
  table.Set(first + 9, E::template Set<&M::SetButtonStep>);
  table.Set(first + 10, E::template Get<&M::total>);
  table.Set(first + 11, E::template Get<&M::display>);
  table.Set(first + 12, E::template Get<&M::position>);
  table.Set(first + 13, E::template Get<&M::rate>);
  table.Set(first + 14, E::template Get<&M::buttonStep>);
  table.Set(first + 15, E::template SetName<&M::SetCGName>);
  table.Set(first + 16, E::template GetName<&M::cgName>);
  table.Set(first + 17, E::template SetName<&M::SetFlatName>);
  table.Set(first + 18, E::template GetName<&M::flatName>);
}

}  // namespace scrollbar_family

void AddScrollbarFunctions(FunctionTable& table) {
  scrollbar_family::AddOrientation<true>(table, 246);
  scrollbar_family::AddOrientation<false>(table, 265);
}

}  // namespace partsapi
