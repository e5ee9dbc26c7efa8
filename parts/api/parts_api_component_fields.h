// The plain field entries of the component themes: a setter stores one argument into a field of
// the part's model and marks the component changed when the value differs; a getter answers the
// field, or a neutral value for a number below 1. Included by the theme sources only (it needs
// the whole component).
#pragma once

#include <cstdint>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/gui/gui_component.h"

namespace partsapi {

// Part `number`'s field gets `value` when it differs, and the component is marked changed.
template <class Field, class Value>
void SetPartField(int32_t number, Field partsengine::CGUIModel::*field, const Value& value) {
  partsengine::CGUIComponent* c = LookupPart(number);
  if (c != nullptr && StoreIfDifferent(c->model().*field, value)) c->MarkSettingsChanged();
}

// The entry of a plain setter: argument 1, as `Read` gives it, goes into the field of the part
// of argument 0.
template <auto Field, auto Read>
void SetFieldEntry(uint64_t* args, uint64_t*) {
  SetPartField(ArgInt(args, 0), Field, Read(args, 1));
}

// A flag arrives as any integer and is kept as 0 or 1.
inline uint8_t FlagArg(const uint64_t* args, int i) {
  return ArgBool(args, i) ? 1 : 0;
}

// A field of the part's model, or `neutral` when there is no part.
template <class Field, class Neutral>
Neutral FieldOfPart(int32_t number, Field partsengine::CGUIModel::*field, Neutral neutral) {
  const partsengine::CGUIModel* m = PartModel(number);
  return m != nullptr ? Neutral(m->*field) : neutral;
}

// FieldOfPart of one int field, as a query for QueryEntry.
template <auto Field, int32_t Neutral>
int32_t FieldQuery(int32_t number) {
  return FieldOfPart(number, Field, Neutral);
}

}  // namespace partsapi
