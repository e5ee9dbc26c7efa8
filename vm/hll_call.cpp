// CALLHLL: the arguments popped into the 64-bit slot array, the call into a built-in dispatch
// function or a bound shared-object export, the result pushed by return type, and the pages of
// by-value arguments released afterwards.
#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "platform/shared_library.h"
#include "vm/hll.h"
#include "vm/hll_binding.h"
#include "vm/page.h"
#include "vm/pellix_vm.h"

namespace brelvm {

namespace {

constexpr const char* kName = "CALLHLL";

// A page that owns 32-bit slots a reference may point into.
bool IsSlotPage(const CPage& page) {
  return page.kind == kPageGlobal || page.kind == kPageLocal || page.kind == kPageStruct ||
         page.kind == kPageArray;
}

// The type of the slot a reference points at: its declared type, or an array's element type.
int32_t TypeOfSlot(const CPage& page, uint32_t index) {
  if (page.kind == kPageArray) return page.GetElementType();
  return page.GetSlotType(int32_t(index));
}

}  // namespace

bool PopHLLArguments(CPellixVM& vm, uint32_t count, const int32_t* types, HLLReleaseLists& release,
                     uint64_t* args) {
  for (uint32_t n = count; n-- > 0;) {
    const int32_t type = types[n];
    switch (type) {
      case kTypeInt:
      case kTypeFloat:
      case kTypeBool:
        if (!vm.RequireStack(1, kName)) return false;
        args[n] = vm.Pop();
        break;
      case kTypeString:
      case kTypeRefString: {
        if (!vm.RequireStack(1, kName)) return false;
        const int32_t number = vm.PopInt();
        CPage* page = vm.GetPageOfKind(number, kPageString);
        IString* wrapper = page != nullptr ? page->GetStringWrapper() : nullptr;
        if (wrapper == nullptr) {
          return vm.ReportVMError(
              ENGINE_TEXT("ページが見つからない：命令コード【 CALLHLL_STRING 】"));
        }
        args[n] = hll::FromPointer(wrapper);
        if (type == kTypeString) release.strings[release.stringCount++] = number;
        break;
      }
      case kTypeStruct:
      case kTypeRefStruct: {
        if (!vm.RequireStack(1, kName)) return false;
        const int32_t number = vm.PopInt();
        CPage* page = vm.GetPageOfKind(number, kPageStruct);
        IVMStruct* wrapper = page != nullptr ? page->GetStructWrapper() : nullptr;
        if (wrapper == nullptr) {
          return vm.ReportVMError(
              ENGINE_TEXT("構造体ページの取得に失敗：命令コード【 CALLHLL_STRUCT 】"));
        }
        args[n] = hll::FromPointer(wrapper);
        if (type == kTypeStruct) release.structs[release.structCount++] = number;
        break;
      }
      case kTypeArrayInt:
      case kTypeArrayFloat:
      case kTypeArrayString:
      case kTypeArrayStruct:
      case kTypeArrayBool:
      case kTypeRefArrayInt:
      case kTypeRefArrayFloat:
      case kTypeRefArrayString:
      case kTypeRefArrayStruct:
      case kTypeRefArrayBool: {
        if (!vm.RequireStack(1, kName)) return false;
        const int32_t number = vm.PopInt();
        CPage* page = vm.GetPageOfKind(number, kPageArray);
        IVMArray* wrapper = page != nullptr ? page->GetArrayWrapper() : nullptr;
        if (wrapper == nullptr) {
          return vm.ReportVMError(
              ENGINE_TEXT("配列ページの取得に失敗：命令コード【 CALLHLL_ARRAY 】"));
        }
        args[n] = hll::FromPointer(wrapper);
        if (!IsReferenceType(type)) release.arrays[release.arrayCount++] = number;
        break;
      }
      case kTypeRefInt:
      case kTypeRefFloat:
      case kTypeRefBool: {
        if (!vm.RequireStack(2, kName)) return false;
        const uint32_t index = vm.Pop();
        const int32_t number = vm.PopInt();
        CPage* page = vm.Pages().GetPage(number);
        if (page == nullptr || number < 0 || !IsSlotPage(*page)) {
          return vm.ReportVMError(ENGINE_TEXT("ページが見つからない：命令コード【 CALLHLL 】"));
        }
        // Only a slot that holds a plain value may be handed out for writing: a slot holding a
        // page number written through by a library would break the page's reference count.
        if (index >= page->GetSlotCount() || !IsPlainType(TypeOfSlot(*page, index)) ||
            TypeOfSlot(*page, index) == kTypeVoid) {
          return vm.ReportVMError(
              ENGINE_TEXT("Int参照変数が見つからない：命令コード【 CALLHLL 】"));
        }
        args[n] = hll::FromPointer(page->Slots() + index);
        break;
      }
      default:
        return vm.ReportVMError(FormatToString(
            ENGINE_TEXT("対応してない形式のＨＬＬ引数 %d：命令コード【 CALLHLL 】"), type));
    }
  }
  return true;
}

uint64_t CCallDLL::DynaCall(void* entry, uint32_t arg_count, const uint64_t* args,
                            const LibraryFunctionRecord& function) {
  if (arg_count > uint32_t(platform::kMaxNativeArgs)) {
    usernotice::ShowError(
        FormatToString("CCallDLL::DynaCall() Couldn't receive number of args [%d]", arg_count));
    return 0;
  }
  platform::NativeType result;
  switch (function.returnType) {
    case kTypeVoid:
      result = platform::NativeType::kVoid;
      break;
    case kTypeInt:
    case kTypeBool:
      result = platform::NativeType::kInt32;
      break;
    case kTypeFloat:
      result = platform::NativeType::kFloat;
      break;
    case kTypeString:
      result = platform::NativeType::kPointer;
      break;
    default:
      usernotice::ShowError(FormatToString(
          "CCallDLL::DynaCall() Couldn't receive result object type [%d]", function.returnType));
      return 0;
  }
  // Each parameter in the C type the export declares: int32 for int and bool, float for float,
  // a pointer for wrappers and references.
  platform::NativeArg native[platform::kMaxNativeArgs];
  for (uint32_t i = 0; i < arg_count; ++i) {
    const int32_t type = i < function.argumentTypes.size() ? function.argumentTypes[i] : kTypeInt;
    platform::NativeType t = platform::NativeType::kPointer;
    if (type == kTypeInt || type == kTypeBool) t = platform::NativeType::kInt32;
    if (type == kTypeFloat) t = platform::NativeType::kFloat;
    native[i] = {t, args[i]};
  }
  uint64_t out = 0;
  if (!platform::CallNative(entry, native, int(arg_count), result, out)) return 0;
  return out;
}

bool CPellixVM::ReportLibraryCallFailure(uint32_t library, uint32_t function) {
  const LibraryRecord* record = plb_.GetLibrary(int32_t(library));
  const std::string name = record != nullptr && function < record->functions.size()
                               ? record->functions[function].name
                               : std::string();
  return InstructionError(
      kName, FormatToString(ENGINE_TEXT("HLL関数【 %s 】呼び出しに失敗しました"), name));
}

// The inline call trusts the declared parameter and result types: for a built-in library with a
// dispatch function, binding has compared every declaration with the library's table (the
// dispatch pointer kept in the library record is the one bound with it) and marked those the
// library cannot take, which CallHLL refuses; so the plain declared arguments of an unmarked
// function are plain slots to the library too.
void CPellixVM::PrepareInlineLibraryCalls() {
  static_assert(kMaxInlineLibraryArguments == uint32_t(HLLReleaseLists::kCapacity));
  inlineLibraryCalls_.clear();
  inlineLibraryFirst_.assign(1, 0);
  const int32_t libraries = plb_.GetLibraryCount();
  for (int32_t l = 0; l < libraries; ++l) {
    const LibraryRecord* library = plb_.GetLibrary(l);
    const size_t functions = library != nullptr ? library->functions.size() : 0;
    for (size_t f = 0; f < functions; ++f) {
      const LibraryFunctionRecord& function = library->functions[f];
      InlineLibraryCall call;
      call.library = library;
      call.argumentCount = uint32_t(function.argumentTypes.size());
      call.returnType = function.returnType;
      call.usable = !function.refused && call.argumentCount <= kMaxInlineLibraryArguments &&
                    (function.returnType == kTypeVoid || function.returnType == kTypeInt ||
                     function.returnType == kTypeFloat || function.returnType == kTypeBool);
      for (int32_t type : function.argumentTypes) {
        if (type != kTypeInt && type != kTypeFloat && type != kTypeBool) call.usable = false;
      }
      inlineLibraryCalls_.push_back(call);
    }
    inlineLibraryFirst_.push_back(uint32_t(inlineLibraryCalls_.size()));
  }
  inlineLibraryCount_ = uint32_t(libraries > 0 ? libraries : 0);
}

bool CallHLL(CPellixVM& vm) {
  const uint32_t library_number = vm.ReadOperand();
  const uint32_t function_number = vm.ReadOperand();
  CPlbFile& plb = vm.Plb();
  if (library_number >= uint32_t(plb.GetLibraryCount())) {
    return vm.InstructionError(kName, ENGINE_TEXT("HLL情報の取得に失敗しました"));
  }
  const LibraryRecord* library = plb.GetLibrary(int32_t(library_number));
  if (library == nullptr || function_number >= library->functions.size()) {
    return vm.ReportVMError(ENGINE_TEXT("HLL関数情報の取得に失敗：命令コード【 CALLHLL 】"));
  }
  const LibraryFunctionRecord& function = library->functions[function_number];
  const uint32_t count = uint32_t(function.argumentTypes.size());
  if (count > uint32_t(HLLReleaseLists::kCapacity)) {
    // The loader refuses such a function; the slot array has room for 26 only.
    return vm.ReportVMError(ENGINE_TEXT("HLL関数情報の取得に失敗：命令コード【 CALLHLL 】"));
  }

  HLLReleaseLists release;
  uint64_t args[HLLReleaseLists::kCapacity];
  // Arguments that are all ints, floats and bools, with all of them on the stack, are popped as
  // they are (what PopHLLArguments does for them, one check instead of one per argument).
  const int32_t* types = function.argumentTypes.data();
  bool plain = vm.StackDepth() >= count;
  for (uint32_t i = 0; plain && i < count; ++i) {
    plain = types[i] == kTypeInt || types[i] == kTypeFloat || types[i] == kTypeBool;
  }
  if (plain) {
    for (uint32_t n = count; n-- > 0;) args[n] = vm.Pop();
  } else if (!PopHLLArguments(vm, count, types, release, args)) {
    return false;
  }

  // Zero before the call, so that a library that writes no result yields 0 (or an empty string)
  // instead of whatever the slot held.
  uint64_t result = 0;
  vm.ProfileLibraryCall(int32_t(library_number), int32_t(function_number));
  if (library->dispatch != nullptr) {
    // A function the library cannot take as declared (marked at binding) fails as a number the
    // library does not know does, without the library reading a slot.
    if (function.refused || !library->dispatch(int32_t(function_number), args, &result)) {
      return vm.ReportLibraryCallFailure(library_number, function_number);
    }
  } else if (function.entry != nullptr) {
    result = CCallDLL::DynaCall(function.entry, count, args, function);
  } else {
    return vm.InstructionError(kName, ENGINE_TEXT("HLL関数ポインタの取得に失敗しました"));
  }
  vm.ProfileLibraryReturn(int32_t(library_number), int32_t(function_number));

  switch (function.returnType) {
    case kTypeVoid:
      break;
    case kTypeInt:
    case kTypeFloat:
      vm.Push(uint32_t(result));
      break;
    case kTypeBool:
      vm.Push(uint32_t(result & 0xFFu));
      break;
    case kTypeString: {
      IString* text = hll::String(&result, 0);
      const char* chars = text != nullptr ? text->GetText() : nullptr;
      int32_t page = -1;
      if (!vm.Pages().CreateStringPage(chars != nullptr ? chars : "", page)) {
        return vm.ReportVMError(ENGINE_TEXT("文字列ページの生成に失敗：命令コード【 CALLHLL 】"));
      }
      vm.Push(uint32_t(page));
      break;
    }
    default:
      return vm.ReportVMError(
          FormatToString(ENGINE_TEXT("Hll関数戻り値の判定に失敗%d：命令コード【 CALLHLL 】"),
                         function.returnType));
  }

  CPageManager& pages = vm.Pages();
  for (int i = 0; i < release.stringCount; ++i) {
    if (!pages.ReleasePage(release.strings[i])) {
      return vm.ReportVMError(
          ENGINE_TEXT("存在しない文字列ページを削除しようとしている：命令コード【 CALLHLL 】"));
    }
  }
  for (int i = 0; i < release.structCount; ++i) {
    if (!pages.ReleasePage(release.structs[i])) {
      return vm.ReportVMError(
          ENGINE_TEXT("存在しない構造体ページを削除しようとしている：命令コード【 CALLHLL 】"));
    }
  }
  for (int i = 0; i < release.arrayCount; ++i) {
    if (!pages.ReleasePage(release.arrays[i])) {
      return vm.ReportVMError(
          ENGINE_TEXT("存在しない配列ページを削除しようとしている：命令コード【 CALLHLL 】"));
    }
  }
  return true;
}

}  // namespace brelvm
