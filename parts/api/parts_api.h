// The PartsEngine script library: how a script drives the parts engine, 558 functions by number
// over the GUI engine singleton (parts/gui/gui_engine.h). The table of names and declarations is
// parts_api_table.h; the families of functions fill their numbers (parts_api_common.h).
#pragma once

#include <cstdint>

#include "foundation/interface.h"
#include "parts/core/draw_plugin_manager.h"  // IID_IDrawD3DPluginManager

// Runs function `function` on the argument slots. False for a number above 557, for a number
// whose family is not built yet and while there is no GUI engine (the VM reports the call);
// true for every other number after the function ran, whatever it found.
bool PartsEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace partsapi {

// Installs PartsEngine_Dispatch and the function table as the built-in library "PartsEngine".
bool RegisterPartsEngineLibrary();

// The component supplier's step for the draw plug-in manager: with the manager's interface ID
// and a GUI engine, the manager embedded in the engine with one reference added (the caller
// releases it); null before the engine exists and for any other ID.
void* QueryDrawD3DPluginManager(const InterfaceID* id);

}  // namespace partsapi
