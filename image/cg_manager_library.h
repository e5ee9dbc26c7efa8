// The CGManager script library.
#pragma once

#include <cstdint>

// 0 ExistCG(name) -> bool
// 1 GetCGInfo(name, ref width, ref height, ref bits per pixel, ref has colour, ref has alpha)
//   -> bool; the five variables are left alone when there is no such picture.
// Any other number returns false and touches nothing.
bool CGManager_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace cgmanager {

// Installs CGManager_Dispatch as the built-in library "CGManager".
bool RegisterCGManagerLibrary();

}  // namespace cgmanager
