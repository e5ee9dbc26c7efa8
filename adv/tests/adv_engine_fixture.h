// The ADVEngine library under test: an assembled script run by the VM harness in debug mode, with a
// main system in front of the harness's that hands out a real debug-information file (written by
// the tests' writer, read by CDebugFile) and, when set, main EX data.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "adv/adv_engine.h"
#include "data/main_ex_file.h"
#include "debugger/debug_file.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/interface_registry.h"
#include "foundation/ref.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/vm_harness.h"
#include "vm/brelvm_library.h"
#include "vm/tests/saved_builtin_registration.h"

namespace advengine::testing {

using Arg = std::variant<int32_t, std::string>;

// Answers the debug file and the main EX data itself and hands every other question to the
// harness's main system.
class ScenarioHost : public IMainSystem {
 public:
  explicit ScenarioHost(IMainSystem& inner) : inner_(inner) {}
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IDebugFile)) {
      return withDebugFile ? static_cast<IDebugFile*>(&debugFile) : nullptr;
    }
    if (IsEqualInterfaceID(*id, IID_IMainEXFile)) {
      if (!mainEx) return nullptr;
      mainEx->AddRef();
      return static_cast<IEXReader*>(mainEx.get());
    }
    return inner_.QueryInterface(id);
  }

  debugfile::CDebugFile debugFile;
  bool withDebugFile = true;
  common::Ref<IEXReader> mainEx;

 private:
  IMainSystem& inner_;
};

// Declares the 20 functions as the library's table gives them.
inline void DeclareADVEngine(scriptasm::Program& p) {
  using namespace brelvm;
  const scriptasm::LibraryParameter ref_text{"out", kTypeRefString};
  const scriptasm::LibraryParameter name{"name", kTypeString};
  const scriptasm::LibraryParameter line{"line", kTypeInt};
  const scriptasm::LibraryParameter arg{"arg", kTypeInt};
  p.Library("ADVEngine")
      .Function("LoadScenarioFile", kTypeBool, {{"file", kTypeString}})
      .Function("ClearScenario", kTypeVoid, {})
      .Function("GetFunctionCount", kTypeInt, {})
      .Function("GetFunctionName", kTypeVoid, {ref_text, {"index", kTypeInt}})
      .Function("CollectIfConditions", kTypeBool, {name})
      .Function("GetIfConditionCount", kTypeInt, {name})
      .Function("GetIfCondition", kTypeVoid, {ref_text, name, {"index", kTypeInt}})
      .Function("BuildFunctionLines", kTypeBool, {name, {"marks", kTypeString}})
      .Function("GetLineCount", kTypeInt, {name})
      .Function("GetLineText", kTypeVoid, {ref_text, name, line})
      .Function("OpenLineInEditor", kTypeVoid, {name, line})
      .Function("GetLineKind", kTypeInt, {name, line})
      .Function("GetMessageText", kTypeVoid, {ref_text, name, line})
      .Function("IsCallToVoidFunction", kTypeBool, {name, line})
      .Function("GetCallName", kTypeVoid, {ref_text, name, line})
      .Function("GetCallArgTypes", kTypeInt, {name, line})
      .Function("GetCallArgInt", kTypeBool, {{"out", kTypeRefInt}, name, line, arg})
      .Function("GetCallArgFloat", kTypeBool, {{"out", kTypeRefFloat}, name, line, arg})
      .Function("GetCallArgBool", kTypeBool, {{"out", kTypeRefBool}, name, line, arg})
      .Function("GetCallArgString", kTypeBool, {ref_text, name, line, arg});
}

// Builds main as a list of ADVEngine calls whose results land in globals.
class Script {
 public:
  Script() { DeclareADVEngine(program_); }
  explicit Script(std::function<void(scriptasm::Program&)> declare) { declare(program_); }

  // global (int or bool) = ADVEngine.function(args)
  Script& Store(const std::string& global, int32_t type, const char* function,
                std::vector<Arg> args = {}) {
    program_.Global(global, type).Init(int32_t(-99));
    steps_.push_back([=](scriptasm::FunctionBuilder& f) {
      f.PushGlobal(global);
      Push(f, args);
      f.Emit("CALLHLL", "ADVEngine", function);
      f.Emit("ASSIGN").Emit("POP");
    });
    return *this;
  }
  // ADVEngine.function(args), a function without a result.
  Script& Call(const char* function, std::vector<Arg> args = {}) {
    steps_.push_back([=](scriptasm::FunctionBuilder& f) {
      Push(f, args);
      f.Emit("CALLHLL", "ADVEngine", function);
    });
    return *this;
  }
  // ADVEngine.function(ref global, args) into a string global that starts as "old".
  Script& Text(const std::string& global, const char* function, std::vector<Arg> args) {
    program_.Global(global, brelvm::kTypeString).Init("old");
    steps_.push_back([=](scriptasm::FunctionBuilder& f) {
      f.PushGlobal(global).Emit("REF");
      Push(f, args);
      f.Emit("CALLHLL", "ADVEngine", function);
    });
    return *this;
  }
  // ok = ADVEngine.function(ref out, args): out is a global of `type` that starts as `initial`.
  template <class T>
  Script& Out(const std::string& ok, const std::string& out, int32_t type, T initial,
              const char* function, std::vector<Arg> args) {
    program_.Global(ok, brelvm::kTypeBool).Init(int32_t(0));
    if (type == brelvm::kTypeString) {
      program_.Global(out, type).Init(std::string("old"));
    } else {
      program_.Global(out, type).Init(initial);
    }
    steps_.push_back([=](scriptasm::FunctionBuilder& f) {
      f.PushGlobal(ok).PushGlobal(out);
      if (type == brelvm::kTypeString) f.Emit("REF");
      Push(f, args);
      f.Emit("CALLHLL", "ADVEngine", function);
      f.Emit("ASSIGN").Emit("POP");
    });
    return *this;
  }

  scriptasm::Program& Build() {
    auto& f = program_.Function("main", brelvm::kTypeInt);
    for (const auto& step : steps_) step(f);
    f.Emit("PUSH", 0).Emit("RETURN");
    return program_;
  }
  scriptasm::Program& program() { return program_; }

 private:
  static void Push(scriptasm::FunctionBuilder& f, const std::vector<Arg>& args) {
    for (const Arg& arg : args) {
      if (const int32_t* number = std::get_if<int32_t>(&arg)) {
        f.Emit("PUSH", *number);
      } else {
        f.Emit("S_PUSH", std::get<std::string>(arg));
      }
    }
  }

  scriptasm::Program program_;
  std::vector<std::function<void(scriptasm::FunctionBuilder&)>> steps_;
};

class ADVEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterADVEngineLibrary());
    ASSERT_TRUE(CreateADVEngine());
    vm_.host().debugMode = true;
  }
  void TearDown() override {
    ReleaseADVEngine();
    brelvm::SetVM(nullptr);
    mainsystem::RegisterEntry() = &vm_.host();
  }

  void SetDebugInfo(const testsupport::DebugFileDesc& desc) {
    const std::vector<uint8_t> bytes = testsupport::WriteDebugFile(desc);
    ASSERT_TRUE(host_.debugFile.LoadImage(bytes.data(), bytes.size()));
  }

  // Loads the script into the VM, puts the scenario host in front and runs main to its end.
  void Run(Script& script) {
    ASSERT_TRUE(vm_.Load(script.Build()));
    brelvm::SetVM(&vm_.vm());
    mainsystem::RegisterEntry() = &host_;
    vm_.RunLoaded();
    mainsystem::RegisterEntry() = &vm_.host();
  }
  // The notices other than the end of main (which in debug mode carries the call stack).
  std::vector<std::string> OtherNotices() { return WithoutEndOfMain(vm_.Notices()); }

 public:
  static std::vector<std::string> WithoutEndOfMain(const std::vector<std::string>& notices) {
    const std::string end = common::TextToUtf8(ENGINE_TEXT("main関数の処理が終わりました"));
    std::vector<std::string> out;
    for (const std::string& line : notices) {
      if (line.rfind(end, 0) != 0) out.push_back(line);
    }
    return out;
  }

 protected:
  brelvm::testing::VMHarness vm_;  // its temporary folder is the base folder
  brelvm::testing::SavedBuiltinRegistration saved_{"ADVEngine"};
  ScenarioHost host_{vm_.host()};
};

}  // namespace advengine::testing
