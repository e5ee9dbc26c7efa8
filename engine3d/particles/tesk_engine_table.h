// The function table of the TeskEngine script library: 332 functions numbered 0 to 331, each with
// its name and the result and parameter kinds a script declares it with, and the numbers by name
// (kCreateInstance, kSetDrawMode, ...). All come from the rows of tesk_engine_functions.def.
#pragma once

#include <array>
#include <cstdint>

#include "vm/hll.h"

namespace teskapi {

// The number of each function, named after it with a k in front.
enum FunctionNumber : int32_t {
#define TESK_ENGINE_FUNCTION HLL_FUNCTION_NUMBER
#include "engine3d/particles/tesk_engine_functions.def"
#undef TESK_ENGINE_FUNCTION
};

inline constexpr int kTeskEngineFunctionCount = 332;

// Row i describes function number i (registered with the dispatch function).
extern const std::array<hll::FunctionRow, kTeskEngineFunctionCount> kTeskEngineFunctions;

}  // namespace teskapi
