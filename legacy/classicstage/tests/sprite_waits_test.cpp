// The waits on sprites under scripted pointer and key timelines: the message-page wait with its
// blinking page sprites, the hide key and the skips; the sprite wait's click, drag, drop, cancel
// and time limit with the sounds it asks for; the extra-sprite groups and the hide list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "legacy/classicstage/sprite_lists.h"
#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/sprite_waits.h"
#include "legacy/classicstage/tests/interaction_fixture.h"

namespace classicstagetest {
namespace {

using classicstage::CSprite;
using classicstage::GetSpriteManager;
using Kind = InteractionHost::Kind;
using Sounds = std::vector<std::pair<int32_t, int32_t>>;

// The sounds asked for: (sprite, index), the outside sound as (-1, -1).
Sounds g_sounds;

class SpriteWaitTest : public InteractionTest {
 protected:
  void SetUp() override {
    auto* maker = canvas_.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    ASSERT_NE(maker, nullptr);
    canvasmakerdll::ISurface* s = maker->CreateSurfaceWithoutAlpha(320, 240, 24);
    ASSERT_NE(s, nullptr);
    host_.base.screen = new HostScreen(s);
    InteractionTest::SetUp();
    // The library's own draw step: moves and glides run while the waits wait.
    classicstage::SetDrawStep([] {
      ++draws_;
      Draw();
    });
    g_sounds.clear();
    classicstage::SetSpriteSoundFunctions(
        [](CSprite* sprite, int32_t index) { g_sounds.emplace_back(sprite->number, index); },
        [] { g_sounds.emplace_back(-1, -1); });
    for (int32_t cg = 1; cg <= 3; ++cg) CG_Create(cg, 16, 16, 40 * cg, 0, 0, 255);
  }
  void TearDown() override {
    classicstage::SetSpriteSoundFunctions(nullptr, nullptr);
    InteractionTest::TearDown();
    delete host_.base.screen;
    host_.base.screen = nullptr;
  }
  // A sprite of type at (x, y) over the three test CGs.
  void Make(int32_t n, int32_t type, int32_t x, int32_t y) {
    ASSERT_EQ(CreateSprite(n, 1, type == 0 ? 0 : 2, type == 0 ? 0 : 3, type), 1);
    SetPos(n, x, y);
  }
  CSprite& Sprite(int32_t n) { return *GetSpriteManager().Sprites().at(n); }
  bool Shown(int32_t n) { return Sprite(n).shown; }
  // The left or right button: down at one time, up at another.
  void Click(int32_t code, uint32_t down, uint32_t up) {
    host_.At(down, Kind::KeyDown, code);
    host_.At(up, Kind::KeyUp, code);
  }
  const std::vector<std::string>& Traces() { return host_.base.traceTexts; }

  struct Out {
    int16_t kind = 7, sprite = 7, dragged = 7, target = 7, timedOut = 7;
    std::vector<int16_t> All() const { return {kind, sprite, dragged, target, timedOut}; }
  };
  Out WaitFor(int32_t time) {
    Out o;
    WaitKeySpriteTimeOut(&o.kind, &o.sprite, &o.dragged, &o.target, &o.timedOut, time);
    return o;
  }
};

TEST_F(SpriteWaitTest, ExtraSpriteGroupsAndTheHideList) {
  for (int32_t n : {20, 21, 22}) Make(n, 0, 0, 0);
  ExpSp_Add(5, 20);
  ExpSp_Add(6, 21);
  ExpSp_Add(6, 22);
  ExpSp_Add(7, 22);  // listed in two groups
  struct Case {
    int32_t group;
    std::vector<bool> shown;  // 20, 21, 22
  };
  const Case cases[] = {
      {5, {true, false, false}},
      {6, {false, true, true}},
      {7, {false, false, true}},
      {-1, {false, false, false}},
  };
  for (const Case& c : cases) {
    classicstage::ShowExpSpGroup(c.group);
    EXPECT_EQ((std::vector<bool>{Shown(20), Shown(21), Shown(22)}), c.shown) << c.group;
  }
  EXPECT_TRUE(Traces().empty());

  // Hidden and restored: a sprite hidden before stays hidden; a missing one is reported.
  SetShow(20, 1, 1);
  SetShow(21, 1, 0);
  AddZKeyHideSprite(20);
  AddZKeyHideSprite(21);
  AddZKeyHideSprite(99);
  classicstage::HideZKeySprites();
  EXPECT_FALSE(Shown(20));
  EXPECT_FALSE(Shown(21));
  EXPECT_EQ(Traces().size(), 1u);
  classicstage::RestoreZKeySprites();
  EXPECT_TRUE(Shown(20));
  EXPECT_FALSE(Shown(21));
  EXPECT_EQ(Traces().size(), 2u);
}

TEST_F(SpriteWaitTest, ThePageWaitShowsItsSpriteUntilTheAdvanceKey) {
  Make(30, 0, 0, 0);
  SetShow(30, 1, 0);
  std::vector<bool> during;
  const uint32_t start = host_.now;
  host_.CallAt(start + 10, [&](InteractionHost&) { during.push_back(Shown(30)); });
  host_.At(start + 20, Kind::KeyDown, 13);
  WaitKeyMessage(30, 0);
  EXPECT_EQ(during, std::vector<bool>{true});
  EXPECT_FALSE(Shown(30));
  EXPECT_GE(host_.now, start + 20);
}

TEST_F(SpriteWaitTest, TwoPageSpritesAlternateByTheirFrameTimes) {
  Make(31, 0, 0, 0);
  Make(32, 0, 0, 0);
  struct Case {
    int32_t intervalA, intervalB;  // in 10 ms
    uint32_t elapsed;
    bool showsB;
  };
  const Case cases[] = {
      {50, 50, 100, false},
      {50, 50, 600, true},
      {50, 50, 1100, false},
      {0, 50, 100, true},
      {30, 10, 350, true},
      // No frame time at all: the first sprite shows, and the wait goes on.
      {0, 0, 100, false},
  };
  for (const Case& c : cases) {
    SetSpriteAnimeTimeInterval(31, 1, c.intervalA);
    SetSpriteAnimeTimeInterval(32, 1, c.intervalB);
    GetSpriteManager().AnimeClock().SetElapsed(c.elapsed);
    std::vector<bool> seen;
    const uint32_t start = host_.now;
    host_.timeline.clear();
    // After the first pass.
    host_.CallAt(start + 4, [&](InteractionHost&) { seen = {Shown(31), Shown(32)}; });
    host_.At(start + 6, Kind::KeyDown, 1);
    WaitKeyMessage(31, 32);
    host_.held.clear();
    EXPECT_EQ(seen, (std::vector<bool>{!c.showsB, c.showsB}))
        << c.intervalA << " " << c.intervalB << " " << c.elapsed;
    EXPECT_FALSE(Shown(31));
    EXPECT_FALSE(Shown(32));
  }
}

TEST_F(SpriteWaitTest, TheHideKeyHidesTheListUntilAnyKey) {
  Make(30, 0, 0, 0);
  Make(40, 0, 50, 0);
  AddZKeyHideSprite(40);
  std::vector<bool> seen;
  const uint32_t start = host_.now;
  host_.At(start + 5, Kind::KeyDown, 90);
  host_.CallAt(start + 10, [&](InteractionHost&) { seen.push_back(Shown(40)); });
  host_.At(start + 12, Kind::KeyUp, 90);
  host_.CallAt(start + 20, [&](InteractionHost&) { seen.push_back(Shown(40)); });
  host_.At(start + 30, Kind::KeyDown, 13);
  WaitKeyMessage(30, 0);
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
  EXPECT_TRUE(Shown(40));
  EXPECT_FALSE(Shown(30));
  EXPECT_GE(host_.now, start + 30);
}

TEST_F(SpriteWaitTest, ThePageWaitLeavesOnSkipAndOnThePump) {
  Make(30, 0, 0, 0);
  SetShow(30, 1, 0);
  // Ctrl held at the start: nothing is shown.
  host_.held = {17};
  WaitKeyMessage(30, 0);
  EXPECT_FALSE(Shown(30));
  EXPECT_EQ(host_.pumps, 2);
  host_.held.clear();
  // Message skip turned on mid-wait ends the page.
  host_.At(host_.now + 10, Kind::SkipOn);
  WaitKeyMessage(30, 0);
  EXPECT_FALSE(Shown(30));
  host_.skip = false;
  // The pump saying leave ends it at once: the page sprite is left as it was.
  host_.pumps = 0;
  host_.leaveAtPump = 6;
  WaitKeyMessage(30, 0);
  EXPECT_TRUE(Shown(30));
  EXPECT_EQ(host_.pumps, 6);
}

TEST_F(SpriteWaitTest, AClickOnAClickableSpriteEndsTheWait) {
  Make(10, 1, 20, 20);
  Make(11, 1, 60, 20);
  host_.pointerX = host_.pointerY = 25;
  const uint32_t start = host_.now;
  Click(1, start + 5, start + 10);
  EXPECT_EQ(WaitFor(-1).All(), (std::vector<int16_t>{1, 10, 0, 0, 0}));
  EXPECT_EQ(g_sounds, (Sounds{{10, 0}, {10, 1}}));
  EXPECT_EQ(Sprite(10).cgSet.current, 0);

  // Pressed on one, let go on another: no click; the right button let go cancels.
  g_sounds.clear();
  const uint32_t next = host_.now;
  host_.pointerX = host_.pointerY = 25;
  host_.At(next + 5, Kind::KeyDown, 1);
  host_.PointerAt(next + 8, 65, 25);
  host_.At(next + 10, Kind::KeyUp, 1);
  host_.At(next + 20, Kind::KeyDown, 2);
  host_.At(next + 40, Kind::KeyUp, 2);
  int16_t kind = 7, sprite = 7, dragged = 7, target = 7;
  WaitKeySprite(&kind, &sprite, &dragged, &target);
  EXPECT_EQ((std::vector<int16_t>{kind, sprite, dragged, target}),
            (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_GE(host_.now, next + 40);
  EXPECT_EQ(g_sounds, (Sounds{{10, 0}, {11, 0}}));
}

TEST_F(SpriteWaitTest, APickedUpSpriteFollowsThePointerAndGlidesBack) {
  Make(12, 2, 100, 100);
  SetMoveTime(12, 3);  // 30 ms
  host_.pointerX = host_.pointerY = 105;
  std::vector<std::pair<int32_t, int32_t>> places;
  auto record = [&](InteractionHost&) { places.emplace_back(Sprite(12).x, Sprite(12).y); };
  const uint32_t start = host_.now;
  host_.At(start + 5, Kind::KeyDown, 1);
  host_.PointerAt(start + 10, 150, 140);
  host_.CallAt(start + 12, record);
  host_.At(start + 15, Kind::KeyUp, 1);
  host_.CallAt(start + 80, record);
  Click(2, start + 90, start + 95);
  EXPECT_EQ(WaitFor(-1).All(), (std::vector<int16_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(places, (std::vector<std::pair<int32_t, int32_t>>{{145, 135}, {100, 100}}));
  EXPECT_EQ(GetSpriteManager().heldSprite, -1);
  // Onto it, picked up, let go outside every target.
  EXPECT_EQ(g_sounds, (Sounds{{12, 0}, {12, 1}, {12, 2}}));
}

TEST_F(SpriteWaitTest, AType3SpriteStaysWhereItIsLetGo) {
  Make(14, 3, 100, 100);
  host_.pointerX = host_.pointerY = 105;
  const uint32_t start = host_.now;
  host_.At(start + 5, Kind::KeyDown, 1);
  host_.PointerAt(start + 10, 130, 120);
  host_.At(start + 15, Kind::KeyUp, 1);
  Click(2, start + 30, start + 35);
  EXPECT_EQ(WaitFor(-1).All(), (std::vector<int16_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ((std::pair<int32_t, int32_t>{Sprite(14).x, Sprite(14).y}),
            (std::pair<int32_t, int32_t>{125, 115}));
  EXPECT_EQ(GetSpriteManager().heldSprite, -1);
}

TEST_F(SpriteWaitTest, ADropOnATargetFadesTheDraggedSpriteOut) {
  Make(12, 2, 100, 100);
  Make(13, 4, 200, 100);
  host_.pointerX = host_.pointerY = 105;
  const uint32_t start = host_.now;
  host_.At(start + 5, Kind::KeyDown, 1);
  host_.PointerAt(start + 10, 205, 105);
  host_.At(start + 15, Kind::KeyUp, 1);
  EXPECT_EQ(WaitFor(-1).All(), (std::vector<int16_t>{1, 0, 12, 13, 0}));
  EXPECT_EQ(g_sounds, (Sounds{{12, 0}, {12, 1}, {13, 0}, {13, 2}}));
  EXPECT_FALSE(Shown(12));
  // Hidden at the full rate again, so showing it later shows it.
  EXPECT_EQ(Sprite(12).blendRate, 255);
  EXPECT_EQ(Sprite(13).cgSet.current, 0);
  // The dragged sprite held opaque for 255 ms first; it stays the held one.
  EXPECT_GE(host_.now, start + 15 + 255);
  EXPECT_EQ(GetSpriteManager().heldSprite, 12);
}

TEST_F(SpriteWaitTest, TheTimeLimitThePumpAndAPressOutside) {
  Make(10, 1, 20, 20);
  host_.pointerX = host_.pointerY = 25;
  uint32_t start = host_.now;
  EXPECT_EQ(WaitFor(5).All(), (std::vector<int16_t>{1, 0, 0, 0, 1}));
  EXPECT_GE(host_.now, start + 50);
  EXPECT_LT(host_.now, start + 60);

  // A press outside every sprite plays the outside sound; the limit then ends the wait.
  g_sounds.clear();
  host_.pointerX = host_.pointerY = 200;
  start = host_.now;
  Click(1, start + 3, start + 6);
  EXPECT_EQ(WaitFor(2).All(), (std::vector<int16_t>{1, 0, 0, 0, 1}));
  EXPECT_EQ(g_sounds, (Sounds{{-1, -1}}));

  // The pump saying leave: the outputs set at the start, no time-out flag written.
  host_.pumps = 0;
  host_.leaveAtPump = 4;
  EXPECT_EQ(WaitFor(-1).All(), (std::vector<int16_t>{0, 0, 0, 0, 7}));
  EXPECT_EQ(host_.pumps, 4);
}

}  // namespace
}  // namespace classicstagetest
