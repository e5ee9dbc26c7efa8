// The OutputLog library: neutral results without a log output, an assembled script writing to
// the engine log's stand-in, and the log folder handed to the debugger's log plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_log.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "host/debug_plugins.h"
#include "host/output_log_library.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeString;
using brelvm::kTypeVoid;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// Calls the dispatcher directly, without a VM, and checks both its return value and the result
// slot. The return value tells whether the function number exists; it stays true when there is no
// log to act on.
TEST(OutputLogLibrary, WithoutALogOutputEveryFunctionGivesItsNeutralResult) {
  testsupport::ScopedEnv log("PLAYHOST_LOG", nullptr);
  Text name("trace");
  struct Case {
    int32_t function;
    std::vector<uint64_t> args;
    uint64_t result;  // what the result slot holds afterwards (it starts as the sentinel)
  };
  const uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;
  // OpenLog's -1 is a 32-bit value in a 64-bit slot with the upper half zero, hence 0xFFFFFFFF and
  // not all ones. Functions 1 and 2 return nothing and must leave the sentinel alone, while 3 to 5
  // overwrite the whole slot with 0.
  const std::vector<Case> cases = {
      {0, {hll::FromPointer(&name)}, 0xFFFFFFFFull},  // -1
      {1, {hll::FromInt(0), hll::FromPointer(&name)}, kSentinel},
      {2, {hll::FromInt(0)}, kSentinel},
      {3, {hll::FromInt(0), hll::FromPointer(&name)}, 0},
      {4, {hll::FromInt(0), hll::FromPointer(&name)}, 0},
      {5, {hll::FromInt(0)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    // A copy, because the cases are const and the dispatcher gets a writable pointer. It is
    // widened to 26 slots, the unused ones zero.
    std::vector<uint64_t> args = c.args;
    args.resize(26, 0);
    uint64_t result = kSentinel;
    EXPECT_TRUE(OutputLog_Dispatch(c.function, args.data(), &result));
    EXPECT_EQ(result, c.result);
  }
  // The library's functions are 0 to 5, so 6 is the first number past the end. An unknown number
  // returns false and leaves the result untouched.
  for (int32_t unknown : {6, -1, 100}) {
    uint64_t args[26] = {};
    uint64_t result = kSentinel;
    EXPECT_FALSE(OutputLog_Dispatch(unknown, args, &result));
    EXPECT_EQ(result, kSentinel);
  }
}

TEST(OutputLogLibrary, IsRegisteredAsTheBuiltinLibrary) {
  const brelvm::testing::SavedBuiltinRegistration saved("OutputLog");
  EXPECT_TRUE(RegisterOutputLogLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("OutputLog").GetBuiltinDispatch(), &OutputLog_Dispatch);
}

// The harness's main system, with the log output found the way the engine's main system finds
// it: through the debug plug-in loader, which falls back to the stand-in.
class LogMain : public IMainSystem {
 public:
  // The inner main system is borrowed, not owned, and must outlive this object.
  explicit LogMain(IMainSystem* inner) : inner_(inner) {}
  void* QueryInterface(const InterfaceID* id) override {
    // The harness's own answers come first; the plug-in loader is asked only for interfaces the
    // harness does not have.
    if (void* answer = inner_->QueryInterface(id)) return answer;
    return plugins_.QueryInterface(id);
  }

 private:
  IMainSystem* inner_;
  CDebugPlugin plugins_;
};

class OutputLogScript : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RegisterOutputLogLibrary()); }
  // Runs after the test body, when its locals are already gone. A test whose log output comes from
  // a local object has to release it earlier itself.
  void TearDown() override { ReleaseLogOutput(); }

  // Opens "trace" twice, writes a line, resets, tests an opened and an unknown log number and
  // makes both text requests.
  static scriptasm::Program Program() {
    scriptasm::Program p;
    // The declarations follow the dispatcher's numbers, OpenLog as 0 to TestLog as 5.
    p.Library("OutputLog")
        .Function("OpenLog", kTypeInt, {{"name", kTypeString}})
        .Function("WriteLog", kTypeVoid, {{"log", kTypeInt}, {"text", kTypeString}})
        .Function("ResetLog", kTypeVoid, {{"log", kTypeInt}})
        .Function("TextRequestA", kTypeBool, {{"log", kTypeInt}, {"text", kTypeString}})
        .Function("TextRequestB", kTypeBool, {{"log", kTypeInt}, {"text", kTypeString}})
        .Function("TestLog", kTypeBool, {{"log", kTypeInt}});
    // 77 differs from each answer the tests expect, so a global that still holds it shows a call
    // whose result was never stored.
    for (const char* name : {"log", "again", "tested", "unknown", "requestA", "requestB"}) {
      p.Global(name, kTypeInt).Init(77);
    }
    auto& f = p.Function("main", kTypeInt);
    auto call = [&f](const char* function) { f.Emit("CALLHLL", "OutputLog", function); };
    // The global goes on the stack before the argument, so that it lies beneath OpenLog's result
    // when ASSIGN runs. Void calls such as WriteLog leave no result and need neither ASSIGN nor
    // POP.
    f.PushGlobal("log").Emit("S_PUSH", "trace");
    call("OpenLog");
    f.Emit("ASSIGN").Emit("POP");
    // REF turns the reference to the global into its value, the log number. The text is converted
    // from UTF-8 to the engine's encoding, as the script's strings use that.
    f.PushGlobal("log").Emit("REF").Emit("S_PUSH", common::TextFromUtf8("hello ログ"));
    call("WriteLog");
    f.PushGlobal("log").Emit("REF");
    call("ResetLog");
    // Opened again after the reset, to show that the same name still gives the same number.
    f.PushGlobal("again").Emit("S_PUSH", "trace");
    call("OpenLog");
    f.Emit("ASSIGN").Emit("POP");
    f.PushGlobal("tested").PushGlobal("log").Emit("REF");
    call("TestLog");
    f.Emit("ASSIGN").Emit("POP");
    // A number that no OpenLog call here has handed out.
    f.PushGlobal("unknown").Emit("PUSH", 99);
    call("TestLog");
    f.Emit("ASSIGN").Emit("POP");
    // Both requests have the same shape; the letter picks the function and the global that takes
    // its answer.
    for (const char* request : {"A", "B"}) {
      f.PushGlobal(std::string("request") + request).PushGlobal("log").Emit("REF");
      f.Emit("S_PUSH", "question");
      call((std::string("TextRequest") + request).c_str());
      f.Emit("ASSIGN").Emit("POP");
    }
    f.Emit("PUSH", 0).Emit("RETURN");
    return p;
  }

  // As a member it is constructed before SetUp registers the library and destroyed after TearDown,
  // so it spans the whole change.
  brelvm::testing::SavedBuiltinRegistration saved_{"OutputLog"};
};

TEST_F(OutputLogScript, WritesThroughTheStandInToTheLogFile) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv log("PLAYHOST_LOG", dir.HostPath("script.log"));
  brelvm::testing::VMHarness vm;
  LogMain main(&vm.host());
  // Set after the harness exists and before the script runs, so that the library's search for a
  // log output goes through LogMain.
  mainsystem::RegisterEntry() = &main;
  scriptasm::Program p = Program();
  ASSERT_TRUE(vm.Run(p));
  // The whole file is compared: opening, testing and the two text requests must not write a line.
  // The Japanese text comes back as UTF-8.
  EXPECT_EQ(dir.ReadFile("script.log"), "[trace] hello ログ\n[trace] (reset)\n");
  // The number itself is not fixed. It only has to be valid, and the same for both openings of
  // "trace".
  EXPECT_GE(vm.Int("log"), 0);
  EXPECT_EQ(vm.Int("again"), vm.Int("log"));
  EXPECT_EQ(vm.Int("tested"), 1);
  EXPECT_EQ(vm.Int("unknown"), 0);
  EXPECT_EQ(vm.Int("requestA"), 0);
  EXPECT_EQ(vm.Int("requestB"), 0);
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  // Released while `main` and its plug-in loader still exist; TearDown would come only after they
  // are destroyed.
  ReleaseLogOutput();
}

TEST_F(OutputLogScript, WithoutTheLogSettingTheScriptGetsNeutralResults) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv log("PLAYHOST_LOG", nullptr);
  brelvm::testing::VMHarness vm;
  LogMain main(&vm.host());
  mainsystem::RegisterEntry() = &main;
  scriptasm::Program p = Program();
  ASSERT_TRUE(vm.Run(p));
  // The script does not check for -1 and passes it on to the write, reset, test and request calls.
  // These must accept it quietly, which the single end text in Errors confirms.
  EXPECT_EQ(vm.Int("log"), -1);
  EXPECT_EQ(vm.Int("again"), -1);
  EXPECT_EQ(vm.Int("tested"), 0);
  EXPECT_EQ(vm.Int("requestA"), 0);
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
}

// Only this test asks for the log folder: the answer is kept for the whole process.
TEST(OutputLogFolder, EmptyBeforeTheMainSystemThenComputedOnceAndKept) {
  // With no main system the answer is an empty string, not null, and it must not be remembered, or
  // the later calls could never give the real folder.
  EXPECT_STREQ(Log_GetSaveFolderName(), "");
  class Paths : public IMainSystem, public IDorvPath {
   public:
    void* QueryInterface(const InterfaceID* id) override {
      // The cast matters: the class has two interface bases and the caller gets a bare void*,
      // which must point at the IDorvPath part. While `answer` is false the object acts as a main
      // system that has no paths yet.
      return IsEqualInterfaceID(*id, IID_IDorvPath) && answer ? static_cast<IDorvPath*>(this)
                                                              : nullptr;
    }
    const char* GetGameFolder() override { return "Z:\\game\\"; }
    const char* GetSecondFolder() override { return "Z:\\game\\"; }
    const char* GetSaveRoot() override { return root.c_str(); }
    bool answer = false;
    std::string root = "Z:\\home\\user\\Game\\";
  } paths;
  mainsystem::CreateRegistry();
  mainsystem::RegisterEntry() = &paths;
  EXPECT_STREQ(Log_GetSaveFolderName(), "");  // no paths yet: nothing is kept
  paths.answer = true;
  const char* folder = Log_GetSaveFolderName();
  // The save root already ends in a backslash, so "LOG" is simply appended.
  EXPECT_STREQ(folder, "Z:\\home\\user\\Game\\LOG");
  // If the folder were computed again, it would now be "Z:\\elsewhere\\LOG".
  paths.root = "Z:\\elsewhere\\";
  // Compares the pointers, not the texts: the caller may hold on to the first answer, because the
  // same buffer is returned again.
  EXPECT_EQ(Log_GetSaveFolderName(), folder);
  EXPECT_STREQ(Log_GetSaveFolderName(), "Z:\\home\\user\\Game\\LOG");
  mainsystem::DestroyRegistry();
  // The kept text does not depend on the registry or on `paths`, so it is still given after the
  // registry is destroyed.
  EXPECT_STREQ(Log_GetSaveFolderName(), "Z:\\home\\user\\Game\\LOG");
}

}  // namespace
}  // namespace tarn
