// The outside editor: which program is chosen (the user's setting, $VISUAL, $EDITOR, the main EX
// key only as an absolute path to an executable, nothing but the setting while notices go to the
// sink), its argument vector, and a real start of a recording stub editor by a failing build and
// by OpenLineInEditor, its arguments read back after it has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adv/adv_engine.h"
#include "adv/adv_engine_editor.h"
#include "adv/tests/adv_engine_fixture.h"
#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace advengine {
namespace {

using testsupport::ScopedEnv;

// The sources in these tests are UTF-8, so the text goes through TextFromUtf8 before the reader
// sees it; the full-width key name in the table below depends on that.
common::Ref<IEXReader> MainEX(const std::string& utf8_text) {
  const std::string text = common::TextFromUtf8(utf8_text);
  return common::Ref<IEXReader>::Adopt(exfile::CreateEXReaderFromText(text.data(), text.size()));
}

// Writes to the user's settings, so XDG_CONFIG_HOME must already point to a temporary folder, as
// it does in each test that calls this. A failing ASSERT leaves only this helper; the test itself
// runs on.
void SetSetting(const char* name, const std::string& value) {
  ASSERT_TRUE(platform::settings::WriteString(platform::settings::Root::CurrentUser,
                                              kEditorSettingsKey, name, value));
}

// A shell script that writes each of its arguments on a line of args-<its pid>.txt beside it.
std::string WriteStubEditor(const testsupport::TempDir& dir) {
  // Quoting "$@" keeps an argument with spaces or quotes on one line. The list is written under a
  // .tmp name and then renamed, so the final name never shows a half-written file. The pid in the
  // name is what ties the file to the process the engine reports.
  dir.WriteFile("stub-editor",
                "#!/bin/sh\n"
                "out=\"$(dirname \"$0\")/args-$$.txt\"\n"
                "printf '%s\\n' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
  const std::string path = dir.HostPath("stub-editor");
  // Without the execute permission the script could not be started as a program.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Splits at each newline, so "/l\n4\n" gives "/l" and "4"; a rest without a newline would be
// dropped. Call it only after the process has ended.
std::vector<std::string> RecordedArguments(const testsupport::TempDir& dir, int32_t pid) {
  std::vector<std::string> lines;
  std::string text = dir.ReadFile("args-" + std::to_string(pid) + ".txt");
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Checks the choice alone: ChooseEditorCommand returns the argument vector and no editor is
// started, so programs such as /opt/ed need not exist.
TEST(ADVEngineEditorChoice, ProgramAndArguments) {
  // The quote and the space show that the path stays one argument and is never split or quoted
  // again.
  const std::string path = "/games/sc\"ene dir/a.plx";
  const std::vector<std::string> tail = {"/l", "12", "/cl", "3", path};
  auto with_tail = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* name;
    bool sink;
    const char* setting;    // null: none
    const char* arguments;  // the argument-form setting; null: the default
    const char* visual;
    const char* editor;
    const char* ex_key;  // the main EX key's value; null: no key
    bool main_ex;
    std::vector<std::string> argv;
  };
  // An empty vector means that no editor is chosen. The first row fills every source at once to
  // show that the setting wins; later rows take sources away one by one. In the last row the
  // double space yields no empty argument, and the space inside the path does not split it, so the
  // form gives exactly three arguments.
  const Case cases[] = {
      {"the setting", false, "/opt/ed", nullptr, "vis", "ed", "/bin/sh", true,
       with_tail({"/opt/ed"})},
      {"the setting while notices go to the sink", true, "/opt/ed", nullptr, nullptr, nullptr,
       nullptr, true, with_tail({"/opt/ed"})},
      {"$VISUAL and $EDITOR are not taken in sink mode",
       true,
       nullptr,
       nullptr,
       "vis",
       "ed",
       "/bin/sh",
       true,
       {}},
      {"$VISUAL before $EDITOR, split at spaces", false, nullptr, nullptr, "vis -a", "ed",
       "/bin/sh", true, with_tail({"vis", "-a"})},
      {"$EDITOR", false, nullptr, nullptr, nullptr, "ed", "/bin/sh", true, with_tail({"ed"})},
      {"the main EX key as an absolute executable", false, nullptr, nullptr, nullptr, nullptr,
       "/bin/sh", true, with_tail({"/bin/sh"})},
      {"the main EX key as a drive path", false, nullptr, nullptr, nullptr, nullptr,
       "Z:\\\\bin\\\\sh", true, with_tail({"/bin/sh"})},
      {"the main EX key relative", false, nullptr, nullptr, nullptr, nullptr, "sh", true, {}},
      {"the main EX key missing on disk",
       false,
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "/nonexistent/EmEditor",
       true,
       {}},
      {"the main EX key on a folder", false, nullptr, nullptr, nullptr, nullptr, "/bin", true, {}},
      {"nothing configured", false, nullptr, nullptr, nullptr, nullptr, nullptr, true, {}},
      {"no main EX data", false, nullptr, nullptr, nullptr, nullptr, nullptr, false, {}},
      {"an argument form of its own",
       false,
       "/opt/ed",
       "--line={line} +{column}  {path}",
       nullptr,
       nullptr,
       nullptr,
       true,
       {"/opt/ed", "--line=12", "+3", path}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so a setting written for one row cannot be found by the next.
    testsupport::TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.host());
    // These three variables are fixed in both modes, with null for unset, so the result does not
    // depend on the environment the tests are run from.
    ScopedEnv notice("PLAYHOST_NOTICE", c.sink ? "stderr" : nullptr);
    ScopedEnv video("SDL_VIDEODRIVER", c.sink ? "offscreen" : nullptr);
    ScopedEnv display("DISPLAY", c.sink ? nullptr : ":0");
    ScopedEnv visual("VISUAL", c.visual);
    ScopedEnv editor("EDITOR", c.editor);
    if (c.setting != nullptr) SetSetting(kEditorProgramSetting, c.setting);
    if (c.arguments != nullptr) SetSetting(kEditorArgumentsSetting, c.arguments);
    common::Ref<IEXReader> main_ex;
    // When this is skipped, `main_ex` stays null and ChooseEditorCommand gets a null reader. That
    // differs from a row with a null `ex_key`, where the data exists but holds just an unrelated
    // key.
    if (c.main_ex) {
      main_ex = MainEX(c.ex_key != nullptr
                           ? std::string("#EX\nＥ＿EmEditorPath = \"") + c.ex_key + "\"\n#EOF\n"
                           : std::string("#EX\nother = 1\n#EOF\n"));
      ASSERT_TRUE(main_ex);
    }
    EXPECT_EQ(ChooseEditorCommand(path, 12, 3, main_ex.get()), c.argv);
  }
}

class ADVEngineEditor : public testing::ADVEngineTest {
 protected:
  void SetUp() override {
    ADVEngineTest::SetUp();
    // Present but without an editor key. It has to be there, because without main EX data no
    // editor starts even when the setting names one.
    host_.mainEx = MainEX("#EX\nother = 1\n#EOF\n");
    ASSERT_TRUE(host_.mainEx);
    // A folder name with a double quote and a space: the path must arrive as one argument.
    vm_.dir().WriteFile("sc\"ene x/a.plx", "void f() {\n  'a'\n  go(1) ;\n  'b' ;\n}\n");
  }
  // The path the editor must receive: the host folder, a forward slash and the extension, although
  // the scripts load the scenario as sc"ene x\a.
  std::string ScenarioHostPath() { return vm_.dir().host() + "/sc\"ene x/a.plx"; }

  // Must stay above `xdg_`, whose initializer uses it; members are built in the order of their
  // declaration. With $EDITOR and $VISUAL unset below, the setting alone can name the editor.
  testsupport::TempDir config_;
  ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.host()};
  ScopedEnv editor_{"EDITOR", nullptr};
  ScopedEnv visual_{"VISUAL", nullptr};
};

// The script never calls OpenLineInEditor, so the process found at the end can only come from the
// failed build.
TEST_F(ADVEngineEditor, AFailedBuildOpensTheEditorAtTheErrorToken) {
  SetSetting(kEditorProgramSetting, WriteStubEditor(vm_.dir()));
  testing::Script s;
  s.Store("loaded", brelvm::kTypeBool, "LoadScenarioFile", {"sc\"ene x\\a"})
      .Store("built", brelvm::kTypeBool, "BuildFunctionLines", {"f", ""});
  Run(s);
  // Store starts both globals at -99, so a 1 or a 0 here proves that the call ran and delivered
  // its result.
  EXPECT_EQ(vm_.Int("loaded"), 1);
  EXPECT_EQ(vm_.Int("built"), 0);
  // Each notice is recorded as one line, with its line breaks and backslashes escaped, hence the
  // doubled backslashes in the expected text.
  EXPECT_EQ(OtherNotices(),
            std::vector<std::string>{
                "【ＡＤＶエンジン】\\nsc\"ene x\\\\a.plx\\n関数[f]の解析に失敗しました。"
                "ダイアログを閉じると解析失敗箇所を開きます。"});
  const int32_t pid = GetADVEngine()->GetLastEditorProcess();
  ASSERT_GT(pid, 0);
  // The arguments can be read only after the stub has ended, since it writes its file while
  // running.
  ASSERT_EQ(platform::WaitForProcessExit(pid, 60000), platform::ProcessWait::Ended);
  // The "'b' ;" line fails at its ";": line 4, column 7.
  EXPECT_EQ(RecordedArguments(vm_.dir(), pid),
            (std::vector<std::string>{"/l", "4", "/cl", "7", ScenarioHostPath()}));
}

TEST_F(ADVEngineEditor, OpenLineInEditorOpensAtTheLine) {
  SetSetting(kEditorProgramSetting, WriteStubEditor(vm_.dir()));
  // Replaces the scenario from SetUp with one that builds, so no failure can open the editor
  // first.
  vm_.dir().WriteFile("sc\"ene x/a.plx", "void f() {\n  'a'\n  go(1);\n}\n");
  testing::Script s;
  s.Store("loaded", brelvm::kTypeBool, "LoadScenarioFile", {"sc\"ene x\\a"})
      .Store("built", brelvm::kTypeBool, "BuildFunctionLines", {"f", ""})
      .Call("OpenLineInEditor", {"f", 1});
  Run(s);
  // A successful build and no notices leave OpenLineInEditor as the only possible source of the
  // process below.
  EXPECT_EQ(vm_.Int("built"), 1);
  EXPECT_EQ(OtherNotices(), std::vector<std::string>{});
  const int32_t pid = GetADVEngine()->GetLastEditorProcess();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(platform::WaitForProcessExit(pid, 60000), platform::ProcessWait::Ended);
  EXPECT_EQ(RecordedArguments(vm_.dir(), pid),
            (std::vector<std::string>{"/l", "3", "/cl", "3", ScenarioHostPath()}));
}

// Does without the fixture because each case needs its own VM and its own main system, one of them
// without main EX data.
TEST(ADVEngineEditorNone, NothingStartsWithoutASettingOrWithoutMainEXData) {
  brelvm::testing::SavedBuiltinRegistration saved{"ADVEngine"};
  ASSERT_TRUE(RegisterADVEngineLibrary());
  testsupport::TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.host());
  ScopedEnv visual("VISUAL", nullptr);
  // A stub that really runs, so the -1 expected below cannot be explained by a program that fails
  // to start.
  const std::string stub = WriteStubEditor(config);
  struct Case {
    const char* name;
    bool setting;
    bool main_ex;
  };
  // The order matters: both cases share one settings folder, and the setting written by the second
  // would still be there for the first.
  const Case cases[] = {
      {"only $EDITOR while notices go to the sink", false, true},
      {"a setting but no main EX data", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv editor("EDITOR", stub);
    if (c.setting) SetSetting(kEditorProgramSetting, stub);
    // A new engine for each case, released at the end of the loop, so no process number carries
    // over from the case before.
    ASSERT_TRUE(CreateADVEngine());
    testing::Script s;
    // Tries both ways to the editor: the build, which fails at the stray ";", and then the
    // explicit call.
    s.Store("loaded", brelvm::kTypeBool, "LoadScenarioFile", {"sc\"ene x\\a"})
        .Store("built", brelvm::kTypeBool, "BuildFunctionLines", {"f", ""})
        .Call("OpenLineInEditor", {"f", 0});
    brelvm::testing::VMHarness vm;
    vm.host().debugMode = true;
    testing::ScenarioHost front(vm.host());
    if (c.main_ex) front.mainEx = MainEX("#EX\nother = 1\n#EOF\n");
    vm.dir().WriteFile("sc\"ene x/a.plx", "void f() {\n  'b' ;\n}\n");
    ASSERT_TRUE(vm.Load(s.Build()));
    // In front while the script runs, so that the engine's question for main EX data reaches
    // `front`, which answers null when `mainEx` was not set.
    mainsystem::RegisterEntry() = &front;
    vm.RunLoaded();
    mainsystem::RegisterEntry() = &vm.host();
    EXPECT_EQ(vm.Int("loaded"), 1);
    EXPECT_EQ(vm.Int("built"), 0);
    // The notice is shown all the same.
    EXPECT_EQ(testing::ADVEngineTest::WithoutEndOfMain(vm.Notices()).size(), 1u);
    EXPECT_EQ(GetADVEngine()->GetLastEditorProcess(), -1);
    ReleaseADVEngine();
  }
}

// A program that cannot run must be reported by StartProcess itself as -1, not by a pid whose
// process then fails. /bin shows that a folder does not count as an executable file, whatever its
// permissions.
TEST(ADVEngineEditorProcess, StartRefusesWhatCannotRun) {
  EXPECT_EQ(platform::StartProcess({}), -1);
  EXPECT_EQ(platform::StartProcess({""}), -1);
  EXPECT_EQ(platform::StartProcess({"/nonexistent/program"}), -1);
  EXPECT_TRUE(platform::IsExecutableFile("/bin/sh"));
  EXPECT_FALSE(platform::IsExecutableFile("/bin"));
  EXPECT_FALSE(platform::IsExecutableFile("/etc/hostname-does-not-exist"));
  EXPECT_FALSE(platform::IsExecutableFile(""));
}

}  // namespace
}  // namespace advengine
