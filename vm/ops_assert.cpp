// ASSERT, which asks the player whether the script may go on when a condition is false, and the
// explicit page-reference instructions SP_INC, SP_DEC, SP_INIT and DELETE that compiled code uses
// beside the counting that slots and instructions do by themselves.
//
// The page-reference instructions act on value pages only (strings, arrays, structs, delegates).
// The global page and the local pages belong to the VM itself, which keeps using them while the
// script runs; a script word that names one of them is refused with the instruction's error, so
// no script can free the page under the running call. For the same reason the last reference of
// a struct page on which a method is running is never dropped here.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm::ops {

namespace {

// A page the script may count references of by hand, or null.
CPage* GetValuePage(CPellixVM& vm, int32_t number) {
  CPage* page = vm.Pages().GetPage(number);
  if (page == nullptr) return nullptr;
  if (page->kind != kPageString && page->kind != kPageArray && page->kind != kPageStruct &&
      page->kind != kPageDelegate) {
    return nullptr;
  }
  return page;
}

// True when a method runs on the page: the struct-page stack holds a reference to it, and its
// last reference must not be dropped under the running method.
bool IsRunningStruct(CPellixVM& vm, int32_t number) {
  std::vector<int32_t> stack;
  vm.CopyStructPageStack(stack);
  return std::find(stack.begin(), stack.end(), number) != stack.end();
}

// Drops one reference: the last one frees the page and its contents.
bool DropReference(CPellixVM& vm, int32_t number) {
  CPage* page = GetValuePage(vm, number);
  if (page == nullptr) return false;
  if (page->refCount > 1) {
    --page->refCount;
    return true;
  }
  if (IsRunningStruct(vm, number)) return false;
  return vm.Pages().ReleasePage(number);
}

// SP_DEC and SP_INIT: one reference dropped; SP_INIT lets -1 pass.
bool DecrementPage(CPellixVM& vm, const char* name, bool allow_none) {
  if (!vm.RequireStack(1, name)) return false;
  const int32_t number = vm.PopInt();
  if (allow_none && number == -1) return true;
  if (!DropReference(vm, number)) {
    return vm.InstructionError(
        name, FormatToString(ENGINE_TEXT("ページ%dをデクリメントできません"), number));
  }
  return true;
}

bool DeletePage(CPellixVM& vm, int32_t number) {
  const CPage* page = GetValuePage(vm, number);
  if (page == nullptr || (page->refCount <= 1 && IsRunningStruct(vm, number)) ||
      !vm.Pages().ReleasePage(number)) {
    return vm.InstructionError(
        "DeletePage", FormatToString(ENGINE_TEXT("ページ削除に失敗しました Page = %d"), number));
  }
  return true;
}

}  // namespace

bool ASSERT(CPellixVM& vm) {
  if (!vm.RequireStack(4, "ASSERT")) return false;
  const int32_t line = vm.PopInt();
  const int32_t file_page = vm.PopInt();
  const int32_t expression_page = vm.PopInt();
  const int32_t condition = vm.PopInt();

  const CPage* file = vm.GetPageOfKind(file_page, kPageString);
  if (file == nullptr) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("ページの取得に失敗１:%d：命令コード【 ASSERT 】"), file_page));
  }
  const CPage* expression = vm.GetPageOfKind(expression_page, kPageString);
  if (expression == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("ページの取得に失敗１:%d：命令コード【 ASSERT 】"), expression_page));
  }

  std::string file_text;
  std::string expression_text;
  file->CopyTextTo(file_text);
  expression->CopyTextTo(expression_text);
  std::string message = ENGINE_TEXT("【 ");
  message += file_text;
  message += FormatToString("(%d)", line);
  message += ENGINE_TEXT(" 】\n\n");
  if (vm.IsDebugMode()) {
    message += expression_text;
    message += "\n\n";
  }
  message += ENGINE_TEXT("ＶＭを続行しますか？");

  if (!vm.Pages().ReleasePage(file_page) || !vm.Pages().ReleasePage(expression_page)) {
    return vm.ReportVMError(
        ENGINE_TEXT("存在しない文字列ページを削除しようとしている：命令コード【 ASSERT 】"));
  }
  if (condition != 0) return true;
  if (usernotice::ShowOkCancel(message) == usernotice::IDOK) return true;
  // Cancel: the script stops where it is, without an error dialog of its own.
  vm.RequestStop();
  return false;
}

bool DELETE(CPellixVM& vm) {
  if (!vm.RequireStack(1, "DELETE")) return false;
  const int32_t number = vm.PopInt();
  if (number == -1) return true;
  return DeletePage(vm, number);
}

bool SP_INIT(CPellixVM& vm) {
  return DecrementPage(vm, "SP_INIT", true);
}

bool SP_INC(CPellixVM& vm) {
  if (!vm.RequireStack(1, "SP_INC")) return false;
  const int32_t number = vm.PopInt();
  if (number == -1) return true;
  CPage* page = GetValuePage(vm, number);
  // A count at the top of its range would wrap to a negative count.
  if (page == nullptr || page->refCount == INT32_MAX) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("命令コード【 SP_INC 】\nページ%dをインクリメントできません"), number));
  }
  ++page->refCount;
  return true;
}

bool SP_DEC(CPellixVM& vm) {
  return DecrementPage(vm, "SP_DEC", false);
}

}  // namespace brelvm::ops
