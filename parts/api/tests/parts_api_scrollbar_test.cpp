// PartsEngine functions 246 to 283 called from scripts, once per orientation: neutral results
// below 1, positions and rates clamped into the range, a total below the display, a shrinking
// total pulling the position back, the size order of each row, the click step that never
// redraws, and a bar of the other orientation replaced by a new one with a default model.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_scrollbar_model.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "tests/support/parts_harness.h"

namespace {

using partsengine::CGUIScrollbarView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

CGUIScrollbarView* BarOf(PartsHarness& h, int32_t number) {
  partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(number);
  return part != nullptr ? dynamic_cast<CGUIScrollbarView*>(part->view()) : nullptr;
}

// Function numbers of one orientation: first + offset, in the order of the rows.
enum Offset {
  kSize = 0,
  kSetPrev = 1,
  kGetPrev = 3,
  kSetTotal = 5,
  kSetView = 6,
  kSetPos = 7,
  kSetRate = 8,
  kSetMove = 9,
  kGetTotal = 10,
  kGetPos = 12,
  kGetRate = 13,
  kGetMove = 14,
  kSetCG = 15,
  kGetCG = 16,
};

TEST(PartsEngineScrollbarFunctions, PositionsAndRatesStayInTheRangeForBothOrientations) {
  for (const int32_t first : {246, 265}) {
    SCOPED_TRACE(first);
    const bool vertical = first == 246;
    PartsScript s;
    s.Store("pos0", first + kGetPos, {0})
        .Store("rate0", first + kGetRate, {0})
        .Store("total0", first + kGetTotal, {-4})
        .Call(first + kSetPos, {0, 5})
        .Store("exists0", 3, {0})
        .Call(first + kSize,
              vertical ? std::vector<PartsArg>{5, 20, 300} : std::vector<PartsArg>{5, 300, 20})
        .Call(first + kSetTotal, {5, 100})
        .Call(first + kSetView, {5, 40})
        .Call(first + kSetPos, {5, 80})
        .Store("posHigh", first + kGetPos, {5})
        .Store("rateHigh", first + kGetRate, {5})
        .Call(first + kSetPos, {5, -5})
        .Store("posLow", first + kGetPos, {5})
        .Store("rateLow", first + kGetRate, {5})
        .Call(first + kSetRate, {5, 0.5f})
        .Store("posHalf", first + kGetPos, {5})
        .Call(first + kSetRate, {5, 7.0f})
        .Store("rateClamped", first + kGetRate, {5})
        .Call(first + kSetTotal, {5, 50})  // position 60 pulled back to 10
        .Store("posShrunk", first + kGetPos, {5})
        .Call(first + kSetTotal, {6, 30})
        .Call(first + kSetView, {6, 40})
        .Call(first + kSetRate, {6, 0.5f})
        .Store("posSmall", first + kGetPos, {6})
        .Store("rateSmall", first + kGetRate, {6})
        .Call(first + kSetCG, {5, PartsArg::Text("bar")})
        .StringGlobal("cg")
        .Call(first + kGetCG, {5, PartsArg::Value("cg")})
        .Call(first + kSetPrev, {5, 11})
        .Store("prev", first + kGetPrev, {5});
    PartsHarness h;
    ASSERT_TRUE(h.StartEngine());
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(h.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
    EXPECT_EQ(h.vm().Int("pos0"), 0);
    EXPECT_EQ(h.vm().Float("rate0"), 0.0f);
    EXPECT_EQ(h.vm().Int("total0"), 0);
    EXPECT_EQ(h.vm().Int("exists0"), 0);
    EXPECT_EQ(h.vm().Int("posHigh"), 60);
    EXPECT_EQ(h.vm().Float("rateHigh"), 1.0f);
    EXPECT_EQ(h.vm().Int("posLow"), 0);
    EXPECT_EQ(h.vm().Float("rateLow"), 0.0f);
    EXPECT_EQ(h.vm().Int("posHalf"), 30);
    EXPECT_EQ(h.vm().Float("rateClamped"), 1.0f);
    EXPECT_EQ(h.vm().Int("posShrunk"), 10);
    EXPECT_EQ(h.vm().Int("posSmall"), 0);
    EXPECT_EQ(h.vm().Float("rateSmall"), 0.5f);
    EXPECT_EQ(h.vm().String("cg"), "bar");
    EXPECT_EQ(h.vm().Int("prev"), 11);
    CGUIScrollbarView* bar = BarOf(h, 5);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->IsVertical(), vertical);
    // The vertical row gives (width, length), the horizontal one (length, width).
    EXPECT_EQ(bar->model().length, 300);
    EXPECT_EQ(bar->model().width, 20);
  }
}

TEST(PartsEngineScrollbarFunctions, ClickStepNeverRedraws) {
  // The same bar with and without the click step: the step adds no rebuild.
  int32_t rebuilds[2] = {-1, -1};
  for (const bool withStep : {false, true}) {
    SCOPED_TRACE(withStep);
    PartsScript s;
    s.Call(246 + kSetTotal, {5, 77});
    if (withStep) s.Call(246 + kSetMove, {5, 9}).Store("move", 246 + kGetMove, {5});
    PartsHarness h;
    ASSERT_TRUE(h.StartEngine());
    ASSERT_TRUE(h.Run(s));
    if (withStep) {
      EXPECT_EQ(h.vm().Int("move"), 9);
    }
    CGUIScrollbarView* bar = BarOf(h, 5);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->model().total, 77);
    rebuilds[withStep ? 1 : 0] = bar->rebuildCount();
  }
  EXPECT_EQ(rebuilds[1], rebuilds[0]);
}

// A bar asked for by the functions of the other orientation is replaced by a new bar of that
// orientation with a default model: nothing of the old bar's range, position or names stays.
TEST(PartsEngineScrollbarFunctions, TheOtherOrientationGetsANewBarWithADefaultModel) {
  for (const int32_t first : {246, 265}) {
    SCOPED_TRACE(first);
    const int32_t other = first == 246 ? 265 : 246;
    PartsScript s;
    s.StringGlobal("cg", "keep");
    s.Call(first + kSetTotal, {5, 77})
        .Call(first + kSetView, {5, 7})
        .Call(first + kSetPos, {5, 30})
        .Call(first + kSetMove, {5, 9})
        .Call(first + kSetCG, {5, PartsArg::Text("bar")})
        .Store("totalOther", other + kGetTotal, {5})
        .Store("posOther", other + kGetPos, {5})
        .Store("rateOther", other + kGetRate, {5})
        .Store("moveOther", other + kGetMove, {5})
        .Call(other + kGetCG, {5, PartsArg::Value("cg")});
    PartsHarness h;
    ASSERT_TRUE(h.StartEngine());
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(h.vm().Int("totalOther"), 100);
    EXPECT_EQ(h.vm().Int("posOther"), 0);
    EXPECT_EQ(h.vm().Float("rateOther"), 0.0f);
    EXPECT_EQ(h.vm().Int("moveOther"), 1);
    EXPECT_EQ(h.vm().String("cg"), "");
    CGUIScrollbarView* bar = BarOf(h, 5);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->IsVertical(), other == 246);
    EXPECT_EQ(bar->model().display, 1);
  }
}

}  // namespace
