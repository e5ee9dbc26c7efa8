// Searching and sorting arrays: A_FIND, A_SORT and A_SORT_MEM.
//
// Every sort is a stable insertion sort (scripts can see the order of equal elements). With a
// comparison function, each comparison is a nested run of script code, which may do anything to
// the array it is sorting; so the element being inserted is moved by exchanges (the array holds
// each of its elements exactly once at every call), the array page is held for the whole sort,
// and after every call the array is looked up again and must still have its element count.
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

using namespace array_detail;

namespace {

float WordToFloat(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

// Byte order of texts as S_LT has it: unsigned bytes, a shorter prefix first.
int CompareTexts(const CPage& a, const CPage& b) {
  const char* ta = a.GetText();
  const char* tb = b.GetText();
  const uint32_t la = ta ? a.GetTextLength() : 0;
  const uint32_t lb = tb ? b.GetTextLength() : 0;
  const uint32_t common = std::min(la, lb);
  if (common > 0) {
    const int c = std::memcmp(ta, tb, common);
    if (c != 0) return c;
  }
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

bool TextsEqual(const CPage& a, const CPage& b) {
  return CompareTexts(a, b) == 0;
}

// True when the called function's local page owns what argument slot `slot` holds (it
// releases the page at its return without having added a reference): strings, structs,
// delegates and arrays passed by value. Reference arguments get their own reference when they
// are stored, and plain values own nothing.
bool ArgumentOwnsPage(const CFunction& function, size_t slot) {
  if (slot >= function.variables.size()) return false;
  const int32_t type = function.variables[slot].type;
  return type == kTypeString || type == kTypeStruct || type == kTypeDelegate || IsArrayType(type);
}

// How a comparison call ended.
enum class CallResult { kDone, kFailed, kStopped };

// Runs comparison function `function` on two words. kStopped: the function stopped the VM (its
// own error has been reported; the sort just ends). kFailed: the call could not be made.
CallResult CallComparison(CPellixVM& vm, int32_t function, uint32_t a, uint32_t b,
                          int32_t& result) {
  const uint32_t state_before = vm.runState();
  const int32_t local_before = vm.CurrentLocalPage();
  uint32_t word = 0;
  const bool ok = vm.RunFunctionWithWords(function, a, b, word);
  // A call that ended in a VM error leaves its frame behind: the current local page is then not
  // the caller's any more (this also tells a stop while the VM was already stopped and stepping).
  if ((vm.runState() != state_before && vm.runState() != CPellixVM::kRunning) ||
      vm.CurrentLocalPage() != local_before) {
    return CallResult::kStopped;
  }
  if (!ok) return CallResult::kFailed;
  result = int32_t(word);
  return CallResult::kDone;
}

// The array being sorted, looked up again after script code ran: null when it is gone or its
// element count changed under the call.
CPage* ArrayAfterCall(CPellixVM& vm, int32_t number, int32_t count) {
  CPage* array = vm.GetPageOfKind(number, kPageArray);
  if (array == nullptr || array->GetElementCount() != count) return nullptr;
  return array;
}

bool SortWithoutFunction(CPellixVM& vm, CPage& array, int32_t type) {
  const int32_t count = array.GetElementCount();
  uint32_t* slots = array.Slots();
  if (type == kTypeArrayString) {
    // No script code runs: the pages stay where they are for the whole sort.
    for (int32_t k = 1; k < count; ++k) {
      const uint32_t y = slots[k];
      const CPage* inserted = vm.GetPageOfKind(int32_t(y), kPageString);
      if (inserted == nullptr) {
        return vm.ReportVMError(
            FormatToString(ENGINE_TEXT("文字列ページ【 %d 】の取得に失敗しました"), int32_t(y)));
      }
      int32_t j = k - 1;
      for (; j >= 0; --j) {
        const CPage* sorted = vm.GetPageOfKind(int32_t(slots[j]), kPageString);
        if (sorted == nullptr) {
          slots[j + 1] = y;
          return vm.ReportVMError(FormatToString(
              ENGINE_TEXT("文字列ページ【 %d 】の取得に失敗しました"), int32_t(slots[j])));
        }
        if (CompareTexts(*sorted, *inserted) <= 0) break;
        slots[j + 1] = slots[j];
      }
      slots[j + 1] = y;
    }
    return true;
  }
  for (int32_t k = 1; k < count; ++k) {
    const uint32_t y = slots[k];
    int32_t j = k - 1;
    for (; j >= 0; --j) {
      const bool after = type == kTypeArrayInt ? int32_t(slots[j]) > int32_t(y)
                                               : WordToFloat(slots[j]) > WordToFloat(y);
      if (!after) break;
      slots[j + 1] = slots[j];
    }
    slots[j + 1] = y;
  }
  return true;
}

bool SortWithFunction(CPellixVM& vm, int32_t array_number, int32_t type, int32_t function) {
  const std::string& failure =
      type == kTypeArrayInt ? ENGINE_TEXT("比較関数呼び出しに失敗しました(code 1)")
      : type == kTypeArrayFloat ? ENGINE_TEXT("比較関数呼び出しに失敗しました(code 2)")
      : type == kTypeArrayStruct ? ENGINE_TEXT("比較関数呼び出しに失敗しました(code 4)")
                                 : ENGINE_TEXT("比較関数呼び出しに失敗しました");
  CPage* array = vm.GetPageOfKind(array_number, kPageArray);
  const int32_t count = array->GetElementCount();
  // A function number outside the table is refused before any argument is made.
  // A function that cannot take two arguments is refused before any argument is made.
  const CFunction* record = vm.GetFunctionRecord(function);
  if (record == nullptr || record->variables.size() < 2) return vm.ReportVMError(failure);
  CPageHold hold(vm.Pages(), array_number);
  for (int32_t k = 1; k < count; ++k) {
    for (int32_t j = k - 1; j >= 0; --j) {
      // x is a sorted element, y the one being inserted (at j + 1).
      uint32_t x = array->Slots()[j];
      uint32_t y = array->Slots()[j + 1];
      if (type == kTypeArrayString) {
        for (const uint32_t element : {x, y}) {
          if (vm.GetPageOfKind(int32_t(element), kPageString) == nullptr) {
            return vm.ReportVMError(FormatToString(
                ENGINE_TEXT("文字列ページ【 %d 】の取得に失敗しました"), int32_t(element)));
          }
        }
        // The called function's locals own these copies and release them at its return.
        const int32_t copy_x = vm.Pages().CreateStringPage(int32_t(x));
        const int32_t copy_y = copy_x < 0 ? -1 : vm.Pages().CreateStringPage(int32_t(y));
        if (copy_y < 0) {
          if (copy_x >= 0) vm.Pages().ReleasePage(copy_x);
          return vm.ReportVMError(failure);
        }
        x = uint32_t(copy_x);
        y = uint32_t(copy_y);
      }
      // The elements of an array of structs are lent to the function: an argument slot that
      // releases its page at the return gets a reference of its own.
      if (type == kTypeArrayStruct) {
        if (ArgumentOwnsPage(*record, 0)) vm.Pages().AddRef(int32_t(x));
        if (ArgumentOwnsPage(*record, 1)) vm.Pages().AddRef(int32_t(y));
      }
      int32_t result = 0;
      const CallResult call = CallComparison(vm, function, x, y, result);
      if (type == kTypeArrayString && call == CallResult::kDone) {
        // Copies the function's locals did not take over are ours to release.
        for (size_t slot = 0; slot < 2; ++slot) {
          const uint32_t copy = slot == 0 ? x : y;
          if (!ArgumentOwnsPage(*record, slot) &&
              vm.GetPageOfKind(int32_t(copy), kPageString) != nullptr) {
            vm.Pages().ReleasePage(int32_t(copy));
          }
        }
      }
      switch (call) {
        case CallResult::kStopped:
          return false;
        case CallResult::kFailed:
          return vm.ReportVMError(failure);
        case CallResult::kDone:
          break;
      }
      array = ArrayAfterCall(vm, array_number, count);
      if (array == nullptr) return vm.ReportVMError(failure);
      if (result < 1) break;
      std::swap(array->Slots()[j], array->Slots()[j + 1]);
    }
  }
  return true;
}

}  // namespace

bool A_SORT(CPellixVM& vm) {
  if (!vm.RequireStack(3, "A_SORT")) return false;
  const int32_t function = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  CPage* array = GetArrayByReference(vm, page, index, "A_SORT", array_number);
  if (array == nullptr) return false;
  const int32_t type = PlainArrayType(array->arrayType);
  if (type != kTypeArrayInt && type != kTypeArrayFloat && type != kTypeArrayString &&
      type != kTypeArrayStruct) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列ソート出来ない型【 %d 】です"), array->arrayType));
  }
  if (array->GetElementCount() < 2) return true;
  // Arrays of structs are always compared by the function, even when its number is 0.
  if (type == kTypeArrayStruct || function != 0) {
    return SortWithFunction(vm, array_number, type, function);
  }
  return SortWithoutFunction(vm, *array, type);
}

bool A_FIND(CPellixVM& vm) {
  if (!vm.RequireStack(6, "A_FIND")) return false;
  const int32_t function = vm.PopInt();
  const uint32_t value = vm.Pop();
  const int32_t end = vm.PopInt();
  const int32_t start = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  CPage* array = GetArrayByReference(vm, page, index, "A_FIND", array_number);
  if (array == nullptr) return false;
  const int32_t type = PlainArrayType(array->arrayType);
  const int32_t first = std::max(start, 0);
  int32_t found = -1;

  switch (type) {
    case kTypeArrayInt:
    case kTypeArrayFloat:
    case kTypeArrayBool: {
      if (function != 0) break;
      const int32_t stop = std::min(end, array->GetElementCount());
      const uint32_t* slots = array->Slots();
      for (int32_t i = first; i < stop && found < 0; ++i) {
        const bool match = type == kTypeArrayInt     ? slots[i] == value
                           : type == kTypeArrayFloat ? WordToFloat(slots[i]) == WordToFloat(value)
                                                     : int32_t(slots[i]) == (value != 0 ? 1 : 0);
        if (match) found = i;
      }
      break;
    }
    case kTypeArrayString: {
      // The value is a temporary string: only a live string page may be released.
      const CPage* wanted = vm.GetPageOfKind(int32_t(value), kPageString);
      const int32_t count = array->GetElementCount();
      if (count > 0 && function == 0) {
        if (wanted == nullptr) {
          return vm.InstructionError("A_FIND", ENGINE_TEXT("検索するページの取得に失敗しました"));
        }
        const int32_t stop = std::min(end, count);
        for (int32_t i = first; i < stop && found < 0; ++i) {
          const CPage* element = vm.GetPageOfKind(int32_t(array->Slots()[i]), kPageString);
          if (element == nullptr) {
            return vm.InstructionError("A_FIND", ENGINE_TEXT("文字列ページの取得に失敗しました"));
          }
          if (TextsEqual(*element, *wanted)) found = i;
        }
      }
      if (wanted == nullptr || !vm.Pages().ReleasePage(int32_t(value))) {
        return vm.ReportVMError(ENGINE_TEXT(
            "存在しない文字列ページを削除しようとしている：命令コード【 array.Find 】"));
      }
      break;
    }
    case kTypeArrayStruct: {
      // The function runs script code between the elements: hold the array, and read its
      // element count afresh for every element.
      CPageHold hold(vm.Pages(), array_number);
      const CFunction* record = vm.GetFunctionRecord(function);
      for (int32_t i = first; found < 0; ++i) {
        array = vm.GetPageOfKind(array_number, kPageArray);
        if (array == nullptr || i >= std::min(end, array->GetElementCount())) break;
        if (record == nullptr || record->variables.size() < 2) {
          return vm.InstructionError("A_FIND", ENGINE_TEXT("検索関数の呼び出しに失敗しました"));
        }
        // The element and the value are lent to the function (the value is the caller's and
        // is passed to every call): an argument slot that releases its page at the return gets
        // a reference of its own.
        const uint32_t element = array->Slots()[i];
        if (ArgumentOwnsPage(*record, 0)) vm.Pages().AddRef(int32_t(element));
        if (ArgumentOwnsPage(*record, 1)) vm.Pages().AddRef(int32_t(value));
        int32_t result = 0;
        switch (CallComparison(vm, function, element, value, result)) {
          case CallResult::kStopped:
            return false;
          case CallResult::kFailed:
            return vm.InstructionError("A_FIND", ENGINE_TEXT("検索関数の呼び出しに失敗しました"));
          case CallResult::kDone:
            break;
        }
        if (result != 0) found = i;
      }
      // The value is the search's temporary struct: each call had a reference of its own, and
      // the temporary itself goes now, once, however many calls were made.
      if (vm.GetPageOfKind(int32_t(value), kPageStruct) != nullptr) {
        vm.Pages().ReleasePage(int32_t(value));
      }
      break;
    }
    default:
      return vm.ReportVMError(
          FormatToString(ENGINE_TEXT("配列検索出来ない型【 %d 】です"), array->arrayType));
  }
  vm.PushInt(found);
  return true;
}

bool A_SORT_MEM(CPellixVM& vm) {
  if (!vm.RequireStack(3, "A_SORT_MEM")) return false;
  const int32_t member = vm.PopInt();
  const int32_t index = vm.PopInt();
  const int32_t page = vm.PopInt();
  int32_t array_number = -1;
  CPage* array = GetArrayByReference(vm, page, index, "A_SORT_MEM", array_number);
  if (array == nullptr) return false;
  if (PlainArrayType(array->arrayType) != kTypeArrayStruct) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列メンバソート出来ない型【 %d 】です"), array->arrayType));
  }
  const int32_t count = array->GetElementCount();
  if (count < 1) return true;
  const std::string& no_struct = ENGINE_TEXT("配列メンバソートの構造体ページ取得に失敗しました");
  const CPage* first = vm.GetPageOfKind(int32_t(array->Slots()[0]), kPageStruct);
  if (first == nullptr) return vm.ReportVMError(no_struct);
  if (member < 0 || uint32_t(member) >= first->GetSlotCount()) {
    return vm.ReportVMError(ENGINE_TEXT("配列メンバソートのメンバインデックスが不正です"));
  }
  const int32_t member_type = first->GetSlotType(member);
  if (member_type != kTypeInt && member_type != kTypeFloat && member_type != kTypeString) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("配列メンバソート出来ない型【 %d 】です"), member_type));
  }

  // The keys are read once, each from a checked page (every element must be a struct with that
  // member of that type); no script code runs while the elements are ordered.
  struct Keyed {
    uint32_t element;
    uint32_t key;
    const CPage* text;
  };
  std::vector<Keyed> items(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t element = array->Slots()[i];
    const CPage* item = vm.GetPageOfKind(int32_t(element), kPageStruct);
    uint32_t key = 0;
    if (item == nullptr || !item->GetSlot(member, key)) return vm.ReportVMError(no_struct);
    if (item->GetSlotType(member) != member_type) {
      return vm.ReportVMError(FormatToString(ENGINE_TEXT("配列メンバソート出来ない型【 %d 】です"),
                                             item->GetSlotType(member)));
    }
    const CPage* text = nullptr;
    if (member_type == kTypeString) {
      text = vm.GetPageOfKind(int32_t(key), kPageString);
      if (text == nullptr) {
        return vm.ReportVMError(
            FormatToString(ENGINE_TEXT("文字列ページ【 %d 】の取得に失敗しました"), int32_t(key)));
      }
    }
    items[size_t(i)] = {element, key, text};
  }
  auto after = [member_type](const Keyed& x, const Keyed& y) {
    if (member_type == kTypeInt) return int32_t(x.key) > int32_t(y.key);
    if (member_type == kTypeFloat) return WordToFloat(x.key) > WordToFloat(y.key);
    return CompareTexts(*x.text, *y.text) > 0;
  };
  for (int32_t k = 1; k < count; ++k) {
    const Keyed y = items[size_t(k)];
    int32_t j = k - 1;
    for (; j >= 0 && after(items[size_t(j)], y); --j) items[size_t(j) + 1] = items[size_t(j)];
    items[size_t(j) + 1] = y;
  }
  for (int32_t i = 0; i < count; ++i) array->Slots()[i] = items[size_t(i)].element;
  return true;
}

}  // namespace brelvm::ops
