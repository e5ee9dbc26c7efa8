// Parses arbitrary texts as breakpoint conditions and evaluates them against a small program
// stopped in the VM's debug loop (globals of every kind, an unset reference, main's frame on the
// stack): as text, as a truth value, and through breakpoints of the three kinds, one of them
// copied. Any text must parse or fail without a fault, and evaluate to a value or to invalid.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/breakpoint.h"
#include "debugger/condition.h"
#include "debugger/tests/stopped_program_text.h"
#include "debugger/tests/vm_globals_resolver.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "fuzz/fuzz_support.h"
#include "platform/host_path.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/fake_main_system.h"
#include "vm/pellix_vm.h"
#include "vm/plb_file.h"
#include "vm/vm_interfaces.h"

namespace {

using namespace brelvm;
using brelvm::testing::FakeMainSystem;

// Breaks at the third pass of the program's loop.
class BreakAtThirdPass : public IVMTraceCallback {
 public:
  BreakAtThirdPass(IVMDebug* control, xvanalysis::IVariableResolver* globals, bool* stopped)
      : control_(control), globals_(globals), stopped_(stopped) {}
  void OnTrace(uint32_t codeOffset) override {
    if (*stopped_) return;
    const xvanalysis::CTokenResult head = Value("head");
    if (head.intValue == 0 || codeOffset != uint32_t(head.intValue)) return;
    if (Value("n").intValue == 2) {
      *stopped_ = true;
      control_->Break();
    }
  }

 private:
  xvanalysis::CTokenResult Value(const char* name) {
    xvanalysis::CTokenResult r;
    globals_->Resolve(name, r);
    return r;
  }
  IVMDebug* control_;
  xvanalysis::IVariableResolver* globals_;
  bool* stopped_;
};

struct Stopped {
  FakeMainSystem host;
  std::unique_ptr<CPellixVM> vm;
  std::unique_ptr<xvanalysis::conditiontest::VMGlobals> globals;
  bool stopped = false;
};

Stopped& Program() {
  static Stopped* stopped = [] {
    auto* s = new Stopped;
    const std::string scratch = fuzzsupport::ScratchFolder();
    const std::string engine = platform::HostToEnginePath(scratch);
    s->host.gameFolder = engine + "\\";
    s->host.saveRoot = s->host.gameFolder;
    s->host.ini.gameName = "ConditionFuzz";
    // Debug mode; the pump answers true until the program is stopped and false after, so the
    // break ends the run with the program's state left as it was.
    s->host.debugMode = true;
    s->host.onPump = [s] { return !s->stopped; };
    scriptasm::Program program =
        scriptasm::ProgramFromText(xvanalysis::conditiontest::kStoppedProgram);
    program.Function("message", scriptasm::kTypeVoid)
        .Arg("number", scriptasm::kTypeInt)
        .Arg("count", scriptasm::kTypeInt)
        .Arg("text", scriptasm::kTypeString)
        .Emit("RETURN");
    const std::vector<uint8_t> bytes = program.FileBytes();
    CPlbFile plb;
    if (!plb.ParseImage(bytes.data(), bytes.size(), "count")) __builtin_trap();
    s->host.debugFunctionCount = plb.GetFunctionCount();
    if (!fuzzsupport::WriteScratchFile(scratch + "/code.plb", bytes.data(), bytes.size())) {
      __builtin_trap();
    }
    filesystem::SetBaseFolderPath(engine);
    mainsystem::CreateRegistry();
    mainsystem::RegisterEntry() = &s->host;
    s->vm = std::make_unique<CPellixVM>();
    if (!s->vm->Init(&s->host, &s->host)) __builtin_trap();
    auto* pages = static_cast<IVMDebugPage3*>(s->vm->GetInterface(&IID_IVMDebugPage3));
    auto* file = static_cast<IVMDebugPlbFile*>(s->vm->GetInterface(&IID_IVMDebugPlbFile));
    auto* control = static_cast<IVMDebug*>(s->vm->GetInterface(&IID_IVMDebug));
    auto* setter = static_cast<IVMSetTraceCallback*>(s->vm->GetInterface(&IID_IVMSetTraceCallback));
    if (pages == nullptr || file == nullptr || control == nullptr || setter == nullptr) {
      __builtin_trap();
    }
    s->globals = std::make_unique<xvanalysis::conditiontest::VMGlobals>(pages, file);
    BreakAtThirdPass breaker(control, s->globals.get(), &s->stopped);
    setter->SetTraceCallback(&breaker);
    s->vm->Run();
    setter->SetTraceCallback(nullptr);
    if (!s->stopped) __builtin_trap();
    return s;
  }();
  return *stopped;
}

// `open` times `count`, the value 1, `close` times `count`.
std::string_view Deep(const std::string& open, const std::string& close, int count) {
  static std::deque<std::string> texts;  // the views stay valid as texts are added
  std::string text;
  for (int i = 0; i < count; ++i) text += open;
  text += "1";
  for (int i = 0; i < count; ++i) text += close;
  texts.push_back(std::move(text));
  return texts.back();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::InitializeWithTextSeeds({
      "gi * 2 + 1",
      "gs + \" world\" == \"hello world\"",
      "\"<%s %d %f>\" % gs % n % gf",
      "gp.x + ga[n] * gr",
      "gu === NULL && gr !== NULL",
      "n % 2 == 0 ? int gf : -ga[0x1] << 0b11",
      "'\\n' + '\xB0\xA1' + (float n / 3)",
      "!gb || ~n ^ (n >> 33) & string 1.5 != \"x\"",
      // At the nesting limit and one past it.
      Deep("(", ")", 256),
      Deep("ga[", "]", 257),
      Deep("- ", "", 300),
  });
  // The program must really be stopped with its values readable, or the target fuzzes nothing.
  xvanalysis::CTokenAnalyser check;
  std::string value;
  if (!check.SetText("gi * 2 + 1 + n") || !check.EvaluateToText(value, Program().globals.get()) ||
      value != "17") {
    __builtin_trap();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stopped& stopped = Program();
  xvanalysis::IVariableResolver* vm = stopped.globals.get();
  const std::string text(reinterpret_cast<const char*>(data), size);

  xvanalysis::CTokenAnalyser condition;
  if (condition.SetText(text)) {
    std::string value;
    condition.EvaluateToText(value, vm);
    condition.EvaluateAsCondition(vm);
    condition.EvaluateToText(value, nullptr);
  }
  if (size > xvanalysis::kMaxConditionLength && condition.GetRoot() != nullptr) __builtin_trap();

  static const xvanalysis::CSourceNameTable names({"main.jaf"});
  std::vector<xvanalysis::CBreakPoint> points;
  for (int32_t kind = 0; kind < 3; ++kind) {
    points.emplace_back(&names, 0, kind, 0x10);
    points.back().SetConditionKind(kind);
    points.back().SetCondition(text);
  }
  points.push_back(points[2]);
  for (int round = 0; round < 2; ++round) {
    for (xvanalysis::CBreakPoint& point : points) {
      bool changed = false;
      point.DecideStop(vm, &changed);
    }
  }
  // A copy decides as its original does.
  if (points[2].DecideStop(vm, nullptr) != points[3].DecideStop(vm, nullptr)) __builtin_trap();
  return 0;
}
