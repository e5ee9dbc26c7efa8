// The debugger's view of the running script VM, and the interface through which the debugger's
// main window hands its commands to the application object.
#pragma once

#include <cstdint>

#include "vm/pellix_vm.h"
#include "vm/vm_debug.h"
#include "vm/vm_interfaces.h"

namespace xvanalysis {

// The VM's debug interfaces, bound together at Open and null until then (and after Close). None of
// them is owned or reference-counted: they stay valid as long as the VM.
class CDebugVM {
 public:
  CDebugVM() = default;
  CDebugVM(const CDebugVM&) = delete;
  CDebugVM& operator=(const CDebugVM&) = delete;
  virtual ~CDebugVM() = default;

  // Asks the VM for its debug interfaces; false (and nothing bound) for a null VM or one that hands
  // out no page or file view (a VM not in debug mode).
  bool Open(brelvm::IVM* vm);
  // Binds only the page and file views (the name and value readers need no more); false, and
  // nothing bound, when either is null.
  bool Attach(IVMDebugPage3* pages, IVMDebugPlbFile* file);
  void Close();
  bool IsOpen() const { return pages_ != nullptr; }

  brelvm::IVM* GetVM() const { return vm_; }
  IVMDebug* GetDebug() const { return debug_; }
  IVMSetTraceCallback* GetTraceSetter() const { return traceSetter_; }
  // Null for a VM without one: its trace callback is then called at every instruction.
  IVMTraceFilter* GetTraceFilter() const { return traceFilter_; }
  IVMDebugPage3* GetPages() const { return pages_; }
  IVMDebugPlbFile* GetFile() const { return file_; }

  // The call stack counted the debugger's way, derived from the VM's local-page stack in this one
  // place. That stack holds a root entry at the bottom (no page) and above it one page per running
  // function, the innermost on top. The depth is the number of entries, root included, so level k
  // (0 = the innermost function) exists for 0 <= k <= depth - 2: every running function, the root
  // never. A caller walking k from 0 to depth - 1 meets -1 at the root and stops there. -1 without
  // a VM; -1 for a level outside that range.
  int32_t GetCallDepth() const;
  int32_t GetStackPage(int32_t level) const;

 private:
  brelvm::IVM* vm_ = nullptr;
  IVMDebug* debug_ = nullptr;
  IVMSetTraceCallback* traceSetter_ = nullptr;
  IVMTraceFilter* traceFilter_ = nullptr;
  IVMDebugPage3* pages_ = nullptr;
  IVMDebugPlbFile* file_ = nullptr;
};

// The debugger application object as the main window sees it.
class IApp {
 public:
  // A WM_COMMAND of the main window (the child windows' popup menus send theirs there too); the
  // window handle and the message's two parameters. Always 0.
  virtual intptr_t OnCommand(void* window, uintptr_t wParam, intptr_t lParam) = 0;
  // Refreshes the debugger's view of the stopped VM in the main window.
  virtual void UpdateView(void* window, bool show) = 0;

 protected:
  ~IApp() = default;
};

}  // namespace xvanalysis
