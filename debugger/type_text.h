// The type texts every debugger window shows ("int", "array@string@2", "ref array@bool", a struct
// name), built from a script VM type code, an array rank and a struct name, and the two
// classifiers over type codes (array types, reference types). The variable viewer keeps its own
// family of texts; these are the debugger's.
#pragma once

#include <cstdint>
#include <string>

namespace xvanalysis {

// "@%d" for ranks of 2 and more; empty for 0 and 1.
std::string GetRankSuffix(int32_t rank);
// The text of a type; "???" for a code the debugger does not name.
std::string GetTypeText(int32_t typeCode, const std::string& structName, int32_t rank);

// 14 to 17, 22 to 25, 50 and 52.
bool IsArrayTypeCode(int32_t typeCode);
// 18 to 25, 51 and 52.
bool IsReferenceTypeCode(int32_t typeCode);
// The code a reference code refers to (18 gives 10, 22 gives 14, 51 gives 47, 52 gives 50); any
// other code unchanged.
int32_t DereferencedTypeCode(int32_t typeCode);

// One type as a plain value.
struct CTypeRecord {
  int32_t typeCode = 0;
  int32_t rank = 0;
  std::string structName;

  // GetTypeText with "struct" standing in for an empty struct name.
  std::string GetText() const;
  // A copy whose reference code is replaced by the code it refers to.
  CTypeRecord Dereferenced() const;
  bool IsArray() const { return IsArrayTypeCode(typeCode); }
};

}  // namespace xvanalysis
