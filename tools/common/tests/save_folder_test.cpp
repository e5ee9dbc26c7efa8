// The helpers' path walk and save-folder rules: separators and parents over Shift-JIS, where the
// helpers' lead bytes and the engine's part, the choice file laid down by hand, the save root
// under redirected XDG folders, and the game folder of each program.
#include "tools/common/save_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/strings.h"
#include "platform/codepage.h"
#include "platform/known_folders.h"
#include "tests/support/le_bytes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tools/common/sjis_path.h"

namespace helpers {
namespace {

std::string Sjis(const std::string& utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::ShiftJis);
}

TEST(HelperPath, SeparatorsAndParents) {
  // "表" ends in the byte 0x5C, which is no separator; 0xA0 is a whole character and the '\'
  // after it is one.
  const std::string hyo = Sjis("表");
  const struct {
    std::string path;
    std::string appended;
    std::string parent;
  } cases[] = {
      {"", "\\", ""},
      {"a", "a\\", ""},
      {"a\\", "a\\", "a"},
      {"Z:\\g\\" + hyo, "Z:\\g\\" + hyo + "\\", "Z:\\g"},
      {"Z:\\g\\" + hyo + "\\", "Z:\\g\\" + hyo + "\\", "Z:\\g\\" + hyo},
      {"x\xA0\\", "x\xA0\\", "x\xA0"},
      {"Z:\\", "Z:\\", "Z:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AppendSeparator(c.path), c.appended);
    EXPECT_EQ(ParentFolder(c.path), c.parent);
  }
  EXPECT_EQ(ExtensionOf("dir.x\\Name.INC"), "inc");
  EXPECT_EQ(ExtensionOf("dir.x\\Name"), "");
  EXPECT_EQ(ExtensionOf("a" + hyo + ".inn"), "inn");
}

TEST(HelperPath, InsideCheckWalksTheHelpersLeadBytes) {
  const struct {
    std::string name;
    bool helpers;
    bool engine;  // common::IsNameInsideFolder, which pairs 0x81 to 0xFE
  } cases[] = {
      {"SaveData", true, true},
      {"a\\b", true, true},
      {"..", false, false},
      {"a\\..\\b", false, false},
      {"a/../b", false, false},
      {"\\abs", false, false},
      {"/abs", false, false},
      {"C:x", false, false},
      {"..x\\y..", true, true},
      // 0xA0 is a character of its own here: the '\' after it separates and ".." is a component.
      // The engine pairs 0xA0 with the '\' and sees the name "\xA0\\..".
      {"\xA0\\..\\x", false, true},
      // 0xFF leads a pair here, so its '\' is a trail byte; the engine separates there.
      {"\xFF\\..", true, false},
      {"\xFF:", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNameInsideFolder(c.name), c.helpers);
    EXPECT_EQ(common::IsNameInsideFolder(c.name), c.engine);
  }
  EXPECT_EQ(SplitPath("a\\\\b/c\\"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitPath(Sjis("表") + "\\x"), (std::vector<std::string>{Sjis("表"), "x"}));
}

TEST(HelperPath, NameChecksOfTheSavePath) {
  const struct {
    std::string name;
    bool gameName;
    bool saveFolder;
  } cases[] = {
      {"", true, true},
      {"Game", true, true},
      {Sjis("表"), true, true},
      {"..", false, false},
      {".", false, false},
      {"a\\b", false, true},
      {"a/b", false, true},
      {"SaveData\\", false, true},
      {"..\\..\\x", false, false},
      {"a\\.\\b", false, false},
      {"\\x", false, false},
      {"Z:x", true, false},  // one component below "Tolvane" on this host; a drive only in front
      {"C:x", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSafeGameName(c.name), c.gameName);
    EXPECT_EQ(IsSafeSaveFolder(c.name), c.saveFolder);
  }
}

std::vector<uint8_t> Setting(const char* tag, uint32_t second, uint32_t choice) {
  return testsupport::LeBytes().Tag(tag).U32(second).U32(choice).bytes;
}

TEST(SaveFolderChoice, HandLaidFiles) {
  std::vector<uint8_t> longer = Setting("SFSF", 0, 1);
  longer.push_back(7);
  std::vector<uint8_t> shorter = Setting("SFSF", 0, 2);
  shorter.pop_back();
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t choice;
  } cases[] = {
      {"documents", Setting("SFSF", 0, 0), 0},
      {"application data", Setting("SFSF", 0, 1), 1},
      {"game folder", Setting("SFSF", 0, 2), 2},
      {"three", Setting("SFSF", 0, 3), 0},
      {"all bits", Setting("SFSF", 0, 0xFFFFFFFFu), 0},
      {"last tag letter", Setting("SFSX", 0, 2), 0},
      {"lower-case tag", Setting("sfsf", 0, 2), 0},
      {"second field 1", Setting("SFSF", 1, 2), 0},
      {"too short", shorter, 0},
      {"tag only", {'S', 'F', 'S', 'F'}, 0},
      {"empty", {}, 0},
      {"longer", longer, 1},
  };
  testsupport::TempDir game;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseSaveFolderSetting(c.bytes.data(), c.bytes.size()), c.choice);
    game.WriteFile("InstallInfo/SaveFolderSetting.ini",
                   std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(ReadSaveFolderSetting(game.engine()), c.choice);
  }
}

TEST(SaveFolderChoice, MissingOrFolder) {
  testsupport::TempDir game;
  EXPECT_EQ(ReadSaveFolderSetting(game.engine()), 0u);  // no InstallInfo at all
  game.MakeFolder("InstallInfo/SaveFolderSetting.ini");
  EXPECT_EQ(ReadSaveFolderSetting(game.engine()), 0u);
}

// HOME and the XDG folders inside a temporary folder.
class SaveRootTest : public testing::Test {
 protected:
  testsupport::TempDir tree_;
  testsupport::ScopedEnv home_{"HOME", tree_.HostPath("home")};
  testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", tree_.HostPath("config")};
  testsupport::ScopedEnv data_{"XDG_DATA_HOME", tree_.HostPath("data")};
  const std::string game_ = tree_.engine() + "\\game";
};

TEST_F(SaveRootTest, EachChoice) {
  const std::string docs = tree_.engine() + "\\home\\Documents";
  const std::string data = tree_.engine() + "\\data";
  const std::string hyo = Sjis("表");
  const struct {
    uint32_t choice;
    std::string name;
    std::string root;
  } cases[] = {
      {0, "Game", docs + "\\Tolvane\\Game"},
      {1, "Game", data + "\\Tolvane\\Game"},
      {2, "Game", game_},
      {7, "Game", game_},
      {0, "", docs + "\\Tolvane\\"},
      {0, hyo, docs + "\\Tolvane\\" + hyo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    EXPECT_EQ(GetSaveRoot(c.choice, game_, c.name), c.root);
  }
  const SaveRoot root = LocateSaveRoot(0, game_, "Game");
  EXPECT_EQ(root.base, docs);
  EXPECT_EQ(root.levels, (std::vector<std::string>{"Tolvane", "Game"}));
  EXPECT_TRUE(LocateSaveRoot(2, game_, "Game").levels.empty());
}

TEST_F(SaveRootTest, DocumentsFromUserDirs) {
  tree_.WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(GetSaveRoot(0, game_, "G"), tree_.engine() + "\\home\\Docs\\Tolvane\\G");
}

TEST_F(SaveRootTest, FolderThatCodePage932CannotNameFallsBackToTheGameFolder) {
  // The documents lookup gives a folder whose name has no Shift-JIS form: it counts as failed.
  tree_.WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/한\"\n");
  EXPECT_EQ(GetSaveRoot(0, game_, "G"), game_ + "\\Tolvane\\G");
}

// Runs the body in a current folder and puts the old one back.
class GameFolderTest : public testing::Test {
 protected:
  void SetUp() override { old_ = platform::CurrentFolder(); }
  void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }
  std::string old_;
  testsupport::TempDir dir_;
};

TEST_F(GameFolderTest, CurrentFolderWithTheStartIni) {
  dir_.WriteFile("VarelStart.ini", "");
  ASSERT_EQ(chdir(dir_.host().c_str()), 0);
  for (HelperProgram program : {HelperProgram::DirLauncher, HelperProgram::SettingsWiper}) {
    EXPECT_EQ(FindGameFolder(program), dir_.engine());
    EXPECT_EQ(platform::CurrentFolder(), dir_.host());
  }
}

TEST_F(GameFolderTest, FolderOfTheStartIniNameIsNoStartIni) {
  dir_.MakeFolder("VarelStart.ini");
  ASSERT_EQ(chdir(dir_.host().c_str()), 0);
  // The test program's own folder holds no start ini either: SettingsWiper stays.
  EXPECT_EQ(FindGameFolder(HelperProgram::SettingsWiper), dir_.engine());
  EXPECT_EQ(platform::CurrentFolder(), dir_.host());
}

TEST_F(GameFolderTest, DirLauncherMovesToItsOwnFolder) {
  ASSERT_EQ(chdir(dir_.host().c_str()), 0);
  const std::string own =
      platform::ExecutablePath().substr(0, platform::ExecutablePath().rfind('/'));
  EXPECT_EQ(FindGameFolder(HelperProgram::DirLauncher), FromHostPath(own));
  EXPECT_EQ(platform::CurrentFolder(), own);
}

}  // namespace
}  // namespace helpers
