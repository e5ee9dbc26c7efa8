// The system functions of CALLSYS, one function each, selected through a table by number.
//
// Arguments come off the value stack last first; string arguments are popped with PopString
// (copied, then released), except where a function hands its string back as its result. A
// function that fails reports through the VM (which halts the script) and pushes nothing.
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/interface_registry.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"
#include "vm/group_save.h"
#include "vm/opcodes.h"
#include "vm/pellix_vm.h"
#include "vm/pop_string.h"
#include "vm/resume_save.h"
#include "vm/system_calls.h"

namespace brelvm {

namespace {

using SystemFunction = bool (*)(CPellixVM& vm);

// Stands in while no key test is installed. Because it answers false, g_hotKeysHeld can be called
// without a null check and no profile is started by keys.
bool NoHotKeys() {
  return false;
}

// One pointer for the whole process, shared by all VMs. It is kept non-null:
// SetProfilerHotKeysTest puts NoHotKeys back when it is handed null.
ProfilerHotKeysHeld g_hotKeysHeld = &NoHotKeys;

// Gives the path without creating anything. The calls that load a save or look up, delete or copy
// a save file use it, so asking about a save does not leave an empty folder behind.
std::string SaveFolder(CPellixVM& vm) {
  return vm.GetSaveFolderPath();
}

// The save folder, made with every missing parent when it is not there yet.
std::string EnsureSaveFolder(CPellixVM& vm) {
  const std::string folder = SaveFolder(vm);
  // An empty path is handed back as it is, with nothing created, so callers can receive an empty
  // folder name.
  if (!folder.empty() && !filesystem::IsExistFolder(folder)) {
    filesystem::CreateFolderRecursive(folder);
  }
  return folder;
}

// Pushes a new string page with the text; the fatal error names the system function.
bool PushNewString(CPellixVM& vm, const std::string& text, const char* name) {
  // The number is pushed after the page exists, so a failure leaves the stack without a result.
  // From the push on the page is a temporary of the value stack. The text goes over as a C string
  // and therefore ends at its first zero byte.
  int32_t number = -1;
  if (!vm.Pages().CreateStringPage(text.c_str(), number)) {
    return vm.ReportVMError(
        FormatToString(ENGINE_TEXT("文字列ページの生成に失敗：命令コード【 %s 】"), name));
  }
  vm.PushInt(number);
  return true;
}

void PushBool(CPellixVM& vm, bool value) {
  vm.PushInt(value ? 1 : 0);
}

// A reference pair: the slot index is on top, the page number under it.
struct SlotReference {
  int32_t page = -1;
  int32_t index = -1;
};

// Both words are required before either is popped, so a short stack is reported with the pair
// still whole. The numbers are not checked here: callers resolve them with SlotPage and a range
// test when they store their result.
bool PopReference(CPellixVM& vm, SlotReference& ref, const char* name) {
  if (!vm.RequireStack(2, name)) return false;
  ref.index = vm.PopInt();
  ref.page = vm.PopInt();
  return true;
}

// The page of a reference pair when it holds slots (global, local, struct, array); a string or
// delegate page has no slots a script variable could name.
CPage* SlotPage(CPellixVM& vm, int32_t number) {
  return vm.Pages().GetSlotPage(number);
}

// Reads the top word as the string page a function hands back; the fatal text names it.
const CPage* PeekStringArgument(CPellixVM& vm, const char* name, int32_t& number) {
  // Peeked, not popped: the word remains on the stack as the function's result and the stack goes
  // on owning the page, so callers must not release it. They must have checked with RequireStack
  // that there is a word to read.
  number = int32_t(vm.Peek());
  const CPage* page = vm.GetPageOfKind(number, kPageString);
  if (page == nullptr) {
    vm.ReportVMError(
        FormatToString(ENGINE_TEXT("ページの取得に失敗１:%d：命令コード【 %s 】"), number, name));
  }
  return page;
}

// ---- the system functions ----

bool SysExit(CPellixVM& vm) {
  if (!vm.RequireStack(1, "system.Exit")) return false;
  // The argument is taken off to keep the stack balanced; its value is not used.
  vm.Pop();
  if (vm.Host().shutdown != nullptr) vm.Host().shutdown->Shutdown();
  // Asked for even when the host has no shutdown handler, so the script ends either way.
  vm.RequestStop();
  return true;
}

bool SysReset(CPellixVM& vm) {
  vm.SetRunFreely(false);
  // Only a debugged VM that is running changes to stopped; any other run state is left as it is.
  if (vm.IsDebugMode() && vm.GetRunState() == CPellixVM::kRunning) {
    vm.SetRunState(CPellixVM::kStopped);
  }
  if (vm.Host().reset != nullptr) vm.Host().reset->Reset();
  return true;
}

bool SysOutput(CPellixVM& vm) {
  constexpr const char* kName = "system.Output";
  if (!vm.RequireStack(1, kName)) return false;
  // The string stays on the stack as the result.
  if (!vm.IsDebugMode()) return true;
  // Reached in debug mode alone. Otherwise the function has already returned, with the word left
  // in place and not looked up.
  int32_t number = -1;
  const CPage* page = PeekStringArgument(vm, kName, number);
  if (page == nullptr) return false;
  std::string text;
  page->CopyTextTo(text);
  DebugOutput(text);
  return true;
}

bool SysMsgBox(CPellixVM& vm) {
  constexpr const char* kName = "system.MsgBox";
  if (!vm.RequireStack(1, kName)) return false;
  int32_t number = -1;
  const CPage* page = PeekStringArgument(vm, kName, number);
  if (page == nullptr) return false;
  // The text is copied for the dialog while the page itself stays on the stack as the result, as
  // in SysOutput, but here in every mode.
  std::string text;
  page->CopyTextTo(text);
  usernotice::ShowError(text);
  return true;
}

bool SysResumeSave(CPellixVM& vm) {
  constexpr const char* kName = "system.ResumeSave";
  SlotReference ref;
  std::string file;
  std::string key;
  // Pops run from last to first, so the script passes key, file, then the reference pair.
  if (!PopReference(vm, ref, kName)) return false;
  if (!ops::PopString(vm, file, kName)) return false;
  if (!ops::PopString(vm, key, kName)) return false;
  const std::string folder = EnsureSaveFolder(vm);
  // The state written is this one: arguments popped, no result pushed yet. A later load resumes
  // after this instruction with 0 pushed in place of the 1 below.
  const bool written = ResumeSaveCall(vm, folder, file, key);
  // Two results leave this call. The variable receives whether the file was written; the pushed
  // word tells a fresh save (1) from a resumed one (0). A failed write therefore stores 0 in the
  // variable and still pushes 1.
  const uint32_t value = written ? 1 : 0;
  // Resolved from its number after the save, so no page pointer is held across ResumeSaveCall.
  CPage* page = SlotPage(vm, ref.page);
  if (page == nullptr) {
    return vm.InstructionError(
        kName, FormatToString(ENGINE_TEXT("ページが存在しません (Page : %d, Index : %d)"), ref.page,
                              ref.index));
  }
  // The sign is tested before the cast, as -1 would turn into a huge unsigned index. With 4 slots,
  // index 3 is accepted and 4 is refused.
  if (ref.index < 0 || uint32_t(ref.index) >= page->GetSlotCount()) {
    return vm.InstructionError(
        kName, FormatToString(ENGINE_TEXT("変数設定エラー\nData(Page : %d, Index : %d) = %d\n"
                                          "Pageの最大インデックス = %d"),
                              ref.page, ref.index, int32_t(value), int32_t(page->GetSlotCount())));
  }
  page->Slots()[ref.index] = value;
  vm.PushInt(1);
  return true;
}

bool SysResumeLoad(CPellixVM& vm) {
  constexpr const char* kName = "system.ResumeLoad";
  std::string file;
  std::string key;
  if (!ops::PopString(vm, file, kName)) return false;
  if (!ops::PopString(vm, key, kName)) return false;
  // The load pushes 0 and rebuilds the free list itself; its failures are reported there.
  const ResumeLoadResult result = ResumeLoadCall(vm, SaveFolder(vm), file, key);
  // Only kStopped fails the instruction. After any other result the script goes on, and nothing is
  // pushed here because the load has dealt with the stack.
  return result != ResumeLoadResult::kStopped;
}

bool SysExistFile(CPellixVM& vm) {
  std::string path;
  if (!ops::PopString(vm, path, "system.ExistFile")) return false;
  // An empty path answers 0 without asking the file system. The path is used as given, not joined
  // to the save folder.
  PushBool(vm, !path.empty() && filesystem::IsExistFile(path));
  return true;
}

bool SysOpenWeb(CPellixVM& vm) {
  std::string address;
  if (!ops::PopString(vm, address, "system.OpenWeb")) return false;
  IMainSystem* main_system = mainsystem::GetMainSystem();
  // Without a main system, or without the web interface below, the call does nothing and still
  // succeeds. The address has been popped by then, so the stack is the same in all cases.
  if (main_system == nullptr) return true;
  auto* web = static_cast<IOpenWeb*>(main_system->QueryInterface(&IID_IOpenWeb));
  if (web != nullptr) web->OpenWeb(address.c_str());
  return true;
}

bool SysGetSaveFolderName(CPellixVM& vm) {
  // Asking for the name also creates the folder when it is missing.
  return PushNewString(vm, EnsureSaveFolder(vm), "system.GetSaveFolderName");
}

bool SysGetTime(CPellixVM& vm) {
  ITimer* timer = vm.Host().timer;
  // Without a host timer the script reads 0, not an error.
  vm.Push(timer != nullptr ? timer->GetTime() : 0);
  return true;
}

bool SysGetGameName(CPellixVM& vm) {
  ITarnIni* ini = vm.Host().ini;
  // A missing ini and a null name both end as an empty string; the null test below is needed
  // because a std::string must not be built from a null pointer.
  const char* name = ini != nullptr ? ini->GetGameName() : nullptr;
  return PushNewString(vm, name != nullptr ? name : "", "system.GetGameName");
}

bool SysError(CPellixVM& vm) {
  if (!vm.RequireStack(1, "system.Error")) return false;
  // Popped but not released: the page has to outlive the dialog, since continuing pushes the same
  // number back as the result.
  const int32_t number = vm.PopInt();
  const CPage* page = vm.GetPageOfKind(number, kPageString);
  if (page == nullptr) {
    return vm.ReportVMError(FormatToString(
        ENGINE_TEXT("ページの取得に失敗１:%d：命令コード【 system.Error 】"), number));
  }
  std::string text;
  // The text and the current code offset together identify a warning to skip, so the same text
  // raised at another place is asked about separately.
  page->CopyTextTo(text);
  // Skipped here after "続行" with the box ticked: handed back without a dialog. Otherwise the
  // dialog decides: continue hands the page back, stop halts with nothing pushed.
  if (!vm.Warnings().IsSkipped(vm.GetCurrentCodeOffset(), text) &&
      !vm.Warnings().ReportResumeWarning(text)) {
    vm.RequestStop();
    return false;
  }
  vm.PushInt(number);
  return true;
}

bool SysExistSaveFile(CPellixVM& vm) {
  std::string name;
  if (!ops::PopString(vm, name, "system.ExistSaveFile")) return false;
  PushBool(vm, vm.ResumeStore().ExistSaveFile(SaveFolder(vm), name));
  return true;
}

bool SysIsDebugMode(CPellixVM& vm) {
  PushBool(vm, vm.IsDebugMode());
  return true;
}

bool SysMsgBoxOkCancel(CPellixVM& vm) {
  std::string text;
  if (!ops::PopString(vm, text, "system.MsgBoxOkCancel")) return false;
  // Any answer but OK gives 0. The string page was released by PopString before the dialog opens.
  PushBool(vm, usernotice::ShowOkCancel(text) == usernotice::IDOK);
  return true;
}

bool SysGetFuncStackName(CPellixVM& vm) {
  constexpr const char* kName = "system.GetFuncStackName";
  if (!vm.RequireStack(1, kName)) return false;
  const int32_t depth = vm.PopInt();
  const CIntStack& locals = vm.LocalPageStack();
  std::string name;
  // Depth counts down from the top of the local page stack. With 3 entries, depth 0 reads At(2),
  // depth 2 reads At(0), and depth 3 or a negative depth is out of range.
  if (depth >= 0 && uint32_t(depth) < locals.Size()) {
    const CPage* page = vm.Pages().GetPage(int32_t(locals.At(locals.Size() - 1 - uint32_t(depth))));
    const CFunction* function = page != nullptr && page->kind == kPageLocal
                                    ? vm.Plb().GetFunction(page->ownerIndex)
                                    : nullptr;
    // An out-of-range depth, a page that is not a local one or an unknown function leaves the name
    // empty, and the script receives an empty string, not an error.
    if (function != nullptr) name = function->name;
  }
  return PushNewString(vm, name, kName);
}

bool SysPumpMessages(CPellixVM& vm) {
  IWinMsg* pump = vm.Host().winMsg;
  if (pump == nullptr || !pump->PumpMessages()) {
    // A missing pump counts as a finished one. The end is signalled through the run state, so the
    // function itself returns success.
    vm.SetRunState(CPellixVM::kEnded);
    return true;
  }
  if (!vm.IsDebugMode()) return true;
  const bool held = g_hotKeysHeld();
  // Held keys start a profile only while none is running. Releasing them stops one only if it is
  // marked to end on key release; a profile without that mark runs on.
  if (!vm.IsProfiling()) {
    if (held) vm.StartProfiling(true);
  } else if (vm.IsProfilingStoppedOnKeyRelease() && !held) {
    vm.StopProfiling();
  }
  return true;
}

bool SysSleep(CPellixVM& vm) {
  if (!vm.RequireStack(1, "system.Sleep")) return false;
  const int32_t ms = vm.PopInt();
  // A negative time is skipped. The wait blocks the calling thread, so this script and its message
  // pumping stand still until it is over.
  if (ms >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return true;
}

// Pops the comment calls' arguments: the array page number, then file and key.
bool PopCommentArguments(CPellixVM& vm, const char* name, int32_t& array, std::string& file,
                         std::string& key) {
  // Covers the array word alone; each PopString checks the stack for its own argument. The array
  // number is handed out unreleased, and both callers leave the page alive because it is the
  // script's array.
  if (!vm.RequireStack(1, name)) return false;
  array = vm.PopInt();
  if (!ops::PopString(vm, file, name)) return false;
  return ops::PopString(vm, key, name);
}

bool SysResumeWriteComment(CPellixVM& vm) {
  constexpr const char* kName = "system.ResumeWriteComment";
  int32_t array_number = -1;
  std::string file;
  std::string key;
  if (!PopCommentArguments(vm, kName, array_number, file, key)) return false;
  const std::string folder = EnsureSaveFolder(vm);
  const CPage* array = vm.GetPageOfKind(array_number, kPageArray);
  if (array == nullptr)
    return vm.InstructionError(kName, ENGINE_TEXT("配列ページの取得に失敗しました"));
  std::vector<std::string> comments;
  // An empty array gives an empty list, which is still passed to WriteComments.
  const int32_t count = array->GetElementCount();
  for (int32_t i = 0; i < count; ++i) {
    // Each element slot holds the number of a string page. One bad element halts the script before
    // any comment is written, so a partial list does not reach the file.
    const CPage* text = vm.GetPageOfKind(int32_t(array->Slots()[i]), kPageString);
    if (text == nullptr)
      return vm.InstructionError(kName, ENGINE_TEXT("文字列ページの取得に失敗しました"));
    comments.emplace_back();
    text->CopyTextTo(comments.back());
  }
  CResume resume;
  // A failed write is an ordinary result of 0, unlike the bad page numbers above, which halt the
  // script.
  PushBool(vm, resume.WriteComments(folder, file, key, comments, vm.ResumeStore()));
  return true;
}

bool SysResumeReadComment(CPellixVM& vm) {
  constexpr const char* kName = "system.ResumeReadComment";
  int32_t array_number = -1;
  std::string file;
  std::string key;
  if (!PopCommentArguments(vm, kName, array_number, file, key)) return false;
  const std::string folder = EnsureSaveFolder(vm);
  // Checked before the file is read, so a bad array number halts the script without any reading.
  if (vm.GetPageOfKind(array_number, kPageArray) == nullptr) {
    return vm.InstructionError(kName, ENGINE_TEXT("配列ページの取得に失敗しました"));
  }
  std::vector<std::string> comments;
  CResume resume;
  const bool read = resume.ReadComments(folder, file, key, comments, vm.ResumeStore());
  // The array is looked up again: reading may have run nothing, but freeing releases pages.
  CPage* array = vm.GetPageOfKind(array_number, kPageArray);
  // Done whether or not the read succeeded: after a failed read the script has an emptied array
  // and the result 0, not its old comments.
  if (array == nullptr || !array->Free()) {
    return vm.InstructionError(kName, ENGINE_TEXT("配列ページの解放に失敗しました"));
  }
  if (!read) {
    vm.PushInt(0);
    return true;
  }
  // With no comments the array stays freed and the result is still 1, so a script tells "none"
  // from "failed" by the result and not by the array.
  if (!comments.empty()) {
    array = vm.GetPageOfKind(array_number, kPageArray);
    // One dimension with one element per comment. The loop below relies on each new element
    // already naming a live string page and merely fills in the texts.
    if (array == nullptr || !array->Alloc(1, {int32_t(comments.size())}, true)) {
      return vm.InstructionError(kName, ENGINE_TEXT("配列ページの確保に失敗しました"));
    }
    for (size_t i = 0; i < comments.size(); ++i) {
      // Looked up by number on each pass, so no page pointer is kept from one assignment to the
      // next.
      array = vm.GetPageOfKind(array_number, kPageArray);
      uint32_t element = 0;
      if (array == nullptr || !array->GetSlot(int32_t(i), element)) {
        return vm.InstructionError(kName, ENGINE_TEXT("文字列ページ番号の取得に失敗しました"));
      }
      CPage* text = vm.GetPageOfKind(int32_t(element), kPageString);
      if (text == nullptr || !text->AssignText(comments[i].c_str())) {
        return vm.InstructionError(kName, ENGINE_TEXT("文字列ページの取得に失敗しました"));
      }
    }
  }
  vm.PushInt(1);
  return true;
}

// Stores the group call's count into the referenced variable.
bool StoreGroupCount(CPellixVM& vm, const SlotReference& ref, uint32_t count, const char* name) {
  CPage* page = SlotPage(vm, ref.page);
  // A missing page, a negative index and an index past the last slot share one error. The sign
  // test must come before the unsigned comparison.
  if (page == nullptr || ref.index < 0 || uint32_t(ref.index) >= page->GetSlotCount()) {
    return vm.InstructionError(
        name, FormatToString(ENGINE_TEXT("Page = %d, Index = %dへの値書き込みに失敗しました"),
                             ref.page, ref.index));
  }
  page->Slots()[ref.index] = count;
  return true;
}

// Pops the group calls' arguments: the reference pair, then group, file and key.
bool PopGroupArguments(CPellixVM& vm, const char* name, SlotReference& ref, std::string& group,
                       std::string& file, std::string& key) {
  // The script passes key, file, group, then the reference pair. The first failing pop ends the
  // call, leaving the remaining words on the stack of a halted script.
  if (!PopReference(vm, ref, name)) return false;
  if (!ops::PopString(vm, group, name)) return false;
  if (!ops::PopString(vm, file, name)) return false;
  return ops::PopString(vm, key, name);
}

bool SysGroupSave(CPellixVM& vm) {
  constexpr const char* kName = "system.GroupSave";
  SlotReference ref;
  std::string group;
  std::string file;
  std::string key;
  if (!PopGroupArguments(vm, kName, ref, group, file, key)) return false;
  // Stays 0 when the group or file name is refused, and that 0 is still stored in the script's
  // variable.
  uint32_t count = 0;
  bool saved = false;
  // A file name that would leave the save folder is a failed save; nothing is made anywhere.
  if (!group.empty() && common::IsNameInsideFolder(file)) {
    const std::string path = common::AddSeparator(EnsureSaveFolder(vm)) + file;
    saved = GroupSave(vm, key, path, group, count);
  }
  // Stored before the result is pushed and also after a failed save. A bad reference halts the
  // script with no result on the stack.
  if (!StoreGroupCount(vm, ref, count, kName)) return false;
  PushBool(vm, saved);
  return true;
}

bool SysGroupLoad(CPellixVM& vm) {
  constexpr const char* kName = "system.GroupLoad";
  SlotReference ref;
  std::string group;
  std::string file;
  std::string key;
  if (!PopGroupArguments(vm, kName, ref, group, file, key)) return false;
  uint32_t count = 0;
  // The name test comes first and cuts the expression short, so a refused name does not reach
  // GroupLoad. An empty group is not sorted out here, unlike in SysGroupSave. The folder is not
  // created for a load.
  const bool loaded = common::IsNameInsideFolder(file) &&
                      GroupLoad(vm, key, common::AddSeparator(SaveFolder(vm)) + file, group, count);
  // Storing after the load means the variable ends up with the count even if the load wrote to
  // that same variable.
  if (!StoreGroupCount(vm, ref, count, kName)) return false;
  PushBool(vm, loaded);
  return true;
}

bool SysDeleteSaveFile(CPellixVM& vm) {
  std::string name;
  if (!ops::PopString(vm, name, "system.DeleteSaveFile")) return false;
  PushBool(vm, vm.ResumeStore().DeleteSaveFile(SaveFolder(vm), name));
  return true;
}

bool SysExistFunc(CPellixVM& vm) {
  std::string name;
  if (!ops::PopString(vm, name, "system.ExistFunc")) return false;
  // FindFunction needs a place for the number it finds; only whether it found one is passed on.
  int32_t number = -1;
  PushBool(vm, vm.Plb().FindFunction(name, number));
  return true;
}

bool SysCopySaveFile(CPellixVM& vm) {
  constexpr const char* kName = "system.CopySaveFile";
  std::string source;
  std::string destination;
  // The source is on top, so the script passes destination, then source. CopySaveFile takes them
  // in that same order; swapping the two pops would reverse the copy.
  if (!ops::PopString(vm, source, kName)) return false;
  if (!ops::PopString(vm, destination, kName)) return false;
  PushBool(vm, vm.ResumeStore().CopySaveFile(SaveFolder(vm), destination, source));
  return true;
}

bool NotImplemented(CPellixVM& vm, int32_t number) {
  return vm.ReportVMError(
      FormatToString(ENGINE_TEXT("【 CALLSYS 】\n番号%dは実装されてません"), number));
}

// By number; the unused numbers 1 to 4 have no function.
constexpr std::array<SystemFunction, kSystemCallCount> kSystemFunctions = {
    &SysExit,                // 0
    nullptr,                 // 1
    nullptr,                 // 2
    nullptr,                 // 3
    nullptr,                 // 4
    &SysReset,               // 5
    &SysOutput,              // 6
    &SysMsgBox,              // 7
    &SysResumeSave,          // 8
    &SysResumeLoad,          // 9
    &SysExistFile,           // 10
    &SysOpenWeb,             // 11
    &SysGetSaveFolderName,   // 12
    &SysGetTime,             // 13
    &SysGetGameName,         // 14
    &SysError,               // 15
    &SysExistSaveFile,       // 16
    &SysIsDebugMode,         // 17
    &SysMsgBoxOkCancel,      // 18
    &SysGetFuncStackName,    // 19
    &SysPumpMessages,        // 20
    &SysSleep,               // 21
    &SysResumeWriteComment,  // 22
    &SysResumeReadComment,   // 23
    &SysGroupSave,           // 24
    &SysGroupLoad,           // 25
    &SysDeleteSaveFile,      // 26
    &SysExistFunc,           // 27
    &SysCopySaveFile,        // 28
};

}  // namespace

bool RunSystemCall(CPellixVM& vm, int32_t number) {
  // The range tests must precede the table access. Number -1 stops at the first test, while 3 gets
  // as far as the table and finds a null entry; both end in the same VM error.
  if (number < 0 || number >= kSystemCallCount || kSystemFunctions[size_t(number)] == nullptr) {
    return NotImplemented(vm, number);
  }
  // The function's own result is passed through: false means that it failed and the script must
  // not go on.
  return kSystemFunctions[size_t(number)](vm);
}

void SetProfilerHotKeysTest(ProfilerHotKeysHeld test) {
  // Takes effect at the next SysPumpMessages in debug mode. Passing null removes the installed
  // test.
  g_hotKeysHeld = test != nullptr ? test : &NoHotKeys;
}

}  // namespace brelvm
