// Type texts of the debugger: one switch over the VM's type codes.
#include "debugger/type_text.h"

#include <cstdio>

namespace xvanalysis {

// Negative ranks also give no suffix. The largest rank needs 12 bytes with its terminator, so the
// buffer cannot truncate.
std::string GetRankSuffix(int32_t rank) {
  if (rank < 2) return {};
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "@%d", int(rank));
  return buffer;
}

// Several codes share one text, so the text cannot be turned back into a code. Rank shows only for
// codes 14 to 17 and 50: code 14 with rank 2 gives "array@int@2", while code 22 with rank 2 gives
// just "ref array@int".
std::string GetTypeText(int32_t typeCode, const std::string& structName, int32_t rank) {
  switch (typeCode) {
    case 0:
      return "void";
    case 2:
    case 10:
      return "int";
    case 3:
    case 11:
      return "float";
    case 4:
    case 12:
      return "string";
    case 5:
    case 13:
    case 63:
      return structName;
    case 14:
      return "array@int" + GetRankSuffix(rank);
    case 15:
      return "array@float" + GetRankSuffix(rank);
    case 16:
      return "array@string" + GetRankSuffix(rank);
    case 17:
      return "array@" + structName + GetRankSuffix(rank);
    case 18:
      return "ref int";
    case 19:
      return "ref float";
    case 20:
      return "ref string";
    case 21:
    case 67:
      return "ref " + structName;
    case 22:
      return "ref array@int";
    case 23:
      return "ref array@float";
    case 24:
      return "ref array@string";
    case 25:
    case 68:
      return "ref array@" + structName;
    case 26:
      return "IMainSystem";
    case 34:
      return "this";
    case 47:
    case 48:
      return "bool";
    case 50:
      return "array@bool" + GetRankSuffix(rank);
    case 51:
      return "ref bool";
    case 52:
      return "ref array@bool";
    case 66:
      return "array@" + structName;
    default:
      return "???";
  }
}

// Codes 22 to 25 and 52 pass this test and IsReferenceTypeCode, so the two are not exclusive.
bool IsArrayTypeCode(int32_t typeCode) {
  return (typeCode >= 14 && typeCode <= 17) || (typeCode >= 22 && typeCode <= 25) ||
         typeCode == 50 || typeCode == 52;
}

// These are exactly the codes DereferencedTypeCode changes; keep both in step.
bool IsReferenceTypeCode(int32_t typeCode) {
  return (typeCode >= 18 && typeCode <= 25) || typeCode == 51 || typeCode == 52;
}

// One step is enough, since no result is itself a reference code: 21 gives 13, 25 gives 17.
int32_t DereferencedTypeCode(int32_t typeCode) {
  if (typeCode >= 18 && typeCode <= 21) return typeCode - 8;
  if (typeCode >= 22 && typeCode <= 25) return typeCode - 8;
  if (typeCode == 51) return 47;
  if (typeCode == 52) return 50;
  return typeCode;
}

std::string CTypeRecord::GetText() const {
  return GetTypeText(typeCode, structName.empty() ? std::string("struct") : structName, rank);
}

// Rank and struct name are kept, so code 22 with rank 2 becomes code 14 and its text regains the
// "@2".
CTypeRecord CTypeRecord::Dereferenced() const {
  CTypeRecord copy = *this;
  copy.typeCode = DereferencedTypeCode(typeCode);
  return copy;
}

}  // namespace xvanalysis
