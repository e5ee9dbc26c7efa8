// The CommonSystemData script library: the script's access to the common system data store.
#pragma once

#include <cstdint>

// Functions 0 to 9 return true; any other number returns false and touches nothing. Without a
// store, function 0 does nothing and the others give false (0).
//   0 SetFileName(name)              1 Load() -> bool
//   2 SetInt(name, int) -> bool      3 SetFloat(name, float) -> bool
//   4 SetString(name, text) -> bool  5 SetBool(name, bool) -> bool
//   6 GetInt(name, ref int) -> bool  7 GetFloat(name, ref float) -> bool
//   8 GetString(name, ref string) -> bool   9 GetBool(name, ref bool) -> bool (writes 1 or 0)
// SetFileName leaves the result slot as it is.
bool CommonSystemData_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace commonsystemdata {

// Installs CommonSystemData_Dispatch as the built-in library "CommonSystemData".
bool RegisterCommonSystemDataLibrary();

}  // namespace commonsystemdata
