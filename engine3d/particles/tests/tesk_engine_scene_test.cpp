// The TeskEngine camera, viewport and scene-utility functions (165 to 303, 310 and 326) through
// the dispatch: the failure value of every row on a missing engine, the defaults of a fresh
// engine, angle reduction and camera axes, the projection and hand-worked projections and picks,
// back-CG entries, the value lists, the scene light parameters and the text helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/particles/tesk_engine_camera.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "render/render_param.h"
#include "tests/support/script_float_array.h"
#include "tests/support/tesk_harness.h"
#include "vm/hll.h"
#include "vm/vm_interfaces.h"

namespace tesk_scene_test {

using testsupport::TeskCall;
using testsupport::TeskHarness;
using testsupport::TextSlot;

// Non-finite inputs for the refusal checks. A NaN compares unequal to itself, so the tests check
// that the previously stored value survived, not that the NaN was stored.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the bit pattern, because a plain cast would convert the number instead: 0.5f would become
// 0, not 0x3F000000. The result can be compared directly with a raw 64-bit result slot.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Fixture with one live engine at handle 0. The helpers call functions by number through the
// dispatch, while Model() reaches the state behind them, so a test can check where a value landed
// or plant one beforehand.
class TeskScene : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs against a harness that
    // did not start.
    ASSERT_TRUE(h_.Start(false));
    // The handle must be 0, because the helpers below and Model() have it written in.
    ASSERT_EQ(h_.app().CreateEngine(), 0);
  }
  teskengine::COrvelModel& Model() { return h_.app().GetEngine(0)->model; }

  // The caller passes the engine handle as the first int here, unlike in the two float helpers
  // below. The raw slot is returned, so callers narrow it to int32_t for signed results or pass it
  // to FloatOf. The check on Run is separate from the function's own success value.
  static uint64_t Ints(int32_t number, std::vector<int32_t> ints) {
    TeskCall call;
    for (int32_t v : ints) call.Int(v);
    EXPECT_TRUE(call.Run(number)) << number;
    return call.result;
  }
  // Engine 0, an int, then floats.
  static uint64_t IntFloats(int32_t number, int32_t first, std::vector<float> floats) {
    TeskCall call;
    call.Int(0).Int(first);
    for (float v : floats) call.Float(v);
    EXPECT_TRUE(call.Run(number)) << number;
    return call.result;
  }
  // Supplies engine 0 itself, so the list holds only what follows the handle.
  static uint64_t Floats(int32_t number, std::vector<float> floats) {
    TeskCall call;
    call.Int(0);
    for (float v : floats) call.Float(v);
    EXPECT_TRUE(call.Run(number)) << number;
    return call.result;
  }
  // Reads the low 32 bits of the slot as a float. Converting the integer would be wrong: the bits
  // of 0.5f would come out as 1056964608.
  static float FloatOf(uint64_t result) {
    float value = 0.0f;
    const uint32_t bits = uint32_t(result);
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // A getter with `count` ref float cells after the engine.
  static std::vector<float> Cells(int32_t number, int count, uint64_t expected = 1) {
    // The cells start at -99 so that an unwritten one shows up in the comparison. The vector gets
    // its full size before the addresses are taken and never grows, which keeps the cell pointers
    // valid during Run.
    std::vector<float> cells(size_t(count), -99.0f);
    TeskCall call;
    call.Int(0);
    for (float& cell : cells) call.FloatCell(&cell);
    EXPECT_TRUE(call.Run(number));
    EXPECT_EQ(call.result, expected) << number;
    return cells;
  }

  TeskHarness h_;
};

// Every row of the three families on a missing engine: its failure value, no ref cell written,
// no output text changed; the fog-colour getter leaves the result slot alone.
TEST_F(TeskScene, EveryRowGivesItsFailureValueForAMissingEngine) {
  // Rows whose int failure value is -1. An int row added to the tested ranges that fails with -1
  // must be listed here, or the final branch will expect 0 from it.
  const std::vector<int32_t> minusOne = {225, 238, 239, 251, 269};
  // The ranges leave out 218, 219, 262 to 267, 304 to 309 and 311 to 325, so those rows are not
  // checked by this test.
  auto isOurs = [](int32_t n) {
    return (n >= 165 && n <= 217) || (n >= 220 && n <= 261) || (n >= 268 && n <= 303) ||
           n == 310 || n == 326;
  };
  // SetUp created only handle 0, so these are the next free number, a negative one and one far
  // past the end.
  for (int32_t engine : {1, -1, 1000}) {
    for (int32_t n = 0; n < teskapi::kTeskEngineFunctionCount; ++n) {
      const hll::FunctionRow& row = teskapi::kTeskEngineFunctions[size_t(n)];
      // rfind with start position 0 can match only at the beginning, which makes this a prefix
      // test on the row's name.
      if (!isOurs(n) || std::string(row.name).rfind("Retired", 0) == 0) continue;
      if (n == 224 || n == 295 || n == 300) continue;  // engine functions and the text helper
      SCOPED_TRACE(std::string(row.name) + " on engine " + std::to_string(engine));
      // The value -77 is not one of the expected failure values, so a write to any of the 16 cells
      // becomes visible.
      std::vector<int32_t> intCells(16, -77);
      std::vector<float> floatCells(16, -77.0f);
      TextSlot text("unchanged");
      TeskCall call;
      TeskCall::Filler filler;
      filler.floatValue = 1.0f;
      filler.boolValue = true;
      filler.text = &text;
      filler.intCells = intCells.data();
      filler.floatCells = floatCells.data();
      filler.arraysAsNull = true;
      // The arguments are built from the row's own signature, so one loop covers rows of different
      // shapes. ASSERT stops at a parameter type the filler cannot supply, since the call would
      // then be incomplete.
      ASSERT_TRUE(call.Fill(row.signature, {engine}, filler)) << "unexpected parameter type";
      // The slot is preloaded with 0x5555. A row with a result has to overwrite it, and a void row
      // has to leave it as it was.
      ASSERT_TRUE(call.Run(n, 0x5555));
      if (row.signature.result == hll::type::kVoid) {
        EXPECT_EQ(call.result, 0x5555u);
      } else if (row.signature.result == hll::type::kFloat) {
        // Compares the whole 64-bit slot with the bits of +0.0f, so leftover upper bits or a
        // negative zero would fail as well.
        EXPECT_EQ(call.result, FloatBits(0.0f));
      } else if (row.signature.result == hll::type::kInt &&
                 std::find(minusOne.begin(), minusOne.end(), n) != minusOne.end()) {
        EXPECT_EQ(call.ResultInt(), -1);
      } else {
        EXPECT_EQ(call.result, 0u);
      }
      for (int32_t cell : intCells) EXPECT_EQ(cell, -77);
      for (float cell : floatCells) EXPECT_EQ(cell, -77.0f);
      EXPECT_EQ(text.text, "unchanged");
    }
  }
}

// Runs before any setter, so the numbers here are what a newly created engine holds. A changed
// default must be changed here too.
TEST_F(TeskScene, AFreshEngineReadsTheDefaults) {
  EXPECT_EQ(Cells(169, 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Cells(170, 1), (std::vector<float>{0}));
  EXPECT_EQ(Cells(171, 1), (std::vector<float>{0}));
  EXPECT_EQ(Cells(185, 3), (std::vector<float>{0, -1, 0}));
  for (int32_t n : {181, 182, 183}) EXPECT_EQ(Cells(n, 1), (std::vector<float>{0})) << n;
  // Starts at -1 so that a written 0 can be told from a cell that was never touched.
  int32_t on = -1;
  TeskCall dof;
  ASSERT_TRUE(dof.Int(0).IntCell(&on).Run(180));
  EXPECT_EQ(dof.result, 1u) << "the flag goes through the cell, the result is success";
  EXPECT_EQ(on, 0);
  EXPECT_EQ(FloatOf(Ints(187, {0})), 0.5f);
  EXPECT_EQ(int32_t(Ints(190, {0})), 2);
  // An index outside 0 to 3 reads the nearest end here: -1 gives the 0.0 of index 0, and 9 gives
  // the 1.0 of index 3. The getters 188 and 189 below give 0 for a bad index instead.
  const struct {
    int32_t index;
    float distance;
  } splits[] = {{-1, 0.0f}, {0, 0.0f}, {1, 0.965f}, {2, 0.975f}, {3, 1.0f}, {9, 1.0f}};
  for (const auto& s : splits) EXPECT_EQ(FloatOf(Ints(191, {0, s.index})), s.distance) << s.index;
  for (int32_t i : {-1, 0, 3, 4}) {
    EXPECT_EQ(FloatOf(Ints(188, {0, i})), 0.0f);
    EXPECT_EQ(FloatOf(Ints(189, {0, i})), 0.0f);
  }
  EXPECT_EQ(FloatOf(Ints(207, {0})), 1.0f);
  EXPECT_EQ(FloatOf(Ints(208, {0})), 10.0f);
  EXPECT_EQ(FloatOf(Ints(211, {0})), 1.0f);
  EXPECT_EQ(FloatOf(Ints(213, {0})), 0.02f);
  EXPECT_EQ(FloatOf(Ints(215, {0})), 0.0f);
  EXPECT_EQ(Cells(217, 3), (std::vector<float>{0, 0, 0}));
  // Render switches 0, 1, 2 are 0, 1, 0; any other key reads 0.
  const int32_t switches[][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {-1, 0}};
  for (const auto& s : switches) EXPECT_EQ(int32_t(Ints(227, {0, s[0]})), s[1]) << s[0];
  EXPECT_EQ(int32_t(Ints(238, {0})), 0);
  EXPECT_EQ(int32_t(Ints(251, {0})), 1);
  // The scene integers that start at 0. Rows 238 and 251 are checked apart from them because 238
  // has its own failure value of -1 and 251 starts at 1.
  for (int32_t n : {239, 240, 241, 242, 243, 244, 245, 247, 250, 258, 260})
    EXPECT_EQ(int32_t(Ints(n, {0})), 0) << n;
}

// Angles in, reduced angles out; an infinity or a NaN is refused and the angle kept.
TEST_F(TeskScene, CameraAnglesAreReducedIntoOneTurn) {
  // The remainder by 360 is taken and a negative one is lifted by 360: 725 - 720 = 5, and -360.5
  // leaves -0.5, which becomes 359.5. For 1e10, 27777777 full turns make 9999999720 and leave 280;
  // for -1e10 the remainder -280 becomes 80.
  const struct {
    float in, out;
  } cases[] = {{-30, 330}, {725, 5},  {360, 0},  {0, 0},   {-720, 0},       {359.5f, 359.5f},
               {-360.5f, 359.5f},     {1e10f, 280},        {-1e10f, 80},    {1e30f, 0}};
  // 166 sets the yaw and 167 the pitch; each is read back by the getter four numbers higher, 170
  // and 171.
  for (int32_t set : {166, 167}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << set << ": " << c.in);
      EXPECT_EQ(Floats(set, {c.in}), 1u);
      const float got = Cells(set + 4, 1)[0];
      EXPECT_GE(got, 0.0f);
      EXPECT_LT(got, 360.0f);
      // The float nearest to 1e30 is not exactly 1e30, and neighbouring floats there lie far more
      // than 360 apart, so the table's 0 is no meaningful remainder. Only the range is checked for
      // this input.
      if (c.in != 1e30f) {
        EXPECT_NEAR(got, c.out, 1e-3f);
      }
    }
    // Stores a known 5 first, so that the refusals below have a value to preserve.
    EXPECT_EQ(Floats(set, {725}), 1u);
    for (float bad : {kInf, -kInf, kNaN}) {
      EXPECT_EQ(Floats(set, {bad}), 0u) << bad;
      EXPECT_EQ(Cells(set + 4, 1)[0], 5.0f) << "kept";
    }
  }
  // A tiny negative angle must not round up to 360.
  float out = -1;
  // Floats just below 360 are about 0.00003 apart, so -1e-8f + 360 rounds to exactly 360, which is
  // outside the half-open range. The reduction has to handle that case after adding the turn.
  EXPECT_TRUE(teskapi::ReduceAngle(-1e-8f, out));
  EXPECT_GE(out, 0.0f);
  EXPECT_LT(out, 360.0f);
}

// Axes of RotX(-pitch) x RotY(-yaw), worked by hand for a few pairs.
TEST_F(TeskScene, CameraAxesForYawAndPitchPairs) {
  // Each row of the product is one camera axis. For yaw 90 and pitch 90, RotY(-90) has the rows of
  // the yaw 90 case. The second row of RotX(-90), (0,0,-1), picks out minus its third row,
  // -(-1,0,0) = (1,0,0), and the third, (0,1,0), picks its second row.
  const struct {
    float yaw, pitch;
    float x[3], y[3], z[3];
  } cases[] = {
      {0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {90, 0, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {180, 0, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {0, 90, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      // yaw 90, pitch 90: RotX(-90) rows (1,0,0), (0,0,-1), (0,1,0), each times RotY(-90).
      {90, 90, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
    // Both angles are set on every pass, so no angle is left over from the case before.
    ASSERT_EQ(Floats(166, {c.yaw}), 1u);
    ASSERT_EQ(Floats(167, {c.pitch}), 1u);
    const float* want[] = {c.x, c.y, c.z};
    for (int axis = 0; axis < 3; ++axis) {
      // Functions 173, 174 and 175 give the x, y and z axis in that order.
      const std::vector<float> got = Cells(173 + axis, 3);
      // A tolerance is needed because the cosine of 90 degrees, computed from a rounded pi, is not
      // exactly 0.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[axis][k], 1e-6f) << axis;
    }
  }
}

TEST_F(TeskScene, CameraLightShadowAndFogSettersReadBack) {
  EXPECT_EQ(Floats(165, {1.5f, -2, 3}), 1u);
  EXPECT_EQ(Cells(169, 3), (std::vector<float>{1.5f, -2, 3}));
  EXPECT_EQ(Ints(176, {0, 1}), 1u);
  EXPECT_TRUE(Model().dofEnabled);
  // Setters 177 to 179 pair with getters 181 to 183. The values 0.25, 1.25 and 2.25 differ, so
  // crossed rows would show, and they are exact in binary, so equality holds.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Floats(177 + i, {float(i) + 0.25f}), 1u);
    EXPECT_EQ(Cells(181 + i, 1)[0], float(i) + 0.25f);
    // The pass divides by these: non-finite values are refused and the old one kept.
    for (float bad : {kInf, -kInf, kNaN}) EXPECT_EQ(Floats(177 + i, {bad}), 0u);
    EXPECT_EQ(Cells(181 + i, 1)[0], float(i) + 0.25f);
  }
  EXPECT_EQ(Floats(184, {0.5f, -1, 0.25f}), 1u);
  EXPECT_EQ(Cells(185, 3), (std::vector<float>{0.5f, -1, 0.25f}));
  EXPECT_EQ(Floats(194, {-1, -1, 0}), 1u) << "the second setter of the same direction";
  EXPECT_EQ(Cells(185, 3), (std::vector<float>{-1, -1, 0}));
  EXPECT_EQ(Floats(186, {0.75f}), 1u);
  EXPECT_EQ(FloatOf(Ints(187, {0})), 0.75f);

  // Split values: indices 0 to 3 only.
  EXPECT_EQ(IntFloats(196, 2, {4.5f}), 1u);
  // 196 and 199 write two separate lists of four, read back by 188 and 189.
  EXPECT_EQ(IntFloats(199, 3, {6.5f}), 1u);
  for (int32_t bad : {-1, 4, 100}) {
    EXPECT_EQ(IntFloats(196, bad, {1}), 0u) << bad;
    EXPECT_EQ(IntFloats(199, bad, {1}), 0u) << bad;
    EXPECT_EQ(IntFloats(201, bad, {1}), 0u) << bad;
  }
  EXPECT_EQ(FloatOf(Ints(188, {0, 2})), 4.5f);
  EXPECT_EQ(FloatOf(Ints(189, {0, 3})), 6.5f);
  // Index 3 was written in the other list only, so a 0 here shows that the two lists do not share
  // storage.
  EXPECT_EQ(FloatOf(Ints(188, {0, 3})), 0.0f);
  EXPECT_EQ(IntFloats(201, 1, {0.5f}), 1u);
  EXPECT_EQ(FloatOf(Ints(191, {0, 1})), 0.5f);
  // Only index 1 moved; the other three still hold their defaults.
  EXPECT_EQ(Model().splitDistances, (std::vector<float>{0, 0.5f, 0.975f, 1.0f}));
  EXPECT_EQ(Ints(200, {0, 4}), 1u);
  EXPECT_EQ(int32_t(Ints(190, {0})), 4);
  EXPECT_EQ(Ints(192, {0, 1}), 1u);
  EXPECT_EQ(Model().shadowSplitMode, 1);
  EXPECT_EQ(Floats(197, {0.125f}), 1u);
  EXPECT_EQ(Floats(198, {0.002f}), 1u);
  EXPECT_EQ(Model().sceneValue, 0.125f);
  EXPECT_EQ(Model().shadowDepthBias, 0.002f);
  EXPECT_EQ(Floats(193, {1, 2, 3}), 1u);
  EXPECT_EQ(Model().sceneVectorA.y, 2.0f);
  EXPECT_EQ(Floats(195, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}), 1u);
  EXPECT_EQ(Model().sceneVectorC.z, 0.3f);
  EXPECT_EQ(Model().sceneColourD.x, 0.4f);

  // Fog: the colour setter stores alpha 1, the getter has no result.
  EXPECT_EQ(Ints(202, {0, 2}), 1u);
  EXPECT_EQ(int32_t(Ints(206, {0})), 2);
  EXPECT_EQ(Floats(203, {3}), 1u);
  EXPECT_EQ(Floats(204, {30}), 1u);
  EXPECT_EQ(FloatOf(Ints(207, {0})), 3.0f);
  EXPECT_EQ(FloatOf(Ints(208, {0})), 30.0f);
  // Plants a 0 so that the alpha of 1 found afterwards must come from the setter and not from an
  // earlier state.
  Model().renderColour[3] = 0.0f;
  EXPECT_EQ(Floats(205, {0.1f, 0.2f, 0.3f}), 1u);
  EXPECT_EQ(Model().renderColour[3], 1.0f);
  std::vector<float> fog(3, -1);
  TeskCall getFog;
  // The slot is preloaded with 77, and finding 77 afterwards shows that the getter writes its
  // three cells and no result.
  ASSERT_TRUE(getFog.Int(0).FloatCell(&fog[0]).FloatCell(&fog[1]).FloatCell(&fog[2]).Run(209, 77));
  EXPECT_EQ(getFog.result, 77u);
  EXPECT_EQ(fog, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(Floats(210, {2.5f}), 1u);
  EXPECT_EQ(FloatOf(Ints(211, {0})), 2.5f);
  EXPECT_EQ(Floats(212, {0.05f}), 1u);
  EXPECT_EQ(FloatOf(Ints(213, {0})), 0.05f);
  EXPECT_EQ(Floats(214, {0.5f}), 1u);
  EXPECT_EQ(FloatOf(Ints(215, {0})), 0.5f);
  // The same trick the other way round: a planted 1 has to be overwritten by the setter's 0.
  Model().renderValues8To11[3] = 1.0f;
  EXPECT_EQ(Floats(216, {0.7f, 0.8f, 0.9f}), 1u);
  EXPECT_EQ(Cells(217, 3), (std::vector<float>{0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(Model().renderValues8To11[3], 0.0f) << "the edge colour's fourth value is 0";
}

TEST_F(TeskScene, ViewportSwitchesAndSceneIntegersReadBack) {
  EXPECT_EQ(Ints(220, {0, 1, 2, 640, 480}), 1u);
  EXPECT_EQ(Model().viewportX, 1);
  EXPECT_EQ(Model().viewportHeight, 480);
  for (int32_t key : {0, 1, 2}) {
    EXPECT_EQ(Ints(226, {0, key, 5 + key}), 1u);
    EXPECT_EQ(int32_t(Ints(227, {0, key})), 5 + key);
  }
  // Keys other than 0, 1 and 2 are refused, and the size check below shows that a refused key does
  // not add an entry to the settings.
  EXPECT_EQ(Ints(226, {0, 3, 9}), 0u);
  EXPECT_EQ(Ints(226, {0, -1, 9}), 0u);
  EXPECT_EQ(int32_t(Ints(227, {0, 3})), 0);
  EXPECT_EQ(Model().renderSettings.size(), 3u);
  // Setter and getter numbers. The distance between them is not constant (228 to 238, but 252 to
  // 250), so the pairs are listed instead of computed.
  const struct {
    int32_t set, get;
  } pairs[] = {{228, 238}, {229, 239}, {230, 240}, {231, 241}, {232, 242}, {233, 243},
               {234, 244}, {235, 245}, {237, 247}, {252, 250}, {253, 251}, {259, 258},
               {261, 260}};
  int32_t value = 11;
  // All thirteen are written, 11 to 23, before any is read. If two shared storage, the later write
  // would show up in the earlier one's getter.
  for (const auto& p : pairs) EXPECT_EQ(Ints(p.set, {0, value++}), 1u) << p.set;
  value = 11;
  for (const auto& p : pairs) EXPECT_EQ(int32_t(Ints(p.get, {0})), value++) << p.get;
  // Each integer is its own.
  EXPECT_EQ(Model().sceneSetting, 12);
  // The values follow from the place in the list above: 230 is third and got 13, 237 is ninth and
  // got 19, 259 is twelfth and got 22, and 261 is last and got 23.
  EXPECT_EQ(Model().sceneSettings[0], 13);
  EXPECT_EQ(Model().sceneSettings[1], 19);
  EXPECT_EQ(Model().sceneSettings[2], 22);
  EXPECT_EQ(Model().lastSceneSetting, 23);
  EXPECT_EQ(Model().ambientOcclusionEnabled, 18);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Ints(248, {0, i, 40 + i}), 1u);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(int32_t(Ints(249, {0, i})), 40 + i);
  for (int32_t bad : {-1, 6, 1 << 30}) {
    EXPECT_EQ(Ints(248, {0, bad, 1}), 0u);
    EXPECT_EQ(int32_t(Ints(249, {0, bad})), 0);
  }
  // Written straight into the model, as this test uses no setter for the value that 225 reads.
  Model().shadingLevel = 3;
  EXPECT_EQ(int32_t(Ints(225, {0})), 3);
}

TEST_F(TeskScene, ProjectionMatricesIncludingAZeroHeight) {
  const teskengine::CProjection& p = Model().projection;
  // The arguments are width, height, near, far and field of view in degrees. m[0] is 1 / tan(30
  // degrees) = 1.7320508, and m[5] is that times 800 / 600 = 2.3094011. m[10] is far / (far -
  // near), and m[14] is minus near times that. m[11] = 1 carries z into w for the perspective
  // divide.
  EXPECT_EQ(Floats(221, {800, 600, 1, 1000, 60}), 1u);
  EXPECT_NEAR(p.matrix.m[0], 1.7320508f, 1e-5f);
  EXPECT_NEAR(p.matrix.m[5], 2.3094011f, 1e-5f);
  EXPECT_NEAR(p.matrix.m[10], 1000.0f / 999.0f, 1e-6f);
  EXPECT_NEAR(p.matrix.m[14], -1000.0f / 999.0f, 1e-6f);
  EXPECT_EQ(p.matrix.m[11], 1.0f);
  EXPECT_EQ(p.width, 800);
  // Sizes are truncated.
  EXPECT_EQ(Floats(221, {800.9f, 600.7f, 1, 1000, 60}), 1u);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 600);
  // A zero height gives m11 = 0 instead of an infinity.
  EXPECT_EQ(Floats(221, {800, 0, 1, 1000, 60}), 1u);
  EXPECT_EQ(p.matrix.m[5], 0.0f);
  EXPECT_TRUE(std::isfinite(p.matrix.m[0]));
  // A negative last argument selects the orthographic matrix, with its absolute value as the
  // scale: -10 gives m[0] = 10 and m[5] = 10 x 800 / 600 = 13.33. With m[15] = 1 and m[11] = 0, w
  // stays 1 and depth does not shrink anything.
  EXPECT_EQ(Floats(221, {800, 600, 1, 11, -10}), 1u);
  EXPECT_EQ(p.matrix.m[0], 10.0f);
  EXPECT_NEAR(p.matrix.m[5], 800.0f * 10 / 600, 1e-5f);
  EXPECT_EQ(p.matrix.m[15], 1.0f);
  EXPECT_EQ(p.matrix.m[11], 0.0f);
  // A size beyond an int counts as 0.
  EXPECT_EQ(Floats(221, {kInf, 1e20f, 1, 11, 60}), 1u);
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
}

// Camera at the origin looking along +Z, 800 x 600, a 90 degree field (t = 1): a point (x, y, z)
// lands at x/z, y x (4/3) / z on the screen; orthographic with scale 0.1 it lands at 0.1 x,
// 0.1 x (4/3) y, the same pixels for z = 10. Worked by hand: (5, 0, 10) at pixel (600, 300),
// (0, 3, 10) at (400, 180); picking those pixels onto the plane z = 10 gives the points back.
TEST_F(TeskScene, ProjectionsAndPicksThroughTheDispatchMatchHandWorkedPoints) {
  struct Setup {
    const char* what;
    float fov;
  } setups[] = {{"perspective", 90}, {"orthographic", -0.1f}};
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    // The viewport and the projection are given the same 800 x 600, so that pixels and matrix
    // agree in the hand-worked numbers.
    ASSERT_EQ(Ints(220, {0, 0, 0, 800, 600}), 1u);
    ASSERT_EQ(Floats(221, {800, 600, 1, 100, s.fov}), 1u);
    ASSERT_EQ(Floats(165, {0, 0, 0}), 1u);
    // The screen runs from -1 to 1, with y upwards while pixels count downwards. For (5, 0, 10), 5
    // / 10 = 0.5 gives (1 + 0.5) x 400 = 600. For (0, 3, 10), 0.3 x 4/3 = 0.4 gives (1 - 0.4) x
    // 300 = 180.
    const struct {
      float point[3];
      int32_t sx, sy;
    } points[] = {{{5, 0, 10}, 600, 300}, {{0, 3, 10}, 400, 180}, {{0, 0, 10}, 400, 300}};
    for (const auto& p : points) {
      int32_t sx = -1, sy = -1;
      TeskCall view;
      ASSERT_TRUE(view.Int(0)
                      .Float(p.point[0])
                      .Float(p.point[1])
                      .Float(p.point[2])
                      .IntCell(&sx)
                      .IntCell(&sy)
                      .Run(294));
      // The in-view test first asks the view pyramid, whose sides are those of a perspective
      // field of view; only the perspective set-up is checked through it.
      if (s.fov > 0) {
        EXPECT_EQ(view.result, 1u) << p.point[0] << "," << p.point[1];
        EXPECT_EQ(sx, p.sx);
        EXPECT_EQ(sy, p.sy);
      }
      std::vector<float> hit(3, -99);
      TeskCall pick;
      // After the pixel come a point on the plane, (0, 0, 10), and its normal, (0, 0, 1), then the
      // three cells for the hit. This reverses the projection above.
      ASSERT_TRUE(pick.Int(0)
                      .Int(p.sx)
                      .Int(p.sy)
                      .Float(0).Float(0).Float(10)
                      .Float(0).Float(0).Float(1)
                      .FloatCell(&hit[0]).FloatCell(&hit[1]).FloatCell(&hit[2])
                      .Run(326));
      EXPECT_EQ(pick.result, 1u);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(hit[size_t(k)], p.point[k], 1e-3f) << k;
    }
    // Behind the camera (or past the far plane): not in view, cells untouched.
    for (float z : {-10.0f, 200.0f}) {
      int32_t sx = -1, sy = -1;
      TeskCall behind;
      ASSERT_TRUE(behind.Int(0).Float(0).Float(0).Float(z).IntCell(&sx).IntCell(&sy).Run(294));
      EXPECT_EQ(behind.result, 0u) << z;
      EXPECT_EQ(sx, -1);
    }
    // The plane is six floats, a point and then a normal. On a refusal the lambda also checks that
    // the first hit cell still holds its -99.
    auto pickPlane = [](int32_t x, int32_t y, std::vector<float> plane) {
      std::vector<float> hit(3, -99);
      TeskCall pick;
      pick.Int(0).Int(x).Int(y);
      for (float v : plane) pick.Float(v);
      EXPECT_TRUE(pick.FloatCell(&hit[0]).FloatCell(&hit[1]).FloatCell(&hit[2]).Run(326));
      if (pick.result == 0) {
        EXPECT_EQ(hit[0], -99.0f);
      }
      return pick.result;
    };
    // The ray through the centre pixel runs along +Z, so its product with the normal (1, 0, 0) is
    // 0 and there is no crossing to divide out.
    EXPECT_EQ(pickPlane(400, 300, {5, 0, 0, 1, 0, 0}), 0u) << "a ray parallel to the plane";
    // The far distance is 100, so the picking ray ends before it reaches a plane at z = 200.
    EXPECT_EQ(pickPlane(400, 300, {0, 0, 200, 0, 0, 1}), 0u) << "the plane beyond the far point";
    // Columns run from 0 to 799, so 800 is the first one outside.
    EXPECT_EQ(pickPlane(800, 300, {0, 0, 10, 0, 0, 1}), 0u) << "a pixel outside the screen";
    EXPECT_EQ(pickPlane(-1, 300, {0, 0, 10, 0, 0, 1}), 0u);
  }
}

TEST_F(TeskScene, BackCGEntriesByScript) {
  TextSlot name("bg/sky");
  TeskCall set;
  ASSERT_TRUE(set.Int(0).Int(3).Text(&name).Run(276));
  EXPECT_EQ(set.result, 1u);
  // An entry set by name reports -1 as its number; the same value answers a bad index at the end
  // of this test.
  EXPECT_EQ(int32_t(Ints(269, {0, 3})), -1);
  TextSlot out("x");
  TeskCall get;
  ASSERT_TRUE(get.Int(0).Int(3).Text(&out).Run(268));
  EXPECT_EQ(get.result, 1u);
  EXPECT_EQ(out.text, "bg/sky");
  // A number clears the name; a name afterwards clears the number.
  EXPECT_EQ(Ints(277, {0, 3, 12}), 1u);
  EXPECT_EQ(int32_t(Ints(269, {0, 3})), 12);
  EXPECT_EQ(Model().backCG.entries[3].name, "");
  // Runs the earlier call object again with the same arguments, now on an entry that holds the
  // number 12.
  ASSERT_TRUE(set.Run(276));
  EXPECT_EQ(int32_t(Ints(269, {0, 3})), -1);
  // Names that leave the game's folders are refused and change nothing.
  for (const char* bad : {"../secret", "/etc/passwd", "c:pic", "a\\..\\..\\b"}) {
    TextSlot badName(bad);
    TeskCall refuse;
    ASSERT_TRUE(refuse.Int(0).Int(3).Text(&badName).Run(276));
    EXPECT_EQ(refuse.result, 0u) << bad;
  }
  // The entry still has the name from before the four refusals.
  EXPECT_EQ(Model().backCG.entries[3].name, "bg/sky");
  // An index outside 0 to 15 reads the empty name with success.
  for (int32_t bad : {-1, 16}) {
    TextSlot none("kept");
    TeskCall read;
    ASSERT_TRUE(read.Int(0).Int(bad).Text(&none).Run(268));
    EXPECT_EQ(read.result, 1u);
    EXPECT_EQ(none.text, "");
    TeskCall refuse;
    // Reading a bad index succeeds with an empty text, but writing to one is refused.
    ASSERT_TRUE(refuse.Int(0).Int(bad).Text(&name).Run(276));
    EXPECT_EQ(refuse.result, 0u);
  }
  // Floats: defaults, out-of-range values, setters read back.
  const struct {
    int32_t get, set;
    float fallback;
  } floats[] = {{270, 278, 1.0f}, {273, 280, 1.0f}, {274, 281, 1.0f}};
  for (const auto& f : floats) {
    EXPECT_EQ(FloatOf(Ints(f.get, {0, 5})), 1.0f);
    EXPECT_EQ(FloatOf(Ints(f.get, {0, 16})), f.fallback);
    EXPECT_EQ(FloatOf(Ints(f.get, {0, -1})), f.fallback);
    EXPECT_EQ(IntFloats(f.set, 5, {0.5f}), 1u);
    EXPECT_EQ(IntFloats(f.set, 16, {0.5f}), 0u);
    EXPECT_EQ(FloatOf(Ints(f.get, {0, 5})), 0.5f);
  }
  EXPECT_EQ(Model().backCG.entries[5].opacity, 0.5f);
  EXPECT_EQ(Model().backCG.entries[5].scale, 0.5f);
  EXPECT_EQ(Model().backCG.entries[5].secondFactor, 0.5f);
  // Plants a depth of 9 to show that the position setter, which takes only x and y, also resets z
  // to 0.
  Model().backCG.entries[5].z = 9.0f;
  EXPECT_EQ(IntFloats(279, 5, {120, 40}), 1u);
  EXPECT_EQ(FloatOf(Ints(271, {0, 5})), 120.0f);
  EXPECT_EQ(FloatOf(Ints(272, {0, 5})), 40.0f);
  EXPECT_EQ(Model().backCG.entries[5].z, 0.0f);
  EXPECT_EQ(FloatOf(Ints(271, {0, 16})), 0.0f);
  EXPECT_EQ(IntFloats(279, 16, {1, 1}), 0u);
  // The switch of an untouched entry is on; 282 then turns it off, and a bad index reads as off.
  EXPECT_EQ(Ints(275, {0, 5}), 1u);
  EXPECT_EQ(Ints(282, {0, 5, 0}), 1u);
  EXPECT_EQ(Ints(275, {0, 5}), 0u);
  EXPECT_EQ(Ints(282, {0, 16, 1}), 0u);
  EXPECT_EQ(Ints(275, {0, 16}), 0u);
  EXPECT_EQ(int32_t(Ints(269, {0, 16})), -1);
}

TEST_F(TeskScene, ValueListsAndSceneLightParameters) {
  // The added half keeps the value at index 0 apart from the 0 that a bad index reads.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(IntFloats(284, i, {float(i) + 0.5f}), 1u);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(FloatOf(Ints(283, {0, i})), float(i) + 0.5f);
  for (int32_t bad : {-1, 4}) {
    EXPECT_EQ(IntFloats(284, bad, {1}), 0u);
    EXPECT_EQ(FloatOf(Ints(283, {0, bad})), 0.0f);
  }
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(IntFloats(286, i, {float(i) * 0.1f}), 1u);
  // Exact equality holds because the same float product is computed again, with the same rounding.
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(FloatOf(Ints(285, {0, i})), float(i) * 0.1f);
  for (int32_t bad : {-1, 9}) {
    EXPECT_EQ(IntFloats(286, bad, {1}), 0u);
    EXPECT_EQ(FloatOf(Ints(285, {0, bad})), 0.0f);
  }
  // The occlusion pass divides by its values: non-finite ones are refused.
  for (float bad : {kInf, -kInf, kNaN}) EXPECT_EQ(IntFloats(286, 4, {bad}), 0u);
  // Index 4 still holds 4 x 0.1f. Multiplying by a power of two does not round, so this equals
  // 0.4f exactly.
  EXPECT_EQ(FloatOf(Ints(285, {0, 4})), 0.4f);

  ASSERT_NE(Model().lightParams, nullptr);
  const float first = teskengine::CLightParamList::DefaultValue(0);
  EXPECT_EQ(FloatOf(Ints(303, {0, 0})), first);
  // The added 3 moves the entry away from its default, so the reset by 301 further down can be
  // seen.
  EXPECT_EQ(IntFloats(302, 0, {first + 3}), 1u);
  // 40 is the last valid index; the loop below shows that 41 is refused.
  EXPECT_EQ(IntFloats(302, 40, {7}), 1u);
  EXPECT_EQ(FloatOf(Ints(303, {0, 0})), first + 3);
  EXPECT_EQ(FloatOf(Ints(303, {0, 40})), 7.0f);
  for (int32_t bad : {-1, 41}) {
    EXPECT_EQ(IntFloats(302, bad, {1}), 0u);
    EXPECT_EQ(FloatOf(Ints(303, {0, bad})), 0.0f);
  }
  EXPECT_EQ(Ints(301, {0}), 1u);
  EXPECT_EQ(FloatOf(Ints(303, {0, 0})), first);
  EXPECT_EQ(FloatOf(Ints(303, {0, 40})), 7.0f) << "entries without a default keep their value";
}

TEST_F(TeskScene, TextToFloat) {
  // Leading blanks are skipped, parsing stops at the first character that does not fit, and a text
  // without a number gives 0. The expected values are exact in binary, so equality is enough.
  const struct {
    const char* text;
    float value;
  } cases[] = {{"1.5", 1.5f}, {"  -2.25xyz", -2.25f}, {"abc", 0.0f}, {"", 0.0f}, {"1e3", 1000}};
  for (const auto& c : cases) {
    TextSlot text(c.text);
    TeskCall call;
    ASSERT_TRUE(call.Text(&text).Run(300));
    EXPECT_EQ(call.ResultFloat(), c.value) << c.text;
  }
  // A null text slot has to be accepted too and reads as 0.
  TeskCall none;
  ASSERT_TRUE(none.Text(nullptr).Run(300));
  EXPECT_EQ(none.ResultFloat(), 0.0f);
}

using FloatArray = testsupport::ScriptFloatArray;

// Without a ground: walk height 0 with success, a move stays at its start, no pick, no path,
// and the empty route lists free the three arrays.
TEST_F(TeskScene, GroundRowsWithoutAFloor) {
  // Starts at -1, so that the 0 below is known to have been written.
  float y = -1;
  TeskCall height;
  ASSERT_TRUE(height.Int(0).Float(1).Float(2).FloatCell(&y).Run(288));
  EXPECT_EQ(height.result, 1u);
  EXPECT_EQ(y, 0.0f);
  std::vector<float> to(3, -99);
  TeskCall move;
  // The first three floats are the start, (1, 2, 3), and the next three the target, (5, 6, 7). The
  // result must equal the start.
  move.Int(0).Float(1).Float(2).Float(3).Float(5).Float(6).Float(7).Float(0.5f);
  ASSERT_TRUE(move.FloatCell(&to[0]).FloatCell(&to[1]).FloatCell(&to[2]).Run(289));
  EXPECT_EQ(move.result, 1u);
  EXPECT_EQ(to, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(Floats(291, {0, 0, 0, 1, 0, 1}), 0u);
  std::vector<float> hit(3, -99);
  TeskCall pick;
  ASSERT_TRUE(
      pick.Int(0).Int(400).Int(300).FloatCell(&hit[0]).FloatCell(&hit[1]).FloatCell(&hit[2]).Run(
          290));
  EXPECT_EQ(pick.result, 0u);
  EXPECT_EQ(hit[0], -99.0f);

  for (int32_t n : {292, 293}) {
    FloatArray xs, ys, zs;
    // Two of the arrays start with values, so that finding them empty afterwards shows the old
    // contents were dropped even though there is no route to return.
    xs.values = {1, 2};
    ys.values = {3};
    // The argument slots are filled by hand here. The cast to IVMArray* comes before the
    // conversion to an integer because the receiver reads the slot as that base type, and a base
    // pointer may differ from the object's own address.
    uint64_t args[4] = {0, uint64_t(uintptr_t(static_cast<IVMArray*>(&xs))),
                        uint64_t(uintptr_t(static_cast<IVMArray*>(&ys))),
                        uint64_t(uintptr_t(static_cast<IVMArray*>(&zs)))};
    uint64_t result = 0x55;
    ASSERT_TRUE(TeskEngine_Dispatch(n, args, &result));
    EXPECT_EQ(result, 1u) << n;
    EXPECT_TRUE(xs.freed && ys.freed && zs.freed) << n;
    EXPECT_TRUE(xs.values.empty() && ys.values.empty());
  }
}

// An int array of the VM for the histogram.
class IntArray final : public IVMArray {
 public:
  int32_t GetElementType() override { return 10; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(values.size()); }
  int32_t GetRank() override { return 1; }
  // Returns null outside the array, so an index past the end cannot reach foreign memory through
  // this class.
  int32_t* GetIntPtr(int32_t i) override {
    return i >= 0 && size_t(i) < values.size() ? &values[size_t(i)] : nullptr;
  }
  float* GetFloatPtr(int32_t) override { return nullptr; }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  // The setters refuse, so results can arrive only through the pointer from GetIntPtr.
  bool SetInt(int32_t, int32_t) override { return false; }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t, const char*) override { return false; }
  // Only the first size counts. A missing, zero or negative size gives an empty array and still
  // reports success.
  bool Alloc(const int32_t* sizes, int32_t count) override {
    if (failAlloc) return false;
    // Left over from an earlier use: the function must clear what it hands on.
    values.assign(count >= 1 && sizes[0] > 0 ? size_t(sizes[0]) : 0, 5);
    return true;
  }
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override {
    values.clear();
    return true;
  }
  std::vector<int32_t> values;
  bool failAlloc = false;
};

// A view whose frame is 4 x 3 pixels of one colour (blue 10, green 20, red 30).
class OneColourView final : public teskengine::IOrvelSceneView {
 public:
  void SetManagers(teskengine::CResourceManager*, teskengine::CGameTextureManager*) override {}
  void SetUseWorker(bool) override {}
  bool Init(teskengine::COrvelModel*, IGraphEngine*) override { return true; }
  bool Build(uint32_t) override { return true; }
  bool Draw() override { return true; }
  bool IsReady() override { return true; }
  bool IsLoading() override { return false; }
  void SetLoaded() override {}
  // Adds to the counters instead of assigning them, so whatever the caller left in them stays in
  // the totals. The twelve rounds are the 4 x 3 pixels, each counted once per channel.
  bool GetColorHistogram(int32_t* counters) override {
    if (fail) return false;
    for (int i = 0; i < 12; ++i) {
      ++counters[10];
      ++counters[20];
      ++counters[30];
    }
    return true;
  }
  bool fail = false;
};

TEST_F(TeskScene, ColourHistogramOfTheDrawnFrame) {
  // Passes the array as a raw argument slot, which also allows null. The slot starts at 0x55, so a
  // call that set no result would match neither 0 nor 1.
  auto run = [](IVMArray* array) {
    uint64_t args[2] = {0, uint64_t(uintptr_t(array))};
    uint64_t result = 0x55;
    EXPECT_TRUE(TeskEngine_Dispatch(310, args, &result));
    return result;
  };
  IntArray histogram;
  EXPECT_EQ(run(&histogram), 0u) << "no view while the engine is not drawn";
  // Kept only to reach the stub after the engine has received it; the test does not delete it.
  OneColourView* view = nullptr;
  teskengine::COrvelEngine* engine = h_.app().GetEngine(0);
  // The maker has to be installed before the draw mode is switched on, because that switch is what
  // creates the view.
  engine->SetSceneViewMaker([&view](thread::CWorkerThreadManager*) {
    view = new OneColourView;
    return view;
  });
  ASSERT_TRUE(engine->SetDrawMode(1));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(run(&histogram), 1u);
  ASSERT_EQ(histogram.values.size(), 256u);
  // Twelve pixels counted once per channel: 36 in all, at the three values only.
  int64_t total = 0;
  for (int32_t v : histogram.values) total += v;
  // The array comes from Alloc filled with 5s. If they were not cleared before counting, the sum
  // would be 256 x 5 + 36 = 1316 instead of 36.
  EXPECT_EQ(total, 36);
  EXPECT_EQ(histogram.values[10], 12);
  EXPECT_EQ(histogram.values[20], 12);
  EXPECT_EQ(histogram.values[30], 12);
  EXPECT_EQ(histogram.values[0], 0);
  EXPECT_EQ(run(nullptr), 0u);
  // The two failures are tried one at a time; allocation works again before the view is made to
  // fail, so the last 0 can come only from the view.
  histogram.failAlloc = true;
  EXPECT_EQ(run(&histogram), 0u);
  histogram.failAlloc = false;
  view->fail = true;
  EXPECT_EQ(run(&histogram), 0u);
}

// The instance picking on an instance without polygon data, and on missing instances.
TEST_F(TeskScene, PickInstanceNeedsPolygonData) {
  // Function 4 creates an instance and returns its number. It has to be 0, because the loop below
  // uses 0 as the instance that exists and 1 and -1 as missing ones.
  ASSERT_EQ(int32_t(Ints(4, {0})), 0);
  for (int32_t instance : {0, 1, -1}) {
    std::vector<float> hit(3, -99);
    TeskCall pick;
    ASSERT_TRUE(pick.Int(0)
                    .Int(instance)
                    .Int(400)
                    .Int(300)
                    .FloatCell(&hit[0])
                    .FloatCell(&hit[1])
                    .FloatCell(&hit[2])
                    .Run(287));
    EXPECT_EQ(pick.result, 0u) << instance;
    // A refused pick leaves the hit cell at its starting value.
    EXPECT_EQ(hit[0], -99.0f);
  }
}

}  // namespace tesk_scene_test
