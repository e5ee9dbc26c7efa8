// The component property functions of the PartsEngine library (numbers 78 to 199): what every
// part has, whatever its view shows. They are split by theme over five files:
//   parts_api_component_geometry.cpp  78-105  activation, kind, position, Z, size, state
//   parts_api_component_look.cpp      106-154 show flags, alpha, colours, scale, rotation, margins,
//                                              links and texture settings
//   parts_api_component_tree.cpp      155-164 parent and children
//   parts_api_component_motion.cpp    165-179 motion keys
//   parts_api_component_input.cpp     180-199 input flags, drag end, state sounds, view hold
//
// Every function looks its part up by number (a number below 1 gives the neutral result and makes
// nothing; any other number makes the part on first use). Setters compare before they store and
// mark the component changed only when a value changed.
//
// The functions named Parts_... below are also debugger queries: each is one plain function over
// 32-bit arguments that a debugger table can take by address; the script entries call them.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "parts/api/parts_api_common.h"

namespace partsengine {
class CGUIModel;
}  // namespace partsengine

namespace partsapi {

// ---- shared with the debugger ----
// Neutral -1. The view kind, or for a plain part the sprite type of the state (0 outside 0..3).
int32_t Parts_GetComponentType(int32_t number, int32_t state);
// Position plus the shake offset.
float Parts_GetComponentPosX(int32_t number);
float Parts_GetComponentPosY(int32_t number);
int32_t Parts_GetComponentPosZ(int32_t number);
// Neutral 1.
int32_t Parts_GetComponentOriginPosMode(int32_t number);
// The view's size for a state; 0 outside 0..3.
int32_t Parts_GetPartsWidth(int32_t number, int32_t state);
int32_t Parts_GetPartsHeight(int32_t number, int32_t state);
bool Parts_IsComponentShow(int32_t number);
bool Parts_IsComponentMessageWindowShowLink(int32_t number);
int32_t Parts_GetComponentAlpha(int32_t number);
int32_t Parts_GetComponentAddColorR(int32_t number);
int32_t Parts_GetComponentAddColorG(int32_t number);
int32_t Parts_GetComponentAddColorB(int32_t number);
int32_t Parts_GetComponentMulColorR(int32_t number);
int32_t Parts_GetComponentMulColorG(int32_t number);
int32_t Parts_GetComponentMulColorB(int32_t number);
int32_t Parts_GetComponentDrawFilter(int32_t number);
float Parts_GetComponentMagX(int32_t number);
float Parts_GetComponentMagY(int32_t number);
float Parts_GetComponentRotateX(int32_t number);
float Parts_GetComponentRotateY(int32_t number);
float Parts_GetComponentRotateZ(int32_t number);
// Neutral -1.
int32_t Parts_GetComponentAlphaClipper(int32_t number);
int32_t Parts_GetOnCursorShowLinkPartsNumber(int32_t number);
int32_t Parts_GetComponentSpeedupRateByMessageSkip(int32_t number);
int32_t Parts_NumofChild(int32_t number);
// 0 for an index outside the child list.
int32_t Parts_GetChild(int32_t number, int32_t index);
bool Parts_GetPartsPassCursor(int32_t number);
bool Parts_GetPartsClickable(int32_t number);
bool Parts_IsPartsPixelDecide(int32_t number);

// The sound name of a state (function 192): the empty text for a number below 1 and for a state
// outside 0..3. The debugger's text query of the same name reads it through this.
std::string GetPartsSoundText(int32_t number, int32_t state);

// Stores `value` into `field` when they differ; true when it stored (the caller then marks the
// component changed).
template <class Field, class Value>
bool StoreIfDifferent(Field& field, const Value& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// The model of part `number` (made on first use); null for a number below 1.
const partsengine::CGUIModel* PartModel(int32_t number);
// Whether the part's flag is non-zero; false for a number below 1.
bool PartFlag(int32_t number, uint8_t partsengine::CGUIModel::*flag);
// PartFlag of one flag, as a query for QueryEntry.
template <uint8_t partsengine::CGUIModel::*Flag>
bool FlagQuery(int32_t number) {
  return PartFlag(number, Flag);
}

namespace component_query {
template <class Answer, class... Params, size_t... I>
Answer AskWith(Answer (*query)(Params...), const uint64_t* args, std::index_sequence<I...>) {
  static_assert((std::is_same_v<Params, int32_t> && ...), "a query takes int arguments only");
  return query(ArgInt(args, int(I))...);
}
template <class Answer, class... Params>
Answer Ask(Answer (*query)(Params...), const uint64_t* args) {
  return AskWith(query, args, std::index_sequence_for<Params...>{});
}
}  // namespace component_query

// The script entry of a query: its int parameters are the call's first argument slots, in order,
// and its answer (int, float or bool) is the result.
template <auto Query>
void QueryEntry(uint64_t* args, uint64_t* result) {
  const auto answer = component_query::Ask(Query, args);
  using Answer = std::remove_const_t<decltype(answer)>;
  if constexpr (std::is_same_v<Answer, bool>) {
    ResultBool(result, answer);
  } else if constexpr (std::is_same_v<Answer, float>) {
    ResultFloat(result, answer);
  } else {
    static_assert(std::is_same_v<Answer, int32_t>, "a query answers int, float or bool");
    ResultInt(result, answer);
  }
}

// ---- the family's entries, by theme ----
void AddComponentGeometryFunctions(FunctionTable& table);
void AddComponentLookFunctions(FunctionTable& table);
void AddComponentTreeFunctions(FunctionTable& table);
void AddComponentMotionFunctions(FunctionTable& table);
void AddComponentInputFunctions(FunctionTable& table);

}  // namespace partsapi
