// The delegate instructions: making delegates, adding and removing targets, combining, copying,
// testing and counting them, binding a function by name, and calling them.
//
// A delegate call is laid out in the code as DG_CALLBEGIN t, then a loop "DG_CALL t, e ... back
// to DG_CALL", e being the code offset after the loop. The loop's state lives on the value stack:
//
//   argument words (n, by the delegate type), delegate page, next index, last return value
//
// Each DG_CALL takes the return value of the previous target (or the dummy that DG_CALLBEGIN
// pushed), and either starts the next target's call, which returns to the instruction after
// DG_CALL, or, when the list is done, drops the arguments, leaves the last return value and jumps
// to e. Every target receives its own copy of each string argument. The list is read by index at
// every step, so targets added or erased by a target are seen by the later steps.
//
// A target may free the object of a later target while the loop runs (or free it and let its
// page number be taken by a new page). Each entry is checked just before its call: its object
// must still be a struct page with the serial stored in the entry, otherwise the entry is
// skipped, so a method is never called on a freed or foreign page.
#include <cstdint>
#include <string>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"
#include "vm/pop_string.h"

namespace brelvm::ops {

namespace {

// A delegate type carries at most this many argument words (the calls move them through a
// buffer of this size).
constexpr int32_t kMaxArgumentWords = 256;

bool PageError(CPellixVM& vm, const char* name, int32_t number) {
  return vm.InstructionError(
      name, FormatToString(ENGINE_TEXT("ページ取得エラー\nページ番号 = %d"), number));
}

CPage* GetDelegatePage(CPellixVM& vm, const char* name, int32_t number) {
  CPage* page = vm.GetPageOfKind(number, kPageDelegate);
  if (page == nullptr) PageError(vm, name, number);
  return page;
}

// The serial an entry stores for `object`: 0 for a plain function (-1), else the struct page's
// serial. False (reported) when the object is neither -1 nor a struct page.
bool GetObjectSerial(CPellixVM& vm, const char* name, int32_t object, uint32_t& serial) {
  serial = 0;
  if (object == -1) return true;
  const CPage* page = vm.GetPageOfKind(object, kPageStruct);
  if (page == nullptr) {
    return vm.InstructionError(
        name, FormatToString(ENGINE_TEXT("構造体ページ取得エラー\nページ番号 = %d"), object));
  }
  serial = page->serial;
  return true;
}

// An entry is live while its object is -1 or still the same struct page.
bool IsLiveEntry(CPellixVM& vm, const DelegateEntry& entry) {
  if (entry.function < 1) return false;
  if (entry.object == -1) return true;
  const CPage* object = vm.GetPageOfKind(entry.object, kPageStruct);
  return object != nullptr && object->serial == entry.serial;
}

bool Purge(CPellixVM& vm, const char* name, CPage& page) {
  if (!page.PurgeDeadEntries()) {
    return vm.InstructionError(name, ENGINE_TEXT("gcDelegateエラー"));
  }
  return true;
}

// The delegate type named by an operand, with a usable argument count; null (reported) otherwise.
const CFunction* GetDelegateType(CPellixVM& vm, const char* name, uint32_t number) {
  const CFunction* type = number < uint32_t(vm.Plb().GetDelegateTypeCount())
                              ? vm.Plb().GetDelegateType(int32_t(number))
                              : nullptr;
  if (type == nullptr || type->argumentCount < 0 || type->argumentCount > kMaxArgumentWords ||
      size_t(type->argumentCount) > type->variables.size()) {
    vm.InstructionError(name,
                        FormatToString(ENGINE_TEXT("delegate型情報取得エラー\ndelegate型番号 = %d"),
                                       int32_t(number)));
    return nullptr;
  }
  return type;
}

// Words of a return value of the type on the stack; -1 for a type a delegate cannot return.
int32_t ReturnWordCount(int32_t type) {
  switch (type) {
    case kTypeVoid:
      return 0;
    case kTypeInt:
    case kTypeFloat:
    case kTypeBool:
    case kTypeString:
    case kTypeRefString:
    case kTypeRefStruct:
    case kTypeRefDelegate:
      return 1;
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefBool:
      return 2;
    default:
      return -1;
  }
}

// Argument words a delegate passes on: values as they are, strings as copies.
bool IsSupportedArgumentType(int32_t type) {
  return type == kTypeVoid || type == kTypeInt || type == kTypeFloat || type == kTypeBool ||
         type == kTypeString || (type >= kTypeRefInt && type <= kTypeRefArrayStruct) ||
         type == kTypeRefBool || type == kTypeRefArrayBool;
}

// The type of an argument word counted from the top of the stack (0 = the last word), the
// order in which PopMany hands the words out.
int32_t ArgumentType(const CFunction& type, uint32_t index_from_top) {
  const uint32_t n = uint32_t(type.argumentCount);
  return type.variables[n - 1 - index_from_top].type;
}

void ReleaseCopies(CPellixVM& vm, const CFunction& type, const uint32_t* copies,
                   const bool* copied) {
  for (uint32_t i = 0; i < uint32_t(type.argumentCount); ++i) {
    if (copied[i]) vm.Pages().ReleasePage(int32_t(copies[i]));
  }
}

// The shared shape of DG_SET, DG_ADD: (delegate, object, function) with the object's serial.
template <class Apply>
bool SetTarget(CPellixVM& vm, const char* name, const std::string& failure, Apply apply) {
  if (!vm.RequireStack(3, name)) return false;
  const int32_t function = vm.PopInt();
  const int32_t object = vm.PopInt();
  const int32_t number = vm.PopInt();
  CPage* page = GetDelegatePage(vm, name, number);
  if (page == nullptr) return false;
  uint32_t serial = 0;
  if (!GetObjectSerial(vm, name, object, serial)) return false;
  if (!apply(*page, object, function, serial)) return vm.InstructionError(name, failure);
  return true;
}

// The shared shape of DG_ASSIGN, DG_PLUSA, DG_MINUSA: (dst, src) -> src.
template <class Apply>
bool CombineDelegates(CPellixVM& vm, const char* name, const std::string& failure, Apply apply) {
  if (!vm.RequireStack(2, name)) return false;
  const int32_t source_number = vm.PopInt();
  const CPage* source = GetDelegatePage(vm, name, source_number);
  if (source == nullptr) return false;
  const int32_t destination_number = vm.PopInt();
  CPage* destination = GetDelegatePage(vm, name, destination_number);
  if (destination == nullptr) return false;
  if (!apply(*destination, *source)) return vm.InstructionError(name, failure);
  vm.PushInt(source_number);
  return true;
}

// The shape of delegate type `number` when the quick paths below can take its calls: a usable
// type whose return value is not a string. Null otherwise (the full path then reports).
const CPellixVM::DelegateShape* QuickShape(CPellixVM& vm, uint32_t number) {
  const std::vector<CPellixVM::DelegateShape>& shapes = vm.DelegateShapes();
  if (number >= shapes.size() || !shapes[number].quick) return nullptr;
  return &shapes[number];
}

// DG_CALLBEGIN without moving the arguments, for a type the quick path takes and a live delegate
// page: the same purge and the same words pushed. False, with nothing changed, otherwise.
bool QuickCallBegin(CPellixVM& vm, uint32_t type_number) {
  const CPellixVM::DelegateShape* type = QuickShape(vm, type_number);
  if (type == nullptr) return false;
  if (vm.StackDepth() < type->argumentCount + 1) return false;
  CPage* page = vm.GetPageOfKind(int32_t(vm.Peek()), kPageDelegate);
  if (page == nullptr) return false;
  page->PurgeDeadEntries();  // only shrinks a delegate page's list, which cannot fail
  vm.PushInt(0);
  for (uint32_t i = 0; i < type->returnWords; ++i) vm.Push(type->dummy[i]);
  return true;
}

// DG_CALL with the words read in place, when no argument or return value is a string (so no
// copy is made or released): the next live plain-function target is entered by TryPlainCall,
// or, at the end of the list, the arguments go and the last return value stays. False, with
// nothing changed, for anything else (methods, a failing check, a call TryPlainCall declines).
bool QuickCall(CPellixVM& vm, uint32_t type_number, uint32_t end_offset) {
  const CPellixVM::DelegateShape* type = QuickShape(vm, type_number);
  if (type == nullptr || !type->plainArguments) return false;
  const uint32_t n = type->argumentCount;
  const uint32_t return_words = type->returnWords;
  if (vm.StackDepth() < return_words + 2 + n) return false;
  const uint32_t index = vm.Peek(return_words);
  const int32_t number = int32_t(vm.Peek(return_words + 1));
  CPage* page = vm.GetPageOfKind(number, kPageDelegate);
  if (page == nullptr) return false;
  const uint32_t count = uint32_t(page->GetEntryCount());
  uint32_t next = index;
  while (next < count && !IsLiveEntry(vm, page->GetEntries()[next])) ++next;

  if (next < count) {
    const DelegateEntry entry = page->GetEntries()[next];
    if (entry.object != -1) return false;
    const CFunction* function = vm.FunctionRecord(entry.function);
    if (function == nullptr) return false;
    // [arguments, delegate, index, last result] becomes [arguments, delegate, next + 1]; the
    // callee's page gets the argument words.
    uint32_t args[kMaxArgumentWords];
    for (uint32_t i = 0; i < n; ++i) args[i] = vm.Peek(return_words + 1 + n - i);
    if (!vm.TryPlainCall(*function, args, n, vm.CodeOffset())) return false;
    for (uint32_t i = 0; i < return_words + 1; ++i) vm.Pop();
    vm.Push(next + 1);
    return true;
  }

  if (end_offset >= vm.CodeSize()) return false;
  // [arguments, delegate, index, last result] becomes [last result].
  uint32_t result[2] = {0, 0};
  vm.PopMany(result, return_words);
  uint32_t dropped[kMaxArgumentWords];
  vm.PopMany(dropped, n + 2);
  vm.PushMany(result, return_words);
  return vm.JumpTo(end_offset, "DG_CALL");
}

bool NewDelegatePage(CPellixVM& vm, const char* name, int32_t& number, CPage*& page) {
  number = -1;
  if (!vm.Pages().CreateDelegatePage(number)) {
    return vm.InstructionError(name, ENGINE_TEXT("新しいdelegateページの作成に失敗しました"));
  }
  page = GetDelegatePage(vm, name, number);
  return page != nullptr;
}

}  // namespace

void BuildDelegateShapes(CPellixVM& vm) {
  std::vector<CPellixVM::DelegateShape>& shapes = vm.DelegateShapes();
  shapes.clear();
  const int32_t count = vm.Plb().GetDelegateTypeCount();
  shapes.resize(size_t(count > 0 ? count : 0));
  for (int32_t t = 0; t < count; ++t) {
    const CFunction* type = vm.Plb().GetDelegateType(t);
    if (type == nullptr || type->argumentCount < 0 || type->argumentCount > kMaxArgumentWords ||
        size_t(type->argumentCount) > type->variables.size() || type->returnType == kTypeString ||
        ReturnWordCount(type->returnType) < 0) {
      continue;
    }
    CPellixVM::DelegateShape& shape = shapes[size_t(t)];
    shape.quick = true;
    shape.argumentCount = uint32_t(type->argumentCount);
    shape.returnWords = uint32_t(ReturnWordCount(type->returnType));
    shape.returnType = type->returnType;
    // A reference's dummy starts with page -1 (an index 0 follows for a reference to a value).
    const int32_t r = type->returnType;
    if (r != kTypeVoid && r != kTypeInt && r != kTypeFloat && r != kTypeBool) {
      shape.dummy[0] = 0xFFFFFFFFu;
    }
    shape.plainArguments = true;
    for (int32_t i = 0; i < type->argumentCount; ++i) {
      const int32_t arg_type = type->variables[size_t(i)].type;
      if (arg_type == kTypeString || !IsSupportedArgumentType(arg_type)) {
        shape.plainArguments = false;
      }
    }
  }
}

bool DG_SET(CPellixVM& vm) {
  return SetTarget(vm, "DG_SET", ENGINE_TEXT("setDelegateMethodエラー"),
                   [](CPage& page, int32_t object, int32_t function, uint32_t serial) {
                     return page.SetEntry(object, function, serial);
                   });
}

bool DG_ADD(CPellixVM& vm) {
  return SetTarget(vm, "DG_ADD", ENGINE_TEXT("addDelegateMethodエラー"),
                   [](CPage& page, int32_t object, int32_t function, uint32_t serial) {
                     return page.AddEntry(object, function, serial);
                   });
}

bool DG_ERASE(CPellixVM& vm) {
  if (!vm.RequireStack(3, "DG_ERASE")) return false;
  const int32_t function = vm.PopInt();
  const int32_t object = vm.PopInt();
  const int32_t number = vm.PopInt();
  CPage* page = GetDelegatePage(vm, "DG_ERASE", number);
  if (page == nullptr) return false;
  if (!page->EraseEntry(object, function)) {
    return vm.InstructionError("DG_ERASE", ENGINE_TEXT("eraseDelegateMethodエラー"));
  }
  return true;
}

bool DG_EXIST(CPellixVM& vm) {
  if (!vm.RequireStack(3, "DG_EXIST")) return false;
  const int32_t function = vm.PopInt();
  const int32_t object = vm.PopInt();
  const int32_t number = vm.PopInt();
  CPage* page = GetDelegatePage(vm, "DG_EXIST", number);
  if (page == nullptr || !Purge(vm, "DG_EXIST", *page)) return false;
  vm.PushInt(page->HasEntry(object, function) ? 1 : 0);
  return true;
}

bool DG_NUMOF(CPellixVM& vm) {
  if (!vm.RequireStack(1, "DG_NUMOF")) return false;
  const int32_t number = vm.PopInt();
  CPage* page = GetDelegatePage(vm, "DG_NUMOF", number);
  if (page == nullptr || !Purge(vm, "DG_NUMOF", *page)) return false;
  vm.PushInt(page->GetEntryCount());
  return true;
}

bool DG_CLEAR(CPellixVM& vm) {
  if (!vm.RequireStack(1, "DG_CLEAR")) return false;
  const int32_t number = vm.PopInt();
  CPage* page = GetDelegatePage(vm, "DG_CLEAR", number);
  if (page == nullptr) return false;
  page->SetEntry(-1, 0, 0);  // a function below 1 leaves the list empty
  return true;
}

bool DG_NEW(CPellixVM& vm) {
  int32_t number;
  CPage* page;
  if (!NewDelegatePage(vm, "DG_NEW", number, page)) return false;
  vm.PushInt(number);
  return true;
}

bool DG_NEW_FROM_METHOD(CPellixVM& vm) {
  constexpr const char* kName = "DG_NEW_FROM_METHOD";
  if (!vm.RequireStack(2, kName)) return false;
  const int32_t function = vm.PopInt();
  const int32_t object = vm.PopInt();
  // The object is checked before the page is made, so a refused object leaves no page behind.
  uint32_t serial = 0;
  if (!GetObjectSerial(vm, kName, object, serial)) return false;
  int32_t number;
  CPage* page;
  if (!NewDelegatePage(vm, kName, number, page)) return false;
  if (!page->SetEntry(object, function, serial)) {
    vm.Pages().ReleasePage(number);
    return vm.InstructionError(kName, ENGINE_TEXT("setDelegateMethodエラー"));
  }
  vm.PushInt(number);
  return true;
}

bool DG_COPY(CPellixVM& vm) {
  if (!vm.RequireStack(1, "DG_COPY")) return false;
  const int32_t source_number = vm.PopInt();
  if (GetDelegatePage(vm, "DG_COPY", source_number) == nullptr) return false;
  int32_t number;
  CPage* page;
  if (!NewDelegatePage(vm, "DG_COPY", number, page)) return false;
  const CPage* source = vm.GetPageOfKind(source_number, kPageDelegate);
  if (source == nullptr || !page->AssignDelegate(*source)) {
    vm.Pages().ReleasePage(number);
    return vm.InstructionError("DG_COPY", "copyDelegatePage");
  }
  vm.PushInt(number);
  return true;
}

bool DG_ASSIGN(CPellixVM& vm) {
  return CombineDelegates(vm, "DG_ASSIGN", ENGINE_TEXT("copyDelegatePageエラー"),
                          [](CPage& dst, const CPage& src) { return dst.AssignDelegate(src); });
}

bool DG_PLUSA(CPellixVM& vm) {
  return CombineDelegates(vm, "DG_PLUSA", ENGINE_TEXT("addDelegatePageエラー"),
                          [](CPage& dst, const CPage& src) { return dst.AppendDelegate(src); });
}

bool DG_MINUSA(CPellixVM& vm) {
  return CombineDelegates(vm, "DG_MINUSA", ENGINE_TEXT("subDelegatePageエラー"),
                          [](CPage& dst, const CPage& src) { return dst.EraseDelegates(src); });
}

bool DG_POP(CPellixVM& vm) {
  if (!vm.RequireStack(1, "DG_POP")) return false;
  const int32_t number = vm.PopInt();
  if (vm.GetPageOfKind(number, kPageDelegate) == nullptr || !vm.Pages().ReleasePage(number)) {
    return vm.InstructionError(
        "DG_POP",
        FormatToString(ENGINE_TEXT("delegateページの削除に失敗しました\nページ番号 = %d"), number));
  }
  return true;
}

bool DG_STR_TO_METHOD(CPellixVM& vm) {
  constexpr const char* kName = "DG_STR_TO_METHOD";
  if (!vm.RequireStack(2, kName)) return false;
  const int32_t delegate_type = vm.PopInt();
  std::string name;
  if (!PopString(vm, name, kName)) return false;
  // The signature is compared with the delegate type that was popped (not a function type).
  int32_t function = -1;
  const CFunction* record = nullptr;
  const CFunction* type = nullptr;
  if (vm.Plb().FindFunction(name, function)) record = vm.Plb().GetFunction(function);
  if (delegate_type >= 0 && delegate_type < vm.Plb().GetDelegateTypeCount()) {
    type = vm.Plb().GetDelegateType(delegate_type);
  }
  const bool matches = record != nullptr && type != nullptr && record->MatchesSignature(*type);
  vm.PushInt(matches ? function : 0);
  return true;
}

bool DG_CALLBEGIN(CPellixVM& vm) {
  constexpr const char* kName = "DG_CALLBEGIN";
  const uint32_t type_number = vm.ReadOperand();
  if (QuickCallBegin(vm, type_number)) return true;
  const CFunction* type = GetDelegateType(vm, kName, type_number);
  if (type == nullptr) return false;
  const uint32_t n = uint32_t(type->argumentCount);
  if (!vm.RequireStack(n + 1, kName)) return false;
  // The delegate lies on top of its arguments.
  const int32_t number = vm.PopInt();
  uint32_t words[kMaxArgumentWords];
  vm.PopMany(words, n);
  CPage* page = GetDelegatePage(vm, kName, number);
  if (page == nullptr || !Purge(vm, kName, *page)) return false;

  const int32_t return_type = type->returnType;
  if (ReturnWordCount(return_type) < 0) {
    return vm.InstructionError(kName, ENGINE_TEXT("ダミーの戻り値のプッシュに失敗しました"));
  }
  int32_t dummy_string = -1;
  if (return_type == kTypeString && !vm.Pages().CreateStringPage("", dummy_string)) {
    return vm.InstructionError(kName, ENGINE_TEXT("ダミーの戻り値のプッシュに失敗しました"));
  }

  vm.PushMany(words, n);
  vm.PushInt(number);
  vm.PushInt(0);
  switch (return_type) {
    case kTypeVoid:
      break;
    case kTypeInt:
    case kTypeFloat:
    case kTypeBool:
      vm.PushInt(0);
      break;
    case kTypeString:
      vm.PushInt(dummy_string);
      break;
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefBool:
      vm.PushInt(-1);
      vm.PushInt(0);
      break;
    default:  // references to a string, a struct, a delegate
      vm.PushInt(-1);
      break;
  }
  return true;
}

bool DG_CALL(CPellixVM& vm) {
  constexpr const char* kName = "DG_CALL";
  const uint32_t type_number = vm.ReadOperand();
  const uint32_t end_offset = vm.ReadOperand();
  if (QuickCall(vm, type_number, end_offset)) return true;
  const CFunction* type = GetDelegateType(vm, kName, type_number);
  if (type == nullptr) return false;
  const uint32_t n = uint32_t(type->argumentCount);
  const int32_t return_words = ReturnWordCount(type->returnType);
  if (return_words < 0) {
    return vm.InstructionError(kName, ENGINE_TEXT("戻り値のポップに失敗しました"));
  }
  if (!vm.RequireStack(uint32_t(return_words) + 2 + n, kName)) return false;

  // The last return value: out[0] is its top word.
  uint32_t result[2] = {0, 0};
  vm.PopMany(result, uint32_t(return_words));
  const uint32_t index = vm.Pop();
  const int32_t number = vm.PopInt();
  CPage* page = GetDelegatePage(vm, kName, number);
  if (page == nullptr) return false;

  // Entries whose object died since DG_CALLBEGIN are passed over. The index is taken as
  // unsigned, so a word that is not a valid index ends the loop instead of reading before the
  // list.
  const uint32_t count = uint32_t(page->GetEntryCount());
  uint32_t next = index;
  while (next < count && !IsLiveEntry(vm, page->GetEntries()[next])) ++next;

  uint32_t words[kMaxArgumentWords];
  if (next < count) {
    if (type->returnType == kTypeString) {
      // The previous target's string result (or the dummy) is not the call's value any more.
      if (vm.GetPageOfKind(int32_t(result[0]), kPageString) == nullptr ||
          !vm.Pages().ReleasePage(int32_t(result[0]))) {
        return vm.InstructionError(kName, ENGINE_TEXT("戻り値の削除に失敗しました"));
      }
    }
    vm.PopMany(words, n);
    // Each target gets its own copy of every string argument: the callee's local page owns it.
    uint32_t copies[kMaxArgumentWords];
    bool copied[kMaxArgumentWords] = {};
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t arg_type = ArgumentType(*type, i);
      copies[i] = words[i];
      if (!IsSupportedArgumentType(arg_type)) {
        ReleaseCopies(vm, *type, copies, copied);
        return vm.InstructionError(kName, ENGINE_TEXT("引数のコピーに失敗しました"));
      }
      if (arg_type != kTypeString) continue;
      const CPage* text = vm.GetPageOfKind(int32_t(words[i]), kPageString);
      int32_t copy = -1;
      if (text == nullptr ||
          !vm.Pages().CreateStringPage(text->GetText() != nullptr ? text->GetText() : "", copy)) {
        ReleaseCopies(vm, *type, copies, copied);
        return vm.InstructionError(kName, ENGINE_TEXT("引数のコピーに失敗しました"));
      }
      copies[i] = uint32_t(copy);
      copied[i] = true;
    }
    vm.PushMany(words, n);
    vm.PushInt(number);
    vm.Push(next + 1);

    const DelegateEntry entry = page->GetEntries()[next];
    const CFunction* function = vm.Plb().GetFunction(entry.function);
    if (function == nullptr) {
      ReleaseCopies(vm, *type, copies, copied);
      return vm.InstructionError(
          kName, FormatToString(ENGINE_TEXT("関数情報の取得に失敗しました\n関数番号 = %d"),
                                entry.function));
    }
    vm.ProfileFunctionCall(entry.function);
    if (entry.object == -1) {
      if (!vm.CallFunction(*function, copies, n)) {
        return vm.InstructionError(kName, ENGINE_TEXT("関数の呼び出しに失敗しました"));
      }
    } else if (!vm.CallMethodFrame(*function, entry.object, copies, n)) {
      return vm.InstructionError(kName, ENGINE_TEXT("メソッドの呼び出しに失敗しました"));
    }
    return true;
  }

  // The list is done: the arguments go, the last return value is the value of the call.
  vm.PopMany(words, n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t arg_type = ArgumentType(*type, i);
    if (!IsSupportedArgumentType(arg_type)) {
      return vm.InstructionError(kName, ENGINE_TEXT("引数の削除に失敗しました"));
    }
    if (arg_type != kTypeString) continue;
    if (vm.GetPageOfKind(int32_t(words[i]), kPageString) == nullptr ||
        !vm.Pages().ReleasePage(int32_t(words[i]))) {
      return vm.InstructionError(kName, ENGINE_TEXT("引数の削除に失敗しました"));
    }
  }
  vm.PushMany(result, uint32_t(return_words));
  return vm.JumpTo(end_offset, kName);
}

}  // namespace brelvm::ops
