// PartsEngine functions 284 to 315 called from scripts: a part turned into a text box by its first
// call, values stored and read back through the text box's model, the input state on the
// input-string service and the commit of the edited text. What every control family shares is in
// parts_api_control_families_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/window_interfaces.h"
#include "host/input_string.h"
#include "parts/api/parts_api.h"
#include "parts/api/tests/parts_api_input_string_main.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_text_box.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

namespace text_box_test {

using partsapitest::InputStringMain;
using partsapitest::RunScript;
using partsengine::CGUITextBoxModel;
using partsengine::CGUITextBoxView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The text box view of part `number` (the part becomes a text box when it is something else).
CGUITextBoxView* BoxOf(PartsHarness& h, int32_t number) {
  return static_cast<CGUITextBoxView*>(
      h.engine().GetMainScene().controllers().GetViewOfKind(number, partsengine::kViewTextBox));
}

bool Call(int32_t function, std::vector<uint64_t> args, uint64_t* result = nullptr) {
  uint64_t ignored = 0;
  return PartsEngine_Dispatch(function, args.data(), result != nullptr ? result : &ignored);
}

TEST(PartsEngineTextBoxFunctions, ValuesRoundTripThroughTheModel) {
  RunScript(
      [](PartsScript& s) {
        // Number 5 starts as a plain part: the first setter turns it into a text box; number 6
        // is made by its first getter and answers the defaults.
        s.Call(284, {5, 120, 24});
        const std::vector<std::pair<const char*, int32_t>> fresh = {
            {"freshMax", 292},  {"freshBgR", 294},   {"freshRoG", 299},     {"freshFrameB", 304},
            {"freshSelR", 306}, {"freshInput", 314}, {"freshReadOnly", 288}};
        for (const auto& [name, function] : fresh) s.Store(name, function, {6});
        s.Call(287, {5, 1})
            .Call(293, {5, 1, 2, 300})
            .Call(297, {5, 4, 5, 6})
            .Call(301, {5, 7, 8, 9})
            .Call(305, {5, 10, -11, 12})
            .Call(309, {5, PartsArg::Text("box")})
            .Call(311, {5, -2})
            .Call(289, {5, PartsArg::Text("hello")})
            .StringGlobal("text")
            .StringGlobal("cg")
            .Call(290, {5, PartsArg::Value("text")})
            .Call(310, {5, PartsArg::Value("cg")});
        const std::vector<std::pair<const char*, int32_t>> read = {
            {"readOnly", 288}, {"bgR", 294},  {"bgG", 295},    {"bgB", 296},    {"roR", 298},
            {"roG", 299},      {"roB", 300},  {"frameR", 302}, {"frameG", 303}, {"frameB", 304},
            {"selR", 306},     {"selG", 307}, {"selB", 308},   {"space", 312}};
        for (const auto& [name, function] : read) s.Store(name, function, {5});
      },
      [](PartsHarness& h) {
        const std::vector<std::pair<const char*, int32_t>> expected = {
            {"freshMax", 2000}, {"freshBgR", 255}, {"freshRoG", 150},    {"freshFrameB", 100},
            {"freshSelR", 200}, {"freshInput", 1}, {"freshReadOnly", 0}, {"readOnly", 1},
            {"bgR", 1},         {"bgG", 2},        {"bgB", 300},         {"roR", 4},
            {"roG", 5},         {"roB", 6},        {"frameR", 7},        {"frameG", 8},
            {"frameB", 9},      {"selR", 10},      {"selG", -11},        {"selB", 12},
            {"space", -2}};
        for (const auto& [name, value] : expected) EXPECT_EQ(h.vm().Int(name), value) << name;
        EXPECT_EQ(h.vm().String("text"), "hello");
        EXPECT_EQ(h.vm().String("cg"), "box");
        partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(5);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->view()->GetViewKind(), partsengine::kViewTextBox);
        const CGUITextBoxModel& m = BoxOf(h, 5)->model();
        EXPECT_EQ(m.width, 120);
        EXPECT_EQ(m.height, 24);
      });
}

TEST(PartsEngineTextBoxFunctions, InputStateOpensTheInputOnTheService) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  IMainSystem*& entry = mainsystem::RegisterEntry();
  IMainSystem* const previous = entry;
  InputStringMain main(previous);
  entry = &main;
  tarn::CInputString& input = main.input;
  uint64_t result = 0;

  // An empty box: the input text is emptied and the collection switched on.
  input.text = "earlier";
  input.accepting = false;
  ASSERT_TRUE(Call(313, {hll::FromInt(5), hll::FromInt(1)}));
  EXPECT_EQ(input.text, "");
  EXPECT_TRUE(input.accepting);
  ASSERT_TRUE(Call(314, {hll::FromInt(5)}, &result));
  EXPECT_EQ(int32_t(uint32_t(result)), 1);

  // A box with text keeps what was typed; false stores the state and drops the composition.
  BoxOf(h, 6)->model().SetText("abc");
  input.text = "typed";
  input.accepting = false;
  ASSERT_TRUE(Call(313, {hll::FromInt(6), hll::FromInt(1)}));
  EXPECT_EQ(input.text, "typed");
  EXPECT_FALSE(input.accepting);
  input.composing = true;
  ASSERT_TRUE(Call(313, {hll::FromInt(6), hll::FromInt(0)}));
  EXPECT_FALSE(input.composing);
  ASSERT_TRUE(Call(314, {hll::FromInt(6)}, &result));
  EXPECT_EQ(int32_t(uint32_t(result)), 0);
  entry = previous;
}

TEST(PartsEngineTextBoxFunctions, CommitTakesTheTextBeforeTheCaret) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  CGUITextBoxView* box = BoxOf(h, 5);
  box->model().SetText("abcd");
  box->SetCaretAndAnchor(2, -1);
  ASSERT_TRUE(Call(315, {hll::FromInt(5)}));
  EXPECT_EQ(box->model().text, "ab");
  EXPECT_EQ(box->textAfterCaret(), "");
  EXPECT_EQ(box->GetAnchor(), 0) << "the whole text selected";
}

}  // namespace text_box_test
