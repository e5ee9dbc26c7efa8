// Component functions 106 to 154: show flags, alpha and colours, draw filter, scale, rotation,
// margins, the links to other parts and the texture settings.
#include <algorithm>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/api/parts_api_component_fields.h"
#include "parts/gui/gui_component.h"

namespace partsapi {

using partsengine::CGUIComponent;
using partsengine::CGUIModel;

// A named namespace: the library's files share unity batches.
namespace component_look {

// An element of an array field of the part's model (colours, margins), or 0 when there is no part.
template <size_t N>
int32_t ElementOfPart(int32_t number, int32_t (CGUIModel::*array)[N], size_t index) {
  // The array size is deduced from the member pointer, so this one template reads both the
  // three-element colours and the four-element margins. The index is not checked against it:
  // callers pass constants, 0 to 2 for a colour and 0 to 3 for a margin.
  const CGUIModel* m = PartModel(number);
  return m != nullptr ? (m->*array)[index] : 0;
}

}  // namespace component_look

// The Parts_ getters here take and return plain values, so C++ code can call them directly. The
// function table reaches the same code through QueryEntry, which keeps both routes giving the same
// answer.
bool Parts_IsComponentShow(int32_t number) {
  return PartFlag(number, &CGUIModel::show);
}

bool Parts_IsComponentMessageWindowShowLink(int32_t number) {
  return PartFlag(number, &CGUIModel::messageWindowShowLink);
}

// A missing part reads as 0, the same answer as a part whose alpha is stored as 0, so the result
// alone cannot show whether the part exists.
int32_t Parts_GetComponentAlpha(int32_t number) {
  return FieldOfPart(number, &CGUIModel::alpha, 0);
}

// The colour getters differ only in the index: 0 is red, 1 green and 2 blue, the same order in
// which SetColor hands its arguments to the model's setter.
int32_t Parts_GetComponentAddColorR(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::addColor, 0);
}

int32_t Parts_GetComponentAddColorG(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::addColor, 1);
}

int32_t Parts_GetComponentAddColorB(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::addColor, 2);
}

// Without a part this gives 0, not a full multiplier, so the fallback must not be taken for an
// unchanged colour.
int32_t Parts_GetComponentMulColorR(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::mulColor, 0);
}

int32_t Parts_GetComponentMulColorG(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::mulColor, 1);
}

int32_t Parts_GetComponentMulColorB(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::mulColor, 2);
}

int32_t Parts_GetComponentDrawFilter(int32_t number) {
  return FieldOfPart(number, &CGUIModel::drawFilter, 0);
}

// The fallback is 0.0, not the 1.0 of an unscaled part. A caller that multiplies by the result
// gets zero for a missing part.
float Parts_GetComponentMagX(int32_t number) {
  return FieldOfPart(number, &CGUIModel::magX, 0.0f);
}

float Parts_GetComponentMagY(int32_t number) {
  return FieldOfPart(number, &CGUIModel::magY, 0.0f);
}

float Parts_GetComponentRotateX(int32_t number) {
  return FieldOfPart(number, &CGUIModel::rotX, 0.0f);
}

float Parts_GetComponentRotateY(int32_t number) {
  return FieldOfPart(number, &CGUIModel::rotY, 0.0f);
}

float Parts_GetComponentRotateZ(int32_t number) {
  return FieldOfPart(number, &CGUIModel::rotZ, 0.0f);
}

// Unlike the neighbouring getters, which fall back to 0, this one answers -1 when there is no
// part.
int32_t Parts_GetComponentAlphaClipper(int32_t number) {
  return FieldOfPart(number, &CGUIModel::alphaClipper, -1);
}

// A 0 means either that there is no part or that 0 is the stored link.
int32_t Parts_GetOnCursorShowLinkPartsNumber(int32_t number) {
  return FieldOfPart(number, &CGUIModel::onCursorShowLink, 0);
}

int32_t Parts_GetComponentSpeedupRateByMessageSkip(int32_t number) {
  return FieldOfPart(number, &CGUIModel::skipRate, 0);
}

namespace component_look {

// 110: the alpha is clamped before the comparison.
int32_t AlphaArg(const uint64_t* args, int i) {
  // With 255 stored, an argument of 300 becomes 255 and compares equal, so nothing is marked as
  // changed. An argument of -5 becomes 0.
  return std::clamp(ArgInt(args, i), 0, 255);
}

// 112, 116: the model's clamping setters store all three; the mark follows a stored change.
template <int32_t (CGUIModel::*Color)[3]>
void SetColor(uint64_t* args, void (CGUIModel::*setter)(int32_t, int32_t, int32_t)) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  CGUIModel& m = c->model();
  // The setter works in place and returns nothing, so the old values have to be copied before the
  // call. A reference or pointer taken here would already show the new colour at the comparison
  // below.
  const int32_t before[3] = {(m.*Color)[0], (m.*Color)[1], (m.*Color)[2]};
  (m.*setter)(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
  // The comparison uses what the setter stored, not the raw arguments. Values that the clamp
  // brings back to the old colour therefore leave the part unmarked, while a difference in a
  // single channel is enough to mark it.
  if (!std::equal(before, before + 3, m.*Color)) c->MarkSettingsChanged();
}

// The template argument names the array that is compared and the function argument the setter that
// writes it, so the two must belong together. With a mismatched pair the comparison would watch an
// array the setter does not write, and changes would go unmarked.
void SetComponentAddColor(uint64_t* args, uint64_t*) {
  SetColor<&CGUIModel::addColor>(args, &CGUIModel::SetAddColor);
}

void SetComponentMulColor(uint64_t* args, uint64_t*) {
  SetColor<&CGUIModel::mulColor>(args, &CGUIModel::SetMulColor);
}

// 132: the four margins are one value; all are stored unless all four are equal.
void SetComponentMargin(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  // Arguments 1 to 4 become elements 0 to 3 in the same order, which is the order functions 133 to
  // 136 read them back.
  const int32_t margins[4] = {ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4)};
  // This is a reference to the model's own array, so the copy below writes straight into the part.
  int32_t(&stored)[4] = c->model().margin;
  // With 0, 0, 0, 0 stored, a call with 0, 0, 5, 0 differs in one element, so all four are copied
  // and the part is marked once. Repeating the same call returns here without a mark.
  if (std::equal(margins, margins + 4, stored)) return;
  std::copy(margins, margins + 4, stored);
  c->MarkSettingsChanged();
}

// 133 to 136: one margin each.
template <auto Array, size_t Index>
int32_t ElementQuery(int32_t number) {
  // Array and index are template parameters, so each instance is a plain function from part number
  // to value, the same shape as the Parts_ getters, and QueryEntry can wrap it.
  return ElementOfPart(number, Array, Index);
}

// 137: through the component, which keeps the clipper's use count.
void SetComponentAlphaClipper(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  const int32_t clipper = ArgInt(args, 1);
  // Setting the same clipper again ends here, so the component's use counting is not run for a
  // link that does not change.
  if (clipper == c->model().alphaClipper) return;
  // Assigning the model's field directly would change the link without updating the use count.
  c->SetAlphaClipper(clipper);
  c->MarkSettingsChanged();
}

// 139: a new link is stored, and the on-cursor fade starts again from 0 either way.
void SetOnCursorShowLinkPartsNumber(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  CGUIModel& m = c->model();
  // The old value of the link does not matter for the fade, so the result is only remembered here
  // and the function goes on to the reset.
  bool changed = StoreIfDifferent(m.onCursorShowLink, ArgInt(args, 1));
  // The store stands to the left of the || so that it always runs. Written the other way round, a
  // changed link would short-circuit the expression and the fade level would keep its old value.
  changed = StoreIfDifferent(m.cursorLinkLevel, 0.0f) || changed;
  // Setting the same link while the level is 0.5 still resets the level and marks the part. With
  // the level already at 0 and the same link, nothing is marked.
  if (changed) c->MarkSettingsChanged();
}

}  // namespace component_look

// Simple fields need no function of their own: SetFieldEntry is given the model field and the
// reader that converts the argument, and the query templates are given the field to read. Only
// settings with several values or side effects have handwritten setters above.
void AddComponentLookFunctions(FunctionTable& table) {
  using namespace component_look;
  table.Set(kSetComponentShow, SetFieldEntry<&CGUIModel::show, FlagArg>);
  table.Set(kParts_IsComponentShow, QueryEntry<Parts_IsComponentShow>);
  table.Set(kSetComponentMessageWindowShowLink,
            SetFieldEntry<&CGUIModel::messageWindowShowLink, FlagArg>);
  table.Set(kParts_IsComponentMessageWindowShowLink,
            QueryEntry<Parts_IsComponentMessageWindowShowLink>);
  // AlphaArg takes the place of ArgInt as the reader, so the limit of 0 to 255 applies before the
  // value reaches the field.
  table.Set(kSetComponentAlpha, SetFieldEntry<&CGUIModel::alpha, AlphaArg>);
  table.Set(kParts_GetComponentAlpha, QueryEntry<Parts_GetComponentAlpha>);
  // The colours cannot use SetFieldEntry, because three arguments have to be stored and compared
  // as one change.
  table.Set(kSetComponentAddColor, SetComponentAddColor);
  table.Set(kParts_GetComponentAddColorR, QueryEntry<Parts_GetComponentAddColorR>);
  table.Set(kParts_GetComponentAddColorG, QueryEntry<Parts_GetComponentAddColorG>);
  table.Set(kParts_GetComponentAddColorB, QueryEntry<Parts_GetComponentAddColorB>);
  table.Set(kSetComponentMulColor, SetComponentMulColor);
  table.Set(kParts_GetComponentMulColorR, QueryEntry<Parts_GetComponentMulColorR>);
  table.Set(kParts_GetComponentMulColorG, QueryEntry<Parts_GetComponentMulColorG>);
  table.Set(kParts_GetComponentMulColorB, QueryEntry<Parts_GetComponentMulColorB>);
  table.Set(kSetComponentDrawFilter, SetFieldEntry<&CGUIModel::drawFilter, ArgInt>);
  table.Set(kParts_GetComponentDrawFilter, QueryEntry<Parts_GetComponentDrawFilter>);
  table.Set(kSetComponentMagX, SetFieldEntry<&CGUIModel::magX, ArgFloat>);
  table.Set(kSetComponentMagY, SetFieldEntry<&CGUIModel::magY, ArgFloat>);
  table.Set(kParts_GetComponentMagX, QueryEntry<Parts_GetComponentMagX>);
  table.Set(kParts_GetComponentMagY, QueryEntry<Parts_GetComponentMagY>);
  table.Set(kSetComponentRotateX, SetFieldEntry<&CGUIModel::rotX, ArgFloat>);
  table.Set(kSetComponentRotateY, SetFieldEntry<&CGUIModel::rotY, ArgFloat>);
  table.Set(kSetComponentRotateZ, SetFieldEntry<&CGUIModel::rotZ, ArgFloat>);
  table.Set(kParts_GetComponentRotateX, QueryEntry<Parts_GetComponentRotateX>);
  table.Set(kParts_GetComponentRotateY, QueryEntry<Parts_GetComponentRotateY>);
  table.Set(kParts_GetComponentRotateZ, QueryEntry<Parts_GetComponentRotateZ>);
  table.Set(kSetComponentMargin, SetComponentMargin);
  table.Set(kGetComponentMarginFirst, QueryEntry<ElementQuery<&CGUIModel::margin, 0>>);
  table.Set(kGetComponentMarginSecond, QueryEntry<ElementQuery<&CGUIModel::margin, 1>>);
  table.Set(kGetComponentMarginThird, QueryEntry<ElementQuery<&CGUIModel::margin, 2>>);
  table.Set(kGetComponentMarginFourth, QueryEntry<ElementQuery<&CGUIModel::margin, 3>>);
  // A plain field setter would bypass the component's use count, so the clipper has its own
  // function.
  table.Set(kSetComponentAlphaClipper, SetComponentAlphaClipper);
  table.Set(kParts_GetComponentAlphaClipper, QueryEntry<Parts_GetComponentAlphaClipper>);
  table.Set(kSetOnCursorShowLinkPartsNumber, SetOnCursorShowLinkPartsNumber);
  table.Set(kParts_GetOnCursorShowLinkPartsNumber,
            QueryEntry<Parts_GetOnCursorShowLinkPartsNumber>);
  table.Set(kSetComponentScrollXLink, SetFieldEntry<&CGUIModel::scrollXLink, ArgInt>);
  table.Set(kSetComponentScrollYLink, SetFieldEntry<&CGUIModel::scrollYLink, ArgInt>);
  // The second template argument of FieldQuery is the answer for a missing part, here 0 as for the
  // other links.
  table.Set(kGetComponentScrollXLink, QueryEntry<FieldQuery<&CGUIModel::scrollXLink, 0>>);
  table.Set(kGetComponentScrollYLink, QueryEntry<FieldQuery<&CGUIModel::scrollYLink, 0>>);
  table.Set(kSetComponentScrollAlphaLink, SetFieldEntry<&CGUIModel::scrollAlphaLink, ArgInt>);
  table.Set(kGetComponentScrollAlphaLink, QueryEntry<FieldQuery<&CGUIModel::scrollAlphaLink, 0>>);
  table.Set(kSetComponentCheckBoxShowLink, SetFieldEntry<&CGUIModel::checkBoxShowLink, ArgInt>);
  table.Set(kGetComponentCheckBoxShowLink, QueryEntry<FieldQuery<&CGUIModel::checkBoxShowLink, 0>>);
  table.Set(kSetComponentTextureFilter, SetFieldEntry<&CGUIModel::textureFiltering, ArgInt>);
  // The fallback is 1 here, not the 0 used for the links, so a missing part reads as texture
  // filter 1.
  table.Set(kGetComponentTextureFilter, QueryEntry<FieldQuery<&CGUIModel::textureFiltering, 1>>);
  table.Set(kSetComponentMipmap, SetFieldEntry<&CGUIModel::mipmap, FlagArg>);
  table.Set(kIsComponentMipmap, QueryEntry<FlagQuery<&CGUIModel::mipmap>>);
  table.Set(kSetComponentSpeedupRateByMessageSkip, SetFieldEntry<&CGUIModel::skipRate, ArgInt>);
  table.Set(kParts_GetComponentSpeedupRateByMessageSkip,
            QueryEntry<Parts_GetComponentSpeedupRateByMessageSkip>);
}

}  // namespace partsapi
