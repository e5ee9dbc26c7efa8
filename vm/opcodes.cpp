/*
 * Turns operand kinds and system call numbers into text, and system call names back into numbers.
 * Both call lookups read one array indexed by call number, where an empty entry marks a number
 * without a name. The returned views point at string literals, so they stay valid for the whole
 * run.
 */
#include "vm/opcodes.h"

namespace brelvm {

namespace {

// Position is the number, so system.Reset is 5. Dropping an entry shifts those after it and still
// compiles, leaving an empty view at the end.
constexpr std::array<std::string_view, kSystemCallCount> kSystemCallNames = {
    "system.Exit",
    "",
    "",
    "",
    "",
    "system.Reset",
    "system.Output",
    "system.MsgBox",
    "system.ResumeSave",
    "system.ResumeLoad",
    "system.ExistFile",
    "system.OpenWeb",
    "system.GetSaveFolderName",
    "system.GetTime",
    "system.GetGameName",
    "system.Error",
    "system.ExistSaveFile",
    "system.IsDebugMode",
    "system.MsgBoxOkCancel",
    "system.GetFuncStackName",
    "system.PumpMessages",
    "system.Sleep",
    "system.ResumeWriteComment",
    "system.ResumeReadComment",
    "system.GroupSave",
    "system.GroupLoad",
    "system.DeleteSaveFile",
    "system.ExistFunc",
    "system.CopySaveFile",
};

}  // namespace

std::string_view OperandKindName(OperandKind kind) {
  switch (kind) {
    case OperandKind::kNone:
      return "none";
    case OperandKind::kInt:
      return "int";
    case OperandKind::kFloat:
      return "float";
    case OperandKind::kCodeOffset:
      return "code offset";
    case OperandKind::kFunction:
      return "function number";
    case OperandKind::kString:
      return "string number";
    case OperandKind::kMessage:
      return "message number";
    case OperandKind::kStruct:
      return "struct number";
    case OperandKind::kLocalSlot:
      return "local slot";
    case OperandKind::kLibrary:
      return "library number";
    case OperandKind::kLibraryFunction:
      return "library function number";
    case OperandKind::kSwitch:
      return "switch number";
    case OperandKind::kSystemCall:
      return "system call number";
    case OperandKind::kDelegateType:
      return "delegate type number";
    case OperandKind::kFileName:
      return "file number";
  }
  // Reached only by a value that is no enumerator, as each enumerator returns above.
  return "?";
}

std::string_view SystemCallName(int32_t number) {
  if (number < 0 || number >= kSystemCallCount) return {};
  return kSystemCallNames[size_t(number)];
}

int32_t FindSystemCall(std::string_view name) {
  // Without this test an empty name would match the blank entry at 1 and return 1.
  if (name.empty()) return -1;
  for (size_t i = 0; i < kSystemCallNames.size(); ++i) {
    if (kSystemCallNames[i] == name) return int32_t(i);
  }
  return -1;
}

}  // namespace brelvm
