// The real SettingsWiper program in a temporary game folder, HOME and the XDG folders redirected
// into the same tree, notices in the sink: what it deletes with OK, what Cancel leaves, how a
// failure is reported, and an escape table that proves nothing outside the save folder changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/host_path.h"
#include "tests/support/child_process.h"
#include "tests/support/le_bytes.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"
#include "tools/common/tests/helper_tree.h"
#include "tools/settingswiper/settings_wiper.h"

namespace {

namespace fs = std::filesystem;

const char* const kDone = "初期化しました";
const char* const kCancelled = "中止しました";

std::string Confirmation(const std::string& gameName) {
  return "このプログラムは、『" + gameName +
         "』のコンフィグ設定を初期化するものです。\n初期化してもよろしいですか？\n\n"
         "※その他のセーブデータは削除されません";
}

struct RunResult {
  int exit = -1;
  std::vector<std::string> notices;  // decoded, UTF-8
};

class SettingsWiperRun : public helpertest::HelperTree {
 protected:
  // The five settings files and two files that are not settings, in a folder of the tree.
  void FillSaveFolder(const std::string& folder) {
    for (const char* name : settingswiper::kSettingsFiles)
      tree_.WriteFile(folder + "/" + name, name);
    tree_.WriteFile(folder + "/save001.sav", "save data");
    tree_.WriteFile(folder + "/Volume.sav.bak", "backup");
  }

  RunResult Run(const std::string& answer = "", const std::string& program = SETTINGSWIPER_BIN,
                const std::string& cwd = "game", const std::vector<std::string>& args = {}) {
    std::vector<std::string> env;
    if (!answer.empty()) env.push_back("PLAYHOST_NOTICE_ANSWER=" + answer);
    const helpertest::ProgramRun run = RunProgram(program, args, cwd, env);
    RunResult result;
    result.exit = run.exit;
    for (const std::string& line : run.lines) {
      if (line.rfind("notice: ", 0) == 0)
        result.notices.push_back(testsupport::DecodeNoticeText(line.substr(8)));
    }
    return result;
  }

  // The snapshot without the settings files of `folder` (what a good run leaves).
  testsupport::TreeSnapshot WithoutSettings(testsupport::TreeSnapshot snapshot,
                                            const std::string& folder) {
    for (const char* name : settingswiper::kSettingsFiles) snapshot.erase(folder + "/" + name);
    return snapshot;
  }

  std::string CopyProgramTo(const std::string& folder) {
    return HelperTree::CopyProgramTo(folder, SETTINGSWIPER_BIN, "SettingsWiper");
  }
};

TEST_F(SettingsWiperRun, OkDeletesExactlyTheSettingsFiles) {
  const struct {
    const char* name;
    int choice;  // -1: no choice file
    std::string ini;
    std::string folder;
  } cases[] = {
      {"documents, default save folder", -1, "GameName = \"Game\"",
       "home/Documents/Tolvane/Game/SaveData"},
      {"application data", 1, "GameName = \"Game\"", "data/Tolvane/Game/SaveData"},
      {"game folder", 2, "GameName = \"Game\"", "game/SaveData"},
      {"save folder ending in a separator", 0, "GameName = \"Game\" SaveFolder = \"Mine\\\"",
       "home/Documents/Tolvane/Game/Mine"},
      {"nested save folder", 0, "GameName = \"Game\" SaveFolder = \"a\\b\"",
       "home/Documents/Tolvane/Game/a/b"},
      {"empty save folder", 2, "GameName = \"Game\" SaveFolder = \"\"", "game"},
      {"case of a save made on Windows", 2, "SaveFolder = \"SAVEDATA\"", "game/SaveData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("home/Documents"));
    fs::remove_all(Path("data"));
    fs::remove_all(Path("game/SaveData"));
    if (c.choice >= 0) WriteChoice(uint32_t(c.choice));
    WriteIni(c.ini);
    FillSaveFolder(c.folder);
    const auto before = testsupport::SnapshotTree(tree_.host());
    const RunResult result = Run();
    EXPECT_EQ(result.exit, settingswiper::kExitDone);
    ASSERT_EQ(result.notices.size(), 2u);
    EXPECT_EQ(result.notices[1], kDone);
    const std::string relative = fs::relative(Path(c.folder), tree_.host()).string();
    EXPECT_EQ(testsupport::SnapshotTree(tree_.host()), WithoutSettings(before, relative));
    EXPECT_EQ(tree_.ReadFile(c.folder + "/save001.sav"), "save data");
  }
}

TEST_F(SettingsWiperRun, ConfirmationNamesTheGame) {
  WriteIni("GameName = \"" + platform::FromUtf8("表示ゲーム", platform::CodePage::ShiftJis) + "\"");
  const RunResult result = Run();
  EXPECT_EQ(result.notices, (std::vector<std::string>{Confirmation("表示ゲーム"), kDone}));
}

TEST_F(SettingsWiperRun, CancelTouchesNothing) {
  FillSaveFolder("home/Documents/Tolvane/Game/SaveData");
  const auto before = testsupport::SnapshotTree(tree_.host());
  const RunResult result = Run("cancel");
  EXPECT_EQ(result.exit, settingswiper::kExitDone);
  EXPECT_EQ(result.notices, (std::vector<std::string>{Confirmation("Game"), kCancelled}));
  EXPECT_EQ(testsupport::SnapshotTree(tree_.host()), before);
}

TEST_F(SettingsWiperRun, NothingToDeleteStillSucceeds) {
  const auto before = testsupport::SnapshotTree(tree_.host());
  const RunResult result = Run();
  EXPECT_EQ(result.exit, settingswiper::kExitDone);
  EXPECT_EQ(result.notices, (std::vector<std::string>{Confirmation("Game"), kDone}));
  EXPECT_EQ(testsupport::SnapshotTree(tree_.host()), before);  // no folder is made either
}

TEST_F(SettingsWiperRun, FailuresAreNamedAndExitNonZero) {
  const std::string folder = "home/Documents/Tolvane/Game/SaveData";
  const std::string windowsFolder =
      platform::HostToEnginePath(Path(folder), platform::CodePage::ShiftJis);
  FillSaveFolder(folder);
  // A folder of a settings file's name is never removed, and is a failure.
  fs::remove(Path(folder + "/Volume.sav"));
  tree_.WriteFile(folder + "/Volume.sav/inside", "kept");
  RunResult result = Run();
  EXPECT_EQ(result.exit, settingswiper::kExitFailed);
  ASSERT_EQ(result.notices.size(), 2u);
  EXPECT_EQ(result.notices[1],
            "次のファイルを削除できませんでした\n" + windowsFolder + "\\Volume.sav");
  EXPECT_EQ(tree_.ReadFile(folder + "/Volume.sav/inside"), "kept");
  EXPECT_FALSE(fs::exists(Path(folder + "/RtConfig.tsd")));  // the others went

  // A write-protected save folder. The super-user deletes from one all the same, so as the
  // super-user the program runs as "nobody", the tree handed to that user.
  fs::remove_all(Path(folder));
  FillSaveFolder(folder);
  std::string program = SETTINGSWIPER_BIN;
  std::vector<std::string> args;
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop the super-user";
    ASSERT_EQ(lchown(tree_.host().c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(tree_.host()))
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    args = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
    program = "/usr/bin/setpriv";
  }
  ASSERT_EQ(chmod(Path(folder).c_str(), 0555), 0);
  result = Run("", program, "game", args);
  chmod(Path(folder).c_str(), 0755);
  EXPECT_EQ(result.exit, settingswiper::kExitFailed);
  ASSERT_EQ(result.notices.size(), 2u);
  EXPECT_NE(result.notices[1].find(windowsFolder + "\\3DConfig.vsf"), std::string::npos);
  EXPECT_NE(result.notices[1].find(windowsFolder + "\\WindowSetting.sav"), std::string::npos);
  EXPECT_EQ(tree_.ReadFile(folder + "/Volume.sav"), "Volume.sav");
}

TEST_F(SettingsWiperRun, NothingOutsideTheSaveFolderChanges) {
  const std::string root = "home/Documents/Tolvane/Game";
  const struct {
    const char* name;
    std::string ini;
    std::function<void()> arrange;
    bool refused;  // the message names the value; nothing is deleted at all
    bool failed;   // exit kExitFailed
  } cases[] = {
      {"save folder going up", "GameName = \"Game\" SaveFolder = \"..\\..\\x\"", nullptr, true,
       true},
      {"save folder going up with slashes", "GameName = \"Game\" SaveFolder = \"a/../../x\"",
       nullptr, true, true},
      {"absolute save folder", "GameName = \"Game\" SaveFolder = \"\\x\"", nullptr, true, true},
      {"host-absolute save folder", "GameName = \"Game\" SaveFolder = \"/x\"", nullptr, true, true},
      {"drive save folder", "GameName = \"Game\" SaveFolder = \"Z:\\x\"", nullptr, true, true},
      {"dot save folder", "GameName = \"Game\" SaveFolder = \".\\SaveData\"", nullptr, true, true},
      {"game name going up", "GameName = \"..\"", nullptr, true, true},
      {"game name with separators", "GameName = \"..\\..\\x\"", nullptr, true, true},
      {"game name with a slash", "GameName = \"a/b\"", nullptr, true, true},
      {"save folder is a link to an outside folder", "GameName = \"Game\"",
       [&] {
         tree_.MakeFolder(root);
         fs::create_directory_symlink(Path("x"), Path(root + "/SaveData"));
       },
       false, true},
      {"game folder is a link to an outside folder", "GameName = \"Game\"",
       [&] {
         tree_.MakeFolder("home/Documents/Tolvane");
         fs::create_directory_symlink(Path("outside"), Path(root));
       },
       false, true},
      {"settings files are links to outside files", "GameName = \"Game\"",
       [&] {
         tree_.MakeFolder(root + "/SaveData");
         for (const char* name : settingswiper::kSettingsFiles)
           fs::create_symlink(Path(std::string("x/") + name), Path(root + "/SaveData/" + name));
       },
       false, false},
      {"settings file names are subfolders", "GameName = \"Game\"",
       [&] {
         for (const char* name : settingswiper::kSettingsFiles)
           tree_.WriteFile(root + "/SaveData/" + name + "/keep", "kept");
       },
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("home"));
    fs::remove_all(Path("x"));
    fs::remove_all(Path("outside"));
    tree_.MakeFolder("home");
    // Settings files where an escape would reach them: "x" above the documents folder, and a
    // second game folder with its own save data.
    FillSaveFolder("x");
    FillSaveFolder("outside/SaveData");
    FillSaveFolder("home/Documents/Tolvane/x");
    WriteIni(c.ini);
    if (c.arrange) c.arrange();
    const auto before = testsupport::SnapshotTree(tree_.host());
    const RunResult result = Run();
    EXPECT_EQ(result.exit, c.failed ? settingswiper::kExitFailed : settingswiper::kExitDone);
    ASSERT_EQ(result.notices.size(), 2u);
    if (c.refused) {
      EXPECT_NE(result.notices[1].find("は使用できません"), std::string::npos);
    }
    // Only links inside the save folder may go; every other entry stays as it was.
    auto after = testsupport::SnapshotTree(tree_.host());
    auto expected = before;
    for (auto it = expected.begin(); it != expected.end();) {
      const bool link = it->second.rfind("link:", 0) == 0;
      const bool inSave = it->first.rfind(root + "/SaveData/", 0) == 0;
      it = link && inSave ? expected.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, expected);
  }
}

TEST_F(SettingsWiperRun, ProgramFolderAndCurrentFolder) {
  // Started from a folder without a start ini, it works on its own folder when that has one...
  const std::string program = CopyProgramTo("game2");
  tree_.WriteFile("game2/VarelStart.ini", "GameName = \"Second\"");
  FillSaveFolder("home/Documents/Tolvane/Second/SaveData");
  RunResult result = Run("", program, "elsewhere");
  EXPECT_EQ(result.exit, settingswiper::kExitDone);
  EXPECT_EQ(result.notices, (std::vector<std::string>{Confirmation("Second"), kDone}));
  EXPECT_FALSE(fs::exists(Path("home/Documents/Tolvane/Second/SaveData/Volume.sav")));

  // ...and stays in the current folder when its own has none either: the reading fails there,
  // without a confirmation.
  fs::remove(Path("game2/VarelStart.ini"));
  result = Run("", program, "elsewhere");
  const std::string named =
      platform::HostToEnginePath(Path("elsewhere"), platform::CodePage::ShiftJis);
  EXPECT_EQ(result.notices, std::vector<std::string>{
                                "【 " + named + "\\VarelStart.ini 】の読み込みに失敗しました"});
  EXPECT_EQ(result.exit, settingswiper::kExitDone);
}

}  // namespace
