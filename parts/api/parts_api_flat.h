// The flat sprite functions of the PartsEngine library (numbers 499 to 530). The four below are
// also debugger queries: plain functions over 32-bit arguments that a debugger table can take by
// address. Each looks its part up by number (made on first use; a number below 1 gives the
// neutral result) and switches the state to a flat sprite on first use.
#pragma once

#include <cstdint>
#include <string>

namespace partsapi {

// True without a loaded flat; else whether the current frame is the main time line's end frame
// (-1 without a main time line). True for a state outside 0..3.
bool Parts_IsPartsFlatEnd(int32_t number, int32_t state);
// The stop flag of the state's flat view; false for a state outside 0..3.
bool Parts_IsPartsFlatStop(int32_t number, int32_t state);
// The current frame plus a pending skip; 0 without a loaded flat.
int32_t Parts_GetPartsFlatCurrentFrameNumber(int32_t number, int32_t state);
// The main time line's end frame; -1 without a loaded flat or a main time line.
int32_t Parts_GetPartsFlatEndFrame(int32_t number, int32_t state);
// The stored flat name of the state (function 501); the empty text for a number below 1 and for a
// state outside 0..3. The debugger's text query of the same name reads it through this.
std::string GetPartsFlatNameText(int32_t number, int32_t state);

}  // namespace partsapi
