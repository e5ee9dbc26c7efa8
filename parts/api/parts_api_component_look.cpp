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
  const CGUIModel* m = PartModel(number);
  return m != nullptr ? (m->*array)[index] : 0;
}

}  // namespace component_look

bool Parts_IsComponentShow(int32_t number) {
  return PartFlag(number, &CGUIModel::show);
}

bool Parts_IsComponentMessageWindowShowLink(int32_t number) {
  return PartFlag(number, &CGUIModel::messageWindowShowLink);
}

int32_t Parts_GetComponentAlpha(int32_t number) {
  return FieldOfPart(number, &CGUIModel::alpha, 0);
}

int32_t Parts_GetComponentAddColorR(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::addColor, 0);
}

int32_t Parts_GetComponentAddColorG(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::addColor, 1);
}

int32_t Parts_GetComponentAddColorB(int32_t number) {
  return component_look::ElementOfPart(number, &CGUIModel::addColor, 2);
}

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

int32_t Parts_GetComponentAlphaClipper(int32_t number) {
  return FieldOfPart(number, &CGUIModel::alphaClipper, -1);
}

int32_t Parts_GetOnCursorShowLinkPartsNumber(int32_t number) {
  return FieldOfPart(number, &CGUIModel::onCursorShowLink, 0);
}

int32_t Parts_GetComponentSpeedupRateByMessageSkip(int32_t number) {
  return FieldOfPart(number, &CGUIModel::skipRate, 0);
}

namespace component_look {

// 110: the alpha is clamped before the comparison.
int32_t AlphaArg(const uint64_t* args, int i) {
  return std::clamp(ArgInt(args, i), 0, 255);
}

// 112, 116: the model's clamping setters store all three; the mark follows a stored change.
template <int32_t (CGUIModel::*Color)[3]>
void SetColor(uint64_t* args, void (CGUIModel::*setter)(int32_t, int32_t, int32_t)) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  CGUIModel& m = c->model();
  const int32_t before[3] = {(m.*Color)[0], (m.*Color)[1], (m.*Color)[2]};
  (m.*setter)(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
  if (!std::equal(before, before + 3, m.*Color)) c->MarkSettingsChanged();
}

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
  const int32_t margins[4] = {ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4)};
  int32_t(&stored)[4] = c->model().margin;
  if (std::equal(margins, margins + 4, stored)) return;
  std::copy(margins, margins + 4, stored);
  c->MarkSettingsChanged();
}

// 133 to 136: one margin each.
template <auto Array, size_t Index>
int32_t ElementQuery(int32_t number) {
  return ElementOfPart(number, Array, Index);
}

// 137: through the component, which keeps the clipper's use count.
void SetComponentAlphaClipper(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  const int32_t clipper = ArgInt(args, 1);
  if (clipper == c->model().alphaClipper) return;
  c->SetAlphaClipper(clipper);
  c->MarkSettingsChanged();
}

// 139: a new link is stored, and the on-cursor fade starts again from 0 either way.
void SetOnCursorShowLinkPartsNumber(uint64_t* args, uint64_t*) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c == nullptr) return;
  CGUIModel& m = c->model();
  bool changed = StoreIfDifferent(m.onCursorShowLink, ArgInt(args, 1));
  changed = StoreIfDifferent(m.cursorLinkLevel, 0.0f) || changed;
  if (changed) c->MarkSettingsChanged();
}

}  // namespace component_look

void AddComponentLookFunctions(FunctionTable& table) {
  using namespace component_look;
  table.Set(106, SetFieldEntry<&CGUIModel::show, FlagArg>);
  table.Set(107, QueryEntry<Parts_IsComponentShow>);
  table.Set(108, SetFieldEntry<&CGUIModel::messageWindowShowLink, FlagArg>);
  table.Set(109, QueryEntry<Parts_IsComponentMessageWindowShowLink>);
  table.Set(110, SetFieldEntry<&CGUIModel::alpha, AlphaArg>);
  table.Set(111, QueryEntry<Parts_GetComponentAlpha>);
  table.Set(112, SetComponentAddColor);
  table.Set(113, QueryEntry<Parts_GetComponentAddColorR>);
  table.Set(114, QueryEntry<Parts_GetComponentAddColorG>);
  table.Set(115, QueryEntry<Parts_GetComponentAddColorB>);
  table.Set(116, SetComponentMulColor);
  table.Set(117, QueryEntry<Parts_GetComponentMulColorR>);
  table.Set(118, QueryEntry<Parts_GetComponentMulColorG>);
  table.Set(119, QueryEntry<Parts_GetComponentMulColorB>);
  table.Set(120, SetFieldEntry<&CGUIModel::drawFilter, ArgInt>);
  table.Set(121, QueryEntry<Parts_GetComponentDrawFilter>);
  table.Set(122, SetFieldEntry<&CGUIModel::magX, ArgFloat>);
  table.Set(123, SetFieldEntry<&CGUIModel::magY, ArgFloat>);
  table.Set(124, QueryEntry<Parts_GetComponentMagX>);
  table.Set(125, QueryEntry<Parts_GetComponentMagY>);
  table.Set(126, SetFieldEntry<&CGUIModel::rotX, ArgFloat>);
  table.Set(127, SetFieldEntry<&CGUIModel::rotY, ArgFloat>);
  table.Set(128, SetFieldEntry<&CGUIModel::rotZ, ArgFloat>);
  table.Set(129, QueryEntry<Parts_GetComponentRotateX>);
  table.Set(130, QueryEntry<Parts_GetComponentRotateY>);
  table.Set(131, QueryEntry<Parts_GetComponentRotateZ>);
  table.Set(132, SetComponentMargin);
  table.Set(133, QueryEntry<ElementQuery<&CGUIModel::margin, 0>>);
  table.Set(134, QueryEntry<ElementQuery<&CGUIModel::margin, 1>>);
  table.Set(135, QueryEntry<ElementQuery<&CGUIModel::margin, 2>>);
  table.Set(136, QueryEntry<ElementQuery<&CGUIModel::margin, 3>>);
  table.Set(137, SetComponentAlphaClipper);
  table.Set(138, QueryEntry<Parts_GetComponentAlphaClipper>);
  table.Set(139, SetOnCursorShowLinkPartsNumber);
  table.Set(140, QueryEntry<Parts_GetOnCursorShowLinkPartsNumber>);
  table.Set(141, SetFieldEntry<&CGUIModel::scrollXLink, ArgInt>);
  table.Set(142, SetFieldEntry<&CGUIModel::scrollYLink, ArgInt>);
  table.Set(143, QueryEntry<FieldQuery<&CGUIModel::scrollXLink, 0>>);
  table.Set(144, QueryEntry<FieldQuery<&CGUIModel::scrollYLink, 0>>);
  table.Set(145, SetFieldEntry<&CGUIModel::scrollAlphaLink, ArgInt>);
  table.Set(146, QueryEntry<FieldQuery<&CGUIModel::scrollAlphaLink, 0>>);
  table.Set(147, SetFieldEntry<&CGUIModel::checkBoxShowLink, ArgInt>);
  table.Set(148, QueryEntry<FieldQuery<&CGUIModel::checkBoxShowLink, 0>>);
  table.Set(149, SetFieldEntry<&CGUIModel::textureFiltering, ArgInt>);
  table.Set(150, QueryEntry<FieldQuery<&CGUIModel::textureFiltering, 1>>);
  table.Set(151, SetFieldEntry<&CGUIModel::mipmap, FlagArg>);
  table.Set(152, QueryEntry<FlagQuery<&CGUIModel::mipmap>>);
  table.Set(153, SetFieldEntry<&CGUIModel::skipRate, ArgInt>);
  table.Set(154, QueryEntry<Parts_GetComponentSpeedupRateByMessageSkip>);
}

}  // namespace partsapi
