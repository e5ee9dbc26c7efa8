// The parts engine's queries for debugger plug-ins, by name. Each address is a plain function over
// 32-bit arguments answering an int, a bool, a float or a text pointer; most are the very
// functions that script functions of the library call. A query made while no GUI engine exists
// answers 0, false, 0.0 or the empty text.
//
// Text queries copy their answer into one result text owned by the library and return its
// characters: the pointer stays valid until the next text query.
#pragma once

#include <cstdint>
#include <vector>

namespace partsapi {

struct DebugQuery {
  const char* name;
  void* address;
};

// The queries built so far, in a fixed order (one row per query: adding one is one line).
const std::vector<DebugQuery>& PartsDebugQueries();
// The address of the query of that name; null when it is not built.
void* FindPartsDebugQuery(const char* name);

// Whether part `number` exists; never makes one (the other queries make the part they name).
bool Parts_IsExist(int32_t number);

// The parts-number list: rebuilt from the main scene's parts only here (it starts empty).
void Parts_UpdatePartsNumberList();
int32_t Parts_GetNumofParts();
// The number at `index` of the list; 0 out of range.
int32_t Parts_GetPartsNumber(int32_t index);
// The controller stack of the main scene (as script functions 9 and 10).
int32_t Parts_GetControllerID(int32_t index);
int32_t Parts_GetControllerLength();

// The CG names of the loop CG sprite of the state; the name at `index`, empty out of range.
int32_t Parts_NumofLoopCGCGList(int32_t number, int32_t state);
const char* Parts_GetLoopCGCGName(int32_t number, int32_t index, int32_t state);

// The text of run `index` of the decorated text of the state's text sprite, and the font
// description of its character property; the empty text when there is no such run.
const char* Parts_GetPartsDecoratedText(int32_t number, int32_t index, int32_t state);
const char* Parts_GetPartsDecoratedTextFont(int32_t number, int32_t index, int32_t state);
// The font description of the character property of the state's text sprite.
const char* Parts_GetPartsFont(int32_t number, int32_t state);

// The text queries (the answer of the script function of the same name).
const char* Parts_GetSoundName(int32_t number, int32_t state);
const char* Parts_GetPartsFlatName(int32_t number, int32_t state);
const char* Parts_GetPartsCGName(int32_t number, int32_t state);
const char* Parts_GetHGaugeCG(int32_t number, int32_t state);
const char* Parts_GetVGaugeCG(int32_t number, int32_t state);
const char* Parts_GetNumeralCGName(int32_t number, int32_t state);
const char* Parts_GetPartsCGDetectionCGName(int32_t number, int32_t state);

}  // namespace partsapi
