// The function table of the PartsEngine script library: 558 functions numbered 0 to 557, each
// with its name and the result and parameter kinds a script declares it with.
#pragma once

#include "vm/hll.h"

namespace partsapi {

inline constexpr int kPartsEngineFunctionCount = 558;

// Row i describes function number i (registered with the dispatch function).
extern const hll::Signature kPartsEngineSignatures[kPartsEngineFunctionCount];
// The name of function i, as scripts and the debugger know it.
extern const char* const kPartsEngineNames[kPartsEngineFunctionCount];

}  // namespace partsapi
