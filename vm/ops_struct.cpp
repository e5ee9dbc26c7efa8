// The struct instructions (create a struct page, copy one onto the stack, assign one struct to
// another, drop a temporary) and OBJSWAP, which exchanges the contents of two variables.
//
// The deep copies and the constructor calls are the page manager's; these handlers check every
// page number they pop names a live page of the kind they read, so a stray word is a VM error and
// never a page of another kind read as slots.
#include <string>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm::ops {

namespace {

// A page whose buffer is a row of slots: what the page of a reference pair must be.
CPage* SlotPage(CPellixVM& vm, uint32_t number) {
  return vm.Pages().GetSlotPage(int32_t(number));
}

bool HasSlot(const CPage* page, uint32_t index) {
  return page != nullptr && index < page->GetSlotCount();
}

// The declared type of a slot: an array's element type, a variable's or member's own type; -1
// when the page does not record it.
int32_t SlotType(const CPage& page, uint32_t index) {
  if (page.kind == kPageArray) return page.GetElementType();
  return page.GetSlotType(int32_t(index));
}

}  // namespace

bool SR_POP(CPellixVM& vm) {
  if (!vm.RequireStack(1, "SR_POP")) return false;
  const uint32_t number = vm.Pop();
  if (vm.GetPageOfKind(int32_t(number), kPageStruct) == nullptr ||
      !vm.Pages().ReleasePage(int32_t(number))) {
    return vm.ReportVMError(
        ENGINE_TEXT("存在しない構造体ページを削除しようとしている：命令コード【 SR_POP 】"));
  }
  return true;
}

bool SR_ASSIGN(CPellixVM& vm) {
  if (!vm.RequireStack(3, "SR_ASSIGN")) return false;
  vm.Pop();  // a word the compiler leaves, not used
  const uint32_t src = vm.Pop();
  const uint32_t dst = vm.Pop();
  // AssignStruct refuses pages that are not live struct pages of the same layout.
  if (!vm.Pages().AssignStruct(int32_t(dst), int32_t(src))) {
    return vm.ReportVMError(ENGINE_TEXT("構造体のコピーに失敗しました：命令コード【 SR_ASSIGN 】"));
  }
  // The source stays on the stack, unreleased: it is the value of the assignment.
  vm.Push(src);
  return true;
}

bool SR_REF(CPellixVM& vm) {
  const int32_t struct_number = int32_t(vm.ReadOperand());
  if (!vm.RequireStack(2, "SR_REF")) return false;
  const uint32_t index = vm.Pop();
  const uint32_t number = vm.Pop();
  const CPage* page = SlotPage(vm, number);
  if (page == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("ページの取得に失敗：命令コード【 SR_REF 】"));
  }
  if (!HasSlot(page, index)) {
    return vm.ReportVMError(ENGINE_TEXT("構造体ページ番号の取得に失敗：命令コード【 SR_REF 】"));
  }
  int32_t copy;
  if (!vm.Pages().DuplicateStruct(int32_t(page->Slots()[index]), struct_number, copy)) {
    return vm.ReportVMError(ENGINE_TEXT("構造体のコピー生成に失敗：命令コード【 SR_REF 】"));
  }
  vm.PushInt(copy);
  return true;
}

bool SR_REF2(CPellixVM& vm) {
  const int32_t struct_number = int32_t(vm.ReadOperand());
  if (!vm.RequireStack(1, "SR_REF2")) return false;
  const int32_t number = vm.PopInt();
  int32_t copy;
  if (!vm.Pages().DuplicateStruct(number, struct_number, copy)) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("構造体のコピー生成に失敗：命令コード【 SR_REF2 】\n"
                                   "StructPage = %d, StructNumber = %d"),
                       number, struct_number));
  }
  vm.PushInt(copy);
  return true;
}

bool NEW(CPellixVM& vm) {
  if (!vm.RequireStack(1, "NEW")) return false;
  const int32_t struct_number = vm.PopInt();
  int32_t number;
  if (!vm.Pages().CreateStructPage(struct_number, number, true)) {
    return vm.InstructionError(
        "NEW", FormatToString(ENGINE_TEXT("構造体ページの作成に失敗しました StructNum = %d"),
                              struct_number));
  }
  vm.PushInt(number);
  return true;
}

bool OBJSWAP(CPellixVM& vm) {
  if (!vm.RequireStack(5, "OBJSWAP")) return false;
  const int32_t type = vm.PopInt();
  const uint32_t index2 = vm.Pop();
  const uint32_t page2 = vm.Pop();
  const uint32_t index1 = vm.Pop();
  const uint32_t page1 = vm.Pop();

  const std::string& read_failed = ENGINE_TEXT("データ取得に失敗しました\nPage = %d, Index = %d");
  CPage* first = SlotPage(vm, page1);
  if (!HasSlot(first, index1)) {
    return vm.InstructionError("OBJSWAP",
                               FormatToString(read_failed, int32_t(page1), int32_t(index1)));
  }
  CPage* second = SlotPage(vm, page2);
  if (!HasSlot(second, index2)) {
    return vm.InstructionError("OBJSWAP",
                               FormatToString(read_failed, int32_t(page2), int32_t(index2)));
  }
  const uint32_t word1 = first->Slots()[index1];
  const uint32_t word2 = second->Slots()[index2];

  const std::string& swap_failed =
      ENGINE_TEXT("メモリイメージのスワップに失敗しました\nPage = %d, %d");
  switch (type) {
    case kTypeInt:
    case kTypeFloat:
    case kTypeBool: {
      // Exchanging plain words into a slot that holds a page number would lose that page or
      // leave two owners of it; such a slot cannot be written as a plain value.
      const std::string& write_failed =
          ENGINE_TEXT("データ設定に失敗しました\nPage = %d, Index = %d");
      if (IsPageValuedType(SlotType(*first, index1))) {
        return vm.InstructionError("OBJSWAP",
                                   FormatToString(write_failed, int32_t(page1), int32_t(index1)));
      }
      if (IsPageValuedType(SlotType(*second, index2))) {
        return vm.InstructionError("OBJSWAP",
                                   FormatToString(write_failed, int32_t(page2), int32_t(index2)));
      }
      first->Slots()[index1] = word2;
      second->Slots()[index2] = word1;
      return true;
    }
    case kTypeString:
    case kTypeStruct: {
      // Both slots must name pages of the kind the type says; the page manager swaps only pages
      // of one kind (and, for structs, of one struct type).
      const uint32_t kind = type == kTypeString ? kPageString : kPageStruct;
      if (vm.GetPageOfKind(int32_t(word1), kind) == nullptr ||
          vm.GetPageOfKind(int32_t(word2), kind) == nullptr ||
          !vm.Pages().SwapPageData(int32_t(word1), int32_t(word2))) {
        return vm.InstructionError("OBJSWAP",
                                   FormatToString(swap_failed, int32_t(word1), int32_t(word2)));
      }
      return true;
    }
    case kTypeArrayInt:
    case kTypeArrayFloat:
    case kTypeArrayString:
    case kTypeArrayStruct:
    case kTypeArrayBool: {
      // Arrays of one element type (and struct type) only: each variable keeps holding an array of
      // its own type.
      const CPage* array1 = vm.GetPageOfKind(int32_t(word1), kPageArray);
      const CPage* array2 = vm.GetPageOfKind(int32_t(word2), kPageArray);
      if (array1 == nullptr || array2 == nullptr ||
          ElementTypeOf(array1->arrayType) != ElementTypeOf(array2->arrayType) ||
          array1->structType != array2->structType ||
          !vm.Pages().SwapArrays(int32_t(word1), int32_t(word2))) {
        return vm.InstructionError("OBJSWAP",
                                   FormatToString(swap_failed, int32_t(word1), int32_t(word2)));
      }
      return true;
    }
    default:
      return vm.InstructionError("OBJSWAP", ENGINE_TEXT("未対応の型です"));
  }
}

}  // namespace brelvm::ops
