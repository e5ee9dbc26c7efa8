// The ADVEngine library the way a game uses it: assembled scripts call its 20 functions through
// CALLHLL in debug mode, and the results are read back from globals. The scenario, the debug
// information (written by the tests' writer, read by the real CDebugFile) and the globals are
// small enough that every expected value is worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/adv_engine.h"
#include "adv/tests/adv_engine_fixture.h"
#include "foundation/engine_text.h"
#include "vm/hll.h"

namespace advengine {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeString;
using brelvm::kTypeVoid;
using testing::Script;

// Line 1 is a comment; "start" has one condition and builds two lines either way; "broken"
// fails at the ";" of line 8, column 7.
const char* kScenario =
    "// scene\n"
    "void start() {\n"
    "  if (flag == 1) { '你好' }\n"
    "  else { say(1, -2.5, \"s\", true, CI, gi); }\n"
    "  go;\n"
    "}\n"
    "void broken() {\n"
    "  'a' ;\n"
    "}\n";

// Builds one declared argument. default_int is filled in either way, so has_default is what marks
// whether the argument may be left out of a call.
testsupport::DebugArgumentDesc Param(const char* name, int32_t type, bool has_default = false,
                                     int32_t default_int = 0) {
  testsupport::DebugArgumentDesc a;
  a.name = name;
  a.type.code = type;
  a.has_default = has_default ? 1 : 0;
  a.default_int = default_int;
  return a;
}

// say(int, float, string, bool, int, int) and go(int n = 9), both returning nothing; CI = 7.
testsupport::DebugFileDesc ScenarioDebugInfo() {
  testsupport::DebugFileDesc desc;
  testsupport::DebugFunctionDesc say;
  say.name = "say";
  say.return_type.code = kTypeVoid;
  // The order here is the argument index the getters take: 1 is the float b, 2 the string c, 3 the
  // bool d, and 4 and 5 are the ints that the scenario fills with CI and gi.
  say.arguments = {Param("a", kTypeInt),  Param("b", kTypeFloat), Param("c", kTypeString),
                   Param("d", kTypeBool), Param("e", kTypeInt),   Param("f", kTypeInt)};
  testsupport::DebugFunctionDesc go;
  go.name = "go";
  go.return_type.code = kTypeVoid;
  // The default is what lets the scenario write "go;" with no argument: reading argument 0 of that
  // call then gives 9.
  go.arguments = {Param("n", kTypeInt, true, 9)};
  desc.functions = {say, go};
  testsupport::DebugConstDesc ci;
  ci.name = "CI";
  ci.type.code = kTypeInt;
  ci.int_value = 7;
  desc.constants = {ci};
  return desc;
}

// Fixture for the tests that need a loadable scenario. The debug information must declare say, go
// and CI, because the scenario names them, while the globals it names are added per script by
// AddGlobals.
class ADVEngineLibrary : public testing::ADVEngineTest {
 protected:
  void SetUp() override {
    ADVEngineTest::SetUp();
    SetDebugInfo(ScenarioDebugInfo());
    // Written in other letter cases than the script names it.
    vm_.dir().WriteFile("Scene/A.PLX", common::TextFromUtf8(kScenario));
  }
  // The two globals the scenario refers to: flag in the condition of "start", gi as the last
  // argument of say. A test that builds "start" or reads that argument needs them, and 41 is the
  // value expected back for gi.
  static void AddGlobals(Script& script) {
    script.program().Global("flag", kTypeInt).Init(int32_t(1));
    script.program().Global("gi", kTypeInt).Init(int32_t(41));
  }
};

// One script makes all the calls and parks the results in globals, which are checked after the
// run. The order of calls matters: the getters for lines read what the latest BuildFunctionLines
// left, so those for the "X" build stand before the "O" build, and ClearScenario comes last.
TEST_F(ADVEngineLibrary, ScriptsWalkAScenario) {
  Script s;
  AddGlobals(s);
  // The file on disk is Scene/A.PLX. The load still succeeds, so the .txt ending gives way to the
  // scenario's own and letter case does not count.
  s.Store("loaded", kTypeBool, "LoadScenarioFile", {"scene\\a.txt"})
      .Store("count", kTypeInt, "GetFunctionCount")
      .Text("name1", "GetFunctionName", {1})
      .Text("name2", "GetFunctionName", {2})
      .Text("nameNeg", "GetFunctionName", {-1})
      .Store("collected", kTypeBool, "CollectIfConditions", {"start"})
      .Store("collectedNone", kTypeBool, "CollectIfConditions", {"none"})
      .Store("conditions", kTypeInt, "GetIfConditionCount", {"start"})
      .Store("conditionsNone", kTypeInt, "GetIfConditionCount", {"none"})
      .Text("cond0", "GetIfCondition", {"start", 0})
      .Text("cond1", "GetIfCondition", {"start", 1})
      .Store("builtX", kTypeBool, "BuildFunctionLines", {"start", "X"})
      .Store("lines", kTypeInt, "GetLineCount", {"start"})
      .Text("text0", "GetLineText", {"start", 0})
      .Text("text1", "GetLineText", {"start", 1})
      .Text("text2", "GetLineText", {"start", 2})
      .Text("textNone", "GetLineText", {"none", 0})
      .Store("kind0", kTypeInt, "GetLineKind", {"start", 0})
      .Store("kind2", kTypeInt, "GetLineKind", {"start", 2})
      .Store("void0", kTypeBool, "IsCallToVoidFunction", {"start", 0})
      .Store("voidNone", kTypeBool, "IsCallToVoidFunction", {"none", 0})
      .Text("call0", "GetCallName", {"start", 0})
      .Text("callNone", "GetCallName", {"none", 0})
      .Store("types0", kTypeInt, "GetCallArgTypes", {"start", 0})
      .Store("types1", kTypeInt, "GetCallArgTypes", {"start", 1})
      .Out("okConst", "argConst", kTypeInt, int32_t(0), "GetCallArgInt", {"start", 0, 4})
      .Out("okGlobal", "argGlobal", kTypeInt, int32_t(0), "GetCallArgInt", {"start", 0, 5})
      .Out("okFloat", "argFloat", kTypeFloat, 0.0f, "GetCallArgFloat", {"start", 0, 1})
      .Out("okBool", "argBool", kTypeBool, int32_t(0), "GetCallArgBool", {"start", 0, 3})
      .Out("okText", "argText", kTypeString, int32_t(0), "GetCallArgString", {"start", 0, 2})
      .Out("okDefault", "argDefault", kTypeInt, int32_t(0), "GetCallArgInt", {"start", 1, 0})
      .Out("okWrong", "argWrong", kTypeInt, int32_t(77), "GetCallArgInt", {"start", 0, 2})
      .Out("okNone", "argNone", kTypeInt, int32_t(78), "GetCallArgInt", {"none", 0, 0})
      .Store("builtO", kTypeBool, "BuildFunctionLines", {"start", "O"})
      .Text("msg0", "GetMessageText", {"start", 0})
      .Text("msg1", "GetMessageText", {"start", 1})
      .Store("kindMsg", kTypeInt, "GetLineKind", {"start", 0})
      .Store("linesNone", kTypeInt, "GetLineCount", {"none"})
      .Call("ClearScenario")
      .Store("countAfter", kTypeInt, "GetFunctionCount");
  // The script has run to its end here. The checks below read final values, so a global written by
  // two calls would show only the later one.
  Run(s);
  EXPECT_EQ(OtherNotices(), std::vector<std::string>{});

  EXPECT_EQ(vm_.Int("loaded"), 1);
  EXPECT_EQ(vm_.Int("count"), 2);
  // Function indexes start at 0 in source order, so 0 is "start" and 1 is "broken". Index 2 is one
  // past the end, and it and -1 give an empty name instead of an error.
  EXPECT_EQ(vm_.String("name1"), "broken");
  EXPECT_EQ(vm_.String("name2"), "");
  EXPECT_EQ(vm_.String("nameNeg"), "");
  EXPECT_EQ(vm_.Int("collected"), 1);
  // An unknown function name makes the collecting call return false, and its condition count then
  // reads as 0.
  EXPECT_EQ(vm_.Int("collectedNone"), 0);
  EXPECT_EQ(vm_.Int("conditions"), 1);
  EXPECT_EQ(vm_.Int("conditionsNone"), 0);
  // The condition text is put together again without the blanks of the source, where it stands as
  // "flag == 1".
  EXPECT_EQ(vm_.String("cond0"), "flag==1");
  EXPECT_EQ(vm_.String("cond1"), "");
  EXPECT_EQ(vm_.Int("builtX"), 1);
  // "X" answers the single condition with no, although flag is 1, so the string decides the branch
  // and not the global. The else branch gives the say call, and the go call after the if makes the
  // second line.
  EXPECT_EQ(vm_.Int("lines"), 2);
  // The line text is rebuilt as well: the string argument loses its quotes, while CI and gi stay
  // as names and are not replaced by their values.
  EXPECT_EQ(vm_.String("text0"), "say(1, -2.5, s, true, CI, gi);");
  // The default argument is not written into the text, yet it counts as an argument in the types
  // and can be read with a getter.
  EXPECT_EQ(vm_.String("text1"), "go();");
  EXPECT_EQ(vm_.String("text2"), "");
  EXPECT_EQ(vm_.String("textNone"), "");
  // Kind 1 is a call and kind 2, further down, a message. 0 is the answer for an index with no
  // line, here 2 in a list of two.
  EXPECT_EQ(vm_.Int("kind0"), 1);
  EXPECT_EQ(vm_.Int("kind2"), 0);
  EXPECT_EQ(vm_.Int("void0"), 1);
  EXPECT_EQ(vm_.Int("voidNone"), 0);
  EXPECT_EQ(vm_.String("call0"), "say");
  EXPECT_EQ(vm_.String("callNone"), "");
  // say(int, float, string, bool, int, int): groups 1 2 4 3 1 1, the first highest.
  EXPECT_EQ(vm_.Int("types0"), ((((1 * 8 + 2) * 8 + 4) * 8 + 3) * 8 + 1) * 8 + 1);
  // A single argument needs no shifting, so go gives its plain group number. For say the same
  // packing runs 1, 10, 84, 675, 5401, 43209, multiplying by 8 before adding the next group.
  EXPECT_EQ(vm_.Int("types1"), 1);  // go(int)
  EXPECT_EQ(vm_.Int("okConst"), 1);
  // Argument 4 is the name CI, so the getter has to look up the constant in the debug information
  // to arrive at 7.
  EXPECT_EQ(vm_.Int("argConst"), 7);
  EXPECT_EQ(vm_.Int("okGlobal"), 1);
  // Argument 5 names a global, so the value comes from the running script, where gi is 41.
  EXPECT_EQ(vm_.Int("argGlobal"), 41);
  EXPECT_EQ(vm_.Int("okFloat"), 1);
  // -2.5 is exact in binary floating point, so plain equality is enough here.
  EXPECT_EQ(vm_.Float("argFloat"), -2.5f);
  EXPECT_EQ(vm_.Int("okBool"), 1);
  EXPECT_EQ(vm_.Int("argBool"), 1);
  EXPECT_EQ(vm_.Int("okText"), 1);
  EXPECT_EQ(vm_.String("argText"), "s");
  EXPECT_EQ(vm_.Int("okDefault"), 1);
  EXPECT_EQ(vm_.Int("argDefault"), 9);
  // Argument 2 of say is a string. The int getter refuses it and does not convert it.
  EXPECT_EQ(vm_.Int("okWrong"), 0);
  EXPECT_EQ(vm_.Int("argWrong"), 77);  // a failed getter writes nothing
  EXPECT_EQ(vm_.Int("okNone"), 0);
  EXPECT_EQ(vm_.Int("argNone"), 78);
  EXPECT_EQ(vm_.Int("builtO"), 1);
  EXPECT_EQ(vm_.String("msg0"), common::TextFromUtf8("你好"));
  EXPECT_EQ(vm_.String("msg1"), "");
  EXPECT_EQ(vm_.Int("kindMsg"), 2);
  EXPECT_EQ(vm_.Int("linesNone"), 0);
  EXPECT_EQ(vm_.Int("countAfter"), 0);
}

// Each failed load that is followed by a count must have dropped what was loaded before. That is
// why good loads are put in between: the count goes 2 to 0, and a 0 cannot be left over from an
// earlier failure.
TEST_F(ADVEngineLibrary, AFailedLoadLeavesNoFunctions) {
  // The parameter list never closes, so this file is found but cannot be read as a scenario.
  vm_.dir().WriteFile("bad.plx", "void f( {");
  Script s;
  s.Store("first", kTypeBool, "LoadScenarioFile", {"scene\\a.txt"})
      .Store("missing", kTypeBool, "LoadScenarioFile", {"scene\\nothing"})
      .Store("afterMissing", kTypeInt, "GetFunctionCount")
      .Store("again", kTypeBool, "LoadScenarioFile", {"scene\\a"})
      .Store("countAgain", kTypeInt, "GetFunctionCount")
      .Store("up", kTypeBool, "LoadScenarioFile", {"..\\scene\\a"})
      .Store("afterUp", kTypeInt, "GetFunctionCount")
      .Store("rooted", kTypeBool, "LoadScenarioFile", {"\\scene\\a"})
      .Store("drive", kTypeBool, "LoadScenarioFile", {"C:scene\\a"})
      .Store("again2", kTypeBool, "LoadScenarioFile", {"scene\\a.plx"})
      .Store("bad", kTypeBool, "LoadScenarioFile", {"bad.txt"})
      .Store("afterBad", kTypeInt, "GetFunctionCount")
      .Store("nameAfterBad", kTypeInt, "GetLineCount", {"start"});
  Run(s);
  EXPECT_EQ(OtherNotices(), std::vector<std::string>{});  // no notice for a load
  EXPECT_EQ(vm_.Int("first"), 1);
  EXPECT_EQ(vm_.Int("missing"), 0);
  EXPECT_EQ(vm_.Int("afterMissing"), 0);
  EXPECT_EQ(vm_.Int("again"), 1);
  EXPECT_EQ(vm_.Int("countAgain"), 2);
  // A path that climbs out with "..", one that starts at the root and one with a drive letter are
  // all refused, even though the same file loads as "scene\a".
  EXPECT_EQ(vm_.Int("up"), 0);
  EXPECT_EQ(vm_.Int("afterUp"), 0);
  EXPECT_EQ(vm_.Int("rooted"), 0);
  EXPECT_EQ(vm_.Int("drive"), 0);
  EXPECT_EQ(vm_.Int("again2"), 1);
  EXPECT_EQ(vm_.Int("bad"), 0);
  EXPECT_EQ(vm_.Int("afterBad"), 0);
  EXPECT_EQ(vm_.Int("nameAfterBad"), 0);
}

// The scenario file is present in both cases, so the load can only fail for want of debug mode or
// of the debug file.
TEST(ADVEngineLoad, FailsOutsideDebugModeAndWithoutTheDebugFile) {
  brelvm::testing::SavedBuiltinRegistration saved{"ADVEngine"};
  ASSERT_TRUE(RegisterADVEngineLibrary());
  struct Case {
    const char* name;
    bool debug_mode;
    bool debug_file;
    std::vector<std::string> notices;  // besides the end of main
  };
  // A failed load leaves the path empty. The build's notice comes only in debug mode.
  const Case cases[] = {
      {"outside debug mode", false, true, {}},
      {"without the debug file",
       true,
       false,
       {"【ＡＤＶエンジン】\\n\\n関数[broken]の解析に失敗しました。"
        "ダイアログを閉じると解析失敗箇所を開きます。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh engine per case, released at the end of the loop body, keeps one case's state out of
    // the next.
    ASSERT_TRUE(CreateADVEngine());
    brelvm::testing::VMHarness vm;
    vm.host().debugMode = c.debug_mode;
    testing::ScenarioHost front(vm.host());
    front.withDebugFile = c.debug_file;
    vm.dir().WriteFile("scene/a.plx", common::TextFromUtf8(kScenario));
    Script s;
    s.Store("loaded", kTypeBool, "LoadScenarioFile", {"scene\\a"})
        .Store("count", kTypeInt, "GetFunctionCount")
        .Store("built", kTypeBool, "BuildFunctionLines", {"broken", ""})
        .Call("OpenLineInEditor", {"start", 0});
    ASSERT_TRUE(vm.Load(s.Build()));
    // The entry is swapped for the run alone. It must be set back before the loop body ends,
    // because front is a local object and the entry would otherwise point to a destroyed one.
    mainsystem::RegisterEntry() = &front;
    vm.RunLoaded();
    mainsystem::RegisterEntry() = &vm.host();
    EXPECT_EQ(vm.Int("loaded"), 0);
    EXPECT_EQ(vm.Int("count"), 0);
    EXPECT_EQ(vm.Int("built"), 0);
    EXPECT_EQ(testing::ADVEngineTest::WithoutEndOfMain(vm.Notices()), c.notices);
    // With nothing loaded, OpenLineInEditor has no line to open, so no editor process is recorded.
    EXPECT_EQ(GetADVEngine()->GetLastEditorProcess(), -1);
    ReleaseADVEngine();
  }
}

// A build fails in the same way for a function that does not parse and for a name the scenario
// does not have: false, and one notice naming the file and the function.
TEST_F(ADVEngineLibrary, AFailedBuildShowsTheParseErrorNotice) {
  Script s;
  s.Store("loaded", kTypeBool, "LoadScenarioFile", {"scene\\a"})
      .Store("broken", kTypeBool, "BuildFunctionLines", {"broken", ""})
      .Store("brokenLines", kTypeInt, "GetLineCount", {"broken"})
      .Store("none", kTypeBool, "BuildFunctionLines", {"none", ""});
  Run(s);
  // The load succeeds despite the faulty body of "broken", which comes to light only when its
  // lines are built.
  EXPECT_EQ(vm_.Int("loaded"), 1);
  EXPECT_EQ(vm_.Int("broken"), 0);
  EXPECT_EQ(vm_.Int("brokenLines"), 0);
  EXPECT_EQ(vm_.Int("none"), 0);
  // As the sink writes them: line breaks as \n, the path's backslash as \\.
  EXPECT_EQ(OtherNotices(),
            (std::vector<std::string>{
                "【ＡＤＶエンジン】\\nscene\\\\a.plx\\n関数[broken]の解析に失敗しました。"
                "ダイアログを閉じると解析失敗箇所を開きます。",
                "【ＡＤＶエンジン】\\nscene\\\\a.plx\\n関数[none]の解析に失敗しました。"
                "ダイアログを閉じると解析失敗箇所を開きます。"}));
}

TEST_F(ADVEngineLibrary, ADeclarationOfAnotherStorageClassFailsAtItsCall) {
  // LoadScenarioFile reads its name as a string; declared with an int there, the script still
  // loads and runs, and that call is refused where it is made.
  Script s([](scriptasm::Program& p) {
    p.Library("ADVEngine")
        .Function("LoadScenarioFile", kTypeBool, {{"file", kTypeInt}})
        .Function("ClearScenario", kTypeVoid, {})
        .Function("GetFunctionCount", kTypeInt, {});
  });
  s.Store("before", kTypeInt, "GetFunctionCount")
      .Store("loaded", kTypeBool, "LoadScenarioFile", {0x41414141})
      .Store("after", kTypeInt, "GetFunctionCount");
  Run(s);
  // The functions declared correctly still work beside the mismatched one: this call runs before
  // the refused one and stores its 0.
  EXPECT_EQ(vm_.Int("before"), 0);
  const std::vector<std::string> errors = vm_.Errors();
  // Stops the test here if there is no error, since the next check reads the first element.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "【 CALLHLL 】命令\nHLL関数【 LoadScenarioFile 】呼び出しに失敗しました");
  // -99 is the value the global had before the run, so the assignment after the call was never
  // reached.
  EXPECT_EQ(vm_.Int("loaded"), -99);
  EXPECT_EQ(vm_.Int("after"), -99);  // the run stopped at the refused call
}

TEST(ADVEngineDispatch, NumbersOutsideTheTableAndAMissingEngineFail) {
  brelvm::testing::SavedBuiltinRegistration saved{"ADVEngine"};
  ASSERT_TRUE(RegisterADVEngineLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("ADVEngine").GetBuiltinDispatch(), &ADVEngine_Dispatch);
  ASSERT_TRUE(CreateADVEngine());
  // Zeroed argument words. The count of functions and the refused numbers need none of them.
  std::vector<uint64_t> args(26, 0);
  // A marker value: a call that succeeds overwrites it, and a refused one must leave it as it is.
  uint64_t result = 0xABCD;
  EXPECT_TRUE(ADVEngine_Dispatch(2, args.data(), &result));
  EXPECT_EQ(result, 0u);
  result = 0xABCD;
  // The table runs from 0 to 19, so 20 and -1 are the nearest numbers outside it.
  EXPECT_FALSE(ADVEngine_Dispatch(20, args.data(), &result));
  EXPECT_FALSE(ADVEngine_Dispatch(-1, args.data(), &result));
  EXPECT_EQ(result, 0xABCDu);
  // A second creation replaces the engine.
  CADVEngine* first = GetADVEngine();
  // The extra reference keeps the first engine alive through the second creation. When Release
  // then returns 0, the creation has given up its own reference to the old engine.
  first->AddRef();
  ASSERT_TRUE(CreateADVEngine());
  EXPECT_NE(GetADVEngine(), nullptr);
  EXPECT_EQ(first->Release(), 0);
  // Without an engine every function fails instead of reaching a null engine.
  ReleaseADVEngine();
  EXPECT_EQ(GetADVEngine(), nullptr);
  EXPECT_FALSE(ADVEngine_Dispatch(2, args.data(), &result));
  EXPECT_FALSE(ADVEngine_Dispatch(1, args.data(), &result));
  EXPECT_EQ(result, 0xABCDu);
  ReleaseADVEngine();  // nothing to release
}

}  // namespace
}  // namespace advengine
