// PartsEngine functions 341 to 352 called from scripts: a part turned into a combo box by its
// first setter and values stored and read back through the combo box's model. What every control
// family shares is in parts_api_control_families_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/gui/gui_combo_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace combo_box_test {

using partsapitest::RunScript;
using partsengine::CGUIComboBoxModel;
using partsengine::CGUIComboBoxView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The combo box view of part `number` (the part becomes a combo box when it is something else).
CGUIComboBoxView* ComboBoxOf(PartsHarness& h, int32_t number) {
  return static_cast<CGUIComboBoxView*>(h.engine().GetMainScene().controllers().GetViewOfKind(
      number, partsengine::kViewComboBox));
}

TEST(PartsEngineComboBoxFunctions, ValuesRoundTripThroughTheModel) {
  RunScript(
      [](PartsScript& s) {
        // Number 5 starts as a plain part: the first setter turns it into a combo box; number 6
        // is made by its first getter and answers the defaults.
        s.Call(341, {5, 150, -3})
            .Store("freshMarginX", 343, {6})
            .Store("freshMarginY", 344, {6})
            .Store("freshCharSpace", 352, {6})
            .Call(342, {5, -4, 6})
            .Call(345, {5, PartsArg::Text("box")})
            .Call(347, {5, PartsArg::Text("choice")})
            .Call(351, {5, 7})
            .StringGlobal("cg")
            .StringGlobal("text")
            .Call(346, {5, PartsArg::Value("cg")})
            .Call(348, {5, PartsArg::Value("text")})
            .Store("marginX", 343, {5})
            .Store("marginY", 344, {5})
            .Store("charSpace", 352, {5});
      },
      [](PartsHarness& h) {
        EXPECT_EQ(h.vm().Int("freshMarginX"), 8);
        EXPECT_EQ(h.vm().Int("freshMarginY"), 2);
        EXPECT_EQ(h.vm().Int("freshCharSpace"), 0);
        EXPECT_EQ(h.vm().Int("marginX"), -4);
        EXPECT_EQ(h.vm().Int("marginY"), 6);
        EXPECT_EQ(h.vm().Int("charSpace"), 7);
        EXPECT_EQ(h.vm().String("cg"), "box");
        EXPECT_EQ(h.vm().String("text"), "choice");
        partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(5);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->view()->GetViewKind(), partsengine::kViewComboBox);
        // The combo box stores any size, a negative one included.
        const CGUIComboBoxModel& m = ComboBoxOf(h, 5)->model();
        EXPECT_EQ(m.width, 150);
        EXPECT_EQ(m.height, -3);
      });
}

}  // namespace combo_box_test
