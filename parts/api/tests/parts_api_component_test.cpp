// The component property functions driven by scripts: every getter's neutral value on part 0 and
// its default on a new part, and the setter table (clamps, flags kept as 0 or 1, the comparison
// before the store and the changed mark it leaves, the rows that store without a mark).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parts/api/parts_api_table.h"
#include "parts/api/tests/parts_api_test_screen.h"
#include "parts/core/ll_parts.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

// Named: the test files share unity batches.
namespace partsapi_component_test {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

constexpr int32_t kFrameFunction = 12;  // UpdateControllers (elapsed, skip scaled, projection flag)

std::vector<PartsArg> WithPart(int32_t number, const std::vector<PartsArg>& rest) {
  std::vector<PartsArg> args{number};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

size_t PartCount(PartsHarness& h) {
  std::vector<int32_t> numbers;
  h.engine().GetMainScene().components().CollectPartsNumbers(numbers);
  return numbers.size();
}

// A getter on part 0 and on a part never used before. `fresh` is the default a new part has.
struct GetterRow {
  int32_t function;
  std::vector<int32_t> extra;  // arguments after the parts number
  float neutral;
  float fresh;
};

TEST(PartsEngineComponent, GettersGiveTheNeutralValueOnPartZeroAndTheDefaultOnANewPart) {
  const GetterRow rows[] = {
      {79, {}, 0, 0},    {81, {}, 0, 1},    {83, {1}, -1, 11}, {83, {5}, -1, 0},  {86, {}, 0, 0},
      {87, {}, 0, 0},    {88, {}, 0, 0},    {89, {}, 0, 0},    {90, {}, 0, 0},    {91, {}, 0, 0},
      {92, {}, 0, 0},    {94, {1}, 0, 0},   {95, {1}, 0, 0},   {97, {}, 0, 1},    {99, {}, 0, 0},
      {101, {}, 1, 1},   {102, {}, 0, 0},   {103, {}, 0, 0},   {104, {1}, 0, 0},  {105, {1}, 0, 0},
      {107, {}, 0, 1},   {109, {}, 0, 0},   {111, {}, 0, 255}, {113, {}, 0, 0},   {114, {}, 0, 0},
      {115, {}, 0, 0},   {117, {}, 0, 255}, {118, {}, 0, 255}, {119, {}, 0, 255}, {121, {}, 0, 0},
      {124, {}, 0, 1},   {125, {}, 0, 1},   {129, {}, 0, 0},   {130, {}, 0, 0},   {131, {}, 0, 0},
      {133, {}, 0, 0},   {134, {}, 0, 0},   {135, {}, 0, 0},   {136, {}, 0, 0},   {138, {}, -1, 0},
      {140, {}, 0, 0},   {143, {}, 0, 0},   {144, {}, 0, 0},   {146, {}, 0, 0},   {148, {}, 0, 0},
      {150, {}, 1, 1},   {152, {}, 0, 0},   {154, {}, 0, 3},   {157, {1}, 0, 0},  {162, {}, 0, 0},
      {163, {5}, 0, -1}, {164, {0}, 0, 0},  {181, {}, 0, 0},   {183, {}, 0, 0},   {185, {1}, 0, 1},
      {185, {4}, 0, 0},  {187, {}, 0, 0},   {189, {}, 0, 0},   {194, {}, 0, 0},   {196, {}, 0, 0},
  };
  partsapitest::ScopedProjectionScreen screen(1024, 768);
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  const size_t before = PartCount(h);
  PartsScript s;
  int32_t number = 100;
  std::vector<int32_t> numbers;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const GetterRow& row = rows[i];
    std::vector<PartsArg> extra(row.extra.begin(), row.extra.end());
    s.Store("zero" + std::to_string(i), row.function, WithPart(0, extra));
    s.Store("negative" + std::to_string(i), row.function, WithPart(-3, extra));
    s.Store("fresh" + std::to_string(i), row.function, WithPart(number, extra));
    numbers.push_back(number++);
  }
  // The parent of a new part: the owner of the controller that was current when it was made.
  s.Store("parentZero", 156, {0}).Store("parentFresh", 156, {number});
  // The sound name: the empty text below 1 and for a state outside 0..3.
  s.StringGlobal("soundZero", "kept").StringGlobal("soundState4", "kept");
  s.Call(192, {0, PartsArg::Value("soundZero"), 1});
  s.Call(192, {number + 1, PartsArg::Value("soundState4"), 4});
  // Motion keys with a result: false below 1.
  s.Store("cgEndZero", 170, {0, 100}).Store("cgEndFresh", 170, {number + 2, 100});
  s.Store("cgZero", 169, {0, PartsArg::Text("f%d"), 1, 0, 0, 100, PartsArg::Text("")});
  ASSERT_TRUE(h.Run(s));

  for (size_t i = 0; i < std::size(rows); ++i) {
    const GetterRow& row = rows[i];
    SCOPED_TRACE("function " + std::to_string(row.function) + " row " + std::to_string(i));
    const bool isFloat =
        partsapi::kPartsEngineFunctions[row.function].signature.result == hll::type::kFloat;
    const std::string index = std::to_string(i);
    if (isFloat) {
      EXPECT_EQ(h.vm().Float("zero" + index), row.neutral);
      EXPECT_EQ(h.vm().Float("negative" + index), row.neutral);
      // The projected points of a part no frame has placed yet: its own origin, up to rounding.
      EXPECT_NEAR(h.vm().Float("fresh" + index), row.fresh, 1e-3);
    } else {
      EXPECT_EQ(h.vm().Int("zero" + index), int32_t(row.neutral));
      EXPECT_EQ(h.vm().Int("negative" + index), int32_t(row.neutral));
      EXPECT_EQ(h.vm().Int("fresh" + index), int32_t(row.fresh));
    }
    EXPECT_TRUE(h.engine().GetMainScene().components().Exists(numbers[i]))
        << "a getter makes the part it is asked about";
  }
  partsengine::CGUIControllerStack& controllers = h.engine().GetMainScene().controllers();
  EXPECT_EQ(h.vm().Int("parentZero"), 0);
  EXPECT_EQ(h.vm().Int("parentFresh"), controllers.CurrentOrTop()->GetID());
  EXPECT_NE(h.vm().Int("parentFresh"), 0);
  EXPECT_EQ(h.vm().String("soundZero"), "");
  EXPECT_EQ(h.vm().String("soundState4"), "");
  EXPECT_EQ(h.vm().Int("cgEndZero"), 0);
  EXPECT_EQ(h.vm().Int("cgEndFresh"), 1);
  EXPECT_EQ(h.vm().Int("cgZero"), 0);
  // Numbers below 1 made nothing: only the new numbers and the controller a first part brings.
  const size_t made = std::size(rows) + 3;
  EXPECT_EQ(PartCount(h), before + made + 2 * controllers.size());
}

// One setter: the value read back after `first`, and the changed mark of two more parts: one
// given `first`, a frame (which clears every mark) and then `again` (the same stored value), and
// one given a frame and then `first` (a change from the default).
struct SetterRow {
  const char* what;
  int32_t setter;
  std::vector<PartsArg> first;
  std::vector<PartsArg> again;
  int32_t getter;
  std::vector<int32_t> getterExtra;
  float expected;
  bool marksAChange = true;
  bool marksTheSameValue = false;
};

TEST(PartsEngineComponent, SettersStoreTheirValueAndMarkOnlyAChange) {
  const SetterRow rows[] = {
      {"position x", 84, {12.5f, -3.0f}, {12.5f, -3.0f}, 86, {}, 12.5f},
      {"position y", 84, {12.5f, -3.0f}, {12.5f, -3.0f}, 87, {}, -3.0f},
      {"z", 85, {7}, {7}, 88, {}, 7},
      {"origin mode", 100, {5}, {5}, 101, {}, 5},
      {"show", 106, {0}, {0}, 107, {}, 0},
      {"message window link as 0/1", 108, {2}, {1}, 109, {}, 1},
      // 300 is held to 255, the default: no change at all.
      {"alpha clamped high", 110, {300}, {255}, 111, {}, 255, false},
      {"alpha clamped low", 110, {-5}, {0}, 111, {}, 0},
      {"alpha", 110, {128}, {128}, 111, {}, 128},
      {"additive red clamped", 112, {300, -5, 128}, {255, 0, 128}, 113, {}, 255},
      {"additive green clamped", 112, {300, -5, 128}, {256, -1, 128}, 114, {}, 0},
      {"additive blue", 112, {300, -5, 128}, {255, 0, 128}, 115, {}, 128},
      {"multiplicative red", 116, {10, 20, 30}, {10, 20, 30}, 117, {}, 10},
      {"multiplicative green", 116, {10, 20, 30}, {10, 20, 30}, 118, {}, 20},
      {"multiplicative blue clamped", 116, {10, 20, 999}, {10, 20, 255}, 119, {}, 255},
      {"draw filter", 120, {3}, {3}, 121, {}, 3},
      {"magnification x", 122, {2.5f}, {2.5f}, 124, {}, 2.5f},
      {"magnification y", 123, {0.5f}, {0.5f}, 125, {}, 0.5f},
      {"rotation x", 126, {30.0f}, {30.0f}, 129, {}, 30.0f},
      {"rotation y", 127, {-45.0f}, {-45.0f}, 130, {}, -45.0f},
      {"rotation z", 128, {90.0f}, {90.0f}, 131, {}, 90.0f},
      {"margin 1", 132, {1, 2, 3, 4}, {1, 2, 3, 4}, 133, {}, 1},
      {"margin 2", 132, {1, 2, 3, 4}, {1, 2, 3, 4}, 134, {}, 2},
      {"margin 3", 132, {1, 2, 3, 4}, {1, 2, 3, 4}, 135, {}, 3},
      {"margin 4", 132, {1, 2, 3, 4}, {1, 2, 3, 4}, 136, {}, 4},
      {"alpha clipper", 137, {9}, {9}, 138, {}, 9},
      // The on-cursor fade level climbs to 1 in a frame without a link part; setting the link
      // again puts it back to 0, a change.
      {"on-cursor link", 139, {8}, {8}, 140, {}, 8, true, true},
      {"scroll x link", 141, {4}, {4}, 143, {}, 4},
      {"scroll y link", 142, {5}, {5}, 144, {}, 5},
      {"scroll alpha link", 145, {6}, {6}, 146, {}, 6},
      {"check box link", 147, {7}, {7}, 148, {}, 7},
      {"texture filter", 149, {0}, {0}, 150, {}, 0},
      {"mipmap", 151, {1}, {1}, 152, {}, 1},
      {"skip rate", 153, {5}, {5}, 154, {}, 5},
      {"pass cursor", 180, {1}, {7}, 181, {}, 1},
      {"clickable", 182, {1}, {1}, 183, {}, 1},
      {"time reset of state 2", 184, {0, 2}, {0, 2}, 185, {2}, 0},
      {"time reset of state 4 ignored", 184, {0, 4}, {0, 4}, 185, {1}, 1, false},
      {"drag", 186, {1}, {1}, 187, {}, 1},
      {"swipe", 188, {2}, {2}, 189, {}, 2},
      {"pixel decide", 193, {1}, {1}, 194, {}, 1},
      {"coordinates as rate", 195, {1}, {1}, 196, {}, 1},
      // Stored without the changed mark.
      {"save target", 80, {0}, {0}, 81, {}, 0, false},
      {"state lock", 98, {1}, {1}, 99, {}, 1, false},
  };
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  auto read = [&](size_t i) { return "value" + std::to_string(i); };
  auto partOf = [](size_t i, int32_t which) { return 1000 + 10 * int32_t(i) + which; };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const SetterRow& row = rows[i];
    std::vector<PartsArg> extra(row.getterExtra.begin(), row.getterExtra.end());
    s.Call(row.setter, WithPart(partOf(i, 0), row.first));
    s.Store(read(i), row.getter, WithPart(partOf(i, 0), extra));
    s.Call(row.setter, WithPart(partOf(i, 1), row.first));
    s.Call(row.getter, WithPart(partOf(i, 2), extra));  // made before the frame
  }
  s.Call(kFrameFunction, {16, 0, 1});
  for (size_t i = 0; i < std::size(rows); ++i) {
    s.Call(rows[i].setter, WithPart(partOf(i, 1), rows[i].again));
    s.Call(rows[i].setter, WithPart(partOf(i, 2), rows[i].first));
  }
  // Function 84 stores both values when only one differs.
  s.Call(84, {5000, 12.5f, -3.0f}).Call(84, {5000, 12.5f, 4.0f}).Store("newY", 87, {5000});
  ASSERT_TRUE(h.Run(s));

  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  auto marked = [&](int32_t number) {
    partsengine::CGUIComponent* c = scene.FindComponent(number);
    return c != nullptr && c->GetPartsView()->GetParts()->IsChanged();
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const SetterRow& row = rows[i];
    SCOPED_TRACE(row.what);
    if (partsapi::kPartsEngineFunctions[row.getter].signature.result == hll::type::kFloat) {
      EXPECT_EQ(h.vm().Float(read(i)), row.expected);
    } else {
      EXPECT_EQ(h.vm().Int(read(i)), int32_t(row.expected));
    }
    EXPECT_EQ(marked(partOf(i, 1)), row.marksTheSameValue) << "the same value again";
    EXPECT_EQ(marked(partOf(i, 2)), row.marksAChange) << "a changed value";
  }
  EXPECT_EQ(h.vm().Float("newY"), 4.0f);
}

}  // namespace partsapi_component_test
