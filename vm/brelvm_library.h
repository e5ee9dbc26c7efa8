// The process-wide VM and the services around it: creating the one VM of the process, the
// built-in script library "BrelVM" (the script asking the VM about itself), and reading script
// globals by name for native code outside the VM (debug mode only).
#pragma once

#include <cstdint>

#include "foundation/common.h"

namespace brelvm {

class CPellixVM;
class IVM;

// The current VM, null before the first creation. The pointer holds the reference the VM was
// made with; whoever discards the VM through it releases that reference (ReleaseVM).
IVM* GetVM();
CPellixVM* GetPellixVM();
// Replaces the pointer without touching references (the host's hand-over, and tests that run a
// VM they own).
void SetVM(CPellixVM* vm);
// Releases the current VM's reference and clears the pointer.
void ReleaseVM();

// Releases a VM that exists, then makes a new one and remembers it. The instance handle is the
// module the dialogs come from (unused here). False when no VM could be made (pointer null).
bool CreateVM(void* instance_handle);

// The built-in library "BrelVM": 0 GetFunctionNameList(array@string) -> bool,
// 1 StartCallProfile -> bool, 2 StopCallProfile -> bool, 3 GetLivePageCount -> int,
// 4 GetHeapByteSize -> int. False for any other number.
bool BrelVM_Dispatch(int32_t function, uint64_t* args, uint64_t* result);
// Installs BrelVM_Dispatch in the built-in library table (CreateVM does it too).
bool RegisterBrelVMLibrary();

// By-name access to script globals. Each needs the registered main system in debug mode, a VM and
// its global page; otherwise -1 or false. Nothing is ever shown.
int32_t FindGlobalVariable(const char* name);
int32_t GetGlobalVariableType(const char* name);
bool GetGlobalInt(const char* name, int32_t& out);
bool GetGlobalFloat(const char* name, float& out);
bool GetGlobalBool(const char* name, bool& out);
bool GetGlobalString(const char* name, IString* out);

}  // namespace brelvm
