// The Math library: every function number against its edge values, the random functions against
// the generators' own sequences (and without generators), the Bezier point over small arrays, and
// an assembled script that calls the library by position and reads the results from its globals.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/math_kit.h"
#include "foundation/thread.h"
#include "host/math_library.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"
#include "vm/vm_interfaces.h"

namespace tarn {
namespace {

using brelvm::kTypeArrayInt;
using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeRefFloat;
using brelvm::kTypeRefInt;
using brelvm::kTypeVoid;

// The upper half is nonzero, so the checks in CallFloat and CallInt that bits 32 to 63 are 0 also
// catch a function that never wrote its result slot.
constexpr uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Multiplies in float from left to right, one factor at a time. The expected values are compared
// bit for bit, so folding the two factors into one, or working in double, could change the last
// bit and fail the Cos, Sin and Tan rows.
float Radians(float degrees) {
  return degrees * 3.1415927f * 0.0055555557f;
}

// Gives the raw pattern of a float, so that -0 and 0, which compare equal with ==, can be told
// apart.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Calls one function with its argument slots; the result slot starts as the sentinel.
uint64_t Call(int32_t function, std::vector<uint64_t> args, bool* handled = nullptr) {
  // Pads with zeros to eight slots, so that a function finds readable slots even when the test
  // passes fewer arguments. The longest call here, function 29, takes six. A vector longer than
  // eight would be cut.
  args.resize(8, 0);
  uint64_t result = kSentinel;
  const bool ok = Math_Dispatch(function, args.data(), &result);
  if (handled != nullptr) *handled = ok;
  // A refused number fails the test even when the caller asked for the flag through handled, so
  // the tests of unknown numbers call Math_Dispatch directly.
  EXPECT_TRUE(ok) << "function " << function;
  return result;
}

// A float result takes the low 32 bits of the slot and the high 32 must be 0. The bits are copied,
// not converted, so -0 and NaN come through as they are.
float CallFloat(int32_t function, std::vector<uint64_t> args) {
  const uint64_t slot = Call(function, std::move(args));
  EXPECT_EQ(slot >> 32, 0u) << "function " << function;
  const uint32_t bits = uint32_t(slot);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// The slot is narrowed to unsigned first and then reinterpreted: -4 must arrive as
// 0x00000000FFFFFFFC. A sign-extended result would fail the check on the upper half.
int32_t CallInt(int32_t function, std::vector<uint64_t> args) {
  const uint64_t slot = Call(function, std::move(args));
  EXPECT_EQ(slot >> 32, 0u) << "function " << function;
  return int32_t(uint32_t(slot));
}

uint64_t F(float v) {
  return hll::FromFloat(v);
}
uint64_t I(int32_t v) {
  return hll::FromInt(v);
}

// Builds new generators before each test and drops them after it. The tests that begin with an
// unseeded generator depend on this, since a seed left by an earlier test would change their first
// values.
class MathLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(math::CreateRandomGenerators()); }
  void TearDown() override { math::DestroyRandomGenerators(); }
};

TEST_F(MathLibrary, FloatFunctionsGiveTheSinglePrecisionResultsAndTheirSpecialValues) {
  struct Case {
    const char* what;
    int32_t function;
    std::vector<float> args;
    float expected;  // compared bit for bit; NaN only by kind
  };
  // The MinF rows fit the rule a < b ? a : b and the MaxF rows a > b ? a : b. A comparison with
  // NaN is false, so the second argument wins: (NaN, 2) gives 2, but (2, NaN) gives NaN. Swapping
  // the operands or using std::fmin would change these rows.
  const Case cases[] = {
      // Degrees go through the two float factors: cos 90 is tiny, not 0.
      {"Cos 90", 0, {90}, std::cos(Radians(90))},
      {"Cos 0", 0, {0}, 1.0f},
      {"Cos 180", 0, {180}, std::cos(Radians(180))},
      {"Sin 30", 1, {30}, std::sin(Radians(30))},
      {"Sin -90", 1, {-90}, std::sin(Radians(-90))},
      {"Tan 45", 2, {45}, std::tan(Radians(45))},
      {"Sqrt 2", 3, {2}, std::sqrt(2.0f)},
      {"Sqrt -1", 3, {-1}, kNaN},
      {"Asin 1", 4, {1}, std::asin(1.0f)},
      {"Asin 2", 4, {2}, kNaN},
      {"Acos -1", 5, {-1}, 3.1415927f},
      {"Atan inf", 6, {kInf}, std::atan(kInf)},
      {"Atan2 (1, 0)", 7, {1, 0}, 1.5707964f},    // y first: pi / 2
      {"Atan2 (0, -1)", 7, {0, -1}, 3.1415927f},  // pi
      {"Atan2 (-0, -1)", 7, {-0.0f, -1}, -3.1415927f},
      {"AbsF -2.5", 9, {-2.5f}, 2.5f},
      {"AbsF -0", 9, {-0.0f}, -0.0f},  // 0 > -0 is false: -0 stays
      {"AbsF NaN", 9, {kNaN}, kNaN},
      {"Pow 2^10", 10, {2, 10}, 1024.0f},
      {"Pow 0^0", 10, {0, 0}, 1.0f},
      {"Pow -8^(1/3)", 10, {-8, 1.0f / 3.0f}, kNaN},
      {"Pow 2^-1", 10, {2, -1}, 0.5f},
      {"MinF 1, 2", 21, {1, 2}, 1.0f},
      {"MinF 0, -0", 21, {0.0f, -0.0f}, -0.0f},  // equal: the second
      {"MinF -0, 0", 21, {-0.0f, 0.0f}, 0.0f},
      {"MinF NaN, 2", 21, {kNaN, 2}, 2.0f},
      {"MinF 2, NaN", 21, {2, kNaN}, kNaN},
      {"MaxF 3, 2", 23, {3, 2}, 3.0f},
      {"MaxF -0, 0", 23, {-0.0f, 0.0f}, 0.0f},
      {"MaxF 0, -0", 23, {0.0f, -0.0f}, -0.0f},
      {"MaxF NaN, 2", 23, {kNaN, 2}, 2.0f},
      {"MaxF 2, NaN", 23, {2, kNaN}, kNaN},
      {"Log 1", 26, {1}, 0.0f},
      {"Log e", 26, {2.7182817f}, std::log(2.7182817f)},
      {"Log 0", 26, {0}, -kInf},
      {"Log -1", 26, {-1}, kNaN},
      {"Log10 1000", 27, {1000}, 3.0f},
      {"Log10 0.01", 27, {0.01f}, std::log10(0.01f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> args;
    for (float a : c.args) args.push_back(F(a));
    const float got = CallFloat(c.function, args);
    // NaN has many bit patterns and is unequal to itself, so it is only recognised. Other results
    // must match in each bit, which also checks the sign of zero.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(Bits(got), Bits(c.expected)) << got << " expected " << c.expected;
    }
  }
  // pi / 2 and pi above are the float values nearest to them.
  EXPECT_EQ(1.5707964f, float(M_PI / 2));
  EXPECT_EQ(3.1415927f, float(M_PI));
}

TEST_F(MathLibrary, IntFunctionsAndTheCeiling) {
  struct Case {
    const char* what;
    int32_t function;
    std::vector<uint64_t> args;
    int32_t expected;
  };
  // Negating INT_MIN has no int result, so Abs leaves it negative. For Ceil, 2^31, -3e9, infinity
  // and NaN do not fit an int and give INT_MIN, the same answer as the valid input -2147483648, so
  // a caller cannot tell them apart by the result. Ceil of -0.5 is -0 as a float and becomes plain
  // 0.
  const Case cases[] = {
      {"Abs -5", 8, {I(-5)}, 5},
      {"Abs 7", 8, {I(7)}, 7},
      {"Abs min", 8, {I(INT_MIN)}, INT_MIN},  // unchanged
      {"Abs max", 8, {I(INT_MAX)}, INT_MAX},
      {"Min", 20, {I(3), I(-4)}, -4},
      {"Min equal", 20, {I(6), I(6)}, 6},
      {"Min extremes", 20, {I(INT_MIN), I(INT_MAX)}, INT_MIN},
      {"Max", 22, {I(3), I(-4)}, 3},
      {"Max extremes", 22, {I(INT_MIN), I(INT_MAX)}, INT_MAX},
      {"Ceil -0.5", 28, {F(-0.5f)}, 0},
      {"Ceil 2.0", 28, {F(2.0f)}, 2},
      {"Ceil 2.1", 28, {F(2.1f)}, 3},
      {"Ceil -2.9", 28, {F(-2.9f)}, -2},
      {"Ceil lowest int", 28, {F(-2147483648.0f)}, INT_MIN},
      {"Ceil 2^31", 28, {F(2147483648.0f)}, INT_MIN},  // outside the int range
      {"Ceil -3e9", 28, {F(-3e9f)}, INT_MIN},
      {"Ceil inf", 28, {F(kInf)}, INT_MIN},
      {"Ceil NaN", 28, {F(kNaN)}, INT_MIN},
      {"Ceil 16777215", 28, {F(16777215.0f)}, 16777215},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CallInt(c.function, c.args), c.expected);
  }
}

// A function without a result must leave the slot as it found it, which shows as the sentinel
// surviving the call. The swaps have their effect through the pointers in their argument slots.
TEST_F(MathLibrary, FunctionsWithoutAResultLeaveTheSlotAndUnknownNumbersFail) {
  int32_t a = 1, b = 2;
  float fa = 1.5f, fb = -0.0f;
  const uint64_t pa = hll::FromPointer(&a), pb = hll::FromPointer(&b);
  EXPECT_EQ(Call(24, {pa, pb}), kSentinel);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(Call(25, {hll::FromPointer(&fa), hll::FromPointer(&fb)}), kSentinel);
  // Compared by bits because 0 == -0 would hide a swap that lost the sign.
  EXPECT_EQ(Bits(fa), Bits(-0.0f));
  EXPECT_EQ(fb, 1.5f);
  EXPECT_EQ(Call(11, {I(9)}), kSentinel);
  EXPECT_EQ(Call(12, {}), kSentinel);
  EXPECT_EQ(Call(15, {I(9)}), kSentinel);
  EXPECT_EQ(Call(16, {}), kSentinel);

  // The library's numbers run from 0 to 29, so 30 is the first one past the end. Negative numbers
  // must be refused as well, before they could be used as an index. A refusal returns false and
  // writes nothing.
  for (int32_t unknown : {30, 31, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(unknown);
    uint64_t args[8] = {};
    uint64_t result = kSentinel;
    EXPECT_FALSE(Math_Dispatch(unknown, args, &result));
    EXPECT_EQ(result, kSentinel);
  }
}

TEST_F(MathLibrary, RandFollowsTheLaggedGeneratorAndRewinds) {
  // Unseeded, the global lagged generator gives 0 for ever.
  EXPECT_EQ(CallInt(13, {}), 0);
  EXPECT_EQ(CallFloat(14, {}), 0.0f);

  for (int32_t seed : {0, 1, -1, 20240601}) {
    SCOPED_TRACE(seed);
    Call(11, {I(seed)});
    math::CRand521 reference;
    // Negative seeds are taken as their unsigned pattern: -1 seeds with 0xFFFFFFFF.
    reference.Seed(uint32_t(seed));
    // The first value is word 0 of the state built from the seed and four refills.
    EXPECT_EQ(CallInt(13, {}), int32_t(reference.state[0] & 0x7FFFFFFFu));
    // Rand has already handed out the first word, while the reference was only looked at through
    // state[0]. Dropping one word here brings the two into step for the loop. The mask clears the
    // top bit, so Rand is never negative.
    reference.Next();
    for (int i = 1; i < 1100; ++i) {
      ASSERT_EQ(CallInt(13, {}), int32_t(reference.Next() & 0x7FFFFFFFu)) << i;
    }
    // Rewinding the global generator gives the same first value again.
    math::GetRand521()->Rewind();
    // The other reference has moved on by 1100 words, so a newly seeded one supplies the first
    // value to compare with.
    math::CRand521 again;
    again.Seed(uint32_t(seed));
    EXPECT_EQ(CallInt(13, {}), int32_t(again.Next() & 0x7FFFFFFFu));
  }
}

// The word is divided by 2^32 after rounding to float. Just below 2^32 floats lie 256 apart, so
// 0xFFFFFF80 is halfway between 0xFFFFFF00 and 2^32 and rounds up, giving exactly 1. One less,
// 0xFFFFFF7F, rounds down to 4294967040 and stays below 1. Callers must therefore expect 1 itself.
TEST_F(MathLibrary, RandFStaysWithinZeroAndOneAndReachesOne) {
  // Words laid into the global generator's state, handed out in order.
  const struct {
    uint32_t word;
    float expected;
  } cases[] = {
      {0u, 0.0f},
      {0x80000000u, 0.5f},
      {1u, float(1.0 / 4294967296.0)},
      {0xFFFFFFFFu, 1.0f},
      // The largest words round to exactly 1: from the halfway word up (a tie goes to even).
      {0xFFFFFF80u, 1.0f},
      {0xFFFFFF7Fu, float(4294967040.0 / 4294967296.0)},
      {0xFFFFFF00u, float(4294967040.0 / 4294967296.0)},
  };
  math::CRand521* generator = math::GetRand521();
  // With the index at -1 the next draw takes state[0], so the words come out in the order of the
  // table. They are written straight into the state; seeding afterwards would overwrite them.
  generator->index = -1;
  for (size_t i = 0; i < std::size(cases); ++i) generator->state[i] = cases[i].word;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(CallFloat(14, {}), c.expected);
  }
}

// MTRand drops the lowest bit of each 32-bit output, so it fits a non-negative int: 3499211612
// becomes 1749605806. The float functions use the whole word.
TEST_F(MathLibrary, MTFunctionsFollowMT19937) {
  // Unseeded: seeds itself with 5489 on the first use.
  EXPECT_EQ(CallInt(17, {}), int32_t(3499211612u >> 1));
  Call(15, {I(5489)});
  EXPECT_EQ(CallInt(17, {}), int32_t(3499211612u >> 1));  // the first MT19937 output

  for (int32_t seed : {0, 7, -2}) {
    SCOPED_TRACE(seed);
    Call(15, {I(seed)});
    std::mt19937 standard{uint32_t(seed)};
    // Each pass draws two words, one as an int and one as a float, from the same sequence. The
    // 1400 words go past the 624 of the MT19937 state twice, so its regeneration is compared too.
    for (int i = 0; i < 700; ++i) {
      ASSERT_EQ(CallInt(17, {}), int32_t(standard() >> 1)) << i;
      // MTRandF and MTRandF2: the word rounded to float, then scaled in float.
      const float scaled = float(standard()) * (1.0f / 4294967296.0f);
      // Odd passes use function 18 and even passes 19. Both must advance the one generator and
      // scale alike, or the following values would fall out of step.
      ASSERT_EQ(CallFloat(i % 2 ? 18 : 19, {}), scaled) << i;
      // The bound includes 1, since the highest words round up to 2^32 before the scaling.
      ASSERT_LE(scaled, 1.0f);
    }
  }
}

// A clock that stands still, so that both seeds by time are known in advance.
uint64_t ClockAt777() {
  return 777;
}

TEST_F(MathLibrary, SeedingByTimeUsesTheEngineClock) {
  thread::SetRawClockForTest(&ClockAt777);
  Call(12, {});
  Call(16, {});
  // Taken out before the first ASSERT, because a failing ASSERT leaves the test at once and would
  // keep the fixed clock in place for later tests.
  thread::SetRawClockForTest(nullptr);
  math::CRand521 reference;
  reference.Seed(777);
  std::mt19937 standard(777);
  // Draws from both generators in turn, which also shows that using one does not move the other.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(CallInt(13, {}), int32_t(reference.Next() & 0x7FFFFFFFu));
    ASSERT_EQ(CallInt(17, {}), int32_t(standard() >> 1));
  }
}

// Runs outside the fixture, which would create the generators. The value functions still have to
// write their slot: an untouched sentinel would fail the upper-half check in CallInt and
// CallFloat. The seeding functions must only return, without touching the slot.
TEST(MathLibraryWithoutGenerators, RandomFunctionsAnswerZeroAndSeedingDoesNothing) {
  math::DestroyRandomGenerators();
  for (int32_t function : {13, 17}) EXPECT_EQ(CallInt(function, {}), 0);
  for (int32_t function : {14, 18, 19}) EXPECT_EQ(CallFloat(function, {}), 0.0f);
  for (int32_t function : {11, 12, 15, 16}) EXPECT_EQ(Call(function, {I(3)}), kSentinel);
  EXPECT_EQ(math::GetRand521(), nullptr);
}

TEST(MathLibraryRegistration, IsTheBuiltinLibraryMathAndOwnsTheGenerators) {
  // Stands before the registration call, so it is alive from before the entry for Math changes
  // until the test ends.
  const brelvm::testing::SavedBuiltinRegistration saved("Math");
  EXPECT_TRUE(RegisterMathLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("Math").GetBuiltinDispatch(), &Math_Dispatch);

  EXPECT_TRUE(CreateMathRandomGenerators());
  ASSERT_NE(math::GetMTRand(), nullptr);
  // Seeding moves the index away from 625, its unseeded value. Without this step the check below
  // could pass even if the second creation did nothing.
  math::GetMTRand()->Seed(1);
  EXPECT_TRUE(CreateMathRandomGenerators());  // a reset: unseeded again
  EXPECT_EQ(math::GetMTRand()->index, 625);
  DestroyMathRandomGenerators();
  EXPECT_EQ(math::GetMTRand(), nullptr);
  EXPECT_EQ(math::GetRand521(), nullptr);
}

// An int array as a library sees it; `refuse` makes the element access give nothing, as an
// array of another type does.
class IntArray : public IVMArray {
 public:
  explicit IntArray(std::vector<int32_t> values, bool refuse = false)
      : values_(std::move(values)), refuse_(refuse) {}
  int32_t GetElementType() override { return 10; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(values_.size()); }
  int32_t GetRank() override { return 1; }
  // Counts the attempt before it checks anything, so refused and out-of-range reads are counted
  // too. The pointer leads into values_, which is not resized after construction, so it stays
  // valid as long as the array object.
  int32_t* GetIntPtr(int32_t index) override {
    ++reads;
    if (refuse_ || index < 0 || size_t(index) >= values_.size()) return nullptr;
    return &values_[size_t(index)];
  }
  // The rest of the interface gives nothing and changes nothing: the tests need only the element
  // count and the int elements.
  float* GetFloatPtr(int32_t) override { return nullptr; }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  bool SetInt(int32_t, int32_t) override { return false; }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t, const char*) override { return false; }
  bool Alloc(const int32_t*, int32_t) override { return false; }
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override { return false; }

  // Lets a test show that a bad count was refused before any element was touched.
  int reads = 0;

 private:
  std::vector<int32_t> values_;
  bool refuse_;
};

TEST(MathBezierPoint, PointsOnTheCurveTruncatedTowardZero) {
  struct Case {
    const char* what;
    std::vector<int32_t> xs, ys;
    int32_t count;
    float t;
    bool ok;
    int32_t x, y;  // -99 when the outputs stay unwritten
  };
  // At 0.25 the quadratic weights are 0.5625, 0.375 and 0.0625: x is 100 * 0.375 = 37.5, cut to
  // 37, and y is 64 * 0.0625 = 4. The line row gives -1.5 and 1.5, which become -1 and 1; rounding
  // down would give -2. A count of 0 or less leaves an empty sum, which counts as success.
  const Case cases[] = {
      {"one point is exact", {1234567}, {-7}, 1, 0.8f, true, 1234567, -7},
      {"line midpoint", {0, 10}, {0, -20}, 2, 0.5f, true, 5, -10},
      {"truncates toward zero", {-1, -2}, {1, 2}, 2, 0.5f, true, -1, 1},
      {"quadratic", {0, 100, 200}, {0, 200, 0}, 3, 0.5f, true, 100, 100},
      {"quadratic at 0.25", {0, 100, 0}, {0, 0, 64}, 3, 0.25f, true, 37, 4},
      {"ends", {3, 50, 9}, {4, 60, 8}, 3, 1.0f, true, 9, 8},
      {"only the first count points", {0, 10, 1000}, {0, 10, 1000}, 2, 1.0f, true, 10, 10},
      {"count 0 writes zeros", {5}, {5}, 0, 0.5f, true, 0, 0},
      {"negative count writes zeros", {5}, {5}, -3, 0.5f, true, 0, 0},
      {"count past xs", {1, 2}, {1, 2, 3}, 3, 0.5f, false, -99, -99},
      {"count past ys", {1, 2, 3}, {1}, 2, 0.5f, false, -99, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IntArray xs(c.xs), ys(c.ys);
    int32_t x = -99, y = -99;
    EXPECT_EQ(math::BezierPoint(&xs, &ys, c.count, c.t, &x, &y), c.ok);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    // The count is compared with both array sizes first, so a failure must come before any element
    // is read, even from the array that is long enough.
    if (!c.ok) {
      EXPECT_EQ(xs.reads + ys.reads, 0);
    }
  }
}

// The degree is one less than the count. 12! = 479001600 still fits 32 bits, but 13! = 6227020800
// does not, so 13 points are the last count with correct weights.
TEST(MathBezierPoint, FourteenPointsOrMoreAreNoLongerACurve) {
  const std::vector<int32_t> flat(20, 1000);
  for (int32_t count : {2, 5, 13}) {
    IntArray xs(flat), ys(flat);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(math::BezierPoint(&xs, &ys, count, 0.5f, &x, &y));
    // A curve through equal points stays on them (up to the truncation of a rounding error).
    EXPECT_GE(x, 999) << count;
    EXPECT_LE(x, 1000) << count;
  }
  // From 14 points the factorials wrap: the weights no longer add up to 1.
  IntArray xs(flat), ys(flat);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(math::BezierPoint(&xs, &ys, 14, 0.5f, &x, &y));
  // Adds the same float weights in the same order as the curve does, so that the sum, with its
  // rounding, truncates to the same int. It pins down the wrapped result instead of a
  // mathematically right one.
  float sum = 0;
  for (int32_t i = 0; i < 14; ++i) sum += 1000.0f * math::BernsteinWeight(i, 13, 0.5f);
  EXPECT_EQ(x, int32_t(sum));
  // Correct weights would give about 1000; a distance of more than 10 rules out mere rounding
  // error.
  EXPECT_TRUE(x < 990 || x > 1010) << x;
}

TEST(MathBezierPoint, AnArrayThatGivesNoElementFailsWithTheOutputsUnwritten) {
  // The refusing array still reports two elements, so the count check passes and the failure comes
  // from the element access. The outputs must therefore be written only after all reads have
  // succeeded.
  IntArray xs({1, 2}), ys({1, 2}, /*refuse=*/true);
  int32_t x = -99, y = -99;
  EXPECT_FALSE(math::BezierPoint(&xs, &ys, 2, 0.5f, &x, &y));
  EXPECT_EQ(x, -99);
  EXPECT_EQ(y, -99);
  // A missing array fails even with a count of 0, which would otherwise write zeros and succeed.
  EXPECT_FALSE(math::BezierPoint(nullptr, &ys, 0, 0.5f, &x, &y));
  EXPECT_EQ(x, -99);
  // Through the dispatch: the result slot holds 0.
  IntArray good({4, 8});
  uint64_t args[8] = {hll::FromPointer(&good), hll::FromPointer(&ys), I(2), F(0.5f),
                      hll::FromPointer(&x),    hll::FromPointer(&y)};
  uint64_t result = kSentinel;
  // The dispatch returns true because function 29 exists. Whether the curve could be computed is
  // told by the result slot alone, which is 0 here.
  EXPECT_TRUE(Math_Dispatch(29, args, &result));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(x, -99);
}

// ---- Through the VM ---------------------------------------------------------------------------

class MathScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterMathLibrary());
    ASSERT_TRUE(CreateMathRandomGenerators());
  }
  void TearDown() override { DestroyMathRandomGenerators(); }

  // The whole table in order: scripts bind by position, the names are the script's own.
  static void Declare(scriptasm::Program& p) {
    const std::vector<scriptasm::LibraryParameter> f1 = {{"x", kTypeFloat}};
    const std::vector<scriptasm::LibraryParameter> f2 = {{"a", kTypeFloat}, {"b", kTypeFloat}};
    const std::vector<scriptasm::LibraryParameter> i1 = {{"a", kTypeInt}};
    const std::vector<scriptasm::LibraryParameter> i2 = {{"a", kTypeInt}, {"b", kTypeInt}};
    auto lib = p.Library("Math");
    // The place in this chain is the function number: Cos is 0, Swap is 24 and BezierPoint is 29.
    // Adding, removing or moving an entry shifts all those after it onto other functions, whatever
    // they are called.
    lib.Function("Cos", kTypeFloat, f1)
        .Function("Sin", kTypeFloat, f1)
        .Function("Tan", kTypeFloat, f1)
        .Function("Sqrt", kTypeFloat, f1)
        .Function("Asin", kTypeFloat, f1)
        .Function("Acos", kTypeFloat, f1)
        .Function("Atan", kTypeFloat, f1)
        .Function("Atan2", kTypeFloat, f2)
        .Function("Abs", kTypeInt, i1)
        .Function("AbsF", kTypeFloat, f1)
        .Function("Pow", kTypeFloat, f2)
        .Function("SetRandSeed", kTypeVoid, i1)
        .Function("SetRandSeedByTime", kTypeVoid)
        .Function("Rand", kTypeInt)
        .Function("RandF", kTypeFloat)
        .Function("SetMTSeed", kTypeVoid, i1)
        .Function("SetMTSeedByTime", kTypeVoid)
        .Function("MTRand", kTypeInt)
        .Function("MTRandF", kTypeFloat)
        .Function("MTRandF2", kTypeFloat)
        .Function("Min", kTypeInt, i2)
        .Function("MinF", kTypeFloat, f2)
        .Function("Max", kTypeInt, i2)
        .Function("MaxF", kTypeFloat, f2)
        .Function("Swap", kTypeVoid, {{"a", kTypeRefInt}, {"b", kTypeRefInt}})
        .Function("SwapF", kTypeVoid, {{"a", kTypeRefFloat}, {"b", kTypeRefFloat}})
        .Function("Log", kTypeFloat, f1)
        .Function("Log10", kTypeFloat, f1)
        .Function("Ceil", kTypeInt, f1)
        .Function("BezierPoint", kTypeBool,
                  {{"xs", kTypeArrayInt},
                   {"ys", kTypeArrayInt},
                   {"count", kTypeInt},
                   {"t", kTypeFloat},
                   {"x", kTypeRefInt},
                   {"y", kTypeRefInt}});
  }

  // As a member it is built before SetUp registers the library and destroyed after TearDown, so it
  // spans everything a test does to the registration.
  brelvm::testing::SavedBuiltinRegistration saved_{"Math"};
};

TEST_F(MathScript, AScriptCallsTheLibraryByPosition) {
  scriptasm::Program p;
  Declare(p);
  for (const char* g : {"ceil", "abs", "max", "rand", "rand2", "mt", "a", "b", "px", "py", "drawn",
                        "missed", "mx", "my"}) {
    // Starts at -99, a value none of the calls produces, so that a result of 0, as for ceil and
    // missed, proves that the assignment ran. For mx and my, -99 is itself the expected end value.
    p.Global(g, kTypeInt).Init(-99);
  }
  for (const char* g : {"cos", "atan2", "minf", "fa", "fb"}) p.Global(g, kTypeFloat);
  p.Global("xs", kTypeArrayInt, 1);
  p.Global("ys", kTypeArrayInt, 1);
  auto& f = p.Function("main", kTypeInt);
  auto call = [&f](const char* function) { f.Emit("CALLHLL", "Math", function); };
  // The target reference goes on the stack first, then the arguments, and the call replaces the
  // arguments by its result. ASSIGN stores that through the reference and leaves the value behind,
  // so POP is needed to keep the stack balanced.
  auto intInto = [&](const char* global, auto push, const char* function) {
    f.PushGlobal(global);
    push();
    call(function);
    f.Emit("ASSIGN").Emit("POP");
  };
  // The same order for a float target; F_ASSIGN stores the value as a float, without a conversion
  // from int.
  auto floatInto = [&](const char* global, auto push, const char* function) {
    f.PushGlobal(global);
    push();
    call(function);
    f.Emit("F_ASSIGN").Emit("POP");
  };
  floatInto(
      "cos", [&] { f.Emit("F_PUSH", 90.0f); }, "Cos");
  floatInto(
      "atan2", [&] { f.Emit("F_PUSH", 1.0f).Emit("F_PUSH", 0.0f); }, "Atan2");
  floatInto(
      "minf", [&] { f.Emit("F_PUSH", 1.0f).Emit("F_PUSH", -0.0f); }, "MinF");
  intInto(
      "ceil", [&] { f.Emit("F_PUSH", -0.5f); }, "Ceil");
  intInto(
      "abs", [&] { f.Emit("PUSH", -12); }, "Abs");
  intInto(
      "max", [&] { f.Emit("PUSH", -3).Emit("PUSH", 2); }, "Max");
  // SetRandSeed returns nothing, so no POP follows the call. It must come before both Rand calls,
  // which take the first and second values after this seed.
  f.Emit("PUSH", 4242);
  call("SetRandSeed");
  intInto(
      "rand", [] {}, "Rand");
  intInto(
      "rand2", [] {}, "Rand");
  f.Emit("PUSH", 5489);
  call("SetMTSeed");
  intInto(
      "mt", [] {}, "MTRand");
  // Swaps through references to the globals.
  f.PushGlobal("a").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.PushGlobal("b").Emit("PUSH", 2).Emit("ASSIGN").Emit("POP");
  // No REF here: Swap needs the references themselves, to write through them, and not the values
  // they lead to.
  f.PushGlobal("a").PushGlobal("b");
  call("Swap");
  f.PushGlobal("fa").Emit("F_PUSH", 0.25f).Emit("F_ASSIGN").Emit("POP");
  f.PushGlobal("fb").Emit("F_PUSH", -8.0f).Emit("F_ASSIGN").Emit("POP");
  f.PushGlobal("fa").PushGlobal("fb");
  call("SwapF");
  // A quadratic curve through (0, 0), (100, 200), (200, 0) at its middle.
  const int32_t xs[] = {0, 100, 200}, ys[] = {0, 200, 0};
  for (const char* array : {"xs", "ys"}) {
    // Allocates three elements in one dimension; this must come before the element assignments
    // below.
    f.PushGlobal(array).Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");
  }
  for (int32_t i = 0; i < 3; ++i) {
    f.PushGlobal("xs").Emit("REF").Emit("PUSH", i).Emit("PUSH", xs[i]).Emit("ASSIGN").Emit("POP");
    f.PushGlobal("ys").Emit("REF").Emit("PUSH", i).Emit("PUSH", ys[i]).Emit("ASSIGN").Emit("POP");
  }
  intInto(
      "drawn",
      [&] {
        // Pushes the six arguments in the declared order: both arrays, the count, t, then the two
        // output references. The arrays are loaded with REF, while px and py stay references.
        f.PushGlobal("xs").Emit("REF").Emit("A_TEMP").PushGlobal("ys").Emit("REF").Emit("A_TEMP");
        f.Emit("PUSH", 3).Emit("F_PUSH", 0.5f).PushGlobal("px").PushGlobal("py");
      },
      "BezierPoint");
  // A count past the arrays: false, the outputs keep their values.
  intInto(
      "missed",
      [&] {
        f.PushGlobal("xs").Emit("REF").Emit("A_TEMP").PushGlobal("ys").Emit("REF").Emit("A_TEMP");
        f.Emit("PUSH", 4).Emit("F_PUSH", 0.5f).PushGlobal("mx").PushGlobal("my");
      },
      "BezierPoint");
  f.Emit("PUSH", 0).Emit("RETURN");

  brelvm::testing::VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  // The notice that main has ended is the only message expected. Comparing the whole list makes
  // any error raised during the run fail the test.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  EXPECT_EQ(vm.Float("cos"), std::cos(Radians(90)));
  EXPECT_NE(vm.Float("cos"), 0.0f);
  EXPECT_EQ(vm.Float("atan2"), 1.5707964f);
  EXPECT_EQ(Bits(vm.Float("minf")), Bits(-0.0f));
  EXPECT_EQ(vm.Int("ceil"), 0);
  EXPECT_EQ(vm.Int("abs"), 12);
  EXPECT_EQ(vm.Int("max"), 2);
  // Two draws are compared, so the script must both pass its seed through and advance the
  // generator between its calls.
  math::CRand521 reference;
  reference.Seed(4242);
  EXPECT_EQ(vm.Int("rand"), int32_t(reference.Next() & 0x7FFFFFFFu));
  EXPECT_EQ(vm.Int("rand2"), int32_t(reference.Next() & 0x7FFFFFFFu));
  EXPECT_EQ(vm.Int("mt"), int32_t(3499211612u >> 1));
  EXPECT_EQ(vm.Int("a"), 2);
  EXPECT_EQ(vm.Int("b"), 1);
  EXPECT_EQ(vm.Float("fa"), -8.0f);
  EXPECT_EQ(vm.Float("fb"), 0.25f);
  // The bool result was stored in an int global, where true reads as 1. The weights at 0.5 are
  // 0.25, 0.5 and 0.25, so px is 50 + 50 = 100 and py is 200 * 0.5 = 100.
  EXPECT_EQ(vm.Int("drawn"), 1);
  EXPECT_EQ(vm.Int("px"), 100);
  EXPECT_EQ(vm.Int("py"), 100);
  EXPECT_EQ(vm.Int("missed"), 0);
  EXPECT_EQ(vm.Int("mx"), -99);
  EXPECT_EQ(vm.Int("my"), -99);
}

}  // namespace
}  // namespace tarn
