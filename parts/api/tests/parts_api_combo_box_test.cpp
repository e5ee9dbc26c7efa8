// PartsEngine functions 341 to 352 called from scripts: neutral results below 1, a part turned
// into a combo box by its first setter, values stored and read back through the combo box's
// model, the font cells, and setters that rebuild only on a change.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/api/parts_api.h"
#include "parts/gui/gui_combo_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

namespace combo_box_test {

using partsengine::CGUIComboBoxModel;
using partsengine::CGUIComboBoxView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

PartsArg Cell(const char* global) {
  return PartsArg::Cell(global);
}

// The combo box view of part `number` (the part becomes a combo box when it is something else).
CGUIComboBoxView* ComboBoxOf(PartsHarness& h, int32_t number) {
  return static_cast<CGUIComboBoxView*>(h.engine().GetMainScene().controllers().GetViewOfKind(
      number, partsengine::kViewComboBox));
}

// Runs the script in a new harness and hands the harness to `check`.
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

TEST(PartsEngineComboBoxFunctions, NumbersBelowOneGiveNeutralResultsAndMakeNoPart) {
  RunScript(
      [](PartsScript& s) {
        s.Call(341, {0, 50, 60})
            .Call(342, {-1, 3, 4})
            .Call(345, {0, PartsArg::Text("x")})
            .Call(347, {0, PartsArg::Text("x")})
            .Call(351, {0, 5})
            .StringGlobal("cg", "kept")
            .StringGlobal("text", "kept")
            .Call(346, {0, PartsArg::Value("cg")})
            .Call(348, {0, PartsArg::Value("text")})
            .Store("marginX", 343, {0})
            .Store("marginY", 344, {-2})
            .Store("charSpace", 352, {0})
            .Store("exists0", 3, {0});
      },
      [](PartsHarness& h) {
        for (const char* name : {"marginX", "marginY", "charSpace", "exists0"}) {
          EXPECT_EQ(h.vm().Int(name), 0) << name;
        }
        EXPECT_EQ(h.vm().String("cg"), "kept");
        EXPECT_EQ(h.vm().String("text"), "kept");
      });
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

TEST(PartsEngineComboBoxFunctions, FontSetterClampsColoursAndGetterWritesTenCells) {
  RunScript(
      [](PartsScript& s) {
        s.Call(349, {5, 3, 18, -1, 128, 256, 0.5f, 300, 9, -8, 1.25f});
        for (const char* name : {"type", "size", "r", "g", "b", "er", "eg", "eb"}) {
          s.IntGlobal(name);
        }
        s.FloatGlobal("weight").FloatGlobal("edgeWeight");
        s.Call(350, {5, Cell("type"), Cell("size"), Cell("r"), Cell("g"), Cell("b"), Cell("weight"),
                     Cell("er"), Cell("eg"), Cell("eb"), Cell("edgeWeight")});
      },
      [](PartsHarness& h) {
        const std::vector<std::pair<const char*, int32_t>> ints = {
            {"type", 3}, {"size", 18}, {"r", 0},  {"g", 128},
            {"b", 255},  {"er", 255},  {"eg", 9}, {"eb", 0}};
        for (const auto& [name, value] : ints) EXPECT_EQ(h.vm().Int(name), value) << name;
        EXPECT_EQ(h.vm().Float("weight"), 0.5f);
        EXPECT_EQ(h.vm().Float("edgeWeight"), 1.25f);
        EXPECT_EQ(ComboBoxOf(h, 5)->model().charProperty.size, 18);
      });
}

// Every setter once with new values, then the same setters again with the same values: the
// second round must not rebuild the combo box.
TEST(PartsEngineComboBoxFunctions, UnchangedSetsDoNotRebuild) {
  const auto round = [](PartsScript& s) {
    s.Call(341, {5, 90, 30})
        .Call(342, {5, 1, 3})
        .Call(345, {5, PartsArg::Text("cg")})
        .Call(347, {5, PartsArg::Text("text")})
        .Call(349, {5, 0, 20, 1, 2, 3, 0.0f, 4, 5, 6, 1.0f})
        .Call(351, {5, 3});
  };
  int32_t once = -1;
  RunScript([&](PartsScript& s) { round(s); },
            [&](PartsHarness& h) { once = ComboBoxOf(h, 5)->rebuildCount(); });
  int32_t twice = -1;
  RunScript(
      [&](PartsScript& s) {
        round(s);
        round(s);
      },
      [&](PartsHarness& h) { twice = ComboBoxOf(h, 5)->rebuildCount(); });
  // Six effective changes, each rebuilding once.
  EXPECT_GE(once, 6);
  EXPECT_EQ(twice, once);
}

}  // namespace combo_box_test
