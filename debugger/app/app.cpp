/*
 * Runs the script debugger between the VM and its main window. Open attaches the VM before it
 * creates the window, because the window asks for its first refresh while it is being created.
 * From then on OnTrace compares the coming instruction with the step mode and start position that
 * StartStep recorded, and Stop pauses the VM and refreshes the view. Menu, toolbar and popup
 * commands enter through OnCommand, which handles execution itself and hands what it does not know
 * to the view. The paused flag and the source list live in the shared DebuggerState, and a change
 * of view, step mode or VM renews the trace filter.
 */
#include "debugger/app/app.h"

#include <cstdio>
#include <cstring>

#include "debugger/app/app_window.h"
#include "debugger/app/bp_wnd.h"
#include "debugger/app/browse_folder_dlg.h"
#include "debugger/debugger_state.h"
#include "foundation/engine_text.h"
#include "foundation/debug_output.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/filesystem.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "foundation/system_helpers.h"
#include "foundation/usernotice.h"
#include "platform/codepage.h"
#include "platform/host_path.h"
#include "platform/tool_channel.h"
#include "platform/window.h"

namespace xvanalysis {

CApp::CApp() = default;

// The view is destroyed explicitly here, while the other members are still whole, and view_ is
// cleared so that nothing later in the teardown reaches it.
CApp::~CApp() {
  if (view_ != nullptr) view_->Destroy();
  view_ = nullptr;
  points_ = nullptr;
  // The host releases its VM before its components, so the VM may be gone here: forget its views
  // without calling it. A caller that keeps the VM longer detaches first.
  vm_.Close();
}

// The breakpoint list belongs to the view, so the filter must be renewed with it; otherwise the VM
// would go on testing the addresses of the previous list.
void CApp::SetView(IAppView* view) {
  view_ = view;
  points_ = view != nullptr ? view->GetBreakPoints() : nullptr;
  UpdateTraceFilter();
}

void CApp::SetStepMode(int32_t mode) {
  stepMode_ = mode;
  UpdateTraceFilter();
}

void CApp::UpdateTraceFilter() {
  IVMTraceFilter* filter = vm_.GetTraceFilter();
  if (filter == nullptr) return;
  // Running to a breakpoint, OnTrace does nothing away from the breakpoints' addresses, so the VM
  // tests those itself and calls only there; a step looks at every instruction.
  if (stepMode_ != kStepRun) {
    // A null address set makes the VM call for every instruction, which is why the run mode
    // without a list passes the empty noPoints_ instead of null.
    filter->SetTraceFilter(this, nullptr);
  } else {
    filter->SetTraceFilter(this, points_ != nullptr ? &points_->Addresses() : &noPoints_);
  }
}

// A second call keeps the existing window and only renews its instance and debug file. The debug
// file may still be null here; Initialize hands it to the view later.
void CApp::UseMainWindow(void* instance) {
  if (window_ == nullptr) window_ = std::make_unique<CAppWindow>(&vm_);
  window_->SetInstance(instance);
  window_->SetDebugFile(debugFile_);
  SetView(window_.get());
}

// Stops at the first missing service, so a false result can leave debugFile_ and ideWnd_ already
// set. A null ideWnd_ is accepted and makes OpenInIDE return false.
bool CApp::Initialize() {
  if (mainsystem::GetMainSystem() == nullptr) return false;
  if (mainsystem::QueryMain<ITarnIni>(IID_ITarnIni) == nullptr) return false;
  debugFile_ = mainsystem::QueryMain<IDebugFile>(IID_IDebugFile);
  if (debugFile_ == nullptr) return false;
  ideWnd_ = mainsystem::QueryMain<IIDEWnd>(IID_IIDEWnd);
  if (view_ != nullptr) view_->SetDebugFile(debugFile_);
  return callStack_.Bind(mainsystem::QueryMain<brelvm::IVM>(brelvm::IID_IVM));
}

void CApp::Open() {
  lastOpen_ = false;
  if (view_ != nullptr && view_->IsCreated()) {
    view_->Activate();
    lastOpen_ = true;
    return;
  }
  // The order matters: creating the window calls UpdateView, which reads the VM, the call stack
  // and the shared state, so all three must be ready first. If the window then fails, the VM stays
  // attached and only lastOpen_ tells of the failure.
  if (!AttachVM(mainsystem::QueryMain<brelvm::IVM>(brelvm::IID_IVM))) return;
  ResetDebuggerState();
  if (view_ != nullptr && !view_->CreateAndFill(this)) return;
  lastOpen_ = true;
}

void CApp::Close() {
  if (view_ != nullptr) view_->Destroy();
}

// The text is converted once and kept in a member, so the returned pointer stays valid as long as
// this object does.
const char* CApp::GetMenuName(int32_t) {
  if (menuName_.empty()) menuName_ = common::TextFromUtf8Cp932("ﾃﾞﾊﾞｯｶﾞ(&D)");
  return menuName_.c_str();
}

void* CApp::QueryInterface(const InterfaceID*) {
  return nullptr;
}

// A previous VM gets its own callback back before the new one is opened. On failure the views are
// closed again, so the null checks elsewhere see no VM, and ExecutionAddress gives -1.
bool CApp::AttachVM(brelvm::IVM* vm) {
  DetachVM();
  if (!vm_.Open(vm) || vm_.GetDebug() == nullptr || vm_.GetTraceSetter() == nullptr) {
    vm_.Close();
    return false;
  }
  callStack_.Bind(vm_);
  vm_.GetTraceSetter()->SetTraceCallback(this);
  UpdateTraceFilter();
  return true;
}

void CApp::DetachVM() {
  if (vm_.GetTraceSetter() != nullptr) vm_.GetTraceSetter()->SetTraceCallback(nullptr);
  vm_.Close();
}

int32_t CApp::ExecutionAddress() const {
  return vm_.GetDebug() != nullptr ? vm_.GetDebug()->GetCodeOffset() : -1;
}

// Both results are set to -1 first, so a caller can test them even without a debug file.
void CApp::AddressToLine(uint32_t address, int32_t* file, int32_t* line) const {
  *file = -1;
  *line = -1;
  if (debugFile_ != nullptr) debugFile_->GetSourcePosition(file, line, address);
}

HWND CApp::ViewWindow() const {
  return view_ != nullptr ? view_->GetWindow() : nullptr;
}

CBPWnd* CApp::BreakPoints() const {
  return points_;
}

void CApp::OnTrace(uint32_t codeOffset) {
  // Running to a breakpoint, the common case: one bit test at an address without one (the VM's
  // debug loop makes the same test before it calls, where it has the filter).
  if (stepMode_ == kStepRun && (points_ == nullptr || !points_->MayBreakAt(codeOffset))) return;
  bool stop = false;
  switch (stepMode_) {
    case kStepRun:
      // points_ cannot be null here, because the early return above has already left the run mode
      // without a list.
      stop = points_->TestBreak(codeOffset, nullptr, nullptr);
      break;
    case kStepLine:
    case kStepLineSkipSystem: {
      int32_t file, line;
      AddressToLine(codeOffset, &file, &line);
      stop = file != -1 && line != -1 && (file != stepStartFile_ || line != stepStartLine_);
      break;
    }
    case kStepToReturn:
      // A step begun at depth 3 ends at the first instruction at depth 2 or less, whether or not
      // that address has a source line.
      stop = vm_.GetCallDepth() < stepStartDepth_;
      break;
    case kStepNextLine:
    case kStepNextLineSkipSystem: {
      const int32_t depth = vm_.GetCallDepth();
      // Leaving the starting function ends the step at once, even on an unmapped address. Deeper
      // calls, recursion included, match neither branch and run through without a stop.
      if (depth < stepStartDepth_) {
        stop = true;
      } else if (depth == stepStartDepth_) {
        int32_t file, line;
        AddressToLine(codeOffset, &file, &line);
        // Only the line is compared: a step to the next line stays in one function's file.
        stop = file != -1 && line != -1 && line != stepStartLine_;
      }
      break;
    }
    default:
      break;
  }
  if (stop) Stop();
}

// The paused flag lets Break and Continue take turns: a second Pause, or a Resume of a running VM,
// does nothing. The flag changes even without a VM, so the window state follows the command.
void CApp::Pause() {
  DebuggerState& state = GetDebuggerState();
  if (!state.paused) {
    if (vm_.GetDebug() != nullptr) vm_.GetDebug()->Break();
    state.paused = true;
  }
}

void CApp::Resume() {
  DebuggerState& state = GetDebuggerState();
  if (state.paused) {
    if (vm_.GetDebug() != nullptr) vm_.GetDebug()->Continue();
    state.paused = false;
  }
}

// The mode goes back to running so that the finished step cannot stop the VM again after the next
// Resume. The flag is set before the view is refreshed.
void CApp::Stop() {
  Pause();
  SetStepMode(kStepRun);
  if (view_ != nullptr) view_->SetBreakState(true);
  UpdateView(ViewWindow(), true);
}

// The starting position must be read before Resume, while the VM still stands on it. If it is
// unmapped, file and line are -1 and a line step ends at the first mapped instruction.
void CApp::StartStep(int32_t mode) {
  int32_t file, line;
  AddressToLine(uint32_t(ExecutionAddress()), &file, &line);
  if (mode != kStepToReturn) {
    stepStartFile_ = file;
    stepStartLine_ = line;
  }
  // Relies on the enum order: modes 3, 4 and 5 compare call depths, modes 1 and 2 do not.
  if (mode >= kStepToReturn) stepStartDepth_ = vm_.GetCallDepth();
  Resume();
  UpdateView(ViewWindow(), true);
  SetStepMode(mode);
  if (view_ != nullptr) view_->SetBreakState(false);
}

bool CApp::ExportSources(const std::string& hostFolder) {
  if (debugFile_ == nullptr) return false;
  const std::string folder = common::AddSeparator(platform::HostToEnginePath(hostFolder));
  const std::string hostRoot = platform::ResolveHostPath(folder);
  for (int32_t i = 0; i < debugFile_->GetNumofSourceFile(); ++i) {
    // A source without text is skipped and does not make the export fail.
    IMemory* text = debugFile_->GetSourceFileText(i);
    if (text == nullptr) continue;
    std::string name = debugFile_->GetSourceFileName(i) != nullptr ? debugFile_->GetSourceFileName(i) : "";
    // The names come from the debug file: one that leaves the chosen folder is refused.
    if (!common::IsNameInsideFolder(name)) return false;
    // Turns "sys/main.s" into "sys\main.s". The byte after a lead byte belongs to the same
    // character and is stepped over, so double-byte names stay intact; a lead byte at the very end
    // is treated as a plain byte.
    for (size_t c = 0; c < name.size(); ++c) {
      if (common::IsLeadByte(uint8_t(name[c])) && c + 1 < name.size()) {
        ++c;
      } else if (name[c] == '/') {
        name[c] = '\\';
      }
    }
    const std::string target = folder + name;
    // The name was checked as text above; this second check compares the resolved host paths,
    // before any folder or file is created.
    if (!platform::IsInsideFolder(hostRoot, platform::ResolveHostPath(target))) return false;
    const std::string parent = common::RemoveSeparator(common::GetFolder(target));
    if (!parent.empty() && !filesystem::CreateFolderRecursive(parent)) return false;
    const int32_t size = int32_t(text->GetSize());
    // The text without its terminating NUL.
    if (!filesystem::SaveFile(target, text->GetData(), size > 1 ? size - 1 : 0)) return false;
  }
  return true;
}

bool CApp::OpenInIDE() {
  if (ideWnd_ == nullptr) return false;
  const uint64_t handle = ideWnd_->GetHWND();
  const DebuggerState& state = GetDebuggerState();
  if (handle == 0 || state.ideFile < 0 || size_t(state.ideFile) >= state.sourceNames.size()) {
    return false;
  }
  // Building the copy from c_str() ends it at the first NUL, so the size used for the block below
  // matches the text that is copied.
  const std::string name = state.sourceNames[size_t(state.ideFile)].c_str();
  if (name.empty()) return false;
  win32only::CFileMapping block;
  if (!block.Create(kOpenSourceBlockName, uint32_t(name.size() + 1))) return false;
  auto* view = static_cast<char*>(block.GetView());
  if (view == nullptr || block.GetSize() < name.size() + 1) return false;
  std::memcpy(view, name.c_str(), name.size() + 1);
  // The tool reads the block while it handles the message; the block goes after its answer.
  const bool sent = platform::SendToolMessage(
      handle, platform::ToolMessage{kOpenSourceMessage, uint64_t(uint32_t(state.ideLine)), 0});
  block.Close();
  return sent;
}

intptr_t CApp::OnCommand(void* window, uintptr_t wParam, intptr_t) {
  // The low 16 bits of a WM_COMMAND's wParam carry the command number; the upper half must not
  // take part in the range test.
  const uint32_t command = uint32_t(wParam & 0xFFFF);
  if (command < kFirstCommand || command > kLastCommand) return 0;
  DebuggerState& state = GetDebuggerState();
  CBPWnd* points = BreakPoints();
  switch (command) {
    case kExportCommand: {
      CBrowseFolderDlg chooser;
      std::string chosen;
      if (chooser.Browse(chosen, ViewWindow(), "", "", "") && ExportSources(chosen)) {
        usernotice::ShowInfo(common::TextFromUtf8("ソースコードを出力しました"));
      } else {
        usernotice::ShowError(common::TextFromUtf8("ソースコードの出力に失敗しました"));
      }
      break;
    }
    case kOpenInIDECommand:
      OpenInIDE();
      break;
    case kPauseCommand:
      UpdateView(window, true);
      Pause();
      SetStepMode(kStepRun);
      if (view_ != nullptr) view_->SetBreakState(true);
      break;
    case kResumeCommand:
      UpdateView(window, true);
      Resume();
      SetStepMode(kStepRun);
      if (view_ != nullptr) view_->SetBreakState(false);
      break;
    case kStepInstructionCommand:
      // A single instruction needs no step mode: the VM executes it while the paused flag stays
      // set, and the refresh after it shows the new position.
      if (state.paused && vm_.GetDebug() != nullptr) vm_.GetDebug()->Step();
      UpdateView(window, true);
      break;
    case kStepLineCommand:
      StartStep(kStepLine);
      break;
    case kStepLineSkipSystemCommand:
      StartStep(kStepLineSkipSystem);
      break;
    case kStepToReturnCommand:
      StartStep(kStepToReturn);
      break;
    case kStepNextLineCommand:
      StartStep(kStepNextLine);
      break;
    case kStepNextLineSkipSystemCommand:
      StartStep(kStepNextLineSkipSystem);
      break;
    case kDeleteAllCommand:
      // The list is emptied first, so that the view's repaint after it no longer draws the
      // markers.
      if (points != nullptr) points->DeleteAll();
      if (view_ != nullptr) view_->OnWindowCommand(command);
      break;
    case kToggleEnabledCommand:
      if (points != nullptr) points->ToggleSelectedEnabled();
      break;
    case kConditionCommand:
      if (points != nullptr) points->EditCondition();
      break;
    default:
      if (view_ != nullptr) view_->OnWindowCommand(command);
      break;
  }
  return 0;
}

void CApp::UpdateView(void* window, bool show) {
  const int32_t address = ExecutionAddress();
  int32_t file, line;
  AddressToLine(uint32_t(address), &file, &line);
  callStack_.Update();

  const DebuggerState& state = GetDebuggerState();
  const bool known = file >= 0 && size_t(file) < state.sourceNames.size();
  char position[96];
  std::snprintf(position, sizeof position, " [IP = 0x%08X, File = \"", uint32_t(address));
  char rest[64];
  std::snprintf(rest, sizeof rest, "\"(%d), Line = %d]", file, line + 1);
  // The debugger's prefix is code page 932, the source name the engine's 936: each piece is
  // converted from its own code page, so both show right in the one title.
  title_ = platform::ToUtf8(common::TextFromUtf8Cp932("ﾃﾞﾊﾞｯｶﾞ - PlayHost"),
                            platform::CodePage::ShiftJis) +
           position +
           (known ? platform::ToUtf8(state.sourceNames[size_t(file)], platform::CodePage::Gbk)
                  : std::string("NULL")) +
           rest;
  if (window != nullptr) platform::SetWindowTextUtf8(static_cast<HWND>(window), title_);

  if (file < 0) return;
  SetExecutionPoint(file, line, lastShownFile_);
  if (view_ != nullptr) view_->ShowExecutionPoint(callStack_, show);
}

namespace {
CApp*& TheApp() {
  static CApp* app = nullptr;
  return app;
}
}  // namespace

bool CreateApp(void* instance) {
  if (TheApp() != nullptr) return false;
  TheApp() = new CApp();
  // The pointer is already set at this point, so GetApp works while the main window is being made.
  TheApp()->UseMainWindow(instance);
  return true;
}

void ReleaseApp() {
  CApp* app = TheApp();
  // Cleared before the release, so GetApp gives null while the object is being torn down.
  TheApp() = nullptr;
  if (app != nullptr) app->Release();
}

CApp* GetApp() {
  return TheApp();
}

}  // namespace xvanalysis
