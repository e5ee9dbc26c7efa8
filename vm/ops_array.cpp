// Array instructions: allocate, resize, free, measure, copy, fill, duplicate and edit arrays. The
// searching and sorting instructions are in ops_array_sort.cpp.
//
// Nearly every instruction reaches its array through the variable that holds it: a reference
// pair on the stack (the page holding the variable, then the slot index). Both the variable's page
// and the array page in the slot are checked for their kind before use, so a stale or forged page
// number is a VM error and never a read past a buffer. Element counts of one array stay below
// CPage::kMaxElements, so counts plus one and clamped positions fit an i32.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/detail/array_access.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm::ops {

namespace array_detail {

CPage* GetSlotPage(CPellixVM& vm, int32_t number) {
  return vm.Pages().GetSlotPage(number);
}

CPage* FindVariableArray(CPellixVM& vm, int32_t page, int32_t index,
                         const ArrayLookupTexts& texts, int32_t& array_number) {
  auto fail = [&](const std::string& text) -> CPage* {
    if (texts.name != nullptr) {
      vm.InstructionError(texts.name, text);
    } else {
      vm.ReportVMError(text);
    }
    return nullptr;
  };
  const CPage* variable_page = GetSlotPage(vm, page);
  if (variable_page == nullptr) return fail(texts.noPage);
  uint32_t word = 0;
  if (!variable_page->GetSlot(index, word)) return fail(texts.noSlot);
  CPage* array = vm.GetPageOfKind(int32_t(word), kPageArray);
  if (array == nullptr) return fail(texts.noArray);
  array_number = int32_t(word);
  return array;
}

CPage* GetArrayByReference(CPellixVM& vm, int32_t page, int32_t index, const char* name,
                           int32_t& array_number) {
  return FindVariableArray(vm, page, index,
                           {name, ENGINE_TEXT("ページの取得に失敗"),
                            ENGINE_TEXT("配列ページ番号の取得に失敗"),
                            ENGINE_TEXT("配列ページの取得に失敗しました")},
                           array_number);
}

int32_t PlainArrayType(int32_t type) {
  switch (type) {
    case kTypeRefArrayInt:
      return kTypeArrayInt;
    case kTypeRefArrayFloat:
      return kTypeArrayFloat;
    case kTypeRefArrayString:
      return kTypeArrayString;
    case kTypeRefArrayStruct:
      return kTypeArrayStruct;
    case kTypeRefArrayBool:
      return kTypeArrayBool;
    case kTypeRefArrayDelegate:
      return kTypeArrayDelegate;
    default:
      return type;
  }
}

CPageHold::CPageHold(CPageManager& pages, int32_t number)
    : pages_(pages), page_(pages.GetPage(number)), number_(number) {
  if (page_ != nullptr) ++page_->refCount;
}

CPageHold::~CPageHold() {
  // Our reference kept the number from being freed, so it still names the same page.
  if (page_ != nullptr && pages_.GetPage(number_) == page_) pages_.ReleasePage(number_);
}

}  // namespace array_detail

using namespace array_detail;

namespace {

// The array page held by slot `index` of a slot page. `slot_ok` tells whether the slot could be
// read; the result is null when it could not, or when the slot names no live array page.
CPage* ReadArraySlot(CPellixVM& vm, int32_t page, int32_t index, bool& slot_ok,
                     int32_t& array_number) {
  slot_ok = false;
  const CPage* variable_page = GetSlotPage(vm, page);
  uint32_t word = 0;
  if (variable_page == nullptr || !variable_page->GetSlot(index, word)) return nullptr;
  slot_ok = true;
  array_number = int32_t(word);
  return vm.GetPageOfKind(array_number, kPageArray);
}

}  // namespace

// Most dimensions an A_ALLOC may give: arrays have at most four.
constexpr int32_t kMaxAllocRank = 4;

bool A_ALLOC(CPellixVM& vm) {
  if (!vm.RequireStack(1, "A_ALLOC")) return false;
  const int32_t rank = vm.PopInt();
  // The rank counts the words below it: one outside 0..4 would pop lengths that are not there
  // (or the reference pair itself), so it is refused before anything else is popped.
  if (rank < 0 || rank > kMaxAllocRank) {
    return vm.InstructionError(
        "A_ALLOC", FormatToString(ENGINE_TEXT("配列の次元数が不正です\nRank = %d"), rank));
  }
  if (!vm.RequireStack(uint32_t(rank) + 2, "A_ALLOC")) return false;
  // The top length is the innermost; Alloc wants the innermost first.
  std::vector<int32_t> lengths(size_t(rank), 0);
  for (int32_t i = 0; i < rank; ++i) lengths[size_t(i)] = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();

  bool slot_ok = false;
  int32_t array_number = -1;
  CPage* array = ReadArraySlot(vm, page, index, slot_ok, array_number);
  if (!slot_ok) {
    return vm.InstructionError(
        "A_ALLOC",
        FormatToString(ENGINE_TEXT("配列ページ番号の取得に失敗しました\nPage = %d, Index = %d"),
                       page, index));
  }
  if (array == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("array.Alloc()\n配列ページの取得に失敗しました"));
  }
  // Destructors and constructors of struct elements run script code; hold the page meanwhile.
  CPageHold hold(vm.Pages(), array_number);
  if (array->allocated) {
    if (!array->Free()) {
      return vm.InstructionError("A_ALLOC", ENGINE_TEXT("配列の解放に失敗しました"));
    }
    array = vm.GetPageOfKind(array_number, kPageArray);
    if (array == nullptr || array->allocated) {
      return vm.InstructionError("A_ALLOC", ENGINE_TEXT("配列の解放に失敗しました"));
    }
  }
  if (!array->Alloc(rank, lengths, true)) {
    return vm.ReportVMError(ENGINE_TEXT("配列確保に失敗しました：命令コード【 A_ALLOC 】"));
  }
  return true;
}

bool A_REALLOC(CPellixVM& vm) {
  static constexpr const char* kName = "A_REALLOC";
  if (!vm.RequireStack(1, kName)) return false;
  const int32_t rank = vm.PopInt();
  if (rank != 1) {
    return vm.ReportVMError(ENGINE_TEXT("この命令は一次元のみ使用可能です【 A_REALLOC 】"));
  }
  if (!vm.RequireStack(3, kName)) return false;
  const int32_t length = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  bool slot_ok = false;
  int32_t array_number = -1;
  const CPage* array = ReadArraySlot(vm, page, index, slot_ok, array_number);
  if (!slot_ok) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ページ番号の取得に失敗：命令コード【 %s 】"), kName));
  }
  if (array == nullptr) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ページの取得に失敗：命令コード【 %s 】"), kName));
  }
  if (!vm.Pages().ResizeArray(array_number, length)) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列再確保に失敗しました：命令コード【 %s 】"), kName));
  }
  return true;
}

bool A_FREE(CPellixVM& vm) {
  if (!vm.RequireStack(2, "A_FREE")) return false;
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  bool slot_ok = false;
  int32_t array_number = -1;
  CPage* array = ReadArraySlot(vm, page, index, slot_ok, array_number);
  if (!slot_ok) {
    return vm.InstructionError(
        "A_FREE",
        FormatToString(ENGINE_TEXT("配列ページ番号の取得に失敗しました\nPage = %d, Index = %d"),
                       page, index));
  }
  if (array == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("配列ページの取得に失敗：命令コード【 A_FREE 】"));
  }
  if (!array->allocated) return true;
  CPageHold hold(vm.Pages(), array_number);
  if (!array->Free()) {
    return vm.InstructionError(
        "A_FREE", FormatToString(ENGINE_TEXT("配列削除に失敗しました\nPage = %d"), array_number));
  }
  return true;
}

bool A_NUMOF(CPellixVM& vm) {
  if (!vm.RequireStack(3, "A_NUMOF")) return false;
  const int32_t dimension = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  const CPage* variable_page = GetSlotPage(vm, page);
  uint32_t word = 0;
  if (variable_page == nullptr || !variable_page->GetSlot(index, word)) {
    return vm.InstructionError("A_NUMOF", ENGINE_TEXT("配列ページの取得に失敗しました"));
  }
  if (word == kNoPage) {
    return vm.InstructionError("A_NUMOF",
                               ENGINE_TEXT("NULL配列オブジェクトに対してNumof関数が呼ばれました"));
  }
  const CPage* array = vm.GetPageOfKind(int32_t(word), kPageArray);
  if (array == nullptr) {
    return vm.InstructionError("A_NUMOF", ENGINE_TEXT("配列ページの取得に失敗しました"));
  }
  int32_t length = 0;
  if (!array->GetLength(dimension, length)) {
    return vm.InstructionError("A_NUMOF", ENGINE_TEXT("配列要素の取得に失敗しました"));
  }
  vm.PushInt(length);
  return true;
}

bool A_COPY(CPellixVM& vm) {
  if (!vm.RequireStack(6, "A_COPY")) return false;
  const int32_t count = vm.PopInt();
  const int32_t source_start = vm.PopInt();
  const int32_t source_number = vm.PopInt();
  const int32_t destination_start = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t destination_number = -1;
  const CPage* destination = FindVariableArray(
      vm, page, index,
      {nullptr, ENGINE_TEXT("ページの取得に失敗１：命令コード【 A_COPY 】"),
       ENGINE_TEXT("配列ページ番号の取得に失敗１：命令コード【 A_COPY 】"),
       ENGINE_TEXT("配列ページの取得に失敗２：命令コード【 A_COPY 】")},
      destination_number);
  if (destination == nullptr) return false;
  const CPage* source = vm.GetPageOfKind(source_number, kPageArray);
  if (source == nullptr) {
    return vm.ReportVMError(ENGINE_TEXT("配列ページの取得に失敗３：命令コード【 A_COPY 】"));
  }
  // Words of one element type only: a string array filled from an int array would take ints for
  // page numbers, and structs of another type have other members.
  const int32_t destination_type = PlainArrayType(destination->arrayType);
  bool ok = destination_type == PlainArrayType(source->arrayType) &&
            (destination_type != kTypeArrayStruct || destination->structType == source->structType);
  int32_t copied = count;
  if (ok) {
    // Struct assignments may run destructors: keep both pages while they do.
    CPageHold hold_destination(vm.Pages(), destination_number);
    CPageHold hold_source(vm.Pages(), source_number);
    ok = vm.Pages().CopyArrayRange(destination_number, source_number, source_start,
                                   destination_start, copied);
  }
  if (!ok) {
    const CPage* d = vm.GetPageOfKind(destination_number, kPageArray);
    const CPage* s = vm.GetPageOfKind(source_number, kPageArray);
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("配列のコピーに失敗：命令コード【 A_COPY 】\nSrcIndex = %d, DestIndex = %d, "
                    "Length = %d\nDestLength = %d, SrcLength = %d"),
        source_start, destination_start, count, d ? d->GetElementCount() : 0,
        s ? s->GetElementCount() : 0));
  }
  vm.PushInt(copied);
  return true;
}

bool A_FILL(CPellixVM& vm) {
  if (!vm.RequireStack(5, "A_FILL")) return false;
  const uint32_t value = vm.Pop();
  const int32_t count = vm.PopInt();
  const int32_t start = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  const CPage* array = FindVariableArray(
      vm, page, index,
      {nullptr, ENGINE_TEXT("ページの取得に失敗１：命令コード【 A_FILL 】"),
       ENGINE_TEXT("配列ページ番号の取得に失敗：命令コード【 A_FILL 】"),
       ENGINE_TEXT("関数ページの取得に失敗２：命令コード【 A_FILL 】")},
      array_number);
  if (array == nullptr) return false;
  const int32_t type = PlainArrayType(array->arrayType);
  int32_t filled = count;
  bool ok;
  {
    CPageHold hold(vm.Pages(), array_number);
    ok = vm.Pages().FillArray(array_number, start, filled, value);
  }
  if (!ok) return vm.ReportVMError(ENGINE_TEXT("配列のＦＩＬＬに失敗：命令コード【 A_FILL 】"));
  switch (type) {
    case kTypeArrayInt:
    case kTypeArrayFloat:
    case kTypeArrayBool:
    case kTypeArrayDelegate:
      break;
    case kTypeArrayString:
      // The value is the fill's temporary string; only a live string page may be released.
      if (vm.GetPageOfKind(int32_t(value), kPageString) == nullptr ||
          !vm.Pages().ReleasePage(int32_t(value))) {
        return vm.ReportVMError(ENGINE_TEXT("popオブジェクトの開放に失敗：命令コード【 A_FILL 】"));
      }
      break;
    case kTypeArrayStruct:
      if (vm.GetPageOfKind(int32_t(value), kPageStruct) == nullptr ||
          !vm.Pages().ReleasePage(int32_t(value))) {
        return vm.ReportVMError(
            ENGINE_TEXT("命令コード【 A_FILL 】\n構造体一時オブジェクトの解放に失敗しました"));
      }
      break;
    default:
      return vm.ReportVMError(ENGINE_TEXT("A_FILL 未定義のオブジェクト型が現れました"));
  }
  vm.PushInt(filled);
  return true;
}

bool A_TEMP(CPellixVM& vm) {
  if (!vm.RequireStack(1, "A_TEMP")) return false;
  const int32_t number = vm.PopInt();
  int32_t copy = -1;
  if (!vm.Pages().DuplicateArray(number, copy)) {
    return vm.ReportVMError(ENGINE_TEXT("配列一時オブジェクトの作成に失敗しました"));
  }
  vm.PushInt(copy);
  return true;
}

bool A_PUSHBACK(CPellixVM& vm) {
  static constexpr const char* kName = "A_PUSHBACK";
  if (!vm.RequireStack(3, kName)) return false;
  const uint32_t value = vm.Pop();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  bool slot_ok = false;
  int32_t array_number = -1;
  const CPage* array = ReadArraySlot(vm, page, index, slot_ok, array_number);
  if (!slot_ok) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ページ番号の取得に失敗：命令コード【 %s 】"), kName));
  }
  if (array == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("配列ページ【 %d 】の取得に失敗：命令コード【 %s 】"), array_number, kName));
  }
  // An allocated last dimension of ints, floats or bools just takes one more slot: what the
  // general path below comes to for it, without the hold and the lookups. When the buffer cannot
  // grow, the general path tries again and reports.
  if (array->allocated && array->subRank <= 0 &&
      (array->arrayType == kTypeArrayInt || array->arrayType == kTypeArrayFloat ||
       array->arrayType == kTypeArrayBool)) {
    CPage* plain = vm.Pages().GetPage(array_number);
    const uint32_t n = plain->GetSlotCount();
    if (n < uint32_t(CPage::kMaxElements) && plain->data.Resize((n + 1) * 4)) {
      plain->Slots()[n] = value;
      return true;
    }
  }
  const int32_t type = PlainArrayType(array->arrayType);
  const bool outer = array->allocated && array->subRank > 0;
  // An array of strings takes the value page over as its element: it must be a live string page,
  // or the array would later release a page that belongs to something else.
  if (!outer && type == kTypeArrayString &&
      vm.GetPageOfKind(int32_t(value), kPageString) == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("ページが存在しない%d：命令コード【 A_PUSHBACK 】"), int32_t(value)));
  }
  const int32_t n = array->GetElementCount();
  // The constructor of a new struct element runs script code.
  CPageHold hold(vm.Pages(), array_number);
  if (!vm.Pages().ResizeArray(array_number, n + 1)) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ページの確保に失敗：命令コード【 %s 】"), kName));
  }
  CPage* grown = vm.GetPageOfKind(array_number, kPageArray);
  uint32_t element = 0;
  if (grown == nullptr || !grown->GetSlot(n, element)) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("ページが存在しない%d：命令コード【 A_PUSHBACK 】"), array_number));
  }
  if (type == kTypeArrayString) {
    if (vm.GetPageOfKind(int32_t(element), kPageString) == nullptr ||
        !vm.Pages().ReleasePage(int32_t(element))) {
      return vm.ReportVMError(FormatToString(
          ENGINE_TEXT("ページ削除に失敗%d：命令コード【 A_PUSHBACK 】"), int32_t(element)));
    }
    grown->SetSlot(n, value);
    return true;
  }
  if (type == kTypeArrayStruct) {
    if (!vm.Pages().AssignStruct(int32_t(element), int32_t(value))) {
      return vm.ReportVMError(
          ENGINE_TEXT("構造体のコピーに失敗しました：命令コード【 A_PUSHBACK 】"));
    }
    if (!vm.Pages().ReleasePage(int32_t(value))) {
      return vm.ReportVMError(
          ENGINE_TEXT("命令コード【 A_PUSHBACK 】\n構造体一時オブジェクトの解放に失敗しました"));
    }
    return true;
  }
  if (type == kTypeArrayDelegate) {
    // The element takes the value word; the empty delegate the resize made for it belongs to
    // nobody else and would otherwise stay in the heap for good.
    if (vm.GetPageOfKind(int32_t(element), kPageDelegate) != nullptr) {
      vm.Pages().ReleasePage(int32_t(element));
    }
  }
  grown->SetSlot(n, value);
  return true;
}

bool A_POPBACK(CPellixVM& vm) {
  static constexpr const char* kName = "A_POPBACK";
  if (!vm.RequireStack(2, kName)) return false;
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  bool slot_ok = false;
  int32_t array_number = -1;
  const CPage* array = ReadArraySlot(vm, page, index, slot_ok, array_number);
  if (!slot_ok) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ページ番号の取得に失敗：命令コード【 %s 】"), kName));
  }
  if (array == nullptr) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ページの取得に失敗：命令コード【 %s 】"), kName));
  }
  // An array without elements (unallocated, or emptied by A_ERASE) has nothing to pop: a resize
  // to -1 would free it and then fail.
  const int32_t count = array->GetElementCount();
  if (count < 1) return true;
  CPageHold hold(vm.Pages(), array_number);
  if (!vm.Pages().ResizeArray(array_number, count - 1)) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ページの確保に失敗：命令コード【 %s 】"), kName));
  }
  return true;
}

bool A_EMPTY(CPellixVM& vm) {
  if (!vm.RequireStack(2, "A_EMPTY")) return false;
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  const CPage* array = FindVariableArray(
      vm, page, index,
      {"A_EMPTY", ENGINE_TEXT("ページの取得に失敗１"), ENGINE_TEXT("配列ページ番号の取得に失敗１"),
       ENGINE_TEXT("関数ページの取得に失敗２")},
      array_number);
  if (array == nullptr) return false;
  // No elements at the top level: empty, whatever the dimensions below would have been (an outer
  // dimension emptied by A_ERASE has no inner length to read).
  if (!array->allocated || array->GetElementCount() == 0) {
    vm.PushInt(1);
    return true;
  }
  std::vector<int32_t> lengths;
  if (!array->GetDimensions(lengths) || lengths.empty()) {
    return vm.InstructionError("A_EMPTY", ENGINE_TEXT("次元要素数の取得に失敗"));
  }
  vm.PushInt(lengths[0] == 0 ? 1 : 0);
  return true;
}

bool A_ERASE(CPellixVM& vm) {
  if (!vm.RequireStack(3, "A_ERASE")) return false;
  const int32_t position = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  CPage* array = GetArrayByReference(vm, page, index, "A_ERASE", array_number);
  if (array == nullptr) return false;
  const int32_t count = array->GetElementCount();
  if (position < 0 || position >= count) {
    vm.PushInt(0);
    return true;
  }
  // Releasing the element may run a struct destructor, which is script code.
  CPageHold hold(vm.Pages(), array_number);
  {
    bool released;
    if (array->subRank > 0) {
      // An element of an outer dimension is an array page this array owns.
      const uint32_t inner = array->Slots()[position];
      array->Slots()[position] = kNoPage;
      released = vm.GetPageOfKind(int32_t(inner), kPageArray) == nullptr ||
                 vm.Pages().ReleasePage(int32_t(inner));
    } else {
      released = array->ClearElement(position);
    }
    // The destructor may have resized or freed the array: then the positions no longer hold.
    array = vm.GetPageOfKind(array_number, kPageArray);
    if (!released || array == nullptr || array->GetElementCount() != count) {
      return vm.ReportVMError(ENGINE_TEXT("array.Eraseでのオブジェクト削除に失敗しました"));
    }
  }
  uint32_t* slots = array->Slots();
  std::memmove(slots + position, slots + position + 1, size_t(count - position - 1) * 4);
  // A last element erased leaves an allocated array with no elements.
  if (!array->data.Resize(uint32_t(count - 1) * 4)) {
    return vm.InstructionError("A_ERASE", ENGINE_TEXT("メモリサイズ変更に失敗しました"));
  }
  vm.PushInt(1);
  return true;
}

bool A_INSERT(CPellixVM& vm) {
  if (!vm.RequireStack(4, "A_INSERT")) return false;
  const uint32_t value = vm.Pop();
  const int32_t position = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  CPage* array = GetArrayByReference(vm, page, index, "A_INSERT", array_number);
  if (array == nullptr) return false;
  const int32_t type = PlainArrayType(array->arrayType);
  const bool outer = array->allocated && array->subRank > 0;

  // The element takes the value page over: for strings and structs it must be a live page of
  // that kind, or the array would later release a page that belongs to something else.
  const uint32_t value_kind = type == kTypeArrayString   ? kPageString
                              : type == kTypeArrayStruct ? kPageStruct
                                                         : kPageGlobal;
  if (!outer && value_kind != kPageGlobal &&
      vm.GetPageOfKind(int32_t(value), value_kind) == nullptr) {
    return vm.InstructionError(
        "A_INSERT", FormatToString(ENGINE_TEXT("挿入する値のページの取得に失敗しました\nPage = %d"),
                                   int32_t(value)));
  }

  if (array->allocated) {
    const int32_t count = array->GetElementCount();
    // An outer dimension holds the pages of its inner arrays; a value word is none of them.
    if (outer || int64_t(count) + 1 > CPage::kMaxElements ||
        !array->data.Resize(uint32_t(count + 1) * 4)) {
      return vm.InstructionError("A_INSERT", ENGINE_TEXT("メモリサイズ変更に失敗しました"));
    }
    const int32_t at = std::clamp(position, 0, count);
    uint32_t* slots = array->Slots();
    std::memmove(slots + at + 1, slots + at, size_t(count - at) * 4);
    slots[at] = value;
    return true;
  }

  // Unallocated: the array becomes one element holding the value; the position does not count.
  const CPage* variable_page = GetSlotPage(vm, page);
  if (variable_page == nullptr) {
    return vm.InstructionError("A_INSERT", ENGINE_TEXT("ページフィールドの取得に失敗"));
  }
  uint32_t word = 0;
  if (!variable_page->GetSlot(index, word)) {
    return vm.InstructionError("A_INSERT", ENGINE_TEXT("配列ページ番号の取得に失敗"));
  }
  // The variable must be described by an entry of the owner table (a function's locals, a
  // struct's members or the globals). The element of an outer array has no owner entry: its
  // type is the array's own.
  if (variable_page->kind != kPageArray) {
    if (variable_page->ownerIndex < 0) {
      return vm.InstructionError("A_INSERT", ENGINE_TEXT("配列構造体の取得に失敗１"));
    }
    const IPageHost* host = vm.Pages().GetHost();
    if (host == nullptr || host->GetOwnerEntry(variable_page->ownerIndex) == nullptr) {
      return vm.InstructionError("A_INSERT", ENGINE_TEXT("配列構造体の取得に失敗２"));
    }
  }
  // Releasing the struct the allocation made runs its destructor, which is script code.
  CPageHold hold(vm.Pages(), array_number);
  if (!array->Alloc(1, std::vector<int32_t>{1}, false)) {
    return vm.InstructionError("A_INSERT", ENGINE_TEXT("配列確保に失敗しました"));
  }
  const uint32_t made = array->Slots()[0];
  switch (array->GetElementType()) {
    case kTypeInt:
    case kTypeFloat:
    case kTypeBool:
      break;
    case kTypeDelegate:
      // The empty delegate the allocation made is replaced by the value and has no other owner.
      if (vm.GetPageOfKind(int32_t(made), kPageDelegate) != nullptr) {
        vm.Pages().ReleasePage(int32_t(made));
      }
      break;
    case kTypeString:
    case kTypeStruct: {
      if (made != kNoPage && !vm.Pages().ReleasePage(int32_t(made))) {
        return vm.InstructionError("A_INSERT", ENGINE_TEXT("旧データのページ解放に失敗しました"));
      }
      array = vm.GetPageOfKind(array_number, kPageArray);
      if (array == nullptr || array->GetElementCount() != 1 || array->Slots()[0] != made) {
        return vm.InstructionError("A_INSERT", ENGINE_TEXT("旧データのページ解放に失敗しました"));
      }
      break;
    }
    default:
      return vm.InstructionError("A_INSERT", ENGINE_TEXT("未定義のオブジェクト型が現れました"));
  }
  array->Slots()[0] = value;
  return true;
}

bool A_REVERSE(CPellixVM& vm) {
  if (!vm.RequireStack(2, "A_REVERSE")) return false;
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  CPage* array = GetArrayByReference(vm, page, index, "A_REVERSE", array_number);
  if (array == nullptr) return false;
  const int32_t count = array->GetElementCount();
  if (count >= 2) std::reverse(array->Slots(), array->Slots() + count);
  return true;
}

}  // namespace brelvm::ops
