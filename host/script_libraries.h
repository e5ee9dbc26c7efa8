// The built-in script libraries that the host and the data subsystem provide, registered in one
// place (each with its dispatch function and its function table).
#pragma once

namespace tarn {

// Registers every built-in script library of the host and the data subsystem (the VM's own
// "BrelVM" registers itself when the VM is created). Called before the script file is loaded.
void RegisterScriptLibraries();

}  // namespace tarn
