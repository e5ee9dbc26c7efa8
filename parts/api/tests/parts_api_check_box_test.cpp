// PartsEngine functions 221 to 245 called from scripts: a part turned into a check box by its
// first call, the measured size falling back to the stored one, the checked flag through the
// view and values read back. What every control family shares is in
// parts_api_control_families_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/gui/gui_check_box.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace {

using partsapitest::RunScript;
using partsengine::CGUICheckBoxView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// One script sets values on part 5 and reads them back into globals, while part 6 is only read and
// so answers the defaults. The checks compare the globals first and then look at part 5 itself,
// where the view kind and the checked flag must agree with what the script saw.
CGUICheckBoxView* CheckBoxOf(PartsHarness& h, int32_t number) {
  return h.engine().GetMainScene().controllers().GetCheckBoxView(number);
}

TEST(PartsEngineCheckBoxFunctions, ValuesRoundTripAndTheSizeFallsBackWithoutACG) {
  RunScript(
      [](PartsScript& s) {
        // Part 6 gets no setter before or after these reads, so they show the defaults, 16 and 4.
        s.Store("freshWidth", 222, {6})
            .Store("freshPos", 239, {6})
            .Call(221, {5, 33, 21})
            .Call(232, {5, PartsArg::Text("missing")})
            .Store("width", 222, {5})
            .Store("height", 223, {5})
            .Call(224, {5, 1})
            .Store("checked", 225, {5})
            .Call(226, {5, 7, 8, 9})
            .Store("g", 228, {5})
            .Call(240, {5, 1})
            .Store("mode", 241, {5})
            .Call(236, {5, PartsArg::Text("label")})
            .StringGlobal("text")
            .StringGlobal("cg")
            .Call(237, {5, PartsArg::Value("text")})
            .Call(233, {5, PartsArg::Value("cg")})
            .Call(238, {5, 6})
            .Store("pos", 239, {5})
            .Call(242, {5, 4})
            .Store("charSpace", 243, {5});
      },
      [](PartsHarness& h) {
        EXPECT_EQ(h.vm().Int("freshWidth"), 16);
        EXPECT_EQ(h.vm().Int("freshPos"), 4);
        // The CG called "missing" gives no picture to measure, so 222 and 223 answer the 33 and 21
        // stored by 221.
        EXPECT_EQ(h.vm().Int("width"), 33);
        EXPECT_EQ(h.vm().Int("height"), 21);
        EXPECT_EQ(h.vm().Int("checked"), 1);
        // 226 was given 7, 8 and 9, all different, so 8 shows that 228 answers the second of them.
        EXPECT_EQ(h.vm().Int("g"), 8);
        EXPECT_EQ(h.vm().Int("mode"), 1);
        EXPECT_EQ(h.vm().String("text"), "label");
        // The name is kept and read back even though no picture stands behind it.
        EXPECT_EQ(h.vm().String("cg"), "missing");
        EXPECT_EQ(h.vm().Int("pos"), 6);
        EXPECT_EQ(h.vm().Int("charSpace"), 4);
        partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(5);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->view()->GetViewKind(), partsengine::kViewCheckBox);
        // The flag set by 224 must be in the view too, not just in the answer of 225.
        EXPECT_TRUE(CheckBoxOf(h, 5)->IsChecked());
      });
}

}  // namespace
