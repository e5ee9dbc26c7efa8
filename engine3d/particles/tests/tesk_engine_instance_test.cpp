// The TeskEngine instance functions (4 to 53) through the dispatch: the instance lifecycle, the
// failure value of every row on missing engines and instances, setters read back through their
// getters, and the corner, colour and switch rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "tests/support/tesk_harness.h"
#include "vm/hll.h"

namespace {

using teskengine::CSceneInstance;
using testsupport::TeskCall;
using testsupport::TeskHarness;
using testsupport::TextSlot;

// Calls the instance functions by number and checks three things after each call: the result slot,
// the cells or strings passed for output, and the CSceneInstance fields behind them. Every test
// starts from a fresh harness holding engine 0 and makes its own instances with function 4, so the
// engine and instance numbers come first in the argument lists. Rows that take only ints go
// through Ints; the others build a TeskCall, mostly in small lambdas fixed on engine 0 and
// instance 0. Bits turns a float into its raw word, so that a float answer can be compared inside
// an integer result slot.
uint32_t Bits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

class TeskInstances : public testing::Test {
 protected:
  // Runs before each test, so instance numbering restarts at 0; the tests rely on this when they
  // expect their first creation to answer 0.
  void SetUp() override {
    ASSERT_TRUE(h_.Start(false));
    ASSERT_EQ(h_.app().CreateEngine(), 0);
  }
  // Function `number` with int arguments only; its result slot.
  static uint64_t Ints(int32_t number, std::vector<int32_t> ints) {
    TeskCall call;
    for (int32_t v : ints) call.Int(v);
    EXPECT_TRUE(call.Run(number)) << number;
    // The whole 64-bit slot is returned. A caller expecting a signed answer such as -1 has to
    // narrow it to int32_t first.
    return call.result;
  }
  // Looks the instance up anew on each use and gives null for a deleted one.
  CSceneInstance* Instance(int32_t n) { return h_.app().GetInstance(0, n); }

  TeskHarness h_;
};

// Slots 0, 1 and 2 are made and 1 is deleted, so the next creation fills 1 and the one after that
// extends the list with 3.
TEST_F(TeskInstances, CreationReusesTheFirstFreeNumber) {
  EXPECT_EQ(int32_t(Ints(4, {0})), 0);
  EXPECT_EQ(int32_t(Ints(4, {0})), 1);
  EXPECT_EQ(int32_t(Ints(4, {0})), 2);
  // Deleting is about the end state: a slot already empty or a number outside the list still
  // answers 1. Only a missing engine answers 0.
  EXPECT_EQ(Ints(5, {0, 1}), 1u);
  EXPECT_EQ(Ints(5, {0, 1}), 1u) << "deleting twice";
  EXPECT_EQ(Ints(5, {0, 9}), 1u) << "out of range";
  EXPECT_EQ(Ints(5, {0, -1}), 1u);
  // Function 312 counts slots, not live instances: with 1 deleted it still answers 3.
  EXPECT_EQ(int32_t(Ints(312, {0})), 3);
  EXPECT_EQ(int32_t(Ints(4, {0})), 1);
  EXPECT_EQ(int32_t(Ints(4, {0})), 3);
  EXPECT_EQ(int32_t(Ints(312, {0})), 4);
  // A missing engine.
  EXPECT_EQ(int32_t(Ints(4, {1})), -1);
  EXPECT_EQ(int32_t(Ints(4, {-1})), -1);
  EXPECT_EQ(Ints(5, {1, 0}), 0u);
}

// Every row of 5 to 53 on a missing engine or instance: its failure value, no ref cell written, no
// output string changed. The slots are laid down from the row's own declaration.
TEST_F(TeskInstances, EveryRowGivesItsFailureValueForMissingTargets) {
  ASSERT_EQ(int32_t(Ints(4, {0})), 0);
  ASSERT_EQ(int32_t(Ints(4, {0})), 1);
  ASSERT_EQ(Ints(5, {0, 1}), 1u);  // 1 is now a deleted instance
  struct Target {
    const char* what;
    int32_t engine, instance;
  };
  const Target targets[] = {
      {"missing engine", 3, 0},         {"negative engine", -1, 0},   {"deleted instance", 0, 1},
      {"instance past the list", 0, 2}, {"negative instance", 0, -1},
  };
  const std::vector<int32_t> retired = {26, 27, 40, 41, 44, 49};
  // Starts at 6 because function 5 answers 1 for a missing instance, as the creation test shows,
  // and so has no failure value for these targets.
  for (int32_t n = 6; n <= 53; ++n) {
    if (std::find(retired.begin(), retired.end(), n) != retired.end()) continue;
    // The table is indexed by function number, so a row's position must stay equal to the number
    // it is called by.
    const hll::FunctionRow& row = teskapi::kTeskEngineFunctions[size_t(n)];
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(row.name) + ", " + target.what);
      // Fresh marker values for each call: a row that writes an output before it has found its
      // target changes a -77 and is caught.
      std::vector<int32_t> intCells(8, -77);
      std::vector<float> floatCells(8, -77.0f);
      TextSlot text("unchanged");
      TeskCall call;
      TeskCall::Filler filler;
      filler.intValue = 1;
      filler.floatValue = 2.5f;
      filler.text = &text;
      filler.intCells = intCells.data();
      filler.floatCells = floatCells.data();
      ASSERT_TRUE(call.Fill(row.signature, {target.engine, target.instance}, filler))
          << "unexpected parameter type";
      ASSERT_TRUE(call.Run(n, 0x5555));
      // A float answer sits in the slot as its bit pattern. The failure value 1.0 equals the
      // default scale, so a script cannot tell a missing instance from an unscaled one by it.
      if (row.signature.result == hll::type::kFloat) {
        EXPECT_EQ(call.result, Bits(1.0f)) << "scale getters answer 1.0";
      } else {
        // Any result type other than float or bool stops the test, so a new kind of row needs its
        // own failure value here.
        ASSERT_EQ(row.signature.result, hll::type::kBool);
        EXPECT_EQ(call.result, 0u);
      }
      for (int32_t cell : intCells) EXPECT_EQ(cell, -77);
      for (float cell : floatCells) EXPECT_EQ(cell, -77.0f);
      EXPECT_EQ(text.text, "unchanged");
    }
  }
  // Nothing was made or changed meanwhile.
  EXPECT_EQ(int32_t(Ints(312, {0})), 2);
  EXPECT_EQ(Instance(1), nullptr);
}

// Setters and getters in pairs: a value set reads back, other values keep their defaults.
TEST_F(TeskInstances, TransformAndColourSettersReadBack) {
  ASSERT_EQ(int32_t(Ints(4, {0})), 0);
  auto set3 = [](int32_t number, float a, float b, float c) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(0).Float(a).Float(b).Float(c).Run(number));
    return call.result;
  };
  auto get3 = [](int32_t number) {
    // The cells start at -1, which is none of the defaults, so a getter that reports success
    // without writing does not pass.
    std::vector<float> cells(3, -1.0f);
    TeskCall call;
    EXPECT_TRUE(
        call.Int(0).Int(0).FloatCell(&cells[0]).FloatCell(&cells[1]).FloatCell(&cells[2]).Run(
            number));
    EXPECT_EQ(call.result, 1u) << number;
    return cells;
  };
  auto set1 = [](int32_t number, float value) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(0).Float(value).Run(number));
    return call.result;
  };
  auto get1 = [](int32_t number) {
    float cell = -1.0f;
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(0).FloatCell(&cell).Run(number));
    EXPECT_EQ(call.result, 1u) << number;
    return cell;
  };
  // Functions 20 to 22 answer in the result slot itself instead of through a cell.
  auto value = [](int32_t number) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(0).Run(number));
    return call.ResultFloat();
  };

  // Defaults first.
  EXPECT_EQ(get3(12), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(get3(31), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(get3(33), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Instance(0)->addColour[3], 1.0f) << "the add colour starts with alpha 1";
  EXPECT_EQ(get1(37), 1.0f);
  EXPECT_EQ(get1(39), 0.0f);
  for (int32_t n : {20, 21, 22}) EXPECT_EQ(value(n), 1.0f) << n;

  EXPECT_EQ(set3(11, 1.5f, -2.0f, 3.25f), 1u);
  EXPECT_EQ(get3(12), (std::vector<float>{1.5f, -2.0f, 3.25f}));
  // Each rotation setter reaches its own axis only.
  const struct {
    int32_t set, get;
    float value;
  } axes[] = {{14, 17, 30.0f}, {15, 18, -45.0f}, {16, 19, 370.0f}};
  // All three are set before any is read: if 15 wrote to the axis of 14, function 17 would read
  // -45 instead of 30. The 370 also shows that angles are not wrapped to one turn.
  for (const auto& axis : axes) EXPECT_EQ(set1(axis.set, axis.value), 1u);
  for (const auto& axis : axes) EXPECT_EQ(get1(axis.get), axis.value) << axis.get;
  EXPECT_EQ(Instance(0)->rotation.x, 30.0f) << "slot x holds the angle about Y";
  EXPECT_EQ(Instance(0)->rotation.y, -45.0f);
  // The negative scale must come back as -3, neither clamped nor made positive.
  const struct {
    int32_t set, get;
    float value;
  } scales[] = {{23, 20, 2.0f}, {24, 21, 0.5f}, {25, 22, -3.0f}};
  for (const auto& s : scales) EXPECT_EQ(set1(s.set, s.value), 1u);
  for (const auto& s : scales) EXPECT_EQ(value(s.get), s.value) << s.get;

  // Colours: multiply with alpha 1, add with fourth component 0; alpha lives apart.
  EXPECT_EQ(set1(36, 0.25f), 1u);
  EXPECT_EQ(set3(30, 0.1f, 0.2f, 0.3f), 1u);
  EXPECT_EQ(get3(31), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(Instance(0)->multiplyColour[3], 1.0f);
  EXPECT_EQ(get1(37), 0.25f) << "the alpha is untouched by the colour";
  EXPECT_EQ(set3(32, 0.4f, 0.5f, 0.6f), 1u);
  EXPECT_EQ(get3(33), (std::vector<float>{0.4f, 0.5f, 0.6f}));
  // Setting the add colour replaces the initial fourth component of 1 with 0.
  EXPECT_EQ(Instance(0)->addColour[3], 0.0f);
  EXPECT_EQ(set1(38, 0.75f), 1u);
  EXPECT_EQ(get1(39), 0.75f);

  // The stored values keep what they are given.
  EXPECT_EQ(set3(13, 4.0f, 5.0f, 6.0f), 1u);
  // These stored values are checked on the instance's own fields, not through a getter row.
  EXPECT_EQ(Instance(0)->storedVector.z, 6.0f);
  EXPECT_EQ(set3(34, 0.7f, 0.8f, 0.9f), 1u);
  EXPECT_EQ(Instance(0)->storedColour[3], 1.0f);
  EXPECT_EQ(Instance(0)->storedColour[1], 0.8f);
  EXPECT_EQ(set1(35, 9.5f), 1u);
  EXPECT_EQ(Instance(0)->storedValue, 9.5f);
}

TEST_F(TeskInstances, BillboardCornersAreCheckedWhateverTheType) {
  ASSERT_EQ(int32_t(Ints(4, {0})), 0);
  auto pos = [](int32_t corner) {
    TeskCall call;
    // The corner number doubles as the last coordinate, so each corner holds a different value:
    // corner 2 stores (1, 2, 2), and a write to the wrong corner is noticed.
    EXPECT_TRUE(
        call.Int(0).Int(0).Int(corner).Float(1.0f).Float(2.0f).Float(float(corner)).Run(28));
    return call.result;
  };
  auto uv = [](int32_t corner) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(0).Int(corner).Float(0.5f).Float(float(corner)).Run(29));
    return call.result;
  };
  for (int32_t corner : {0, 1, 2, 3}) {
    EXPECT_EQ(pos(corner), 1u) << corner;
    EXPECT_EQ(uv(corner), 1u) << corner;
    EXPECT_EQ(Instance(0)->corners[size_t(corner)].z, float(corner));
    EXPECT_EQ(Instance(0)->texCoords[size_t(corner)].second, float(corner));
  }
  for (int32_t corner : {4, -1, 100}) {
    EXPECT_EQ(pos(corner), 0u) << corner;
    EXPECT_EQ(uv(corner), 0u) << corner;
  }
  // A refused corner number must not grow the list.
  EXPECT_EQ(Instance(0)->corners.size(), 4u);
}

TEST_F(TeskInstances, FlagsAndDrawSwitches) {
  ASSERT_EQ(int32_t(Ints(4, {0})), 0);
  // Defaults: shown, no shadow either way, stored flag on.
  EXPECT_EQ(Ints(47, {0, 0}), 1u);
  EXPECT_EQ(Ints(48, {0, 0}), 0u);
  EXPECT_EQ(Ints(50, {0, 0}), 0u);
  EXPECT_EQ(Ints(51, {0, 0}), 1u);
  const struct { int32_t set, get; } flags[] = {{42, 47}, {43, 48}, {45, 50}, {46, 51}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.set);
    // Each flag is turned to the opposite of its current state: 47 starts at 1 and is set to 0,
    // while 48 starts at 0, is set to 7 and must read back as 1.
    const uint64_t before = Ints(f.get, {0, 0});
    EXPECT_EQ(Ints(f.set, {0, 0, before != 0 ? 0 : 7}), 1u);  // any non-zero word is true
    EXPECT_EQ(Ints(f.get, {0, 0}), before != 0 ? 0u : 1u);
  }
  // Each flag has its own place.
  EXPECT_FALSE(Instance(0)->visible);
  // The flags that began on are now off and the two that began off are now on.
  EXPECT_TRUE(Instance(0)->drawSwitch[0]);
  EXPECT_TRUE(Instance(0)->drawSwitch[1]);
  EXPECT_FALSE(Instance(0)->drawSwitch[2]);

  auto getSwitch = [](int32_t index, int32_t& cell) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(0).Int(index).IntCell(&cell).Run(53));
    return call.result;
  };
  for (int32_t index : {0, 1, 2}) {
    int32_t cell = -1;
    EXPECT_EQ(getSwitch(index, cell), 1u);
    EXPECT_EQ(cell, 1) << "on by default";
  }
  EXPECT_EQ(Ints(52, {0, 0, 2, 0}), 1u);
  EXPECT_FALSE(Instance(0)->SwitchOn(2)) << "edges off";
  EXPECT_EQ(Ints(52, {0, 0, 1, 5}), 1u);
  int32_t cell = -1;
  EXPECT_EQ(getSwitch(1, cell), 1u);
  // A switch keeps the word it was given, unlike the flags above, which read 7 back as 1.
  EXPECT_EQ(cell, 5);
  for (int32_t index : {3, -1}) {
    EXPECT_EQ(Ints(52, {0, 0, index, 0}), 0u) << index;
    // A refused index must leave the caller's cell as it was.
    int32_t untouched = -9;
    EXPECT_EQ(getSwitch(index, untouched), 0u) << index;
    EXPECT_EQ(untouched, -9);
  }
  // A restored instance may hold fewer switches: the missing ones read as on and can be set.
  Instance(0)->switches = {0};
  EXPECT_EQ(getSwitch(2, cell), 1u);
  EXPECT_EQ(cell, 1);
  EXPECT_EQ(Ints(52, {0, 0, 2, 0}), 1u);
  // Setting switch 2 extends the one-entry list to three. The gap at 1 is filled with 1, so a
  // switch nobody set still reads as on, and the 0 at the front is kept.
  EXPECT_EQ(Instance(0)->switches, (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(TeskInstances, TypeChangesUnloadAndTheSameTypeChangesNothing) {
  ASSERT_EQ(int32_t(Ints(4, {0})), 0);
  Instance(0)->visible = false;  // an unload shows the instance again
  // A new instance has type 0, so this asks for the type it already has; the hidden state
  // surviving shows that no unload ran.
  EXPECT_EQ(Ints(10, {0, 0, 0}), 1u);
  EXPECT_FALSE(Instance(0)->visible) << "the same type";
  EXPECT_EQ(Ints(10, {0, 0, 9}), 1u);
  EXPECT_EQ(Instance(0)->type, 9);
  EXPECT_TRUE(Instance(0)->visible) << "unloaded";
}

TEST_F(TeskInstances, NamesGoInAndOutThroughTheStringSlots) {
  ASSERT_EQ(int32_t(Ints(4, {0})), 0);
  ASSERT_EQ(Ints(10, {0, 0, 9}), 1u);  // a type that loads nothing
  TextSlot name("model\\a");
  TeskCall load;
  ASSERT_TRUE(load.Int(0).Int(0).Text(&name).Run(6));
  EXPECT_EQ(load.result, 1u);
  TextSlot out("before");
  TeskCall get;
  ASSERT_TRUE(get.Int(0).Int(0).Text(&out).Run(9));
  EXPECT_EQ(get.result, 1u);
  // The backslash comes back unchanged, so the name is stored as given.
  EXPECT_EQ(out.text, "model\\a");
  // A null string interface fails the call without touching anything.
  TeskCall none;
  ASSERT_TRUE(none.Int(0).Int(0).Text(nullptr).Run(6));
  EXPECT_EQ(none.result, 0u);
  TeskCall noOut;
  ASSERT_TRUE(noOut.Int(0).Int(0).Text(nullptr).Run(9));
  // Unlike 6, function 9 still answers 1 when it has no string to write to.
  EXPECT_EQ(noOut.result, 1u);
  // The refused load left the earlier name in place, so the null check has to come before anything
  // is unloaded.
  EXPECT_EQ(Instance(0)->GetDataName(), "model\\a");
}

}  // namespace
