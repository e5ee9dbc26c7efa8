// The sprite manager and the sprite exports through the host's view: what the script's creations
// warn about and make, range changes, the origin, the queries, hit tests and freezing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/tests/stage_fixture.h"
#include "tests/support/notice_capture.h"

namespace classicstagetest {
namespace {

using classicstage::GetSpriteManager;

// Drives the sprite exports as a script would, on a 64 by 48 screen with the library initialised,
// and checks the outcome from two sides: the query exports, and the sprite objects held by the
// manager. Dialogs are read from the host's trace texts or from a NoticeCapture that lives around
// the call. Within a test the sprites carry over from step to step, so many expectations depend on
// the calls before them.
class SpriteManagerTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    AttachScreen(64, 48);
    Init(&host_);
  }

  std::vector<int16_t> Info(int32_t n) {
    // 77 is a value no test expects from a successful query, so an output left unwritten shows up
    // as 77.
    int16_t type = 77, cg1 = 77, cg2 = 77, cg3 = 77;
    QuerySpriteInfo(n, &type, &cg1, &cg2, &cg3);
    return {type, cg1, cg2, cg3};
  }
  bool Exists(int32_t n) {
    int16_t out = 77;
    QuerySpriteIsExist(n, &out);
    // Just 1 counts as existing; an unwritten 77 reads as missing.
    return out == 1;
  }
};

TEST_F(SpriteManagerTest, CreateSpriteWarnsAboutMissingCGsAndRefusesUnknownTypes) {
  CG_Create(5, 8, 8, 255, 0, 0, 255);
  CG_Create(6, 8, 8, 0, 255, 0, 255);
  CG_Create(7, 8, 8, 0, 0, 255, 255);
  struct Case {
    int32_t cg1, cg2, cg3, type;
    std::vector<std::string> lines;  // of the trace text, before the dialog's own lines
    bool created;
    std::vector<int16_t> info;
  };
  // A missing first CG stops the creation, while a missing second or third one only warns. CGs
  // that the type has no use for are dropped: type 0 given 5, 6, 7 reports {0, 5, 0, 0}. Type 9 is
  // unknown, so it gets the error text with all its arguments and no sprite.
  const Case cases[] = {
      {5, 0, 0, 1,
       {"【ClassicStage】警告", "SP_SET10,5,0,0,1", "２つ目のＣＧ番号が設定されていません"},
       true,
       {1, 5, 0, 0}},
      {0, 0, 0, 0,
       {"【ClassicStage】警告", "SP_SET10,0,0,0,0", "１つ目のＣＧ番号が設定されていません"},
       false,
       {0, 0, 0, 0}},
      {5, 6, 0, 5, {}, true, {5, 5, 6, 0}},
      {5, 6, 0, 4,
       {"【ClassicStage】警告", "SP_SET10,5,6,0,4", "３つ目のＣＧ番号が設定されていません"},
       true,
       {4, 5, 6, 0}},
      {5, 6, 7, 9,
       {"【ClassicStage】実行時エラー", "~SP_SETのタイプが異常", "スプライト番号 = 10",
        "ＣＧ１ = 5", "ＣＧ２ = 6", "ＣＧ３ = 7", "タイプ = 9"},
       false,
       {0, 0, 0, 0}},
      {5, 6, 7, 0, {}, true, {0, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A sprite 10 that was there before goes whatever the outcome.
    ASSERT_EQ(CreateSprite(10, 7, 7, 7, 2), 1);
    // Drops whatever the setup sprite caused, so the texts below belong to the call under test.
    host_.traceTexts.clear();
    EXPECT_EQ(CreateSprite(10, c.cg1, c.cg2, c.cg3, c.type), c.created ? 1 : 0);
    EXPECT_EQ(Exists(10), c.created);
    if (c.lines.empty()) {
      EXPECT_TRUE(host_.traceTexts.empty());
    } else {
      ASSERT_EQ(host_.traceTexts.size(), 1u);
      std::string expected;
      for (const std::string& line : c.lines) expected += line + "\n";
      // Compares just the beginning, since the dialog adds lines of its own after these.
      EXPECT_EQ(host_.traceTexts[0].substr(0, expected.size()), expected);
    }
    if (c.created) {
      EXPECT_EQ(Info(10), c.info);
    }
    host_.traceTexts.clear();
  }
}

TEST_F(SpriteManagerTest, ShowAndRateRangesWithTheirDialogs) {
  CG_Create(1, 4, 4, 255, 255, 255, 255);
  for (int32_t n = 1; n <= 4; ++n) ASSERT_EQ(CreateSprite(n, 1, 0, 0, 0), 1);
  SetShow(1, 4, 0);
  auto show = [](int32_t n) {
    int16_t out = 77;
    QuerySpriteShow(n, &out);
    return out;
  };
  {
    testsupport::NoticeCapture notices;
    // Show value 2 raises a dialog but is still stored. Sprites 1 to 3 take it and sprite 4 keeps
    // 0.
    SetShow(1, 3, 2);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(testsupport::DecodeNoticeText(notices.Notices()[0]).find("SP_SHOW 1,2\n"),
              std::string::npos);
  }
  EXPECT_EQ(std::vector<int16_t>({show(1), show(2), show(3), show(4)}),
            std::vector<int16_t>({2, 2, 2, 0}));
  {
    testsupport::NoticeCapture notices;
    // The arguments are first sprite, count and rate. The dialog quotes the 300 it was given,
    // while the stored rate is 255.
    SetBlendRate(1, 1, 300);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(testsupport::DecodeNoticeText(notices.Notices()[0]).find("SET_BLEND_RATE　1,300"),
              std::string::npos);
  }
  EXPECT_EQ(GetSpriteManager().Sprites().at(1)->blendRate, 255);
  // Setting a rate also changes the show value: sprite 1 had 2 from the SetShow above and now has
  // 1.
  EXPECT_EQ(show(1), 1);
  // Negative rates are stored as they are; a hidden sprite keeps its rate.
  SetBlendRate(2, 1, -5);
  EXPECT_EQ(GetSpriteManager().Sprites().at(2)->blendRate, -5);
  SetBlendRate(4, 1, 10);
  // Sprite 4 still has show value 0 from the first SetShow, so the 10 is not taken.
  EXPECT_EQ(GetSpriteManager().Sprites().at(4)->blendRate, 255);
}

TEST_F(SpriteManagerTest, TheOriginMovesWhatTheScriptGivesNotWhatItIsTold) {
  CG_Create(1, 6, 5, 255, 255, 255, 255);
  ASSERT_EQ(CreateSprite(3, 1, 0, 0, 0), 1);
  SetOrigin(100, 50);
  // The origin is subtracted on the way in and not added back by the query: (100, 50) less (100,
  // 50) reads as (0, 0), and the text sprite's (110, 60) reads as (10, 10).
  SetPos(3, 100, 50);
  int16_t x = 77, y = 77;
  QuerySpritePos(3, &x, &y);
  EXPECT_EQ(std::vector<int16_t>({x, y}), std::vector<int16_t>({0, 0}));
  ASSERT_EQ(CreateTextSprite(4, 110, 60, 20, 10), 1);
  QuerySpritePos(4, &x, &y);
  EXPECT_EQ(std::vector<int16_t>({x, y}), std::vector<int16_t>({10, 10}));
  int16_t w = 0, h = 0;
  QuerySpriteSize(4, &w, &h);
  EXPECT_EQ(std::vector<int16_t>({w, h}), std::vector<int16_t>({20, 10}));
  QuerySpriteSize(3, &w, &h);
  EXPECT_EQ(std::vector<int16_t>({w, h}), std::vector<int16_t>({6, 5}));
  // A timed move in 10 ms units, given with the origin too.
  SetMoveTime(3, 20);
  SetMove(3, 200, 150);
  const classicstage::CSprite* s = GetSpriteManager().Sprites().at(3);
  // 20 units of 10 ms make 200, and the target (200, 150) less the origin gives (100, 100).
  EXPECT_EQ(std::vector<int32_t>({s->moveDuration, s->moveToX, s->moveToY}),
            std::vector<int32_t>({200, 100, 100}));
  // Missing sprites: nothing, and no dialog.
  SetPos(9, 1, 1);
  SetMove(9, 1, 1);
  SetMoveTime(9, 1);
  EXPECT_TRUE(host_.traceTexts.empty());

  // The unload sets it back to 0, as a library loaded again has it.
  classicstage::Unload();
  Init(&host_);
  CG_Create(1, 6, 5, 255, 255, 255, 255);
  ASSERT_EQ(CreateSprite(3, 1, 0, 0, 0), 1);
  SetPos(3, 100, 50);
  QuerySpritePos(3, &x, &y);
  // With the origin kept from before the unload this would read (0, 0).
  EXPECT_EQ(std::vector<int16_t>({x, y}), std::vector<int16_t>({100, 50}));
}

TEST_F(SpriteManagerTest, QueriesOfMissingSpritesAndOfNumbersBelowOne) {
  CG_Create(1, 4, 4, 255, 255, 255, 255);
  ASSERT_EQ(CreateSprite(0, 1, 0, 0, 0), 1);
  ASSERT_EQ(CreateSprite(-3, 1, 0, 0, 0), 1);
  ASSERT_EQ(CreateSprite(2, 1, 0, 0, 0), 1);
  // Numbers below 1 can be created and the manager holds them, yet the exist query denies them.
  // HasSprite is therefore the check to use for 0 and -3.
  EXPECT_FALSE(Exists(0));
  EXPECT_FALSE(Exists(-3));
  EXPECT_TRUE(Exists(2));
  EXPECT_TRUE(GetSpriteManager().HasSprite(0));
  EXPECT_EQ(Info(8), std::vector<int16_t>({0, 0, 0, 0}));
  // The one text comes from the info query: asking whether a sprite exists raises no dialog, even
  // for a number it denies.
  ASSERT_EQ(host_.traceTexts.size(), 1u);
  EXPECT_EQ(host_.traceTexts[0].find("【ClassicStage】実行中\n設定されていない(もしくは削除された)"
                                     "スプライトを使用しようとしています\nスプライト番号 = 8\n"),
            0u);
  int16_t x = 77, y = 77, show = 77;
  QuerySpritePos(8, &x, &y);
  QuerySpriteShow(8, &show);
  // Unlike the info query, which writes zeros for a missing sprite, these two leave the caller's
  // variables untouched.
  EXPECT_EQ(std::vector<int16_t>({x, y, show}), std::vector<int16_t>({77, 77, 77}));
  // Delete, a range, and everything.
  Delete(0);
  EXPECT_FALSE(GetSpriteManager().HasSprite(0));
  // A first number and a count: -3, -2, -1 and 0 go, gaps are no trouble, and sprite 2 lies
  // outside.
  SpriteDeleteCount(-3, 4);
  EXPECT_FALSE(GetSpriteManager().HasSprite(-3));
  EXPECT_TRUE(GetSpriteManager().HasSprite(2));
  Clear();
  EXPECT_TRUE(GetSpriteManager().Sprites().empty());
}

TEST_F(SpriteManagerTest, FreeNumbersAndTheSpritesUsingACG) {
  CG_Create(1, 4, 4, 255, 255, 255, 255);
  auto& manager = GetSpriteManager();
  ASSERT_EQ(CreateSprite(5, 1, 0, 0, 0), 1);
  ASSERT_EQ(CreateSprite(6, 1, 1, 1, 1), 1);
  ASSERT_EQ(CreateSprite(2147483646, 1, 0, 0, 0), 1);
  // The search starts at the given number and goes up: 5 and 6 are taken, so 7; 4 is free itself.
  EXPECT_EQ(manager.FindFreeNumber(5), 7);
  EXPECT_EQ(manager.FindFreeNumber(4), 4);
  // 2147483646 is taken and the largest int32 above it is not offered, so the search gives -1 and
  // does not wrap.
  EXPECT_EQ(manager.FindFreeNumber(2147483646), -1);
  // Ascending, and each sprite once: sprite 6 uses the CG in three places but is listed a single
  // time.
  EXPECT_EQ(manager.SpritesUsingCG(1), std::vector<int32_t>({5, 6, 2147483646}));
  EXPECT_EQ(manager.CountSpriteCGs(6), 3);
  EXPECT_EQ(manager.CountSpriteCGs(9), 0);
  // Remaking a buffer that a sprite shows names the sprite.
  testsupport::NoticeCapture notices;
  CG_Create(1, 4, 4, 0, 0, 0, 255);
  ASSERT_EQ(notices.Notices().size(), 1u);
  // Three sprites use the CG; the text checked here names the lowest.
  EXPECT_NE(testsupport::DecodeNoticeText(notices.Notices()[0]).find("スプライト5で使用中"),
            std::string::npos);
}

TEST_F(SpriteManagerTest, HitTestsPreferPriorityThenTheHigherNumber) {
  CG_Create(1, 10, 10, 255, 255, 255, 255);
  auto& manager = GetSpriteManager();
  ASSERT_EQ(CreateSprite(3, 1, 1, 1, 1), 1);
  ASSERT_EQ(CreateSprite(7, 1, 1, 1, 2), 1);
  ASSERT_EQ(CreateSprite(8, 1, 1, 1, 4), 1);
  ASSERT_EQ(CreateSprite(9, 1, 1, 1, 6), 1);
  SetPos(9, 30, 30);
  // Sprites 3, 7 and 8 all cover (5, 5), but 8, of type 4, does not answer while nothing is held.
  // Sprite 9 covers 30 to 39 both ways, so (20, 20) misses everything.
  EXPECT_EQ(manager.HitTestSprites(true, 5, 5), 7);
  EXPECT_EQ(manager.HitTestSprites(false, 5, 5), -1);
  EXPECT_EQ(manager.HitTestSprites(true, 35, 35), 9);
  EXPECT_EQ(manager.HitTestSprites(true, 20, 20), -1);
  // Equal priorities: the later number.
  manager.Sprites().at(3)->priority = manager.Sprites().at(7)->priority;
  EXPECT_EQ(manager.HitTestSprites(true, 5, 5), 7);
  manager.Sprites().at(3)->priority = 100;
  EXPECT_EQ(manager.HitTestSprites(true, 5, 5), 3);
  // Priorities below -1 never win.
  manager.Sprites().at(3)->priority = -2;
  manager.Sprites().at(7)->priority = -2;
  EXPECT_EQ(manager.HitTestSprites(true, 5, 5), -1);
  manager.Sprites().at(7)->priority = -1;
  // -1 is the lowest priority that can still win; -2 above could not, even with no rival.
  EXPECT_EQ(manager.HitTestSprites(true, 5, 5), 7);
  // While one is held only drop targets count, and not the held one.
  manager.heldSprite = 7;
  // Holding a sprite swaps the candidates: 8 now answers and 3 does not, though it lies under the
  // point too. Sprite 9, of type 6, answers in both states.
  EXPECT_EQ(manager.HitTestSprites(true, 5, 5), 8);
  manager.heldSprite = 8;
  EXPECT_EQ(manager.HitTestSprites(true, 5, 5), -1);
  EXPECT_EQ(manager.HitTestSprites(true, 35, 35), 9);
}

TEST_F(SpriteManagerTest, FrozenButtonsLeaveHitTestsAndButtonUpdates) {
  CG_Create(1, 10, 10, 255, 0, 0, 255);
  CG_Create(2, 10, 10, 0, 255, 0, 255);
  CG_Create(3, 10, 10, 0, 0, 255, 255);
  auto& manager = GetSpriteManager();
  ASSERT_EQ(CreateSprite(4, 1, 2, 3, 1), 1);
  const classicstage::CSprite* s = manager.Sprites().at(4);
  // The slot follows the pointer: 1 for the sprite named, 2 when the flag is true as well, and 0
  // once another number, here -1, is named.
  manager.UpdateButtons(4, false);
  EXPECT_EQ(s->cgSet.current, 1);
  manager.UpdateButtons(4, true);
  EXPECT_EQ(s->cgSet.current, 2);
  manager.UpdateButtons(-1, false);
  EXPECT_EQ(s->cgSet.current, 0);
  SpriteFreeze(4, 2);
  // The script counts CGs from 1 and the slots count from 0, so freezing on 2 selects slot 1.
  EXPECT_EQ(s->cgSet.current, 1);
  EXPECT_EQ(manager.HitTestSprites(true, 1, 1), -1);
  manager.UpdateButtons(4, true);
  // Without the freeze this call would have selected slot 2, as it did above.
  EXPECT_EQ(s->cgSet.current, 1);
  SpriteThaw(4);
  // Thawing alone does not change the picture; the slot stays until the next button update.
  EXPECT_EQ(s->cgSet.current, 1);
  EXPECT_EQ(manager.HitTestSprites(true, 1, 1), 4);
  manager.UpdateButtons(-1, false);
  EXPECT_EQ(s->cgSet.current, 0);
  // Freezing on 0 selects the own-surface slot: a picture sprite shows nothing.
  ASSERT_EQ(CreateSprite(5, 1, 0, 0, 0), 1);
  SpriteFreezeCount(5, 1, 0);
  int16_t w = 77, h = 77;
  QuerySpriteSize(5, &w, &h);
  EXPECT_EQ(std::vector<int16_t>({w, h}), std::vector<int16_t>({0, 0}));
  SpriteThawCount(5, 1);
  // -1 marks a sprite that is not frozen.
  EXPECT_EQ(manager.Sprites().at(5)->frozenCG, -1);
}

TEST_F(SpriteManagerTest, SpeedAndAnimationRanges) {
  CG_Create(1, 4, 4, 255, 255, 255, 255);
  for (int32_t n = 1; n <= 3; ++n) ASSERT_EQ(CreateSprite(n, 1, 1, 0, 5), 1);
  SetMoveSpeedCount(1, 2, 30);
  SetMoveSpeed(3, 40);
  // Starts at sprite 2 and covers two sprites. The interval is given in tens, so 7 is stored as
  // 70, and sprite 1 keeps the 500 it was created with. Move speeds are stored as given.
  SetSpriteAnimeTimeInterval(2, 2, 7);
  const auto& sprites = GetSpriteManager().Sprites();
  EXPECT_EQ(std::vector<int32_t>({sprites.at(1)->moveSpeed, sprites.at(2)->moveSpeed,
                                  sprites.at(3)->moveSpeed}),
            std::vector<int32_t>({30, 30, 40}));
  EXPECT_EQ(std::vector<int32_t>({sprites.at(1)->animeInterval, sprites.at(2)->animeInterval,
                                  sprites.at(3)->animeInterval}),
            std::vector<int32_t>({500, 70, 70}));
}

}  // namespace
}  // namespace classicstagetest
