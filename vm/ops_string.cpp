// The string instructions: create, combine, compare, measure, cut and edit the texts of string
// pages. Two kinds of operand occur: temporaries that belong to the value stack (the instruction
// that consumes one releases it) and the pages of string variables (changed in place, never
// released here).
//
// Every page number popped here is checked to name a live page of the kind the instruction reads
// (a string page, or a slot page for a reference pair) before anything touches its buffer, so a
// stray word or a page of another kind is a VM error and never a read of another page's bytes as
// text.
#include <cstring>
#include <string>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/opcodes.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"
#include "vm/pop_string.h"
#include "vm/value_format.h"

namespace brelvm::ops {

namespace {

bool IsLeadByte(uint8_t byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

// Width of the character at `position`: two bytes for a lead byte that is not the last byte of
// the text, else one, so no walk passes the terminator.
size_t CharWidth(const std::string& text, size_t position) {
  return IsLeadByte(uint8_t(text[position])) && position + 1 < text.size() ? 2 : 1;
}

CPage* StringPage(CPellixVM& vm, uint32_t number) {
  return vm.GetPageOfKind(int32_t(number), kPageString);
}

// A page whose buffer is a row of slots (variables, members, elements): what the page of a
// reference pair must be.
CPage* SlotPage(CPellixVM& vm, uint32_t number) {
  return vm.Pages().GetSlotPage(int32_t(number));
}

bool HasSlot(const CPage* page, uint32_t index) {
  return page != nullptr && index < page->GetSlotCount();
}

std::string TextOf(const CPage& page) {
  std::string text;
  page.CopyTextTo(text);
  return text;
}

// Releases a temporary string page; false when the number names no live string page.
bool ReleaseString(CPellixVM& vm, uint32_t number) {
  return StringPage(vm, number) != nullptr && vm.Pages().ReleasePage(int32_t(number));
}

bool PushNewString(CPellixVM& vm, const std::string& text) {
  int32_t number;
  if (!vm.Pages().CreateStringPage(text.c_str(), number)) return false;
  vm.PushInt(number);
  return true;
}

const std::string& ReleaseFailedText() {
  return ENGINE_TEXT("存在しない文字列ページを削除しようとしている");
}

const std::string& PageFetchFailedText() {
  return ENGINE_TEXT("関数ページの取得に失敗%d");
}

bool Equality(CPellixVM& vm, const char* name, bool equal_result) {
  if (!vm.RequireStack(2, name)) return false;
  const uint32_t b = vm.Pop();
  const uint32_t a = vm.Pop();
  const CPage* right = StringPage(vm, b);
  if (right == nullptr) return vm.InstructionError(name, FormatToString(PageFetchFailedText(), b));
  const CPage* left = StringPage(vm, a);
  if (left == nullptr) return vm.InstructionError(name, FormatToString(PageFetchFailedText(), a));
  const bool equal = TextOf(*left) == TextOf(*right);
  vm.PushInt(equal == equal_result ? 1 : 0);
  // A failed release of a compared temporary is not reported.
  vm.Pages().ReleasePage(int32_t(a));
  vm.Pages().ReleasePage(int32_t(b));
  return true;
}

enum class Order { kLess, kGreater, kLessEqual, kGreaterEqual };

bool Ordering(CPellixVM& vm, const char* name, Order order) {
  if (!vm.RequireStack(2, name)) return false;
  std::string b, a;
  if (!PopString(vm, b, name) || !PopString(vm, a, name)) return false;
  // Byte by byte as unsigned values; a two-byte character orders by its bytes.
  const int compared = std::strcmp(a.c_str(), b.c_str());
  bool result = false;
  switch (order) {
    case Order::kLess:
      result = compared < 0;
      break;
    case Order::kGreater:
      result = compared > 0;
      break;
    case Order::kLessEqual:
      result = compared <= 0;
      break;
    case Order::kGreaterEqual:
      result = compared >= 0;
      break;
  }
  vm.PushInt(result ? 1 : 0);
  return true;
}

// The string page named by a reference pair (page, slot index) on the stack.
const CPage* ReferencedString(CPellixVM& vm, const char* name) {
  const uint32_t index = vm.Pop();
  const uint32_t number = vm.Pop();
  const CPage* page = SlotPage(vm, number);
  if (!HasSlot(page, index)) {
    vm.InstructionError(name, FormatToString(ENGINE_TEXT("文字列ページ番号の取得に失敗しました\n"
                                                         "Page = %d, Index = %d"),
                                             int32_t(number), int32_t(index)));
    return nullptr;
  }
  const uint32_t text_page = page->Slots()[index];
  const CPage* text = StringPage(vm, text_page);
  if (text == nullptr) {
    vm.InstructionError(name, FormatToString(ENGINE_TEXT("文字列ページ[%d]の取得に失敗しました"),
                                             int32_t(text_page)));
  }
  return text;
}

bool ReferencedLength(CPellixVM& vm, const char* name, bool in_bytes) {
  if (!vm.RequireStack(2, name)) return false;
  const CPage* text = ReferencedString(vm, name);
  if (text == nullptr) return false;
  vm.PushInt(in_bytes ? int32_t(text->GetTextLength()) : text->GetCharCount());
  return true;
}

bool TemporaryLength(CPellixVM& vm, const char* name, bool in_bytes) {
  if (!vm.RequireStack(1, name)) return false;
  const uint32_t number = vm.Pop();
  const CPage* text = StringPage(vm, number);
  if (text == nullptr) {
    return vm.InstructionError(
        name, FormatToString(ENGINE_TEXT("文字列ページ[%d]の取得に失敗しました"), int32_t(number)));
  }
  vm.PushInt(in_bytes ? int32_t(text->GetTextLength()) : text->GetCharCount());
  if (!vm.Pages().ReleasePage(int32_t(number))) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("%s：命令コード【 %s 】"), ReleaseFailedText(), name));
  }
  return true;
}

// The string variable's page popped by the in-place edits; reports the edit's failure text.
CPage* EditedString(CPellixVM& vm, const char* name) {
  const uint32_t number = vm.Pop();
  CPage* page = StringPage(vm, number);
  if (page == nullptr) {
    vm.InstructionError(name,
                        FormatToString(ENGINE_TEXT("文字列ページの取得に失敗しました\nPage = %d"),
                                       int32_t(number)));
  }
  return page;
}

}  // namespace

bool PopString(CPellixVM& vm, std::string& out, const char* instruction_name) {
  if (!vm.RequireStack(1, instruction_name)) return false;
  const uint32_t number = vm.Pop();
  const CPage* page = StringPage(vm, number);
  if (page == nullptr) {
    return vm.InstructionError(instruction_name,
                               FormatToString(PageFetchFailedText(), int32_t(number)));
  }
  page->CopyTextTo(out);
  if (!vm.Pages().ReleasePage(int32_t(number))) {
    return vm.InstructionError(instruction_name, ReleaseFailedText());
  }
  return true;
}

bool S_PUSH(CPellixVM& vm) {
  const uint32_t n = vm.ReadOperand();
  const char* text = vm.Plb().GetString(int32_t(n));
  if (text == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("存在しない文字列データ%d：命令コード【 S_PUSH 】"), int32_t(n)));
  }
  int32_t number;
  if (!vm.Pages().CreateStringPage(text, number)) {
    return vm.ReportVMError(ENGINE_TEXT("文字列ページの生成に失敗：命令コード【 S_PUSH 】"));
  }
  vm.PushInt(number);
  return true;
}

bool S_POP(CPellixVM& vm) {
  if (!vm.RequireStack(1, "S_POP")) return false;
  if (!ReleaseString(vm, vm.Pop())) {
    return vm.ReportVMError(
        ENGINE_TEXT("存在しない文字列ページを削除しようとしている：命令コード【 S_POP 】"));
  }
  return true;
}

bool S_ADD(CPellixVM& vm) {
  if (!vm.RequireStack(2, "S_ADD")) return false;
  const uint32_t b = vm.Pop();
  const uint32_t a = vm.Pop();
  const CPage* left = StringPage(vm, a);
  if (left == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("ページの取得に失敗１：命令コード【 S_ADD 】"));
  }
  const CPage* right = StringPage(vm, b);
  if (right == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("ページの取得に失敗２：命令コード【 S_ADD 】"));
  }
  const std::string joined = TextOf(*left) + TextOf(*right);
  if (!vm.Pages().ReleasePage(int32_t(b))) {
    return vm.ReportVMError(
        ENGINE_TEXT("存在しない文字列ページを削除しようとしている：命令コード【 S_ADD 】"));
  }
  // The left page is looked up again: when both words named the same page, the release above
  // may have freed it.
  CPage* result = StringPage(vm, a);
  if (result == nullptr || !result->AssignText(joined.c_str())) {
    return vm.ReportVMError(ENGINE_TEXT("代入エラー：命令コード【 S_ADD 】"));
  }
  vm.Push(a);
  return true;
}

bool S_ASSIGN(CPellixVM& vm) {
  if (!vm.RequireStack(2, "S_ASSIGN")) return false;
  const uint32_t src = vm.Pop();
  const uint32_t dst = vm.Pop();
  const CPage* source = StringPage(vm, src);
  if (source == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("ページの取得に失敗２：命令コード【  S_ASSIGN 】"));
  }
  CPage* target = StringPage(vm, dst);
  if (target == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("ページの取得に失敗１:%d：命令コード【  S_ASSIGN 】"), int32_t(dst)));
  }
  if (!target->AssignString(*source)) {
    return vm.InstructionError("S_ASSIGN", ENGINE_TEXT("copyStringに失敗しました"));
  }
  // The source stays on the stack, unreleased: it is the value of the assignment.
  vm.Push(src);
  return true;
}

bool S_PLUSA2(CPellixVM& vm) {
  if (!vm.RequireStack(2, "S_PLUSA2")) return false;
  const uint32_t b = vm.Pop();
  const uint32_t a = vm.Pop();
  const CPage* added = StringPage(vm, b);
  if (added == nullptr) {
    return vm.InstructionError("S_PLUSA2", FormatToString(PageFetchFailedText(), int32_t(b)));
  }
  CPage* target = StringPage(vm, a);
  if (target == nullptr) {
    return vm.InstructionError("S_PLUSA2", FormatToString(PageFetchFailedText(), int32_t(a)));
  }
  if (!target->AppendString(*added)) {
    return vm.InstructionError("S_PLUSA2", ENGINE_TEXT("copyStringに失敗しました"));
  }
  // `s += x;` compiles to S_PLUSA2 and S_POP: the copy of the new text would be made only to be
  // released by the next instruction, which makes appending in a loop quadratic in the text's
  // length. While running freely the two are done as one; under the debugger's stepping each
  // instruction still runs on its own.
  const uint32_t next = vm.CodeOffset();
  if (vm.runState() == CPellixVM::kRunning && next + 2 <= vm.CodeSize()) {
    uint16_t opcode = 0;
    std::memcpy(&opcode, vm.CodeBase() + next, 2);
    if (opcode == uint16_t(Op::kS_POP)) {
      if (!vm.Pages().ReleasePage(int32_t(b))) {
        return vm.InstructionError("S_PLUSA2", ReleaseFailedText());
      }
      vm.SetCodeOffset(next + 2);
      return true;
    }
  }
  if (!PushNewString(vm, TextOf(*target))) {
    return vm.InstructionError("S_PLUSA2",
                               ENGINE_TEXT("一時文字列オブジェクトの生成に失敗しました"));
  }
  if (!vm.Pages().ReleasePage(int32_t(b))) {
    return vm.InstructionError("S_PLUSA2", ReleaseFailedText());
  }
  return true;
}

bool S_REF(CPellixVM& vm) {
  if (!vm.RequireStack(2, "S_REF")) return false;
  const uint32_t index = vm.Pop();
  const uint32_t number = vm.Pop();
  const CPage* page = SlotPage(vm, number);
  if (page == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("関数ページの取得に失敗１　%d：命令コード【 S_REF 】"), int32_t(number)));
  }
  if (!HasSlot(page, index)) {
    return vm.InstructionError(
        "S_REF", FormatToString(ENGINE_TEXT("string配列範囲外エラー\nPage = %d, Index = %d"),
                                int32_t(number), int32_t(index)));
  }
  const uint32_t text_page = page->Slots()[index];
  const CPage* text = StringPage(vm, text_page);
  if (text == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("関数ページの取得に失敗２　%d：命令コード【 S_REF 】"), int32_t(text_page)));
  }
  if (!PushNewString(vm, TextOf(*text))) {
    return vm.ReportVMError(ENGINE_TEXT("文字列ページの生成に失敗：命令コード【 S_REF 】"));
  }
  return true;
}

bool S_EQ(CPellixVM& vm) {
  return Equality(vm, "S_EQ", true);
}

bool S_NE(CPellixVM& vm) {
  return Equality(vm, "S_NE", false);
}

bool S_LT(CPellixVM& vm) {
  return Ordering(vm, "S_LT", Order::kLess);
}

bool S_GT(CPellixVM& vm) {
  return Ordering(vm, "S_GT", Order::kGreater);
}

bool S_LTE(CPellixVM& vm) {
  return Ordering(vm, "S_LTE", Order::kLessEqual);
}

bool S_GTE(CPellixVM& vm) {
  return Ordering(vm, "S_GTE", Order::kGreaterEqual);
}

bool S_LENGTH(CPellixVM& vm) {
  return ReferencedLength(vm, "S_LENGTH", false);
}

bool S_LENGTHBYTE(CPellixVM& vm) {
  return ReferencedLength(vm, "S_LENGTHBYTE", true);
}

bool S_LENGTH2(CPellixVM& vm) {
  return TemporaryLength(vm, "S_LENGTH2", false);
}

bool S_LENGTHBYTE2(CPellixVM& vm) {
  return TemporaryLength(vm, "S_LENGTHBYTE2", true);
}

bool S_EMPTY(CPellixVM& vm) {
  if (!vm.RequireStack(1, "S_EMPTY")) return false;
  const uint32_t number = vm.Pop();
  const CPage* page = StringPage(vm, number);
  if (page == nullptr) {
    return vm.InstructionError("S_EMPTY", FormatToString(PageFetchFailedText(), int32_t(number)));
  }
  // A page without a buffer is not reported as empty.
  vm.PushInt(page->GetText() != nullptr && page->GetTextLength() == 0 ? 1 : 0);
  if (!vm.Pages().ReleasePage(int32_t(number))) {
    return vm.InstructionError("S_EMPTY", ReleaseFailedText());
  }
  return true;
}

bool S_FIND(CPellixVM& vm) {
  if (!vm.RequireStack(2, "S_FIND")) return false;
  std::string needle, haystack;
  if (!PopString(vm, needle, "S_FIND") || !PopString(vm, haystack, "S_FIND")) return false;
  // Matches count only at character boundaries.
  int32_t index = 0;
  for (size_t position = 0; position < haystack.size(); position += CharWidth(haystack, position)) {
    if (haystack.compare(position, needle.size(), needle) == 0 &&
        position + needle.size() <= haystack.size()) {
      vm.PushInt(index);
      return true;
    }
    ++index;
  }
  vm.PushInt(-1);
  return true;
}

bool S_GETPART(CPellixVM& vm) {
  if (!vm.RequireStack(3, "S_GETPART")) return false;
  const int32_t count = vm.PopInt();
  int32_t start = vm.PopInt();
  const uint32_t number = vm.Pop();
  const CPage* page = StringPage(vm, number);
  if (page == nullptr) {
    return vm.InstructionError("S_GETPART", FormatToString(PageFetchFailedText(), int32_t(number)));
  }
  if (start < 0) start = 0;
  if (!PushNewString(vm, page->GetSubstring(start, count))) {
    return vm.InstructionError("S_GETPART", ENGINE_TEXT("文字列ページの生成に失敗"));
  }
  if (!vm.Pages().ReleasePage(int32_t(number))) {
    return vm.InstructionError("S_GETPART", ReleaseFailedText());
  }
  return true;
}

bool S_MOD(CPellixVM& vm) {
  if (!vm.RequireStack(1, "S_MOD")) return false;
  // The compiler's own codes for this instruction, not the variable type codes.
  constexpr int32_t kFormatInt = 2, kFormatFloat = 3, kFormatString = 4, kFormatBool = 48;
  const int32_t type = vm.PopInt();
  if (type != kFormatInt && type != kFormatFloat && type != kFormatString && type != kFormatBool) {
    return vm.InstructionError("S_MOD", ENGINE_TEXT("未対応の型が現れました"));
  }
  if (!vm.RequireStack(2, "S_MOD")) return false;
  std::string format, result;
  if (type == kFormatString) {
    std::string value;
    if (!PopString(vm, value, "S_MOD") || !PopString(vm, format, "S_MOD")) return false;
    if (!FormatStringArgument(format.c_str(), value.c_str(), result)) {
      return vm.InstructionError("S_MOD", ENGINE_TEXT("文字列の出力変換演算に失敗しました"));
    }
  } else if (type == kFormatFloat) {
    const float value = vm.PopFloat();
    if (!PopString(vm, format, "S_MOD")) return false;
    if (!FormatFloatArgument(format.c_str(), value, result)) {
      return vm.InstructionError("S_MOD", ENGINE_TEXT("float値の出力変換演算に失敗しました"));
    }
  } else {
    const int32_t value = vm.PopInt();
    if (!PopString(vm, format, "S_MOD")) return false;
    if (!FormatIntArgument(format.c_str(), value, result)) {
      return vm.InstructionError("S_MOD", type == kFormatBool
                                              ? ENGINE_TEXT("bool値の出力変換演算に失敗しました")
                                              : ENGINE_TEXT("int値の出力変換演算に失敗しました"));
    }
  }
  if (!PushNewString(vm, result)) {
    return vm.InstructionError("S_MOD", ENGINE_TEXT("文字列ページの作成に失敗"));
  }
  return true;
}

bool C_REF(CPellixVM& vm) {
  if (!vm.RequireStack(2, "C_REF")) return false;
  const int32_t index = vm.PopInt();
  const CPage* page = StringPage(vm, vm.Pop());
  if (page == nullptr) return vm.ReportVMError(ENGINE_TEXT("ページエラー：命令コード【 C_REF 】"));
  vm.PushInt(page->GetChar(index));
  return true;
}

bool C_ASSIGN(CPellixVM& vm) {
  if (!vm.RequireStack(3, "C_ASSIGN")) return false;
  const int32_t code = vm.PopInt();
  const int32_t index = vm.PopInt();
  CPage* page = StringPage(vm, vm.Pop());
  if (page == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("ページエラー：命令コード【 C_ASSIGN 】"));
  }
  if (!page->SetChar(code, index))
    return vm.InstructionError("C_ASSIGN", ENGINE_TEXT("copyStringに失敗しました"));
  vm.PushInt(code);
  return true;
}

bool S_PUSHBACK2(CPellixVM& vm) {
  if (!vm.RequireStack(2, "S_PUSHBACK2")) return false;
  const int32_t code = vm.PopInt();
  CPage* page = EditedString(vm, "S_PUSHBACK2");
  if (page == nullptr) return false;
  // The character's bytes as a zero-terminated text: a zero low byte appends nothing.
  const char bytes[3] = {char(code & 0xFF), code > 255 ? char((code >> 8) & 0xFF) : '\0', '\0'};
  const std::string text = TextOf(*page) + bytes;
  if (!page->AssignText(text.c_str())) {
    return vm.InstructionError("S_PUSHBACK2", ENGINE_TEXT("文字列データ設定に失敗しました"));
  }
  return true;
}

bool S_POPBACK2(CPellixVM& vm) {
  if (!vm.RequireStack(1, "S_POPBACK2")) return false;
  CPage* page = EditedString(vm, "S_POPBACK2");
  if (page == nullptr) return false;
  std::string text = TextOf(*page);
  size_t last = 0;
  for (size_t position = 0; position < text.size(); position += CharWidth(text, position)) {
    last = position;
  }
  text.resize(last);
  if (!page->AssignText(text.c_str())) {
    return vm.InstructionError("S_POPBACK2", ENGINE_TEXT("文字列データ設定に失敗しました"));
  }
  return true;
}

bool S_ERASE2(CPellixVM& vm) {
  if (!vm.RequireStack(3, "S_ERASE2")) return false;
  vm.Pop();  // a word the compiler leaves, not used
  const int32_t index = vm.PopInt();
  CPage* page = EditedString(vm, "S_ERASE2");
  if (page == nullptr) return false;
  page->EraseChar(index);
  return true;
}

}  // namespace brelvm::ops
