// The VM's side of the call profiler: switching it on and off, and the return hook.
#include "vm/pellix_vm.h"

namespace brelvm {

bool CPellixVM::StartProfiling(bool stop_on_key_release) {
  if (profiling_) return false;
  profiling_ = true;
  SetPlainFramesAllowed(false);
  profileStopOnKeyRelease_ = stop_on_key_release;
  profiler_.Reset();
  profiler_.ReadStartTimer();
  return true;
}

bool CPellixVM::StopProfiling() {
  if (!profiling_) return false;
  profiler_.ReadEndTimer();
  profiler_.Report();
  profiling_ = false;
  SetPlainFramesAllowed(true);
  profileStopOnKeyRelease_ = false;
  return true;
}

void CPellixVM::ProfileReturn() {
  const CPage* page = pages_.GetPage(int32_t(localPages_.Top()));
  if (page != nullptr && page->kind == kPageLocal) profiler_.OnFunctionReturn(page->ownerIndex);
}

}  // namespace brelvm
