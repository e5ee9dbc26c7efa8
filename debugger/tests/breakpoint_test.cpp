// Breakpoints: marks and display texts, conditions set and re-evaluated, the three condition
// kinds, ownership of the parsed tree, and the stop decision over a running loop.
#include "debugger/breakpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/tests/condition_test_support.h"
#include "debugger/tests/stopped_program.h"
#include "foundation/engine_text.h"

namespace xvanalysis {
namespace {

using conditiontest::NamedValues;
using conditiontest::Typed;

const CSourceNameTable& Names() {
  static const CSourceNameTable names({"main.jaf", "sub/menu.jaf"});
  return names;
}

std::string Utf8(const std::string& text) {
  return common::TextToUtf8(text);
}

TEST(BreakPoint, MarksAndDisplayTexts) {
  struct Case {
    int32_t file;
    int32_t line;
    bool enabled;
    int32_t kind;
    const char* condition;
    const char* display;
  } cases[] = {
      {0, 0, true, 0, "", "○ main.jaf(1)"},
      {0, 9, true, 0, "", "○ main.jaf(10)"},
      {1, 41, true, 0, "x > 1", "○ sub/menu.jaf(42)"},  // kind 0 ignores its text
      {0, 3, false, 1, "x > 1", "× main.jaf(4)"},
      {0, 3, false, 0, "", "× main.jaf(4)"},
      {0, 3, false, 1, "1 2", "× main.jaf(4)"},
      {0, 3, true, 1, "", "○ main.jaf(4)"},
      {0, 3, true, 1, "x > 1", "◎ main.jaf(4)"},
      {0, 3, true, 2, "x", "◎ main.jaf(4)"},
      {0, 3, true, 1, "   ", "△ main.jaf(4)"},
      {0, 3, true, 1, "1 2", "△ main.jaf(4)"},
      {0, 3, true, 1, "1 +", "◎ main.jaf(4)"},  // parses; only its evaluation fails
      {0, 3, true, 2, "a b", "△ main.jaf(4)"},
      {5, 0, true, 0, "", "○ (1)"},  // a file index outside the list gives an empty name
      {-1, 2147483647, true, 0, "", "○ (2147483648)"},
  };
  for (const Case& c : cases) {
    CBreakPoint point(&Names(), c.file, c.line, 0x40);
    point.SetEnabled(c.enabled);
    point.SetConditionKind(c.kind);
    point.UpdateState();
    point.SetCondition(c.condition);
    EXPECT_EQ(Utf8(point.GetDisplayText()), c.display) << c.condition;
  }
  // The marks are the engine's double-byte symbols.
  CBreakPoint fresh(&Names(), 0, 0, 0);
  EXPECT_EQ(fresh.GetDisplayText(), ENGINE_TEXT("○") + " main.jaf(1)");
  EXPECT_EQ(fresh.GetDisplayText().size(), 2u + 12u);
  EXPECT_TRUE(fresh.IsEnabled());
  EXPECT_EQ(fresh.GetConditionKind(), 0);
  EXPECT_EQ(fresh.GetCondition().GetRoot(), nullptr);
  CBreakPoint nameless(nullptr, 0, 4, 0);
  EXPECT_EQ(Utf8(nameless.GetDisplayText()), "○ (5)");
}

TEST(BreakPoint, ErrorMarkFollowsTheLastEvaluation) {
  NamedValues values;
  CBreakPoint point(&Names(), 0, 0, 0);
  point.SetConditionKind(CBreakPoint::kStopWhenTrue);
  point.SetCondition("x > 1");
  EXPECT_EQ(Utf8(point.GetDisplayText()), "◎ main.jaf(1)");

  // x is not found: the mark turns to the error mark once, and the breakpoint does not stop.
  EXPECT_TRUE(point.UpdateConditionValue(&values));
  EXPECT_TRUE(point.HasConditionError());
  EXPECT_EQ(Utf8(point.GetDisplayText()), "△ main.jaf(1)");
  EXPECT_FALSE(point.UpdateConditionValue(&values));
  EXPECT_FALSE(point.TestCondition(&values));

  // A set error keeps TestCondition from stopping even when the value could now be read.
  values.Set("x", Typed(10, 5));
  EXPECT_FALSE(point.TestCondition(&values));
  EXPECT_TRUE(point.UpdateConditionValue(&values));
  EXPECT_FALSE(point.HasConditionError());
  EXPECT_EQ(Utf8(point.GetDisplayText()), "◎ main.jaf(1)");
  EXPECT_FALSE(point.UpdateConditionValue(&values));
  EXPECT_TRUE(point.TestCondition(&values));

  // A new text that parses clears the error; one that does not leaves no tree.
  values.Set("x", Typed(4, 0, 0, "s"));
  EXPECT_TRUE(point.UpdateConditionValue(&values));
  point.SetCondition("x == \"s\"");
  EXPECT_FALSE(point.HasConditionError());
  EXPECT_TRUE(point.TestCondition(&values));
  point.SetCondition("x x");
  EXPECT_EQ(point.GetCondition().GetRoot(), nullptr);
  EXPECT_FALSE(point.UpdateConditionValue(&values));
  EXPECT_FALSE(point.TestCondition(&values));
  EXPECT_EQ(point.GetConditionText(), "x x");
}

TEST(BreakPoint, DecisionForEachKind) {
  NamedValues values({{"zero", Typed(10, 0)}, {"one", Typed(10, 1)}, {"text", Typed(4, 0, 0, "")}});
  struct Case {
    int32_t kind;
    const char* condition;
    std::vector<bool> stops;  // three calls in a row
  } cases[] = {
      {0, "", {true, true, true}},
      {0, "zero", {true, true, true}},
      {1, "", {true, true, true}},
      {1, "one", {true, true, true}},
      {1, "zero", {false, false, false}},
      {1, "one && 1 / 0", {false, false, false}},
      {1, "  ", {false, false, false}},
      {1, "text", {true, true, true}},  // a string counts as true
      {2, "one", {true, false, false}},
      {2, "text", {false, false, false}},  // an empty value text equals the empty last value
      {2, "missing", {false, false, false}},
      {3, "zero", {true, true, true}},  // any other kind stops when the condition evaluates
      {3, "missing", {false, false, false}},
  };
  for (const Case& c : cases) {
    CBreakPoint point(&Names(), 0, 0, 0);
    point.SetConditionKind(c.kind);
    point.SetCondition(c.condition);
    std::vector<bool> stops;
    for (int i = 0; i < 3; ++i) stops.push_back(point.DecideStop(&values, nullptr));
    EXPECT_EQ(stops, c.stops) << "kind " << c.kind << ": " << c.condition;
  }
}

TEST(BreakPoint, CopiesParseAgainAndMovesKeepTheTree) {
  NamedValues values({{"v", Typed(10, 3)}});
  CBreakPoint point(&Names(), 0, 2, 0x10);
  point.SetConditionKind(CBreakPoint::kStopWhenChanged);
  point.SetCondition("v * 2");
  ASSERT_TRUE(point.TestCondition(&values));
  EXPECT_EQ(point.GetLastValue(), "6");

  CBreakPoint copy(point);
  ASSERT_NE(copy.GetCondition().GetRoot(), nullptr);
  EXPECT_NE(copy.GetCondition().GetRoot(), point.GetCondition().GetRoot());
  EXPECT_EQ(copy.GetLastValue(), "6");
  EXPECT_EQ(copy.GetDisplayText(), point.GetDisplayText());
  EXPECT_FALSE(copy.TestCondition(&values));

  const IToken* tree = point.GetCondition().GetRoot();
  std::vector<CBreakPoint> list;
  list.push_back(std::move(point));
  for (int i = 0; i < 20; ++i) list.emplace_back(&Names(), 0, i, uint32_t(i));  // grows, moves
  EXPECT_EQ(list[0].GetCondition().GetRoot(), tree);
  list.erase(list.begin() + 1);
  list.insert(list.begin(), copy);
  EXPECT_EQ(list[1].GetCondition().GetRoot(), tree);
  EXPECT_NE(list[0].GetCondition().GetRoot(), tree);
  values.Set("v", Typed(10, 4));
  EXPECT_TRUE(list[0].TestCondition(&values));
  EXPECT_TRUE(list[1].TestCondition(&values));

  // Assigning a copy replaces the tree with one of its own.
  CBreakPoint other(&Names(), 1, 1, 1);
  other = list[1];
  EXPECT_NE(other.GetCondition().GetRoot(), nullptr);
  EXPECT_NE(other.GetCondition().GetRoot(), tree);
  EXPECT_EQ(other.GetFileIndex(), 0);
  EXPECT_EQ(other.GetLine(), 2);
  EXPECT_EQ(other.GetCodeAddress(), 0x10u);
}

// The list's decision at each pass of the program's loop, as the trace callback asks it.
TEST(BreakPoint, StopsOverARunningLoop) {
  struct Case {
    const char* name;
    int32_t kind;
    const char* condition;
    std::vector<int> stops;  // the passes (n = 0 to 4) that stop
    int displayChanges;      // how often the mark changed
  } cases[] = {
      {"no condition", 0, "", {0, 1, 2, 3, 4}, 0},
      {"kind 1 without text", 1, "", {0, 1, 2, 3, 4}, 0},
      {"even passes", 1, "n % 2 == 0", {0, 2, 4}, 0},
      {"counter changes", 2, "n", {0, 1, 2, 3, 4}, 0},
      {"every second change", 2, "n / 2", {0, 2, 4}, 0},
      {"constant value", 2, "gi", {0}, 0},
      {"text of a string", 2, "gs + n", {}, 1},
      {"unknown name", 1, "missing > 0", {}, 1},
      {"readable from the third pass", 1, "ga[n - 2] > 0", {2, 3, 4}, 2},
      {"blank text", 1, " ", {}, 0},
      {"does not parse", 1, "n n", {}, 0},
      {"operand missing at the end", 1, "n >", {}, 1},
  };
  for (const Case& c : cases) {
    conditiontest::StoppedProgram program;
    std::vector<CBreakPoint> points;
    std::vector<int> stops;
    int changes = 0;
    ASSERT_TRUE(program.Run([&](conditiontest::VMGlobals& globals, int pass) {
      const uint32_t head = uint32_t(program.harness().Int("head"));
      if (points.empty()) {
        // A disabled breakpoint at the same address comes first and is passed over; one
        // elsewhere never matches.
        points.emplace_back(&Names(), 0, 1, head);
        points.back().SetEnabled(false);
        points.back().UpdateState();
        points.emplace_back(&Names(), 0, 2, head + 1);
        points.emplace_back(&Names(), 0, 3, head);
        points.back().SetConditionKind(c.kind);
        points.back().UpdateState();
        points.back().SetCondition(c.condition);
      }
      bool changed = false;
      if (FindStopBreakPoint(points, head, &globals, &changed) == &points[2]) stops.push_back(pass);
      if (changed) ++changes;
    }));
    EXPECT_EQ(stops, c.stops) << c.name;
    EXPECT_EQ(changes, c.displayChanges) << c.name;
  }
}

}  // namespace
}  // namespace xvanalysis
