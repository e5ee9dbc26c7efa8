// PartsEngine functions 246 to 283: vertical (246-264) and horizontal (265-283) scroll bars, one
// model behind both. Each function looks the part up as a scroll bar of its orientation: a bar of
// the other orientation is turned around and keeps its model, a part of another kind becomes a
// bar with a default model. A number below 1 gives the neutral result and changes nothing.
#include <string>

#include "parts/api/parts_api_common.h"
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

template <bool Vertical, void (CGUIScrollbarModel::*Setter)(int32_t)>
void SetNumber(uint64_t* args, uint64_t*) {
  if (CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0))) (m->*Setter)(ArgInt(args, 1));
}

template <bool Vertical, int32_t CGUIScrollbarModel::*Field>
void GetNumber(uint64_t* args, uint64_t* result) {
  const CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->*Field : 0);
}

template <bool Vertical>
void SetRate(uint64_t* args, uint64_t*) {
  if (CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0))) m->SetRange(ArgFloat(args, 1));
}

template <bool Vertical>
void GetRate(uint64_t* args, uint64_t* result) {
  const CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0));
  ResultFloat(result, m != nullptr ? m->rate : 0.0f);
}

// Stored without a redraw: the step only matters for the next button click.
template <bool Vertical>
void SetButtonMove(uint64_t* args, uint64_t*) {
  if (CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0)))
    m->SetButtonStep(ArgInt(args, 1));
}

template <bool Vertical, void (CGUIScrollbarModel::*Setter)(const std::string&)>
void SetName(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0))) (m->*Setter)(name);
}

template <bool Vertical, std::string CGUIScrollbarModel::*Field>
void GetName(uint64_t* args, uint64_t*) {
  if (const CGUIScrollbarModel* m = BarModel<Vertical>(ArgInt(args, 0))) {
    WriteRefString(args, 1, m->*Field);
  }
}

// The nineteen functions of one orientation from `first` on, in the order of the rows.
template <bool V>
void AddOrientation(FunctionTable& table, int32_t first) {
  using M = CGUIScrollbarModel;
  table.Set(first + 0, SetSize<V>);
  table.Set(first + 1, SetNumber<V, &M::SetPrevButtonSize>);
  table.Set(first + 2, SetNumber<V, &M::SetNextButtonSize>);
  table.Set(first + 3, GetNumber<V, &M::prevButtonSize>);
  table.Set(first + 4, GetNumber<V, &M::nextButtonSize>);
  table.Set(first + 5, SetNumber<V, &M::SetTotal>);
  table.Set(first + 6, SetNumber<V, &M::SetDisplay>);
  table.Set(first + 7, SetNumber<V, &M::SetValue>);
  table.Set(first + 8, SetRate<V>);
  table.Set(first + 9, SetButtonMove<V>);
  table.Set(first + 10, GetNumber<V, &M::total>);
  table.Set(first + 11, GetNumber<V, &M::display>);
  table.Set(first + 12, GetNumber<V, &M::position>);
  table.Set(first + 13, GetRate<V>);
  table.Set(first + 14, GetNumber<V, &M::buttonStep>);
  table.Set(first + 15, SetName<V, &M::SetCGName>);
  table.Set(first + 16, GetName<V, &M::cgName>);
  table.Set(first + 17, SetName<V, &M::SetFlatName>);
  table.Set(first + 18, GetName<V, &M::flatName>);
}

}  // namespace scrollbar_family

void AddScrollbarFunctions(FunctionTable& table) {
  scrollbar_family::AddOrientation<true>(table, 246);
  scrollbar_family::AddOrientation<false>(table, 265);
}

}  // namespace partsapi
