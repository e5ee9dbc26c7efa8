// The debugger's view of the VM: binding its debug interfaces and the call-depth mapping.
#include "debugger/debug_vm.h"

namespace xvanalysis {

bool CDebugVM::Open(brelvm::IVM* vm) {
  // Unbinding first means a failed Open also drops an earlier binding.
  Close();
  if (vm == nullptr) return false;
  auto* pages = static_cast<IVMDebugPage3*>(vm->GetInterface(&IID_IVMDebugPage3));
  auto* file = static_cast<IVMDebugPlbFile*>(vm->GetInterface(&IID_IVMDebugPlbFile));
  // Both required views are checked while still in locals, so failure leaves no member set. The
  // three interfaces fetched below may be null without failing Open.
  if (pages == nullptr || file == nullptr) return false;
  vm_ = vm;
  pages_ = pages;
  file_ = file;
  debug_ = static_cast<IVMDebug*>(vm->GetInterface(&IID_IVMDebug));
  traceSetter_ = static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback));
  traceFilter_ = static_cast<IVMTraceFilter*>(vm->GetInterface(&IID_IVMTraceFilter));
  return true;
}

// IsOpen is true afterwards, though the VM, debug and trace pointers stay null.
bool CDebugVM::Attach(IVMDebugPage3* pages, IVMDebugPlbFile* file) {
  Close();
  if (pages == nullptr || file == nullptr) return false;
  pages_ = pages;
  file_ = file;
  return true;
}

void CDebugVM::Close() {
  vm_ = nullptr;
  debug_ = nullptr;
  traceSetter_ = nullptr;
  traceFilter_ = nullptr;
  pages_ = nullptr;
  file_ = nullptr;
}

int32_t CDebugVM::GetCallDepth() const {
  if (pages_ == nullptr) return -1;
  int32_t entries = pages_->GetLocalPageDepth();
  return entries < 0 ? -1 : entries;
}

int32_t CDebugVM::GetStackPage(int32_t level) const {
  int32_t depth = GetCallDepth();
  // With 3 entries, levels 0 and 1 pass and 2, the root, gives -1. Unbound, the depth of -1 makes
  // the limit -3, so pages_ is never dereferenced while null.
  if (level < 0 || level > depth - 2) return -1;
  return pages_->GetLocalPageAt(level);
}

}  // namespace xvanalysis
