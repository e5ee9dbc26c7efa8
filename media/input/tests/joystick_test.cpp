// The joystick service against SDL's virtual joysticks: the key table from the stick and the
// buttons, the axis scale, the axes that always read 0, activity with its screen-saver and cursor
// effects, pads seen only at initialisation (or at the first use when the start waits for it), a
// pad that goes away, and no pad at all.
#include "media/input/joystick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "foundation/host_interfaces.h"
#include "media/input/input_engine.h"
#include "media/input/mouse_cursor.h"
#include "platform/input_injection.h"
#include "platform/window.h"

namespace quade {
namespace {

class CountingScreensaver : public IDisableScreensaver {
 public:
  void SetDisableScreensaver(bool disable) override { calls += disable ? 1 : 0; }
  bool IsScreensaverDisabled() override { return calls > 0; }
  int calls = 0;
};

class StillClock : public ITimer {
 public:
  uint32_t GetTime() override { return 50000; }
};

class Joysticks : public ::testing::Test {
 protected:
  // A raw joystick with six axes and 32 buttons, centred.
  std::unique_ptr<platform::VirtualJoypad> AttachRaw() {
    auto pad = platform::VirtualJoypad::Attach(false, 6, 32);
    if (pad) {
      for (int axis = 0; axis < 6; ++axis) pad->SetAxis(axis, 0);
    }
    return pad;
  }
};

TEST_F(Joysticks, KeysAndAxesFollowTheStickAndTheButtons) {
  auto pad = AttachRaw();
  ASSERT_NE(pad, nullptr);
  CJoystick joystick;
  ASSERT_TRUE(joystick.Initialize(nullptr, nullptr));
  ASSERT_EQ(joystick.GetCount(), 1);

  struct Case {
    const char* what;
    int16_t x, y, z, rx, ry, rz;
    int button;  // -1 none
    std::vector<int> keysDown;
    float axes[6];  // GetAxis 0 to 5
  };
  const Case cases[] = {
      {"centred", 0, 0, 0, 0, 0, 0, -1, {}, {0, 0, 0, 0, 0, 0}},
      {"full left", -32768, 0, 0, 0, 0, 0, -1, {1}, {-1.0f, 0, 0, 0, 0, 0}},
      {"full right and down",
       32767,
       32767,
       0,
       0,
       0,
       0,
       -1,
       {2, 4},
       {32767 / 32768.0f, 32767 / 32768.0f, 0, 0, 0, 0}},
      {"up, just past a third", 0, -10924, 0, 0, 0, 0, -1, {3}, {0, -10924 / 32768.0f, 0, 0, 0, 0}},
      {"just inside a third",
       -10922,
       10922,
       0,
       0,
       0,
       0,
       -1,
       {},
       {-10922 / 32768.0f, 10922 / 32768.0f, 0, 0, 0, 0}},
      {"Z and Rz read, Rx and Ry never",
       0,
       0,
       16384,
       -32768,
       32767,
       -16384,
       -1,
       {},
       {0, 0, 0.5f, 0, 0, -0.5f}},
      {"button 0", 0, 0, 0, 0, 0, 0, 0, {5}, {0, 0, 0, 0, 0, 0}},
      {"button 31", 0, 0, 0, 0, 0, 0, 31, {36}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int16_t values[6] = {c.x, c.y, c.z, c.rx, c.ry, c.rz};
    for (int axis = 0; axis < 6; ++axis) ASSERT_TRUE(pad->SetAxis(axis, values[axis]));
    for (int button = 0; button < 32; ++button)
      ASSERT_TRUE(pad->SetButton(button, button == c.button));
    ASSERT_TRUE(joystick.Poll());
    for (int key = -1; key <= 37; ++key) {
      const bool expected =
          std::find(c.keysDown.begin(), c.keysDown.end(), key) != c.keysDown.end();
      EXPECT_EQ(joystick.IsButtonDown(0, key), expected) << "key " << key;
    }
    for (int axis = 0; axis < 6; ++axis) {
      EXPECT_FLOAT_EQ(joystick.GetAxis(0, axis), c.axes[axis]) << "axis " << axis;
    }
    EXPECT_EQ(joystick.GetAxis(0, 6), 0.0f);
    EXPECT_EQ(joystick.GetAxis(0, -1), 0.0f);
    EXPECT_FALSE(joystick.IsButtonDown(1, 5)) << "no second pad";
    EXPECT_EQ(joystick.GetAxis(1, 0), 0.0f);
  }
}

TEST_F(Joysticks, AGameControllerIsReadThroughItsMapping) {
  // Buttons and axes numbered as SDL's controller buttons (A, B, X, Y, back, guide, start, ...)
  // and axes (left X, left Y, right X, right Y, left trigger, right trigger).
  auto pad = platform::VirtualJoypad::Attach(true, 6, 15);
  ASSERT_NE(pad, nullptr);
  for (int axis = 0; axis < 4; ++axis) pad->SetAxis(axis, 0);
  pad->SetAxis(4, -32768);  // the triggers at rest
  pad->SetAxis(5, -32768);
  CJoystick joystick;
  ASSERT_TRUE(joystick.Initialize(nullptr, nullptr));
  ASSERT_EQ(joystick.GetCount(), 1);
  ASSERT_TRUE(pad->SetButton(0, true));   // A: button 0, key 5
  ASSERT_TRUE(pad->SetButton(6, true));   // start: button 7, key 12
  ASSERT_TRUE(pad->SetButton(11, true));  // d-pad up: button 11, key 16
  ASSERT_TRUE(pad->SetAxis(0, -32768));   // left stick left
  ASSERT_TRUE(pad->SetAxis(3, 16384));    // right stick down: Rz
  ASSERT_TRUE(joystick.Poll());
  EXPECT_TRUE(joystick.IsButtonDown(0, 5));
  EXPECT_TRUE(joystick.IsButtonDown(0, 12));
  EXPECT_TRUE(joystick.IsButtonDown(0, 16));
  EXPECT_TRUE(joystick.IsButtonDown(0, 1));
  EXPECT_FALSE(joystick.IsButtonDown(0, 6));
  EXPECT_FALSE(joystick.IsButtonDown(0, 26)) << "left trigger at rest";
  EXPECT_FLOAT_EQ(joystick.GetAxis(0, 0), -1.0f);
  EXPECT_FLOAT_EQ(joystick.GetAxis(0, 5), 0.5f);
}

TEST_F(Joysticks, ActivityKeepsTheScreenSaverAwayAndHidesTheCursorWithKeyHide) {
  auto pad = AttachRaw();
  ASSERT_NE(pad, nullptr);
  CInputTestHook hook;  // the cursor's pointer: over the active window
  hook.MoveCursor(10, 10);
  const int startCount = platform::GetCursorDisplayCount();
  StillClock clock;
  CMouseCursor cursor;
  cursor.SetClock(&clock);
  ASSERT_TRUE(cursor.SetConfig(1, true));
  CountingScreensaver screensaver;
  CJoystick joystick;
  joystick.SetScreensaver(&screensaver);
  joystick.SetMouseCursor(&cursor);
  ASSERT_TRUE(joystick.Initialize(nullptr, nullptr));

  ASSERT_TRUE(pad->SetAxis(2, 3277));  // Z at 0.1
  ASSERT_TRUE(joystick.Poll());
  EXPECT_EQ(screensaver.calls, 0) << "0.1 is no activity";
  EXPECT_TRUE(cursor.IsShown());
  ASSERT_TRUE(pad->SetAxis(2, 9830));  // Z at 0.3: no key, but activity
  ASSERT_TRUE(joystick.Poll());
  EXPECT_EQ(screensaver.calls, 1);
  EXPECT_FALSE(cursor.IsShown()) << "hidden as by a key";
  EXPECT_EQ(platform::GetCursorDisplayCount(), startCount - 1);
  cursor.Release();
  EXPECT_EQ(platform::GetCursorDisplayCount(), startCount);
}

TEST_F(Joysticks, PadsAreThoseAttachedAtInitialisationAndAGoneOneReadsAllUp) {
  CJoystick joystick;
  ASSERT_TRUE(joystick.Initialize(nullptr, nullptr));
  EXPECT_EQ(joystick.GetCount(), 0);
  EXPECT_FALSE(joystick.IsButtonDown(0, 5));
  EXPECT_EQ(joystick.GetAxis(0, 0), 0.0f);
  EXPECT_TRUE(joystick.Poll()) << "a poll without pads is fine";

  auto pad = AttachRaw();
  ASSERT_NE(pad, nullptr);
  ASSERT_TRUE(joystick.Poll());
  EXPECT_EQ(joystick.GetCount(), 0) << "attached later: not seen until the next Initialize";
  ASSERT_TRUE(joystick.Initialize(nullptr, nullptr));
  ASSERT_EQ(joystick.GetCount(), 1);

  ASSERT_TRUE(pad->SetButton(3, true));
  ASSERT_TRUE(pad->SetAxis(0, -32768));
  ASSERT_TRUE(joystick.Poll());
  ASSERT_TRUE(joystick.IsButtonDown(0, 8));
  pad.reset();  // unplugged
  ASSERT_TRUE(joystick.Poll());
  EXPECT_EQ(joystick.GetCount(), 1);
  EXPECT_FALSE(joystick.IsButtonDown(0, 8)) << "a pad that cannot be read has every key up";
  EXPECT_FALSE(joystick.IsButtonDown(0, 1));
  EXPECT_FLOAT_EQ(joystick.GetAxis(0, 0), -1.0f) << "its axes keep their last values";
}

// The window leaves the start to the script's first use: the pads are those attached then, and
// a Destroy before that use cancels the start.
TEST_F(Joysticks, AStartLeftForTheFirstUseOpensThePadsAttachedByThen) {
  struct Case {
    const char* what;
    bool destroyFirst;
    int expectedCount;
  };
  const Case cases[] = {{"first use after an attach", false, 1}, {"destroyed first", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CJoystick joystick;
    joystick.InitializeOnFirstUse(nullptr, nullptr);
    auto pad = AttachRaw();
    ASSERT_NE(pad, nullptr);
    if (c.destroyFirst) joystick.Destroy();
    ASSERT_TRUE(pad->SetButton(0, true));
    ASSERT_TRUE(joystick.Poll());
    ASSERT_EQ(joystick.GetCount(), c.expectedCount);
    EXPECT_EQ(joystick.IsButtonDown(0, 5), c.expectedCount == 1);
  }
}

TEST_F(Joysticks, ReferencesDecideItsLife) {
  auto* joystick = new CJoystick();
  EXPECT_EQ(joystick->AddRef(), 2);
  EXPECT_EQ(joystick->Release(), 1);
  EXPECT_EQ(joystick->Release(), 0);  // deleted: the sanitizer reports a leak otherwise
}

}  // namespace
}  // namespace quade
