// The DIB-shaped surface, the font object, and the display setting's three ways of switching
// the screen, checked against a hand-made mode list with the notices captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/win32_dib_surface.h"
#include "foundation/win32_display_setting.h"
#include "foundation/win32_font.h"
#include "platform/font.h"
#include "platform/window.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using testsupport::NoticeCapture;
using testsupport::ScopedEnv;
using win32only::CDisplayModeDD;
using win32only::CDisplaySetting;
using win32only::DisplayModeInfo;

// ---- CDIBSurface ----------------------------------------------------------------------------

TEST(DIBSurface, RowsArePaddedToFourBytesTopDown) {
  const struct {
    // The pitch is the row's bytes rounded up to a multiple of four: 5 pixels of 24 bits take 15
    // bytes and get 16, 3 pixels of 16 bits take 6 and get 8, and 7 pixels of 32 bits take 28 and
    // stay so.
    int32_t width, bits, pitch;
  } cases[] = {{1, 8, 4}, {5, 8, 8}, {3, 24, 12}, {5, 24, 16}, {3, 16, 8}, {7, 32, 28}};
  for (const auto& c : cases) {
    win32only::CDIBSurface s;
    int owner = 0;
    ASSERT_TRUE(s.Create(c.width, 3, c.bits, &owner)) << c.width << " " << c.bits;
    EXPECT_TRUE(s.created);
    // The owner is kept as a bare pointer and compared by address; the int behind it has no
    // meaning.
    EXPECT_EQ(s.owner, &owner);
    EXPECT_EQ(s.GetPitch(), c.pitch);
    EXPECT_EQ(s.GetBitsPerPixel(), c.bits);
    EXPECT_EQ(s.bytesPerPixel, c.bits / 8);
    EXPECT_EQ(s.GetPixelAddress(0, 0), s.bits);
    // Rows follow each other at rising addresses, with the top row first. At width 5 and 24 bits,
    // pixel (1, 2) lies 3 + 2 * 16 = 35 bytes in.
    EXPECT_EQ(s.GetPixelAddress(1, 2) - s.bits, c.bits / 8 + 2 * c.pitch);
    // A new section is all zero, padding included: 16 * 3 = 48 bytes in the case of width 5 and 24
    // bits.
    EXPECT_EQ(s.bitmap, std::vector<uint8_t>(size_t(c.pitch) * 3, 0));
  }
}

TEST(DIBSurface, SurfaceSlotsAndDestroy) {
  win32only::CDIBSurface s;
  // Before Create, the address query answers null rather than an offset from nothing.
  EXPECT_EQ(s.GetPixelAddress(0, 0), nullptr);
  EXPECT_FALSE(s.HasPixel());
  ASSERT_TRUE(s.Create(4, 2, 32, nullptr));
  EXPECT_TRUE(s.HasPixel());
  EXPECT_FALSE(s.HasAlpha());
  EXPECT_EQ(s.GetAlphaAddress(0, 0), nullptr);
  EXPECT_EQ(s.GetAlphaPitch(), 0);
  // No counting: AddRef always answers 1, Release destroys the section and answers 0.
  EXPECT_EQ(s.AddRef(), 1);
  EXPECT_EQ(s.AddRef(), 1);
  // Two AddRef calls came first, yet a single Release ends the section, so holders cannot share a
  // surface by counting references.
  EXPECT_EQ(s.Release(), 0);
  EXPECT_FALSE(s.created);
  EXPECT_EQ(s.GetPixelAddress(0, 0), nullptr);
  EXPECT_EQ(s.GetWidth(), 0);
  EXPECT_EQ(s.GetHeight(), 0);
  EXPECT_EQ(s.GetPitch(), 0);
  EXPECT_EQ(s.GetBitsPerPixel(), 0);
  EXPECT_FALSE(s.HasPixel());
  // A new section after a destroyed one.
  EXPECT_TRUE(s.Create(2, 2, 8, nullptr, 16));
  // The optional last argument sets the pitch. Two pixels of 8 bits would otherwise get 4 bytes a
  // row; the 16 asked for is taken as given.
  EXPECT_EQ(s.GetPitch(), 16);
}

TEST(DIBSurface, RefusesEmptySizesAndOddDepths) {
  win32only::CDIBSurface s;
  EXPECT_FALSE(s.Create(0, 4, 32, nullptr));
  EXPECT_FALSE(s.Create(4, -1, 32, nullptr));
  EXPECT_FALSE(s.Create(4, 4, 12, nullptr));
  // A given pitch must hold a row: 4 pixels of 32 bits need 16 bytes, so 3 is refused.
  EXPECT_FALSE(s.Create(4, 4, 32, nullptr, 3));
  EXPECT_FALSE(s.created);
}

// ---- CFont ----------------------------------------------------------------------------------

TEST(Win32Font, CreateMakesAPlatformFontOfTheCharacterHeight) {
  win32only::CFont font;
  font.faceName = ENGINE_TEXT("黑体");
  font.size = 32;
  font.weight = 400;
  ASSERT_TRUE(font.Create());
  ASSERT_NE(font.font, nullptr);
  // The height may be one pixel off, because a scaled face need not land exactly on the size asked
  // for.
  EXPECT_NEAR(font.font->Metrics().height, 32, 1);
  // The expected family comes from the same mapping, so the test does not depend on which face
  // stands in for the requested one.
  EXPECT_EQ(font.font->FamilyName(), platform::MapFaceName(ENGINE_TEXT("黑体")));

  // Create again replaces the font; Destroy lets it go.
  font.size = 16;
  ASSERT_TRUE(font.Create());
  EXPECT_NEAR(font.font->Metrics().height, 16, 1);
  font.Destroy();
  EXPECT_EQ(font.font, nullptr);
}

TEST(Win32Font, FaceNameIsCutToThirtyOneBytes) {
  // Face lookup ignores blanks, so the first 31 bytes name an installed face exactly; a byte
  // past them, if it were read, would name none.
  win32only::CFont font;
  font.faceName = "WenQuanYi Zen Hei Mono         x";
  // The name has 22 characters, then 9 blanks, then the x as byte 32. The check guards the
  // literal, since a lost blank would move the x inside the limit.
  ASSERT_EQ(font.faceName.size(), 32u);
  font.size = 16;
  ASSERT_TRUE(font.Create());
  EXPECT_EQ(font.font->FamilyName(), "WenQuanYi Zen Hei Mono");
}

// ---- the display setting --------------------------------------------------------------------

class FakeModes : public win32only::IDisplayModeSource {
 public:
  bool Open() override {
    // Counted before the outcome is known, so a failed opening shows up too.
    ++opens;
    return openOk;
  }
  bool ListModes(std::vector<DisplayModeInfo>& out) override {
    // The list is filled even when the call then reports failure, so the caller has to go by the
    // return value.
    out = modes;
    return listOk;
  }
  DisplayModeInfo GetDesktopMode() override { return desktop; }
  bool ApplyMode(const DisplayModeInfo* mode) override {
    // Requests are recorded before the failure check, so the log counts attempts, not successes. A
    // null mode, the request to go back to the desktop, is stored as all zeros.
    applied.push_back(mode ? *mode : DisplayModeInfo{});
    if (failuresLeft > 0) {
      --failuresLeft;
      return false;
    }
    return true;
  }

  std::vector<DisplayModeInfo> modes{{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}};
  DisplayModeInfo desktop{1280, 1024, 32};
  bool openOk = true;
  bool listOk = true;
  int failuresLeft = 0;  // ApplyMode fails this many times first
  int opens = 0;
  std::vector<DisplayModeInfo> applied;  // {0, 0, 0} stands for "back to the desktop"
};

// Equal to what ApplyMode records for null, so expected logs can name the return to the desktop.
constexpr DisplayModeInfo kDesktopAgain{};

class DisplaySetting : public testing::Test {
 protected:
  ScopedEnv sink_{"PLAYHOST_NOTICE", "stderr"};
  // Shared with the objects under test, so the log can still be read once they are destroyed.
  std::shared_ptr<FakeModes> modes_ = std::make_shared<FakeModes>();
  // No mode has a size of -1, so these show whether a failed change wrote its outputs.
  int32_t usedWidth_ = -1, usedHeight_ = -1;
};

TEST_F(DisplaySetting, ModeListPicksTheBestFittingModeAtTheDesktopDepth) {
  const struct {
    // The wanted size is a minimum: 900 x 600 is too wide for the 800 mode and gets 1024 x 768,
    // while 1024 x 769 is one line taller than the tallest mode and gets none.
    int32_t width, height;
    bool ok;
    DisplayModeInfo mode;
  } cases[] = {
      {800, 600, true, {800, 600, 32}}, {900, 600, true, {1024, 768, 32}},
      {640, 480, true, {640, 480, 32}}, {1, 1, true, {640, 480, 32}},
      {1024, 769, false, {}},           {2000, 2000, false, {}},
  };
  for (const auto& c : cases) {
    // The setting of the previous round has restored the desktop in its destructor; that entry is
    // dropped here so that each case sees only its own requests.
    modes_->applied.clear();
    CDisplaySetting setting(modes_);
    NoticeCapture notices;
    EXPECT_EQ(setting.ChangeMode(c.width, c.height, usedWidth_, usedHeight_), c.ok) << c.width;
    if (c.ok) {
      EXPECT_TRUE(notices.Notices().empty());
      EXPECT_EQ(modes_->applied, std::vector<DisplayModeInfo>{c.mode});
      EXPECT_EQ(usedWidth_, int32_t(c.mode.width));
      EXPECT_EQ(usedHeight_, int32_t(c.mode.height));
      EXPECT_TRUE(setting.changed);
      EXPECT_EQ(setting.usedMethod, 0u);
    } else {
      // ChangeMode is given no depth; the 32 in the notice is the desktop's.
      EXPECT_EQ(notices.Notices(),
                std::vector<std::string>{"画面モード(" + std::to_string(c.width) + ", " +
                                         std::to_string(c.height) +
                                         ", 32 bpp)への切り替えに失敗しました"});
      EXPECT_TRUE(modes_->applied.empty());
      EXPECT_FALSE(setting.changed);
    }
  }
}

TEST_F(DisplaySetting, ModeListChoiceFollowsListOrderAndDepth) {
  // A fitting mode replaces the best only when none of its three values is larger.
  const struct {
    std::vector<DisplayModeInfo> modes;
    DisplayModeInfo expected;
  } cases[] = {
      {{{1024, 768, 32}, {800, 600, 32}}, {800, 600, 32}},
      {{{800, 600, 32}, {1024, 768, 32}}, {800, 600, 32}},
      // Taller but narrower: not "no larger" than the first, so the first stays.
      {{{800, 600, 32}, {700, 900, 32}}, {800, 600, 32}},
      // Below the desktop depth never fits; a deeper mode does, and the shallower fitting
      // one of the same size wins after it.
      {{{800, 600, 16}, {800, 600, 32}}, {800, 600, 32}},
      {{{800, 600, 32}, {800, 600, 24}, {1024, 768, 16}}, {800, 600, 24}},
  };
  modes_->desktop = {1280, 1024, 24};
  for (const auto& c : cases) {
    modes_->modes = c.modes;
    modes_->applied.clear();
    CDisplayModeDD dd(modes_);
    // All the lists are tried with the same wish. 700 x 900 meets it and is narrower than 800 x
    // 600, but its 900 lines exceed 600, so it cannot replace that mode.
    ASSERT_TRUE(dd.ChangeMode(700, 500, usedWidth_, usedHeight_));
    EXPECT_EQ(modes_->applied, std::vector<DisplayModeInfo>{c.expected});
  }
}

TEST_F(DisplaySetting, ModeListSkipsSmallModesAndDuplicates) {
  modes_->modes = {{320, 240, 32}, {640, 480, 32}, {640, 400, 32}, {600, 480, 32}, {640, 480, 32},
                   {640, 480, 16}, {800, 600, 32}, {320, 240, 16}, {800, 600, 32}};
  CDisplayModeDD dd(modes_);
  ASSERT_TRUE(dd.Create());
  // 640 x 400 is too low and 600 x 480 too narrow, so both sides must reach the minimum. Repeats
  // go only if the depth matches as well: the 16-bit 640 x 480 stays, since depth is judged at the
  // choice and not in the list.
  EXPECT_EQ(dd.Modes(),
            (std::vector<DisplayModeInfo>{{640, 480, 32}, {640, 480, 16}, {800, 600, 32}}));
  // The list is made once.
  modes_->modes.clear();
  EXPECT_TRUE(dd.Create());
  EXPECT_EQ(dd.Modes().size(), 3u);
  EXPECT_EQ(modes_->opens, 1);

  // Nothing below 640 x 480 is ever switched to, even for a small wanted size.
  modes_->modes = {{320, 240, 32}};
  // A new object is needed because dd keeps the list it has already made.
  CDisplayModeDD small(modes_);
  NoticeCapture notices;
  EXPECT_FALSE(small.ChangeMode(320, 240, usedWidth_, usedHeight_));
  EXPECT_EQ(notices.Notices(),
            std::vector<std::string>{"画面モード(320, 240, 32 bpp)への切り替えに失敗しました"});
  EXPECT_TRUE(modes_->applied.empty());
}

TEST_F(DisplaySetting, ModeListFailuresShowTheirNotices) {
  {
    modes_->listOk = false;
    CDisplayModeDD dd(modes_);
    NoticeCapture notices;
    EXPECT_FALSE(dd.Create());
    EXPECT_EQ(notices.Notices(),
              std::vector<std::string>{"ディスプレイモードの列挙に失敗しました"});
    modes_->listOk = true;
  }
  {
    // One failure is enough here: this method does not try again, or the second attempt would
    // succeed.
    modes_->failuresLeft = 1;
    CDisplayModeDD dd(modes_);
    NoticeCapture notices;
    EXPECT_FALSE(dd.ChangeMode(1000, 700, usedWidth_, usedHeight_));
    EXPECT_FALSE(dd.IsChanged());
    // The outputs are written only on success.
    EXPECT_EQ(usedWidth_, -1);
    EXPECT_EQ(notices.Notices(),
              std::vector<std::string>{
                  "DirectDrawによる画面モード(1024, 768, 32 bpp)切り替えに失敗しました"});
  }
  {
    CDisplayModeDD dd(modes_);
    ASSERT_TRUE(dd.ChangeMode(800, 600, usedWidth_, usedHeight_));
    modes_->failuresLeft = 1;
    NoticeCapture notices;
    EXPECT_FALSE(dd.RestoreMode());
    // A failed restore leaves the change on record, so a later restore still has something to
    // undo.
    EXPECT_TRUE(dd.IsChanged());
    EXPECT_EQ(notices.Notices(),
              std::vector<std::string>{"DirectDrawによる画面モード復帰に失敗しました"});
    // A change needs the old mode restored first; that failing stops the change.
    modes_->failuresLeft = 1;
    modes_->applied.clear();
    EXPECT_FALSE(dd.ChangeMode(640, 480, usedWidth_, usedHeight_));
    // The only request is the failed return to the desktop; 640 x 480 was never asked for.
    EXPECT_EQ(modes_->applied, std::vector<DisplayModeInfo>{kDesktopAgain});
    // The single failure has been used up, and the pending restore now goes through.
    EXPECT_TRUE(dd.RestoreMode());
  }
}

TEST_F(DisplaySetting, ModeListRestoresBeforeChangingAgainAndOnRestore) {
  CDisplaySetting setting(modes_);
  ASSERT_TRUE(setting.ChangeMode(800, 600, usedWidth_, usedHeight_));
  ASSERT_TRUE(setting.ChangeMode(1024, 768, usedWidth_, usedHeight_));
  // The desktop comes back between the two modes; one is never applied straight over the other.
  EXPECT_EQ(modes_->applied,
            (std::vector<DisplayModeInfo>{{800, 600, 32}, kDesktopAgain, {1024, 768, 32}}));
  EXPECT_TRUE(setting.Restore());
  EXPECT_FALSE(setting.changed);
  EXPECT_EQ(modes_->applied.back(), kDesktopAgain);
  // Nothing left to restore.
  const size_t calls = modes_->applied.size();
  EXPECT_TRUE(setting.Restore());
  // With no change pending, Restore reports success without touching the mode source.
  EXPECT_EQ(modes_->applied.size(), calls);
}

TEST_F(DisplaySetting, DestructorRestoresTheDesktop) {
  {
    CDisplaySetting setting(modes_);
    ASSERT_TRUE(setting.ChangeMode(640, 480, usedWidth_, usedHeight_));
  }
  // Read after the setting is gone: its destructor has made the second request.
  EXPECT_EQ(modes_->applied, (std::vector<DisplayModeInfo>{{640, 480, 32}, kDesktopAgain}));
}

TEST_F(DisplaySetting, FailingCreationSwitchesToSettingsForGood) {
  modes_->openOk = false;
  // The desktop differs from both wanted sizes; an equal one would need no switch and leave the
  // log empty.
  modes_->desktop = {1024, 768, 32};
  CDisplaySetting setting(modes_);
  NoticeCapture notices;
  ASSERT_TRUE(setting.ChangeMode(800, 600, usedWidth_, usedHeight_));
  // The fallback happens inside the first ChangeMode call: creation fails, the method goes from 0
  // to 1, and the same call still switches the screen.
  EXPECT_EQ(setting.method, 1u);
  EXPECT_TRUE(setting.probed);
  EXPECT_EQ(setting.usedMethod, 1u);
  EXPECT_EQ(modes_->applied, (std::vector<DisplayModeInfo>{{800, 600, 32}}));
  // A second change neither probes again nor tells anything more.
  ASSERT_TRUE(setting.ChangeMode(640, 480, usedWidth_, usedHeight_));
  // With the method now 1, the second change goes straight to the settings, so there is no further
  // opening and the creation notice stays the only one.
  EXPECT_EQ(modes_->opens, 1);
  EXPECT_EQ(notices.Notices(),
            std::vector<std::string>{"DirectDrawオブジェクトの作成に失敗しました"});
}

TEST_F(DisplaySetting, SettingsMethodTakesTheSmallestFittingSize) {
  // Small modes are not skipped here, and a mode must be narrower and lower than the choice
  // so far to replace it.
  const struct {
    std::vector<DisplayModeInfo> modes;
    int32_t width, height;
    bool ok;
    uint32_t usedWidth, usedHeight;
  } cases[] = {
      {{{1024, 768, 32}, {800, 600, 32}, {640, 480, 32}}, 700, 500, true, 800, 600},
      {{{320, 240, 16}, {640, 480, 32}}, 300, 200, true, 320, 240},
      {{{800, 600, 32}, {700, 900, 32}}, 600, 450, true, 800, 600},
      {{{700, 900, 32}, {800, 600, 32}}, 600, 450, true, 700, 900},
      {{{800, 600, 32}}, 801, 600, false, 0, 0},
      {{{9999, 9999, 32}}, 801, 600, false, 0, 0},
  };
  for (const auto& c : cases) {
    modes_->modes = c.modes;
    modes_->applied.clear();
    CDisplaySetting setting(modes_);
    setting.method = 1;
    NoticeCapture notices;
    EXPECT_EQ(setting.ChangeMode(c.width, c.height, usedWidth_, usedHeight_), c.ok);
    // Unlike the mode list, this method fails without a notice.
    EXPECT_TRUE(notices.Notices().empty());
    if (!c.ok) {
      EXPECT_TRUE(modes_->applied.empty());
      continue;
    }
    EXPECT_EQ(usedWidth_, int32_t(c.usedWidth));
    EXPECT_EQ(usedHeight_, int32_t(c.usedHeight));
    // Only the size changes: the depth stays the desktop's.
    EXPECT_EQ(modes_->applied, (std::vector<DisplayModeInfo>{{c.usedWidth, c.usedHeight, 32}}));
  }
}

TEST_F(DisplaySetting, SettingsMethodLeavesTheDesktopSizeAlone) {
  modes_->desktop = {1024, 768, 32};
  CDisplaySetting setting(modes_);
  setting.method = 1;
  // The smallest fitting mode is 1024 x 768, which is what the desktop already has. The call
  // succeeds and reports that size, but asks for no switch, so there is nothing to restore later.
  ASSERT_TRUE(setting.ChangeMode(1000, 700, usedWidth_, usedHeight_));
  EXPECT_EQ(usedWidth_, 1024);
  EXPECT_EQ(usedHeight_, 768);
  EXPECT_TRUE(modes_->applied.empty());
  EXPECT_FALSE(setting.changed);
  EXPECT_TRUE(setting.Restore());
  EXPECT_TRUE(modes_->applied.empty());
}

TEST_F(DisplaySetting, SettingsMethodTriesThreeTimes) {
  const struct {
    int failures;
    bool ok;
    // At most three attempts: with 2 failures the third succeeds, while with 3 or 5 the call gives
    // up after the third.
    size_t attempts;
  } cases[] = {{0, true, 1}, {2, true, 3}, {3, false, 3}, {5, false, 3}};
  for (const auto& c : cases) {
    modes_->applied.clear();
    modes_->failuresLeft = c.failures;
    CDisplaySetting setting(modes_);
    setting.method = 1;
    NoticeCapture notices;
    EXPECT_EQ(setting.ChangeMode(800, 600, usedWidth_, usedHeight_), c.ok) << c.failures;
    EXPECT_EQ(modes_->applied.size(), c.attempts);
    EXPECT_EQ(setting.changed, c.ok);
    EXPECT_EQ(usedWidth_, 800);
    EXPECT_TRUE(notices.Notices().empty());
    // In the case of 5 failures, two are still left after three attempts and would hit the restore
    // below.
    modes_->failuresLeft = 0;
    modes_->applied.clear();
    EXPECT_TRUE(setting.Restore());
    // Only a change that succeeded is undone, with a single request; after a failed one Restore
    // has nothing to do.
    EXPECT_EQ(modes_->applied.size(), c.ok ? 1u : 0u);
  }
}

TEST_F(DisplaySetting, KeepDesktopNeverChangesAndOtherMethodsFail) {
  CDisplaySetting setting(modes_);
  setting.method = 2;
  ASSERT_TRUE(setting.ChangeMode(800, 600, usedWidth_, usedHeight_));
  // The outputs name the size really in use, the desktop's, not the one asked for.
  EXPECT_EQ(usedWidth_, 1280);
  EXPECT_EQ(usedHeight_, 1024);
  EXPECT_FALSE(setting.changed);
  EXPECT_TRUE(setting.Restore());
  EXPECT_TRUE(modes_->applied.empty());
  // Method 2 never asks for the mode service.
  EXPECT_EQ(modes_->opens, 0);

  // The same object can be reused, since method 2 has left no change to undo. An unknown method
  // fails without a request to the mode source.
  setting.method = 3;
  EXPECT_FALSE(setting.ChangeMode(800, 600, usedWidth_, usedHeight_));
  EXPECT_TRUE(modes_->applied.empty());
}

TEST(DisplaySettingOnThePlatform, UsesThePlatformDisplayModes) {
  ScopedEnv sink("PLAYHOST_NOTICE", "stderr");
  const platform::DisplayMode desktop = platform::GetDesktopDisplayMode();
  // A desktop width of zero is how the platform reports that there is no screen.
  if (desktop.width == 0) GTEST_SKIP() << "no display";
  CDisplaySetting setting;
  // Keeping the desktop lets the test run against the real platform without switching anyone's
  // screen. A wish of 1 x 1 then still has to give the full desktop size.
  setting.method = 2;
  int32_t usedWidth = 0, usedHeight = 0;
  ASSERT_TRUE(setting.ChangeMode(1, 1, usedWidth, usedHeight));
  EXPECT_EQ(usedWidth, int32_t(desktop.width));
  EXPECT_EQ(usedHeight, int32_t(desktop.height));

  // The mode list holds what the platform lists, less the small modes and repeats.
  CDisplayModeDD dd;
  // Create only reads the list; without ChangeMode the screen is left as it is.
  ASSERT_TRUE(dd.Create());
  for (const platform::DisplayMode& m : platform::ListDisplayModes()) {
    const DisplayModeInfo info{m.width, m.height, m.bitsPerPixel};
    const bool listed = std::find(dd.Modes().begin(), dd.Modes().end(), info) != dd.Modes().end();
    // Checked both ways: a mode of at least 640 x 480 must be in the list, and a smaller one must
    // not. The depth does not matter.
    EXPECT_EQ(listed, m.width >= 640 && m.height >= 480);
  }
}

}  // namespace
