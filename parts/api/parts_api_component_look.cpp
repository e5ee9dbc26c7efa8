// Component functions 106 to 154: show flags, alpha and colours, draw filter, scale, rotation,
// margins, the links to other parts and the texture settings.
#include <algorithm>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/gui/gui_component.h"

namespace partsapi {

using partsengine::CGUIComponent;
using partsengine::CGUIModel;

// A named namespace: the library's files share unity batches.
namespace component_look {

// The model of a part, or null (neutral result) for a number below 1.
const CGUIModel* ModelOfPart(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? &c->model() : nullptr;
}

// A field of the part's model, or `neutral` when there is no part.
template <class Field, class Neutral>
Neutral FieldOfPart(int32_t number, Field CGUIModel::*field, Neutral neutral) {
  const CGUIModel* m = ModelOfPart(number);
  return m != nullptr ? Neutral(m->*field) : neutral;
}

}  // namespace component_look

bool Parts_IsComponentShow(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr && m->show != 0;
}

bool Parts_IsComponentMessageWindowShowLink(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr && m->messageWindowShowLink != 0;
}

int32_t Parts_GetComponentAlpha(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::alpha, 0);
}

int32_t Parts_GetComponentAddColorR(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr ? m->addColor[0] : 0;
}

int32_t Parts_GetComponentAddColorG(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr ? m->addColor[1] : 0;
}

int32_t Parts_GetComponentAddColorB(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr ? m->addColor[2] : 0;
}

int32_t Parts_GetComponentMulColorR(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr ? m->mulColor[0] : 0;
}

int32_t Parts_GetComponentMulColorG(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr ? m->mulColor[1] : 0;
}

int32_t Parts_GetComponentMulColorB(int32_t number) {
  const CGUIModel* m = component_look::ModelOfPart(number);
  return m != nullptr ? m->mulColor[2] : 0;
}

int32_t Parts_GetComponentDrawFilter(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::drawFilter, 0);
}

float Parts_GetComponentMagX(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::magX, 0.0f);
}

float Parts_GetComponentMagY(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::magY, 0.0f);
}

float Parts_GetComponentRotateX(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::rotX, 0.0f);
}

float Parts_GetComponentRotateY(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::rotY, 0.0f);
}

float Parts_GetComponentRotateZ(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::rotZ, 0.0f);
}

int32_t Parts_GetComponentAlphaClipper(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::alphaClipper, -1);
}

int32_t Parts_GetOnCursorShowLinkPartsNumber(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::onCursorShowLink, 0);
}

int32_t Parts_GetComponentSpeedupRateByMessageSkip(int32_t number) {
  return component_look::FieldOfPart(number, &CGUIModel::skipRate, 0);
}

namespace component_look {

// The setter shape of this theme: the part's field gets the value when it differs, and the
// component is marked changed.
template <class Field, class Value>
void SetField(uint64_t* args, Field CGUIModel::*field, const Value& value) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  if (c != nullptr && StoreIfDifferent(c->model().*field, value)) c->MarkSettingsChanged();
}

// The entry of a plain setter: argument 1, as `Read` gives it, goes into the part's field.
template <auto Field, auto Read>
void SetFieldEntry(uint64_t* args, uint64_t*) {
  SetField(args, Field, Read(args, 1));
}

// A flag arrives as any integer and is kept as 0 or 1.
uint8_t FlagArg(const uint64_t* args, int i) {
  return ArgBool(args, i) ? 1 : 0;
}

// 110: the alpha is clamped before the comparison.
int32_t AlphaArg(const uint64_t* args, int i) {
  return std::clamp(ArgInt(args, i), 0, 255);
}

void IsComponentShow(uint64_t* args, uint64_t* result) {
  ResultBool(result, Parts_IsComponentShow(ArgInt(args, 0)));
}

void IsComponentMessageWindowShowLink(uint64_t* args, uint64_t* result) {
  ResultBool(result, Parts_IsComponentMessageWindowShowLink(ArgInt(args, 0)));
}

void GetComponentAlpha(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentAlpha(ArgInt(args, 0)));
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

void GetComponentAddColorR(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentAddColorR(ArgInt(args, 0)));
}

void GetComponentAddColorG(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentAddColorG(ArgInt(args, 0)));
}

void GetComponentAddColorB(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentAddColorB(ArgInt(args, 0)));
}

void SetComponentMulColor(uint64_t* args, uint64_t*) {
  SetColor<&CGUIModel::mulColor>(args, &CGUIModel::SetMulColor);
}

void GetComponentMulColorR(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentMulColorR(ArgInt(args, 0)));
}

void GetComponentMulColorG(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentMulColorG(ArgInt(args, 0)));
}

void GetComponentMulColorB(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentMulColorB(ArgInt(args, 0)));
}

void GetComponentDrawFilter(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentDrawFilter(ArgInt(args, 0)));
}

void GetComponentMagX(uint64_t* args, uint64_t* result) {
  ResultFloat(result, Parts_GetComponentMagX(ArgInt(args, 0)));
}

void GetComponentMagY(uint64_t* args, uint64_t* result) {
  ResultFloat(result, Parts_GetComponentMagY(ArgInt(args, 0)));
}

void GetComponentRotateX(uint64_t* args, uint64_t* result) {
  ResultFloat(result, Parts_GetComponentRotateX(ArgInt(args, 0)));
}

void GetComponentRotateY(uint64_t* args, uint64_t* result) {
  ResultFloat(result, Parts_GetComponentRotateY(ArgInt(args, 0)));
}

void GetComponentRotateZ(uint64_t* args, uint64_t* result) {
  ResultFloat(result, Parts_GetComponentRotateZ(ArgInt(args, 0)));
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

void GetMargin(uint64_t* args, uint64_t* result, int index) {
  const CGUIModel* m = ModelOfPart(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? m->margin[index] : 0);
}

void GetComponentMarginFirst(uint64_t* args, uint64_t* result) {
  GetMargin(args, result, 0);
}

void GetComponentMarginSecond(uint64_t* args, uint64_t* result) {
  GetMargin(args, result, 1);
}

void GetComponentMarginThird(uint64_t* args, uint64_t* result) {
  GetMargin(args, result, 2);
}

void GetComponentMarginFourth(uint64_t* args, uint64_t* result) {
  GetMargin(args, result, 3);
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

void GetComponentAlphaClipper(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentAlphaClipper(ArgInt(args, 0)));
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

void GetOnCursorShowLinkPartsNumber(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetOnCursorShowLinkPartsNumber(ArgInt(args, 0)));
}

// 143, 144, 146, 148, 150, 152: plain getters with their neutral values.
template <class Field>
void GetField(uint64_t* args, uint64_t* result, Field CGUIModel::*field, int32_t neutral) {
  const CGUIModel* m = ModelOfPart(ArgInt(args, 0));
  ResultInt(result, m != nullptr ? int32_t(m->*field) : neutral);
}

void GetComponentScrollXLink(uint64_t* args, uint64_t* result) {
  GetField(args, result, &CGUIModel::scrollXLink, 0);
}

void GetComponentScrollYLink(uint64_t* args, uint64_t* result) {
  GetField(args, result, &CGUIModel::scrollYLink, 0);
}

void GetComponentScrollAlphaLink(uint64_t* args, uint64_t* result) {
  GetField(args, result, &CGUIModel::scrollAlphaLink, 0);
}

void GetComponentCheckBoxShowLink(uint64_t* args, uint64_t* result) {
  GetField(args, result, &CGUIModel::checkBoxShowLink, 0);
}

void GetComponentTextureFilter(uint64_t* args, uint64_t* result) {
  GetField(args, result, &CGUIModel::textureFiltering, 1);
}

void IsComponentMipmap(uint64_t* args, uint64_t* result) {
  const CGUIModel* m = ModelOfPart(ArgInt(args, 0));
  ResultBool(result, m != nullptr && m->mipmap != 0);
}

void GetComponentSpeedupRateByMessageSkip(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetComponentSpeedupRateByMessageSkip(ArgInt(args, 0)));
}

}  // namespace component_look

void AddComponentLookFunctions(FunctionTable& table) {
  using namespace component_look;
  table.Set(106, SetFieldEntry<&CGUIModel::show, FlagArg>);
  table.Set(107, IsComponentShow);
  table.Set(108, SetFieldEntry<&CGUIModel::messageWindowShowLink, FlagArg>);
  table.Set(109, IsComponentMessageWindowShowLink);
  table.Set(110, SetFieldEntry<&CGUIModel::alpha, AlphaArg>);
  table.Set(111, GetComponentAlpha);
  table.Set(112, SetComponentAddColor);
  table.Set(113, GetComponentAddColorR);
  table.Set(114, GetComponentAddColorG);
  table.Set(115, GetComponentAddColorB);
  table.Set(116, SetComponentMulColor);
  table.Set(117, GetComponentMulColorR);
  table.Set(118, GetComponentMulColorG);
  table.Set(119, GetComponentMulColorB);
  table.Set(120, SetFieldEntry<&CGUIModel::drawFilter, ArgInt>);
  table.Set(121, GetComponentDrawFilter);
  table.Set(122, SetFieldEntry<&CGUIModel::magX, ArgFloat>);
  table.Set(123, SetFieldEntry<&CGUIModel::magY, ArgFloat>);
  table.Set(124, GetComponentMagX);
  table.Set(125, GetComponentMagY);
  table.Set(126, SetFieldEntry<&CGUIModel::rotX, ArgFloat>);
  table.Set(127, SetFieldEntry<&CGUIModel::rotY, ArgFloat>);
  table.Set(128, SetFieldEntry<&CGUIModel::rotZ, ArgFloat>);
  table.Set(129, GetComponentRotateX);
  table.Set(130, GetComponentRotateY);
  table.Set(131, GetComponentRotateZ);
  table.Set(132, SetComponentMargin);
  table.Set(133, GetComponentMarginFirst);
  table.Set(134, GetComponentMarginSecond);
  table.Set(135, GetComponentMarginThird);
  table.Set(136, GetComponentMarginFourth);
  table.Set(137, SetComponentAlphaClipper);
  table.Set(138, GetComponentAlphaClipper);
  table.Set(139, SetOnCursorShowLinkPartsNumber);
  table.Set(140, GetOnCursorShowLinkPartsNumber);
  table.Set(141, SetFieldEntry<&CGUIModel::scrollXLink, ArgInt>);
  table.Set(142, SetFieldEntry<&CGUIModel::scrollYLink, ArgInt>);
  table.Set(143, GetComponentScrollXLink);
  table.Set(144, GetComponentScrollYLink);
  table.Set(145, SetFieldEntry<&CGUIModel::scrollAlphaLink, ArgInt>);
  table.Set(146, GetComponentScrollAlphaLink);
  table.Set(147, SetFieldEntry<&CGUIModel::checkBoxShowLink, ArgInt>);
  table.Set(148, GetComponentCheckBoxShowLink);
  table.Set(149, SetFieldEntry<&CGUIModel::textureFiltering, ArgInt>);
  table.Set(150, GetComponentTextureFilter);
  table.Set(151, SetFieldEntry<&CGUIModel::mipmap, FlagArg>);
  table.Set(152, IsComponentMipmap);
  table.Set(153, SetFieldEntry<&CGUIModel::skipRate, ArgInt>);
  table.Set(154, GetComponentSpeedupRateByMessageSkip);
}

}  // namespace partsapi
