// The settings files: every layout laid down by hand, old window-setting versions, rejections,
// the notices, writes that never leave a half-written file, the window-setting face and the
// save-root choice.
#include "host/settings_files.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::NoticeCapture;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Little-endian building blocks for the hand-laid files.
std::string U32(uint32_t v) {
  std::string s;
  // Takes the lowest byte first, whatever the machine's own byte order: 1280 is 0x500 and becomes
  // 00 05 00 00.
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}
std::string I32(int32_t v) {
  // The cast keeps the two's complement bits, so -20 is written as EC FF FF FF.
  return U32(uint32_t(v));
}
std::string U8(uint8_t v) {
  return std::string(1, char(v));
}
std::string Tag(const char* text) {
  // The explicit length keeps a NUL inside the tag, which the plain string constructor would stop
  // at. It also serves the four-letter tag SFSF; the text must have at least four readable bytes.
  return std::string(text, 4);
}  // three letters and a NUL

using testsupport::WithFileSizeLimit;

class SettingsFiles : public testing::Test {
 protected:
  // The engine path of the temp folder with its separator, as callers pass it.
  std::string Folder() const { return tmp_.engine() + "\\"; }

  ScopedEnv sink_{"PLAYHOST_NOTICE", "stderr"};
  TempDir tmp_;
};

// ---------------------------------------------------------------------------------------------
// WindowSetting.sav

// A setting whose every member differs from the defaults.
tarn::CWindowSetting Changed() {
  // Starting away from every default lets a test tell a value that was loaded from one that was
  // never touched. The file name stays at its default, because Folder() plus that name is where
  // the tests look.
  tarn::CWindowSetting s;
  s.keepDesktopMode = false;
  s.presentMode = 7;
  s.dxOption1 = true;
  s.restorePlacement = true;
  s.minimizeInactiveFullScreen = false;
  s.confirmReturnToTitle = false;
  s.confirmQuit = false;
  s.fullScreenAtStart = true;
  s.left = -20;
  s.top = 35;
  s.clientWidth = 1280;
  s.clientHeight = 960;
  return s;
}

// Compares the twelve stored values and leaves out fileName, which is not part of the saved bytes.
void ExpectSameMembers(const tarn::CWindowSetting& a, const tarn::CWindowSetting& b) {
  EXPECT_EQ(a.keepDesktopMode, b.keepDesktopMode);
  EXPECT_EQ(a.presentMode, b.presentMode);
  EXPECT_EQ(a.dxOption1, b.dxOption1);
  EXPECT_EQ(a.restorePlacement, b.restorePlacement);
  EXPECT_EQ(a.minimizeInactiveFullScreen, b.minimizeInactiveFullScreen);
  EXPECT_EQ(a.confirmReturnToTitle, b.confirmReturnToTitle);
  EXPECT_EQ(a.confirmQuit, b.confirmQuit);
  EXPECT_EQ(a.fullScreenAtStart, b.fullScreenAtStart);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.clientWidth, b.clientWidth);
  EXPECT_EQ(a.clientHeight, b.clientHeight);
}

TEST(WindowSettingDefaults, AreTheDocumentedOnes) {
  const tarn::CWindowSetting s;
  EXPECT_TRUE(s.keepDesktopMode);
  EXPECT_EQ(s.presentMode, 0u);
  EXPECT_FALSE(s.dxOption1);
  EXPECT_FALSE(s.restorePlacement);
  EXPECT_TRUE(s.minimizeInactiveFullScreen);
  EXPECT_TRUE(s.confirmReturnToTitle);
  EXPECT_TRUE(s.confirmQuit);
  EXPECT_FALSE(s.fullScreenAtStart);
  // -1 for the position and 0 for the client size are the values a setting holds before anything
  // has been loaded.
  EXPECT_EQ(s.left, -1);
  EXPECT_EQ(s.top, -1);
  EXPECT_EQ(s.clientWidth, 0);
  EXPECT_EQ(s.clientHeight, 0);
  EXPECT_EQ(s.fileName, "WindowSetting.sav");
}

TEST_F(SettingsFiles, WindowSettingSavesTheVersion4LayoutAndReadsItBack) {
  const tarn::CWindowSetting saved = Changed();
  NoticeCapture notices;
  ASSERT_TRUE(saved.Save(Folder()));
  // Order after the tag and version: keepDesktopMode, presentMode, dxOption1, restorePlacement,
  // minimizeInactiveFullScreen, the two confirm flags, fullScreenAtStart, then the placement. The
  // confirm flags take one byte each and the other bools four, so the size is 4 + 6 * 4 + 2 + 4 +
  // 4 * 4 = 50.
  const std::string expected = Tag("TWS\0") + U32(4) + U32(0) + U32(7) + U32(1) + U32(1) + U32(0) +
                               U8(0) + U8(0) + U32(1) + I32(-20) + I32(35) + I32(1280) + I32(960);
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_EQ(tmp_.ReadFile("WindowSetting.sav"), expected);

  tarn::CWindowSetting loaded;
  EXPECT_TRUE(loaded.Load(Folder()));
  ExpectSameMembers(loaded, saved);
  EXPECT_TRUE(notices.Notices().empty());
}

TEST_F(SettingsFiles, WindowSettingReadsEveryOlderVersion) {
  // Each file: the rows its version has, with values unlike the defaults where a row exists.
  const std::string head = Tag("TWS\0");
  const std::string tail = U32(1) + I32(10) + I32(20) + I32(640) + I32(480);
  // Versions grow by inserting rows in the middle: 1 adds dxOption1, 2 restorePlacement, 3
  // minimizeInactiveFullScreen and 4 the two confirm bytes. The tail therefore starts at a
  // different offset in each, and a reader that takes one row too many or too few gets wrong
  // placement values.
  const struct {
    uint32_t version;
    std::string rows;  // the rows between presentMode and fullScreenAtStart
    bool dxOption1, restorePlacement, minimizeInactive, confirmTitle, confirmQuit;
  } cases[] = {
      {0, "", false, false, true, true, true},
      {1, U32(1), true, false, true, true, true},
      {2, U32(1) + U32(1), true, true, true, true, true},
      {3, U32(1) + U32(1) + U32(0), true, true, false, true, true},
      {4, U32(1) + U32(1) + U32(0) + U8(0) + U8(1), true, true, false, false, true},
      // A bool byte is true only when it is exactly 1.
      {4, U32(0) + U32(0) + U32(1) + U8(2) + U8(0), false, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // The two numbers after the version are keepDesktopMode, 0, and presentMode, 3, which are
    // present in every version.
    tmp_.WriteFile("WindowSetting.sav", head + U32(c.version) + U32(0) + U32(3) + c.rows + tail);
    // The flags below are seeded with the opposite of what each row expects, so a flag that Load
    // leaves alone fails the check. For version 0, restorePlacement starts true and has to come
    // back false.
    tarn::CWindowSetting s = Changed();
    // Members the old file lacks must be reset to their defaults, not kept.
    s.dxOption1 = !c.dxOption1;
    s.restorePlacement = !c.restorePlacement;
    s.minimizeInactiveFullScreen = !c.minimizeInactive;
    s.confirmReturnToTitle = !c.confirmTitle;
    s.confirmQuit = !c.confirmQuit;
    ASSERT_TRUE(s.Load(Folder()));
    EXPECT_FALSE(s.keepDesktopMode);
    EXPECT_EQ(s.presentMode, 3u);
    EXPECT_EQ(s.dxOption1, c.dxOption1);
    EXPECT_EQ(s.restorePlacement, c.restorePlacement);
    EXPECT_EQ(s.minimizeInactiveFullScreen, c.minimizeInactive);
    EXPECT_EQ(s.confirmReturnToTitle, c.confirmTitle);
    EXPECT_EQ(s.confirmQuit, c.confirmQuit);
    EXPECT_TRUE(s.fullScreenAtStart);
    EXPECT_EQ(s.left, 10);
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.clientWidth, 640);
    EXPECT_EQ(s.clientHeight, 480);
  }
}

TEST_F(SettingsFiles, WindowSettingRejectsWithoutANotice) {
  // Every row damages the first eight bytes, the tag and the version. Load has to give up there,
  // before any member is assigned, so the object still equals a fresh one.
  const std::string good = Changed().Serialize();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"version 5", Tag("TWS\0") + U32(5) + good.substr(8)},
      {"wrong tag", Tag("TWX\0") + good.substr(4)},
      {"tag without its NUL", std::string("TWS")},
      {"cut inside the version", good.substr(0, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tmp_.WriteFile("WindowSetting.sav", c.bytes);
    tarn::CWindowSetting s;
    NoticeCapture notices;
    EXPECT_FALSE(s.Load(Folder()));
    EXPECT_TRUE(notices.Notices().empty());
    ExpectSameMembers(s, tarn::CWindowSetting());
  }
}

TEST_F(SettingsFiles, WindowSettingCutShortKeepsWhatWasReadBeforeTheCut) {
  // Ends inside fullScreenAtStart: everything before it is taken, the rest stays.
  const std::string bytes = Changed().Serialize().substr(0, 32);
  tmp_.WriteFile("WindowSetting.sav", bytes);
  tarn::CWindowSetting s;
  NoticeCapture notices;
  EXPECT_FALSE(s.Load(Folder()));
  EXPECT_TRUE(notices.Notices().empty());
  EXPECT_FALSE(s.keepDesktopMode);
  EXPECT_EQ(s.presentMode, 7u);
  EXPECT_TRUE(s.dxOption1);
  EXPECT_FALSE(s.confirmQuit);
  EXPECT_FALSE(s.fullScreenAtStart);
  EXPECT_EQ(s.left, -1);
  EXPECT_EQ(s.clientHeight, 0);
}

TEST_F(SettingsFiles, WindowSettingMissingFolderOrEmptyFile) {
  // Non-default values show that a missing file leaves the object as it was instead of resetting
  // it.
  tarn::CWindowSetting s = Changed();
  {
    NoticeCapture notices;
    EXPECT_TRUE(s.Load(Folder()));  // no file: nothing changes
    tmp_.MakeFolder("WindowSetting.sav");
    EXPECT_TRUE(s.Load(Folder()));  // a folder of that name counts as missing
    EXPECT_TRUE(notices.Notices().empty());
    ExpectSameMembers(s, Changed());
    // The folder has to go before a file of the same name can be written below.
    std::filesystem::remove(tmp_.HostPath("WindowSetting.sav"));
  }
  tmp_.WriteFile("WindowSetting.sav", "");
  NoticeCapture notices;
  // An empty file is a failure that the player is told about, unlike the damaged headers and the
  // cut file, which fail silently.
  EXPECT_FALSE(s.Load(Folder()));
  ASSERT_EQ(notices.Notices().size(), 1u);
  // The folder is engine text, so it is converted to UTF-8 before it is compared with the decoded
  // notice.
  EXPECT_EQ(testsupport::DecodeNoticeText(notices.Notices()[0]),
            "セーブファイル【 " + common::TextToUtf8(Folder() + "WindowSetting.sav") +
                " 】\nの読み込みに失敗しました");
  ExpectSameMembers(s, Changed());
}

TEST_F(SettingsFiles, WindowSettingFailedSaveKeepsTheOldFile) {
  // The disk fills up part-way through the write.
  const std::string old = tarn::CWindowSetting().Serialize();
  tmp_.WriteFile("WindowSetting.sav", old);
  // The limit of 20 bytes is below the 50 that a setting needs, so the write breaks off in the
  // middle. The old content survives only because Save does not write into the existing file
  // directly.
  const bool saved = WithFileSizeLimit(20, [&] { return Changed().Save(Folder()); });
  EXPECT_FALSE(saved);
  EXPECT_EQ(tmp_.ReadFile("WindowSetting.sav"), old);
  // Nothing but the old file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.host()), {}), 1);
}

TEST_F(SettingsFiles, WindowSettingFailedSaveTellsThePlayer) {
  // A name so long that no temporary file can be made beside it.
  tarn::CWindowSetting s = Changed();
  // The name has 254 bytes, within the usual limit of 255 for a Linux file name, so the old file
  // can exist while a longer name beside it cannot.
  s.fileName = std::string(250, 'w') + ".sav";
  tmp_.WriteFile(s.fileName, "old");
  NoticeCapture notices;
  EXPECT_FALSE(s.Save(Folder()));
  EXPECT_EQ(tmp_.ReadFile(s.fileName), "old");
  ASSERT_EQ(notices.Notices().size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(notices.Notices()[0]),
            "セーブファイル【 " + common::TextToUtf8(Folder() + s.fileName) +
                " 】\nの保存に失敗しました");
}

TEST_F(SettingsFiles, WindowSettingDelete) {
  const tarn::CWindowSetting s;
  EXPECT_TRUE(s.Delete(Folder()));  // nothing there
  tmp_.WriteFile("WindowSetting.sav", s.Serialize());
  EXPECT_TRUE(s.Delete(Folder()));
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("WindowSetting.sav")));
  // Writing a file below that name turns WindowSetting.sav into a folder with something in it.
  tmp_.WriteFile("WindowSetting.sav/inside", "x");
  EXPECT_TRUE(s.Delete(Folder()));  // a folder is left alone
  EXPECT_EQ(tmp_.ReadFile("WindowSetting.sav/inside"), "x");
}

// The layout does not depend on the name: the same 50 bytes go to Other.sav and nothing appears
// under the default name.
TEST_F(SettingsFiles, WindowSettingUsesItsFileName) {
  tarn::CWindowSetting s = Changed();
  s.fileName = "Other.sav";
  ASSERT_TRUE(s.Save(Folder()));
  EXPECT_EQ(tmp_.ReadFile("Other.sav").size(), 50u);
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("WindowSetting.sav")));
}

// ---------------------------------------------------------------------------------------------
// The IWindowSetting face

class RecordingWindow : public tarn::IWindowSettingTarget {
 public:
  // The setters log the call, store the value and then return the preset answer. A window told to
  // fail still stores, so only the result shows the failure.
  bool SetKeepDesktopMode(bool keep) override {
    calls.push_back("keep " + std::to_string(keep));
    setting.keepDesktopMode = keep;
    return answer;
  }
  bool SetPresentMode(uint32_t mode) override {
    calls.push_back("present " + std::to_string(mode));
    setting.presentMode = mode;
    return answer;
  }
  bool SetDXOption1(bool on) override {
    calls.push_back("dx1 " + std::to_string(on));
    setting.dxOption1 = on;
    return answer;
  }

  tarn::CWindowSetting setting;
  std::vector<std::string> calls;
  bool answer = true;
};

TEST(WindowSettingProxy, FirstThreeIdsGoThroughTheWindow) {
  RecordingWindow window;
  // The proxy gets the window and the window's own setting object. SetValue changes that object
  // through the window's setters and GetValue reads it back, so both must refer to the same
  // setting.
  tarn::CWindowSettingProxy proxy(&window, &window.setting);
  tarn::IWindowSetting& face = proxy;
  EXPECT_TRUE(face.SetValue(0, 0));
  EXPECT_TRUE(face.SetValue(1, 2));
  EXPECT_TRUE(face.SetValue(2, 5));
  // presentMode is passed on as a number, while the other two are reduced to bools first: the 5
  // sent to id 2 arrives as 1 and reads back as 1.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"keep 0", "present 2", "dx1 1"}));
  uint32_t value = 99;
  EXPECT_TRUE(face.GetValue(2, &value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(face.GetValue(1, &value));
  EXPECT_EQ(value, 2u);
  EXPECT_TRUE(face.GetValue(0, &value));
  EXPECT_EQ(value, 0u);

  window.answer = false;  // the window's failure is the result
  EXPECT_FALSE(face.SetValue(1, 0));
}

TEST(WindowSettingProxy, OtherIdsAreStoredAsBools) {
  RecordingWindow window;
  tarn::CWindowSettingProxy proxy(&window, &window.setting);
  const struct {
    uint32_t id;
    // A pointer to member lets one loop check which field each id reaches; two swapped ids would
    // fail.
    bool tarn::CWindowSetting::*member;
  } cases[] = {
      {3, &tarn::CWindowSetting::restorePlacement},
      {4, &tarn::CWindowSetting::minimizeInactiveFullScreen},
      {5, &tarn::CWindowSetting::confirmReturnToTitle},
      {6, &tarn::CWindowSetting::confirmQuit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    uint32_t value = 7;
    EXPECT_TRUE(proxy.SetValue(c.id, 0));
    EXPECT_FALSE(window.setting.*c.member);
    EXPECT_TRUE(proxy.GetValue(c.id, &value));
    EXPECT_EQ(value, 0u);
    // The low byte of 0x100 is zero, so a conversion that cut the value down to one byte would
    // wrongly store false.
    EXPECT_TRUE(proxy.SetValue(c.id, 0x100));  // non-zero is true, read back as 1
    EXPECT_TRUE(window.setting.*c.member);
    EXPECT_TRUE(proxy.GetValue(c.id, &value));
    EXPECT_EQ(value, 1u);
  }
  // These ids are written straight into the setting, and the window is not called.
  EXPECT_TRUE(window.calls.empty());
}

TEST(WindowSettingProxy, UnknownIdChangesNothing) {
  RecordingWindow window;
  tarn::CWindowSettingProxy proxy(&window, &window.setting);
  // 7 is the first id past the known range of 0 to 6, and 0xFFFFFFFF is what -1 becomes as an
  // unsigned id.
  EXPECT_FALSE(proxy.SetValue(7, 1));
  EXPECT_FALSE(proxy.SetValue(0xFFFFFFFFu, 1));
  uint32_t value = 42;
  EXPECT_FALSE(proxy.GetValue(7, &value));
  // On failure the output is left alone, so a caller's own preset value survives.
  EXPECT_EQ(value, 42u);
  EXPECT_TRUE(window.calls.empty());
  ExpectSameMembers(window.setting, tarn::CWindowSetting());

  // Without a window and a setting, even the known id 3 has to fail for both reading and writing.
  tarn::CWindowSettingProxy unbound;
  EXPECT_FALSE(unbound.SetValue(3, 1));
  EXPECT_FALSE(unbound.GetValue(3, &value));
}

TEST(WindowSettingProxy, InterfaceId) {
  EXPECT_TRUE(IsEqualInterfaceID(
      tarn::IID_IWindowSetting,
      InterfaceID{0xF66E7994, 0xA2E7, 0x4CA4, {0x80, 0xE2, 0xB9, 0x6D, 0x70, 0x93, 0x64, 0xDF}}));
}

// ---------------------------------------------------------------------------------------------
// SaveFolderSetting.ini

TEST_F(SettingsFiles, SaveFolderSetting) {
  const std::string path = Folder() + "SaveFolderSetting.ini";
  // The file is a four-byte tag, a version that must be 0 and a choice from 0 to 2. The size is
  // given separately because the bytes contain NULs, at which a plain C string would end.
  const struct {
    const char* name;
    const char* bytes;  // null: no file
    size_t size;
    bool ok;
    uint32_t choice;  // expected, starting from 2 (0 and 1 from 1)
  } cases[] = {
      {"missing", nullptr, 0, true, 0},
      {"documents", "SFSF\0\0\0\0\0\0\0\0", 12, true, 0},
      {"application data", "SFSF\0\0\0\0\1\0\0\0", 12, true, 1},
      {"game folder", "SFSF\0\0\0\0\2\0\0\0", 12, true, 2},
      {"trailing bytes are ignored", "SFSF\0\0\0\0\1\0\0\0xyz", 15, true, 1},
      {"choice 3", "SFSF\0\0\0\0\3\0\0\0", 12, false, 2},
      {"version 1", "SFSF\1\0\0\0\1\0\0\0", 12, false, 2},
      {"wrong tag", "SFSX\0\0\0\0\1\0\0\0", 12, false, 2},
      {"short", "SFSF\0\0\0\0\1\0", 10, false, 2},
      {"empty", "", 0, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row wrote; removing a file that is not there is no error.
    std::filesystem::remove(tmp_.HostPath("SaveFolderSetting.ini"));
    if (c.bytes) tmp_.WriteFile("SaveFolderSetting.ini", std::string(c.bytes, c.size));
    tarn::CSaveFolderSetting s;
    // The start value makes changes visible. A missing file must turn 1 into 0, while rejected
    // files must keep the 2 although most of them carry a 1.
    s.choice = c.choice < 2 ? 1 : 2;
    EXPECT_EQ(s.Load(path), c.ok);
    EXPECT_EQ(s.choice, c.choice);
  }
  std::filesystem::remove(tmp_.HostPath("SaveFolderSetting.ini"));
  tmp_.MakeFolder("SaveFolderSetting.ini");
  tarn::CSaveFolderSetting s;
  s.choice = 2;
  // A folder of that name counts as missing: Load succeeds and resets the choice to 0, whereas a
  // missing window setting leaves its object unchanged.
  EXPECT_TRUE(s.Load(path));
  EXPECT_EQ(s.choice, 0u);
}

// ---------------------------------------------------------------------------------------------
// CDorvPath

class DorvPath : public testing::Test {
 protected:
  // The base folder is process-wide, so the old one is saved in the initializer list before the
  // body replaces it. The destructor puts it back for the tests that follow.
  DorvPath() : oldBase_(filesystem::GetBaseFolderPath()) {
    tmp_.MakeFolder("game");
    tmp_.MakeFolder("home");
    tmp_.MakeFolder("config");
    filesystem::SetBaseFolderPath(tmp_.engine() + "\\game");
  }
  ~DorvPath() override { filesystem::SetBaseFolderPath(oldBase_); }

  std::string GameFolder() const { return tmp_.engine() + "\\game\\"; }
  void WriteSetting(const std::string& bytes) const {
    tmp_.WriteFile("game/InstallInfo/SaveFolderSetting.ini", bytes);
  }

  // Must stay declared before the environment members, since their initializers ask it for host
  // paths. Destruction runs in reverse, so the variables are restored before the folder goes.
  TempDir tmp_;
  std::string oldBase_;
  ScopedEnv home_{"HOME", tmp_.HostPath("home")};
  ScopedEnv config_{"XDG_CONFIG_HOME", tmp_.HostPath("config")};
  // Null leaves the variable unset, so the data folder falls back to .local/share under HOME, as
  // the application data case expects.
  ScopedEnv data_{"XDG_DATA_HOME", nullptr};
};

TEST_F(DorvPath, WithoutSettingTheSaveRootIsUnderDocuments) {
  tarn::CDorvPath paths;
  EXPECT_TRUE(paths.Init("MyGame"));
  EXPECT_STREQ(paths.GetGameFolder(), GameFolder().c_str());
  EXPECT_STREQ(paths.GetSecondFolder(), GameFolder().c_str());
  // The save root lies under the temporary HOME and ends with a separator, so a file name can be
  // appended directly.
  EXPECT_EQ(std::string(paths.GetSaveRoot()),
            tmp_.engine() + "\\home\\Documents\\Tolvane\\MyGame\\");
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.HostPath("home/Documents/Tolvane/MyGame")));
}

TEST_F(DorvPath, TheChoiceDecides) {
  const std::string documents = tmp_.engine() + "\\home\\Documents\\Tolvane\\G\\";
  // The last two rows are rejected files and fall back to the documents folder. The version 1 row
  // carries choice 2, so a reader that ignored the version would return the game folder instead.
  const struct {
    const char* name;
    std::string file;
    std::string saveRoot;  // empty: the game folder
  } cases[] = {
      {"application data", Tag("SFSF") + U32(0) + U32(1),
       tmp_.engine() + "\\home\\.local\\share\\Tolvane\\G\\"},
      {"game folder", Tag("SFSF") + U32(0) + U32(2), ""},
      {"choice 3", Tag("SFSF") + U32(0) + U32(3), documents},
      {"version 1", Tag("SFSF") + U32(1) + U32(2), documents},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSetting(c.file);
    tarn::CDorvPath paths;
    // Init succeeds even when the setting file is rejected, and the chosen folder exists
    // afterwards.
    EXPECT_TRUE(paths.Init("G"));
    const std::string expected = c.saveRoot.empty() ? GameFolder() : c.saveRoot;
    EXPECT_EQ(std::string(paths.GetSaveRoot()), expected);
    EXPECT_TRUE(filesystem::IsExistFolder(expected));
  }
}

TEST_F(DorvPath, BaseFolderWithTrailingSeparatorGetsOneSeparator) {
  // The other tests set the base without a trailing separator; both forms must give the same game
  // folder, not one with a doubled backslash.
  filesystem::SetBaseFolderPath(tmp_.engine() + "\\game\\");
  tarn::CDorvPath paths;
  paths.Init("G");
  EXPECT_STREQ(paths.GetGameFolder(), GameFolder().c_str());
}

// ---------------------------------------------------------------------------------------------
// Screenshot folder and type

TEST_F(SettingsFiles, ScreenshotFolderPathLayout) {
  tarn::CScreenshotFolderPath saved;
  saved.folderPath = "C:\\Shots";
  ASSERT_TRUE(saved.Save(Folder()));
  // The path is stored as text closed by a NUL with no length field: 4 + 4 + 8 + 1 = 17 bytes for
  // this one.
  EXPECT_EQ(tmp_.ReadFile("ScreenshotFolderPath.sav"), Tag("SSF\0") + U32(0) + "C:\\Shots" + U8(0));

  tmp_.WriteFile("ScreenshotFolderPath.sav", Tag("SSF\0") + U32(0) + "D:\\X" + U8(0));
  tarn::CScreenshotFolderPath loaded;
  EXPECT_TRUE(loaded.Load(Folder()));
  EXPECT_EQ(loaded.folderPath, "D:\\X");

  const struct {
    const char* name;
    std::string bytes;
  } rejected[] = {
      {"wrong tag", Tag("SST\0") + U32(0) + "E:\\Y" + U8(0)},
      {"version 1", Tag("SSF\0") + U32(1) + "E:\\Y" + U8(0)},
      {"text without its NUL", Tag("SSF\0") + U32(0) + "E:\\Y"},
      {"short", Tag("SSF\0") + "\0\0"},
  };
  // The same object is reused for all rows, so each rejection must leave the D:\X loaded above;
  // the rows carry another path or none.
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    tmp_.WriteFile("ScreenshotFolderPath.sav", c.bytes);
    EXPECT_FALSE(loaded.Load(Folder()));
    EXPECT_EQ(loaded.folderPath, "D:\\X");
  }
  std::filesystem::remove(tmp_.HostPath("ScreenshotFolderPath.sav"));
  // Here a missing file is a failure, unlike the window setting and the save-folder choice.
  EXPECT_FALSE(loaded.Load(Folder()));
}

TEST_F(SettingsFiles, ScreenshotSaveTypeLayout) {
  const tarn::CScreenshotSaveType file;
  ASSERT_TRUE(file.Save(Folder(), 3));  // whatever it is given, 0 is written
  EXPECT_EQ(tmp_.ReadFile("ScreenshotSaveType.sav"), Tag("SST\0") + U32(0) + U32(0));
  uint32_t type = 9;
  EXPECT_TRUE(file.Load(Folder(), type));
  EXPECT_EQ(type, 0u);

  const struct {
    const char* name;
    std::string bytes;
  } rejected[] = {
      {"type 1", Tag("SST\0") + U32(0) + U32(1)},
      {"wrong tag", Tag("SSF\0") + U32(0) + U32(0)},
      {"version 1", Tag("SST\0") + U32(1) + U32(0)},
      {"short", Tag("SST\0") + U32(0) + "\0"},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    tmp_.WriteFile("ScreenshotSaveType.sav", c.bytes);
    // Set again for every row, so a value written by a failing Load cannot hide behind an earlier
    // result.
    type = 9;
    EXPECT_FALSE(file.Load(Folder(), type));
    EXPECT_EQ(type, 9u);
  }
}

}  // namespace
