// The key groups, the key waits, the skip test and the timers under a scripted timeline: every
// pump moves the fake clock on and applies the key events that are due.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "legacy/classicstage/tests/interaction_fixture.h"
#include "legacy/classicstage/timers.h"

namespace classicstagetest {
namespace {

using classicstage::GetKeyManager;
using Kind = InteractionHost::Kind;

constexpr int32_t kCtrl = 17;
constexpr int32_t kKeyA = 65;

TEST_F(InteractionTest, InitRegistersTheFiveGroups) {
  const auto& groups = GetKeyManager().Groups();
  ASSERT_EQ(groups.size(), 5u);
  std::set<int32_t> any = {1, 2, 4, 8, 9, 13, 16, 17, 27, 45, 46};
  for (int32_t c = 32; c <= 40; ++c) any.insert(c);
  for (int32_t c = 48; c <= 57; ++c) any.insert(c);
  for (int32_t c = 65; c <= 90; ++c) any.insert(c);
  for (int32_t c = 96; c <= 123; ++c) any.insert(c);
  EXPECT_EQ(any.size(), 84u);
  EXPECT_EQ(groups.at(0), any);
  EXPECT_EQ(groups.at(1), (std::set<int32_t>{1, 13}));
  EXPECT_EQ(groups.at(2), (std::set<int32_t>{2, 27, 32, 96}));
  EXPECT_EQ(groups.at(3), (std::set<int32_t>{17}));
  EXPECT_EQ(groups.at(4), (std::set<int32_t>{90}));
  // A second Init changes nothing.
  Init(&host_);
  EXPECT_EQ(GetKeyManager().Groups().at(0).size(), 84u);
}

TEST_F(InteractionTest, GroupProbesStopAtTheFirstHeldCodeInAscendingOrder) {
  auto& keys = GetKeyManager();
  host_.held = {27, 96};
  host_.heldProbes.clear();
  EXPECT_TRUE(keys.IsGroupDown(2));
  EXPECT_EQ(host_.heldProbes, (std::vector<int32_t>{2, 27}));
  // Pressed is the other slot.
  EXPECT_FALSE(keys.IsGroupPressed(2));
  EXPECT_EQ(host_.pressedProbes, (std::vector<int32_t>{2, 27, 32, 96}));
  host_.pressed = {13};
  EXPECT_TRUE(keys.IsGroupPressed(1));
  // A group that does not exist tests false without asking the host.
  host_.heldProbes.clear();
  EXPECT_FALSE(keys.IsGroupDown(9));
  EXPECT_FALSE(keys.IsGroupPressed(-1));
  EXPECT_TRUE(host_.heldProbes.empty());
  host_.calls.clear();
  keys.ForgetPresses();
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"forget0", "forget1"}));
  EXPECT_TRUE(host_.pressed.empty());
}

TEST_F(InteractionTest, TheKeySkipTestAsPixelBlenderUsesIt) {
  classicstage::CKeySkipTest skip;
  host_.KeyDown(200);  // in no group
  EXPECT_FALSE(skip.IsSkipRequested());
  host_.KeyDown(kKeyA);
  EXPECT_TRUE(skip.IsSkipRequested());
  skip.Reset();
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"forget0", "forget1"}));
  // Held but not pressed since the reset: no skip; message skip on: skip.
  EXPECT_FALSE(skip.IsSkipRequested());
  host_.skip = true;
  EXPECT_TRUE(skip.IsSkipRequested());
  classicstage::CNeverSkipTest never;
  host_.KeyDown(kKeyA);
  EXPECT_FALSE(never.IsSkipRequested());
}

// Key waits: a table of timelines and what the wait gives.
struct KeyWaitCase {
  const char* name;
  std::vector<InteractionHost::Event> timeline;
  std::set<int32_t> heldAtStart;
  std::optional<int32_t> time;  // none: WaitKeySimple
  int32_t leaveAtPump;
  int16_t key;
  int16_t timedOut;
};

TEST_F(InteractionTest, KeyWaitsFollowTheirTimelines) {
  const std::vector<KeyWaitCase> cases = {
      {"a key held at entry does not count; the next key does, on release",
       {{600, Kind::KeyUp, kKeyA}, {1500, Kind::KeyDown, 66}, {1600, Kind::KeyUp, 66}},
       {kKeyA}, std::nullopt, 0, 66, 77},
      {"two keys held together give the higher code",
       {{1500, Kind::KeyDown, 70}, {1500, Kind::KeyDown, kKeyA}, {2000, Kind::KeyUp, 70},
        {2000, Kind::KeyUp, kKeyA}},
       {}, std::nullopt, 0, 70, 77},
      {"time 0 ends at the first probe of the press phase",
       {{1300, Kind::KeyDown, kKeyA}}, {}, 0, 0, 0, 1},
      {"a key let go before the limit", {{1400, Kind::KeyDown, 13}, {1900, Kind::KeyUp, 13}},
       {}, 100, 0, 13, 0},
      {"no key within the limit", {}, {}, 10, 0, 0, 1},
      {"time 0xFFFFFFFF waits without a limit",
       {{9000, Kind::KeyDown, 13}, {9600, Kind::KeyUp, 13}}, {}, -1, 0, 13, 0},
      {"a key still held at the limit", {{1300, Kind::KeyDown, 13}}, {}, 10, 0, 0, 1},
      {"the pump says leave in the release phase: nothing written", {}, {kKeyA}, 100, 50, 77,
       77},
      {"the pump says leave while the key is held: nothing written",
       {{1300, Kind::KeyDown, 13}}, {}, std::nullopt, 600, 77, 77},
  };
  // Probes take 1 ms each, so a sweep of the 256 codes lasts 256 ms: a press shorter than that
  // can fall between two probes of its code.
  for (const KeyWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    host_.timeline = c.timeline;
    host_.held = c.heldAtStart;
    host_.now = 1000;
    host_.pumps = 0;
    host_.leaveAtPump = c.leaveAtPump;
    int16_t key = 77, timedOut = 77;
    if (!c.time) {
      WaitKeySimple(&key);
    } else {
      WaitKeySimpleTimeOut(&key, &timedOut, *c.time);
    }
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(timedOut, c.timedOut);
    if (c.leaveAtPump != 0) {
      EXPECT_EQ(host_.pumps, c.leaveAtPump);
    }
  }
}

TEST_F(InteractionTest, KeyWaitsTakeADrawStepWithEveryProbe) {
  host_.timeline = {{1300, Kind::KeyDown, kKeyA}};
  int16_t key = 0, timedOut = 0;
  // Time 0: the release phase's 256 probes and the first of the press phase, each pumped once.
  WaitKeySimpleTimeOut(&key, &timedOut, 0);
  EXPECT_EQ(host_.pumps, 257);
  EXPECT_EQ(draws_, 257);
  EXPECT_EQ(timedOut, 1);
}

TEST_F(InteractionTest, MessageSkipQueries) {
  int16_t out = 7;
  QueryMessageSkip(&out);
  EXPECT_EQ(out, 0);
  host_.held = {kCtrl};
  QueryMessageSkip(&out);
  EXPECT_EQ(out, 1);
  host_.held.clear();
  host_.skip = true;
  QueryMessageSkip(&out);
  EXPECT_EQ(out, 1);

  // WaitMsgSkipKeyUp returns once Ctrl is let go, without drawing.
  host_.skip = false;
  host_.held = {kCtrl};
  host_.timeline = {{1040, Kind::KeyUp, kCtrl}};
  WaitMsgSkipKeyUp();
  EXPECT_EQ(host_.now, 1040u);
  EXPECT_EQ(draws_, 0);
  // ... or when the pump says leave.
  host_.held = {kCtrl};
  host_.pumps = 0;
  host_.leaveAtPump = 5;
  WaitMsgSkipKeyUp();
  EXPECT_EQ(host_.pumps, 5);
}

TEST_F(InteractionTest, TimersReadInTenMillisecondUnitsAndWrapInSixteenBits) {
  int16_t out = 9;
  TimerGet(4, &out);
  EXPECT_EQ(out, 0);  // made now
  host_.now += 12345;
  TimerGet(4, &out);
  EXPECT_EQ(out, 1234);
  TimerSet(1, 500);
  TimerGet(1, &out);
  EXPECT_EQ(out, 500);
  // From 327.68 s on the reading is negative; 655.36 s is a full turn.
  const std::vector<std::pair<int32_t, int16_t>> readings = {
      {32767, 32767}, {32768, -32768}, {65535, -1}, {65536, 0}, {65537, 1}, {-3, -3}};
  for (const auto& [set, read] : readings) {
    TimerSet(-7, set);
    TimerGet(-7, &out);
    EXPECT_EQ(out, read) << set;
  }
}

struct TimedWaitCase {
  const char* name;
  bool timerWait;
  int32_t value;
  int32_t timerReading;  // TimerWait: the timer's reading at the start
  std::vector<InteractionHost::Event> timeline;
  bool skipOn;
  std::set<int32_t> held;
  int32_t leaveAtPump;
  int32_t pumps;
};

TEST_F(InteractionTest, TimedWaitsEndOnTimeSkipOrLeave) {
  // The clock moves 10 ms with each pump.
  const std::vector<TimedWaitCase> cases = {
      {"Wait 0 returns after one pump", false, 0, 0, {}, false, {}, 0, 1},
      {"Wait 10 lasts 100 ms", false, 10, 0, {}, false, {}, 0, 10},
      {"TimerWait at the reading already", true, 30, 30, {}, false, {}, 0, 1},
      {"TimerWait below the reading", true, 5, 30, {}, false, {}, 0, 1},
      {"TimerWait 20 units ahead", true, 50, 30, {}, false, {}, 0, 20},
      {"Ctrl held ends Wait at once", false, 1000, 0, {}, false, {kCtrl}, 0, 1},
      {"Ctrl pressed later ends Wait", false, 1000, 0, {{1050, Kind::KeyDown, kCtrl}}, false, {},
       0, 5},
      {"message skip ends TimerWait", true, 1000, 0, {}, true, {}, 0, 1},
      {"the pump saying leave ends Wait", false, 1000, 0, {}, false, {}, 3, 3},
      {"the pump saying leave at once", true, 1000, 0, {}, false, {}, 1, 1},
  };
  for (const TimedWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    host_.now = 1000;
    host_.stepMs = 10;
    host_.pumps = 0;
    host_.timeline = c.timeline;
    host_.skip = c.skipOn;
    host_.held = c.held;
    host_.leaveAtPump = c.leaveAtPump;
    if (c.timerWait) {
      TimerSet(3, c.timerReading);
      TimerWait(3, c.value);
    } else {
      Wait(c.value);
    }
    EXPECT_EQ(host_.pumps, c.pumps);
  }
  // Neither wait draws.
  EXPECT_EQ(draws_, 0);
}

TEST(ClassicStageBeforeInit, KeyAndTimerExportsAreNeutral) {
  int16_t key = 5, timedOut = 5, skip = 5, timer = 5;
  WaitKeySimple(&key);
  WaitKeySimpleTimeOut(&key, &timedOut, 10);
  QueryMessageSkip(&skip);
  TimerGet(1, &timer);
  Wait(100);
  TimerWait(1, 100);
  WaitMsgSkipKeyUp();
  EXPECT_EQ(std::vector<int16_t>({key, timedOut, skip, timer}), std::vector<int16_t>(4, 0));
}

}  // namespace
}  // namespace classicstagetest
