// PartsEngine functions 353 to 388 called from scripts: neutral results below 1, a part turned
// into a multi-line text box by its first call, values stored and read back through the box's
// model (padding among them), the character limit on double-byte text, setters that rebuild the
// look only on a change, and the font getter's null-cell rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "parts/api/parts_api.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_multiline_text_box_model.h"
#include "parts/gui/gui_multiline_text_box_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

namespace multi_text_box_test {

using partsengine::CGUIMultiTextBoxModel;
using partsengine::CGUIMultiTextBoxView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

PartsArg Cell(const char* global) {
  return PartsArg::Cell(global);
}

// The multi-line text box view of part `number` (the part becomes one when it is something else).
CGUIMultiTextBoxView* BoxOf(PartsHarness& h, int32_t number) {
  return static_cast<CGUIMultiTextBoxView*>(h.engine().GetMainScene().controllers().GetViewOfKind(
      number, partsengine::kViewMultiTextBox));
}

void RunScript(const std::function<void(PartsScript&)>& script,
               const std::function<void(PartsHarness&)>& check) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  script(s);
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
  check(h);
}

TEST(PartsEngineMultiTextBoxFunctions, NumbersBelowOneGiveNeutralResultsAndMakeNoPart) {
  RunScript(
      [](PartsScript& s) {
        s.Call(353, {0, 50, 60})
            .Call(356, {-3, 1})
            .Call(358, {0, PartsArg::Text("x")})
            .Call(360, {0, 9})
            .Call(362, {0, 1, 2, 3})
            .Call(378, {0, PartsArg::Text("cg")})
            .Call(384, {0, 1, 2, 3, 4})
            .StringGlobal("text", "kept")
            .StringGlobal("cg", "kept")
            .Call(359, {0, PartsArg::Value("text")})
            .Call(379, {-1, PartsArg::Value("cg")})
            .Store("readOnly", 357, {0})
            .Store("max", 361, {0})
            .Store("r", 363, {0})
            .Store("roG", 368, {-1})
            .Store("frameB", 373, {0})
            .Store("selR", 375, {0})
            .Store("space", 381, {0})
            .Store("line", 383, {0})
            .Store("top", 385, {0})
            .Store("right", 388, {-2})
            .Store("exists0", 3, {0});
      },
      [](PartsHarness& h) {
        for (const char* name : {"readOnly", "max", "r", "roG", "frameB", "selR", "space", "line",
                                 "top", "right", "exists0"}) {
          EXPECT_EQ(h.vm().Int(name), 0) << name;
        }
        EXPECT_EQ(h.vm().String("text"), "kept");
        EXPECT_EQ(h.vm().String("cg"), "kept");
      });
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

TEST(PartsEngineMultiTextBoxFunctions, MaxLengthCutsByCharacters) {
  const std::string six = common::TextFromUtf8("あいうえおか");
  RunScript(
      [&](PartsScript& s) {
        s.Call(358, {5, PartsArg::Text(six)})
            .Call(360, {5, 3})
            .Store("max3", 361, {5})
            .StringGlobal("cut")
            .Call(359, {5, PartsArg::Value("cut")})
            .Call(360, {5, 0})
            .Store("max0", 361, {5})
            .StringGlobal("empty", "unchanged")
            .Call(359, {5, PartsArg::Value("empty")});
      },
      [&](PartsHarness& h) {
        EXPECT_EQ(h.vm().Int("max3"), 3);
        EXPECT_EQ(h.vm().String("cut"), common::TextFromUtf8("あいう"));
        EXPECT_EQ(h.vm().Int("max0"), 0);
        EXPECT_EQ(h.vm().String("empty"), "");
      });
}

TEST(PartsEngineMultiTextBoxFunctions, FontSetterClampsColoursAndGetterWritesTenCells) {
  RunScript(
      [](PartsScript& s) {
        s.Call(354, {5, 257, 22, 300, 40, -5, 1.5f, 7, 8, 999, 2.5f});
        for (const char* name : {"type", "size", "r", "g", "b", "er", "eg", "eb"}) {
          s.IntGlobal(name);
        }
        s.FloatGlobal("weight").FloatGlobal("edgeWeight");
        s.Call(355, {5, Cell("type"), Cell("size"), Cell("r"), Cell("g"), Cell("b"), Cell("weight"),
                     Cell("er"), Cell("eg"), Cell("eb"), Cell("edgeWeight")});
      },
      [](PartsHarness& h) {
        const std::vector<std::pair<const char*, int32_t>> ints = {
            {"type", 257}, {"size", 22}, {"r", 255}, {"g", 40},
            {"b", 0},      {"er", 7},    {"eg", 8},  {"eb", 255}};
        for (const auto& [name, value] : ints) EXPECT_EQ(h.vm().Int(name), value) << name;
        EXPECT_EQ(h.vm().Float("weight"), 1.5f);
        EXPECT_EQ(h.vm().Float("edgeWeight"), 2.5f);
      });
}

// Every setter once with new values, then the same setters again with the same values: the
// second round must not rebuild the look.
TEST(PartsEngineMultiTextBoxFunctions, UnchangedSetsDoNotRebuild) {
  const auto round = [](PartsScript& s) {
    s.Call(353, {5, 90, 60})
        .Call(354, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
        .Call(356, {5, 1})
        .Call(358, {5, PartsArg::Text("text")})
        .Call(360, {5, 10})
        .Call(362, {5, 1, 2, 3})
        .Call(366, {5, 4, 5, 6})
        .Call(370, {5, 7, 8, 9})
        .Call(374, {5, 10, 11, 12})
        .Call(378, {5, PartsArg::Text("cg")})
        .Call(380, {5, 2})
        .Call(382, {5, 3})
        .Call(384, {5, 4, 5, 6, 7});
  };
  int32_t once = -1;
  RunScript([&](PartsScript& s) { round(s); },
            [&](PartsHarness& h) { once = BoxOf(h, 5)->rebuildCount(); });
  int32_t twice = -1;
  RunScript(
      [&](PartsScript& s) {
        round(s);
        round(s);
      },
      [&](PartsHarness& h) { twice = BoxOf(h, 5)->rebuildCount(); });
  // Thirteen effective changes, each rebuilding once.
  EXPECT_GE(once, 13);
  EXPECT_EQ(twice, once);
}

TEST(PartsEngineMultiTextBoxFunctions, FontGetterWithANullCellWritesNone) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  CGUIMultiTextBoxModel& m = BoxOf(h, 5)->model();
  m.SetCharSpriteProperty(partsengine::CCharSpriteProperty(3, 18, 1, 2, 3, 0.5f, 1.5f, 4, 5, 6));
  for (int nullSlot = 1; nullSlot <= 10; ++nullSlot) {
    SCOPED_TRACE(nullSlot);
    int32_t ints[10];
    float floats[10];
    uint64_t args[11] = {hll::FromInt(5)};
    for (int i = 1; i <= 10; ++i) {
      ints[i - 1] = -7;
      floats[i - 1] = -7.0f;
      const bool isFloat = i == 6 || i == 10;
      void* cell = isFloat ? static_cast<void*>(&floats[i - 1]) : static_cast<void*>(&ints[i - 1]);
      args[i] = i == nullSlot ? 0 : hll::FromPointer(cell);
    }
    uint64_t result = 0;
    ASSERT_TRUE(PartsEngine_Dispatch(355, args, &result));
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(ints[i], -7) << i;
      EXPECT_EQ(floats[i], -7.0f) << i;
    }
  }
  // Null text interfaces change nothing.
  m.SetText("held");
  for (int32_t function : {358, 359, 378, 379}) {
    uint64_t args[2] = {hll::FromInt(5), 0};
    uint64_t result = 0;
    ASSERT_TRUE(PartsEngine_Dispatch(function, args, &result)) << function;
  }
  EXPECT_EQ(m.text, "held");
  EXPECT_EQ(m.cgName, "");
}

}  // namespace multi_text_box_test
