// The debugger's resolver over the page and file views of a stopped VM, for the condition and
// breakpoint tests, the fuzz target and the benchmark: a name is searched in every frame, the
// frames' `this` members and the globals, as at a real breakpoint.
#pragma once

#include <string>

#include "debugger/debug_vm.h"
#include "debugger/variable_resolver.h"
#include "vm/vm_debug.h"

namespace xvanalysis::conditiontest {

class VMGlobals : public IVariableResolver {
 public:
  VMGlobals(IVMDebugPage3* pages, IVMDebugPlbFile* file) { view_.Attach(pages, file); }

  void Resolve(const std::string& name, CTokenResult& out) override {
    ResolveVariable(name, &view_, out);
  }

 private:
  CDebugVM view_;
};

}  // namespace xvanalysis::conditiontest
