// The QuadeInputEngine library as scripts use it: assembled programs call every function by
// number with the input engine bound to the test hook (keys, buttons, the cursor, the wheel,
// activity) and to a counting joystick; then the engine without a host, the function numbers
// past the table, and the profiler hot keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/host_interfaces.h"
#include "media/input/input_engine.h"
#include "media/input/mouse_cursor.h"
#include "platform/window.h"
#include "tests/support/vm_harness.h"
#include "vm/hll.h"
#include "vm/system_calls.h"
#include "vm/tests/saved_builtin_registration.h"

namespace quade {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeRefInt;
using brelvm::kTypeVoid;
using brelvm::testing::VMHarness;
using scriptasm::FunctionBuilder;
using scriptasm::Program;

// Stands in for a real pad service and never deletes itself: refs starts at 1 for the test's own
// reference, so the object can live on the stack. Just one key (pad 1, key 7) and one axis (pad 0,
// axis 5) answer, which makes swapped pad and key arguments show up as a wrong result.
class CountingJoystick : public IJoystick {
 public:
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  bool Poll() override {
    ++polls;
    return true;
  }
  int32_t GetCount() override { return 2; }
  bool IsButtonDown(int32_t pad, int32_t key) override { return pad == 1 && key == 7; }
  float GetAxis(int32_t pad, int32_t axis) override { return pad == 0 && axis == 5 ? -0.5f : 0.0f; }
  int32_t refs = 1;
  int polls = 0;
};

// HideForScript compares the clock with lastInputHideTime_, which starts at 0. Here 5000 - 0
// passes the 1000 ms interval; without a clock the difference would be 0 and the request would be
// dropped.
class LateClock : public ITimer {
 public:
  uint32_t GetTime() override { return 5000; }
};

// Declares the whole table in order: scripts bind by position.
void Declare(Program& p) {
  // Two parameter shapes cover the two-argument functions: refs for results written back to the
  // script's variables, ints for plain values.
  const std::vector<scriptasm::LibraryParameter> refs = {{"a", kTypeRefInt}, {"b", kTypeRefInt}};
  const std::vector<scriptasm::LibraryParameter> ints = {{"a", kTypeInt}, {"b", kTypeInt}};
  // The position in this chain is the function's number, from 0 for GetMousePos to 11 for
  // GetJoypadAxis. An entry inserted in the middle would shift every later one, and the test of
  // numbers past the table counts on 12 being the first free number.
  p.Library("QuadeInputEngine")
      .Function("GetMousePos", kTypeBool, refs)
      .Function("SetMousePos", kTypeBool, ints)
      .Function("SetHideMouseCursor", kTypeBool, {{"hide", kTypeBool}})
      .Function("IsHideMouseCursor", kTypeBool)
      .Function("HideCursorForScript", kTypeVoid)
      .Function("ClearMouseWheel", kTypeVoid)
      .Function("GetMouseWheel", kTypeVoid, refs)
      .Function("IsKeyDown", kTypeBool, {{"key", kTypeInt}})
      .Function("ClearJoypadCache", kTypeVoid)
      .Function("GetNumofJoypad", kTypeInt)
      .Function("IsJoypadKeyDown", kTypeBool, ints)
      .Function("GetJoypadAxis", kTypeFloat, ints);
}

class InputLibrary : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs without an engine.
  void SetUp() override {
    ASSERT_TRUE(RegisterQuadeInputEngineLibrary());
    ASSERT_TRUE(CreateInputEngine());
  }
  // The joypad test has already destroyed the engine by the time this runs, so DestroyInputEngine
  // has to accept a second call.
  void TearDown() override { DestroyInputEngine(); }

  // Runs main with `body`; globals g0..g9 (int) and f0..f3 (float) start at -99.
  void Run(VMHarness& h, const std::function<void(FunctionBuilder&)>& body) {
    Program p;
    Declare(p);
    // None of the expected answers is -99, so a global that still holds it was not written.
    for (int i = 0; i < 10; ++i) p.Global("g" + std::to_string(i), kTypeInt).Init(-99);
    // The floats get no Init, so a test that must tell a written 0 from an untouched global
    // assigns another value first.
    for (int i = 0; i < 4; ++i) p.Global("f" + std::to_string(i), kTypeFloat);
    FunctionBuilder& f = p.Function("main", kTypeInt);
    body(f);
    f.Emit("PUSH", 0).Emit("RETURN");
    // ASSERT_TRUE returns from Run alone. The calling test goes on and fails again at its own
    // expectations.
    ASSERT_TRUE(h.Run(p));
  }
  static void Call(FunctionBuilder& f, const char* function) {
    f.Emit("CALLHLL", "QuadeInputEngine", function);
  }
  // g<n> = IsKeyDown(key)
  static void KeyInto(FunctionBuilder& f, int n, int32_t key) {
    // The target goes on the stack before the argument, so that after the call it lies under the
    // result, as ASSIGN needs. POP then drops the value ASSIGN leaves.
    f.PushGlobal("g" + std::to_string(n)).Emit("PUSH", key);
    Call(f, "IsKeyDown");
    f.Emit("ASSIGN").Emit("POP");
  }
  // The IsKeyDown answers of a script for these keys.
  std::vector<int32_t> Keys(const std::vector<int32_t>& keys) {
    // At most ten keys fit in one call, because Run declares only g0 to g9.
    VMHarness h;
    Run(h, [&](FunctionBuilder& f) {
      for (size_t i = 0; i < keys.size(); ++i) KeyInto(f, int(i), keys[i]);
    });
    std::vector<int32_t> out;
    for (size_t i = 0; i < keys.size(); ++i) out.push_back(h.Int("g" + std::to_string(i)));
    return out;
  }

  // As a member it is constructed before SetUp registers the library and destroyed after TearDown,
  // so it encloses everything the fixture does to the registration.
  brelvm::testing::SavedBuiltinRegistration saved_{"QuadeInputEngine"};
};

TEST_F(InputLibrary, KeysCountWhileHeldInTheActiveWindowExceptF10ToF24) {
  CInputTestHook hook;
  for (uint32_t key : {65u, 120u, 121u, 135u, 136u}) hook.SetKey(key, true);
  // 120 and 136 are the neighbours of the excluded range 121 to 135, and 121 and 135 its two ends.
  // All four are held, 66 is not, and -1 is no key at all.
  EXPECT_EQ(Keys({65, 66, 120, 121, 135, 136, -1}), (std::vector<int32_t>{1, 0, 1, 0, 0, 1, 0}));
  EXPECT_TRUE(platform::GetKeyState(121) & 0x8000) << "F10 is held, all the same";
  // The keys stay held in the hook, so the zeros below come from the window's state alone.
  hook.SetActive(false);
  EXPECT_EQ(Keys({65, 120, 136}), (std::vector<int32_t>{0, 0, 0})) << "another window active";
}

TEST_F(InputLibrary, MouseButtonsCountOnlyOverTheGameArea) {
  CInputTestHook hook;
  for (uint32_t button : {1u, 2u, 4u}) hook.SetKey(button, true);
  // The buttons stay held while the pointer moves out and back in, so its position is the only
  // thing that changes between the two checks.
  hook.MoveCursorOutside();
  EXPECT_EQ(Keys({1, 2, 4}), (std::vector<int32_t>{0, 0, 0}));
  hook.MoveCursor(10, 20);
  EXPECT_EQ(Keys({1, 2, 4, 3}), (std::vector<int32_t>{1, 1, 1, 0}));
}

TEST_F(InputLibrary, CursorWheelAndHiding) {
  CInputTestHook hook;
  hook.MoveCursor(300, 200);
  hook.TurnWheel(2, 1);
  LateClock clock;  // past the first second, when key and script hiding may start
  GetMouseCursor()->SetClock(&clock);
  ASSERT_TRUE(GetMouseCursor()->SetConfig(2, true));
  // The display count belongs to the platform, not to this test, so later checks compare against
  // its value here instead of a fixed number.
  const int startCount = platform::GetCursorDisplayCount();
  {
    VMHarness h;
    Run(h, [&](FunctionBuilder& f) {
      // g0 = GetMousePos(g1, g2)
      f.PushGlobal("g0").PushGlobal("g1").PushGlobal("g2");
      Call(f, "GetMousePos");
      f.Emit("ASSIGN").Emit("POP");
      // g3 = SetMousePos(5, 6), then GetMousePos(g4, g5)
      f.PushGlobal("g3").Emit("PUSH", 5).Emit("PUSH", 6);
      Call(f, "SetMousePos");
      f.Emit("ASSIGN").Emit("POP");
      f.PushGlobal("g4").PushGlobal("g5");
      Call(f, "GetMousePos");
      f.Emit("POP");
      // GetMouseWheel(g6, g7), ClearMouseWheel, GetMouseWheel(g8, g9)
      f.PushGlobal("g6").PushGlobal("g7");
      // GetMouseWheel is void and writes through its two references, so nothing is popped after
      // it, unlike after GetMousePos.
      Call(f, "GetMouseWheel");
      Call(f, "ClearMouseWheel");
      f.PushGlobal("g8").PushGlobal("g9");
      Call(f, "GetMouseWheel");
    });
    EXPECT_EQ(h.Int("g0"), 1);
    EXPECT_EQ(h.Int("g1"), 300);
    EXPECT_EQ(h.Int("g2"), 200);
    EXPECT_EQ(h.Int("g3"), 1);
    EXPECT_EQ(h.Int("g4"), 5);
    EXPECT_EQ(h.Int("g5"), 6);
    EXPECT_EQ(h.Int("g6"), 2) << "two notches forward";
    EXPECT_EQ(h.Int("g7"), 1) << "one back";
    EXPECT_EQ(h.Int("g8"), 0);
    EXPECT_EQ(h.Int("g9"), 0);
  }

  VMHarness hiding;
  Run(hiding, [&](FunctionBuilder& f) {
    // g0 = SetHideMouseCursor(true); g1 = IsHideMouseCursor(); HideCursorForScript();
    // g2 = SetHideMouseCursor(false); g3 = IsHideMouseCursor()
    f.PushGlobal("g0").Emit("PUSH", 1);
    Call(f, "SetHideMouseCursor");
    f.Emit("ASSIGN").Emit("POP");
    f.PushGlobal("g1");
    Call(f, "IsHideMouseCursor");
    f.Emit("ASSIGN").Emit("POP");
    f.PushGlobal("g2").Emit("PUSH", 0);
    Call(f, "SetHideMouseCursor");
    f.Emit("ASSIGN").Emit("POP");
    // Called once the game's hiding is over. CMouseCursor::SetHiddenByGame(false) shows the cursor
    // unless the key or idle flag is set, and does not look at hiddenByScript_, so the opposite
    // order would leave the cursor visible.
    Call(f, "HideCursorForScript");
    f.PushGlobal("g3");
    Call(f, "IsHideMouseCursor");
    f.Emit("ASSIGN").Emit("POP");
  });
  EXPECT_EQ(hiding.Int("g0"), 1);
  EXPECT_EQ(hiding.Int("g1"), 1);
  EXPECT_EQ(hiding.Int("g2"), 1);
  EXPECT_EQ(hiding.Int("g3"), 0);
  CMouseCursor* cursor = GetMouseCursor();
  EXPECT_TRUE(cursor->IsHiddenByScript()) << "the script asked, with script hide on";
  EXPECT_FALSE(cursor->IsShown());
  // The game's hide takes the count to -1, its end back to 0 and the script's hide to -1 again.
  // The shown_ flag keeps it from going lower.
  EXPECT_EQ(platform::GetCursorDisplayCount(), startCount - 1);
  cursor->Release();
  // The clock is a local of this test, so the cursor must let go of it before the test returns.
  cursor->SetClock(nullptr);
  EXPECT_EQ(platform::GetCursorDisplayCount(), startCount);
}

TEST_F(InputLibrary, JoypadsArePolledOnceBetweenTwoCacheClears) {
  // Declared outside the hook's block because the engine may keep its reference until
  // DestroyInputEngine below; the joystick has to outlive both.
  CountingJoystick joystick;
  {
    CInputTestHook hook;
    hook.SetJoystick(&joystick);
    VMHarness h;
    Run(h, [&](FunctionBuilder& f) {
      f.PushGlobal("g0");
      Call(f, "GetNumofJoypad");
      f.Emit("ASSIGN").Emit("POP");
      const auto keyInto = [&](int n, int pad, int key) {
        f.PushGlobal("g" + std::to_string(n)).Emit("PUSH", pad).Emit("PUSH", key);
        Call(f, "IsJoypadKeyDown");
        f.Emit("ASSIGN").Emit("POP");
      };
      keyInto(1, 1, 7);
      keyInto(2, 0, 7);
      f.PushGlobal("f0").Emit("PUSH", 0).Emit("PUSH", 5);
      Call(f, "GetJoypadAxis");
      f.Emit("F_ASSIGN").Emit("POP");
      // Three key and axis reads come before this call and two after it. Each group shares one
      // poll, which gives 2; a poll for each read would give 5.
      Call(f, "ClearJoypadCache");
      keyInto(3, 1, 7);
      f.PushGlobal("f1").Emit("PUSH", 0).Emit("PUSH", 5);
      Call(f, "GetJoypadAxis");
      f.Emit("F_ASSIGN").Emit("POP");
    });
    EXPECT_EQ(h.Int("g0"), 2);
    EXPECT_EQ(h.Int("g1"), 1);
    EXPECT_EQ(h.Int("g2"), 0);
    EXPECT_EQ(h.Int("g3"), 1);
    EXPECT_EQ(h.Float("f0"), -0.5f);
    EXPECT_EQ(h.Float("f1"), -0.5f);
    EXPECT_EQ(joystick.polls, 2) << "once before and once after ClearJoypadCache";
  }
  DestroyInputEngine();
  EXPECT_EQ(joystick.refs, 1) << "the engine gave its reference back";
}

TEST_F(InputLibrary, WithoutAHostEveryFunctionAnswersFalseOrZero) {
  // The harness's main system has no game window to offer.
  VMHarness h;
  Run(h, [&](FunctionBuilder& f) {
    f.PushGlobal("g0").PushGlobal("g1").PushGlobal("g2");
    Call(f, "GetMousePos");
    f.Emit("ASSIGN").Emit("POP");
    f.PushGlobal("g3").PushGlobal("g4");
    Call(f, "GetMouseWheel");
    f.PushGlobal("g5");
    Call(f, "GetNumofJoypad");
    f.Emit("ASSIGN").Emit("POP");
    KeyInto(f, 6, 65);
    f.PushGlobal("g7").Emit("PUSH", 1).Emit("PUSH", 1);
    Call(f, "SetMousePos");
    f.Emit("ASSIGN").Emit("POP");
    // Gives f0 a value other than 0, so the 0.0 expected at the end proves that GetJoypadAxis's
    // answer was stored.
    f.PushGlobal("f0").Emit("F_PUSH", 3.0f).Emit("F_ASSIGN").Emit("POP");
    f.PushGlobal("f0").Emit("PUSH", 0).Emit("PUSH", 0);
    Call(f, "GetJoypadAxis");
    f.Emit("F_ASSIGN").Emit("POP");
  });
  EXPECT_EQ(h.Int("g0"), 0);
  EXPECT_EQ(h.Int("g1"), -99) << "left unwritten";
  // Here the references are written even without a host: -99 becomes 0, while a failed GetMousePos
  // leaves its own alone.
  EXPECT_EQ(h.Int("g3"), 0);
  EXPECT_EQ(h.Int("g4"), 0);
  EXPECT_EQ(h.Int("g5"), 0);
  EXPECT_EQ(h.Int("g6"), 0);
  EXPECT_EQ(h.Int("g7"), 0);
  EXPECT_EQ(h.Float("f0"), 0.0f);
  EXPECT_FALSE(GetInputEngine()->IsBound()) << "binding is tried again next time";
}

TEST_F(InputLibrary, NumbersPastTheTableFailAndTouchNothing) {
  // The table ends at 11, so 12 and 13 lie just past it and -1 lies before it.
  for (int32_t function : {12, 13, -1}) {
    uint64_t args[4] = {};
    // A pattern that a stored 0, false or 1 would change, so even a harmless-looking write to the
    // result is noticed.
    uint64_t result = 0x5A5A5A5A5A5A5A5Aull;
    EXPECT_FALSE(QuadeInputEngine_Dispatch(function, args, &result)) << function;
    EXPECT_EQ(result, 0x5A5A5A5A5A5A5A5Aull);
  }
}

TEST_F(InputLibrary, TheProfilerRunsWhileBothHotKeysAreHeldInTheActiveWindow) {
  CInputTestHook hook;
  // The truth table first: both keys, and the window active.
  struct Case {
    bool ba, bb, active, held;
  };
  for (const Case& c : {Case{true, true, true, true}, Case{true, false, true, false},
                        Case{false, true, true, false}, Case{true, true, false, false}}) {
    // Each case sets both keys and the window state, so none depends on what the one before it
    // left.
    hook.SetKey(0xBA, c.ba);
    hook.SetKey(0xBB, c.bb);
    hook.SetActive(c.active);
    EXPECT_EQ(ProfilerHotKeysHeld(), c.held) << c.ba << c.bb << c.active;
  }
  // The last case left the window inactive, which would make the hot keys read as not held in the
  // run below.
  hook.SetActive(true);

  // Then a debug-mode run: the keys held for two pumps, released at the third.
  static CInputTestHook* keys = nullptr;
  // The callbacks below capture nothing, so they reach the test's locals through static pointers.
  static brelvm::testing::FakeMainSystem* host = nullptr;
  static int pumps = 0;
  keys = &hook;
  // A static's initialiser runs only once in the process, so a repeated run of this test needs the
  // count cleared here.
  pumps = 0;
  hook.SetKey(0xBA, true);
  hook.SetKey(0xBB, true);
  brelvm::SetProfilerHotKeysTest([]() {
    // Main pumps three times and the count goes up once for each. Calls 1 and 2 find both keys
    // held; call 3 lets go of one before asking, so it already answers false.
    if (++pumps == 3) {
      keys->SetKey(0xBB, false);
      host->pumpResult = false;
    }
    return ProfilerHotKeysHeld();
  });
  Program p;
  Declare(p);
  FunctionBuilder& f = p.Function("main", kTypeInt);
  for (int i = 0; i < 3; ++i) {
    f.Emit("CALLSYS", "system.PumpMessages");
    f.Emit("CALLFUNC", "probe");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  p.Function("probe", kTypeVoid).Emit("RETURN");
  VMHarness h;
  h.host().debugMode = true;
  ASSERT_TRUE(h.Load(p));
  h.host().pumpResult = true;
  // Has to be set before RunLoaded, because the callback dereferences host at its third call.
  host = &h.host();
  std::vector<std::string> report;
  static std::vector<std::string>* sink = nullptr;
  sink = &report;
  h.vm().Profiler().SetOutput([](const std::string& text) { sink->push_back(text); });
  h.RunLoaded();
  // The test's callback reads hook and h through the statics, so it must be replaced before those
  // locals are destroyed.
  CreateInputEngine();  // puts the engine's own hot-key test back
  EXPECT_EQ(pumps, 3);
  EXPECT_FALSE(h.vm().IsProfiling()) << "released keys stop what the keys started";
  EXPECT_FALSE(report.empty()) << "the profile was reported when it stopped";
}

}  // namespace
}  // namespace quade
