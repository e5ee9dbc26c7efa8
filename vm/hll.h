// The library call interface seen from a script library: typed access to the 64-bit argument
// and result slots of an HLLDispatchFunction, and the table through which each subsystem
// registers the dispatch function of its built-in library together with its function table.
//
// A slot is 64 bits wide. An int, float or bool sits in the low 32 bits (int32_t, the float's
// bit pattern, 0 or 1); a string, struct or array argument is a pointer to the page's wrapper;
// a reference to an int, float or bool is a pointer to the script variable's own 32-bit slot, so
// a write through it is the variable's new value at once. Libraries touch slots only through
// these accessors.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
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

// Short names of the value type codes, for the function tables below.
namespace type {
inline constexpr int32_t kVoid = brelvm::kTypeVoid;
inline constexpr int32_t kInt = brelvm::kTypeInt;
inline constexpr int32_t kFloat = brelvm::kTypeFloat;
inline constexpr int32_t kString = brelvm::kTypeString;
inline constexpr int32_t kBool = brelvm::kTypeBool;
inline constexpr int32_t kStruct = brelvm::kTypeStruct;
inline constexpr int32_t kRefInt = brelvm::kTypeRefInt;
inline constexpr int32_t kRefFloat = brelvm::kTypeRefFloat;
inline constexpr int32_t kRefString = brelvm::kTypeRefString;
inline constexpr int32_t kRefBool = brelvm::kTypeRefBool;
inline constexpr int32_t kRefStruct = brelvm::kTypeRefStruct;
inline constexpr int32_t kArrayInt = brelvm::kTypeArrayInt;
inline constexpr int32_t kArrayFloat = brelvm::kTypeArrayFloat;
inline constexpr int32_t kArrayString = brelvm::kTypeArrayString;
inline constexpr int32_t kArrayStruct = brelvm::kTypeArrayStruct;
inline constexpr int32_t kArrayBool = brelvm::kTypeArrayBool;
inline constexpr int32_t kRefArrayInt = brelvm::kTypeRefArrayInt;
inline constexpr int32_t kRefArrayFloat = brelvm::kTypeRefArrayFloat;
inline constexpr int32_t kRefArrayString = brelvm::kTypeRefArrayString;
inline constexpr int32_t kRefArrayStruct = brelvm::kTypeRefArrayStruct;
inline constexpr int32_t kRefArrayBool = brelvm::kTypeRefArrayBool;
}  // namespace type

// One function of a built-in library as a script must declare it: the result type (kVoid for
// none) and the parameter types, as value type codes. Every built-in library keeps a constexpr
// array of these next to its dispatch function, one row per function number, and registers it
// with the dispatch function (hllbinder::RegisterBuiltinDispatch):
//
//   namespace t = hll::type;
//   constexpr hll::Signature kVSFileFunctions[] = {
//       /* 0 OpenWrite */ {t::kBool, {t::kString}},
//       /* 1 Close     */ {t::kBool, {}},
//       /* 2 GetInt    */ {t::kBool, {t::kRefInt}},
//   };
//
// Binding refuses a script file whose declaration of a built-in function differs from its row,
// so a dispatch function may read each slot as the kind its row names.
struct Signature {
  static constexpr int kMaxParameters = 26;
  // The result code of a row for a number inside the table that the library does not have.
  static constexpr uint8_t kNoFunction = 0xFF;

  uint8_t result = 0;
  uint8_t count = 0;
  uint8_t parameters[kMaxParameters] = {};

  constexpr Signature(int32_t result_type, std::initializer_list<int32_t> parameter_types)
      : result(Code(result_type)), count(uint8_t(parameter_types.size())) {
    // A row with more parameters than a call has slots stops the compile.
    if (parameter_types.size() > size_t(kMaxParameters)) throw "too many parameters";
    int i = 0;
    for (int32_t type : parameter_types) parameters[i++] = Code(type);
  }

 private:
  static constexpr uint8_t Code(int32_t type) {
    if (type < 0 || type >= kNoFunction) throw "not a value type code";
    return uint8_t(type);
  }
  constexpr Signature() : result(kNoFunction) {}
  friend constexpr Signature NoFunction();
};

// A row for a function number inside the table that the dispatch function refuses (returns
// false for, without reading a slot): every call fails, so any declaration of it binds; the
// script must be able to declare it to reach the numbers after it.
constexpr Signature NoFunction() {
  return Signature();
}

using SignatureTable = std::span<const Signature>;

}  // namespace hll

namespace hllbinder {

using brelvm::HLLDispatchFunction;

// Number of names in the built-in list, and of those that have a dispatch function.
constexpr int kBuiltinLibraryCount = 38;
constexpr int kBuiltinDispatchCount = 28;

// Installs `fn` as the dispatch function of the built-in library `name` (one of the 28 names
// with a dispatch function; returns false for any other name and changes nothing), with
// `functions`, the library's function table (row i = function number i). Every built-in library
// registers this way; binding then holds each function the script declares against the table.
// A later call replaces an earlier one; null `fn` removes both, after which the name behaves as a
// built-in name whose subsystem has not registered (calls fail, nothing is checked).
// Registration happens before scripts are loaded (start-up or test set-up), on the main thread.
bool RegisterBuiltinDispatch(const std::string& name, HLLDispatchFunction fn,
                             hll::SignatureTable functions);

// True when `name` is one of the 38 built-in names (exact, case-sensitive comparison).
bool IsBuiltinLibrary(const std::string& name);

// The built-in name at `index` (0 to kBuiltinLibraryCount - 1, in no particular order); null
// for any other index.
const char* BuiltinLibraryName(int index);

// Holds one library name while that library is bound.
class CHLLBinder {
 public:
  explicit CHLLBinder(std::string name) : name_(std::move(name)) {}
  virtual ~CHLLBinder() = default;

  // The registered dispatch function of the held name; null for a name that is not one of the
  // 28 with a dispatch function, or when its subsystem has registered nothing yet.
  HLLDispatchFunction GetBuiltinDispatch() const;
  // The function table registered with that dispatch function; empty when there is none.
  hll::SignatureTable GetBuiltinSignatures() const;

 private:
  std::string name_;
};

}  // namespace hllbinder
