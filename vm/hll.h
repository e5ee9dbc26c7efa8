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

#include <array>
#include <cstddef>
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

// Copies the text of the string slot into `out`; false, with `out` untouched, for a null
// interface (the caller then does nothing). A null text reads as the empty string.
inline bool StringText(const uint64_t* args, int i, std::string& out) {
  IString* text = String(args, i);
  if (text == nullptr) return false;
  const char* bytes = text->GetText();
  out.assign(bytes != nullptr ? bytes : "");
  return true;
}
// Stores the text through the string slot; nothing for a null interface.
inline void StoreStringText(const uint64_t* args, int i, const std::string& text) {
  if (IString* out = String(args, i)) out->Set(text.c_str());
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
// One function of a built-in library: reads its argument slots, writes its result slot (or not).
using LibraryFunction = void (*)(uint64_t* args, uint64_t* result);

// The `Count` entries of a library indexed by function number; empty entries are numbers not
// built yet.
template <int32_t Count>
class FunctionTable {
 public:
  // Sets the entry of `number`; a number outside the table is ignored.
  void Set(int32_t number, LibraryFunction function) {
    if (number >= 0 && number < Count) functions_[number] = function;
  }
  // The entry of `number`; null outside the table and for an empty entry.
  LibraryFunction Get(int32_t number) const {
    if (number < 0 || number >= Count) return nullptr;
    return functions_[number];
  }

 private:
  LibraryFunction functions_[Count] = {};
};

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

// The result and parameter types of one function of a built-in library, as value type codes
// (kVoid result for none).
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
  friend struct FunctionRow;
};

// One function of a built-in library: its number, its name as scripts declare it, its result
// and parameter types. A row without a name stands for a number inside the table that the
// library does not have: its dispatch function refuses it without reading a slot.
struct FunctionRow {
  int32_t number = -1;
  const char* name = nullptr;
  Signature signature;

  constexpr FunctionRow() = default;
  constexpr FunctionRow(int32_t function_number, const char* function_name, int32_t result_type,
                        std::initializer_list<int32_t> parameter_types)
      : number(function_number), name(function_name), signature(result_type, parameter_types) {}

  constexpr bool IsFunction() const { return name != nullptr; }
};

// A library's table: row i is function number i.
using FunctionRows = std::span<const FunctionRow>;

// The number of rows a table built from `rows` has: one past the highest number.
constexpr size_t TableSize(FunctionRows rows) {
  size_t size = 0;
  for (const FunctionRow& row : rows) {
    if (row.number < 0) throw "a negative function number";
    if (size_t(row.number) >= size) size = size_t(row.number) + 1;
  }
  return size;
}

// The table of `rows`, each at its number; a number no row names gets a row without a name.
// Two rows with one number stop the compile.
template <size_t Count>
constexpr std::array<FunctionRow, Count> NumberedTable(FunctionRows rows) {
  std::array<FunctionRow, Count> table{};
  for (const FunctionRow& row : rows) {
    if (row.number < 0 || size_t(row.number) >= Count) throw "a number outside the table";
    if (table[size_t(row.number)].IsFunction()) throw "two rows with one number";
    table[size_t(row.number)] = row;
  }
  for (size_t i = 0; i < Count; ++i) table[i].number = int32_t(i);
  return table;
}

// True when `number` is a function of the table (a dispatch function's first test).
constexpr bool IsFunction(FunctionRows table, int32_t number) {
  return number >= 0 && size_t(number) < table.size() && table[size_t(number)].IsFunction();
}

// Every built-in library writes its functions once, as a list of rows given to a macro
// parameter, and makes its numbers and its table from that list:
//
//   namespace t = hll::type;
//   // number, name, result type, parameter types (one row a line, each ending in a backslash)
//   #define VSFILE_FUNCTIONS(F) F(0, OpenWrite, t::kBool, t::kString) F(1, Close, t::kBool)
//   enum Number : int32_t { VSFILE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
//   constexpr hll::FunctionRow kRows[] = {VSFILE_FUNCTIONS(HLL_FUNCTION_ROW)};
//   constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);
//
// in a namespace of the library's own (the sources build in unity batches). kOpenWrite and
// kClose are then the numbers its dispatch switches on, and kTable is registered with the
// dispatch function (hllbinder::RegisterBuiltinDispatch). A dispatch that switches on
// Number(function) with no default case has a case for every row, or the build warns.
// Binding compares each declaration of the script with its row (a declaration that another
// storage class would reach the library through makes that function's calls fail), so a
// dispatch function may read each slot as the kind its row names.
#define HLL_FUNCTION_NUMBER(number, name, ...) k##name = number,
#define HLL_FUNCTION_ROW(number, name, result, ...) \
  ::hll::FunctionRow{number, #name, result, {__VA_ARGS__}},

}  // namespace hll

namespace hllbinder {

using brelvm::HLLDispatchFunction;

// Number of names in the built-in list, and of those that have a dispatch function.
constexpr int kBuiltinLibraryCount = 38;
constexpr int kBuiltinDispatchCount = 28;

// Installs `fn` as the dispatch function of the built-in library `name` (one of the 28 names
// with a dispatch function; returns false for any other name, or for a table whose row i is not
// function number i, and changes nothing), with `functions`, the library's function table. Every
// built-in library registers this way; binding then compares each function the script declares with
// its row. A later call replaces an earlier one; null `fn` removes both, after which the name
// behaves as a built-in name whose subsystem has not registered (calls fail, nothing is compared).
// Registration happens before scripts are loaded (start-up or test set-up), on the main thread.
bool RegisterBuiltinDispatch(const std::string& name, HLLDispatchFunction fn,
                             hll::FunctionRows functions);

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
  hll::FunctionRows GetBuiltinFunctions() const;

 private:
  std::string name_;
};

}  // namespace hllbinder
