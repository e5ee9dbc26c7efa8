// The script program's value types and the records of its tables (functions, structs, globals,
// libraries, switch tables), as the loader builds them and the heap and the instructions read them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brelvm {

// Type codes of variables, arguments, members, results and array elements.
enum TypeCode : int32_t {
  kTypeVoid = 0,
  kTypeInt = 10,
  kTypeFloat = 11,
  kTypeString = 12,
  kTypeStruct = 13,
  kTypeArrayInt = 14,
  kTypeArrayFloat = 15,
  kTypeArrayString = 16,
  kTypeArrayStruct = 17,
  kTypeRefInt = 18,
  kTypeRefFloat = 19,
  kTypeRefString = 20,
  kTypeRefStruct = 21,
  kTypeRefArrayInt = 22,
  kTypeRefArrayFloat = 23,
  kTypeRefArrayString = 24,
  kTypeRefArrayStruct = 25,
  kTypeBool = 47,
  kTypeArrayBool = 50,
  kTypeRefBool = 51,
  kTypeRefArrayBool = 52,
  kTypeDelegate = 63,
  kTypeArrayDelegate = 66,
  kTypeRefDelegate = 67,
  kTypeRefArrayDelegate = 68,
};

namespace type_detail {

enum : uint8_t {
  kPlain = 1,       // 0, 10, 11, 47: the word is the value
  kPageValued = 2,  // the word is a page number (-1: none)
  kReference = 4,   // points at a page another variable owns
  kPair = 8,        // a reference that takes two slots (page, slot index)
  kArray = 16,      // an array type that owns its element pages when declared
};

constexpr uint8_t FlagsOf(int32_t t) {
  uint8_t f = 0;
  if (t == kTypeVoid || t == kTypeInt || t == kTypeFloat || t == kTypeBool) f |= kPlain;
  if ((t >= kTypeString && t <= kTypeRefArrayStruct) || t == kTypeArrayBool || t == kTypeRefBool ||
      t == kTypeRefArrayBool || t == kTypeDelegate || t == kTypeArrayDelegate ||
      t == kTypeRefDelegate || t == kTypeRefArrayDelegate) {
    f |= kPageValued;
  }
  if ((t >= kTypeRefInt && t <= kTypeRefArrayStruct) || t == kTypeRefBool ||
      t == kTypeRefArrayBool || t == kTypeRefDelegate || t == kTypeRefArrayDelegate) {
    f |= kReference;
  }
  if (t == kTypeRefInt || t == kTypeRefFloat || t == kTypeRefBool) f |= kPair;
  if ((t >= kTypeArrayInt && t <= kTypeArrayStruct) || t == kTypeArrayBool ||
      t == kTypeArrayDelegate) {
    f |= kArray;
  }
  return f;
}

struct FlagTable {
  uint8_t flags[kTypeRefArrayDelegate + 1];
  constexpr FlagTable() : flags() {
    for (int32_t t = 0; t <= kTypeRefArrayDelegate; ++t) flags[t] = FlagsOf(t);
  }
};
inline constexpr FlagTable kFlags{};

// Looked up on every call and return, so a table rather than a chain of comparisons.
inline bool Has(int32_t type, uint8_t flag) {
  return uint32_t(type) <= uint32_t(kTypeRefArrayDelegate) && (kFlags.flags[type] & flag) != 0;
}

}  // namespace type_detail

// A word that is its own value: 0, 10, 11, 47.
inline bool IsPlainType(int32_t type) {
  return type_detail::Has(type, type_detail::kPlain);
}
// The slot holds a page number (-1: no page): 12 to 25, 50, 51, 52, 63, 66, 67, 68.
inline bool IsPageValuedType(int32_t type) {
  return type_detail::Has(type, type_detail::kPageValued);
}
// The slot points at a page another variable owns: 18 to 25, 51, 52, 67, 68.
inline bool IsReferenceType(int32_t type) {
  return type_detail::Has(type, type_detail::kReference);
}
// A reference that takes two slots (page, slot index): 18, 19, 51.
inline bool IsReferencePairType(int32_t type) {
  return type_detail::Has(type, type_detail::kPair);
}
// A type a page slot may have: 0, 10, 11, 47 and the page-valued types.
inline bool IsSlotType(int32_t type) {
  return type_detail::Has(type, type_detail::kPlain | type_detail::kPageValued);
}
// The array types that own element pages when declared: 14, 15, 16, 17, 50, 66.
inline bool IsArrayType(int32_t type) {
  return type_detail::Has(type, type_detail::kArray);
}
// Element type of the last dimension of an array type, -1 for a type that is no array.
int32_t ElementTypeOf(int32_t array_type);

// One variable, argument or member.
struct VariableRecord {
  std::string name;
  int32_t type = 0;
  int32_t structType = -1;
  int32_t rank = 0;
  int32_t group = -1;  // globals only
};

// A function, a function type or a delegate type.
class CFunction {
 public:
  virtual ~CFunction() = default;

  // Same result, struct result and arguments (type, struct number, rank); names do not count.
  bool MatchesSignature(const CFunction& other) const;
  // The name holds '@' as a one-byte character (struct@method).
  bool IsMethodName() const;

  uint32_t codeOffset = 0xFFFFFFFFu;
  std::string name;
  int32_t returnType = -1;
  int32_t returnStructType = -1;
  int32_t argumentCount = -1;
  int32_t variableCount = -1;
  int32_t number = -1;
  uint32_t crc = 0xFFFFFFFFu;
  std::vector<VariableRecord> variables;
};

struct StructRecord {
  std::string name;
  int32_t constructor = -1;
  int32_t destructor = -1;  // -1 or -2: none
  std::vector<VariableRecord> members;
};

struct GlobalInitValue {
  int32_t global = -1;
  int32_t type = 0;
  uint32_t value = 0;  // int, bool, references: the word; float: its bits
  std::string text;    // string
};

// A built-in library's dispatch function. Argument and result slots are 64 bits wide: an int,
// float or bool sits in the low 32 bits, a pointer fills the slot.
using HLLDispatchFunction = bool (*)(int32_t functionNumber, uint64_t* args, uint64_t* result);

struct LibraryFunctionRecord {
  std::string name;
  int32_t returnType = 0;
  std::vector<int32_t> argumentTypes;
  void* entry = nullptr;  // bound export of a shared object
  // Set at binding for a function of a built-in library that its table cannot take as declared
  // (another storage class somewhere, another parameter count, a number past the table): every
  // call of it fails before the library reads a slot.
  bool refused = false;
};

struct LibraryRecord {
  std::string name;
  std::vector<LibraryFunctionRecord> functions;
  HLLDispatchFunction dispatch = nullptr;
};

struct SwitchTable {
  int32_t caseType = 0;  // 4: case values are string numbers
  int32_t defaultOffset = -1;
  std::vector<std::pair<int32_t, int32_t>> cases;  // (value, code offset) as stored
  std::map<int32_t, int32_t> intCases;
  std::map<std::string, int32_t> stringCases;
};

// One entry of the page-owner table: what describes the slots of a page.
struct OwnerEntry {
  enum Kind : int32_t { kFunction = 0, kStruct = 1, kGlobals = 2 };
  int32_t kind = kFunction;
  const StructRecord* structRecord = nullptr;
  const CFunction* function = nullptr;
  const std::vector<VariableRecord>* globals = nullptr;
};

}  // namespace brelvm
