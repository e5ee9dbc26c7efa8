// The game window and the input engine together, driven by real SDL events injected and pumped
// through the window: assembled scripts read the keys, the mouse buttons, the window's activity
// and the wheel through QuadeInputEngine; the cursor policy follows the window's key, mouse and
// menu messages, loads and saves its setting with the window, and is let go at a reset; the
// joystick service is made and emptied with the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/main_window.h"
#include "host/tests/input_window_owner.h"
#include "image/canvas_maker.h"
#include "media/input/input_engine.h"
#include "media/input/joystick.h"
#include "media/input/mouse_cursor.h"
#include "platform/input_injection.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "tests/support/vm_harness.h"
#include "vm/tests/saved_builtin_registration.h"

namespace {

using namespace platform;
using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeRefInt;
using brelvm::kTypeVoid;
using brelvm::testing::VMHarness;
using scriptasm::FunctionBuilder;
using scriptasm::Program;
using tarn::CMainWindow;

using InputOwner = testsupport::InputWindowOwner;

class InputWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    MSG stale;
    while (PeekMessage(&stale, true)) {
    }
    ASSERT_TRUE(quade::RegisterQuadeInputEngineLibrary());
    saveFolder = save.engine() + "\\";
    canvasmaker::CreateCanvasMaker();
    window = std::make_unique<CMainWindow>(&owner);
    owner.window = window.get();
    ASSERT_TRUE(window->Create(nullptr, 1024, 768, "Demo", saveFolder));
    hwnd = window->GetHWND();
    ASSERT_TRUE(InjectFocus(hwnd, true));
    Drain();
    ASSERT_TRUE(window->IsActive());
  }
  void TearDown() override {
    quade::DestroyInputEngine();
    owner.window = nullptr;
    window.reset();
    canvasmaker::DestroyCanvasMaker();
    MSG msg;
    while (PeekMessage(&msg, true)) {
    }
  }

  // Takes and dispatches a few messages by hand: while the menu bar is open it asks for a new
  // frame after every frame, so the window's own pump would not come back.
  void PumpSome(int count) {
    for (int i = 0; i < count; ++i) {
      MSG msg;
      if (!PeekMessage(&msg, true)) break;
      if (msg.message != WM_PAINT) DispatchMessage(msg);
    }
  }
  void Drain() {
    for (int i = 0; i < 50 && window->PeekMessages(); ++i) {
      MSG msg;
      if (!PeekMessage(&msg, false)) break;
    }
  }

  // Runs a script against the window: the input engine is made fresh and binds to the owner.
  void RunScript(VMHarness& h, const std::function<void(FunctionBuilder&)>& body) {
    mainsystem::RegisterEntry() = &owner;
    quade::CreateInputEngine();
    Program p;
    const std::vector<scriptasm::LibraryParameter> refs = {{"a", kTypeRefInt}, {"b", kTypeRefInt}};
    p.Library("QuadeInputEngine")
        .Function("GetMousePos", kTypeBool, refs)
        .Function("SetMousePos", kTypeBool, {{"x", kTypeInt}, {"y", kTypeInt}})
        .Function("SetHideMouseCursor", kTypeBool, {{"hide", kTypeBool}})
        .Function("IsHideMouseCursor", kTypeBool)
        .Function("HideCursorForScript", kTypeVoid)
        .Function("ClearMouseWheel", kTypeVoid)
        .Function("GetMouseWheel", kTypeVoid, refs)
        .Function("IsKeyDown", kTypeBool, {{"key", kTypeInt}});
    for (int i = 0; i < 8; ++i) p.Global("g" + std::to_string(i), kTypeInt).Init(-99);
    FunctionBuilder& f = p.Function("main", kTypeInt);
    body(f);
    f.Emit("PUSH", 0).Emit("RETURN");
    ASSERT_TRUE(h.Run(p));
    quade::DestroyInputEngine();
  }
  // IsKeyDown for each key, as a script sees it now.
  std::vector<int32_t> Keys(const std::vector<int32_t>& keys) {
    VMHarness h;
    RunScript(h, [&](FunctionBuilder& f) {
      for (size_t i = 0; i < keys.size(); ++i) {
        f.PushGlobal("g" + std::to_string(i)).Emit("PUSH", keys[i]);
        f.Emit("CALLHLL", "QuadeInputEngine", "IsKeyDown");
        f.Emit("ASSIGN").Emit("POP");
      }
    });
    std::vector<int32_t> out;
    for (size_t i = 0; i < keys.size(); ++i) out.push_back(h.Int("g" + std::to_string(i)));
    return out;
  }

  testsupport::TempDir save;
  std::string saveFolder;
  InputOwner owner;
  std::unique_ptr<CMainWindow> window;
  HWND hwnd = nullptr;
  brelvm::testing::SavedBuiltinRegistration saved_{"QuadeInputEngine"};
};

TEST_F(InputWiring, InjectedKeysAndButtonsReachTheScript) {
  ASSERT_TRUE(InjectMouseMove(hwnd, 200, 100));
  ASSERT_TRUE(InjectKey(hwnd, 'A', true));
  // F10 alone opens the menu bar; with Shift held it is a key like the others.
  ASSERT_TRUE(InjectKey(hwnd, VK_SHIFT, true));
  ASSERT_TRUE(InjectKey(hwnd, VK_F10, true));
  ASSERT_TRUE(InjectMouseButton(hwnd, 1, true, 200, 100));
  Drain();
  ASSERT_TRUE(GetKeyState(VK_F10) & 0x8000) << "F10 is held";
  EXPECT_EQ(Keys({'A', 'B', VK_SHIFT, VK_F10, 1, 2}), (std::vector<int32_t>{1, 0, 1, 0, 1, 0}));

  // The player switches away and back with the button still held, and the pointer is outside:
  // the button does not count until the pointer is over the game again.
  ASSERT_TRUE(InjectFocus(hwnd, false));
  Drain();
  EXPECT_EQ(Keys({'A', VK_SHIFT, 1}), (std::vector<int32_t>{0, 0, 0}))
      << "nothing counts while another window is active";
  ASSERT_TRUE(InjectFocus(hwnd, true));
  ASSERT_TRUE(InjectMouseLeave(hwnd));
  Drain();
  EXPECT_EQ(Keys({'A', 1}), (std::vector<int32_t>{1, 0}));
  ASSERT_TRUE(InjectMouseMove(hwnd, 30, 40));
  Drain();
  EXPECT_EQ(Keys({1}), (std::vector<int32_t>{1}));

  ASSERT_TRUE(InjectMouseButton(hwnd, 1, false, 30, 40));
  for (uint32_t key : {uint32_t('A'), uint32_t(VK_F10), uint32_t(VK_SHIFT)}) {
    ASSERT_TRUE(InjectKey(hwnd, key, false));
  }
  Drain();
  EXPECT_EQ(Keys({'A', VK_SHIFT, 1}), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(InputWiring, WheelNotchesAndTheCursorPositionReachTheScript) {
  ASSERT_TRUE(InjectMouseMove(hwnd, 64, 32));
  ASSERT_TRUE(InjectMouseWheel(hwnd, 1.0f));
  ASSERT_TRUE(InjectMouseWheel(hwnd, 1.0f));
  ASSERT_TRUE(InjectMouseWheel(hwnd, -1.0f));
  Drain();
  VMHarness h;
  RunScript(h, [&](FunctionBuilder& f) {
    f.PushGlobal("g0").PushGlobal("g1");
    f.Emit("CALLHLL", "QuadeInputEngine", "GetMouseWheel");
    f.Emit("CALLHLL", "QuadeInputEngine", "ClearMouseWheel");
    f.PushGlobal("g2").PushGlobal("g3");
    f.Emit("CALLHLL", "QuadeInputEngine", "GetMouseWheel");
    f.PushGlobal("g4").PushGlobal("g5").PushGlobal("g6");
    f.Emit("CALLHLL", "QuadeInputEngine", "GetMousePos");
    f.Emit("ASSIGN").Emit("POP");
    // The cursor moved by the script is where the next read finds it.
    f.PushGlobal("g7").Emit("PUSH", 700).Emit("PUSH", 500);
    f.Emit("CALLHLL", "QuadeInputEngine", "SetMousePos");
    f.Emit("ASSIGN").Emit("POP");
    f.PushGlobal("g5").PushGlobal("g6");
    f.Emit("CALLHLL", "QuadeInputEngine", "GetMousePos");
    f.Emit("POP");
  });
  EXPECT_EQ(h.Int("g0"), 2);
  EXPECT_EQ(h.Int("g1"), 1);
  EXPECT_EQ(h.Int("g2"), 0);
  EXPECT_EQ(h.Int("g3"), 0);
  EXPECT_EQ(h.Int("g4"), 1) << "the pointer at (64, 32) is over the game";
  EXPECT_EQ(h.Int("g7"), 1);
  EXPECT_EQ(h.Int("g5"), 700);
  EXPECT_EQ(h.Int("g6"), 500);
}

TEST_F(InputWiring, TheCursorPolicyFollowsTheWindowAndItsSettingGoesWithIt) {
  // The player's setting from an earlier run: key hide on.
  quade::CMouseCursor earlier;
  earlier.SetConfig(1, true);
  std::filesystem::create_directories(save.host());
  ASSERT_TRUE(earlier.SaveSetting(saveFolder));
  const int startCount = GetCursorDisplayCount();

  mainsystem::CreateRegistry();
  mainsystem::RegisterEntry() = &owner;
  quade::CreateInputEngine();
  ASSERT_TRUE(window->AttachMouseCursor());
  quade::CMouseCursor* cursor = window->MouseCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(window->Joystick()->GetMouseCursor(), cursor);
  uint32_t value = 0;
  ASSERT_TRUE(window->MouseCursorConfigFace()->GetConfig(1, &value));
  EXPECT_EQ(value, 1u) << "loaded from the save folder";

  ASSERT_TRUE(InjectMouseMove(hwnd, 500, 300));
  Drain();
  // Mouse-button codes are no key input; a key inside the client area is.
  SendMessage(hwnd, WM_KEYDOWN, VK_LBUTTON, 0);
  SendMessage(hwnd, WM_KEYDOWN, VK_RBUTTON, 0);
  SendMessage(hwnd, WM_KEYDOWN, VK_MBUTTON, 0);
  EXPECT_TRUE(cursor->IsShown());
  // A key while the pointer is elsewhere does not hide it either.
  ASSERT_TRUE(InjectMouseLeave(hwnd));
  ASSERT_TRUE(InjectKey(hwnd, 'Y', true));
  ASSERT_TRUE(InjectKey(hwnd, 'Y', false));
  Drain();
  EXPECT_TRUE(cursor->IsShown());
  ASSERT_TRUE(InjectMouseMove(hwnd, 500, 300));
  Drain();
  ASSERT_TRUE(InjectKey(hwnd, 'Z', true));
  ASSERT_TRUE(InjectKey(hwnd, 'Z', false));
  Drain();
  EXPECT_FALSE(cursor->IsShown()) << "hidden by the key";
  EXPECT_EQ(GetCursorDisplayCount(), startCount - 1);
  ASSERT_TRUE(InjectMouseMove(hwnd, 501, 300));
  Drain();
  EXPECT_TRUE(cursor->IsShown()) << "the mouse moved";

  // Idle hiding comes with the window's timer.
  ASSERT_TRUE(window->MouseCursorConfigFace()->SetConfig(0, 1));
  owner.clock.now += 3000;
  SendMessage(hwnd, WM_TIMER, 1, 0);
  EXPECT_FALSE(cursor->IsShown()) << "at rest for the idle delay";
  ASSERT_TRUE(InjectMouseMove(hwnd, 500, 301));
  Drain();
  EXPECT_TRUE(cursor->IsShown());
  ASSERT_TRUE(window->MouseCursorConfigFace()->SetConfig(0, 0));

  // The menu bar opening and closing.
  window->HideMouseCursorFace()->SetHiddenByGame(true);
  EXPECT_FALSE(cursor->IsShown());
  ASSERT_TRUE(InjectKey(hwnd, VK_F10, true));
  PumpSome(5);
  ASSERT_TRUE(IsMenuOverlayOpen(hwnd));
  EXPECT_TRUE(cursor->IsMenuOpen());
  EXPECT_TRUE(cursor->IsShown()) << "an open menu shows the cursor";
  ASSERT_TRUE(InjectKey(hwnd, VK_ESCAPE, true));
  PumpSome(5);
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd));
  EXPECT_FALSE(cursor->IsMenuOpen());
  EXPECT_FALSE(cursor->IsShown()) << "the game's hiding again";

  // A reset saves the setting, shows the cursor the game hid and lets the object go.
  window->MouseCursorConfigFace()->SetConfig(2, 1);
  window->OnReset();
  EXPECT_EQ(window->MouseCursor(), nullptr);
  EXPECT_EQ(window->Joystick()->GetMouseCursor(), nullptr);
  EXPECT_EQ(GetCursorDisplayCount(), startCount);
  EXPECT_FALSE(window->MouseCursorConfigFace()->GetConfig(1, &value));
  EXPECT_EQ(save.ReadFile("MouseCursorSetting.sav"),
            std::string("TMC\0\x02\0\0\0\0\0\0\0\x01\0\0\0\x01\0\0\0", 20));
  quade::DestroyInputEngine();
  mainsystem::DestroyRegistry();
}

TEST_F(InputWiring, TheJoystickIsMadeWithTheWindowAndEmptiedAtItsDestruction) {
  window.reset();
  auto pad = VirtualJoypad::Attach(false, 2, 4);
  ASSERT_NE(pad, nullptr);
  window = std::make_unique<CMainWindow>(&owner);
  owner.window = window.get();
  EXPECT_EQ(window->Joystick()->GetCount(), 0) << "no pads before the window exists";
  ASSERT_TRUE(window->Create(nullptr, 1024, 768, "Demo", saveFolder));
  hwnd = window->GetHWND();
  EXPECT_EQ(window->Joystick()->GetCount(), 1);
  ASSERT_TRUE(pad->SetButton(2, true));
  ASSERT_TRUE(window->Joystick()->Poll());
  EXPECT_TRUE(window->Joystick()->IsButtonDown(0, 7));
  DestroyWindow(hwnd);
  EXPECT_EQ(window->Joystick()->GetCount(), 0);
  EXPECT_FALSE(window->Joystick()->IsButtonDown(0, 7));
}

}  // namespace
