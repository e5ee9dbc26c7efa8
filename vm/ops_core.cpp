// MSG (hand a message text to the script's message function), the marker instructions that must
// never run (FUNC, ENDFUNC, EOF) and CALLSYS with the system functions that end the program and
// report output (system.Exit, system.Output) and pump window messages (system.PumpMessages).
// The other system functions are not available yet and stop the script with a VM error that names
// them.
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/opcodes.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm::ops {

namespace {

constexpr int32_t kSysExit = 0;
constexpr int32_t kSysOutput = 6;
constexpr int32_t kSysPumpMessages = 20;

bool NotImplemented(CPellixVM& vm, int32_t number) {
  return vm.ReportVMError(
      FormatToString(ENGINE_TEXT("【 CALLSYS 】\n番号%dは実装されてません"), number));
}

}  // namespace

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
  const int32_t number = int32_t(vm.ReadOperand());
  const HostInterfaces& host = vm.Host();
  switch (number) {
    case kSysExit:
      if (!vm.RequireStack(1, "system.Exit")) return false;
      vm.Pop();
      if (host.shutdown != nullptr) host.shutdown->Shutdown();
      vm.RequestStop();
      return true;
    case kSysOutput: {
      if (!vm.RequireStack(1, "system.Output")) return false;
      // The string stays on the stack as the result.
      if (!vm.IsDebugMode()) return true;
      const int32_t page_number = int32_t(vm.Peek());
      const CPage* page = vm.GetPageOfKind(page_number, kPageString);
      if (page == nullptr) {
        return vm.ReportVMError(FormatToString(
            ENGINE_TEXT("ページの取得に失敗１:%d：命令コード【 system.Output 】"), page_number));
      }
      std::string text;
      page->CopyTextTo(text);
      DebugOutput(text);
      return true;
    }
    case kSysPumpMessages:
      if (host.winMsg == nullptr || !host.winMsg->PumpMessages()) vm.SetRunState(CPellixVM::kEnded);
      return true;
    default:
      break;
  }
  if (number < 0 || number >= kSystemCallCount || (number >= 1 && number <= 4)) {
    return NotImplemented(vm, number);
  }
  return vm.InstructionError(std::string(SystemCallName(number)).c_str(),
                             ENGINE_TEXT("このシステム関数はまだ使えません"));
}

}  // namespace brelvm::ops
