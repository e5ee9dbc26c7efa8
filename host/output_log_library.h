// The OutputLog script library: six functions that reach the engine log output (a debugger
// plug-in, or the stand-in), each doing nothing with a neutral result when there is none.
// Also the log folder that the debugger's log plug-in is told about.
#pragma once

#include <cstdint>

// Functions 0 to 5 return true; any other number returns false and touches nothing.
//   0 OpenLog(name) -> int (-1 without a log output)
//   1 WriteLog(log, text)           2 ResetLog(log)
//   3 TextRequestA(log, text) -> bool   4 TextRequestB(log, text) -> bool
//   5 TestLog(log) -> bool          (false without a log output)
bool OutputLog_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

// The save root followed by "LOG"; empty while the main system or its paths cannot be found.
// Computed on the first call that finds them and kept for the rest of the process.
const char* Log_GetSaveFolderName();

namespace tarn {

// Installs OutputLog_Dispatch as the built-in library "OutputLog".
bool RegisterOutputLogLibrary();

}  // namespace tarn
