// What the control families of the PartsEngine library share: the compare-then-notify store and
// the ten-value font of the font setters and getters.
#pragma once

#include <cstdint>

#include "parts/api/parts_api_common.h"
#include "parts/core/text_decoration.h"

namespace partsapi {

// Stores `value` into `field` of a control model and tells the model's listener, only when the
// value differs from the one held.
template <typename Model, typename T>
void StoreAndNotify(Model& model, T& field, const T& value) {
  if (field == value) return;
  field = value;
  model.NotifyUpdate();
}

// The font of the ten value slots first..first+9: type, size, colour r, g, b, weight, edge
// colour r, g, b, edge weight. The property's constructor clamps the colours to 0..255.
inline partsengine::CCharSpriteProperty FontFromArgs(const uint64_t* args, int first) {
  return partsengine::CCharSpriteProperty(ArgInt(args, first), ArgInt(args, first + 1),
                                          ArgInt(args, first + 2), ArgInt(args, first + 3),
                                          ArgInt(args, first + 4), ArgFloat(args, first + 5),
                                          ArgFloat(args, first + 9), ArgInt(args, first + 6),
                                          ArgInt(args, first + 7), ArgInt(args, first + 8));
}

// Writes the font into the ten reference slots first..first+9 (the setter's order), or nothing
// at all when any of the ten cells is null.
inline void WriteFontRefs(const uint64_t* args, int first,
                          const partsengine::CCharSpriteProperty& font) {
  int32_t* ints[8] = {ArgIntRef(args, first),     ArgIntRef(args, first + 1),
                      ArgIntRef(args, first + 2), ArgIntRef(args, first + 3),
                      ArgIntRef(args, first + 4), ArgIntRef(args, first + 6),
                      ArgIntRef(args, first + 7), ArgIntRef(args, first + 8)};
  float* weight = ArgFloatRef(args, first + 5);
  float* edgeWeight = ArgFloatRef(args, first + 9);
  if (weight == nullptr || edgeWeight == nullptr) return;
  for (int32_t* cell : ints) {
    if (cell == nullptr) return;
  }
  const int32_t values[8] = {font.type,    font.size,        font.color.r,     font.color.g,
                             font.color.b, font.edgeColor.r, font.edgeColor.g, font.edgeColor.b};
  for (int i = 0; i < 8; ++i) *ints[i] = values[i];
  *weight = font.weight;
  *edgeWeight = font.edgeWeight;
}

}  // namespace partsapi
