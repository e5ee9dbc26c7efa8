// PartsEngine functions 389 to 408 called from scripts: the layout box's settings and effective
// alignment, and the radio box's member list with its checked-member rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace {

using testsupport::PartsHarness;
using testsupport::PartsScript;

// Returns void because the ASSERT macros require it; callers read the results from the harness
// afterwards. The one message expected is the notice that main has ended, so a call that reports
// an error fails the test even if its values are right.
void RunBoxScript(PartsScript& s, PartsHarness& h) {
  ASSERT_TRUE(h.StartEngine());
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
}

TEST(PartsEngineLayoutBoxFunctions, SettingsRoundTripAndNeutralResults) {
  PartsScript s;
  // Part 0 is read first, then written with 398 and looked up with 3, which shows that the setter
  // makes nothing for it. The calls on part 5 then make that part and change its settings.
  s.Store("align0", 397, {0})
      .Store("type0", 390, {0})
      .Store("wrapSize0", 393, {-2})
      .Store("top0", 399, {0})
      .Call(398, {0, 1, 2, 3, 4})
      .Store("exists0", 3, {0})
      .Call(389, {5, 2})
      .Call(391, {5, 1, 0.25f})
      .Call(394, {5, 1})
      .Call(398, {5, 1, 2, 3, 4})
      .Store("type", 390, {5})
      .Store("wrap", 392, {5})
      .Store("wrapSize", 393, {5})
      .Store("asRate", 395, {5})
      .Store("top", 399, {5})
      .Store("bottom", 400, {5})
      .Store("left", 401, {5})
      .Store("right", 402, {5});
  PartsHarness h;
  RunBoxScript(s, h);
  // The neutral alignment is 1, whereas the other getters answer 0 for a part number that cannot
  // exist.
  EXPECT_EQ(h.vm().Int("align0"), 1);
  EXPECT_EQ(h.vm().Int("type0"), 0);
  EXPECT_EQ(h.vm().Float("wrapSize0"), 0.0f);
  EXPECT_EQ(h.vm().Int("top0"), 0);
  EXPECT_EQ(h.vm().Int("exists0"), 0);
  EXPECT_EQ(h.vm().Int("type"), 2);
  EXPECT_EQ(h.vm().Int("wrap"), 1);
  EXPECT_EQ(h.vm().Float("wrapSize"), 0.25f);
  EXPECT_EQ(h.vm().Int("asRate"), 1);
  // The four values given to 398 differ, so this also fixes their order: top, bottom, left, right.
  EXPECT_EQ(h.vm().Int("top"), 1);
  EXPECT_EQ(h.vm().Int("bottom"), 2);
  EXPECT_EQ(h.vm().Int("left"), 3);
  EXPECT_EQ(h.vm().Int("right"), 4);
  partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(5);
  ASSERT_NE(part, nullptr);
  // The layout setters alone turned part 5 into a layout box; the script never asked for that kind
  // separately.
  EXPECT_EQ(part->view()->GetViewKind(), partsengine::kViewLayoutBox);
}

TEST(PartsEngineLayoutBoxFunctions, EffectiveAlignment) {
  struct Case {
    int32_t type, alignment;
    bool wrap;
    int32_t expected;
  };
  // Function 397 answers the alignment in effect, not the one stored by 396. With type 2,
  // alignment 4 holds without wrapping but becomes 1 with it; with type 1, the same happens to 2,
  // while 9 stays 9 even when wrapping. Type 0 keeps 5, which types 1 and 2 turn into 1.
  const std::vector<Case> cases = {
      {2, 4, true, 1},  {2, 4, false, 4}, {2, 5, false, 1}, {2, 8, false, 1}, {1, 5, false, 1},
      {1, 6, false, 1}, {1, 2, true, 1},  {1, 2, false, 2}, {1, 9, true, 9},  {0, 5, false, 5},
  };
  PartsScript s;
  for (size_t i = 0; i < cases.size(); ++i) {
    // A part of its own for each case, so that no setting carries over from the case before.
    const int32_t part = int32_t(10 + i);
    s.Call(389, {part, cases[i].type})
        .Call(391, {part, cases[i].wrap ? 1 : 0, 100.0f})
        .Call(396, {part, cases[i].alignment})
        .Store("a" + std::to_string(i), 397, {part});
  }
  PartsHarness h;
  RunBoxScript(s, h);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(h.vm().Int("a" + std::to_string(i)), cases[i].expected)
        << "type " << cases[i].type << " alignment " << cases[i].alignment << " wrap "
        << cases[i].wrap;
  }
}

TEST(PartsEngineRadioBoxFunctions, MembersAndTheCheckedRule) {
  // The member list goes [11], then [11, 12]. Parts 10, 99 and 13 are refused, and adding 11 again
  // gives [12, 11]. Removing 12 leaves [11] and clearing leaves nothing. The index checks depend
  // on this order, so a call inserted in between shifts them.
  PartsScript s;
  // Numbers 11 and 12 are checked check boxes, 13 a button, 10 the box.
  s.Call(224, {11, 1})
      .Call(224, {12, 1})
      .Call(200, {13, 20, 20})
      .Call(405, {10, 11})
      .Call(405, {10, 12})  // checked newcomer beside a checked member: unchecked
      .Store("checked11", 225, {11})
      .Store("checked12", 225, {12})
      .Call(405, {10, 10})  // the box itself
      .Call(405, {10, 99})  // no such part
      .Call(405, {10, 13})  // not a check box
      .Call(405, {10, 11})  // again: moves to the end
      .Store("count", 407, {10})
      .Store("first", 408, {10, 0})
      .Store("second", 408, {10, 1})
      .Store("past", 408, {10, 2})
      .Store("minusOne", 408, {10, -1})
      .Store("is12", 403, {10, 12})
      .Store("is13", 403, {10, 13})
      .Call(224, {12, 1})  // checking one member unchecks the other
      .Store("after11", 225, {11})
      .Store("after12", 225, {12})
      .Call(406, {10, 12})
      .Store("countRemoved", 407, {10})
      .Call(404, {10})
      .Store("countCleared", 407, {10})
      .Store("count0", 407, {0})
      .Store("member0", 408, {0, 0});
  PartsHarness h;
  RunBoxScript(s, h);
  // An index outside the list, 2 or -1 here, answers 0, the same as a query on part 0.
  const std::vector<std::pair<const char*, int32_t>> expected = {
      {"checked11", 1}, {"checked12", 0},    {"count", 2},        {"first", 12}, {"second", 11},
      {"past", 0},      {"minusOne", 0},     {"is12", 1},         {"is13", 0},   {"after11", 0},
      {"after12", 1},   {"countRemoved", 1}, {"countCleared", 0}, {"count0", 0}, {"member0", 0}};
  for (const auto& [name, value] : expected) EXPECT_EQ(h.vm().Int(name), value) << name;
}

}  // namespace
