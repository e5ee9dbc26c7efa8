// The VM object: construction, Init (interfaces, script file, global objects, the global
// constructor and the main function), the call stacks' page caches and the interface lookup.
#include "vm/pellix_vm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/interface_registry.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"
#include "platform/host_path.h"
#include "vm/detail/fused_ops.h"
#include "vm/hll_binding.h"

namespace brelvm {

namespace {

// Starting size of the value stack, counted in 32-bit words, not bytes. GrowStack doubles it when
// needed.
constexpr uint32_t kInitialStackWords = 16384;
// Bytes of undefined opcodes (0xFFFF) behind the code: any opcode or operand read that starts at
// most this far past the end stays inside the buffer.
constexpr size_t kCodeGuardBytes = 16;

template <class T>
T* Ask(IMainSystem* main_system, const InterfaceID& id) {
  // The result passes through an untyped pointer, so the compiler cannot check that T belongs to
  // `id`; the caller must pair them correctly and test for null.
  return static_cast<T*>(main_system->QueryInterface(&id));
}

}  // namespace

CPellixVM::CPellixVM()
    : warnings_(this), errorBox_(&warnings_), compress_(1, 1), pages_(this) {
  stackBase_ = static_cast<uint32_t*>(std::malloc(kInitialStackWords * sizeof(uint32_t)));
  if (stackBase_ == nullptr) std::abort();
  sp_ = stackBase_;
  stackEnd_ = stackBase_ + kInitialStackWords;
  // The stack of local pages starts with a -1 entry, which stands for "no page" below the first
  // function's page.
  localPages_.Push(0xFFFFFFFFu);
  // Until a script is loaded the code consists of guard bytes alone, and the code pointers refer
  // to them instead of being null. Code start and end are equal, so the code size is 0.
  code_.assign(kCodeGuardBytes, 0xFF);
  fastOps_ = fused::BuildFastOpcodes(code_.data(), 0, kCodeGuardBytes);
  codeBase_ = code_.data();
  codeEnd_ = codeBase_;
  ip_ = codeBase_;
  debug_.SetTargets(&pages_, &plb_, this);
}

CPellixVM::~CPellixVM() {
  // The pages go first, while the rest of the VM is still whole, because the page manager was
  // given this object as its host.
  pages_.Clear();
  std::free(stackBase_);
}

// ---- value stack ----

void CPellixVM::GrowStack(uint32_t extra) {
  // The depth is kept as a count because realloc may move the block; all three stack pointers are
  // set again from it. The test in the loop leaves at least one word free: with 16380 words used
  // and 4 more wanted, a capacity of 16384 is not enough and becomes 32768. Pointers into the old
  // block must not be used after this call.
  const size_t used = size_t(sp_ - stackBase_);
  size_t capacity = size_t(stackEnd_ - stackBase_);
  while (used + extra >= capacity) capacity *= 2;
  auto* grown = static_cast<uint32_t*>(std::realloc(stackBase_, capacity * sizeof(uint32_t)));
  if (grown == nullptr) std::abort();
  stackBase_ = grown;
  sp_ = grown + used;
  stackEnd_ = grown + capacity;
}

void CPellixVM::PushFloat(float value) {
  uint32_t word;
  // The bits are kept, not the number converted: 1.0f is pushed as 0x3F800000. PopFloat reverses
  // this.
  std::memcpy(&word, &value, 4);
  Push(word);
}

float CPellixVM::PopFloat() {
  const uint32_t word = Pop();
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

// out[0] receives the top word. The depth is not tested here, so at least n words must be on the
// stack.
void CPellixVM::PopMany(uint32_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = *--sp_;
}

void CPellixVM::PushMany(const uint32_t* words, uint32_t n) {
  if (n == 0) return;
  if (size_t(sp_ - stackBase_) + n >= size_t(stackEnd_ - stackBase_)) GrowStack(n);
  // Pushing from the last word to the first puts words[0] on top, the mirror image of PopMany.
  // With 7, 8, 9 on the stack and 9 on top, PopMany of two gives 9, 8; pushing those two back
  // restores the same stack.
  for (uint32_t i = n; i > 0; --i) *sp_++ = words[i - 1];
}

// Despite the name, true means that at least n words are present; the error is reported only when
// there are fewer.
bool CPellixVM::StackUnderflow(uint32_t n, const char* instruction_name) {
  const uint32_t depth = StackDepth();
  if (depth >= n) return true;
  return InstructionError(
      instruction_name,
      FormatToString(ENGINE_TEXT("スタックの値が足りません (必要数 = %d, 現在数 = %d)"), int32_t(n),
                     int32_t(depth)));
}

// Only reports the error; deciding that the offset is out of range is up to the caller.
bool CPellixVM::BadJump(uint32_t offset, const char* instruction_name) {
  return InstructionError(
      instruction_name,
      FormatToString(ENGINE_TEXT("ジャンプ先がコードの範囲外です (Offset = %d, コードサイズ = %d)"),
                     int32_t(offset), int32_t(CodeSize())));
}

// ---- Init ----

bool CPellixVM::Init(IMainSystem* main_system, IInitMainSystem* initializer) {
  const std::string& no_interface = ENGINE_TEXT("MainSystemからインターフェイスの取得に失敗しました");
  if (initializer == nullptr || main_system == nullptr) return ReportVMError(no_interface);
  host_.winMsg = Ask<IWinMsg>(main_system, IID_IWinMsg);
  host_.shutdown = Ask<IShutdown>(main_system, IID_IShutdown);
  host_.reset = Ask<IReset>(main_system, IID_IReset);
  host_.paths = Ask<IDorvPath>(main_system, IID_IDorvPath);
  host_.ini = Ask<ITarnIni>(main_system, IID_ITarnIni2);
  host_.timer = Ask<ITimer>(main_system, IID_ITimer);
  host_.debugMode = Ask<IDebugMode>(main_system, IID_IDebugMode);
  if (host_.winMsg == nullptr || host_.shutdown == nullptr || host_.reset == nullptr ||
      host_.paths == nullptr || host_.ini == nullptr || host_.timer == nullptr ||
      host_.debugMode == nullptr) {
    return ReportVMError(no_interface);
  }
  if (!compress_.Init()) {
    return usernotice::ShowError(ENGINE_TEXT("メモリ圧縮ライブラリの初期化に失敗しました"));
  }
  // The script must be loaded first: the global page, the global constructor and the main function
  // are all built from its records.
  if (!LoadCodeFile(main_system)) {
    return usernotice::ShowError(ENGINE_TEXT("VMの初期化に失敗しました"));
  }
  // This comes before any script code runs; the first that can run are the constructors called
  // from CreateGlobalObjects.
  if (!initializer->InitSubsystems()) return false;
  DeleteSuspendFile();
  if (!CreateGlobalObjects()) return false;
  if (!RunGlobalInitializer()) return false;
  if (!CreateMainFunction()) return false;
  // Only the presence of the file matters. The main function is already set up here, so in debug
  // mode the VM stops before its first instruction, though the global constructor has run.
  if (filesystem::IsExistFile("Break.Inf")) {
    runFreely_ = false;
    PauseIfDebugging();
  }
  return true;
}

// The two parts are joined as they are, with no separator put between them. A part that is null is
// left out, so the result can be empty.
std::string CPellixVM::GetSaveFolderPath() const {
  std::string path;
  if (host_.paths != nullptr && host_.paths->GetSaveRoot() != nullptr) {
    path = host_.paths->GetSaveRoot();
  }
  if (host_.ini != nullptr && host_.ini->GetSaveFolder() != nullptr) {
    path += host_.ini->GetSaveFolder();
  }
  return path;
}

void CPellixVM::DeleteSuspendFile() {
  const std::string path = common::AddSeparator(GetSaveFolderPath()) + "SystemSuspend.tsd";
  // Only a file: a folder of that name stays.
  if (!filesystem::IsExistFile(path)) return;
  const std::string host = platform::ResolveHostPath(path);
  // The result of the removal is ignored, so a file that cannot be deleted does not stop Init.
  if (!host.empty()) std::remove(host.c_str());
}

bool CPellixVM::LoadCodeFile(IMainSystem* main_system) {
  auto* ini = Ask<ITarnIni>(main_system, IID_ITarnIni);
  if (ini == nullptr) return false;
  const char* code_name = ini->GetCodeName();
  std::string path = common::AddSeparator(filesystem::GetBaseFolderPath());
  path += (code_name != nullptr && code_name[0] != '\0') ? code_name : "code.plb";
  // Libraries are bound as the last step of reading the script file.
  plb_.SetLibraryBinder(BindHLLLibraries);
  if (!plb_.Parse(path)) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("QVBファイル【 %s 】の解析に失敗しました"), path));
  }
  // Everything derived from a script is emptied before it is built again, so nothing from an
  // earlier load stays behind.
  functions_.clear();
  inlineCalls_.clear();
  inlineCallCount_ = 0;
  delegateShapes_.clear();
  delegateShapeCount_ = 0;
  inlineLibraryCalls_.clear();
  inlineLibraryFirst_.assign(1, 0);
  inlineLibraryCount_ = 0;
  const int32_t function_count = plb_.GetFunctionCount();
  functions_.reserve(size_t(function_count > 0 ? function_count : 0));
  // The index in this table is the function number. Null entries are kept to preserve that
  // numbering, which is why code that reads the table tests the entry first.
  for (int32_t i = 0; i < function_count; ++i) functions_.push_back(plb_.GetFunction(i));
  funcList_.Build(plb_);
  pages_.PrepareLocalLayouts();

  messageFunctions_.clear();
  if (!BindScriptFunction(messageFunctions_, "message", {kTypeInt, kTypeInt, kTypeString})) {
    return false;
  }
  host_.debugFile = Ask<IDebugFile>(main_system, IID_IDebugFile);
  if (host_.debugFile == nullptr) return false;
  // In debug mode the debug file has to describe the same number of functions as the script, or
  // the load fails. Outside debug mode the interface must still exist, but the counts are not
  // compared.
  if (IsDebugMode() && host_.debugFile->GetNumofFunction() != function_count) return false;
  // The call profiler keeps entries only for a script loaded in debug mode.
  if (IsDebugMode()) {
    profiler_.Setup(plb_);
  } else {
    profiler_.Clear();
  }
  host_.gameVersion = Ask<IGameVersion>(main_system, IID_IGameVersion);
  if (host_.gameVersion == nullptr) return false;
  host_.gameVersion->SetGameVersion(int32_t(plb_.GetGameVersion()));

  const uint32_t size = plb_.GetCodeSize();
  const uint8_t* code = plb_.GetCode();
  // The whole buffer is filled first and the code copied over its front, which leaves the guard
  // bytes behind it. For 100 bytes of code the buffer has 116 and codeEnd_ lies at offset 100, so
  // the guard is not part of the code size.
  code_.assign(size_t(size) + kCodeGuardBytes, 0xFF);
  if (code != nullptr && size > 0) std::memcpy(code_.data(), code, size);
  // The assignment may have moved the buffer, so pointers taken from it earlier are no longer
  // valid.
  codeBase_ = code_.data();
  codeEnd_ = codeBase_ + size;
  PrepareInlineCalls();
  // The delegate calls' fused forms depend on the delegate types' shapes, worked out just above.
  std::vector<uint8_t> delegate_classes(delegateShapes_.size(), fused::kNoDelegateCallClass);
  for (size_t t = 0; t < delegateShapes_.size(); ++t) {
    const DelegateShape& shape = delegateShapes_[t];
    // Delegate types with other arguments keep the "no class" mark that the vector was filled
    // with.
    if (shape.plainArguments) {
      delegate_classes[t] = fused::DelegateCallClass(shape.argumentCount, shape.returnWords);
    }
  }
  // Replaces the table from the constructor, which covered only the guard bytes.
  fastOps_ = fused::BuildFastOpcodes(code_.data(), size, kCodeGuardBytes, delegate_classes);
  ip_ = codeBase_;
  executing_ = true;
  return true;
}

bool CPellixVM::CreateGlobalObjects() {
  // The constructors of struct globals run while the page is being filled and already address
  // globals through it: the number the fresh heap hands out first is the global page's.
  int32_t number = -1;
  // The guess is possible only while no freed number waits for reuse: the next page then gets the
  // current page count, 0 on an empty heap. Otherwise the number stays -1 until the page has been
  // created.
  globalNumber_ = pages_.GetFreeNumberCount() == 0 ? pages_.GetPageCount() : -1;
  globalPage_ = nullptr;
  if (!pages_.CreateGlobalPage(number, true)) {
    globalNumber_ = -1;
    return ReportVMError(ENGINE_TEXT("グローバルページの作成に失敗：命令コード【 CreateGlobalObjects 】"));
  }
  // From here on the number actually given out replaces the guess.
  globalNumber_ = number;
  globalPage_ = pages_.GetPage(number);
  CPage* global = globalPage_;
  if (global == nullptr) return false;

  // Initial values are applied after the page and its member pages exist, because strings and
  // references below work on page numbers already stored in the slots. A bad index or type makes
  // Init fail.
  for (const GlobalInitValue& init : plb_.GetGlobalInitValues()) {
    if (init.global < 0 || uint32_t(init.global) >= global->GetSlotCount()) return false;
    uint32_t* slot = global->Slots() + init.global;
    switch (init.type) {
      case kTypeInt:
      case kTypeBool:
      case kTypeFloat:
        *slot = init.value;
        break;
      case kTypeString: {
        // The slot already holds the number of a string page; the text goes into that page and the
        // slot stays as it is.
        CPage* text = pages_.GetPage(int32_t(*slot));
        if (text == nullptr || text->kind != kPageString || !text->AssignText(init.text.c_str())) {
          return false;
        }
        break;
      }
      case kTypeRefInt:
      case kTypeRefFloat:
      case kTypeRefBool:
        // A reference to a plain value takes two slots, the page number and the slot index. If
        // global 5 refers to global 2, slot 5 gets the global page's number and slot 6 gets 2. The
        // global page then refers to itself, so its own count goes up.
        if (uint32_t(init.global) + 1 >= global->GetSlotCount()) return false;
        slot[0] = uint32_t(number);
        slot[1] = init.value;
        ++global->refCount;
        break;
      case kTypeRefString:
      case kTypeRefStruct:
      case kTypeRefArrayInt:
      case kTypeRefArrayFloat:
      case kTypeRefArrayString:
      case kTypeRefArrayStruct:
      case kTypeRefArrayBool:
      case kTypeRefDelegate:
      case kTypeRefArrayDelegate: {
        // Here the initial value is the index of another global, and the page number found in that
        // slot is what gets stored. Both slots then name one page, hence the extra count; -1 means
        // no page and is not counted.
        if (init.value >= global->GetSlotCount()) return false;
        const uint32_t page = global->Slots()[init.value];
        *slot = page;
        if (int32_t(page) != -1) pages_.AddRef(int32_t(page));
        break;
      }
      default:
        return false;
    }
  }
  frameKinds_.Push(kFrameGlobals);
  return true;
}

bool CPellixVM::RunGlobalInitializer() {
  int32_t number = -1;
  // A script without this function is valid and simply has nothing to run.
  if (!plb_.FindFunction("0", number)) return true;
  if (number < 0 || number >= int32_t(functions_.size()) || functions_[size_t(number)] == nullptr) {
    return ReportVMError(
        FormatToString(ENGINE_TEXT("存在しない関数番号【 %d 】を取得しようとしました"), number));
  }
  int32_t page = -1;
  if (!pages_.CreateLocalPage(number, page)) {
    return InstructionError("CreateGlobalConstructor", ENGINE_TEXT("関数ページの作成に失敗しました"));
  }
  // Page, frame kind and return address must all be in place before the jump, since the function's
  // return relies on them. The call is run right here by NestedRun, so its return address leads
  // back to native code.
  if (!PushLocalPage(page)) return false;
  frameKinds_.Push(kFrameMain);
  returnAddresses_.Push(kReturnToNative);
  const uint32_t offset = functions_[size_t(number)]->codeOffset;
  if (!JumpTo(offset, "CreateGlobalConstructor")) return false;
  NestedRun();
  return true;
}

// Prepares the call but executes nothing. It has to follow RunGlobalInitializer, whose own jump
// would otherwise move the VM away from the start of the main function.
bool CPellixVM::CreateMainFunction() {
  const int32_t main = plb_.GetMainFunction();
  if (main < 0 || main >= int32_t(functions_.size()) || functions_[size_t(main)] == nullptr) {
    return ReportVMError(
        FormatToString(ENGINE_TEXT("存在しない関数番号%d：命令コード【 CreateMainFunc 】"), main));
  }
  int32_t page = -1;
  if (!pages_.CreateLocalPage(main, page)) {
    return ReportVMError(ENGINE_TEXT("関数ページの作成に失敗：命令コード【 CreateMainFunc 】"));
  }
  if (!PushLocalPage(page)) return false;
  frameKinds_.Push(kFrameMain);
  returnAddresses_.Push(kReturnFromMain);
  return JumpTo(functions_[size_t(main)]->codeOffset, "CreateMainFunc");
}

void CPellixVM::PauseIfDebugging() {
  // Only a running VM is stopped; any other state is left alone.
  if (IsDebugMode() && runState_ == kRunning) runState_ = kStopped;
}

bool CPellixVM::IsDebugMode() const {
  return host_.debugMode != nullptr && host_.debugMode->IsDebugMode();
}

// ---- call stacks ----

bool CPellixVM::LocalPageMissing(int32_t number) {
  curLocalNumber_ = -1;
  return ReportVMError(FormatToString(ENGINE_TEXT("ローカルページ【 %d 】の取得に失敗しました"), number));
}

bool CPellixVM::RefreshStructPage() {
  if (structPages_.Empty()) {
    curStructNumber_ = -1;
    curStruct_ = nullptr;
    return true;
  }
  const int32_t top = int32_t(structPages_.Top());
  curStructNumber_ = top;
  // A negative entry is allowed and means that there is no current struct. Only a number of 0 or
  // more without a page is an error.
  curStruct_ = top < 0 ? nullptr : pages_.GetPage(top);
  if (top >= 0 && curStruct_ == nullptr) {
    return ReportVMError(FormatToString(ENGINE_TEXT("構造体ページ【 %d 】の取得に失敗しました"), top));
  }
  return true;
}

bool CPellixVM::RefreshCachedPages() {
  // Page pointers go stale when the page table moves, so they are looked up again by number. While
  // the manager has no global page number, the one known here is kept.
  if (pages_.GetGlobalPageNumber() != -1) globalNumber_ = pages_.GetGlobalPageNumber();
  globalPage_ = pages_.GetPage(globalNumber_);
  return RefreshLocalPage() && RefreshStructPage();
}

bool CPellixVM::PushLocalPage(int32_t number) {
  // A failed push means the call depth limit was reached, and the current page stays as it was.
  if (!localPages_.Push(uint32_t(number))) {
    return ReportVMError(ENGINE_TEXT("関数呼び出しの深さ制限に到達しました"));
  }
  return RefreshLocalPage();
}

bool CPellixVM::PopLocalPage() {
  uint32_t number;
  if (!localPages_.Pop(number)) return false;
  CPage* page = pages_.GetPage(int32_t(number));
  if (page == nullptr || page->kind != kPageLocal) return false;
  // The page's own strings, arrays and delegates go now, even when something still counts the
  // page itself. A page of plain slots holds none.
  const uint32_t count =
      page->plainSlots ? 0 : std::min(page->GetSlotCount(), page->slotTypes.GetCount());
  // Slots are released from the last to the first. The count above is the smaller of slots and
  // slot types, so neither list is read past its end.
  for (uint32_t i = count; i > 0; --i) {
    const uint32_t slot = i - 1;
    const int32_t type = int32_t(page->slotTypes[slot]);
    if (!IsPageValuedType(type)) continue;
    const uint32_t value = page->Slots()[slot];
    if (int32_t(value) == -1) continue;
    // The slot is emptied before the release, so neither a destructor run by it nor the later
    // release of this page can find the number and release it a second time.
    page->Slots()[slot] = 0xFFFFFFFFu;
    pages_.ReleasePage(int32_t(value));
    // A destructor run by the release may have moved the page table.
    page = pages_.GetPage(int32_t(number));
    if (page == nullptr) return false;
  }
  const bool ok = pages_.ReleaseLookedUpPage(int32_t(number), page);
  // The caller's page becomes current; a destructor run above may have moved the table.
  globalPage_ = pages_.GetPage(globalNumber_);
  // RefreshLocalPage stands first so that it runs even when the release failed; the caller's page
  // must become current either way.
  return RefreshLocalPage() && ok;
}

bool CPellixVM::PushStructPage(int32_t number) {
  // The number is pushed before it is checked, so the entry stays on the stack when this method
  // fails afterwards.
  if (!structPages_.Push(uint32_t(number))) {
    return ReportVMError(ENGINE_TEXT("関数呼び出しの深さ制限に到達しました"));
  }
  if (number < 0) {
    RefreshStructPage();
    return false;
  }
  // This reference keeps the struct alive while it is on the stack; PopStructPage gives it back.
  if (!pages_.AddRef(number)) {
    curStructNumber_ = number;
    curStruct_ = nullptr;
    return ReportVMError(
        FormatToString(ENGINE_TEXT("構造体ページ【 %d 】の取得に失敗しました"), number));
  }
  return RefreshStructPage();
}

bool CPellixVM::PopStructPage() {
  uint32_t number;
  if (!structPages_.Pop(number)) return false;
  // A negative entry never had a reference, so nothing is released for it and the result is false.
  bool ok = int32_t(number) >= 0 && pages_.ReleasePage(int32_t(number));
  if (!RefreshStructPage()) ok = false;
  // The release may run a destructor that moves the page table, so the global and local pointers
  // are renewed too. This result is ignored.
  RefreshCachedPages();
  return ok;
}

void CPellixVM::CopyLocalPageStack(std::vector<int32_t>& out) const {
  // The list runs from the oldest entry to the current page and includes the -1 entry pushed by
  // the constructor.
  out.clear();
  for (uint32_t i = 0; i < localPages_.Size(); ++i) out.push_back(int32_t(localPages_.At(i)));
}

void CPellixVM::CopyStructPageStack(std::vector<int32_t>& out) const {
  out.clear();
  for (uint32_t i = 0; i < structPages_.Size(); ++i) out.push_back(int32_t(structPages_.At(i)));
}

// ---- IPageHost ----

int32_t CPellixVM::GetFunctionCount() const {
  // The page manager reaches the script's records through this group of methods, so page code does
  // not depend on the script file object.
  return plb_.GetFunctionCount();
}
const CFunction* CPellixVM::GetFunctionRecord(int32_t number) const {
  return plb_.GetFunction(number);
}
int32_t CPellixVM::GetStructCount() const {
  return plb_.GetStructCount();
}
const StructRecord* CPellixVM::GetStructRecord(int32_t number) const {
  return plb_.GetStruct(number);
}
const std::vector<VariableRecord>& CPellixVM::GetGlobalVariables() const {
  return plb_.GetGlobals();
}
const OwnerEntry* CPellixVM::GetOwnerEntry(int32_t index) const {
  return plb_.GetOwnerEntry(index);
}

// ---- interfaces ----

void* CPellixVM::GetInterface(const InterfaceID* id) {
  if (id == nullptr) return nullptr;
  if (IsEqualInterfaceID(*id, IID_IVMSetTraceCallback)) {
    // The cast to the exact interface matters because the result is an untyped pointer: one object
    // serves two interfaces here, and their addresses within it can differ.
    return static_cast<IVMSetTraceCallback*>(&traceHolder_);
  }
  if (IsEqualInterfaceID(*id, IID_IVMTraceFilter)) return static_cast<IVMTraceFilter*>(&traceHolder_);
  if (IsEqualInterfaceID(*id, IID_IVMGameMsg)) return static_cast<IVMGameMsg*>(&gameMsg_);
  if (IsEqualInterfaceID(*id, IID_IVMGlobal)) {
    // The page is looked up at each request, so the answer is null while there is no global page.
    CPage* global = GetPageOfKind(globalNumber_, kPageGlobal);
    return global != nullptr ? global->GetGlobalInterface() : nullptr;
  }
  if (IsEqualInterfaceID(*id, IID_IVMDebugPage) || IsEqualInterfaceID(*id, IID_IVMDebugPage2) ||
      IsEqualInterfaceID(*id, IID_IVMDebugPage3) || IsEqualInterfaceID(*id, IID_IVMDebug) ||
      IsEqualInterfaceID(*id, IID_IVMDebugPlbFile) || IsEqualInterfaceID(*id, IID_IVMDebugWrite)) {
    // The debug interfaces exist for callers only in debug mode; otherwise they get the same null
    // as for an unknown id.
    if (!IsDebugMode()) return nullptr;
    debug_.SetTargets(&pages_, &plb_, this);
    return debug_.QueryInterface(id);
  }
  if (IsEqualInterfaceID(*id, IID_IErrorMsgBox)) return static_cast<IErrorMsgBox*>(&errorBox_);
  if (IsEqualInterfaceID(*id, IID_IVMFuncList)) return static_cast<IVMFuncList*>(&funcList_);
  return nullptr;
}

}  // namespace brelvm
