// PlayHost as a program: started headless in game folders that the tests make (start ini,
// assembled script, save-folder setting), its notices read from the sink and its engine log from
// the log stand-in.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "engine3d/core/model/poly_data.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "foundation/engine_text.h"
#include "tests/support/assembler/script_file.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/child_process.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/ex_writer.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/notice_capture.h"
#include "tests/support/parts_harness.h"
#include "tests/support/pol_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"
#include "tests/support/zrc_writer.h"
#include "platform/settings_store.h"
#include "tests/support/vm_harness.h"
#include "tests/support/scoped_env.h"

namespace {

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> notices;
  std::string log;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A game folder with its start ini, its script and a save-folder setting.
class GameFolder {
 public:
  explicit GameFolder(const std::string& script, const std::string& extraIni = "",
                      int saveChoice = 2) {
    dir_.WriteFile("VarelStart.ini",
                   "GameName = \"Test Game\"\nCodeName = \"code.plb\"\n"
                   "BootName = \"" +
                       BootName() + "\"\n" + extraIni);
    scriptasm::Program program = scriptasm::ProgramFromText(script);
    scriptasm::WriteScriptFile(program, dir_.host(), "code.plb");
    if (saveChoice >= 0) {
      const char bytes[12] = {'S', 'F', 'S', 'F', 0, 0, 0, 0, char(saveChoice), 0, 0, 0};
      dir_.WriteFile("InstallInfo/SaveFolderSetting.ini", std::string(bytes, 12));
    }
  }
  // A game folder whose script is a built program (for scripts that declare whole libraries).
  explicit GameFolder(const scriptasm::Program& program)
      : GameFolder(".function main int\n  PUSH 0\n  RETURN\n") {
    scriptasm::WriteScriptFile(program, dir_.host(), "code.plb");
  }
  const std::string& host() const { return dir_.host(); }
  std::string Path(const std::string& relative) const { return dir_.host() + "/" + relative; }
  void Write(const std::string& relative, const std::string& bytes) {
    dir_.WriteFile(relative, bytes);
  }
  // A boot name of this folder's own, so that tests running side by side never meet.
  std::string BootName() const {
    return "PlayHostTest" + std::to_string(getpid()) + "_" +
           std::filesystem::path(dir_.host()).filename().string();
  }

 private:
  testsupport::TempDir dir_;
};

class Process {
 public:
  // extraEnv: more NAME=value entries for the program (PLAYHOST_NOTICE_ANSWER=stop, ...).
  // program: PlayHost unless another build of it is named.
  Process(const GameFolder& game, const std::vector<std::string>& args = {},
          const std::vector<std::string>& extraEnv = {}, const char* program = PLAYHOST_BIN) {
    errPath_ = game.Path("stderr.txt." + std::to_string(counter_++));
    logPath_ = game.Path("engine.log." + std::to_string(counter_));
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy",
                                    "PLAYHOST_NOTICE=stderr",
                                    "PLAYHOST_LOG=" + logPath_,
                                    "XDG_DOCUMENTS_DIR=" + game.Path("documents"),
                                    "XDG_DATA_HOME=" + game.Path("data"),
                                    "XDG_CONFIG_HOME=" + game.Path("config"),
                                    "HOME=" + game.host()};
    // An extra entry replaces a default of the same name.
    for (const std::string& extra : extraEnv) {
      const std::string name = extra.substr(0, extra.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The game runs in its own folder, as a player starts it.
    child_.emplace(program, args, std::move(env), game.host(), errPath_);
  }

  // Waits for the program to end; one still running after `seconds` (a guard against a hang, not
  // a measure of speed) is killed and the result is -1.
  RunResult Wait(int seconds = 120) {
    RunResult result;
    result.exitCode = child_->Wait(seconds);
    std::istringstream err(ReadAll(errPath_));
    for (std::string line; std::getline(err, line);) {
      if (line.rfind("notice: ", 0) == 0) result.notices.push_back(line.substr(8));
    }
    result.log = ReadAll(logPath_);
    stderrText_ = ReadAll(errPath_);
    return result;
  }
  bool Running() const { return child_->Running(); }
  // Waits until the engine log holds `text` (the script got that far); false when the program
  // ends first, or after `seconds` as a guard against a hang.
  bool WaitForLog(const std::string& text, int seconds = 120) const {
    return child_->WaitForText(logPath_, text, seconds);
  }
  // Waits until the file at `path` holds `text`; false when the program ends first, or after
  // `seconds` as a guard against a hang.
  bool WaitForFileText(const std::string& path, const std::string& text, int seconds = 120) const {
    return child_->WaitForText(path, text, seconds);
  }
  const std::string& StderrText() const { return stderrText_; }

 private:
  static inline int counter_ = 0;
  std::string errPath_, logPath_, stderrText_;
  std::optional<testsupport::ChildProcess> child_;
};

const char* const kMessageFunction =
    ".function message void\n.arg number int\n.arg count int\n.arg text string\n  RETURN\n";

std::string Script(const std::string& body, const std::string& head = "") {
  return head + ".function main int\n" + body + "  PUSH 0\n  RETURN\n" + kMessageFunction;
}

// Writes a line through the OutputLog library (log 0 is opened first).
const char* const kLogLibrary =
    ".library OutputLog\n.hllfunc OpenLog int\n.param name string\n"
    ".hllfunc WriteLog void\n.param log int\n.param text string\n";

std::string LogLine(const std::string& text) {
  return "  PUSH 0\n  S_PUSH \"" + text + "\"\n  CALLHLL OutputLog WriteLog\n";
}

const char* const kOpenLog = "  S_PUSH \"t\"\n  CALLHLL OutputLog OpenLog\n  POP\n";

const char* const kExit = "  PUSH 0\n  CALLSYS system.Exit\n";

// SystemService's first functions, the volume groups; a script that calls later ones declares
// them after these.
const char* const kVolumeGroupFunctions =
    ".library SystemService\n"
    ".hllfunc GetNumofVolumeGroup int\n"
    ".hllfunc GetVolumeGroupName int\n.param group int\n.param name ref@string\n"
    ".hllfunc GetVolumeGroupVolume int\n.param group int\n.param volume ref@int\n"
    ".hllfunc GetVolumeGroupDefaultVolume int\n.param group int\n.param volume ref@int\n"
    ".hllfunc GetVolumeGroupMute int\n.param group int\n.param mute ref@int\n"
    ".hllfunc SetVolumeGroupName int\n.param group int\n.param name string\n"
    ".hllfunc SetVolumeGroupVolume int\n.param group int\n.param volume int\n"
    ".hllfunc SetVolumeGroupMute int\n.param group int\n.param mute bool\n";

// A debug-information file that lists the script's two functions, main and message: it switches
// debug mode on.
void WriteDebugModeFile(GameFolder& game) {
  testsupport::DebugFileDesc debug;
  debug.functions.resize(2);
  debug.functions[0].name = "main";
  debug.functions[1].name = "message";
  const std::vector<uint8_t> bytes = testsupport::WriteDebugFile(debug);
  game.Write("code.DebugA", std::string(bytes.begin(), bytes.end()));
}

TEST(PlayHost, RunsTheScriptToItsEndAndSavesTheWindowSetting) {
  GameFolder game(Script(std::string(kOpenLog) + LogLine("hello") + kExit, kLogLibrary));
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_TRUE(result.notices.empty()) << run.StderrText();
  EXPECT_NE(result.log.find("[t] hello"), std::string::npos) << result.log;
  // The setting is written into the save-data folder, made for it (choice 2: the game folder).
  const std::string setting = game.Path("SaveData/WindowSetting.sav");
  ASSERT_TRUE(std::filesystem::exists(setting));
  const std::string bytes = ReadAll(setting);
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("TWS\0", 4));
  EXPECT_EQ(bytes[4], 4) << "version 4";
  EXPECT_EQ(bytes[8], 1) << "keep the desktop mode";
  EXPECT_EQ(bytes[30], 0) << "not in full screen at the end";
  // The saved client size is the view size.
  EXPECT_EQ(uint8_t(bytes[42]) | uint8_t(bytes[43]) << 8, 1024);
  EXPECT_EQ(uint8_t(bytes[46]) | uint8_t(bytes[47]) << 8, 768);
}

TEST(PlayHost, TheMouseCursorSettingIsReadAtTheStartAndWrittenAtTheEnd) {
  // A version-1 file from an earlier run (idle and key hide on) comes back as version 2.
  GameFolder game(Script(kExit));
  game.Write("SaveData/MouseCursorSetting.sav",
             std::string("TMC\0\x01\0\0\0\x01\0\0\0\x01\0\0\0", 16));
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_EQ(ReadAll(game.Path("SaveData/MouseCursorSetting.sav")),
            std::string("TMC\0\x02\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0", 20));
}

TEST(PlayHost, AMainFunctionThatReturnsShowsTheEndTextAndEndsWithZero) {
  GameFolder game(Script(""));
  const RunResult result = Process(game).Wait();
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(result.notices.size(), 1u);
  EXPECT_NE(result.notices[0].find("main関数の処理が終わりました"), std::string::npos)
      << result.notices[0];
}

// Headless, the exit status tells whether the script stopped on an error; its end, Exit and an
// error box answered with "続行" end with 0.
TEST(PlayHost, AScriptThatStopsOnAnErrorEndsWithANonZeroCode) {
  const std::string errorBox = "  S_PUSH \"boom\"\n  CALLSYS system.Error\n  S_POP\n";
  const struct {
    const char* name;
    std::string body;
    const char* answer;
    int exitCode;
    const char* notice;  // a part of the last notice
  } cases[] = {
      {"a fatal VM error", std::string("  CALLSYS 1\n") + kExit, nullptr, 2,
       "番号1は実装されてません"},
      {"a failed resume load",
       std::string("  S_PUSH \"key\"\n  S_PUSH \"missing.sav\"\n  CALLSYS system.ResumeLoad\n"
                   "  POP\n") +
           kExit,
       nullptr, 2, "セーブファイル【 missing.sav 】のロードに失敗しました"},
      {"an error box answered with stop", errorBox + kExit, "stop", 2, "boom"},
      {"an error box answered with continue", errorBox + kExit, "continue", 0, "boom"},
      {"Exit", kExit, nullptr, 0, nullptr},
      {"the end of main", "", nullptr, 0, "main関数の処理が終わりました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder game(Script(c.body));
    std::vector<std::string> env;
    if (c.answer) env.push_back(std::string("PLAYHOST_NOTICE_ANSWER=") + c.answer);
    Process run(game, {}, env);
    const RunResult result = run.Wait();
    EXPECT_EQ(result.exitCode, c.exitCode) << run.StderrText();
    if (c.notice == nullptr) {
      EXPECT_TRUE(result.notices.empty()) << run.StderrText();
    } else {
      ASSERT_FALSE(result.notices.empty());
      EXPECT_NE(result.notices.back().find(c.notice), std::string::npos) << run.StderrText();
    }
  }
}

// A notice that names a path shows it as it is: read back, a folder whose name starts with n is
// no line break.
TEST(PlayHost, ANoticeShowsAPathWithItsBackslashes) {
  GameFolder game(
      Script("  S_PUSH \"SaveData\\\\nodir\\\\x.dat\"\n  CALLSYS system.MsgBox\n  S_POP\n" +
             std::string(kExit)));
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  ASSERT_EQ(result.notices.size(), 1u) << run.StderrText();
  EXPECT_EQ(result.notices[0], "SaveData\\\\nodir\\\\x.dat");
  EXPECT_EQ(testsupport::DecodeNoticeText(result.notices[0]), "SaveData\\nodir\\x.dat");
}

TEST(PlayHost, ABrokenScriptFailsTheStartWithNoticesAndANonZeroCode) {
  GameFolder game(Script(""));
  game.Write("code.plb", "this is not a script file");
  const RunResult result = Process(game).Wait();
  EXPECT_NE(result.exitCode, 0);
  ASSERT_FALSE(result.notices.empty());
}

TEST(PlayHost, AMissingStartIniFailsWithTheReadersNotice) {
  GameFolder game(Script(""));
  std::filesystem::remove(game.Path("VarelStart.ini"));
  const RunResult result = Process(game).Wait();
  EXPECT_NE(result.exitCode, 0);
  EXPECT_FALSE(result.notices.empty());
}

TEST(PlayHost, ASecondCopyWithTheSameBootNameIsTurnedAway) {
  // The first copy says it runs, then pumps until a file appears in its folder.
  const std::string loop =
      std::string(kOpenLog) + LogLine("running") +
      "wait:\n  CALLSYS system.PumpMessages\n  PUSH 10\n  CALLSYS system.Sleep\n"
      "  S_PUSH \"stop.txt\"\n  CALLSYS system.ExistFile\n  IFZ wait\n" +
      std::string(kExit);
  GameFolder game(Script(loop, kLogLibrary));
  Process first(game);
  ASSERT_TRUE(first.WaitForLog("running")) << "the first copy never reached its script";

  const RunResult second = Process(game).Wait();
  EXPECT_NE(second.exitCode, 0);
  ASSERT_EQ(second.notices.size(), 1u);
  EXPECT_EQ(second.notices[0], "『Test Game』は、\\n既に起動しています");
  EXPECT_TRUE(first.Running()) << "the first copy is not touched";

  game.Write("stop.txt", "x");
  const RunResult firstResult = first.Wait();
  EXPECT_EQ(firstResult.exitCode, 0) << first.StderrText();
}

TEST(PlayHost, AResetRunsTheScriptAgainWithFreshGlobals) {
  // `runs` lives in a group save and counts the starts; `fresh` is a plain global that must be 0
  // at every start. The first run asks for a reset, the second one ends the game.
  const std::string head = std::string(kLogLibrary) +
                           ".objgroup counters\n"
                           ".global runs int group 0 = 0\n"
                           ".global fresh int = 0\n"
                           ".global r int\n"
                           ".global n int\n";
  const std::string body = std::string(kOpenLog) +
                           "  PUSHGLOBALPAGE\n  PUSH global:r\n  S_PUSH \"KEY\"\n"
                           "  S_PUSH \"counter.sav\"\n  S_PUSH \"counters\"\n"
                           "  PUSHGLOBALPAGE\n  PUSH global:n\n  CALLSYS system.GroupLoad\n"
                           "  ASSIGN\n  POP\n"
                           "  PUSHGLOBALPAGE\n  PUSH global:fresh\n  REF\n  IFZ isfresh\n" +
                           LogLine("stale globals") +
                           "isfresh:\n"
                           "  PUSHGLOBALPAGE\n  PUSH global:fresh\n  INC\n"
                           "  PUSHGLOBALPAGE\n  PUSH global:runs\n  INC\n"
                           "  PUSHGLOBALPAGE\n  PUSH global:r\n  S_PUSH \"KEY\"\n"
                           "  S_PUSH \"counter.sav\"\n  S_PUSH \"counters\"\n"
                           "  PUSHGLOBALPAGE\n  PUSH global:n\n  CALLSYS system.GroupSave\n"
                           "  ASSIGN\n  POP\n" +
                           LogLine("start") +
                           "  PUSHGLOBALPAGE\n  PUSH global:runs\n  REF\n  PUSH 2\n  LT\n"
                           "  IFZ second\n"
                           "  CALLSYS system.Reset\n"
                           "pump:\n  CALLSYS system.PumpMessages\n  JUMP pump\n"
                           "second:\n" +
                           LogLine("second run") + kExit;
  GameFolder game(Script(body, head));
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_EQ(result.log, "[t] start\n[t] start\n[t] second run\n") << run.StderrText();
}

TEST(PlayHost, AMissingListedDllStopsTheStart) {
  GameFolder game(Script(kExit), "LoadDLL = { \"NoSuchModule\" }\n");
  const RunResult result = Process(game).Wait();
  EXPECT_NE(result.exitCode, 0);
  ASSERT_GE(result.notices.size(), 2u);
  EXPECT_EQ(result.notices.back(), "コンポーネントの初期化に失敗しました");
}

// The parts engine starts after the archive factory; without one the flat engine cannot start, its
// notice comes before the parts engine's own, and the start fails.
TEST(PlayHost, APartsEngineWithoutTheArchiveFactoryShowsTheFlatEnginesNotice) {
  GameFolder game(Script(kExit));
  Process run(game, {}, {}, PLAYHOST_NO_ARCHIVE_HOST_BIN);
  const RunResult result = run.Wait();
  EXPECT_NE(result.exitCode, 0);
  // The finalizers handed over before the failure run while their components still exist.
  EXPECT_EQ(run.StderrText().find("Sanitizer"), std::string::npos) << run.StderrText();
  ASSERT_EQ(result.notices.size(), 2u) << run.StderrText();
  EXPECT_EQ(result.notices[0], "フラットエンジンの初期化に失敗しました");
  EXPECT_EQ(result.notices[1], "PartsEngineの初期化に失敗しました。");
}

TEST(PlayHost, DebugModeShowsTheComponentOrderInTheEngineLog) {
  const std::string script = Script(kExit);
  GameFolder game(script);
  WriteDebugModeFile(game);
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_TRUE(result.notices.empty()) << "no plug-in library here, and none needed";
  const size_t create = result.log.find("create canvas maker");
  const size_t destroy = result.log.find("release canvas maker");
  ASSERT_NE(create, std::string::npos) << result.log;
  ASSERT_NE(destroy, std::string::npos) << result.log;
  EXPECT_LT(create, destroy);
  // The picture, text, sound, 3D and parts components in their places of the two orders.
  size_t at = 0;
  for (const char* line :
       {"create canvas maker\n", "create graph\n", "create KPA archive factory\n",
        "create image reader\n", "create text surface manager\n", "create math random generators\n",
        "create VSFile library\n", "create CG manager\n", "create sound engine\n",
        "create 3D engine\n", "create parts engine\n", "create common system data\n",
        "destroy parts engine\n", "destroy 3D engine\n", "destroy sound engine\n",
        "release CG manager\n", "destroy math random generators\n",
        "destroy text surface manager\n", "release image reader\n", "destroy KPA archive factory\n",
        "destroy graph\n", "release canvas maker\n"}) {
    const size_t found = result.log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << result.log;
    at = found + 1;
  }
}

TEST(PlayHost, ADamagedCGArchiveIsReportedAndTheStartGoesOn) {
  GameFolder game(Script(kExit));
  game.Write("codeCG.kpa", "this is no archive");
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  ASSERT_FALSE(result.notices.empty()) << run.StderrText();
  const std::string& notice = result.notices.back();
  EXPECT_EQ(notice.rfind("CGKPAファイル【 ", 0), 0u) << notice;
  EXPECT_NE(notice.find("codeCG.kpa 】の読み込みに失敗しました"), std::string::npos) << notice;
}

TEST(PlayHost, AnUnreadableDebugFileStopsTheStartWithANotice) {
  GameFolder game(Script(kExit));
  game.Write("code.DebugA", "not a debug file");
  const RunResult result = Process(game).Wait();
  EXPECT_NE(result.exitCode, 0);
  ASSERT_EQ(result.notices.size(), 1u);
  EXPECT_NE(result.notices[0].find("code.DebugA"), std::string::npos) << result.notices[0];
}

TEST(PlayHost, TheMainEXFileIsLoadedBeforeTheScriptRuns) {
  GameFolder good(Script(kExit));
  const std::vector<uint8_t> image =
      testsupport::MakeExImage({{"Title", testsupport::ExValue::String("demo")}});
  good.Write("code.ex", std::string(image.begin(), image.end()));
  const RunResult loaded = Process(good).Wait();
  EXPECT_EQ(loaded.exitCode, 0);
  EXPECT_TRUE(loaded.notices.empty());

  // A damaged one stops the start: the reader's log, then the start-up's own notice.
  GameFolder broken(Script(kExit));
  broken.Write("code.ex", "HEAD but not an EX file at all");
  const RunResult failed = Process(broken).Wait();
  EXPECT_NE(failed.exitCode, 0);
  ASSERT_GE(failed.notices.size(), 2u);
  EXPECT_EQ(failed.notices.back(),
            "外部定義ファイルの解析に失敗しました。\\n詳細はIDEに出力します。\\n"
            "IDEから起動してください。");
}

// ---- scene saves across runs ------------------------------------------------------------------

// Pushes a PartsEngine call's arguments and calls it: ints as they are, "text" as strings.
std::string PartsCall(const std::string& function, const std::vector<std::string>& args = {}) {
  std::string code;
  for (const std::string& arg : args) {
    code += arg[0] == '"' ? "  S_PUSH " + arg + "\n" : "  PUSH " + arg + "\n";
  }
  return code + "  CALLHLL PartsEngine " + function + "\n";
}
std::string PushGlobal(const std::string& name) {
  return "  PUSHGLOBALPAGE\n  PUSH global:" + name + "\n";
}
std::string StoreInt(const std::string& global, const std::string& value) {
  return PushGlobal(global) + value + "  ASSIGN\n  POP\n";
}
// Logs "label=" and the int that `value` leaves on the stack.
std::string LogInt(const std::string& label, const std::string& value) {
  return "  PUSH 0\n  S_PUSH \"" + label + "=\"\n" + value +
         "  I_STRING\n  S_ADD\n  CALLHLL OutputLog WriteLog\n";
}
std::string GlobalValue(const std::string& name) {
  return PushGlobal(name) + "  REF\n";
}

// The ADVEngine functions up to GetLineText, in their order.
const char* const kADVEngineLibrary =
    ".library ADVEngine\n"
    ".hllfunc LoadScenarioFile bool\n.param file string\n"
    ".hllfunc ClearScenario void\n"
    ".hllfunc GetFunctionCount int\n"
    ".hllfunc GetFunctionName void\n.param out ref@string\n.param index int\n"
    ".hllfunc CollectIfConditions bool\n.param name string\n"
    ".hllfunc GetIfConditionCount int\n.param name string\n"
    ".hllfunc GetIfCondition void\n.param out ref@string\n.param name string\n.param index int\n"
    ".hllfunc BuildFunctionLines bool\n.param name string\n.param marks string\n"
    ".hllfunc GetLineCount int\n.param name string\n"
    ".hllfunc GetLineText void\n.param out ref@string\n.param name string\n.param line int\n";

// The rows of text a tool-window dump shows, top to bottom: each row's character runs joined
// left to right (the log viewer draws one run per character cell).
std::vector<std::string> DumpRows(const std::string& dump) {
  std::map<int, std::map<int, std::string>> cells;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    if (fields.size() < 5 || fields[0] != "text") continue;
    int left = 0, top = 0;
    std::istringstream(fields[2]) >> left >> top;
    cells[top][left] += fields.size() > 4 ? fields[4] : "";
  }
  std::vector<std::string> rows;
  for (const auto& [top, row] : cells) {
    std::string text;
    for (const auto& [left, piece] : row) text += piece;
    rows.push_back(text);
  }
  return rows;
}

TEST(PlayHost, TheLogViewerWindowShowsTheLastOfAThousandLines) {
  // The script opens the viewer, adds "line 0" to "line 999", says so, then pumps until a file
  // appears; the viewer's window scrolls itself to the end as lines come.
  const std::string head =
      std::string(kLogLibrary) +
      ".library LobrinLogViewer\n.hllfunc Open bool\n.hllfunc Close bool\n"
      ".hllfunc IsOpen bool\n.hllfunc SetTitle void\n.param title string\n"
      ".hllfunc AddText bool\n.param text string\n.hllfunc Clear bool\n"
      ".hllfunc SetSaveFolder void\n.param folder string\n.global i int\n";
  const std::string body =
      std::string(kOpenLog) + LogInt("opened", "  CALLHLL LobrinLogViewer Open\n") +
      StoreInt("i", "  PUSH 0\n") + "loop:\n" + GlobalValue("i") + "  PUSH 1000\n  LT\n  IFZ done\n" +
      "  S_PUSH \"line \"\n" + GlobalValue("i") +
      "  I_STRING\n  S_ADD\n  S_PUSH \"\\n\"\n  S_ADD\n  CALLHLL LobrinLogViewer AddText\n  POP\n" +
      PushGlobal("i") + "  INC\n  JUMP loop\ndone:\n" + LogLine("added") +
      "wait:\n  CALLSYS system.PumpMessages\n  PUSH 10\n  CALLSYS system.Sleep\n"
      "  S_PUSH \"stop.txt\"\n  CALLSYS system.ExistFile\n  IFZ wait\n" +
      std::string(kExit);
  GameFolder game(Script(body, head));
  const std::string dump = game.Path("tool-windows.txt");
  Process run(game, {}, {"PLAYHOST_TOOL_WINDOW_DUMP=" + dump});
  ASSERT_TRUE(run.WaitForLog("added")) << "the script never added its lines";
  // A frame drawn after the last line came holds it, in view. The guard is against a hang only:
  // the dump is looked at again whenever the program may have drawn.
  auto shows = [](const std::vector<std::string>& rows, const std::string& text) {
    return std::find(rows.begin(), rows.end(), text) != rows.end();
  };
  std::vector<std::string> rows;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!shows(rows = DumpRows(ReadAll(dump)), "line 999") && run.Running() &&
         std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(shows(rows, "line 999")) << "the last line never showed";
  // The first lines have scrolled out of the window.
  EXPECT_FALSE(shows(rows, "line 0"));
  game.Write("stop.txt", "");
  const RunResult result = run.Wait();
  ASSERT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_TRUE(result.notices.empty()) << run.StderrText();
  EXPECT_NE(result.log.find("opened=1"), std::string::npos) << result.log;
}

TEST(PlayHost, DebugModeReadsAScenarioAndHandsTheScriptItsLines) {
  // Builds "start" with the marks, then logs the line count and each line's text.
  auto build_and_log = [](const std::string& marks) {
    std::string code = LogInt(marks + " built", "  S_PUSH \"start\"\n  S_PUSH \"" + marks +
                                                    "\"\n  CALLHLL ADVEngine BuildFunctionLines\n") +
                       LogInt(marks + " lines", "  S_PUSH \"start\"\n  CALLHLL ADVEngine GetLineCount\n");
    for (int line = 0; line < 2; ++line) {
      code += PushGlobal("text") + "  REF\n  S_PUSH \"start\"\n  PUSH " + std::to_string(line) +
              "\n  CALLHLL ADVEngine GetLineText\n";
      code += "  PUSH 0\n" + PushGlobal("text") + "  S_REF\n  CALLHLL OutputLog WriteLog\n";
    }
    return code;
  };
  const std::string body = std::string(kOpenLog) +
                           LogInt("loaded", "  S_PUSH \"Scene.txt\"\n  CALLHLL ADVEngine LoadScenarioFile\n") +
                           "  S_PUSH \"start\"\n  CALLHLL ADVEngine CollectIfConditions\n  POP\n" +
                           build_and_log("X") + build_and_log("O") + kExit;
  GameFolder game(Script(body, std::string(kLogLibrary) + kADVEngineLibrary +
                                   ".global text string = \"-\"\n"));
  game.Write("scene.plx",
             "void start() {\n  if (flag) { 'hello' }\n  else { say(1, \"x\", CI); }\n  go;\n}\n");
  WriteDebugModeFile(game);
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_TRUE(result.notices.empty()) << run.StderrText();
  size_t at = 0;
  for (const char* line : {"loaded=1", "X built=1", "X lines=2", "say(1, x, CI);", "go();",
                           "O built=1", "O lines=2", "'hello'", "go();"}) {
    const size_t found = result.log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << result.log;
    at = found + 1;
  }
}

// A screen built from an activity file in the game's activity archive, its parts given values,
// the scene saved into a global array and the array into a group save; the next run loads the
// group save, restores the scene from the array and finds the same activity, parts and values.
TEST(PlayHost, ASceneSavedInAGroupSaveIsRestoredByTheNextRun) {
  const std::string activity = common::TextFromUtf8(
      "パーツバージョン = 11\r\n"
      "バージョン = 3\r\n"
      "終了キー = [27, ]\r\n"
      "アクティビティ\r\n"
      "*\t\"top\"\r\n"
      "*\t*\t種類別情報\r\n"
      "*\t*\t*\tパーツタイプ = 10\r\n"
      "*\t*\t子パーツリスト = [\"kid\", ]\r\n"
      "*\t*\t子パーツ\r\n"
      "*\t*\t*\t\"kid\"\r\n"
      "*\t*\t*\t*\t種類別情報\r\n"
      "*\t*\t*\t*\t*\tパーツタイプ = 10\r\n"
      "拡張 = \"\"\r\n");
  const std::string groupCall = PushGlobal("r") +
                                "  S_PUSH \"KEY\"\n  S_PUSH \"scene.sav\"\n  S_PUSH \"scene\"\n" +
                                PushGlobal("n");
  const std::string body =
      std::string(kOpenLog) + groupCall + "  CALLSYS system.GroupLoad\n  ASSIGN\n  POP\n" +
      GlobalValue("r") + "  IFNZ restore\n" +
      // The first run builds the screen and saves it.
      LogInt("loaded", PartsCall("LoadActivity", {"\"menu\"", "\"menu\""})) +
      StoreInt("top", PartsCall("GetActivityChildParts", {"\"menu\"", "\"top\""})) +
      StoreInt("kid", PartsCall("GetActivityChildParts", {"\"menu\"", "\"kid\""})) +
      GlobalValue("top") + "  PUSH 41\n" + PartsCall("SetPartsValue") + GlobalValue("kid") +
      "  PUSH 42\n" + PartsCall("SetPartsValue") + GlobalValue("kid") + "  PUSH 120\n" +
      PartsCall("SetComponentAlpha") + PartsCall("SetPartsValue", {"7", "77"}) +
      PartsCall("SetActivityValue", {"\"menu\"", "\"top\"", "\"next\"", "3"}) +
      LogInt("saved", GlobalValue("image") + PartsCall("SaveScene")) +
      StoreInt("r", groupCall + "  CALLSYS system.GroupSave\n") +
      LogInt("group", GlobalValue("r")) +
      "  JUMP report\n"
      // The second run restores it.
      "restore:\n" +
      LogInt("restored", GlobalValue("image") + "  DUP\n  SP_INC\n" + PartsCall("LoadScene")) +
      "report:\n" + LogInt("activity", PartsCall("ExistActivity", {"\"menu\""})) +
      LogInt("children", PartsCall("GetActivityChildCount", {"\"menu\""})) +
      StoreInt("top", PartsCall("GetActivityChildParts", {"\"menu\"", "\"top\""})) +
      StoreInt("kid", PartsCall("GetActivityChildParts", {"\"menu\"", "\"kid\""})) +
      LogInt("top", GlobalValue("top")) + LogInt("kid", GlobalValue("kid")) +
      LogInt("kid parent", GlobalValue("kid") + PartsCall("GetParentPartsNumber")) +
      LogInt("top value", GlobalValue("top") + PartsCall("GetPartsValue")) +
      LogInt("kid value", GlobalValue("kid") + PartsCall("GetPartsValue")) +
      LogInt("kid alpha", GlobalValue("kid") + PartsCall("Parts_GetComponentAlpha")) +
      LogInt("part 7", PartsCall("GetPartsValue", {"7"})) +
      LogInt("intent", PartsCall("GetActivityValueInt", {"\"menu\"", "\"top\""})) +
      LogInt("end key", PartsCall("GetActivityEndKeyAt", {"\"menu\"", "0"})) + kExit;
  scriptasm::Program program;
  testsupport::DeclarePartsEngine(program);
  ASSERT_TRUE(scriptasm::ParseAssembly(std::string(kLogLibrary) +
                                           ".objgroup scene\n"
                                           ".global image array@int 1 group 0\n"
                                           ".global r int\n.global n int\n"
                                           ".global top int\n.global kid int\n" +
                                           Script(body),
                                       program));
  GameFolder game(program);
  testsupport::KPAArchiveDesc archive;
  archive.entries.push_back({"menu.pact", activity});
  game.Write("codePact.kpa", testsupport::BuildKPA(archive));

  Process first(game);
  const RunResult built = first.Wait();
  ASSERT_EQ(built.exitCode, 0) << first.StderrText();
  Process second(game);
  const RunResult restored = second.Wait();
  ASSERT_EQ(restored.exitCode, 0) << second.StderrText();

  const std::string head = "[t] loaded=1\n[t] saved=1\n[t] group=1\n";
  ASSERT_EQ(built.log.substr(0, head.size()), head) << built.log;
  const std::string report = built.log.substr(head.size());
  EXPECT_EQ(restored.log, "[t] restored=1\n" + report);
  // The values themselves, so that two runs that lost them alike do not pass.
  for (const char* line :
       {"[t] activity=1\n", "[t] children=2\n", "[t] top value=41\n", "[t] kid value=42\n",
        "[t] kid alpha=120\n", "[t] part 7=77\n", "[t] intent=3\n", "[t] end key=27\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
  }
  const size_t topAt = report.find("[t] top=");
  ASSERT_NE(topAt, std::string::npos) << report;
  const std::string top = report.substr(topAt + 8, report.find('\n', topAt) - topAt - 8);
  EXPECT_NE(top, "0");
  EXPECT_NE(report.find("[t] kid parent=" + top + "\n"), std::string::npos) << report;
}

// BruskADVEngine's functions up to LoadLog, in table order.
const char* const kADVLogLibrary =
    ".library BruskADVEngine\n"
    ".hllfunc ResetLog void\n"
    ".hllfunc AddLogText void\n.param text string\n.param id int\n"
    ".hllfunc AddLogLine void\n"
    ".hllfunc AddLogEntry void\n"
    ".hllfunc AddLogAttachment void\n.param text string\n"
    ".hllfunc SetLogEnabled void\n.param on bool\n"
    ".hllfunc IsLogEnabled bool\n"
    ".hllfunc GetLogEntryCount int\n"
    ".hllfunc GetLogLineCount int\n.param entry int\n"
    ".hllfunc GetLogLine void\n.param entry int\n.param line int\n.param text ref@string\n"
    ".hllfunc GetLogAttachmentCount int\n.param entry int\n"
    ".hllfunc GetLogAttachment void\n.param entry int\n.param index int\n.param text ref@string\n"
    ".hllfunc SaveLog bool\n.param image ref@array@int\n"
    ".hllfunc LoadLog bool\n.param image array@int\n";

std::string ADVCall(const std::string& function, const std::vector<std::string>& args = {}) {
  std::string code;
  for (const std::string& arg : args) {
    code += arg[0] == '"' ? "  S_PUSH " + arg + "\n" : "  PUSH " + arg + "\n";
  }
  return code + "  CALLHLL BruskADVEngine " + function + "\n";
}

// The message log from outside: a script feeds a log, saves it into an array, writes the array's
// ints one per line, empties the log, loads it back from the array and writes what it reads.
TEST(PlayHost, TheMessageLogImageIsTheOneItsTableLaysDown) {
  // A read into the string global, then that string written to the log.
  auto readInto = [](const std::string& call, const std::vector<std::string>& numbers) {
    std::string code;
    for (const std::string& n : numbers) code += "  PUSH " + n + "\n";
    return code + PushGlobal("line") + "  REF\n  CALLHLL BruskADVEngine " + call + "\n" +
           "  PUSH 0\n" + PushGlobal("line") + "  S_REF\n  CALLHLL OutputLog WriteLog\n";
  };
  const std::string script =
      std::string(kOpenLog) + ADVCall("AddLogText", {"\"hello\"", "1"}) + ADVCall("AddLogLine") +
      ADVCall("AddLogText", {"\"world\"", "1"}) + ADVCall("AddLogAttachment", {"\"voice\""}) +
      ADVCall("AddLogText", {"\"next\"", "2"}) +
      LogInt("saved", GlobalValue("image") + ADVCall("SaveLog")) +
      StoreInt("n", PushGlobal("image") + "  PUSH 1\n  A_NUMOF\n") + StoreInt("i", "  PUSH 0\n") +
      "loop:\n" + GlobalValue("i") + GlobalValue("n") + "  LT\n  IFZ done\n" +
      LogInt("int", GlobalValue("image") + GlobalValue("i") + "  REF\n") + PushGlobal("i") +
      "  INC\n  JUMP loop\n"
      "done:\n" +
      ADVCall("ResetLog") + LogInt("after reset", ADVCall("GetLogEntryCount")) +
      LogInt("loaded", GlobalValue("image") + "  DUP\n  SP_INC\n" + ADVCall("LoadLog")) +
      LogInt("entries", ADVCall("GetLogEntryCount")) +
      LogInt("lines", ADVCall("GetLogLineCount", {"0"})) + readInto("GetLogLine", {"0", "0"}) +
      readInto("GetLogLine", {"0", "1"}) + readInto("GetLogAttachment", {"0", "0"}) +
      readInto("GetLogLine", {"1", "0"}) + kExit;
  scriptasm::Program program;
  ASSERT_TRUE(scriptasm::ParseAssembly(std::string(kLogLibrary) + kADVLogLibrary +
                                           ".global image array@int 1\n"
                                           ".global i int\n.global n int\n.global line string\n" +
                                           Script(script),
                                       program));
  GameFolder game(program);
  Process run(game);
  const RunResult result = run.Wait();
  ASSERT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_TRUE(result.notices.empty()) << run.StderrText();

  // The image by its table: "TDL" NUL, version 1, 2 entries ({"hello", "world"} with "voice",
  // then {"next"}), recording on, last id 2, two zero bytes of padding.
  std::vector<uint8_t> bytes;
  auto u32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  auto text = [&bytes](const std::string& t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    bytes.push_back(0);
  };
  text("TDL");
  u32(1);
  u32(2);
  u32(2);
  text("hello");
  text("world");
  u32(1);
  text("voice");
  u32(1);
  text("next");
  u32(0);
  bytes.push_back(1);
  u32(2);
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  std::string expected = "[t] saved=1\n";
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const int32_t v = int32_t(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 |
                              uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24);
    expected += "[t] int=" + std::to_string(v) + "\n";
  }
  expected +=
      "[t] after reset=0\n[t] loaded=1\n[t] entries=2\n[t] lines=2\n"
      "[t] hello\n[t] world\n[t] voice\n[t] next\n";
  EXPECT_EQ(result.log, expected);
}

// ---- on a real X server ----------------------------------------------------------------------

using testsupport::HaveX11AndXdotool;
using testsupport::kNeedsX11;
using testsupport::Xdotool;

// The game's window, given the focus; empty when it was not found.
std::string FocusGameWindow() {
  return testsupport::FocusWindow("--name \"Test Game\"");
}

// QuadeInputEngine's functions up to IsKeyDown.
const char* const kInputLibrary =
    ".library QuadeInputEngine\n"
    ".hllfunc GetMousePos bool\n.param x ref@int\n.param y ref@int\n"
    ".hllfunc SetMousePos bool\n.param x int\n.param y int\n"
    ".hllfunc SetHideMouseCursor bool\n.param hide bool\n"
    ".hllfunc IsHideMouseCursor bool\n"
    ".hllfunc HideCursorForScript void\n"
    ".hllfunc ClearMouseWheel void\n"
    ".hllfunc GetMouseWheel void\n.param forward ref@int\n.param backward ref@int\n"
    ".hllfunc IsKeyDown bool\n.param key int\n";

// The script answers each input once: the A key, a left click, then Escape ends the game.
std::string InputEchoScript() {
  const std::string head =
      std::string(kLogLibrary) + kInputLibrary + ".global sawA int = 0\n.global sawClick int = 0\n";
  const auto once = [](const std::string& flag, int key, const std::string& next,
                       const std::string& text) {
    return "  PUSHGLOBALPAGE\n  PUSH global:" + flag + "\n  REF\n  IFNZ " + next + "\n  PUSH " +
           std::to_string(key) + "\n  CALLHLL QuadeInputEngine IsKeyDown\n  IFZ " + next +
           "\n  PUSHGLOBALPAGE\n  PUSH global:" + flag + "\n  INC\n" + LogLine(text);
  };
  const std::string body = std::string(kOpenLog) + LogLine("ready") +
                           "loop:\n  CALLSYS system.PumpMessages\n"
                           "  PUSH 10\n  CALLSYS system.Sleep\n" +
                           once("sawA", 'A', "click", "key A") + "click:\n" +
                           once("sawClick", 1, "escape", "left button") +
                           "escape:\n  PUSH 27\n  CALLHLL QuadeInputEngine IsKeyDown\n"
                           "  IFZ loop\n" +
                           LogLine("escape") + kExit;
  return Script(body, head);
}

// Real X key and mouse events, sent by xdotool to the PlayHost window, reach the script through
// QuadeInputEngine as injected ones do. The CTest entry host_input_x11 runs this under Xvfb.
TEST(PlayHostX11, RealXEventsReachTheInputEngine) {
  if (!HaveX11AndXdotool()) GTEST_SKIP() << kNeedsX11;
  GameFolder game(InputEchoScript());
  Process run(game, {}, {"SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(run.WaitForLog("[t] ready"));
  const std::string window = FocusGameWindow();
  ASSERT_FALSE(window.empty());
  Xdotool("mousemove --window " + window + " 200 150");
  Xdotool("keydown a");
  EXPECT_TRUE(run.WaitForLog("[t] key A"));
  Xdotool("keyup a");
  Xdotool("click 1");
  EXPECT_TRUE(run.WaitForLog("[t] left button"));
  Xdotool("key Escape");
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_EQ(result.log, "[t] ready\n[t] key A\n[t] left button\n[t] escape\n") << run.StderrText();
}

// The script of the sprite game: one red 16 x 8 sprite at (100, 50) through the tests' library,
// then frames built and presented until Escape.
std::string SpriteGameScript() {
  const std::string head =
      std::string(kLogLibrary) +
      ".library TestSprites\n"
      ".hllfunc AddSprite int\n.param x int\n.param y int\n.param w int\n.param h int\n"
      ".param rgba int\n"
      ".library PirrowSpriteEngine\n.hllfunc DrawFrame bool\n" +
      kInputLibrary + kVolumeGroupFunctions +
      ".hllfunc GetGameVersion int\n"
      ".hllfunc Unused int\n"
      ".hllfunc GetGameName void\n.param name ref@string\n"
      ".hllfunc IsFullScreen int\n"
      ".hllfunc ChangeNormalScreen int\n"
      ".hllfunc ChangeFullScreen int\n"
      ".hllfunc InitWindowPosition int\n"
      ".hllfunc PresentScreen int\n";
  const std::string frame =
      "  CALLHLL PirrowSpriteEngine DrawFrame\n  POP\n"
      "  CALLHLL SystemService PresentScreen\n  POP\n";
  const std::string body =
      std::string(kOpenLog) +
      "  PUSH 100\n  PUSH 50\n  PUSH 16\n  PUSH 8\n  PUSH -16776961\n"  // 0xFF0000FF
      "  CALLHLL TestSprites AddSprite\n  IFZ failed\n" +
      frame + LogLine("ready") + "loop:\n" + frame +
      "  CALLSYS system.PumpMessages\n  PUSH 10\n  CALLSYS system.Sleep\n"
      "  PUSH 27\n  CALLHLL QuadeInputEngine IsKeyDown\n  IFZ loop\n" +
      LogLine("escape") + kExit + "failed:\n" + LogLine("no sprite") + kExit;
  return Script(body, head);
}

// The first .bmp file in the folder, or an empty path.
std::string FirstBitmap(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".bmp") return entry.path().string();
  }
  return std::string();
}

// Presses Alt+S on the game window and waits for the saved picture (the dialog takes the
// proposed name in the default folder when notices are headless; the file appears whole,
// written beside and renamed): its path, or empty when the run ended first. The deadline guards
// against a hang only; the loop waits for the file.
std::string TakeScreenshot(Process& run, const std::string& folder) {
  Xdotool("key alt+s");
  std::string shot;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (shot.empty() && run.Running() && std::chrono::steady_clock::now() < until) {
    shot = FirstBitmap(folder);
    if (shot.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return shot;
}

// A saved 24-bit screenshot: rows from the bottom, each padded to four bytes.
struct SavedScreenshot {
  std::string bytes;
  uint32_t width = 0, height = 0, offset = 0;
  size_t stride = 0;

  // False when the header is short or the pixel rows do not fill the file exactly.
  bool Read(const std::string& path) {
    bytes = ReadAll(path);
    if (bytes.size() < 54) return false;
    width = U32(18);
    height = U32(22);
    offset = U32(10);
    stride = (size_t(width) * 3 + 3) / 4 * 4;
    return bytes.size() == size_t(offset) + stride * height;
  }
  uint32_t Rgb(int64_t x, int64_t y) const {
    const size_t at = offset + size_t(int64_t(height) - 1 - y) * stride + size_t(x) * 3;
    return uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at]));
  }

 private:
  uint32_t U32(size_t at) const {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  }
};

// Alt+S pressed on the X server saves the picture on screen: the BMP holds the sprite's pixels
// where it was drawn and the cleared view around it.
TEST(PlayHostX11, AltSSavesTheSpriteListsPicture) {
  if (!HaveX11AndXdotool()) GTEST_SKIP() << kNeedsX11;
  GameFolder game(SpriteGameScript());
  Process run(game, {}, {"SDL_VIDEODRIVER=x11"}, PLAYHOST_SPRITE_HOST_BIN);
  ASSERT_TRUE(run.WaitForLog("[t] ready"));
  ASSERT_FALSE(FocusGameWindow().empty());
  const std::string shot = TakeScreenshot(run, game.Path("SaveData/Screenshot"));
  Xdotool("key Escape");
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  ASSERT_FALSE(shot.empty()) << run.StderrText();
  ASSERT_EQ(result.notices.size(), 1u) << run.StderrText();
  EXPECT_EQ(result.notices[0].rfind("スクリーンショットを保存しました", 0), 0u)
      << result.notices[0];

  SavedScreenshot picture;
  ASSERT_TRUE(picture.Read(shot));
  ASSERT_EQ(picture.width, 1024u);
  ASSERT_EQ(picture.height, 768u);
  auto rgb = [&](uint32_t x, uint32_t y) { return picture.Rgb(x, y); };
  for (uint32_t y = 40; y < 70; ++y) {
    for (uint32_t x = 90; x < 130; ++x) {
      const bool inside = x >= 100 && x < 116 && y >= 50 && y < 58;
      ASSERT_EQ(rgb(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(rgb(0, 0), 0u);
  EXPECT_EQ(rgb(1023, 767), 0u);
}

// A flat plate of half sides 1 and 0.25, both-sided and unlit, in the colour 0xFF3366CC, stored in
// the game's 3D archive as the model "plate" (no property file).
std::string PlateArchive() {
  testsupport::PolDesc model;
  model.materials = {{"plain"}};
  model.objects = {testsupport::FlatPlate("plate(both)(nolighting)", 0.0f, 0.0f, 0.0f, 1.0f, 0.25f,
                                          0xFF3366CCu, teskengine::CPolyData::kPOLScale)};
  const std::vector<uint8_t> pol = testsupport::WritePol(model);
  testsupport::ZRCArchiveDesc archive;
  archive.entries = {{"plate\\plate.pol", std::string(pol.begin(), pol.end())}};
  const std::vector<uint8_t> bytes = testsupport::BuildZRC(archive);
  return std::string(bytes.begin(), bytes.end());
}

// A game as a new user writes one: the script makes a 3D layer part (PartsEngine), takes its
// engine, draws it, places the plate 1.5 right, 0.5 up and 20 ahead of the default camera and
// turns it a quarter about Z (TeskEngine); then runs frames (controllers, models, sprites,
// present) and says "ready" once the engine has had nothing to load for three frames. Alt+S on
// the X server saves the screen; the plate stands 0.5 wide and 2 high there, the rest is black.
TEST(PlayHostX11, AScriptPlacedModelShowsInTheScreenshot) {
  if (!HaveX11AndXdotool()) GTEST_SKIP() << kNeedsX11;
  const auto tesk = [](const std::string& function) {
    return "  CALLHLL TeskEngine " + function + "\n";
  };
  const std::string en = GlobalValue("engine"), n = GlobalValue("n");
  const std::string frame =
      "  PUSH 16\n  PUSH 0\n  PUSH 0\n  CALLHLL PartsEngine UpdateControllers\n"
      "  CALLHLL GlimberModelEngine RestoreAllModels\n  POP\n"
      "  CALLHLL PirrowSpriteEngine DrawFrame\n  POP\n"
      "  CALLHLL SystemService PresentScreen\n  POP\n";
  const std::string body =
      std::string(kOpenLog) + LogInt("made", PartsCall("CreateParts3DLayer", {"7", "1"})) +
      StoreInt("engine", PartsCall("GetParts3DLayerEngine", {"7", "1"})) +
      LogInt("drawn", en + "  PUSH 1\n" + tesk("SetDrawMode")) +
      StoreInt("n", en + tesk("CreateInstance")) +
      LogInt("typed", en + n + "  PUSH 1\n" + tesk("SetInstanceType")) +
      LogInt("loaded", en + n + "  S_PUSH \"plate\"\n" + tesk("LoadInstance")) +
      LogInt("placed", en + n + "  F_PUSH 1.5\n  F_PUSH 0.5\n  F_PUSH 20.0\n" +
                           tesk("SetInstancePos")) +
      LogInt("turned", en + n + "  F_PUSH 90.0\n" + tesk("SetRotateZ")) + "loop:\n" + frame +
      "  CALLSYS system.PumpMessages\n  PUSH 10\n  CALLSYS system.Sleep\n" +
      GlobalValue("quiet") + "  PUSH 3\n  GTE\n  IFNZ keys\n" + en + tesk("IsLoading") +
      "  IFNZ keys\n" + PushGlobal("quiet") + "  INC\n" + GlobalValue("quiet") +
      "  PUSH 3\n  LT\n  IFNZ keys\n" + LogLine("ready") +
      "keys:\n  PUSH 27\n  CALLHLL QuadeInputEngine IsKeyDown\n  IFZ loop\n" + LogLine("escape") +
      kExit;
  const std::string head =
      std::string(kLogLibrary) + ".library GlimberModelEngine\n.hllfunc RestoreAllModels int\n" +
      ".library PirrowSpriteEngine\n.hllfunc DrawFrame bool\n" + kInputLibrary +
      kVolumeGroupFunctions +
      ".hllfunc GetGameVersion int\n"
      ".hllfunc Unused int\n"
      ".hllfunc GetGameName void\n.param name ref@string\n"
      ".hllfunc IsFullScreen int\n"
      ".hllfunc ChangeNormalScreen int\n"
      ".hllfunc ChangeFullScreen int\n"
      ".hllfunc InitWindowPosition int\n"
      ".hllfunc PresentScreen int\n"
      ".global engine int\n.global n int\n.global quiet int = 0\n";
  scriptasm::Program program;
  testsupport::DeclarePartsEngine(program);
  testsupport::DeclareLibrary(program, "TeskEngine", teskapi::kTeskEngineFunctions);
  ASSERT_TRUE(scriptasm::ParseAssembly(Script(body, head), program));
  GameFolder game(program);
  game.Write("Data/3DData.red", PlateArchive());

  Process run(game, {}, {"SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(run.WaitForLog("[t] ready")) << run.StderrText();
  ASSERT_FALSE(FocusGameWindow().empty());
  const std::string shot = TakeScreenshot(run, game.Path("SaveData/Screenshot"));
  Xdotool("key Escape");
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_EQ(result.log,
            "[t] made=1\n[t] drawn=1\n[t] typed=1\n[t] loaded=1\n[t] placed=1\n[t] turned=1\n"
            "[t] ready\n[t] escape\n")
      << run.StderrText();
  ASSERT_FALSE(shot.empty()) << run.StderrText();

  SavedScreenshot picture;
  ASSERT_TRUE(picture.Read(shot));
  ASSERT_EQ(picture.width, 1024u);
  ASSERT_EQ(picture.height, 768u);
  const uint32_t height = picture.height, width = picture.width;
  auto rgb = [&](int32_t x, int32_t y) { return picture.Rgb(x, y); };
  // The default camera: at the origin looking along +Z, a 45-degree horizontal view over an
  // 800 x 600 viewport at the top left; (x, y, z) lies at (400 + k x, 300 - k y),
  // k = 400 / (z tan 22.5°).
  const double k = 400.0 / (20.0 * std::tan(22.5 * 3.14159265358979 / 180.0));
  const auto px = [&](double x) { return int32_t(std::floor(400.0 + k * x)); };
  const auto py = [&](double y) { return int32_t(std::floor(300.0 - k * y)); };
  const int32_t left = px(1.25), right = px(1.75), top = py(1.5), bottom = py(-0.5);
  ASSERT_GT(right - left, 8);
  for (int32_t y = 0; y < int32_t(height); ++y) {
    for (int32_t x = 0; x < int32_t(width); ++x) {
      const bool inside = x >= left + 2 && x < right - 2 && y >= top + 2 && y < bottom - 2;
      const bool outside = x < left - 2 || x >= right + 2 || y < top - 2 || y >= bottom + 2;
      if (inside) {
        ASSERT_EQ(rgb(x, y), 0x3366CCu) << x << "," << y;
      }
      if (outside) {
        ASSERT_EQ(rgb(x, y), 0u) << x << "," << y;
      }
    }
  }
}

// SystemService reaches the sound engine's volume groups: the start ini defines three groups, the
// script changes two of them, and the engine writes the settings (three records) into
// "Volume.sav" at the end.
TEST(PlayHost, SystemServiceVolumeGroupsAreTheSoundEngines) {
  const std::string body =
      "  PUSH 1\n  PUSH 30\n  CALLHLL SystemService SetVolumeGroupVolume\n  POP\n"
      "  PUSH 2\n  PUSH 1\n  CALLHLL SystemService SetVolumeGroupMute\n  POP\n"
      "  PUSH 0\n  CALLSYS system.Exit\n";
  GameFolder game(Script(body, kVolumeGroupFunctions),
                  "VolumeValancer[0] = \"Master\", 100\nVolumeValancer[1] = \"BGM\", 60\n"
                  "VolumeValancer[2] = \"SE\", 70\n");
  Process run(game);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_TRUE(result.notices.empty()) << run.StderrText();
  const std::string saved = ReadAll(game.Path("SaveData/Volume.sav"));
  EXPECT_EQ(saved, std::string("\0\x03"
                               "d\0\0"
                               "\x1e\0\0"
                               "F\x01\0",
                               11));
}


// The commands of the viewer host's driver (host/tests/fixtures/viewer_host_main.cpp) and its
// answers, through the two files it watches.
class ViewerDriver {
 public:
  explicit ViewerDriver(const GameFolder& game)
      : commands_(game.Path("driver-commands.txt")), results_(game.Path("driver-results.txt")) {}
  std::vector<std::string> Env() const {
    return {"PLAYHOST_TEST_COMMANDS=" + commands_, "PLAYHOST_TEST_RESULTS=" + results_};
  }
  void Attach(Process* run) { run_ = run; }
  // Sends one command and waits for its whole answer (the guard is against a hang only).
  std::string Ask(const std::string& command) {
    const std::string tag = "<" + std::to_string(sent_++) + "> ";
    {
      std::ofstream out(commands_, std::ios::app | std::ios::binary);
      out << command << "\n";
    }
    if (!run_->WaitForFileText(results_, tag + "end\n")) return "<no answer to " + command + ">";
    const std::string text = ReadAll(results_);
    const size_t from = text.find(tag) + tag.size();
    const size_t to = text.find("\n" + tag + "end\n", from);
    return text.substr(from, to - from);
  }
  // One number of the state line ("name=value").
  int State(const std::string& name) {
    const std::string state = Ask("state");
    const size_t at = state.find(" " + name + "=");
    if (at == std::string::npos) {
      ADD_FAILURE() << state;
      return -99;
    }
    return std::atoi(state.c_str() + at + name.size() + 2);
  }
  // Asks the state until `name` holds the value; false after `attempts` answers.
  ::testing::AssertionResult StateBecomes(const std::string& name, int value, int attempts = 200) {
    for (int i = 0; i < attempts; ++i) {
      if (State(name) == value) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "last " << Ask("state");
  }

 private:
  std::string commands_, results_;
  Process* run_ = nullptr;
  int sent_ = 0;
};

// A debug-mode game whose script counts gTicks up while it runs, with the variable viewer's group
// file and a source that names gBox.
std::string ViewerGameScript() {
  const std::string head = std::string(kLogLibrary) +
                           ".struct Box\n.member v int\n.global gTicks int\n.global gBox struct:Box\n"
                           ".global gOther int\n";
  const std::string body = std::string(kOpenLog) + LogLine("ready") + "loop:\n" +
                           PushGlobal("gTicks") + "  INC\n" +
                           "  CALLSYS system.PumpMessages\n  PUSH 10\n  CALLSYS system.Sleep\n"
                           "  S_PUSH \"stop.txt\"\n  CALLSYS system.ExistFile\n  IFZ loop\n" +
                           std::string(kExit);
  return Script(body, head);
}

void WriteViewerGameFiles(GameFolder& game) {
  testsupport::DebugFileDesc debug;
  debug.functions.resize(2);
  debug.functions[0].name = "main";
  debug.functions[1].name = "message";
  debug.address_maps = {{0, 4}};
  debug.sources = {{"main.jaf", "gBox;\n"}};
  debug.var_source_lists = {{testsupport::MakeVarSource(
      "gBox", testsupport::DebugTypeDesc{13, 0, "Box"}, {0, 1, -1, 0, 0, 4, 0})}};
  const std::vector<uint8_t> bytes = testsupport::WriteDebugFile(debug);
  game.Write("code.DebugA", std::string(bytes.begin(), bytes.end()));
  // Two groups: gOther alone in the second.
  testsupport::GroupFileDesc groups;
  groups.entries.push_back({"gTicks", "src\\Main\\a.plx", {}});
  groups.entries.push_back({"gBox", "src\\Main\\a.plx", {}});
  groups.entries.push_back({"gOther", "src\\Side\\b.plx", {}});
  const std::vector<uint8_t> group = testsupport::WriteGroupFile(groups);
  game.Write("code.DebugV", std::string(group.begin(), group.end()));
}

// The row of a global in the globals list's frame: the top of the row whose runs, put together
// from the left, hold its name; -1 when no row does.
int RowTop(const std::string& frame, const std::string& name) {
  std::map<int, std::map<int, std::string>> rows;
  std::istringstream lines(frame);
  for (std::string line; std::getline(lines, line);) {
    int x = 0, y = 0, consumed = 0;
    if (std::sscanf(line.c_str(), "text %d %d %n", &x, &y, &consumed) == 2 && consumed > 0)
      rows[y][x] += line.substr(size_t(consumed));
  }
  for (const auto& [top, runs] : rows) {
    std::string text;
    for (const auto& [left, piece] : runs) text += piece;
    if (text.find(name) != std::string::npos) return top;
  }
  return -1;
}

// PlayHost in debug mode, headless: the viewer opened through the game window's plug-in menu;
// pause and resume from its toolbar stop and restart the script; a group box, the filter box and
// the search dialog change what the globals list shows and selects; a double click in a debugger
// source window on gBox selects it; the globals frame is read back.
TEST(PlayHost, TheVariableViewerOpensFromThePlugInMenuAndFollowsTheVM) {
  GameFolder game(ViewerGameScript());
  WriteViewerGameFiles(game);
  ViewerDriver driver(game);
  Process run(game, {}, driver.Env(), PLAYHOST_VIEWER_HOST_BIN);
  driver.Attach(&run);
  ASSERT_TRUE(run.WaitForLog("ready")) << "the script never started";

  // Before the menu: no viewer window.
  EXPECT_EQ(driver.State("open"), 0);
  // The viewer is the plug-in menu's second entry (the debugger is the first).
  EXPECT_EQ(driver.Ask("menu 40121"), "menu 40121 1");
  ASSERT_TRUE(driver.StateBecomes("open", 1));
  EXPECT_EQ(driver.State("tab"), 0);
  EXPECT_EQ(driver.State("shown"), 3);
  // The toolbar pair: resume greyed, pause enabled, while the script runs.
  EXPECT_EQ(driver.State("resume"), 0);
  EXPECT_EQ(driver.State("pause"), 1);

  // Pause: the pair swaps and gTicks stands still while the driver goes on ticking.
  EXPECT_EQ(driver.Ask("button 43007"), "button 43007");
  ASSERT_TRUE(driver.StateBecomes("pause", 0));
  EXPECT_EQ(driver.State("resume"), 1);
  const int paused = driver.State("ticks");
  EXPECT_EQ(driver.Ask("wait 10"), "wait 10 done");
  EXPECT_EQ(driver.State("ticks"), paused);
  // Resume: swapped back, and the script counts on.
  EXPECT_EQ(driver.Ask("button 43006"), "button 43006");
  ASSERT_TRUE(driver.StateBecomes("resume", 0));
  EXPECT_EQ(driver.State("pause"), 1);
  bool counting = false;
  for (int i = 0; i < 200 && !counting; ++i) counting = driver.State("ticks") > paused;
  EXPECT_TRUE(counting) << "the script did not run on after resume";

  // A cleared group box hides its global at once and brings the globals tab up: box 3, after
  // the two groups every table starts with and "Main", is gOther's "Side".
  EXPECT_EQ(driver.Ask("group 3"), "group 3");
  ASSERT_TRUE(driver.StateBecomes("shown", 2));
  EXPECT_EQ(driver.State("tab"), 1);
  EXPECT_EQ(driver.Ask("group 3"), "group 3");
  ASSERT_TRUE(driver.StateBecomes("shown", 3));

  // Typed into the filter box, then taken back.
  EXPECT_EQ(driver.Ask("filter Box"), "filter Box");
  ASSERT_TRUE(driver.StateBecomes("shown", 1));
  for (int i = 0; i < 3; ++i) driver.Ask("filterback");
  ASSERT_TRUE(driver.StateBecomes("shown", 3));

  // The search dialog from the menu: typed text, Enter searches downward and selects gOther
  // (row 2); Escape ends it.
  EXPECT_EQ(driver.Ask("command 43002"), "command 43002");
  ASSERT_TRUE(driver.StateBecomes("dialog", 1));
  EXPECT_EQ(driver.Ask("dialog Other"), "dialog Other");
  EXPECT_EQ(driver.Ask("dialogkey return"), "dialogkey return");
  ASSERT_TRUE(driver.StateBecomes("row", 2));
  EXPECT_EQ(driver.Ask("dialogkey escape"), "dialogkey escape");
  ASSERT_TRUE(driver.StateBecomes("dialog", 0));

  // The debugger's side: a double click on gBox in a source window of the stopped program
  // selects gBox's row (1) in the viewer's globals tab.
  EXPECT_EQ(driver.Ask("source"), "source 1");
  EXPECT_EQ(driver.State("tab"), 1);
  EXPECT_EQ(driver.State("row"), 1);

  // The globals list's frame read back: the three names in their rows, and the selected row's
  // underline (192, 0, 0) under gBox's row, not under gTicks'.
  const std::string frame = driver.Ask("frame");
  const int ticksRow = RowTop(frame, "gTicks");
  const int boxRow = RowTop(frame, "gBox");
  ASSERT_GE(ticksRow, 0) << frame;
  ASSERT_GT(boxRow, ticksRow) << frame;
  EXPECT_GT(RowTop(frame, "gOther"), boxRow) << frame;
  const int row = boxRow - ticksRow;
  auto underline = [&](int top) {
    return driver.Ask("area 0 " + std::to_string(top + row - 2) + " 600 " +
                      std::to_string(top + row) + " C00000");
  };
  EXPECT_EQ(underline(boxRow), "area 1") << frame;
  EXPECT_EQ(underline(ticksRow), "area 0");

  game.Write("stop.txt", "");
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
  EXPECT_TRUE(result.notices.empty()) << run.StderrText();
  EXPECT_EQ(run.StderrText().find("Sanitizer"), std::string::npos) << run.StderrText();
}

// The tools opened through the game window's menu bar with real X key presses from xdotool, as a
// person at the keyboard would: F10, then the mnemonics of the plug-in popup and the debugger;
// then F10 once more and the arrows over to the plug-in popup and down to its second item (the
// variable viewer), which Enter chooses. Each tool's window appears (the debugger's on the X
// server, the viewer in the driver's state), and the game goes on to its end. The CTest entry
// host_input_x11 runs this under Xvfb.
TEST(PlayHostX11, TheToolsOpenFromTheMenuBarByKeys) {
  if (!HaveX11AndXdotool()) GTEST_SKIP() << kNeedsX11;
  GameFolder game(ViewerGameScript());
  WriteViewerGameFiles(game);
  ViewerDriver driver(game);
  std::vector<std::string> env = driver.Env();
  env.push_back("SDL_VIDEODRIVER=x11");
  Process run(game, {}, env, PLAYHOST_VIEWER_HOST_BIN);
  driver.Attach(&run);
  ASSERT_TRUE(run.WaitForLog("ready")) << "the script never started";
  EXPECT_EQ(driver.State("open"), 0);

  ASSERT_FALSE(FocusGameWindow().empty());
  // The bar stays open over the game's frames while the game goes on (its driver ticks), and
  // Escape closes it.
  Xdotool("key F10");
  EXPECT_EQ(driver.Ask("wait 100"), "wait 100 done");
  Xdotool("key Escape");
  EXPECT_EQ(driver.Ask("wait 5"), "wait 5 done");

  Xdotool("key F10");
  Xdotool("key p");
  Xdotool("key d");
  // The debugger's own window, as the X server lists it (the deadline guards against a hang
  // only; the loop waits for the window). Its title's fixed part: the name before it is in the
  // debugger's code page.
  std::string debugger;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (debugger.empty() && run.Running() && std::chrono::steady_clock::now() < until) {
    debugger = Xdotool("search --onlyvisible --name \" - PlayHost \\[IP = \"");
    if (debugger.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(debugger.empty()) << run.StderrText();
  EXPECT_EQ(driver.State("open"), 0);

  // The debugger took the focus; the game window gets it back for the second round.
  ASSERT_FALSE(FocusGameWindow().empty());
  Xdotool("key F10");
  Xdotool("key Right");
  Xdotool("key Right");
  Xdotool("key Down");
  Xdotool("key Return");
  ASSERT_TRUE(driver.StateBecomes("open", 1)) << run.StderrText();

  game.Write("stop.txt", "");
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << run.StderrText();
}

// ---- the script debugger end to end ----

// Lines of "main.jaf", each starting at the label of its number: line 0 stores the labels'
// offsets, line 1 pumps and sleeps, line 2 counts, line 3 loops until "stop.txt" exists, line 4
// ends the run.
std::string DebuggedScript() {
  std::string head;
  std::string body = "l0:\n";
  for (int i = 0; i < 5; ++i) {
    const std::string label = "l" + std::to_string(i);
    head += ".global " + label + " int\n";
    body += StoreInt(label, "  PUSH label:" + label + "\n");
  }
  head += ".global n int\n";
  body +=
      "l1:\n  CALLSYS system.PumpMessages\n  PUSH 10\n  CALLSYS system.Sleep\n"
      "l2:\n" + PushGlobal("n") + "  INC\n"
      "l3:\n  S_PUSH \"stop.txt\"\n  CALLSYS system.ExistFile\n  IFZ l1\n"
      "l4:\n" + std::string(kExit);
  return Script(body, head);
}

const char* const kDebuggedSource[] = {"int l = 0;", "Pump(); Sleep(10);", "n++;",
                                       "again_until_stop;", "Exit(0);"};

// The label offsets, from one run of the script in the test's own VM.
std::vector<uint32_t> DebuggedOffsets() {
  brelvm::testing::VMHarness vm;
  vm.dir().WriteFile("stop.txt", "");
  scriptasm::Program program = scriptasm::ProgramFromText(DebuggedScript());
  std::vector<uint32_t> offsets;
  if (!vm.Run(program)) return offsets;
  for (int i = 0; i < 5; ++i) offsets.push_back(uint32_t(vm.Int("l" + std::to_string(i))));
  return offsets;
}

std::map<std::string, std::string> ReadReport(const std::string& path) {
  std::map<std::string, std::string> report;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return report;
}

// What the driver saw at the stop, and the dump of the frames drawn until then.
struct DebuggerSession {
  std::vector<uint32_t> offsets;
  std::map<std::string, std::string> seen;
  std::string frames;
};

// PlayHost in debug mode with the script's debug-information file, its debugger driven by the
// test build's driver: it opens the debugger with the plug-in menu's command, pauses the VM with
// the debugger's, has line 3 clicked, sets a breakpoint there with 42011 and runs to it with
// 42004. The click is injected, or made by `clickRow` (given the process and the report's path)
// once the report says where the row is on the screen.
void RunDebuggerSession(
    DebuggerSession& session, std::vector<std::string> env,
    const std::function<void(const Process&, const std::string&)>& clickRow = nullptr) {
  session.offsets = DebuggedOffsets();
  ASSERT_EQ(session.offsets.size(), 5u);
  const std::vector<uint32_t>& offsets = session.offsets;
  GameFolder game(DebuggedScript());
  testsupport::DebugFileDesc debug;
  debug.functions.resize(2);
  debug.functions[0].name = "main";
  debug.functions[1].name = "message";
  debug.address_maps = {{offsets[0], offsets[1], offsets[2], offsets[3], offsets[4]}};
  std::string text;
  for (const char* line : kDebuggedSource) text += std::string(line) + "\n";
  debug.sources = {{"main.jaf", text}};
  const std::vector<uint8_t> bytes = testsupport::WriteDebugFile(debug);
  game.Write("code.DebugA", std::string(bytes.begin(), bytes.end()));
  {
    // A debugger window smaller than its children's first size: an offscreen window's surface
    // keeps the size it was made with, so a child grown past it would be read back cut off.
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", game.Path("config"));
    namespace settings = platform::settings;
    const char* key = "Software\\Tolvane\\QuenIDE\\XvAnalysis";
    ASSERT_TRUE(settings::WriteDword(settings::Root::CurrentUser, key, "WindowWidth", 640));
    ASSERT_TRUE(settings::WriteDword(settings::Root::CurrentUser, key, "WindowHeight", 400));
  }
  const std::string report = game.Path("report.txt");
  const std::string dump = game.Path("tool-windows.txt");
  env.push_back("PLAYHOST_TEST_DEBUGGER_REPORT=" + report);
  env.push_back("PLAYHOST_TEST_DEBUGGER_LINE=3");
  env.push_back("PLAYHOST_TOOL_WINDOW_DUMP=" + dump);
  if (clickRow) env.push_back("PLAYHOST_TEST_DEBUGGER_CLICK_OUTSIDE=1");
  Process run(game, {}, env, PLAYHOST_DEBUGGER_HOST_BIN);
  if (clickRow) clickRow(run, report);
  const RunResult result = run.Wait();
  ASSERT_EQ(result.exitCode, 0) << run.StderrText() << ReadAll(report);
  EXPECT_TRUE(result.notices.empty()) << run.StderrText();
  session.seen = ReadReport(report);
  ASSERT_FALSE(session.seen.empty()) << "the driver never reached the stop\n" << run.StderrText();
  session.frames = ReadAll(dump + ".stop");
}

// The stop at the clicked line: the VM's address, the title and the status bar as the debugger
// gives them, the execution row in its colour in the read-back frame and its characters in the
// marked colour as the context hook recorded them.
void ExpectTheStopAtTheClickedLine(const DebuggerSession& session) {
  const auto& seen = session.seen;
  EXPECT_EQ(seen.at("status"), "4行");
  EXPECT_EQ(seen.at("offset"), std::to_string(session.offsets[3]));
  EXPECT_EQ(seen.at("file"), "0");
  EXPECT_EQ(seen.at("line"), "3");
  EXPECT_EQ(seen.at("breakpoints"), "1");
  char title[128];
  std::snprintf(title, sizeof title,
                "ﾃﾞﾊﾞｯｶﾞ - PlayHost [IP = 0x%08X, File = \"main.jaf\"(0), Line = 4]",
                session.offsets[3]);
  EXPECT_EQ(seen.at("title"), title);
  // The execution row holds the breakpoint too; the first row is plain.
  EXPECT_EQ(seen.at("exec_pixel"), "8080FF");
  EXPECT_EQ(seen.at("first_pixel"), "FFFFFF");
  EXPECT_EQ(seen.at("marked"), "again_until_stop;");
  // The dump of the frames at the stop: the status bar's text in the debugger's frame, the
  // execution row's text in the marked colour.
  EXPECT_NE(session.frames.find("\t000000\t4行\n"), std::string::npos)
      << session.frames.substr(0, 2000);
  EXPECT_NE(session.frames.find("\tFFFFFF\t;\n"), std::string::npos);
}

TEST(PlayHost, TheDebuggerOpenedFromThePluginMenuStopsAtAClickedBreakpoint) {
  DebuggerSession session;
  RunDebuggerSession(session, {});
  if (HasFatalFailure()) return;
  ExpectTheStopAtTheClickedLine(session);
}

// The same on a real X server, the row clicked with a real X mouse click from xdotool; what the
// debugger shows is read from the dump of its frames. The CTest entry host_input_x11 runs this
// under Xvfb.
TEST(PlayHostX11, TheDebuggerStopsAtARowClickedOnTheXServer) {
  if (!HaveX11AndXdotool()) GTEST_SKIP() << kNeedsX11;
  DebuggerSession session;
  RunDebuggerSession(session, {"SDL_VIDEODRIVER=x11"},
                     [](const Process& run, const std::string& report) {
                       ASSERT_TRUE(run.WaitForFileText(report, "click_at=")) << ReadAll(report);
                       const std::string at = ReadReport(report)["click_at"];
                       Xdotool("mousemove --sync " + at);
                       Xdotool("click 1");
                     });
  if (HasFatalFailure()) return;
  ExpectTheStopAtTheClickedLine(session);
}

}  // namespace
