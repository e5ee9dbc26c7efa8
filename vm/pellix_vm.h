// The script virtual machine: the loaded script, the heap, the value stack, the call stacks, the
// instruction pointer and the run state. The host drives it through IVM (Init, then Run);
// instructions and library calls run inside Run on the main thread.
//
// Instruction families live in their own files as free functions `brelvm::ops::<NAME>(CPellixVM&)`
// (see vm/ops.h); the hot, small instructions (stack, variables, arithmetic, jumps, calls) are
// handled inline by the dispatch loop. Every handler reads its own operands with ReadOperand(),
// pops its inputs, works, and pushes its results; on a failure it reports through
// InstructionError / ReportVMError (which stop the script) and returns false at once.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/host_interfaces.h"
#include "foundation/interface.h"
#include "foundation/startup_ini.h"
#include "vm/call_profiler.h"
#include "vm/error_box.h"
#include "vm/memory_file.h"
#include "vm/page.h"
#include "vm/page_host.h"
#include "vm/plb_file.h"
#include "vm/resume_save.h"
#include "vm/vm_debug.h"
#include "vm/vm_wrappers.h"

class IMainSystem;
class IInitMainSystem;

namespace brelvm {

// What the VM holds of the main system after Init (borrowed pointers).
struct HostInterfaces {
  IWinMsg* winMsg = nullptr;
  IShutdown* shutdown = nullptr;
  IReset* reset = nullptr;
  IDorvPath* paths = nullptr;
  ITarnIni* ini = nullptr;
  ITimer* timer = nullptr;
  IDebugMode* debugMode = nullptr;
  IDebugFile* debugFile = nullptr;
  IGameVersion* gameVersion = nullptr;
};

// IVM: what the host sees of the VM.
class IVM : public IInterface {
 public:
  virtual bool Init(IMainSystem* main_system, IInitMainSystem* initializer) = 0;
  virtual bool Run() = 0;
  virtual bool RunUntilSystemCall() = 0;
  virtual void* GetInterface(const InterfaceID* id) = 0;
};

constexpr InterfaceID IID_IVM = MakeInterfaceID("F40C5955-DB84-4024-8A98-DFC301D75C89");

// A fixed stack of 256 u32 entries (return addresses, local pages, frame kinds, struct pages).
class CIntStack {
 public:
  static constexpr uint32_t kCapacity = 256;
  bool Push(uint32_t value) {
    if (count_ >= kCapacity) return false;
    entries_[count_++] = value;
    return true;
  }
  bool Pop(uint32_t& value) {
    if (count_ == 0) return false;
    value = entries_[--count_];
    return true;
  }
  // Push and Pop for a caller that has read Size() and checked it against kCapacity or 0 itself.
  void PushAbove(uint32_t size, uint32_t value) {
    entries_[size] = value;
    count_ = size + 1;
  }
  void DropFrom(uint32_t size) { count_ = size - 1; }
  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ >= kCapacity; }
  uint32_t Size() const { return count_; }
  uint32_t Top() const { return count_ ? entries_[count_ - 1] : 0xFFFFFFFFu; }
  uint32_t At(uint32_t index) const { return entries_[index]; }  // 0 is the bottom
  void Clear() { count_ = 0; }

 private:
  uint32_t entries_[kCapacity];
  uint32_t count_ = 0;
};

// Frame kinds (what RETURN has to finish).
enum FrameKind : uint32_t {
  kFrameMain = 0,
  kFrameCall = 1,
  kFrameMethod = 2,
  kFrameGlobals = 4,
  kFrameRunMethod = 5,
  kFrameRunFunction = 6,
};

constexpr uint32_t kReturnFromMain = 0xFFFFFFFFu;  // -1
constexpr uint32_t kReturnToNative = 0xFFFFFFFEu;  // -2
// The system call that pumps window messages (RunUntilSystemCall stops in front of it).
constexpr uint32_t kSystemCallPumpMessages = 20;

class CPellixVM : public common::RefCounted<IVM>,
                  public IPageHost,
                  public IVMWarningHost,
                  public IVMDebugTarget {
 public:
  enum RunState : uint32_t { kRunning = 0, kStopped = 1, kEnded = 2 };

  CPellixVM();
  ~CPellixVM() override;
  CPellixVM(const CPellixVM&) = delete;
  CPellixVM& operator=(const CPellixVM&) = delete;

  // IVM
  bool Init(IMainSystem* main_system, IInitMainSystem* initializer) override;
  bool Run() override;
  bool RunUntilSystemCall() override;
  void* GetInterface(const InterfaceID* id) override;

  // --- Value stack -------------------------------------------------------------------------
  // Pops check the depth: an empty stack is a VM error ("stack underflow"), never a read below
  // the base. Handlers that pop several words check once with RequireStack.
  void Push(uint32_t word) {
    if (sp_ + 1 >= stackEnd_) GrowStack(1);
    *sp_++ = word;
  }
  void PushInt(int32_t value) { Push(uint32_t(value)); }
  void PushFloat(float value);
  uint32_t Pop() { return *--sp_; }  // only after RequireStack
  int32_t PopInt() { return int32_t(Pop()); }
  float PopFloat();
  uint32_t Peek(uint32_t depth = 0) const { return sp_[-1 - int32_t(depth)]; }
  // Pops n words: out[0] is the top word, out[n - 1] the deepest.
  void PopMany(uint32_t* out, uint32_t n);
  // Pushes out[n - 1] first and out[0] last (undoes PopMany).
  void PushMany(const uint32_t* words, uint32_t n);
  uint32_t StackDepth() const { return uint32_t(sp_ - stackBase_); }
  // True when at least n words are on the stack; otherwise reports a stack underflow for the
  // instruction and returns false.
  bool RequireStack(uint32_t n, const char* instruction_name) {
    if (__builtin_expect(StackDepth() >= n, 1)) return true;
    return StackUnderflow(n, instruction_name);
  }

  // --- Code --------------------------------------------------------------------------------
  // Reads the next operand word and advances the instruction pointer. The dispatch loop checks
  // before each instruction that all of its operands lie inside the code.
  uint32_t ReadOperand() {
    uint32_t v;
    __builtin_memcpy(&v, ip_, 4);
    ip_ += 4;
    return v;
  }
  // Jumps to a code offset; false (and a VM error) for an offset outside the code.
  bool JumpTo(uint32_t offset, const char* instruction_name) {
    if (__builtin_expect(offset >= CodeSize(), 0)) return BadJump(offset, instruction_name);
    ip_ = codeBase_ + offset;
    return true;
  }
  uint32_t CodeOffset() const { return uint32_t(ip_ - codeBase_); }

  // --- Reports -----------------------------------------------------------------------------
  // "【 %s 】命令\n%s": always returns false.
  bool InstructionError(const char* name, const std::string& detail);
  // The fatal report: shows the VM error dialog (unless the run has ended), then execution
  // stops (executing false, running becomes stopped). Always returns false.
  bool ReportVMError(const std::string& message);
  // The end of the main function: the same report and stop, but the script ended as it says.
  bool ReportMainEnd();
  bool ReportVMWarning(const std::string& message);
  bool ReportResumeWarning(const std::string& message);
  void RequestStop();
  // True once the script has stopped on an error: a fatal VM error (not the end of main) or a
  // warning answered with "停止". What a headless run's exit status tells.
  bool StoppedOnError() const { return stoppedOnError_; }

  // --- Heap and script ---------------------------------------------------------------------
  CPageManager& Pages() { return pages_; }
  CPlbFile& Plb() { return plb_; }
  // The global page's number (-1 before Init and after the main function has returned).
  int32_t GlobalPageNumber() const { return globalNumber_; }
  int32_t CurrentLocalPage() const { return int32_t(localPages_.Top()); }
  int32_t CurrentStructPage() const {
    return structPages_.Empty() ? -1 : int32_t(structPages_.Top());
  }
  // A live page of the given kind, or null. Instructions use this before touching a page so a
  // page of the wrong kind is an error, never a read past a buffer.
  CPage* GetPageOfKind(int32_t number, uint32_t kind) const {
    CPage* page = FastPage(number);
    if (page == nullptr || number < 0 || page->kind != kind) return nullptr;
    return page;
  }
  // The script's function record by number (as CPlbFile::GetFunction), null outside the table.
  const CFunction* FunctionRecord(int32_t number) const {
    return uint32_t(number) < functions_.size() ? functions_[uint32_t(number)] : nullptr;
  }
  // What the delegate-call instructions' quick paths need to know of each delegate type, worked
  // out once the script is loaded (ops::BuildDelegateShapes).
  struct alignas(32) DelegateShape {  // 32 bytes: the table is indexed by a shift
    bool quick = false;               // the quick paths take calls of this type
    bool plainArguments = false;      // quick, and no argument is a string (the words are read
                                      // in place: no copies are made)
    uint32_t argumentCount = 0;
    uint32_t returnWords = 0;
    int32_t returnType = -1;
    // The dummy last return value DG_CALLBEGIN pushes (returnWords words): 0 for a value, -1
    // for a reference to a string, struct or delegate, (-1, 0) for a reference to a value.
    uint32_t dummy[2] = {0, 0};
  };
  std::vector<DelegateShape>& DelegateShapes() { return delegateShapes_; }

  bool PushLocalPage(int32_t number);
  bool PopLocalPage();
  bool PushStructPage(int32_t number);
  bool PopStructPage();

  // --- Calls -------------------------------------------------------------------------------
  bool CallFunction(const CFunction& function, const uint32_t* args, uint32_t count);
  bool CallMethodFrame(const CFunction& function, int32_t struct_page, const uint32_t* args,
                       uint32_t count);
  // CallFunction for the usual case, with the argument words read in place: `args` holds them
  // deepest first (the first argument first), as they lie on the value stack. Only taken when
  // nothing can fail: the function's locals are all plain, a cached page object and a free page
  // number are at hand, the call stacks have room, the code offset is inside the code and the
  // profiler is off. Otherwise false, with nothing changed.
  bool TryPlainCall(const CFunction& function, const uint32_t* args, uint32_t count,
                    uint32_t return_offset) {
    if (profiling_ || !pages_.HasPlainLocals(function.number) ||
        count > pages_.PlainLocalCount(function.number) || function.codeOffset >= CodeSize()) {
      return false;
    }
    if (!EnterPlainFrame(function.number, pages_.PlainLocalCount(function.number), args, count,
                         return_offset)) {
      return false;
    }
    ip_ = codeBase_ + function.codeOffset;
    return true;
  }
  // CALLHLL's report of a built-in library function that answered false.
  bool ReportLibraryCallFailure(uint32_t library, uint32_t function);
  // Nested runs from native code: each runs its call to the end and returns.
  bool RunMethod(int32_t struct_page, int32_t function);
  VMValue RunFunction(const CFunction& function, const std::vector<VMValue>& args);
  bool RunFunctionWithWords(int32_t function, uint32_t a, uint32_t b, uint32_t& result);
  bool MatchesFunctionType(int32_t function_type, int32_t function) const;
  bool CallMessageFunction(int32_t message, int32_t count, const std::string& text);

  // IPageHost (the heap's view of the script and its constructor/destructor calls)
  int32_t GetFunctionCount() const override;
  const CFunction* GetFunctionRecord(int32_t number) const override;
  int32_t GetStructCount() const override;
  const StructRecord* GetStructRecord(int32_t number) const override;
  const std::vector<VariableRecord>& GetGlobalVariables() const override;
  const OwnerEntry* GetOwnerEntry(int32_t index) const override;
  bool CallMethod(int32_t function, int32_t this_page) override;

  // IVMWarningHost
  bool IsExecuting() const override { return executing_; }
  uint32_t GetCurrentCodeOffset() const override { return CodeOffset(); }
  bool IsDebugMode() const override;
  void GetFunctionStackNames(std::vector<std::string>& names) const override;
  // The player chose "停止" in a warning: the script stops on an error.
  void StopExecution() override {
    stoppedOnError_ = true;
    RequestStop();
  }

  // IVMDebugTarget
  int32_t GetCodeOffset() const override { return int32_t(CodeOffset()); }
  void SetRunFreely(bool value) override { runFreely_ = value; }
  void SetSingleStep(bool value) override { singleStep_ = value; }
  uint32_t GetRunState() const override { return runState_; }
  void SetRunState(uint32_t state) override { runState_ = state; }
  bool IsDebugModeOn() const override { return IsDebugMode(); }
  void CopyLocalPageStack(std::vector<int32_t>& out) const override;
  void CopyStructPageStack(std::vector<int32_t>& out) const override;

  // The display name of a compiled function name (Window@Draw -> Window::Draw, @0 constructor,
  // @1 destructor, @2 "!").
  static std::string FormatFunctionName(const std::string& compiled);

  bool executing() const { return executing_; }
  void SetExecuting(bool value) { executing_ = value; }
  uint32_t runState() const { return runState_; }

  // --- Services for the other VM parts -----------------------------------------------------
  // The main system's interfaces taken at Init (null before).
  const HostInterfaces& Host() const { return host_; }
  // The save root followed by the start ini's save folder (no separator added).
  std::string GetSaveFolderPath() const;
  CVMWarningReport& Warnings() { return warnings_; }
  CMemoryFileCompress& Compressor() { return compress_; }
  // Runs the first bound message function with the typed arguments; an empty result (type -1)
  // when none is bound or the call fails (reported).
  VMValue RunMessageFunction(const std::vector<VMValue>& args);
  // When debug mode is on and the VM is running, the run state becomes stopped.
  void PauseIfDebugging();
  // The four call stacks and the instruction pointer, for resume saves and the debugger.
  CIntStack& ReturnAddressStack() { return returnAddresses_; }
  CIntStack& LocalPageStack() { return localPages_; }
  CIntStack& FrameKindStack() { return frameKinds_; }
  CIntStack& StructPageStack() { return structPages_; }
  const uint8_t* CodeBase() const { return codeBase_; }
  uint32_t CodeSize() const { return uint32_t(codeEnd_ - codeBase_); }
  // Words the value stack holds before it has to grow.
  uint32_t StackCapacity() const { return uint32_t(stackEnd_ - stackBase_); }
  bool IsRunFreely() const { return runFreely_; }
  // Both call stacks' page caches refreshed from their tops (after a resume load).
  bool RefreshCachedPages();

  // --- Resume saves (the save-file store and the state a resume load replaces) -------------
  CResumeManager& ResumeStore() { return resumeStore_; }
  // Moves the instruction pointer; the caller has checked offset < CodeSize().
  void SetCodeOffset(uint32_t offset) { ip_ = codeBase_ + offset; }
  // The value stack as words, bottom first.
  std::vector<uint32_t> CopyValueStack() const { return std::vector<uint32_t>(stackBase_, sp_); }
  // Empties the value stack and pushes the words, bottom first.
  void ReplaceValueStack(const std::vector<uint32_t>& words) {
    sp_ = stackBase_;
    for (uint32_t word : words) Push(word);
  }

 private:
  CResumeManager resumeStore_{&compress_};
  // The stop report's dialog and stop, shared by the fatal error and the end of main.
  bool ReportStop(const std::string& message);

 public:
  // --- end of resume saves -----------------------------------------------------------------

  // --- Call profiler (counts and times calls while on; one flag test per call and return) ---
  CCallFuncProfiler& Profiler() { return profiler_; }
  bool IsProfiling() const { return profiling_; }
  bool IsProfilingStoppedOnKeyRelease() const { return profileStopOnKeyRelease_; }
  // False when already on; otherwise resets the counts, reads the start time and switches on.
  bool StartProfiling(bool stop_on_key_release);
  // False when off; otherwise reads the end time, writes the report and switches off.
  bool StopProfiling();
  void ProfileFunctionCall(int32_t function) {
    if (__builtin_expect(profiling_, 0)) profiler_.OnFunctionCall(function);
  }
  void ProfileLibraryCall(int32_t library, int32_t function) {
    if (__builtin_expect(profiling_, 0)) profiler_.OnLibraryCall(library, function);
  }
  void ProfileLibraryReturn(int32_t library, int32_t function) {
    if (__builtin_expect(profiling_, 0)) profiler_.OnLibraryReturn(library, function);
  }

 private:
  // The return hook: stops the timer of the function owning the local page about to go.
  void ProfileReturn();
  CCallFuncProfiler profiler_;
  bool profiling_ = false;
  // The inline calls and returns of the dispatch loop are off while the profiler counts calls:
  // EnterPlainFrame declines every call once its limit is 0, and the inline return looks for a
  // frame kind no frame has. One compare each instead of a test of profiling_ beside their own.
  static constexpr uint32_t kNoFrameKind = 0xFFFFFFFFu;
  uint32_t plainFrameLimit_ = CIntStack::kCapacity;
  uint32_t plainReturnKind_ = kFrameCall;
  void SetPlainFramesAllowed(bool allowed) {
    plainFrameLimit_ = allowed ? CIntStack::kCapacity : 0;
    plainReturnKind_ = allowed ? uint32_t(kFrameCall) : kNoFrameKind;
  }
  bool profileStopOnKeyRelease_ = false;

 public:
  // --- end of call profiler ----------------------------------------------------------------

 private:
  enum LoopMode { kLoopOuter = 0, kLoopNested = 1, kLoopSingle = 2, kLoopUntilPump = 3 };

  void GrowStack(uint32_t extra);
  // The error reports of RequireStack and JumpTo (kept out of line).
  bool StackUnderflow(uint32_t n, const char* instruction_name);
  bool BadJump(uint32_t offset, const char* instruction_name);
  // Makes the top of the local page stack the current local page (on every call and return).
  bool RefreshLocalPage() {
    const int32_t top = int32_t(localPages_.Top());
    curLocalNumber_ = top;
    if (top == -1) {
      curLocal_ = nullptr;
      return true;
    }
    curLocal_ = pages_.GetPage(top);
    if (__builtin_expect(curLocal_ == nullptr, 0)) return LocalPageMissing(top);
    return true;
  }
  bool LocalPageMissing(int32_t number);
  // The frame of a plain call (kFrameCall): a local page of function record `layout` (which has
  // `slots` plain locals, at least `count`) from the page cache holding the argument words, and
  // the three call stacks pushed. False, with nothing changed, when the call stacks are full or
  // TakePlainLocalPage declines. The caller moves the instruction pointer.
  [[gnu::always_inline]] bool EnterPlainFrame(int32_t layout, uint32_t slots, const uint32_t* args,
                                              uint32_t count, uint32_t return_offset) {
    // One of them full (sizes are at most the capacity, a power of two, so the OR of three is
    // at least the capacity exactly when one is), or the profiler on (limit 0).
    static_assert((CIntStack::kCapacity & (CIntStack::kCapacity - 1)) == 0);
    if ((localPages_.Size() | frameKinds_.Size() | returnAddresses_.Size()) >= plainFrameLimit_) {
      return false;
    }
    int32_t number;
    CPage* local = pages_.TakePlainLocalPage(layout, slots, args, count, number);
    if (local == nullptr) return false;
    // The sizes are read again rather than kept across the page's set-up.
    localPages_.PushAbove(localPages_.Size(), uint32_t(number));
    frameKinds_.PushAbove(frameKinds_.Size(), kFrameCall);
    returnAddresses_.PushAbove(returnAddresses_.Size(), return_offset);
    curLocalNumber_ = number;
    curLocal_ = local;
    return true;
  }
  bool RefreshStructPage();
  // Executes instructions while executing_ is true (a nested run), then sets it again.
  void NestedRun();
  // Executes one instruction at ip_ (the stopped loop's step).
  void ExecuteOne();
  // The dispatch loop. Outer: while the run state is running. Nested: while executing (and the
  // run has not ended). Single: one instruction. UntilPump: as outer, but stops in front of the
  // system call that pumps window messages, leaving the instruction pointer after it.
  template <int Mode>
  void Interpret();
  // The stopped loop (run state 1) until the state changes.
  void StoppedLoop();
  // Instruction pieces the loop calls out of line (rare paths and the heavier instructions).
  bool DoCallFunction(uint32_t number);
  bool DoCallMethod(uint32_t number);
  bool DoReturn();
  bool DoLocalCreate(uint32_t slot, uint32_t struct_number);
  bool DoLocalDelete(uint32_t slot);
  bool UndefinedOpcode(uint32_t opcode, const uint8_t* at);
  bool CodeOverrun(const uint8_t* at);
  bool PushCallFrame(uint32_t kind, uint32_t return_offset, uint32_t code_offset);

  bool LoadCodeFile(IMainSystem* main_system);
  bool CreateGlobalObjects();
  bool RunGlobalInitializer();
  bool CreateMainFunction();
  bool BindScriptFunction(std::vector<const CFunction*>& list, const std::string& name,
                          const std::vector<int32_t>& types);
  void DeleteSuspendFile();

  // A live page by number, answered from the cached current local and global pages first.
  CPage* FastPage(int32_t number) const {
    if (number == curLocalNumber_) return curLocal_;
    if (number == globalNumber_) return globalPage_;
    return pages_.GetPage(number);
  }

  CVMWarningReport warnings_;
  CErrorMsgBox errorBox_;
  HostInterfaces host_;
  CMemoryFileCompress compress_;
  CPlbFile plb_;
  CPageManager pages_;
  CPellixVMDebug debug_;

  const uint8_t* ip_ = nullptr;
  const uint8_t* codeBase_ = nullptr;
  const uint8_t* codeEnd_ = nullptr;
  // The code copied with a guard of undefined opcodes behind it, so that running off the end is
  // caught by the dispatch itself and no read ever passes the buffer.
  std::vector<uint8_t> code_;
  // The dispatch loop's shadow opcode table over code_ (vm/detail/fused_ops.h), rebuilt whenever
  // code_ is.
  std::vector<uint16_t> fastOps_;
  std::vector<const CFunction*> functions_;
  // Per function number, what the dispatch loop's inline call needs: set for a function with
  // plain locals (see CPageManager::HasPlainLocals) that takes its arguments straight from the
  // value stack and starts inside the code. Other calls take DoCallFunction.
  struct alignas(32) InlineCall {  // 32 bytes: the table is indexed by a shift
    bool usable = false;
    // The function exists and has plain locals (CPageManager::HasPlainLocals), `localCount` of
    // them, and starts inside the code: what a delegate call needs to enter it inline.
    bool plainLocals = false;
    int32_t layout = -1;  // the function record's own number, which keys the local layout
    uint32_t argumentCount = 0;
    uint32_t localCount = 0;
    uint32_t codeOffset = 0;
  };
  std::vector<InlineCall> inlineCalls_;
  // Per library function (libraries one after another; inlineLibraryFirst_[l] is library l's
  // first entry, and its last entry is followed by library l + 1's first), what the dispatch
  // loop's inline CALLHLL needs: usable for a function whose arguments are all ints, floats and
  // bools, at most kMaxInlineLibraryArguments of them, returning nothing or one of those. The
  // library's dispatch function is read from its record at each call. Other calls take CallHLL.
  struct InlineLibraryCall {
    const LibraryRecord* library = nullptr;
    uint32_t argumentCount = 0;
    int32_t returnType = -1;
    bool usable = false;
  };
  static constexpr uint32_t kMaxInlineLibraryArguments = 26;
  std::vector<InlineLibraryCall> inlineLibraryCalls_;
  std::vector<uint32_t> inlineLibraryFirst_{0};
  uint32_t inlineLibraryCount_ = 0;
  void PrepareInlineLibraryCalls();
  std::vector<DelegateShape> delegateShapes_;
  // The two tables' sizes, kept beside them for the dispatch loop (set by PrepareInlineCalls).
  uint32_t inlineCallCount_ = 0;
  uint32_t delegateShapeCount_ = 0;
  void PrepareInlineCalls();
  std::vector<const CFunction*> messageFunctions_;
  bool executing_ = false;
  uint32_t runState_ = kRunning;
  bool stoppedOnError_ = false;
  bool runFreely_ = true;
  bool singleStep_ = false;

  uint32_t* stackBase_ = nullptr;
  uint32_t* sp_ = nullptr;
  uint32_t* stackEnd_ = nullptr;

  // Cached current local page, struct page and global page (number and object).
  int32_t curLocalNumber_ = -1;
  CPage* curLocal_ = nullptr;
  int32_t curStructNumber_ = -1;
  CPage* curStruct_ = nullptr;
  int32_t globalNumber_ = -1;
  CPage* globalPage_ = nullptr;

  CIntStack returnAddresses_;
  CIntStack localPages_;
  CIntStack frameKinds_;
  CIntStack structPages_;

  // --- Library-facing interfaces: trace callback, message table, function list -----------
 public:
  CVMSetTraceCallBack& TraceCallbackHolder() { return traceHolder_; }
  CVMFuncList& FuncList() { return funcList_; }

 private:
  CVMSetTraceCallBack traceHolder_{this};
  CVMGameMsg gameMsg_{&plb_};
  CVMFuncList funcList_;  // filled once the script file has been read
};

}  // namespace brelvm
