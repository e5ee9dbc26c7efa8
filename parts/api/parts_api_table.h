// The function table of the PartsEngine script library: 558 functions numbered 0 to 557, each
// with its name and the result and parameter kinds a script declares it with, and the numbers
// by name (kRemoveParts, kSetPartsCG, ...). All come from the rows of parts_api_functions.def.
#pragma once

#include <array>
#include <cstdint>

#include "vm/hll.h"

namespace partsapi {

// The number of each function, named after it with a k in front.
enum FunctionNumber : int32_t {
#define PARTS_API_FUNCTION HLL_FUNCTION_NUMBER
#include "parts/api/parts_api_functions.def"
#undef PARTS_API_FUNCTION
};

inline constexpr int kPartsEngineFunctionCount = 558;

// Row i describes function number i (registered with the dispatch function).
extern const std::array<hll::FunctionRow, kPartsEngineFunctionCount> kPartsEngineFunctions;

}  // namespace partsapi
