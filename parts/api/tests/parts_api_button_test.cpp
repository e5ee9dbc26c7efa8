// PartsEngine functions 200 to 220 called from scripts: a part turned into a button by its first
// call and values stored and read back through the button's model. What every control family
// shares is in parts_api_control_families_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace {

using partsapitest::RunScript;
using partsengine::CGUIButtonModel;
using partsengine::CGUIButtonView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The button view of part `number` (the part becomes a button when it is something else).
CGUIButtonView* ButtonOf(PartsHarness& h, int32_t number) {
  return h.engine().GetMainScene().controllers().GetButtonView(number);
}

TEST(PartsEngineButtonFunctions, ValuesRoundTripThroughTheModel) {
  RunScript(
      [](PartsScript& s) {
        // Number 5 starts as a plain part: the first setter turns it into a button.
        s.Call(200, {5, 80, 24})
            .Store("fresh", 202, {6})
            .Store("freshR", 204, {6})
            .Store("freshPos", 216, {6})
            .Call(201, {5, 0})
            .Store("enabled", 202, {5})
            .Call(203, {5, 10, 20, 300})
            .Store("r", 204, {5})
            .Store("g", 205, {5})
            .Store("b", 206, {5})
            .Call(209, {5, PartsArg::Text("btn")})
            .Call(211, {5, PartsArg::Text("flat")})
            .Call(213, {5, PartsArg::Text("OK No")})
            .StringGlobal("cg")
            .StringGlobal("flat")
            .StringGlobal("text")
            .Call(210, {5, PartsArg::Value("cg")})
            .Call(212, {5, PartsArg::Value("flat")})
            .Call(214, {5, PartsArg::Value("text")})
            .Call(215, {5, 3})
            .Call(217, {5, -2})
            .Call(219, {5, 7})
            .Store("pos", 216, {5})
            .Store("charSpace", 218, {5})
            .Store("lineSpace", 220, {5});
      },
      [](PartsHarness& h) {
        EXPECT_EQ(h.vm().Int("fresh"), 1);
        EXPECT_EQ(h.vm().Int("freshR"), 200);
        EXPECT_EQ(h.vm().Int("freshPos"), 5);
        EXPECT_EQ(h.vm().Int("enabled"), 0);
        // The colour is the model's own and not clamped.
        EXPECT_EQ(h.vm().Int("r"), 10);
        EXPECT_EQ(h.vm().Int("g"), 20);
        EXPECT_EQ(h.vm().Int("b"), 300);
        EXPECT_EQ(h.vm().String("cg"), "btn");
        EXPECT_EQ(h.vm().String("flat"), "flat");
        EXPECT_EQ(h.vm().String("text"), "OK No");
        EXPECT_EQ(h.vm().Int("pos"), 3);
        EXPECT_EQ(h.vm().Int("charSpace"), -2);
        EXPECT_EQ(h.vm().Int("lineSpace"), 7);
        partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(5);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->view()->GetViewKind(), partsengine::kViewButton);
        const CGUIButtonModel& m = ButtonOf(h, 5)->model();
        EXPECT_EQ(m.width, 80);
        EXPECT_EQ(m.height, 24);
        EXPECT_EQ(m.cgNames[partsengine::kButtonNormal], "btn" + common::TextFromUtf8("／通常"));
        EXPECT_EQ(m.flatNames[partsengine::kButtonDisabled],
                  "flat" + common::TextFromUtf8("／無効"));
      });
}

}  // namespace
