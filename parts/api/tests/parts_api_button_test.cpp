// PartsEngine functions 200 to 220 called from scripts: neutral results below 1, a part turned
// into a button by its first call, values stored and read back through the button's model,
// setters that rebuild the look only on a change, and the font getter's null-cell rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "parts/api/parts_api.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

namespace {

using partsengine::CGUIButtonModel;
using partsengine::CGUIButtonView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

PartsArg Cell(const char* global) {
  return PartsArg::Cell(global);
}

// The button view of part `number` (the part becomes a button when it is something else).
CGUIButtonView* ButtonOf(PartsHarness& h, int32_t number) {
  return h.engine().GetMainScene().controllers().GetButtonView(number);
}

// Runs the script in a new harness and hands the harness to `check`.
void RunScript(const std::function<void(PartsScript&)>& script,
               const std::function<void(PartsHarness&)>& check,
               const std::function<void(PartsHarness&)>& setup = {}) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  if (setup) setup(h);
  PartsScript s;
  script(s);
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
  check(h);
}

TEST(PartsEngineButtonFunctions, NumbersBelowOneGiveNeutralResultsAndMakeNoPart) {
  RunScript(
      [](PartsScript& s) {
        s.Call(200, {0, 50, 60})
            .Call(201, {-3, 0})
            .Call(203, {0, 1, 2, 3})
            .Call(213, {0, PartsArg::Text("x")})
            .Call(215, {0, 9})
            .StringGlobal("text", "kept")
            .Call(214, {0, PartsArg::Value("text")})
            .Store("enabled", 202, {0})
            .Store("r", 204, {0})
            .Store("g", 205, {-1})
            .Store("b", 206, {0})
            .Store("pos", 216, {0})
            .Store("charSpace", 218, {0})
            .Store("lineSpace", 220, {0})
            .Store("exists0", 3, {0});
      },
      [](PartsHarness& h) {
        for (const char* name :
             {"enabled", "r", "g", "b", "pos", "charSpace", "lineSpace", "exists0"}) {
          EXPECT_EQ(h.vm().Int(name), 0) << name;
        }
        EXPECT_EQ(h.vm().String("text"), "kept");
      });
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

TEST(PartsEngineButtonFunctions, FontSetterClampsColoursAndGetterWritesTenCells) {
  RunScript(
      [](PartsScript& s) {
        s.Call(207, {5, 257, 22, 300, 40, -5, 1.5f, 7, 8, 999, 2.5f});
        for (const char* name : {"type", "size", "r", "g", "b", "er", "eg", "eb"}) {
          s.IntGlobal(name);
        }
        s.FloatGlobal("weight").FloatGlobal("edgeWeight");
        s.Call(208, {5, Cell("type"), Cell("size"), Cell("r"), Cell("g"), Cell("b"), Cell("weight"),
                     Cell("er"), Cell("eg"), Cell("eb"), Cell("edgeWeight")});
      },
      [](PartsHarness& h) {
        const std::vector<std::pair<const char*, int32_t>> ints = {
            {"type", 257}, {"size", 22}, {"r", 255}, {"g", 40},
            {"b", 0},      {"er", 7},    {"eg", 8},  {"eb", 255}};
        for (const auto& [name, value] : ints) EXPECT_EQ(h.vm().Int(name), value) << name;
        EXPECT_EQ(h.vm().Float("weight"), 1.5f);
        EXPECT_EQ(h.vm().Float("edgeWeight"), 2.5f);
        const partsengine::CCharSpriteProperty& font = ButtonOf(h, 5)->model().font;
        EXPECT_EQ(font.edgeColor.b, 255);
        EXPECT_EQ(font.edgeWeight, 2.5f);
      });
}

// Every setter once with new values, then the same setters again with the same values: the
// second round must not rebuild the look.
TEST(PartsEngineButtonFunctions, UnchangedSetsDoNotRebuild) {
  const auto round = [](PartsScript& s) {
    s.Call(200, {5, 90, 30})
        .Call(201, {5, 0})
        .Call(203, {5, 1, 2, 3})
        .Call(207, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
        .Call(209, {5, PartsArg::Text("cg")})
        .Call(211, {5, PartsArg::Text("flat")})
        .Call(213, {5, PartsArg::Text("text")})
        .Call(215, {5, 1})
        .Call(217, {5, 2})
        .Call(219, {5, 3});
  };
  int32_t once = -1;
  RunScript([&](PartsScript& s) { round(s); },
            [&](PartsHarness& h) { once = ButtonOf(h, 5)->rebuildCount(); });
  int32_t twice = -1;
  RunScript(
      [&](PartsScript& s) {
        round(s);
        round(s);
      },
      [&](PartsHarness& h) { twice = ButtonOf(h, 5)->rebuildCount(); });
  // Ten effective changes, each rebuilding once.
  EXPECT_GE(once, 10);
  EXPECT_EQ(twice, once);
}

TEST(PartsEngineButtonFunctions, FontGetterWithANullCellWritesNone) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  CGUIButtonModel& m = ButtonOf(h, 5)->model();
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
    ASSERT_TRUE(PartsEngine_Dispatch(208, args, &result));
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(ints[i], -7) << i;
      EXPECT_EQ(floats[i], -7.0f) << i;
    }
  }
  // A null text interface changes nothing.
  m.SetText("held");
  uint64_t args[2] = {hll::FromInt(5), 0};
  uint64_t result = 0;
  ASSERT_TRUE(PartsEngine_Dispatch(213, args, &result));
  ASSERT_TRUE(PartsEngine_Dispatch(214, args, &result));
  EXPECT_EQ(m.text, "held");
}

}  // namespace
