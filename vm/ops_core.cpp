// MSG (hand a message text to the script's message function), the marker instructions that must
// never run (FUNC, ENDFUNC, EOF) and CALLSYS, which hands its number to the system functions
// (vm/system_calls.h).
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/opcodes.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"
#include "vm/system_calls.h"

namespace brelvm::ops {

bool MSG(CPellixVM& vm) {
  const int32_t number = int32_t(vm.ReadOperand());
  std::string text;
  if (!vm.Plb().GetMessage(number, text)) {
    return vm.InstructionError(
        "MSG", FormatToString(ENGINE_TEXT("メッセージ番号が範囲外です (%d)"), number));
  }
  return vm.CallMessageFunction(number, vm.Plb().GetMessageCount(), text);
}

bool MarkerError(CPellixVM& vm, const char* name) {
  const int32_t number = int32_t(vm.ReadOperand());
  const std::string_view marker(name);
  if (marker == "EOF") {
    std::string file;
    if (!vm.Plb().GetFileName(number, file)) {
      return vm.ReportVMError(ENGINE_TEXT("ファイルの終端に処理が到達しました"));
    }
    return vm.ReportVMError(FormatToString(ENGINE_TEXT("%sファイルの終端に処理が到達しました"), file));
  }
  const CFunction* function = vm.Plb().GetFunction(number);
  if (marker == "FUNC") {
    if (function == nullptr) return vm.ReportVMError(ENGINE_TEXT("関数の中に処理が突入しました"));
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("%s関数の中に処理が突入しました"), function->name));
  }
  return vm.ReportVMError(FormatToString(ENGINE_TEXT("【 %s 】関数の終端に到達しました"),
                                         function != nullptr ? function->name : std::string()));
}

bool CALLSYS(CPellixVM& vm) {
  return RunSystemCall(vm, int32_t(vm.ReadOperand()));
}

}  // namespace brelvm::ops
