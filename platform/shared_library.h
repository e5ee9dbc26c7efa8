// Shared objects: the ones a game lists to be loaded (OpenModule), the ones already loaded into
// the process (FindLoadedModule), their exports, and calls into an export with an argument list
// made at run time.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A library named `name` is the loaded module "lib<name>.so" or "<name>.so" (exact, case-
// sensitive file name, found by its soname or by the file name it was loaded from). Null when
// neither is loaded, or when the name holds a path separator. The lookup takes no reference: the
// module stays loaded only as long as whoever loaded it keeps it.
void* FindLoadedModule(const std::string& name);

// The same lookup as FindLoadedModule, taking a reference of its own: the module stays mapped
// until the handle is given to CloseModule, even when whoever loaded it unloads it first. Never
// loads a module that is not loaded.
void* HoldLoadedModule(const std::string& name);

// Loads the shared object at host path `path`, its symbols kept to itself (not offered to
// objects loaded later). Null when it cannot be loaded. A path without a '/' is looked for in the
// system's library path.
void* OpenModule(const std::string& path);

// Unloads a module from OpenModule; null is ignored.
void CloseModule(void* module);

// The address of the exported symbol `name` of a module from FindLoadedModule or OpenModule;
// null when missing.
void* FindExport(void* module, const std::string& name);

enum class NativeType : uint8_t {
  kVoid,     // results only
  kInt32,    // int32_t
  kFloat,    // float (the low 32 bits of the value are its bit pattern)
  kPointer,  // a pointer filling the 64-bit value
};

struct NativeArg {
  NativeType type;
  uint64_t value;
};

// Most arguments CallNative accepts.
constexpr int kMaxNativeArgs = 26;

// Calls `fn` with the platform's C calling convention, as a function whose parameters have the
// given types. `out` receives the result: kVoid gives 0, kInt32 its 32 bits zero-extended,
// kFloat its bit pattern, kPointer the address. False (nothing called, `out` 0) for more than
// kMaxNativeArgs arguments, a void argument, or a call interface libffi refuses.
bool CallNative(void* fn, const NativeArg* args, int count, NativeType result, uint64_t& out);

}  // namespace platform
