// The VM's side of script-library calls: binding the declared libraries once the script file
// is read (installed as the loader's binder), and the handler of CALLHLL.
#pragma once

#include <cstdint>

#include "vm/script_types.h"

namespace brelvm {

class CPlbFile;
class CPellixVM;

// Binds every library record of the script file: built-in names to their dispatch function,
// other names, export by export, to the already loaded shared object of that name. Every
// library is bound before one notice lists all missing libraries and exports; false then. A
// built-in library's declared functions are compared with its table by storage class, and each
// one the library cannot take as declared is marked `refused`: it binds, and its calls fail.
bool BindHLLLibraries(CPlbFile& plb);

// The pages that by-value string, struct and array arguments named; each is released once
// after the call. Room for one entry per argument slot.
struct HLLReleaseLists {
  static constexpr int kCapacity = 26;
  int32_t strings[kCapacity];
  int32_t structs[kCapacity];
  int32_t arrays[kCapacity];
  int stringCount = 0;
  int structCount = 0;
  int arrayCount = 0;
};

// Pops the arguments of a library function with `count` parameters of the given types, last
// parameter first, into args[0..count-1]; by-value pages go into the release lists. False after
// a VM error has been reported.
bool PopHLLArguments(CPellixVM& vm, uint32_t count, const int32_t* types, HLLReleaseLists& release,
                     uint64_t* args);

// CALLHLL: reads the library and function operands, pops the arguments, calls, pushes the
// result and releases the by-value pages. False after a VM error has been reported.
bool CallHLL(CPellixVM& vm);

// Calls a bound shared-object export.
class CCallDLL {
 public:
  // Calls `entry` with `arg_count` arguments, each in the C type of its declared parameter,
  // and returns the result by the function's return type: void 0, int and bool their 32 bits,
  // float its bit pattern, string the IString pointer (owned by the shared object). A count
  // above 26 or another return type calls nothing, shows a notice and gives 0.
  static uint64_t DynaCall(void* entry, uint32_t arg_count, const uint64_t* args,
                           const LibraryFunctionRecord& function);
};

}  // namespace brelvm
