// The cursor policy with a clock of the test's own and the pointer of the input test hook: idle
// hiding, key and script hiding with their interval, the game's hiding, an open menu, leaving the
// window, the settings; after every step the platform's show counter must stand exactly where
// the object's shown flag says. Then "MouseCursorSetting.sav": bytes as written, files of every
// version laid down by hand, damaged and unreadable files, and a save that fails.
#include "media/input/mouse_cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "media/input/input_engine.h"
#include "platform/window.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace quade {
namespace {

// Time stands still until a test changes now, so a limit can be tried from both sides, such as
// 2999 and 3000 ms.
class FakeClock : public ITimer {
 public:
  uint32_t GetTime() override { return now; }
  uint32_t now = 10000;
};

// Members are destroyed in reverse order, so the cursor goes before the clock it was handed a
// pointer to.
class CursorPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the first Update, because every later check compares with this number and not
    // with a fixed zero.
    startCount_ = platform::GetCursorDisplayCount();
    cursor.SetClock(&clock);
    hook.MoveCursor(100, 100);
    // This first Update lets the cursor take in the pointer at (100, 100), so a test starts from a
    // known place.
    cursor.Update(nullptr);
  }
  void TearDown() override {
    // A test may end with the cursor still hidden, as the settings test does; Release must then
    // give back the one count it took.
    cursor.Release();
    EXPECT_EQ(platform::GetCursorDisplayCount(), startCount_);
  }

  // The platform counter is one below where it started exactly while the object hides it.
  void ExpectBalanced(const char* step) {
    // With a start of 0, hidden must read -1. A second decrement for the same hiding would read -2
    // and fail here, although IsShown() would still answer correctly.
    EXPECT_EQ(platform::GetCursorDisplayCount(), startCount_ - (cursor.IsShown() ? 0 : 1)) << step;
  }
  void MoveTo(int32_t x, int32_t y) {
    hook.MoveCursor(x, y);
    cursor.Update(nullptr);
  }
  // Advances the clock and leaves the pointer where it is, so the Update sees only time passing.
  void Tick(uint32_t ms) {
    clock.now += ms;
    cursor.Update(nullptr);
  }

  CInputTestHook hook;
  FakeClock clock;
  CMouseCursor cursor;
  int startCount_ = 0;
};

TEST_F(CursorPolicy, IdleHideHidesAfterThreeSecondsAtRestAndTheNextMoveShows) {
  ASSERT_TRUE(cursor.SetConfig(0, true));
  // The move restarts the rest at clock 10000; the ticks below then reach 12999, still shown, and
  // 13000, hidden.
  MoveTo(101, 100);
  Tick(2999);
  EXPECT_TRUE(cursor.IsShown()) << "2999 ms at rest";
  ExpectBalanced("before the delay");
  Tick(1);
  EXPECT_FALSE(cursor.IsShown()) << "3000 ms at rest";
  EXPECT_TRUE(cursor.IsIdleHidden());
  // Further updates while already hidden must not lower the platform counter a second time.
  Tick(5000);
  ExpectBalanced("hidden, more timer ticks");
  MoveTo(102, 100);
  EXPECT_TRUE(cursor.IsShown());
  ExpectBalanced("moved");
  // Without the setting the cursor never hides at rest.
  ASSERT_TRUE(cursor.SetConfig(0, false));
  // More than three times the idle delay, so a hide that ignored the setting would show up here.
  Tick(10000);
  EXPECT_TRUE(cursor.IsShown());
}

// The first accepted hide falls at clock 10000, so a key at 10999 is refused and one at 11000 is
// accepted, although the mouse showed the cursor in between.
TEST_F(CursorPolicy, KeyHideHidesAtMostOncePerSecondAndTheMouseBringsItBack) {
  cursor.HideForKeyInput();
  EXPECT_TRUE(cursor.IsShown()) << "key hide is off";
  ASSERT_TRUE(cursor.SetConfig(1, true));
  cursor.HideForKeyInput();
  EXPECT_FALSE(cursor.IsShown());
  ExpectBalanced("hidden by a key");
  // The cursor is hidden already, so this call must leave the counter alone.
  cursor.HideForKeyInput();
  ExpectBalanced("a second key while hidden");
  MoveTo(110, 100);
  EXPECT_TRUE(cursor.IsShown()) << "the mouse moved";
  // The clock is moved without an Update, so the following key call has to judge the interval by
  // itself.
  clock.now += 999;
  cursor.HideForKeyInput();
  EXPECT_TRUE(cursor.IsShown()) << "within 1000 ms of the first hide";
  clock.now += 1;
  cursor.HideForKeyInput();
  EXPECT_FALSE(cursor.IsShown()) << "1000 ms after the first hide";
  ExpectBalanced("hidden again");
  // Switching the setting off brings it back at once.
  ASSERT_TRUE(cursor.SetConfig(1, false));
  // No Update has run since the setting changed, so SetConfig itself must have shown the cursor.
  EXPECT_TRUE(cursor.IsShown());
  EXPECT_FALSE(cursor.IsHiddenByKey());
}

TEST_F(CursorPolicy, ScriptHideSharesTheIntervalWithKeyHide) {
  ASSERT_TRUE(cursor.SetConfig(1, true));
  ASSERT_TRUE(cursor.SetConfig(2, true));
  cursor.HideForScript();
  EXPECT_FALSE(cursor.IsShown());
  EXPECT_TRUE(cursor.IsHiddenByScript());
  MoveTo(90, 90);
  EXPECT_TRUE(cursor.IsShown());
  EXPECT_FALSE(cursor.IsHiddenByScript());
  // Only 500 ms after the script's hide at clock 10000, so the key's request falls inside the
  // shared 1000 ms and is refused.
  clock.now += 500;
  cursor.HideForKeyInput();
  EXPECT_TRUE(cursor.IsShown()) << "the script's hide started the interval";
  ExpectBalanced("after the interval");
}

TEST_F(CursorPolicy, TheGameHidesWhateverTheMouseDoesAndAnOpenMenuAlwaysShows) {
  cursor.SetHiddenByGame(true);
  // Checked with no Update in between: SetHiddenByGame takes effect at once, and so does letting
  // go at the end of this test.
  EXPECT_FALSE(cursor.IsShown());
  MoveTo(120, 120);
  EXPECT_FALSE(cursor.IsShown()) << "moving does not end the game's hiding";
  ExpectBalanced("hidden by the game");
  // The game's wish stays set while the menu is open, which is why closing the menu hides the
  // cursor again without a new call.
  cursor.SetMenuOpen(true);
  cursor.Update(nullptr);
  EXPECT_TRUE(cursor.IsShown()) << "menu open";
  ExpectBalanced("menu open");
  cursor.SetMenuOpen(false);
  cursor.Update(nullptr);
  EXPECT_FALSE(cursor.IsShown()) << "menu closed";
  cursor.SetHiddenByGame(false);
  EXPECT_TRUE(cursor.IsShown());
  ExpectBalanced("the game shows it again");
}

TEST_F(CursorPolicy, LeavingTheWindowShowsAndTheGamesHidingReturnsWithThePointer) {
  cursor.SetHiddenByGame(true);
  hook.MoveCursorOutside();
  cursor.Update(nullptr);
  EXPECT_TRUE(cursor.IsShown()) << "pointer outside the window";
  ExpectBalanced("outside");
  // Nobody calls SetHiddenByGame again; the remembered flag alone must hide the cursor once the
  // pointer is inside.
  MoveTo(50, 50);
  EXPECT_FALSE(cursor.IsShown()) << "back inside";
  // Another window in front counts as outside too.
  hook.SetActive(false);
  cursor.Update(nullptr);
  EXPECT_TRUE(cursor.IsShown());
  ExpectBalanced("inactive");
  hook.SetActive(true);
}

TEST_F(CursorPolicy, TheGameShowingAgainLeavesAnIdleHiddenCursorHidden) {
  ASSERT_TRUE(cursor.SetConfig(0, true));
  // The pointer has not moved since SetUp, so a single step of 3000 ms completes the idle delay.
  Tick(3000);
  ASSERT_TRUE(cursor.IsIdleHidden());
  cursor.SetHiddenByGame(true);
  // Idle hiding and the game's hiding are separate reasons, and dropping one must not cancel the
  // other.
  cursor.SetHiddenByGame(false);
  EXPECT_FALSE(cursor.IsShown()) << "still idle hidden when the game let go";
  ExpectBalanced("idle and game");
}

TEST_F(CursorPolicy, SettingsAnswerForIndicesZeroToTwoOnly) {
  // Starts as true so that a refused GetConfig that still wrote false would be noticed.
  bool flag = true;
  EXPECT_FALSE(cursor.SetConfig(3, true));
  EXPECT_FALSE(cursor.GetConfig(3, &flag));
  EXPECT_TRUE(flag) << "left unwritten";
  for (uint32_t index = 0; index < 3; ++index) {
    ASSERT_TRUE(cursor.GetConfig(index, &flag));
    EXPECT_FALSE(flag) << "off at the start: " << index;
    EXPECT_TRUE(cursor.SetConfig(index, true));
    EXPECT_TRUE(cursor.SetConfig(index, true)) << "unchanged is true too";
    ASSERT_TRUE(cursor.GetConfig(index, &flag));
    EXPECT_TRUE(flag);
  }
  // Idle hide switched off while the game hides: the cursor stays hidden.
  cursor.SetHiddenByGame(true);
  // Removing one reason to hide must not show the cursor while another one holds.
  ASSERT_TRUE(cursor.SetConfig(0, false));
  EXPECT_FALSE(cursor.IsShown());
  ExpectBalanced("idle hide off under the game's hiding");
}

// ---- the setting file ---------------------------------------------------------------------------

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // push_back keeps zero bytes, which a string built from a plain character pointer would end at.
  for (int v : values) out.push_back(char(v));
  return out;
}

// The file as the format's table lays it down: "TMC", NUL, then 32-bit little-endian values.
std::string SettingFile(std::initializer_list<uint32_t> values) {
  // The explicit length 4 takes in the literal's terminating NUL, which is the fourth byte of the
  // magic.
  std::string out("TMC", 4);
  for (uint32_t v : values) {
    // Lowest byte first: 0x100 becomes 00 01 00 00, so a reader that looked at the first byte
    // alone would take it for off.
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
  }
  return out;
}

class CursorSetting : public ::testing::Test {
 protected:
  // The trailing backslash is needed because the file name is joined on directly, as the expected
  // notice paths below show.
  std::string Folder() const { return dir.engine() + "\\"; }
  void Write(const std::string& bytes) { dir.WriteFile("MouseCursorSetting.sav", bytes); }
  // One character for each index from 0 to 2: "101" means idle hide and script hide on, key hide
  // off.
  std::string Flags() {
    std::string out;
    for (uint32_t i = 0; i < 3; ++i) {
      bool flag = false;
      cursor.GetConfig(i, &flag);
      out += flag ? '1' : '0';
    }
    return out;
  }

  testsupport::TempDir dir;
  CMouseCursor cursor;
};

TEST_F(CursorSetting, SavedBytesFollowTheTable) {
  ASSERT_TRUE(cursor.SaveSetting(Folder()));
  // Twenty bytes: four of magic, the version 2, then three flags of four bytes each.
  EXPECT_EQ(dir.ReadFile("MouseCursorSetting.sav"),
            Bytes({0x54, 0x4D, 0x43, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (uint32_t i = 0; i < 3; ++i) cursor.SetConfig(i, true);
  ASSERT_TRUE(cursor.SaveSetting(Folder()));
  EXPECT_EQ(
      dir.ReadFile("MouseCursorSetting.sav"),
      Bytes({0x54, 0x4D, 0x43, 0x00, 0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0}));
}

TEST_F(CursorSetting, FilesOfEveryVersionAndTheDamagedOnes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string before;  // flags set before the load
    bool result;
    std::string after;
  };
  // Older versions carry fewer flags. Version 0 holds only idle hide, so from "011" the file {0,
  // 1} turns idle hide on, leaves key hide on and clears script hide, giving "110". Flags are
  // applied as they are read: the file cut inside key hide fails but has already switched idle
  // hide on.
  const Case cases[] = {
      {"version 2", SettingFile({2, 1, 0, 1}), "000", true, "101"},
      {"version 1 clears script hide", SettingFile({1, 1, 1}), "001", true, "110"},
      {"version 0 keeps key hide", SettingFile({0, 1}), "011", true, "110"},
      {"any nonzero value is on", SettingFile({2, 7, 0x100, 0}), "000", true, "110"},
      {"extra bytes after the flags", SettingFile({2, 0, 1, 0, 99, 99}), "000", true, "010"},
      {"version 3", SettingFile({3, 1, 1, 1}), "000", false, "000"},
      {"wrong magic", "TMX" + SettingFile({2, 1, 1, 1}).substr(3), "000", false, "000"},
      {"no NUL after the magic", "TMCTMCTMCTMCTMCTMCTMC", "000", false, "000"},
      {"cut inside key hide: idle hide stays read", SettingFile({2, 1}) + "\x01", "000", false,
       "100"},
      {"cut after the version", SettingFile({2}), "111", false, "111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    testsupport::NoticeCapture notices;
    // One cursor serves all the cases, so each sets all three flags first; otherwise the previous
    // load would leak into the result.
    for (uint32_t i = 0; i < 3; ++i) cursor.SetConfig(i, c.before[i] == '1');
    EXPECT_EQ(cursor.LoadSetting(Folder()), c.result);
    EXPECT_EQ(Flags(), c.after);
    EXPECT_TRUE(notices.Notices().empty()) << "a damaged file is ignored silently";
  }
}

TEST_F(CursorSetting, NoFileLoadsAsIsAndAnEmptyFileIsReported) {
  cursor.SetConfig(1, true);
  {
    // The inner scope ends this capture before the second one below begins.
    testsupport::NoticeCapture notices;
    EXPECT_TRUE(cursor.LoadSetting(Folder()));
    dir.MakeFolder("MouseCursorSetting.sav");
    EXPECT_TRUE(cursor.LoadSetting(Folder())) << "a folder of that name is no file";
    EXPECT_TRUE(notices.Notices().empty());
  }
  EXPECT_EQ(Flags(), "010");
  // A second folder is needed, since in the first one the file's name now belongs to a directory.
  testsupport::TempDir other;
  other.WriteFile("MouseCursorSetting.sav", "");
  testsupport::NoticeCapture notices;
  // A file with no bytes fails with exactly one notice, unlike the damaged files above, which fail
  // silently.
  EXPECT_FALSE(cursor.LoadSetting(other.engine() + "\\"));
  ASSERT_EQ(notices.Notices().size(), 1u);
  const std::string path = other.engine() + "\\MouseCursorSetting.sav";
  EXPECT_EQ(testsupport::DecodeNoticeText(notices.Notices()[0]),
            "セーブファイル【 " + path + " 】\nの読み込みに失敗しました");
  EXPECT_EQ(Flags(), "010");
}

TEST_F(CursorSetting, AFailedSaveKeepsTheOldFileAndSaysSo) {
  cursor.SetConfig(0, true);
  ASSERT_TRUE(cursor.SaveSetting(Folder()));
  const std::string old = dir.ReadFile("MouseCursorSetting.sav");
  // Memory now holds "001" while the file holds "100", so a new file that replaced the old one
  // would be told apart.
  cursor.SetConfig(0, false);
  cursor.SetConfig(2, true);
  // The disk fills up half way through the new file.
  const bool saved =
      testsupport::WithFileSizeLimit(6, [&] { return cursor.SaveSetting(Folder()); });
  // Six bytes of the twenty fit, which is the magic and half of the version.
  EXPECT_FALSE(saved);
  EXPECT_EQ(dir.ReadFile("MouseCursorSetting.sav"), old) << "the player's settings survive";
  EXPECT_EQ(Flags(), "001") << "the settings stay in memory";

  // The notice (captured apart: the size limit would cut the capture too).
  testsupport::NoticeCapture notices;
  // A folder that does not exist makes the save fail without a size limit, so the notice can be
  // captured whole.
  const std::string missing = Folder() + "gone\\";
  EXPECT_FALSE(cursor.SaveSetting(missing));
  ASSERT_EQ(notices.Notices().size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(notices.Notices()[0]),
            "セーブファイル【 " + missing + "MouseCursorSetting.sav 】\nの保存に失敗しました");
}

}  // namespace
}  // namespace quade
