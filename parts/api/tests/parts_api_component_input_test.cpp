// The input and view-hold functions: a drag started by injected mouse input and ended by
// function 190, the state sounds, and the hold of a button's rebuilds (197 to 199) that a plain
// part ignores.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "media/input/input_engine.h"
#include "parts/api/parts_api.h"
#include "parts/api/parts_api_component.h"
#include "parts/api/tests/parts_api_test_screen.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_controller.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

// Named: the test files share unity batches.
namespace partsapi_component_input_test {

using partsengine::CGUIComponent;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The input engine with its test hook for one test.
class InjectedInput {
 public:
  // The engine is created before the hook, and the cursor is parked at (900, 700), away from the
  // part that the drag test puts near the origin.
  InjectedInput() {
    created_ = quade::CreateInputEngine();
    hook_ = std::make_unique<quade::CInputTestHook>();
    hook_->SetActive(true);
    hook_->MoveCursor(900, 700);
  }
  ~InjectedInput() {
    // The hook must go while the engine still exists. Left to the member's own destruction, it
    // would be released only after this body had already destroyed the engine.
    hook_.reset();
    quade::DestroyInputEngine();
  }
  bool created() const { return created_; }
  // One frame of the main scene with the cursor at (x, y) and the left button as given.
  void Frame(partsengine::CGUIScene& scene, int32_t x, int32_t y, bool left) {
    // Cursor and button are both set before the update, so that one frame sees the new position
    // together with the new button state.
    hook_->MoveCursor(x, y);
    hook_->SetKey(1, left);
    scene.Update(16, false, true);
  }

 private:
  bool created_ = false;
  std::unique_ptr<quade::CInputTestHook> hook_;
};

TEST(PartsEngineComponentInput, UpdateTopControllerEndsARunningDrag) {
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  InjectedInput input;
  ASSERT_TRUE(input.created());
  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  CGUIComponent* part = scene.GetComponent(10);
  ASSERT_NE(part, nullptr);
  // State 1 gets a 200 by 200 detection area, which takes in the later cursor positions (100, 100)
  // and (140, 100) but not the parking place (900, 700).
  part->GetPartsView()
      ->GetParts()
      ->GetSpriteAs<partsengine::CRectangleDetectionSprite>(1)
      ->SetRectangle(200, 200);
  partsengine::CGUIController* controller = scene.controllers().CurrentOrTop();
  ASSERT_NE(controller, nullptr);
  scene.controllers().StartInput();
  // A clickable part that drags in any direction (the setters have their own table).
  part->model().clickable = 1;
  part->model().drag = 1;
  part->model().swipe = 1;
  // The order builds the drag step by step: two idle frames off the part, one frame over it with
  // the button up, the press at x 100, then a move to x 140 with the button still down.
  input.Frame(scene, 900, 700, false);
  input.Frame(scene, 900, 700, false);
  input.Frame(scene, 100, 100, false);
  input.Frame(scene, 100, 100, true);
  input.Frame(scene, 140, 100, true);
  partsengine::CGUIInputController& in = controller->input();
  // With no drag running, the drag target is the background controller rather than null. Without
  // this check the last expectation would also pass if no drag had ever started.
  ASSERT_NE(in.GetDragTarget(), in.GetBackgroundController()) << "the drag runs";
  ASSERT_TRUE(in.GetDragTarget()->IsSwiping());

  PartsScript s;
  // No frame runs between here and the final check and the injected button is still down, so only
  // the call of 190 can have ended the drag.
  s.Call(190).Store("stillDraggable", 187, {10});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("stillDraggable"), 1) << "the part keeps its drag flag";
  EXPECT_EQ(in.GetDragTarget(), in.GetBackgroundController());
}

TEST(PartsEngineComponentInput, StateSoundsAreKeptPerStateZeroToThree) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  // The globals start as "x" so that an empty result shows that function 192 wrote the empty text
  // and did not just leave the variable alone.
  s.StringGlobal("state2", "x").StringGlobal("state3", "x").StringGlobal("state4", "x");
  s.StringGlobal("state0", "x");
  s.Call(191, {5, PartsArg::Text("cursor.ogg"), 2})
      .Call(191, {5, PartsArg::Text("down.ogg"), 3})
      .Call(191, {5, PartsArg::Text("lost.ogg"), 4})
      .Call(191, {5, PartsArg::Text("none.ogg"), -1})
      .Call(191, {5, PartsArg::Text("zero.ogg"), 0});
  s.Call(192, {5, PartsArg::Value("state2"), 2})
      .Call(192, {5, PartsArg::Value("state3"), 3})
      .Call(192, {5, PartsArg::Value("state4"), 4})
      .Call(192, {5, PartsArg::Value("state0"), 0});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().String("state2"), "cursor.ogg");
  EXPECT_EQ(h.vm().String("state3"), "down.ogg");
  // State 4 lies outside 0 to 3, so "lost.ogg" was not kept and the read gives the empty text.
  EXPECT_EQ(h.vm().String("state4"), "");
  EXPECT_EQ(h.vm().String("state0"), "zero.ogg");
  EXPECT_EQ(partsapi::GetPartsSoundText(5, 2), "cursor.ogg");
}

TEST(PartsEngineComponentInput, AHeldButtonRebuildsOnceAtTheRelease) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Call(198, {30, 0});               // a button, held
  s.Call(82, {31, 0, 1});             // a button, not held
  s.Call(197, {40}).Call(199, {40});  // a plain part has nothing to hold
  s.Store("kind30", 83, {30, 1}).Store("kind40", 83, {40, 1});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("kind30"), 0);
  // 11 is also the kind a new part reports, so the hold and release did not turn part 40 into a
  // button.
  EXPECT_EQ(h.vm().Int("kind40"), 11);
  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  auto* held = dynamic_cast<partsengine::CGUIButtonView*>(scene.FindComponent(30)->view());
  auto* free = dynamic_cast<partsengine::CGUIButtonView*>(scene.FindComponent(31)->view());
  ASSERT_NE(held, nullptr);
  ASSERT_NE(free, nullptr);

  // Calls one function directly, outside any script, so that the rebuild counts can be read
  // between the calls.
  auto call = [](int32_t function, int32_t number) {
    uint64_t args[1] = {hll::FromInt(number)};
    uint64_t result = 0;
    return PartsEngine_Dispatch(function, args, &result);
  };
  // Counts are compared with these starting values because making the buttons may already have
  // rebuilt them.
  const int32_t heldBefore = held->rebuildCount();
  const int32_t freeBefore = free->rebuildCount();
  held->model().SetText("one");
  held->model().SetText("two");
  free->model().SetText("one");
  EXPECT_EQ(held->rebuildCount(), heldBefore) << "held: nothing rebuilt yet";
  EXPECT_EQ(free->rebuildCount(), freeBefore + 1) << "not held: rebuilt at once";
  ASSERT_TRUE(call(199, 30));
  EXPECT_EQ(held->rebuildCount(), heldBefore + 1) << "one rebuild for both changes";
  ASSERT_TRUE(call(199, 30));
  EXPECT_EQ(held->rebuildCount(), heldBefore + 1) << "a second release has nothing to send";
  // A new hold starts with no change pending, even though earlier texts were set under the first
  // hold, so its release leaves the count at heldBefore + 1.
  ASSERT_TRUE(call(197, 30));
  ASSERT_TRUE(call(199, 30));
  EXPECT_EQ(held->rebuildCount(), heldBefore + 1) << "a hold without changes rebuilds nothing";
  held->model().SetText("three");
  EXPECT_EQ(held->rebuildCount(), heldBefore + 2) << "released: rebuilt at once";
}

}  // namespace partsapi_component_input_test
