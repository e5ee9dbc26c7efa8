// The real DirLauncher program in a temporary game folder, with HOME and the XDG folders
// redirected into the same tree: which folder it makes and opens (the sink's "open:" line, or a
// recording xdg-open first on PATH), and what it refuses to open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/host_path.h"
#include "tests/support/child_process.h"
#include "tests/support/le_bytes.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"
#include "tools/common/tests/helper_tree.h"
#include "tools/dirlauncher/dir_launcher.h"

namespace {

namespace fs = std::filesystem;

// Starts the built DirLauncher as a separate process inside a temporary tree and judges it from
// outside, by its exit code, the lines it prints and the folders it leaves. The tests first
// arrange the start ini, the choice file or the save folders, then call Run, which sorts the
// printed lines into a RunResult. Where nothing may be changed, a snapshot of the tree taken
// before the run is compared with one taken after it. Two tests start the process with their own
// environment to reach the real opener, and the last one calls CreateFolderLevels directly.
std::string Sjis(const std::string& utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::ShiftJis);
}

struct RunResult {
  int exit = -1;
  std::vector<std::string> opened;   // the targets of the sink's "open: " lines
  std::vector<std::string> notices;  // decoded
};

class DirLauncherRun : public helpertest::HelperTree {
 protected:
  // Starts the program without arguments in the given folder of the tree. Lines with neither
  // prefix are dropped, so a test sees just the opened targets and the notices.
  RunResult Run(const std::string& program = DIRLAUNCHER_BIN, const std::string& cwd = "game") {
    const helpertest::ProgramRun run = RunProgram(program, {}, cwd);
    RunResult result;
    result.exit = run.exit;
    for (const std::string& line : run.lines) {
      // rfind with position 0 can match only at the start of the line, so this is a prefix test;
      // the 6 and the 8 below are the lengths of the prefixes.
      if (line.rfind("open: ", 0) == 0) result.opened.push_back(line.substr(6));
      if (line.rfind("notice: ", 0) == 0)
        result.notices.push_back(testsupport::DecodeNoticeText(line.substr(8)));
    }
    return result;
  }

  // Hides the base's method of the same name, so the call has to be qualified: unqualified, it
  // would find this one-argument version and not compile.
  std::string CopyProgramTo(const std::string& folder) {
    return HelperTree::CopyProgramTo(folder, DIRLAUNCHER_BIN, "DirLauncher");
  }
};

TEST_F(DirLauncherRun, EachChoiceMakesAndOpensItsRoot) {
  const struct {
    const char* name;
    int choice;  // -1: no choice file
    std::string opened;
    std::vector<std::string> madeFolders;
  } cases[] = {
      {"no choice file", -1, "home/Documents/Tolvane/Game", {"home/Documents/Tolvane/Game"}},
      {"documents", 0, "home/Documents/Tolvane/Game", {"home/Documents/Tolvane/Game"}},
      {"application data", 1, "data/Tolvane/Game", {"data/Tolvane/Game"}},
      {"game folder", 2, "game", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case made, so that a folder found afterwards was made by this run.
    fs::remove_all(Path("home/Documents"));
    fs::remove_all(Path("data"));
    // The choice file stays for the following cases, so the case without one has to come first.
    if (c.choice >= 0) WriteChoice(uint32_t(c.choice));
    const RunResult result = Run();
    EXPECT_EQ(result.exit, dirlauncher::kExitOpened);
    EXPECT_EQ(result.opened, std::vector<std::string>{Path(c.opened)});
    EXPECT_TRUE(result.notices.empty());
    for (const std::string& folder : c.madeFolders) EXPECT_TRUE(fs::is_directory(Path(folder)));
    // With the game folder as root there are no levels to make below a base, so neither of the
    // other places may appear.
    if (c.madeFolders.empty()) {
      EXPECT_FALSE(fs::exists(Path("home/Documents")));
      EXPECT_FALSE(fs::exists(Path("data")));
    }
  }
}

TEST_F(DirLauncherRun, ExistingRootIsOpenedAsItIs) {
  tree_.WriteFile("home/Documents/Tolvane/Game/save.dat", "save");
  // Taken before the run, so the comparison at the end shows that opening an existing root adds,
  // removes or alters nothing in the tree.
  const auto before = testsupport::SnapshotTree(tree_.host());
  const RunResult result = Run();
  EXPECT_EQ(result.exit, dirlauncher::kExitOpened);
  EXPECT_EQ(result.opened, std::vector<std::string>{Path("home/Documents/Tolvane/Game")});
  EXPECT_EQ(testsupport::SnapshotTree(tree_.host()), before);
}

TEST_F(DirLauncherRun, ShiftJisGameNameAndUserDirs) {
  // The first character is 0x95 0x5C in Shift-JIS, so its second byte looks like a backslash;
  // splitting the path there would make a wrong folder. The ini holds Shift-JIS, while the
  // expected host path is UTF-8.
  WriteIni("GameName = \"" + Sjis("表示テスト") + "\"\n");
  tree_.WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n");
  const RunResult result = Run();
  EXPECT_EQ(result.exit, dirlauncher::kExitOpened);
  EXPECT_EQ(result.opened, std::vector<std::string>{Path("home/文書/Tolvane/表示テスト")});
  EXPECT_TRUE(fs::is_directory(Path("home/文書/Tolvane/表示テスト")));
}

// The ini sets no GameName, which is accepted and leaves Tolvane itself as the root. The targets
// are compared as strings, so the trailing slash counts.
TEST_F(DirLauncherRun, EmptyGameNameOpensTolvane) {
  WriteIni("SaveFolder = \"x\"\n");
  const RunResult result = Run();
  EXPECT_EQ(result.exit, dirlauncher::kExitOpened);
  EXPECT_EQ(result.opened, std::vector<std::string>{Path("home/Documents/Tolvane/")});
}

TEST_F(DirLauncherRun, NothingIsOpenedThatIsNoPlainFolder) {
  tree_.MakeFolder("outside");
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"root is a file", [&] { tree_.WriteFile("home/Documents/Tolvane/Game", "x"); }},
      {"Tolvane is a link to a folder outside",
       [&] {
         tree_.MakeFolder("home/Documents");
         fs::create_directory_symlink(Path("outside"), Path("home/Documents/Tolvane"));
       }},
      {"root is a link to a folder outside",
       [&] {
         tree_.MakeFolder("home/Documents/Tolvane");
         fs::create_directory_symlink(Path("outside"), Path("home/Documents/Tolvane/Game"));
       }},
      {"root is a link to a desktop file",
       [&] {
         tree_.WriteFile("outside/run.desktop", "[Desktop Entry]\n");
         tree_.MakeFolder("home/Documents/Tolvane");
         fs::create_symlink(Path("outside/run.desktop"), Path("home/Documents/Tolvane/Game"));
       }},
      {"documents cannot be made", [&] { tree_.WriteFile("home/Documents", "a file"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself and not the folder it points to, so "outside" survives from case to
    // case.
    fs::remove_all(Path("home/Documents"));
    c.arrange();
    // Taken after arranging, so it holds the obstacle and whatever lies behind the link; a file or
    // folder made through the link would show up as a difference.
    const auto before = testsupport::SnapshotTree(tree_.host());
    const RunResult result = Run();
    EXPECT_EQ(result.exit, dirlauncher::kExitNotOpened);
    EXPECT_TRUE(result.opened.empty());
    EXPECT_EQ(testsupport::SnapshotTree(tree_.host()), before);
  }
}

TEST_F(DirLauncherRun, GameNamesThatLeaveTolvaneMakeNothing) {
  // The doubled backslashes reach the ini as two characters and the reader keeps both. Run checks
  // the name before it makes anything, so not even the documents folder may appear.
  for (const std::string name : {"..", ".", "..\\\\..\\\\x", "a\\\\b", "a/b", "../x"}) {
    SCOPED_TRACE(name);
    WriteIni("GameName = \"" + name + "\"\n");
    const auto before = testsupport::SnapshotTree(tree_.host());
    const RunResult result = Run();
    EXPECT_EQ(result.exit, dirlauncher::kExitNotOpened);
    EXPECT_TRUE(result.opened.empty());
    EXPECT_EQ(testsupport::SnapshotTree(tree_.host()), before);
  }
}

TEST_F(DirLauncherRun, ProgramFolderIsTheGameFolderWhenTheCurrentOneHasNoIni) {
  const std::string program = CopyProgramTo("game/bin");
  // A name of its own for this ini, so the opened path tells which start ini was read.
  tree_.WriteFile("game/bin/VarelStart.ini", "GameName = \"FromBin\"\n");
  const RunResult result = Run(program, "elsewhere");
  EXPECT_EQ(result.exit, dirlauncher::kExitOpened);
  EXPECT_EQ(result.opened, std::vector<std::string>{Path("home/Documents/Tolvane/FromBin")});
}

TEST_F(DirLauncherRun, MissingStartIniEndsWithTheReadersMessage) {
  const std::string program = CopyProgramTo("prog");
  const RunResult result = Run(program, "elsewhere");
  // A process passes on just the low eight bits of its exit code, so kExitNoStartIni arrives as
  // 255.
  EXPECT_EQ(result.exit, 255);  // -1
  EXPECT_TRUE(result.opened.empty());
  const std::string named = platform::HostToEnginePath(Path("prog"), platform::CodePage::ShiftJis);
  EXPECT_EQ(result.notices, std::vector<std::string>{
                                "【 " + named + "\\VarelStart.ini 】の読み込みに失敗しました"});
  // Run returns before it reads the save-folder choice, so no save root is made.
  EXPECT_FALSE(fs::exists(Path("home/Documents")));
}

// The stub writes its arguments to a ".part" file and then renames it. The wait below looks only
// for the final name, so the record is complete once it is seen.
TEST_F(DirLauncherRun, OutsideTheSinkTheOpenerIsXdgOpen) {
  // A recording xdg-open first on PATH; a display is named so that notices would be boxes.
  tree_.WriteFile("stub/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Path("opened.txt") +
                                       ".part\"\nmv \"" + Path("opened.txt") + ".part\" \"" +
                                       Path("opened.txt") + "\"\n");
  fs::permissions(Path("stub/xdg-open"), fs::perms::owner_all);
  std::vector<std::string> env = Environment();
  // The stub's folder comes first so that its xdg-open is found before an installed one; the
  // system folders stay because the stub itself needs mv.
  env.push_back("PATH=" + Path("stub") + ":/usr/bin:/bin");
  env.push_back("DISPLAY=:93");
  testsupport::ChildProcess child(DIRLAUNCHER_BIN, {}, env, Path("game"));
  EXPECT_EQ(child.Wait(), dirlauncher::kExitOpened);
  // The opener runs on after the program has ended: wait for its record (a guard, not a timing).
  for (int i = 0; i < 6000 && !fs::exists(Path("opened.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The stub prints one line for each argument, so this also proves that the opener was given the
  // path and nothing else.
  EXPECT_EQ(tree_.ReadFile("opened.txt"), Path("home/Documents/Tolvane/Game") + "\n");
}

TEST_F(DirLauncherRun, OpenerThatCannotStartIsAFailure) {
  std::vector<std::string> env = Environment();
  // Names a folder that does not exist, so no xdg-open can be found.
  env.push_back("PATH=" + Path("nothing-here"));
  env.push_back("DISPLAY=:93");
  testsupport::ChildProcess child(DIRLAUNCHER_BIN, {}, env, Path("game"));
  EXPECT_EQ(child.Wait(), dirlauncher::kExitNotOpened);
}

TEST(DirLauncherLevels, CreatesEveryMissingLevel) {
  testsupport::TempDir dir;
  // CreateFolderLevels takes helper paths, so the host folder is converted first.
  const std::string base = platform::HostToEnginePath(dir.host(), platform::CodePage::ShiftJis);
  // The call goes up from c to the existing base and makes a, b and c on the way back. The
  // repeated call below succeeds at once because the folder is there.
  EXPECT_TRUE(dirlauncher::CreateFolderLevels(base + "\\a\\b\\c"));
  EXPECT_TRUE(fs::is_directory(dir.HostPath("a/b/c")));
  EXPECT_TRUE(dirlauncher::CreateFolderLevels(base + "\\a\\b\\c"));
  dir.WriteFile("file", "x");
  // "file" is no folder and none can be made in its place, so the failure at that level is passed
  // back and d is not tried.
  EXPECT_FALSE(dirlauncher::CreateFolderLevels(base + "\\file\\d"));
  // A letter, a colon and a backslash count as a root, so this succeeds without making a folder.
  EXPECT_TRUE(dirlauncher::CreateFolderLevels("Z:\\"));
}

}  // namespace
