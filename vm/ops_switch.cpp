// The switch instructions: CMD_SWITCH looks an int up in a switch table of the script file,
// CMD_STRSWITCH a temporary string, and each jumps to the matching case, to the default case, or
// nowhere (execution goes on after the instruction, where the compiler put the statement's end).
//
// The table number is an operand and the case offsets come from the file: a number past the
// table list is a VM error, and every jump goes through JumpTo, which refuses an offset outside
// the code.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/engine_text.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm::ops {

namespace {

// Case types the compiler writes into switch tables (not the variable type codes).
constexpr int32_t kIntCases = 2;
constexpr int32_t kStringCases = 4;

const SwitchTable* FindTable(CPellixVM& vm, uint32_t number) {
  if (number >= uint32_t(vm.Plb().GetSwitchCount())) return nullptr;
  return vm.Plb().GetSwitch(int32_t(number));
}

template <class Map, class Key>
std::optional<uint32_t> PickTarget(const SwitchTable& table, const Map& cases, const Key& key) {
  const auto found = cases.find(key);
  if (found != cases.end()) return uint32_t(found->second);
  if (table.defaultOffset != -1) return uint32_t(table.defaultOffset);
  return std::nullopt;
}

}  // namespace

bool CMD_SWITCH(CPellixVM& vm) {
  const uint32_t number = vm.ReadOperand();
  if (!vm.RequireStack(1, "CMD_SWITCH")) return false;
  const int32_t value = vm.PopInt();
  const SwitchTable* table = FindTable(vm, number);
  if (table == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("無効なswitchテーブルです。命令コード【 CMD_SWITCH 】"));
  }
  if (table->caseType != kIntCases) return true;
  const std::optional<uint32_t> target = PickTarget(*table, table->intCases, value);
  if (!target) return true;
  return vm.JumpTo(*target, "CMD_SWITCH");
}

bool CMD_STRSWITCH(CPellixVM& vm) {
  const uint32_t number = vm.ReadOperand();
  if (!vm.RequireStack(1, "CMD_STRSWITCH")) return false;
  const int32_t string_page = vm.PopInt();
  const SwitchTable* table = FindTable(vm, number);
  if (table == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("無効なswitchテーブルです。命令コード【 CMD_STRSWITCH 】"));
  }
  const CPage* page = vm.GetPageOfKind(string_page, kPageString);
  if (page == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("ページの取得に失敗：命令コード【 CMD_STRSWITCH】"));
  }
  std::optional<uint32_t> target;
  if (table->caseType == kStringCases) {
    std::string text;
    page->CopyTextTo(text);
    target = PickTarget(*table, table->stringCases, text);
  }
  // The temporary is released whether or not the switch jumps.
  if (!vm.Pages().ReleasePage(string_page)) {
    return vm.ReportVMError(
        ENGINE_TEXT("存在しない文字列ページを削除しようとしている：命令コード【 STRSWITCH 】"));
  }
  if (!target) return true;
  return vm.JumpTo(*target, "CMD_STRSWITCH");
}

}  // namespace brelvm::ops
