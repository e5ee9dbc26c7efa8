// The PartsEngine frame: the dispatch's answers by number, the declaration table a script binds
// against, and a first script through the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "parts/api/parts_api.h"
#include "parts/api/parts_api_table.h"
#include "parts/gui/gui_engine.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"
#include "vm/host_interfaces.h"

namespace {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

TEST(PartsEngineFrame, ScriptSetsAndReadsAPartValue) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Store("before", 69, {5})  // GetPartsValue of a new number: -1, nothing made
      .Store("exists", 3, {5})
      .Call(77, {5, 42})  // SetPartsValue makes the part
      .Store("after", 69, {5})
      .Store("existsAfter", 3, {5});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("before"), -1);
  EXPECT_EQ(h.vm().Int("exists"), 0);
  EXPECT_EQ(h.vm().Int("after"), 42);
  EXPECT_EQ(h.vm().Int("existsAfter"), 1);
  EXPECT_EQ(h.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
}

// Slots for every parameter of a row: `number` for ints, 0.0 for floats, 1 for bools, and null
// for every string, array and reference.
std::vector<uint64_t> NullSlots(int32_t function, int32_t number) {
  const hll::Signature& row = partsapi::kPartsEngineFunctions[function].signature;
  std::vector<uint64_t> slots(size_t(row.count) + 1, 0);
  for (int i = 0; i < row.count; ++i) {
    const int32_t kind = row.parameters[i];
    if (kind == hll::type::kInt) slots[size_t(i)] = hll::FromInt(number);
    if (kind == hll::type::kBool) slots[size_t(i)] = 1;
  }
  return slots;
}

TEST(PartsEngineFrame, NumbersOutsideTheTableAndCallsWithoutAnEngineAnswerFalse) {
  uint64_t args[4] = {};
  uint64_t result = 0x55;
  // No engine: every number is refused and nothing is touched.
  partsengine::DestroyPartsEngine();
  for (int32_t function : {0, 3, 69, 77}) {
    EXPECT_FALSE(PartsEngine_Dispatch(function, args, &result)) << function;
  }
  EXPECT_EQ(result, 0x55u);

  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  for (int32_t function : {558, 559, 100000, -1, INT32_MIN}) {
    EXPECT_FALSE(PartsEngine_Dispatch(function, args, &result)) << function;
  }
  EXPECT_EQ(result, 0x55u);
  args[0] = hll::FromInt(5);
  EXPECT_TRUE(PartsEngine_Dispatch(3, args, &result));
  EXPECT_EQ(result, 0u);
}

// Strings, arrays and references arrive as null interfaces: every function of the library does
// nothing with them, with part number 0 and with a part number that makes a part. Every number
// of the table has its function: none is refused.
TEST(PartsEngineFrame, NullStringsArraysAndReferencesAreHarmless) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  for (int32_t number : {0, 7}) {
    for (int32_t function = 0; function < partsapi::kPartsEngineFunctionCount; ++function) {
      SCOPED_TRACE(std::to_string(function) + " " + partsapi::kPartsEngineFunctions[function].name);
      std::vector<uint64_t> slots = NullSlots(function, number);
      uint64_t result = 0;
      EXPECT_TRUE(PartsEngine_Dispatch(function, slots.data(), &result));
    }
  }
  // The engine is still whole: a script still runs against it.
  PartsScript s;
  s.Call(77, {5, 8}).Store("value", 69, {5});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("value"), 8);
}

// Script integers at the ends of their range, for every function and then through a whole scene
// motion (shake, clock steps, saves): nothing overflows or allocates without bounds.
TEST(PartsEngineFrame, IntegersAtTheEndsOfTheirRangeAreHarmless) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  for (int32_t number : {INT32_MIN, INT32_MAX}) {
    for (int32_t function = 0; function < partsapi::kPartsEngineFunctionCount; ++function) {
      SCOPED_TRACE(std::to_string(function) + " " + partsapi::kPartsEngineFunctions[function].name);
      std::vector<uint64_t> slots = NullSlots(function, number);
      uint64_t result = 0;
      PartsEngine_Dispatch(function, slots.data(), &result);
    }
  }
  PartsScript s;
  s.Call(28, {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX})
      .Call(28, {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN})
      .Call(29, {PartsArg::Text("se"), INT32_MAX})
      .Call(17)
      .Call(21, {INT32_MAX, 1})
      .Call(12, {INT32_MAX, 1, 1})
      .Call(12, {INT32_MIN, 0, 0})
      .Store("running", 19, {})
      .Call(22, {1})
      .Call(22, {0})
      .Call(20)
      .Call(18)
      .Store("controller", 9, {INT32_MIN})
      .Store("index", 8, {INT32_MIN})
      .Store("kind", 72, {INT32_MIN})
      .Store("number", 2, {});
  ASSERT_TRUE(h.Run(s));
  // The sweep links part INT32_MAX under itself through the tree functions: each is refused
  // with the cycle notice. Nothing else may be reported.
  std::vector<std::string> errors = h.vm().Errors();
  const std::string cycle =
      "パーツの親子関係に循環が発生しました。\n子 2147483647 -> 2147483647 親";
  EXPECT_GT(std::count(errors.begin(), errors.end(), cycle), 0);
  errors.erase(std::remove(errors.begin(), errors.end(), cycle), errors.end());
  EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"}));
  EXPECT_EQ(h.vm().Int("index"), -1);
  EXPECT_EQ(h.vm().Int("kind"), 0);
}

// The declaration rows a script binds against, read by hand from the library's documentation
// for a sample of the families and of the parameter kinds.
TEST(PartsEngineFrame, DeclarationRows) {
  namespace t = hll::type;
  struct Row {
    int32_t number;
    const char* name;
    int32_t result;
    std::vector<int32_t> parameters;
  };
  const std::vector<Row> rows = {
      {0, "RemoveParts", t::kVoid, {t::kInt}},
      {1, "GetPartsNumberList", t::kVoid, {t::kRefArrayInt}},
      {5, "GetControllerPartsNumberList", t::kVoid, {t::kInt, t::kRefArrayInt}},
      {12, "UpdateControllers", t::kVoid, {t::kInt, t::kBool, t::kBool}},
      {23, "SaveScreenThumbnail", t::kBool, {t::kString, t::kInt}},
      {25, "GetControllerString", t::kVoid, {t::kRefString}},
      {26, "GetOnCursorPartsNumber", t::kInt, {}},
      {74, "GetMessageVariableFloat", t::kFloat, {t::kInt}},
      {76, "GetMessageVariableString", t::kVoid, {t::kInt, t::kRefString}},
      {168,
       "AddComponentMotionMulColor",
       t::kVoid,
       {t::kInt, t::kInt, t::kInt, t::kInt, t::kInt, t::kInt, t::kInt, t::kInt, t::kInt,
        t::kString}},
      {208,
       "GetButtonFont",
       t::kVoid,
       {t::kInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefFloat,
        t::kRefInt, t::kRefInt, t::kRefInt, t::kRefFloat}},
      {265, "SetHScrollbarSize", t::kVoid, {t::kInt, t::kInt, t::kInt}},
      {278, "GetHScrollbarRate", t::kFloat, {t::kInt}},
      {296, "GetTextBoxBackColorB", t::kInt, {t::kInt}},
      {462, "GetVGaugeCG", t::kVoid, {t::kRefString, t::kInt, t::kInt}},
      {471,
       "GetNumeralWidthList",
       t::kVoid,
       {t::kInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt,
        t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt, t::kInt}},
      {536,
       "AddPartsConstructionProcess",
       t::kVoid,
       {t::kArrayInt, t::kArrayFloat, t::kArrayString}},
      {556, "SaveParts", t::kBool, {t::kInt, t::kRefArrayInt}},
      {557, "LoadParts", t::kBool, {t::kInt, t::kArrayInt}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(partsapi::kPartsEngineFunctions[row.number].name, row.name);
    const hll::Signature& s = partsapi::kPartsEngineFunctions[row.number].signature;
    EXPECT_EQ(s.result, row.result);
    ASSERT_EQ(s.count, row.parameters.size());
    for (size_t i = 0; i < row.parameters.size(); ++i)
      EXPECT_EQ(s.parameters[i], row.parameters[i]);
  }
  // Every row is a real declaration with a name of its own.
  std::set<std::string> names;
  for (int32_t n = 0; n < partsapi::kPartsEngineFunctionCount; ++n) {
    EXPECT_NE(partsapi::kPartsEngineFunctions[n].signature.result, hll::Signature::kNoFunction)
        << n;
    EXPECT_TRUE(names.insert(partsapi::kPartsEngineFunctions[n].name).second) << n;
  }
}

TEST(PartsEngineFrame, DrawPluginManagerIsHandedOutWithAReferencePerCall) {
  partsengine::DestroyPartsEngine();
  EXPECT_EQ(partsapi::QueryDrawD3DPluginManager(&IID_IDrawD3DPluginManager), nullptr);
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  IDrawD3DPluginManager& manager = h.engine().GetPluginManager();
  EXPECT_EQ(partsapi::QueryDrawD3DPluginManager(&IID_IDrawD3DPluginManager), &manager);
  EXPECT_EQ(partsapi::QueryDrawD3DPluginManager(&IID_IDrawD3DPluginManager), &manager);
  // Two handed out on top of the engine's own: a further reference counts 4.
  EXPECT_EQ(manager.AddRef(), 4);
  manager.Release();
  manager.Release();
  manager.Release();
  EXPECT_EQ(partsapi::QueryDrawD3DPluginManager(&IID_ISetCallback), nullptr);
  EXPECT_EQ(partsapi::QueryDrawD3DPluginManager(nullptr), nullptr);
}

}  // namespace
