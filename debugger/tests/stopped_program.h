// The program of stopped_program_text.h run in debug mode: the callback is called with the VM's
// globals each time the loop's head is the next instruction, as a breakpoint there would be
// asked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "debugger/tests/stopped_program_text.h"
#include "debugger/tests/vm_globals_resolver.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/vm_harness.h"
#include "vm/vm_interfaces.h"

namespace xvanalysis::conditiontest {

// Runs the program; `atHead` gets the resolver and the pass number (0 to 4) at each pass.
class StoppedProgram : public IVMTraceCallback {
 public:
  using Visit = std::function<void(VMGlobals& globals, int pass)>;

  // False when the program did not load.
  bool Run(Visit atHead) {
    visit_ = std::move(atHead);
    harness_.host().debugMode = true;
    harness_.host().pumpResult = true;  // keep running past the 32-instruction pumps
    scriptasm::Program program = scriptasm::ProgramFromText(kStoppedProgram);
    if (!harness_.Load(program)) return false;
    brelvm::CPellixVM& vm = harness_.vm();
    auto* pages = static_cast<IVMDebugPage3*>(vm.GetInterface(&IID_IVMDebugPage3));
    auto* file = static_cast<IVMDebugPlbFile*>(vm.GetInterface(&IID_IVMDebugPlbFile));
    auto* setter = static_cast<IVMSetTraceCallback*>(vm.GetInterface(&IID_IVMSetTraceCallback));
    if (pages == nullptr || file == nullptr || setter == nullptr) return false;
    globals_ = std::make_unique<VMGlobals>(pages, file);
    setter->SetTraceCallback(this);
    harness_.RunLoaded();
    setter->SetTraceCallback(nullptr);
    return true;
  }

  void OnTrace(uint32_t codeOffset) override {
    if (passes_ > 0 || started_) {
      if (codeOffset == uint32_t(harness_.Int("head"))) visit_(*globals_, passes_++);
      return;
    }
    // "head" holds the loop's offset once main's first instructions have run.
    if (harness_.Int("head") != 0 && codeOffset == uint32_t(harness_.Int("head"))) {
      started_ = true;
      visit_(*globals_, passes_++);
    }
  }

  int passes() const { return passes_; }
  brelvm::testing::VMHarness& harness() { return harness_; }

 private:
  brelvm::testing::VMHarness harness_;
  std::unique_ptr<VMGlobals> globals_;
  Visit visit_;
  int passes_ = 0;
  bool started_ = false;
};

}  // namespace xvanalysis::conditiontest
