// The debugger queries taken by name, as a plug-in takes them: the parts-number list that only
// Parts_UpdatePartsNumberList refreshes, the controller answers, and the sprite-family queries
// that answer as their script functions do (text answers share one result text).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "parts/api/parts_api_debug.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

// Named: the test files share unity batches.
namespace partsapi_debug_test {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsPicture;
using testsupport::PartsScript;

template <class F>
F Query(const char* name) {
  return reinterpret_cast<F>(partsapi::FindPartsDebugQuery(name));
}

using Void = void (*)();
using Count = int32_t (*)();
using AtIndex = int32_t (*)(int32_t);
using IntOf = int32_t (*)(int32_t, int32_t);
using FloatOf = float (*)(int32_t, int32_t);
using FlagOf = bool (*)(int32_t, int32_t);
using TextOf = const char* (*)(int32_t, int32_t);
using TextAt = const char* (*)(int32_t, int32_t, int32_t);

TEST(PartsDebugQueries, PartsNumberListChangesOnlyOnUpdate) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  auto update = Query<Void>("Parts_UpdatePartsNumberList");
  auto count = Query<Count>("Parts_GetNumofParts");
  auto at = Query<AtIndex>("Parts_GetPartsNumber");
  ASSERT_TRUE(update && count && at);
  // The list as the queries show it.
  auto listed = [&] {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < count(); ++i) numbers.push_back(at(i));
    return numbers;
  };
  auto has = [](const std::vector<int32_t>& numbers, int32_t n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
  };
  update();
  const std::vector<int32_t> before = listed();
  EXPECT_FALSE(has(before, 12));

  h.engine().GetMainScene().components().GetOrCreate(12);
  EXPECT_EQ(listed(), before);  // a new part waits for the next update
  update();
  std::vector<int32_t> after = listed();
  EXPECT_GT(after.size(), before.size());
  EXPECT_TRUE(has(after, 12));

  h.engine().GetMainScene().components().GetOrCreate(30);
  EXPECT_FALSE(has(listed(), 30));
  update();
  after = listed();
  EXPECT_GT(after.size(), before.size() + 1);
  EXPECT_TRUE(has(after, 12) && has(after, 30));
  for (int32_t index : {-1, count(), INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(at(index), 0);
  }
}

TEST(PartsDebugQueries, ControllerAnswersFollowTheStack) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  auto length = Query<Count>("Parts_GetControllerLength");
  auto id = Query<AtIndex>("Parts_GetControllerID");
  ASSERT_TRUE(length && id);
  PartsScript s;
  s.Store("lengthBefore", 10, {}).Store("pushed", 4, {0}).Store("lengthAfter", 10, {});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("lengthAfter"), h.vm().Int("lengthBefore") + 1);
  ASSERT_EQ(length(), h.vm().Int("lengthAfter"));
  auto& stack = h.engine().GetMainScene().controllers();
  bool found = false;
  for (int32_t i = 0; i < length(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(id(i), stack.GetControllerID(i));
    found = found || id(i) == h.vm().Int("pushed");
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(id(length()), stack.GetControllerID(length()));
}

// One script sets up one sprite of each family per part; each row reads it back by name.
TEST(PartsDebugQueries, SpriteQueriesAnswerAsTheScriptFunctions) {
  PartsHarness h;
  ASSERT_TRUE(h.world().StartCG({{"pic", PartsPicture::Pattern(4, 3)},
                                 {"bar", PartsPicture::Pattern(8, 2)},
                                 {"walk00007", PartsPicture::Pattern(2, 2)},
                                 {"walk00008", PartsPicture::Pattern(3, 2)}}));
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Store("cg", 409, {5, PartsArg::Text("pic"), 1, 2})
      .Store("loop", 414, {6, PartsArg::Text("walk%05d"), 7, 2, 40, 1})
      .Store("hgauge", 454, {7, PartsArg::Text("bar"), 0})
      .Store("hrate", 456, {7, PartsArg(3.0f), PartsArg(4.0f), 0})
      .Store("vgauge", 461, {8, PartsArg::Text("bar"), 3})
      .Store("vrate", 463, {8, PartsArg(1.0f), PartsArg(8.0f), 3})
      .Store("numeral", 468, {9, PartsArg::Text("pic"), 2})
      .Store("number", 476, {9, 1234, 2})
      .Store("comma", 478, {9, 1, 2})
      .Store("space", 480, {9, -3, 2})
      .Call(486, {9, 1, 2})
      .Store("detect", 495, {10, PartsArg::Text("bar"), 0})
      .Store("charSpace", 446, {11, 6, 1})
      .Store("lineSpace", 447, {11, -2, 1})
      .Store("text", 421, {11, PartsArg::Text("ab"), 1})
      .Store("more", 423, {11, PartsArg::Text("cd"), 1})
      .Store("widths", 470, {12, PartsArg::Text("pic"), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0});
  ASSERT_TRUE(h.Run(s));
  for (const char* flag :
       {"cg", "loop", "hgauge", "hrate", "vgauge", "vrate", "numeral", "number", "comma", "space",
        "detect", "charSpace", "lineSpace", "widths", "text", "more"}) {
    ASSERT_EQ(h.vm().Int(flag), 1) << flag;
  }

  struct IntRow {
    const char* name;
    int32_t number, state, expected;
  };
  for (const IntRow& row : std::vector<IntRow>{
           {"Parts_GetPartsCGDeform", 5, 2, 1},
           {"Parts_GetLoopCGTimeParCG", 6, 1, 40},
           {"Parts_NumofLoopCGCGList", 6, 1, 2},
           {"Parts_GetNumeralNumber", 9, 2, 1234},
           {"Parts_GetNumeralSpace", 9, 2, -3},
           {"Parts_GetNumeralCGType", 9, 2, 1},
           {"Parts_GetNumeralNumber", 9, 4, 0},  // state outside 0..3
           {"Parts_GetNumeralNumber", 0, 2, 0},  // number below 1
           {"Parts_NumofLoopCGCGList", 6, -1, 0},
           {"Parts_GetTextCharSpace", 11, 1, 6},
           {"Parts_GetTextLineSpace", 11, 1, -2},
           {"Parts_GetTextCharSpace", 11, 0, 0},
           {"Parts_GetPartsConstructionProcessCount", 13, 0, 0},
       }) {
    SCOPED_TRACE(row.name);
    auto query = Query<IntOf>(row.name);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query(row.number, row.state), row.expected);
  }
  auto comma = Query<FlagOf>("Parts_IsNumeralShowComma");
  ASSERT_NE(comma, nullptr);
  EXPECT_TRUE(comma(9, 2));
  EXPECT_FALSE(comma(9, 1));

  struct FloatRow {
    const char* name;
    int32_t number, state;
    float expected;
  };
  for (const FloatRow& row : std::vector<FloatRow>{
           {"Parts_GetHGaugeNumerator", 7, 0, 3.0f},
           {"Parts_GetHGaugeDenominator", 7, 0, 4.0f},
           {"Parts_GetVGaugeNumerator", 8, 3, 1.0f},
           {"Parts_GetVGaugeDenominator", 8, 3, 8.0f},
           {"Parts_GetHGaugeNumerator", 7, 5, 0.0f},
       }) {
    SCOPED_TRACE(row.name);
    auto query = Query<FloatOf>(row.name);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query(row.number, row.state), row.expected);
  }

  struct TextRow {
    const char* name;
    int32_t number, state;
    const char* expected;
  };
  for (const TextRow& row : std::vector<TextRow>{
           {"Parts_GetPartsCGName", 5, 2, "pic"},
           {"Parts_GetHGaugeCG", 7, 0, "bar"},
           {"Parts_GetVGaugeCG", 8, 3, "bar"},
           {"Parts_GetNumeralCGName", 9, 2, "pic"},
           {"Parts_GetPartsCGDetectionCGName", 10, 0, "bar"},
           {"Parts_GetPartsCGName", 5, 7, ""},
           {"Parts_GetHGaugeCG", -2, 0, ""},
       }) {
    SCOPED_TRACE(row.name);
    auto query = Query<TextOf>(row.name);
    ASSERT_NE(query, nullptr);
    EXPECT_STREQ(query(row.number, row.state), row.expected);
  }

  using IntAt = int32_t (*)(int32_t, int32_t, int32_t);
  auto width = Query<IntAt>("Parts_GetNumeralCGNumberWidth");
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width(12, 0, 0), 1);
  EXPECT_EQ(width(12, 11, 0), 12);
  EXPECT_EQ(width(12, 12, 0), 0);
  EXPECT_EQ(width(12, -1, 0), 0);
  EXPECT_EQ(width(0, 0, 0), 0);

  // The runs of the decorated text, read one by one, give the text back; each run's font is the
  // sprite's (nothing changed it between the two texts).
  auto run = Query<TextAt>("Parts_GetPartsDecoratedText");
  auto runFont = Query<TextAt>("Parts_GetPartsDecoratedTextFont");
  auto font = Query<TextOf>("Parts_GetPartsFont");
  ASSERT_TRUE(run && runFont && font);
  const std::string spriteFont = font(11, 1);
  EXPECT_FALSE(spriteFont.empty());
  std::string joined;
  int32_t runs = 0;
  for (; runs < 16 && *run(11, runs, 1) != '\0'; ++runs) {
    joined += run(11, runs, 1);
    EXPECT_EQ(std::string(runFont(11, runs, 1)), spriteFont) << runs;
  }
  EXPECT_EQ(joined, "abcd");
  EXPECT_GE(runs, 1);
  EXPECT_STREQ(run(11, -1, 1), "");
  EXPECT_STREQ(runFont(11, runs, 1), "");
  EXPECT_STREQ(run(0, 0, 1), "");
  EXPECT_STREQ(font(11, 9), "");

  auto loopName = Query<TextAt>("Parts_GetLoopCGCGName");
  ASSERT_NE(loopName, nullptr);
  const char* first = loopName(6, 0, 1);
  EXPECT_STREQ(first, "walk00007");
  EXPECT_STREQ(loopName(6, 1, 1), "walk00008");
  EXPECT_EQ(loopName(6, 2, 1), first);  // one result text for every text query
  EXPECT_STREQ(first, "");
  EXPECT_STREQ(loopName(6, -1, 1), "");
}

}  // namespace partsapi_debug_test
