#include "vm/script_types.h"

namespace brelvm {

int32_t ElementTypeOf(int32_t array_type) {
  switch (array_type) {
    case kTypeArrayInt:
    case kTypeRefArrayInt:
      return kTypeInt;
    case kTypeArrayFloat:
    case kTypeRefArrayFloat:
      return kTypeFloat;
    case kTypeArrayString:
    case kTypeRefArrayString:
      return kTypeString;
    case kTypeArrayStruct:
    case kTypeRefArrayStruct:
      return kTypeStruct;
    case kTypeArrayBool:
    case kTypeRefArrayBool:
      return kTypeBool;
    case kTypeArrayDelegate:
    case kTypeRefArrayDelegate:
      return kTypeDelegate;
    default:
      return -1;
  }
}

}  // namespace brelvm

namespace brelvm {

bool CFunction::MatchesSignature(const CFunction& other) const {
  if (returnType != other.returnType || returnStructType != other.returnStructType ||
      argumentCount != other.argumentCount) {
    return false;
  }
  // A descriptor whose variable list is shorter than its argument count cannot be compared
  // argument by argument; it matches nothing.
  const size_t count = argumentCount > 0 ? size_t(argumentCount) : 0;
  if (count > variables.size() || count > other.variables.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    const VariableRecord& a = variables[i];
    const VariableRecord& b = other.variables[i];
    if (a.type != b.type || a.structType != b.structType || a.rank != b.rank) return false;
  }
  return true;
}

bool CFunction::IsMethodName() const {
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = uint8_t(name[i]);
    if (c >= 0x81 && c <= 0xFE) {
      ++i;  // the second byte of a two-byte character is not looked at
    } else if (c == '@') {
      return true;
    }
  }
  return false;
}

}  // namespace brelvm
