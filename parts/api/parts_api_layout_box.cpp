// PartsEngine functions 389 to 402: the layout box's type, wrapping, alignment and padding. Each
// function looks the part up as a layout box (a part of another kind becomes one with a default
// model); a number below 1 gives the neutral result (1 for the alignment) and changes nothing.
// The model's setters store and rebuild only on a change.
#include "parts/api/parts_api_common.h"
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

void SetLayoutBoxType(uint64_t* args, uint64_t*) {
  if (CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0))) m->SetLayoutType(ArgInt(args, 1));
}

void GetLayoutBoxType(uint64_t* args, uint64_t* result) {
  const CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->layoutType : 0);
}

void SetLayoutBoxWrap(uint64_t* args, uint64_t*) {
  if (CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0))) {
    m->SetWrap(ArgBool(args, 1), ArgFloat(args, 2));
  }
}

void IsLayoutBoxWrap(uint64_t* args, uint64_t* result) {
  const CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->wrapAllowed);
}

void GetLayoutBoxWrapSize(uint64_t* args, uint64_t* result) {
  const CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0));
  ResultFloat(result, m != nullptr ? m->wrapSize : 0.0f);
}

void SetLayoutBoxWrapSizeAsRate(uint64_t* args, uint64_t*) {
  if (CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0))) {
    m->SetWrapSizeAsRate(ArgBool(args, 1));
  }
}

void IsLayoutBoxWrapSizeAsRate(uint64_t* args, uint64_t* result) {
  const CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->wrapSizeAsRate);
}

void SetLayoutBoxAlignment(uint64_t* args, uint64_t*) {
  if (CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0))) m->SetAlignment(ArgInt(args, 1));
}

// The alignment the box really uses; 1 without a part.
void GetLayoutBoxAlignment(uint64_t* args, uint64_t* result) {
  const CGUILayoutBoxView* view = LayoutBoxView(ArgInt(args, 0));
  ResultInt(result, view != nullptr ? view->GetEffectiveAlignment() : 1);
}

void SetLayoutBoxPadding(uint64_t* args, uint64_t*) {
  if (CGUILayoutBoxModel* m = LayoutBoxModel(ArgInt(args, 0))) {
    m->SetPadding(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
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
  table.Set(389, SetLayoutBoxType);
  table.Set(390, GetLayoutBoxType);
  table.Set(391, SetLayoutBoxWrap);
  table.Set(392, IsLayoutBoxWrap);
  table.Set(393, GetLayoutBoxWrapSize);
  table.Set(394, SetLayoutBoxWrapSizeAsRate);
  table.Set(395, IsLayoutBoxWrapSizeAsRate);
  table.Set(396, SetLayoutBoxAlignment);
  table.Set(397, GetLayoutBoxAlignment);
  table.Set(398, SetLayoutBoxPadding);
  table.Set(399, GetLayoutBoxPadding<0>);
  table.Set(400, GetLayoutBoxPadding<1>);
  table.Set(401, GetLayoutBoxPadding<2>);
  table.Set(402, GetLayoutBoxPadding<3>);
}

}  // namespace partsapi
