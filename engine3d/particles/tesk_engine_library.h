// The TeskEngine script library: how a script drives the 3D engines, 332 functions by number over
// the application object (engine3d/core/app.h). The engine index is in slot 0 and an instance
// number in slot 1 unless a row says otherwise. The table of names and declarations is
// tesk_engine_table.h; the families of functions fill their numbers (tesk_engine_common.h).
#pragma once

#include <cstdint>

// Runs function `function` on the argument slots. False, with the result slot untouched, for a
// number above 331 (negative numbers included) and for a number whose family is not built yet;
// true for every other number after the function ran, whatever it found.
bool TeskEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

// Binds engine `engine` to the 3D layer part `partsNumber`: false when the engine does not exist.
// Otherwise, when the draw plug-in manager is known, the plug-in leaves the part of the old number
// and is given to the part of the new one; the new number is stored in every case.
bool TeskEngine_SetLayerEngine(int32_t engine, int32_t partsNumber);

namespace teskapi {

// Installs TeskEngine_Dispatch and the function table as the built-in library "TeskEngine".
bool RegisterTeskEngineLibrary();
// Makes TeskEngine_SetLayerEngine the application object's way of binding a layer (the parts
// engine's 3D layer sprites bind through it); EndTeskEngineLibrary withdraws it.
void StartTeskEngineLibrary();
void EndTeskEngineLibrary();

}  // namespace teskapi
