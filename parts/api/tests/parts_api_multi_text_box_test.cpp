// PartsEngine functions 353 to 388 called from scripts: a part turned into a multi-line text box
// by its first call and values stored and read back through the box's model (padding among them).
// What every control family shares is in parts_api_control_families_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_multiline_text_box_model.h"
#include "parts/gui/gui_multiline_text_box_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace multi_text_box_test {

using partsapitest::RunScript;
using partsengine::CGUIMultiTextBoxModel;
using partsengine::CGUIMultiTextBoxView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The multi-line text box view of part `number` (the part becomes one when it is something else).
CGUIMultiTextBoxView* BoxOf(PartsHarness& h, int32_t number) {
  return static_cast<CGUIMultiTextBoxView*>(h.engine().GetMainScene().controllers().GetViewOfKind(
      number, partsengine::kViewMultiTextBox));
}

TEST(PartsEngineMultiTextBoxFunctions, ValuesRoundTripThroughTheModel) {
  RunScript(
      [](PartsScript& s) {
        // Number 5 starts as a plain part: the first setter turns it into a multi-line text box;
        // number 6 is made by its first getter and answers the defaults.
        s.Call(353, {5, 120, 64});
        const std::vector<std::pair<const char*, int32_t>> fresh = {
            {"freshMax", 361},    {"freshBgR", 363},  {"freshRoG", 368}, {"freshFrameB", 373},
            {"freshSelR", 375},   {"freshTop", 385},  {"freshLeft", 387}, {"freshLine", 383},
            {"freshReadOnly", 357}};
        for (const auto& [name, function] : fresh) s.Store(name, function, {6});
        s.Call(356, {5, 1})
            .Call(362, {5, 1, 2, 300})
            .Call(366, {5, 4, 5, 6})
            .Call(370, {5, 7, 8, 9})
            .Call(374, {5, 10, -11, 12})
            .Call(378, {5, PartsArg::Text("box")})
            .Call(380, {5, -2})
            .Call(382, {5, 5})
            .Call(384, {5, 1, 2, 3, 4})
            .Call(358, {5, PartsArg::Text("one\ntwo")})
            .StringGlobal("text")
            .StringGlobal("cg")
            .Call(359, {5, PartsArg::Value("text")})
            .Call(379, {5, PartsArg::Value("cg")});
        const std::vector<std::pair<const char*, int32_t>> read = {
            {"readOnly", 357}, {"bgR", 363},    {"bgG", 364},    {"bgB", 365},   {"roR", 367},
            {"roG", 368},      {"roB", 369},    {"frameR", 371}, {"frameG", 372},
            {"frameB", 373},   {"selR", 375},   {"selG", 376},   {"selB", 377},  {"space", 381},
            {"line", 383},     {"top", 385},    {"bottom", 386}, {"left", 387},  {"right", 388}};
        for (const auto& [name, function] : read) s.Store(name, function, {5});
      },
      [](PartsHarness& h) {
        const std::vector<std::pair<const char*, int32_t>> expected = {
            {"freshMax", 2000}, {"freshBgR", 255}, {"freshRoG", 150}, {"freshFrameB", 100},
            {"freshSelR", 200}, {"freshTop", 3},   {"freshLeft", 3},  {"freshLine", 0},
            {"freshReadOnly", 0}, {"readOnly", 1}, {"bgR", 1},        {"bgG", 2},
            {"bgB", 300},       {"roR", 4},        {"roG", 5},        {"roB", 6},
            {"frameR", 7},      {"frameG", 8},     {"frameB", 9},     {"selR", 10},
            {"selG", -11},      {"selB", 12},      {"space", -2},     {"line", 5},
            {"top", 1},         {"bottom", 2},     {"left", 3},       {"right", 4}};
        for (const auto& [name, value] : expected) EXPECT_EQ(h.vm().Int(name), value) << name;
        EXPECT_EQ(h.vm().String("text"), "one\ntwo");
        EXPECT_EQ(h.vm().String("cg"), "box");
        partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(5);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->view()->GetViewKind(), partsengine::kViewMultiTextBox);
        const CGUIMultiTextBoxModel& m = BoxOf(h, 5)->model();
        EXPECT_EQ(m.width, 120);
        EXPECT_EQ(m.height, 64);
        EXPECT_EQ(m.backgroundCGName, "box" + common::TextFromUtf8("／背景"));
      });
}

}  // namespace multi_text_box_test
