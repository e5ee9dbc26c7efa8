// PartsEngine functions 389 to 402: the layout box's type, wrapping, alignment and padding. Each
// function looks the part up as a layout box (a part of another kind becomes one with a default
// model); a number below 1 gives the neutral result (1 for the alignment) and changes nothing.
// The model's setters store and rebuild only on a change.
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_control.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_layout_box.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace layout_box_family {

using partsengine::CGUILayoutBoxModel;
using partsengine::CGUILayoutBoxView;

CGUILayoutBoxView* LayoutBoxView(int32_t number) {
  return number >= 1 ? MainScene().controllers().GetLayoutBoxView(number) : nullptr;
}

CGUILayoutBoxModel* LayoutBoxModel(int32_t number) {
  CGUILayoutBoxView* view = LayoutBoxView(number);
  return view != nullptr ? &view->model() : nullptr;
}

// The alignment the box really uses; 1 without a part.
void GetLayoutBoxAlignment(uint64_t* args, uint64_t* result) {
  const CGUILayoutBoxView* view = LayoutBoxView(ArgInt(args, 0));
  ResultInt(result, view != nullptr ? view->GetEffectiveAlignment() : 1);
}

// Padding side 0 top, 1 bottom, 2 left, 3 right.
template <int Side>
void GetLayoutBoxPadding(uint64_t* args, uint64_t* result) {
  const CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->padding[Side] : 0);
}

}  // namespace layout_box_family

void AddLayoutBoxFunctions(FunctionTable& table) {
  using namespace layout_box_family;
  using E = ControlEntries<LayoutBoxModel>;
  using M = CGUILayoutBoxModel;
  table.Set(kSetLayoutBoxType, E::Set<&M::SetLayoutType>);
  table.Set(kGetLayoutBoxType, E::Get<&M::layoutType>);
  table.Set(kSetLayoutBoxWrap, E::Set<&M::SetWrap>);
  table.Set(kIsLayoutBoxWrap, E::Get<&M::wrapAllowed>);
  table.Set(kGetLayoutBoxWrapSize, E::Get<&M::wrapSize>);
  table.Set(kSetLayoutBoxWrapSizeAsRate, E::Set<&M::SetWrapSizeAsRate>);
  table.Set(kIsLayoutBoxWrapSizeAsRate, E::Get<&M::wrapSizeAsRate>);
  table.Set(kSetLayoutBoxAlignment, E::Set<&M::SetAlignment>);
  table.Set(kGetLayoutBoxAlignment, GetLayoutBoxAlignment);
  table.Set(kSetLayoutBoxPadding, E::Set<&M::SetPadding>);
  table.Set(kGetLayoutBoxPaddingTop, GetLayoutBoxPadding<0>);
  table.Set(kGetLayoutBoxPaddingBottom, GetLayoutBoxPadding<1>);
  table.Set(kGetLayoutBoxPaddingLeft, GetLayoutBoxPadding<2>);
  table.Set(kGetLayoutBoxPaddingRight, GetLayoutBoxPadding<3>);
}

}  // namespace partsapi
