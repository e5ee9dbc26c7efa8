// The game window, the input engine and a parts controller together: real SDL key and mouse
// events injected and pumped through the window reach the controller over a fake view as the
// input engine's virtual-key codes, with the part's states, click and sounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/interface_registry.h"
#include "host/main_window.h"
#include "host/tests/input_window_owner.h"
#include "image/canvas_maker.h"
#include "media/input/input_engine.h"
#include "media/input/joystick.h"
#include "parts/core/parts_controller.h"
#include "parts/core/tests/gui_fakes.h"
#include "platform/input_injection.h"
#include "platform/window.h"
#include "tests/support/temp_dir.h"

namespace {

using partstest::Timeline;

using PartsWiringOwner = testsupport::InputWindowOwner;

class PartsInputWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MSG stale;
    while (platform::PeekMessage(&stale, true)) {
    }
    canvasmaker::CreateCanvasMaker();
    window = std::make_unique<tarn::CMainWindow>(&owner);
    owner.window = window.get();
    ASSERT_TRUE(window->Create(nullptr, 1024, 768, "Demo", save.engine() + "\\"));
    hwnd = window->GetHWND();
    ASSERT_TRUE(platform::InjectFocus(hwnd, true));
    Drain();
    ASSERT_TRUE(window->IsActive());
    ASSERT_TRUE(mainsystem::CreateRegistry());
    mainsystem::RegisterEntry() = &owner;
    quade::CreateInputEngine();
    names.Name(&ctrl, "ctrl");
    ctrl.GetSubject().AddObserver(&observer);
  }
  void TearDown() override {
    quade::DestroyInputEngine();
    mainsystem::DestroyRegistry();
    owner.window = nullptr;
    window.reset();
    canvasmaker::DestroyCanvasMaker();
    platform::MSG msg;
    while (platform::PeekMessage(&msg, true)) {
    }
  }
  void Drain() {
    for (int i = 0; i < 50 && window->PeekMessages(); ++i) {
      platform::MSG msg;
      if (!platform::PeekMessage(&msg, false)) break;
    }
  }
  Timeline Take() {
    Timeline out;
    out.swap(log);
    return out;
  }

  testsupport::TempDir save;
  PartsWiringOwner owner;
  std::unique_ptr<tarn::CMainWindow> window;
  platform::HWND hwnd = nullptr;
  Timeline log;
  partstest::ScopedTimelineSounds sounds{&log};
  partstest::SenderNames names;
  partstest::TimelineObserver observer{&log, &names};
  partstest::FakeGUIComponent component{5};
  partstest::FakePartsView view{&log, &component};
  partsengine::CPartsController ctrl{&view};
};

TEST_F(PartsInputWiring, InjectedKeysAndButtonsReachAController) {
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, 200, 100));
  Drain();
  ctrl.UpdateMouse();
  EXPECT_EQ(Take(), (Timeline{"ctrl MouseEnter 200 100", "sound cursor.ogg", "state 2",
                              "ctrl MouseOver 200 100 0", "ctrl MouseMove 200 100"}));

  // Left button (SDL button 1) and a letter: the controller sees codes 1 and 'A'.
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, true, 200, 100));
  ASSERT_TRUE(platform::InjectKey(hwnd, 'A', true));
  Drain();
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"state 3", "ctrl KeyDown 1", "ctrl KeyDown 65", "ctrl KeyHeld 1",
                              "ctrl KeyHeld 65", "ctrl KeyRepeat 1", "ctrl KeyRepeat 65"}));
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, false, 200, 100));
  ASSERT_TRUE(platform::InjectKey(hwnd, 'A', false));
  Drain();
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"ctrl Click 200 100 1", "state 2", "sound press.ogg", "ctrl KeyUp 1",
                              "ctrl KeyUp 65"}));
  EXPECT_TRUE(ctrl.IsClicked());

  // The right button is SDL's button 3 and the input engine's code 2.
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 3, true, 210, 100));
  Drain();
  ctrl.UpdateKeys();
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 3, false, 210, 100));
  Drain();
  Take();
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"ctrl Click 210 100 2", "ctrl KeyUp 2"}));

  // Another application in front: no key counts as down, so a held key is released.
  ASSERT_TRUE(platform::InjectKey(hwnd, 'B', true));
  Drain();
  ctrl.UpdateKeys();
  Take();
  ASSERT_TRUE(platform::InjectFocus(hwnd, false));
  Drain();
  ctrl.UpdateKeys();
  EXPECT_EQ(Take(), (Timeline{"ctrl KeyUp 66"}));
  ASSERT_TRUE(platform::InjectKey(hwnd, 'B', false));
  Drain();
}

}  // namespace
