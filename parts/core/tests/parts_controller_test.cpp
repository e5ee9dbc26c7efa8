// The parts controller over a fake view and component, with keys and the mouse set through the
// input engine's test hook (its platform key-state table): the key repeat timeline, clicks and
// the part's states and sounds, leaving, presses, drags, swipes and their glide, and the clocks
// that saturate.
#include "parts/core/parts_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "media/input/input_engine.h"
#include "parts/core/tests/gui_fakes.h"

namespace {

using partsengine::CKey;
using partsengine::CPartsController;
using partstest::FakeGUIComponent;
using partstest::FakePartsView;
using partstest::SenderNames;
using partstest::Timeline;
using partstest::TimelineObserver;

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

class PartsControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(quade::CreateInputEngine());
    hook = std::make_unique<quade::CInputTestHook>();
    names.Name(&ctrl, "ctrl");
    ctrl.GetSubject().AddObserver(&observer);
  }
  void TearDown() override {
    hook.reset();
    quade::DestroyInputEngine();
  }
  // The timeline since the last call.
  Timeline Take() {
    Timeline out;
    out.swap(log);
    return out;
  }

  std::unique_ptr<quade::CInputTestHook> hook;
  Timeline log;
  partstest::ScopedTimelineSounds sounds{&log};
  SenderNames names;
  TimelineObserver observer{&log, &names};
  FakeGUIComponent component{7};
  FakePartsView view{&log, &component};
  CPartsController ctrl{&view};
};

// ---- keys -------------------------------------------------------------------------------------

TEST(PartsKeyTable, WatchesTheEightyKeysInTableOrder) {
  std::vector<uint32_t> codes(CKey::kCodes, CKey::kCodes + CKey::kKeyCount);
  std::vector<uint32_t> expected = {1, 2, 4, 8, 9, 13, 16, 17, 27, 32};
  for (uint32_t c = 33; c <= 40; ++c) expected.push_back(c);
  expected.push_back(45);
  expected.push_back(46);
  for (uint32_t c = 48; c <= 57; ++c) expected.push_back(c);
  for (uint32_t c = 65; c <= 90; ++c) expected.push_back(c);
  for (uint32_t c = 96; c <= 107; ++c) expected.push_back(c);
  for (uint32_t c = 109; c <= 120; ++c) expected.push_back(c);
  EXPECT_EQ(codes, expected);
}

// Updates every 100 ms: which of pressed / held / repeat / released each key is in.
TEST_F(PartsControllerTest, KeyRepeatTimelineAndASecondKeyRestartingTheDelay) {
  CKey keys(80, 500);
  std::vector<uint32_t> pressed, released, held, repeat;
  struct Step {
    int32_t advance;
    std::vector<std::pair<uint32_t, bool>> set;
    std::vector<uint32_t> pressed, held, repeat, released;
  };
  const uint32_t A = 'A', B = 'B';
  const std::vector<Step> steps = {
      {0, {{A, true}}, {A}, {A}, {A}, {}},  // the press repeats at once
      {100, {}, {}, {A}, {}, {}},
      {100, {}, {}, {A}, {}, {}},
      {100, {}, {}, {A}, {}, {}},
      {100, {}, {}, {A}, {}, {}},
      {100, {}, {}, {A}, {}, {}},                   // 500 ms: not yet more than the delay
      {100, {}, {}, {A}, {A}, {}},                  // 600 > 500: first tick
      {100, {}, {}, {A}, {A}, {}},                  // 100 > 80
      {100, {{B, true}}, {B}, {A, B}, {A, B}, {}},  // B's press restarts the delay for both
      {100, {}, {}, {A, B}, {}, {}},
      {400, {}, {}, {A, B}, {}, {}},      // 500 again: not yet
      {100, {}, {}, {A, B}, {A, B}, {}},  // 600: A and B tick together
      {50, {{A, false}}, {}, {B}, {}, {A}},
      {50, {{B, false}}, {}, {}, {}, {B}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    for (const auto& [key, down] : s.set) hook->SetKey(key, down);
    keys.AdvanceClock(s.advance);
    keys.Update(pressed, released, held, repeat);
    SCOPED_TRACE("update " + std::to_string(i));
    EXPECT_EQ(pressed, s.pressed);
    EXPECT_EQ(held, s.held);
    EXPECT_EQ(repeat, s.repeat);
    EXPECT_EQ(released, s.released);
  }
  // Releasing every key resets the clock and puts the first delay back.
  EXPECT_EQ(keys.GetRepeatClock(), 0);
  EXPECT_EQ(keys.GetThreshold(), 500);
}

// The key table is made at the first poll: the time before it counts toward the first repeat,
// and lifting before any poll releases nothing.
TEST_F(PartsControllerTest, KeyClockCountsTheTimeBeforeTheFirstPoll) {
  hook->SetKey(uint32_t('A'), true);
  ctrl.LiftAllKeys();
  EXPECT_TRUE(Take().empty());
  ctrl.AdvanceTime(300);
  ctrl.AdvanceTime(150);
  EXPECT_EQ(ctrl.GetKeys().GetRepeatClock(), 450);
  ctrl.AdvanceTime(60);
  EXPECT_EQ(ctrl.GetKeys().GetRepeatClock(), 510);
  // The poll is due at once (the threshold starts at 0) and sees the new press.
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"ctrl KeyDown 65", "ctrl KeyHeld 65", "ctrl KeyRepeat 65"}));
}

TEST_F(PartsControllerTest, LiftAllKeysReleasesInTableOrder) {
  hook->MoveCursor(5, 5);  // the left button counts only over the game area
  for (uint32_t key : {112u, uint32_t('Z'), 1u, uint32_t('A')}) hook->SetKey(key, true);
  hook->SetKey(121, true);  // F10 is not watched
  ctrl.UpdateKeys();
  Take();
  ctrl.LiftAllKeys();
  // The left button was lifted away from the part: the clickable part goes back to normal.
  EXPECT_EQ(Take(), (Timeline{"state 1", "ctrl KeyUp 1", "ctrl KeyUp 65", "ctrl KeyUp 90",
                              "ctrl KeyUp 112"}));
  ctrl.LiftAllKeys();
  EXPECT_TRUE(Take().empty()) << "nothing is down any more";
}

TEST_F(PartsControllerTest, UpdateKeysSendsDownHeldRepeatThenUp) {
  hook->SetKey('Q', true);
  hook->SetKey(13, true);
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"ctrl KeyDown 13", "ctrl KeyDown 81", "ctrl KeyHeld 13",
                              "ctrl KeyHeld 81", "ctrl KeyRepeat 13", "ctrl KeyRepeat 81"}));
  hook->SetKey('Q', false);
  ctrl.AdvanceTime(100);
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"ctrl KeyHeld 13", "ctrl KeyUp 81"}));
}

// ---- mouse ------------------------------------------------------------------------------------

TEST_F(PartsControllerTest, LeftClickOverTheClickablePart) {
  hook->MoveCursor(10, 20);
  ctrl.AdvanceTime(40);
  ctrl.UpdateMouse();
  EXPECT_EQ(Take(), (Timeline{"ctrl MouseEnter 10 20", "sound cursor.ogg", "state 2",
                              "ctrl MouseOver 10 20 0", "ctrl MouseMove 10 20"}));
  ctrl.AdvanceTime(30);
  ctrl.UpdateMouse();
  EXPECT_EQ(Take(), (Timeline{"state 2", "ctrl MouseOver 10 20 30"})) << "no move, no enter";

  hook->SetKey(1, true);
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"state 3", "ctrl KeyDown 1", "ctrl KeyHeld 1", "ctrl KeyRepeat 1"}));
  hook->MoveCursor(12, 20);
  ctrl.UpdateMouse();
  EXPECT_EQ(Take(), (Timeline{"state 3", "ctrl MouseOver 12 20 30", "ctrl MouseMove 12 20"}));

  hook->SetKey(1, false);
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"ctrl Click 12 20 1", "state 2", "sound press.ogg", "ctrl KeyUp 1"}));
  EXPECT_TRUE(ctrl.IsClicked());
  EXPECT_FALSE(ctrl.IsLeftHeld());
}

TEST_F(PartsControllerTest, LeavingBeforeTheReleaseGivesNoClick) {
  hook->MoveCursor(10, 20);
  ctrl.UpdateMouse();
  hook->SetKey(1, true);
  ctrl.UpdateKeys();
  Take();
  ctrl.LeaveMouse();
  EXPECT_EQ(Take(), (Timeline{"ctrl MouseLeave 10 20", "state 1"}));
  hook->SetKey(1, false);
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"state 1", "ctrl KeyUp 1"}));
  EXPECT_FALSE(ctrl.IsClicked());
}

TEST_F(PartsControllerTest, RightAndMiddleClicksChangeNoState) {
  for (uint32_t key : {2u, 4u}) {
    SCOPED_TRACE(key);
    const std::string k = std::to_string(key);
    hook->MoveCursor(3, 4);
    ctrl.UpdateMouse();
    hook->SetKey(key, true);
    ctrl.UpdateKeys();
    Take();
    hook->SetKey(key, false);
    ctrl.UpdateKeys();
    EXPECT_EQ(Take(), (Timeline{"ctrl Click 3 4 " + k, "ctrl KeyUp " + k}));
    EXPECT_FALSE(ctrl.IsClicked());
    // Not over the part: the button's repeat and click stay away.
    ctrl.LeaveMouse();
    Take();
    ctrl.OnKeyRepeat(key);
    ctrl.OnKeyUp(key);
    EXPECT_EQ(Take(), (Timeline{"ctrl KeyUp " + k}));
  }
}

TEST_F(PartsControllerTest, ClickRules) {
  // Without the click flag a left button sends only its key events.
  component.clickable = false;
  hook->MoveCursor(1, 1);
  ctrl.UpdateMouse();
  Take();
  ctrl.OnKeyDown(1);
  ctrl.OnKeyUp(1);
  EXPECT_EQ(Take(), (Timeline{"ctrl KeyDown 1", "ctrl KeyUp 1"}));

  // A click needs a valid mouse position, even over the part.
  component.clickable = true;
  ctrl.OnKeyDown(1);
  hook->MoveCursorOutside();
  ctrl.OnKeyUp(1);
  EXPECT_EQ(Take(), (Timeline{"state 3", "ctrl KeyDown 1", "ctrl KeyUp 1"}));
  EXPECT_FALSE(ctrl.IsClicked());
}

TEST_F(PartsControllerTest, NoMousePositionSendsNothing) {
  hook->MoveCursorOutside();
  ctrl.UpdateMouse();
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(ctrl.IsTracking()) << "the part still counts as tracked";
  // The leave goes out at (0, 0) when no position is available.
  ctrl.LeaveMouse();
  EXPECT_EQ(Take(), (Timeline{"ctrl MouseLeave 0 0", "state 1"}));
  // Nothing at all without an input engine.
  hook.reset();
  quade::DestroyInputEngine();
  ctrl.UpdateMouse();
  EXPECT_TRUE(Take().empty());
}

TEST_F(PartsControllerTest, LeaveMouseIsIgnoredDuringAPress) {
  FakeGUIComponent pressed{3};
  FakePartsView pressedView{&log, &pressed};
  CPartsController source{&pressedView};
  hook->MoveCursor(8, 9);
  ctrl.UpdatePress(&source, 8, 9);
  Take();
  ctrl.LeaveMouse();
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(ctrl.IsTracking());
  ctrl.ClearPressActive();
  ctrl.LeaveMouse();
  EXPECT_EQ(Take(), (Timeline{"ctrl MouseLeave 8 9", "state 1"}));
}

TEST_F(PartsControllerTest, SoundsNeedANameAndAnObject) {
  ctrl.PlayOnCursorSound();
  ctrl.PlayKeyDownSound();
  EXPECT_EQ(Take(), (Timeline{"sound cursor.ogg", "sound press.ogg"}));
  // No name: no sound object either.
  partsengine::CLLParts* part = view.GetParts();
  part->SetSoundName("", 2);
  ctrl.PlayOnCursorSound();
  // A name whose sound object could not be made.
  partsengine::SetPartSoundMaker(nullptr);
  part->SetSoundName("lost.ogg", 3);
  ctrl.PlayKeyDownSound();
  EXPECT_TRUE(Take().empty());
  // Without a part nothing plays.
  FakeGUIComponent other{8};
  struct NoPartView final : partsengine::IGUIPartsView {
    FakeGUIComponent* component;
    explicit NoPartView(FakeGUIComponent* c) : component(c) {}
    partsengine::IPartsComponent* GetComponent() override { return component; }
    partsengine::CLLParts* GetParts() override { return nullptr; }
    void SetState(uint32_t) override {}
  } bare(&other);
  CPartsController lone{&bare};
  lone.PlayOnCursorSound();
  lone.PlayKeyDownSound();
  EXPECT_TRUE(Take().empty());
}

// ---- press, drag, position --------------------------------------------------------------------

TEST_F(PartsControllerTest, PressBeginGoesOutOnceWithTheRootNumber) {
  FakeGUIComponent root{3000}, middle{40}, leaf{41};
  middle.parent = &root;
  leaf.parent = &middle;
  FakePartsView leafView{&log, &leaf};
  CPartsController source{&leafView};
  hook->MoveCursor(6, 6);
  ctrl.UpdatePress(&source, 6, 6);
  ctrl.UpdatePress(&source, 7, 8);
  EXPECT_EQ(Take(), (Timeline{"ctrl PressBegin 3000", "ctrl MouseEnter 6 6", "sound cursor.ogg",
                              "state 2", "ctrl MouseOver 6 6 0", "ctrl MouseMove 6 6",
                              "ctrl Press 3000 7 8", "state 2", "ctrl MouseOver 6 6 0"}));
  // A null source sends nothing once the press runs.
  ctrl.UpdatePress(nullptr, 1, 1);
  EXPECT_TRUE(Take().empty());

  // A parent chain that loops back on itself ends the walk instead of hanging it; null has none.
  FakeGUIComponent first{21}, second{22};
  first.parent = &second;
  second.parent = &first;
  const int32_t loopRoot = partsengine::GetRootPartsNumber(&first);
  EXPECT_TRUE(loopRoot == 21 || loopRoot == 22);
  EXPECT_EQ(partsengine::GetRootPartsNumber(nullptr), 0);
}

TEST_F(PartsControllerTest, DragBeginGoesOutOnceAndOnlyForADraggablePart) {
  ctrl.SendDrag(1, 2, 3, 4);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(ctrl.IsDragBeginSent()) << "set in every case";
  ctrl.ClearDragBeginSent();
  component.draggable = true;
  ctrl.SendDrag(1, 2, 3, 4);
  ctrl.SendDrag(1, 2, 5, 6);
  EXPECT_EQ(Take(), (Timeline{"ctrl DragBegin", "ctrl Drag 1 2 3 4", "ctrl Drag 1 2 5 6"}));
}

TEST_F(PartsControllerTest, SetPartsPositionMarksOnlyAChange) {
  component.x = 10;
  component.y = 20;
  ctrl.SetPartsPosition(10, 20);
  EXPECT_EQ(component.changedMarks, 0);
  ctrl.SetPartsPosition(10, 21.5f);
  EXPECT_EQ(component.changedMarks, 1);
  EXPECT_EQ(component.y, 21.5f);
}

// ---- swipe ------------------------------------------------------------------------------------

TEST_F(PartsControllerTest, SwipeReleaseVelocityAndFirstGlideStep) {
  EXPECT_TRUE(ctrl.UpdateSwipe(16, 100, 200, 0, 0, true, true));
  EXPECT_TRUE(ctrl.UpdateSwipe(16, 100, 200, 10, 0, true, false));
  EXPECT_TRUE(ctrl.UpdateSwipe(16, 100, 200, 30, 0, false, true));
  EXPECT_FLOAT_EQ(ctrl.GetVelocityX(), 1.25f);
  EXPECT_FLOAT_EQ(ctrl.GetVelocityY(), 0.0f);
  EXPECT_EQ(ctrl.GetGlideTime(), 0);
  EXPECT_NEAR(CPartsController::GlideDistance(16), 16.598f, 0.001f);
  EXPECT_TRUE(ctrl.UpdateSwipe(16, 100, 200, 999, 999, false, true));
  EXPECT_EQ(Take(), (Timeline{"ctrl SwipeBegin", "ctrl Swipe 100 200 0 0 0",
                              "ctrl Swipe 100 200 30 0 0", "ctrl Swipe 100 200 50 0 1"}));
}

TEST_F(PartsControllerTest, ReleaseVelocityCases) {
  struct Sample {
    int32_t elapsed, x, y;
  };
  struct Case {
    const char* what;
    std::vector<Sample> samples;  // the last one is the release
    float vx, vy;
  };
  const std::vector<Case> cases = {
      {"single sample", {{16, 5, 5}}, 0, 0},
      {"an elapsed-0 pair is skipped", {{16, 0, 0}, {0, 50, 0}, {16, 66, 0}}, 1.0f, 0},
      {"a negative elapsed too", {{16, 0, 0}, {-5, 0, 90}, {10, 0, 100}}, 0, 1.0f},
      {"of equal speeds the later pair wins", {{10, 0, 0}, {10, 10, 0}, {10, 10, 10}}, 0, 1.0f},
      {"only the last five held samples count",
       {{1, 0, 0},
        {1, 1000, 0},
        {10, 1000, 0},
        {10, 1010, 0},
        {10, 1020, 0},
        {10, 1030, 0},
        {10, 1040, 0}},
       1.0f,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPartsController swipe{&view};
    for (size_t i = 0; i < c.samples.size(); ++i) {
      const Sample& s = c.samples[i];
      ASSERT_TRUE(swipe.UpdateSwipe(s.elapsed, 0, 0, s.x, s.y, i + 1 < c.samples.size(), false));
    }
    EXPECT_TRUE(std::isfinite(swipe.GetVelocityX()) && std::isfinite(swipe.GetVelocityY()));
    EXPECT_FLOAT_EQ(swipe.GetVelocityX(), c.vx);
    EXPECT_FLOAT_EQ(swipe.GetVelocityY(), c.vy);
  }
  // A single sample glides nowhere: the first step reports the end.
  CPartsController still{&view};
  still.UpdateSwipe(16, 0, 0, 5, 5, false, false);
  EXPECT_FALSE(still.StepSwipeInertia(16, 0, 0));
}

TEST_F(PartsControllerTest, SwipeModesZeroAndFourNeverBegin) {
  for (int32_t mode : {0, 4}) {
    component.swipeMode = mode;
    EXPECT_FALSE(ctrl.UpdateSwipe(16, 0, 0, 1, 1, true, true)) << mode;
    EXPECT_FALSE(ctrl.IsSwiping());
  }
  EXPECT_TRUE(Take().empty());
  for (int32_t mode : {1, 2, 3}) {
    CPartsController swipe{&view};
    component.swipeMode = mode;
    EXPECT_TRUE(swipe.UpdateSwipe(16, 0, 0, 1, 1, true, false)) << mode;
    EXPECT_TRUE(swipe.IsSwiping());
  }
}

TEST_F(PartsControllerTest, TheGlideEndsWhenItStopsMovingAndEndSwipeResets) {
  ctrl.UpdateSwipe(16, 0, 0, 0, 0, true, false);
  ctrl.UpdateSwipe(16, 0, 0, 20, -40, false, false);
  Take();
  int steps = 0;
  while (ctrl.UpdateSwipe(16, 0, 0, 0, 0, false, false)) {
    ASSERT_LT(++steps, 1000) << "the glide must come to rest";
  }
  const Timeline glide = Take();
  ASSERT_GE(glide.size(), 2u);
  // The last step repeats the position of the one before it: the part stopped moving.
  EXPECT_EQ(glide[glide.size() - 1], glide[glide.size() - 2]);
  ctrl.EndSwipe();
  EXPECT_EQ(Take(), (Timeline{"ctrl SwipeEnd"}));
  EXPECT_FALSE(ctrl.IsSwiping());
  EXPECT_EQ(ctrl.GetGlideTime(), -1);
  EXPECT_TRUE(ctrl.GetSamples().empty());
  ctrl.EndSwipe();
  EXPECT_TRUE(Take().empty()) << "nothing when no swipe runs";
}

// ---- hostile times and positions --------------------------------------------------------------

TEST_F(PartsControllerTest, ClocksAndGlideOffsetsSaturate) {
  ctrl.AdvanceTime(kIntMax);
  ctrl.AdvanceTime(kIntMax);
  EXPECT_EQ(ctrl.GetHoverTime(), kIntMax);
  EXPECT_EQ(ctrl.GetKeys().GetRepeatClock(), kIntMax);
  ctrl.AdvanceTime(kIntMin);
  ctrl.AdvanceTime(kIntMin);
  EXPECT_EQ(ctrl.GetHoverTime(), kIntMin);

  // The fastest possible swipe released at the edge of the range.
  ctrl.UpdateSwipe(1, 0, 0, kIntMin, kIntMin, true, false);
  ctrl.UpdateSwipe(1, 0, 0, kIntMax, kIntMax, false, false);
  Take();
  ctrl.StepSwipeInertia(kIntMax, 0, 0);
  ctrl.StepSwipeInertia(kIntMax, 0, 0);
  EXPECT_EQ(ctrl.GetGlideTime(), kIntMax);
  const std::string edge = std::to_string(kIntMax);
  EXPECT_EQ(Take(), (Timeline{"ctrl Swipe 0 0 " + edge + " " + edge + " 1",
                              "ctrl Swipe 0 0 " + edge + " " + edge + " 1"}));
}

}  // namespace
