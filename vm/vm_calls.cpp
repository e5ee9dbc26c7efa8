// Calls and returns: CALLFUNC, CALLMETHOD and RETURN, the local-struct instructions, the nested
// runs by which native code calls a script function (constructors and destructors, the message
// callback, array sorting) and the binding of script callbacks by name and signature.
//
// Calls take their local page from the heap's page cache; no allocation happens per call while
// the cache has pages. A function whose variables are all plain gets its page from a layout
// prepared at load time and its arguments straight from the value stack; other functions copy
// their arguments through a fixed 256-word buffer and store them by type.
#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm {

namespace {

// Size of the argument buffers in DoCallFunction and DoCallMethod. Both compare the count with it
// before PopMany writes, since a larger count would overrun the array.
constexpr uint32_t kMaxArgumentWords = 256;

}  // namespace

// Builds one record per function number, so that inlineCalls_ can be indexed by that number. Null
// entries, functions with a variable that is not plain and code offsets at or past CodeSize() keep
// the default record.
void CPellixVM::PrepareInlineCalls() {
  inlineCalls_.assign(functions_.size(), InlineCall{});
  for (size_t number = 0; number < functions_.size(); ++number) {
    const CFunction* function = functions_[number];
    if (function == nullptr || !pages_.HasPlainLocals(function->number) ||
        function->codeOffset >= CodeSize()) {
      continue;
    }
    InlineCall& call = inlineCalls_[number];
    call.plainLocals = true;
    call.layout = function->number;
    call.localCount = pages_.PlainLocalCount(function->number);
    call.codeOffset = function->codeOffset;
    const uint32_t count = uint32_t(std::max(function->argumentCount, 0));
    // A function that stops here keeps the layout, local count and code offset just recorded, but
    // is not marked usable. The second test keeps the argument words inside the page: three
    // arguments need at least three local slots.
    if (count > kMaxArgumentWords || count > call.localCount) continue;
    call.usable = true;
    call.argumentCount = count;
  }
  inlineCallCount_ = uint32_t(inlineCalls_.size());
  PrepareInlineLibraryCalls();
  ops::BuildDelegateShapes(*this);
  // Read only after BuildDelegateShapes has run, so that the count matches the table it leaves.
  delegateShapeCount_ = uint32_t(delegateShapes_.size());
}

// The last step of entering a function: the frame kind tells DoReturn what to unwind, the return
// offset where to resume. The two stacks must grow together, because DoReturn takes one entry from
// each. Callers push the local page themselves, and DoReturn pops that too.
bool CPellixVM::PushCallFrame(uint32_t kind, uint32_t return_offset, uint32_t code_offset) {
  if (!frameKinds_.Push(kind) || !returnAddresses_.Push(return_offset)) {
    return ReportVMError(ENGINE_TEXT("関数呼び出しの深さ制限に到達しました"));
  }
  return JumpTo(code_offset, "CALLFUNC");
}

// Sets up the frame and moves the code position; the body has not run when this returns. `args`
// holds the last argument first. StoreArguments works through curLocal_, so the page has to be
// pushed before it, and CodeOffset() is read before the jump, which makes it the caller's resume
// point.
bool CPellixVM::CallFunction(const CFunction& function, const uint32_t* args, uint32_t count) {
  int32_t page = -1;
  if (!pages_.CreateLocalPage(function.number, page)) return false;
  if (!PushLocalPage(page)) return false;
  if (!curLocal_->StoreArguments(args, int32_t(count))) return false;
  return PushCallFrame(kFrameCall, CodeOffset(), function.codeOffset);
}

// Works like CallFunction but also pushes the object's page, which kFrameMethod makes DoReturn pop
// again. The object is checked first, so a number that is no struct page fails before a local page
// is created.
bool CPellixVM::CallMethodFrame(const CFunction& function, int32_t struct_page,
                                const uint32_t* args, uint32_t count) {
  if (GetPageOfKind(struct_page, kPageStruct) == nullptr) return false;
  int32_t page = -1;
  if (!pages_.CreateLocalPage(function.number, page, struct_page)) return false;
  if (!PushLocalPage(page)) return false;
  if (!PushStructPage(struct_page)) return false;
  if (!curLocal_->StoreArguments(args, int32_t(count))) return false;
  return PushCallFrame(kFrameMethod, CodeOffset(), function.codeOffset);
}

bool CPellixVM::DoCallFunction(uint32_t number) {
  if (number >= functions_.size() || functions_[number] == nullptr) {
    return ReportVMError(FormatToString(ENGINE_TEXT("存在しない関数番号%d：命令コード【 CALLFUNC 】"),
                                        int32_t(number)));
  }
  ProfileFunctionCall(int32_t(number));
  const CFunction& function = *functions_[number];
  // A negative argumentCount is taken as zero; cast straight to unsigned it would become a huge
  // count.
  const uint32_t count = uint32_t(std::max(function.argumentCount, 0));
  if (count > kMaxArgumentWords) {
    return InstructionError("CALLFUNC", FormatToString(ENGINE_TEXT("引数が多すぎます (%d)"), int32_t(count)));
  }
  if (!RequireStack(count, "CALLFUNC")) return false;
  if (pages_.HasPlainLocals(function.number) && count <= pages_.PlainLocalCount(function.number)) {
    // All variables plain: the arguments go straight from the value stack into the new page
    // (the deepest word is the first argument, slot 0), with no release or reference to count.
    sp_ -= count;
    // With 10, 20 and 30 pushed in that order, sp_ has moved down three words and points at 10, so
    // args[0] goes to slot 0. The words are intact only until something is pushed on the value
    // stack, so the copy below must come before any push.
    const uint32_t* args = sp_;
    int32_t page = -1;
    CPage* local = pages_.CreatePlainLocalPage(function.number, page);
    if (local == nullptr) {
      return InstructionError("CALLFUNC", ENGINE_TEXT("関数呼び出しに失敗しました"));
    }
    if (!localPages_.Push(uint32_t(page))) {
      ReportVMError(ENGINE_TEXT("関数呼び出しの深さ制限に到達しました"));
      return InstructionError("CALLFUNC", ENGINE_TEXT("関数呼び出しに失敗しました"));
    }
    // Number and pointer must change together: DoLocalCreate and DoLocalDelete look the page up
    // again by curLocalNumber_ and would otherwise write into another function's page.
    curLocalNumber_ = page;
    curLocal_ = local;
    uint32_t* slots = local->Slots();
    for (uint32_t i = 0; i < count; ++i) slots[i] = args[i];
    // PushCallFrame, inline.
    if (!frameKinds_.Push(kFrameCall) || !returnAddresses_.Push(CodeOffset())) {
      ReportVMError(ENGINE_TEXT("関数呼び出しの深さ制限に到達しました"));
      return InstructionError("CALLFUNC", ENGINE_TEXT("関数呼び出しに失敗しました"));
    }
    if (!JumpTo(function.codeOffset, "CALLFUNC")) {
      return InstructionError("CALLFUNC", ENGINE_TEXT("関数呼び出しに失敗しました"));
    }
    return true;
  }
  uint32_t args[kMaxArgumentWords];
  // This order reaches StoreArguments unchanged, so it has to be last argument first, the reverse
  // of the slot order used on the plain path above.
  PopMany(args, count);
  if (!CallFunction(function, args, count)) {
    return InstructionError("CALLFUNC", ENGINE_TEXT("関数呼び出しに失敗しました"));
  }
  return true;
}

bool CPellixVM::DoCallMethod(uint32_t number) {
  if (number >= functions_.size() || functions_[number] == nullptr) {
    return InstructionError("CALLMETHOD",
                            FormatToString(ENGINE_TEXT("存在しない関数番号 %d"), int32_t(number)));
  }
  ProfileFunctionCall(int32_t(number));
  const CFunction& function = *functions_[number];
  const uint32_t count = uint32_t(std::max(function.argumentCount, 0));
  if (count > kMaxArgumentWords) {
    return InstructionError("CALLMETHOD", FormatToString(ENGINE_TEXT("引数が多すぎます (%d)"), int32_t(count)));
  }
  // The object's page number lies beneath the arguments. With two arguments three words are
  // needed: PopMany takes the upper two, then Pop the object.
  if (!RequireStack(count + 1, "CALLMETHOD")) return false;
  uint32_t args[kMaxArgumentWords];
  PopMany(args, count);
  const int32_t struct_page = int32_t(Pop());
  // -1 is the null object, caught here so that it gets its own message instead of the general call
  // failure below.
  if (struct_page == -1) {
    return InstructionError("CALLMETHOD", ENGINE_TEXT("NULLオブジェクトからメソッドが呼び出されました"));
  }
  if (!CallMethodFrame(function, struct_page, args, count)) {
    return InstructionError("CALLMETHOD", ENGINE_TEXT("メソッド呼び出しに失敗しました"));
  }
  return true;
}

// Undoes one call: the struct page of a method, the frame kind, the local page and the return
// address. The address then selects the ending: back to native code, the end of main, or a jump to
// the caller.
bool CPellixVM::DoReturn() {
  if (frameKinds_.Empty()) return ReportVMError(ENGINE_TEXT("状態が枯渇：命令コード【 RETURN 】"));
  const uint32_t kind = frameKinds_.Top();
  // The kind has only been looked at so far, so returning from the globals frame leaves the stacks
  // as they were.
  if (kind == kFrameGlobals) return true;
  if (kind == kFrameMethod || kind == kFrameRunMethod) PopStructPage();
  // Stops the loop of a nested run. Such a frame carries an ordinary code offset as its return
  // address, so control still reaches JumpTo below, which puts the code position back where it was
  // before the nested run.
  if (kind == kFrameRunMethod || kind == kFrameRunFunction) executing_ = false;
  uint32_t popped;
  frameKinds_.Pop(popped);
  if (__builtin_expect(profiling_, 0)) ProfileReturn();
  if (!PopLocalPage()) {
    return InstructionError("RETURN", ENGINE_TEXT("ローカルページのポップと解放に失敗しました"));
  }
  // A page must remain beneath the one just popped, even when main returns or a nested run ends.
  if (localPages_.Empty()) {
    return ReportVMError(ENGINE_TEXT("ローカルページの取得に失敗：命令コード【 RETURN 】"));
  }
  uint32_t address;
  if (!returnAddresses_.Pop(address)) {
    return ReportVMError(ENGINE_TEXT("命令コード【 RETURN 】でIP_Popを実行できません"));
  }
  // This value and kReturnFromMain are markers, not code offsets, so both must be caught before
  // JumpTo.
  if (address == kReturnToNative) {
    executing_ = false;
    return true;
  }
  if (address == kReturnFromMain) {
    // At most one leftover word is dropped, and an empty stack is accepted. globalNumber_ is reset
    // before RefreshCachedPages so that the refresh does not look up the global page just dropped.
    if (StackDepth() > 0) Pop();
    pages_.DropGlobalPage();
    globalNumber_ = -1;
    RefreshCachedPages();
    return ReportMainEnd();
  }
  return JumpTo(address, "RETURN");
}

bool CPellixVM::DoLocalCreate(uint32_t slot, uint32_t struct_number) {
  int32_t page = -1;
  if (!pages_.CreateStructPage(int32_t(struct_number), page, true)) {
    return ReportVMError(FormatToString(
        ENGINE_TEXT("【 LOCALCREATE 】命令\n構造体ページの作成に失敗しました StructNum = %d"),
        int32_t(struct_number)));
  }
  // The constructor ran as a nested call: look the local page up again.
  curLocal_ = pages_.GetPage(curLocalNumber_);
  if (curLocal_ == nullptr) {
    return InstructionError("LOCALCREATE", ENGINE_TEXT("ローカルページが存在しません"));
  }
  if (slot >= curLocal_->GetSlotCount()) {
    return InstructionError("LOCALCREATE", ENGINE_TEXT("インデックスの範囲が不正です"));
  }
  // The slot keeps the page's number, not a pointer; DoLocalDelete later releases the page through
  // it.
  curLocal_->Slots()[slot] = uint32_t(page);
  return true;
}

bool CPellixVM::DoLocalDelete(uint32_t slot) {
  if (curLocal_ == nullptr || slot >= curLocal_->GetSlotCount()) {
    return InstructionError("LOCALDELETE", FormatToString(ENGINE_TEXT("範囲外アクセスエラー (Index = %d)"),
                                                          int32_t(slot)));
  }
  const int32_t page = int32_t(curLocal_->Slots()[slot]);
  // -1 marks a slot without a struct. The slot is set back to -1 after the release, so a second
  // LOCALDELETE on it does nothing.
  if (page == -1) return true;
  if (!pages_.ReleasePage(page)) {
    return InstructionError("DeletePage",
                            FormatToString(ENGINE_TEXT("ページ削除に失敗しました Page = %d"), page));
  }
  // The destructor ran as a nested call: look the local page up again.
  curLocal_ = pages_.GetPage(curLocalNumber_);
  if (curLocal_ != nullptr && slot < curLocal_->GetSlotCount()) curLocal_->Slots()[slot] = 0xFFFFFFFFu;
  return true;
}

// ---- nested runs ----

bool CPellixVM::CallMethod(int32_t function, int32_t this_page) {
  // The two parameters trade places here. Both are int32_t, so the compiler would not notice a
  // mix-up.
  return RunMethod(this_page, function);
}

// Runs a method to its end before returning, where CallMethodFrame only sets up the frame.
// DoReturn pops a struct page for kFrameRunMethod, so the push below must happen before NestedRun.
bool CPellixVM::RunMethod(int32_t struct_page, int32_t function) {
  const char* name = "RunMethod";
  if (function < 0 || size_t(function) >= functions_.size() || functions_[size_t(function)] == nullptr) {
    return InstructionError(
        name, FormatToString(ENGINE_TEXT("関数情報の取得に失敗しました。関数番号 = %d"), function));
  }
  const CFunction& record = *functions_[size_t(function)];
  // No argument words are passed on this path, so a method that declares arguments is refused
  // before a page is created.
  if (record.argumentCount > 0) return InstructionError(name, ENGINE_TEXT("引数の設定に失敗しました"));
  int32_t page = -1;
  if (!pages_.CreateLocalPage(function, page, struct_page)) {
    return InstructionError(name, ENGINE_TEXT("メソッドページの作成に失敗しました"));
  }
  if (!PushLocalPage(page)) return InstructionError(name, ENGINE_TEXT("ローカルページのプッシュに失敗しました"));
  if (!PushCallFrame(kFrameRunMethod, CodeOffset(), record.codeOffset)) return false;
  if (!PushStructPage(struct_page)) {
    return InstructionError(name, ENGINE_TEXT("構造体ページ番号のプッシュに失敗しました"));
  }
  // Looked up again by number so that the nested run starts with a current pointer.
  globalPage_ = pages_.GetPage(globalNumber_);
  NestedRun();
  return true;
}

// Runs a function to its end for native code and takes the result off the value stack. The
// arguments go straight into the local page and never touch that stack. A failure yields a default
// VMValue.
VMValue CPellixVM::RunFunction(const CFunction& function, const std::vector<VMValue>& args) {
  const char* name = "RunFunction";
  auto fail = [&](const char* format) {
    InstructionError(name, FormatToString(common::TextFromUtf8(format), function.name));
    return VMValue{};
  };
  int32_t page = -1;
  if (!pages_.CreateLocalPage(function.number, page)) {
    return fail("関数ページの作成に失敗しました。関数名 = %s");
  }
  if (!PushLocalPage(page)) return fail("ローカルページのプッシュに失敗しました。関数名 = %s");
  if (!PushCallFrame(kFrameRunFunction, CodeOffset(), function.codeOffset)) return VMValue{};
  std::vector<uint32_t> words;
  for (const VMValue& value : args) {
    if (!value.PushTo(words)) return fail("引数の設定に失敗しました。関数名 = %s");
  }
  // StoreArguments takes the last argument first, while the loop appended in call order: words 5,
  // 7, 9 become 9, 7, 5. Single words are reversed, not whole values, so a value written as two
  // words has its pair turned round too, just as popping it from the stack would do.
  std::reverse(words.begin(), words.end());
  if (!curLocal_->StoreArguments(words.data(), int32_t(words.size()))) {
    return fail("引数の設定に失敗しました。関数名 = %s");
  }
  NestedRun();

  VMValue result;
  result.type = function.returnType;
  const int32_t type = function.returnType;
  uint32_t need = 0;
  if (type == kTypeVoid) {
    need = 0;
  } else if (type == kTypeInt || type == kTypeFloat || type == kTypeBool) {
    need = 1;
  } else if (IsReferencePairType(type)) {
    need = 2;
  } else if (IsPageValuedType(type) || type == kTypeStruct) {
    need = 1;
  } else {
    return fail("戻り値の取得に失敗しました。関数名 = %s");
  }
  // `need` is the number of words the return type occupies: two for a reference pair, one for a
  // number or a page, none for void. Checking it first keeps the pops below from running under the
  // stack's bottom.
  if (StackDepth() < need) return fail("戻り値の取得に失敗しました。関数名 = %s");
  if (type == kTypeInt || type == kTypeFloat || type == kTypeBool) {
    result.value = Pop();
  } else if (need == 2) {
    // The index lies above the page number, so it comes off first; swapping these lines would
    // exchange the two.
    result.index = Pop();
    result.page = Pop();
  } else if (need == 1) {
    // The page is not released here; that falls to the receiver of the result, as
    // CallMessageFunction does with ReleaseValue.
    result.page = Pop();
  }
  return result;
}

// Runs a function on two raw words, `a` as the first argument and `b` as the second, and returns
// the top word of the stack in `result`. An unknown function number gives false without a message,
// unlike in RunMethod.
bool CPellixVM::RunFunctionWithWords(int32_t function, uint32_t a, uint32_t b, uint32_t& result) {
  if (function < 0 || size_t(function) >= functions_.size() || functions_[size_t(function)] == nullptr) {
    return false;
  }
  const CFunction& record = *functions_[size_t(function)];
  int32_t page = -1;
  if (!pages_.CreateLocalPage(function, page)) return false;
  CPage* local = pages_.GetPage(page);
  const uint32_t words[2] = {b, a};  // last argument first
  if (local == nullptr || !local->StoreArguments(words, 2)) {
    // The page is not on the local page stack yet, so no DoReturn will release it and it must be
    // done by hand.
    pages_.ReleasePage(page);
    return false;
  }
  if (!PushLocalPage(page)) return false;
  if (!PushCallFrame(kFrameRunFunction, CodeOffset(), record.codeOffset)) return false;
  NestedRun();
  // DoReturn cleared the flag to end the nested run; it is set again so that the surrounding run
  // does not count as stopped.
  executing_ = true;
  if (StackDepth() == 0) return false;
  result = Pop();
  return true;
}

// If either lookup gives null the answer is false, with no error reported.
bool CPellixVM::MatchesFunctionType(int32_t function_type, int32_t function) const {
  const CFunction* type = plb_.GetFunctionType(function_type);
  const CFunction* record = plb_.GetFunction(function);
  return type != nullptr && record != nullptr && type->MatchesSignature(*record);
}

// Appends to `list` only after the name, the void return type, the argument count and each
// argument type have matched, so a failed binding leaves the list unchanged. Binding the same name
// twice appends it twice.
bool CPellixVM::BindScriptFunction(std::vector<const CFunction*>& list, const std::string& name,
                                   const std::vector<int32_t>& types) {
  int32_t number = -1;
  if (!plb_.FindFunction(name, number)) {
    return ReportVMError(FormatToString(ENGINE_TEXT("関数【 %s 】の情報取得に失敗しました"), name));
  }
  const CFunction* function = plb_.GetFunction(number);
  if (function == nullptr) {
    return ReportVMError(
        FormatToString(ENGINE_TEXT("関数【 %s 】の情報取得に失敗しました\n関数番号 = %d"), name, number));
  }
  if (function->returnType != kTypeVoid) {
    return ReportVMError(
        FormatToString(ENGINE_TEXT("関数【 %s 】の戻り値の型が一致しません\n要求型 = %d, 実装型 = %d"), name,
                       0, function->returnType));
  }
  if (function->argumentCount != int32_t(types.size())) {
    return ReportVMError(
        FormatToString(ENGINE_TEXT("関数【 %s 】の引数の数が一致しません\n要求数 = %d, 実装数 = %d"), name,
                       int32_t(types.size()), function->argumentCount));
  }
  for (size_t i = 0; i < types.size(); ++i) {
    // The arguments are the leading entries of `variables`. Where that list is too short, -1
    // stands in for the declared type, which keeps the index in range and fails against any
    // requested type other than -1.
    const int32_t declared = i < function->variables.size() ? function->variables[i].type : -1;
    if (declared != types[i]) {
      return ReportVMError(FormatToString(
          ENGINE_TEXT("関数【 %s 】の第%d引数の型が一致しません\n要求型 = %d, 実装型 = %d"), name,
          int32_t(i + 1), types[i], declared));
    }
  }
  list.push_back(function);
  return true;
}

// Runs the first bound function only; further entries of messageFunctions_ are not called from
// here.
VMValue CPellixVM::RunMessageFunction(const std::vector<VMValue>& args) {
  if (messageFunctions_.empty() || messageFunctions_.front() == nullptr) {
    InstructionError("RunFunction",
                     FormatToString(ENGINE_TEXT("関数情報の取得に失敗しました。関数ID = %d"), 0));
    return VMValue{};
  }
  return RunFunction(*messageFunctions_.front(), args);
}

// Passes message, count and text as int, int and string, in that order. RunFunction does not
// compare them with the function's declaration, so the signature has to be checked when the
// callback is bound.
bool CPellixVM::CallMessageFunction(int32_t message, int32_t count, const std::string& text) {
  std::vector<VMValue> args(3);
  args[0].type = kTypeInt;
  args[0].value = uint32_t(message);
  args[1].type = kTypeInt;
  args[1].value = uint32_t(count);
  int32_t page = -1;
  if (!pages_.CreateStringPage(text.c_str(), page)) return false;
  args[2].type = kTypeString;
  args[2].page = uint32_t(page);
  // The string page passes to the called function's local page, which releases it on return;
  // the holder must not release it again (its number may already belong to another page).
  const bool bound = !messageFunctions_.empty() && messageFunctions_.front() != nullptr;
  VMValue result = RunMessageFunction(args);
  // Without a bound function RunMessageFunction returns before a local page exists, so nothing has
  // taken over the string page and it is released here.
  if (!bound) pages_.ReleasePage(page);
  result.ReleaseValue(&pages_);
  return result.type != -1;
}

}  // namespace brelvm
