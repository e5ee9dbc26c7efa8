// The library call interface seen from a script library: typed access to the 64-bit argument
// and result slots of an HLLDispatchFunction, and the table through which each subsystem
// registers the dispatch function of its built-in library.
//
// A slot is 64 bits wide. An int, float or bool sits in the low 32 bits (int32_t, the float's
// bit pattern, 0 or 1); a string, struct or array argument is a pointer to the page's wrapper;
// a reference to an int, float or bool is a pointer to the script variable's own 32-bit slot, so
// a write through it is the variable's new value at once. Libraries touch slots only through
// these accessors.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/common.h"
#include "vm/script_types.h"

class IVMStruct;
class IVMArray;

namespace hll {

inline int32_t Int(const uint64_t* args, int i) {
  return int32_t(uint32_t(args[i]));
}
inline float Float(const uint64_t* args, int i) {
  const uint32_t bits = uint32_t(args[i]);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
// Any non-zero low word is true.
inline bool Bool(const uint64_t* args, int i) {
  return uint32_t(args[i]) != 0;
}
inline IString* String(const uint64_t* args, int i) {
  return reinterpret_cast<IString*>(uintptr_t(args[i]));
}
inline IVMStruct* Struct(const uint64_t* args, int i) {
  return reinterpret_cast<IVMStruct*>(uintptr_t(args[i]));
}
inline IVMArray* Array(const uint64_t* args, int i) {
  return reinterpret_cast<IVMArray*>(uintptr_t(args[i]));
}
inline int32_t* IntRef(const uint64_t* args, int i) {
  return reinterpret_cast<int32_t*>(uintptr_t(args[i]));
}
inline float* FloatRef(const uint64_t* args, int i) {
  return reinterpret_cast<float*>(uintptr_t(args[i]));
}
// The variable's own 32-bit slot: write 0 or 1.
inline int32_t* BoolRef(const uint64_t* args, int i) {
  return reinterpret_cast<int32_t*>(uintptr_t(args[i]));
}

inline void SetInt(uint64_t* result, int32_t v) {
  *result = uint32_t(v);
}
inline void SetFloat(uint64_t* result, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  *result = bits;
}
inline void SetBool(uint64_t* result, bool v) {
  *result = v ? 1u : 0u;
}
// The IString stays owned by the library; the VM copies its text into a new string page right
// after the call. Null gives the empty string.
inline void SetString(uint64_t* result, IString* v) {
  *result = uint64_t(uintptr_t(v));
}

// Slot builders for code that calls a dispatch function itself (tests, tools).
inline uint64_t FromInt(int32_t v) {
  return uint32_t(v);
}
inline uint64_t FromFloat(float v) {
  uint64_t slot;
  SetFloat(&slot, v);
  return slot;
}
inline uint64_t FromPointer(const void* p) {
  return uint64_t(uintptr_t(p));
}

}  // namespace hll

namespace hllbinder {

using brelvm::HLLDispatchFunction;

// Number of names in the built-in list, and of those that have a dispatch function.
constexpr int kBuiltinLibraryCount = 38;
constexpr int kBuiltinDispatchCount = 28;

// Installs `fn` as the dispatch function of the built-in library `name` (one of the 28 names
// with a dispatch function; returns false for any other name and changes nothing). A later call
// replaces an earlier one; null removes it, after which the name behaves as a built-in name
// without a dispatch function. Registration happens before scripts are loaded (start-up or test
// set-up), on the main thread.
bool RegisterBuiltinDispatch(const std::string& name, HLLDispatchFunction fn);

// True when `name` is one of the 38 built-in names (exact, case-sensitive comparison).
bool IsBuiltinLibrary(const std::string& name);

// Holds one library name while that library is bound.
class CHLLBinder {
 public:
  explicit CHLLBinder(std::string name) : name_(std::move(name)) {}
  virtual ~CHLLBinder() = default;

  // The registered dispatch function of the held name; null for a name that is not one of the
  // 28 with a dispatch function, or when its subsystem has registered nothing yet.
  HLLDispatchFunction GetBuiltinDispatch() const;

 private:
  std::string name_;
};

}  // namespace hllbinder
