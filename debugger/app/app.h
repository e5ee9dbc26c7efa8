// The script debugger's application object: the run and step state over the VM's debug views,
// the trace callback that decides at every instruction whether the VM stops, the commands of the
// main window and its popup menus, and the refresh of the view of a stopped VM.
//
// The object drives its main window through IAppView, so the state machine runs (and is tested)
// with or without a window on the screen. Main thread only: the VM calls OnTrace from its debug
// loop, and the windows' commands arrive while that loop pumps messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "debugger/app/func_stack_wnd.h"
#include "debugger/debug_vm.h"
#include "foundation/debug_plugin.h"
#include "foundation/ref.h"
#include "platform/win_types.h"
#include "vm/trace_address_set.h"
#include "vm/vm_interfaces.h"

class IDebugFile;
class IIDEWnd;

namespace xvanalysis {

class CAppWindow;
class CBPWnd;

// What the application object asks of its main window.
class IAppView {
 public:
  // The debug-information file for the window and its children (Initialize).
  virtual void SetDebugFile(IDebugFile* file) = 0;
  // Whether the window exists; bringing it to the front.
  virtual bool IsCreated() = 0;
  virtual void Activate() = 0;
  // Creates the window with its children and the workspace, commands going to `app`, and shows
  // it; false when it cannot be created.
  virtual bool CreateAndFill(IApp* app) = 0;
  // Destroys the window and its children.
  virtual void Destroy() = 0;
  // The menu and toolbar enablement for a paused (true) or running VM.
  virtual void SetBreakState(bool paused) = 0;
  // The source window turns to the execution point, the call-stack window takes the snapshot.
  virtual void ShowExecutionPoint(const CFuncStackInfo& stack, bool show) = 0;
  // The window that carries the title; may be null.
  virtual HWND GetWindow() = 0;
  // The breakpoint list; null while there is none.
  virtual CBPWnd* GetBreakPoints() = 0;
  // A command the window carries out itself (the clicked row's breakpoint, the font sizes, the
  // workspace, closing); false when it does not know it.
  virtual bool OnWindowCommand(uint32_t command) = 0;

 protected:
  ~IAppView() = default;
};

// The debugger as the host's plug-in menu sees it ("XvAnalysis"), the VM's trace callback and
// the main window's command target.
class CApp : public common::RefCounted<IPellixDebugPlugin>, public IVMTraceCallback, public IApp {
 public:
  // Run to the next breakpoint; one line (mode 2 alike); to the caller; to the next line of the
  // same function (mode 5 alike).
  enum StepMode : int32_t {
    kStepRun = 0,
    kStepLine = 1,
    kStepLineSkipSystem = 2,
    kStepToReturn = 3,
    kStepNextLine = 4,
    kStepNextLineSkipSystem = 5,
  };
  static constexpr uint32_t kFirstCommand = 42001;
  static constexpr uint32_t kExportCommand = 42001;
  static constexpr uint32_t kLastCommand = 42021;
  static constexpr uint32_t kPauseCommand = 42003;
  static constexpr uint32_t kResumeCommand = 42004;
  static constexpr uint32_t kStepInstructionCommand = 42005;
  static constexpr uint32_t kStepLineCommand = 42006;
  static constexpr uint32_t kStepLineSkipSystemCommand = 42007;
  static constexpr uint32_t kStepToReturnCommand = 42008;
  static constexpr uint32_t kStepNextLineCommand = 42009;
  static constexpr uint32_t kStepNextLineSkipSystemCommand = 42010;
  static constexpr uint32_t kDeleteAllCommand = 42012;
  static constexpr uint32_t kToggleEnabledCommand = 42014;
  static constexpr uint32_t kConditionCommand = 42015;
  static constexpr uint32_t kDeleteCommand = 42016;

  CApp();
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;
  ~CApp() override;

  // IPellixDebugPlugin. Initialize binds to the main system: its start-up settings and debug
  // file must exist, the tool window link may not; the call-stack snapshot binds to its VM.
  bool Initialize() override;
  // Activates an existing window; otherwise binds the VM's debug views, installs the trace
  // callback, resets the shared state and creates the window. Nothing happens outside debug mode.
  void Open() override;
  // Destroys the window; the trace callback and the breakpoints stay.
  void Close() override;
  // "ﾃﾞﾊﾞｯｶﾞ(&D)" in code page 932.
  const char* GetMenuName(int32_t index) override;
  void* QueryInterface(const InterfaceID* id) override;
  // The result of the last Open: false when a debug view was missing or the window failed.
  bool LastOpenSucceeded() const { return lastOpen_; }
  IIDEWnd* GetIDEWindow() const { return ideWnd_; }

  void SetDebugFile(IDebugFile* file) { debugFile_ = file; }
  void SetView(IAppView* view);
  // Makes the debugger's own main window (over this object's VM view) the view; its windows are
  // made with the module instance.
  void UseMainWindow(void* instance);
  // The main window UseMainWindow made, or null.
  CAppWindow* GetMainWindow() const { return window_.get(); }

  // Binds the VM's debug views and the call-stack snapshot and installs this object as the trace
  // callback; false, with nothing installed, when the VM is null or not in debug mode.
  bool AttachVM(brelvm::IVM* vm);
  // Puts the VM's own do-nothing callback back and forgets the VM. The destructor does not call
  // the VM (it may already be gone), so a VM that outlives the debugger is detached first.
  void DetachVM();

  // IVMTraceCallback: the instruction at `codeOffset` runs next.
  void OnTrace(uint32_t codeOffset) override;
  // IApp
  intptr_t OnCommand(void* window, uintptr_t wParam, intptr_t lParam) override;
  void UpdateView(void* window, bool show) override;

  // Writes every source text of the debug file under the folder (a host path), each file whole,
  // in the sub-folders its name gives. A name that would leave the folder (absolute, a drive, a
  // ".." part) fails the export; files written before stay. True when every file was written,
  // also when there are none.
  bool ExportSources(const std::string& hostFolder);

  // Asks the attached tool to open the open-in-the-tool file at its line: the name goes into the
  // per-user block "DorvOpenSourceFile", the line with message 0x401 over the tool channel. False
  // (nothing sent) without a tool, with a file outside the list or with an empty name.
  bool OpenInIDE();
  static constexpr const char* kOpenSourceBlockName = "DorvOpenSourceFile";
  static constexpr uint32_t kOpenSourceMessage = 0x401;
  static constexpr uint32_t kOpenInIDECommand = 42021;
  void SetIDEWindow(IIDEWnd* ide) { ideWnd_ = ide; }

  int32_t GetStepMode() const { return stepMode_; }
  // The last title built by UpdateView, in UTF-8 (its pieces come from two code pages).
  const std::string& GetTitle() const { return title_; }
  const CFuncStackInfo& GetCallStack() const { return callStack_; }
  const CDebugVM& GetVM() const { return vm_; }

 private:
  // The execution address (-1 without the VM) and its file and 0-based line (-1 when unmapped).
  int32_t ExecutionAddress() const;
  void AddressToLine(uint32_t address, int32_t* file, int32_t* line) const;
  void StartStep(int32_t mode);
  // Sets the step mode and what the VM's debug loop traces for it.
  void SetStepMode(int32_t mode);
  void UpdateTraceFilter();
  void Stop();
  void Pause();
  void Resume();
  HWND ViewWindow() const;
  CBPWnd* BreakPoints() const;

  IIDEWnd* ideWnd_ = nullptr;
  IDebugFile* debugFile_ = nullptr;
  IAppView* view_ = nullptr;
  // The view's breakpoint list, asked once when the view is set: the trace callback looks at it
  // at every instruction.
  CBPWnd* points_ = nullptr;
  // What the VM traces while running without a breakpoint list: nothing.
  brelvm::CTraceAddressSet noPoints_;
  bool lastOpen_ = false;
  std::string menuName_;
  CDebugVM vm_;
  CFuncStackInfo callStack_;
  int32_t stepMode_ = kStepRun;
  int32_t stepStartFile_ = -1;
  int32_t stepStartLine_ = -1;
  int32_t stepStartDepth_ = 0;
  int32_t lastShownFile_ = 0;
  std::string title_;
  // Last, so that it goes first: it holds the VM view.
  std::unique_ptr<CAppWindow> window_;
};

// The process's one debugger, made by the component start-up with the instance handle the host
// gave it and released at the teardown. Create fails only when it already exists.
bool CreateApp(void* instance);
void ReleaseApp();
// Null outside those two.
CApp* GetApp();

}  // namespace xvanalysis
