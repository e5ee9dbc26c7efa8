// The math kit: the matrix and vector conventions (row vectors, row-major, left-handed rotations
// in degrees), the quaternion conversions on both of their branches, the Bernstein weight with its
// wrapping factorials, MT19937 against the standard library's, and the lagged XOR generator
// against its recurrence x(n) = x(n - 32) xor x(n - 521) computed here on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "foundation/math_kit.h"
#include "foundation/thread.h"

namespace math {
namespace {

Matrix Make(std::initializer_list<float> values) {
  Matrix m{};
  int i = 0;
  for (float v : values) m.m[i++] = v;
  return m;
}

void ExpectMatrixEq(const Matrix& actual, const Matrix& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
  }
}

const Matrix kIdentity = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

float Radians(float degrees) {
  return degrees * 3.1415927f * 0.0055555557f;
}

TEST(MathVector, TransformDividesByWExceptWhenItIsExactlyOneOrZero) {
  struct Case {
    const char* what;
    Matrix m;
    Vector3 point;
    Vector3 expected;
  };
  const Case cases[] = {
      // A translation sits in row 3 and is added to the point.
      {"translation",
       Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}),
       {1, 2, 3},
       {11, 22, 33}},
      // Row vectors: x' takes column 0, so element 4 (row 1, column 0) scales y into x.
      {"row vector", Make({1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {1, 3, 0}, {7, 3, 0}},
      // The last column all zero gives w = 0: the coordinates are left undivided.
      {"w zero", Make({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 0}), {1, 2, 3}, {3, 5, 7}},
      // w = z + 1 = 4: every coordinate is divided by it.
      {"w four", Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}), {8, 4, 3}, {2, 1, 0.75f}},
      // A negative w divides too, flipping the signs.
      {"w minus two",
       Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2}),
       {2, 4, 6},
       {-1, -2, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vector3 out{-9, -9, -9};
    EXPECT_EQ(TransformVector3(&c.point, &out, &c.m), &out);
    EXPECT_EQ(out.x, c.expected.x);
    EXPECT_EQ(out.y, c.expected.y);
    EXPECT_EQ(out.z, c.expected.z);
    // The point may be its own output: it is read whole before anything is written.
    Vector3 same = c.point;
    TransformVector3(&same, &same, &c.m);
    EXPECT_EQ(same.x, c.expected.x);
    EXPECT_EQ(same.y, c.expected.y);
    EXPECT_EQ(same.z, c.expected.z);
  }
}

TEST(MathVector, NormalizeLeavesTheZeroVectorAlone) {
  Vector3 v{3, 0, 4};
  NormalizeVector3(&v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  Vector3 zero{0, -0.0f, 0};
  NormalizeVector3(&zero);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_TRUE(std::signbit(zero.y));
  EXPECT_FALSE(std::isnan(zero.z));
}

TEST(MathMatrix, IdentityCopyAndTranspose) {
  Matrix m = Make({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(MatrixIdentity(&m), &m);
  ExpectMatrixEq(m, kIdentity);
  Matrix n = Make({5});
  MatrixSetIdentity(&n);
  ExpectMatrixEq(n, kIdentity);

  const Matrix counting = Make({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  Matrix copy{};
  EXPECT_EQ(MatrixCopy(&copy, &counting), &copy);
  ExpectMatrixEq(copy, counting);

  const Matrix transposed = Make({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15});
  Matrix t{};
  EXPECT_EQ(MatrixTranspose(&t, &counting), &t);
  ExpectMatrixEq(t, transposed);
  MatrixTranspose(&copy, &copy);  // in place
  ExpectMatrixEq(copy, transposed);
}

TEST(MathMatrix, MultiplyIsAByBWithRowVectors) {
  Matrix a = Make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Matrix b = Make({2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 1, 0, 2, 1, 0});
  // Element (i, j) = sum over k of a(i, k) b(k, j), worked out by hand.
  const Matrix expected = Make({5, 10, 5, 9, 17, 22, 13, 25, 29, 34, 21, 41, 41, 46, 29, 57});
  EXPECT_EQ(MatrixMultiply(&a, &b), &a);
  ExpectMatrixEq(a, expected);

  // Rotate then translate: a point times (R x T) is first rotated, then moved.
  Matrix rt;
  MatrixRotationZ(&rt, 90);
  const Matrix translate = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
  MatrixMultiply(&rt, &translate);
  const Vector3 p{1, 0, 0};
  Vector3 out;
  TransformVector3(&p, &out, &rt);
  EXPECT_NEAR(out.x, 5.0f, 1e-6f);
  EXPECT_NEAR(out.y, 1.0f, 1e-6f);
}

TEST(MathMatrix, RotationsAreLeftHandedFromDegrees) {
  // The exact elements: degrees through the two float factors, then cos and sin in float.
  for (float degrees : {0.0f, 30.0f, 90.0f, -45.0f, 270.0f}) {
    SCOPED_TRACE(degrees);
    const float c = std::cos(Radians(degrees));
    const float s = std::sin(Radians(degrees));
    Matrix x = Make({7}), y = Make({7}), z = Make({7});
    MatrixRotationX(&x, degrees);
    MatrixRotationY(&y, degrees);
    MatrixRotationZ(&z, degrees);
    ExpectMatrixEq(x, Make({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}));
    ExpectMatrixEq(y, Make({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}));
    ExpectMatrixEq(z, Make({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  }
  // cos(90 degrees) is the float cosine of the converted angle: tiny, not exactly zero.
  Matrix m;
  MatrixRotationZ(&m, 90);
  EXPECT_NE(m.m[0], 0.0f);
  EXPECT_LT(std::fabs(m.m[0]), 1e-6f);
  // Left-handed: about Z, x goes to y; about X, y goes to z; about Y, z goes to x.
  const struct {
    void (*rotate)(Matrix*, float);
    Vector3 from, to;
  } turns[] = {{MatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
               {MatrixRotationX, {0, 1, 0}, {0, 0, 1}},
               {MatrixRotationY, {0, 0, 1}, {1, 0, 0}}};
  for (const auto& turn : turns) {
    turn.rotate(&m, 90);
    Vector3 out;
    TransformVector3(&turn.from, &out, &m);
    EXPECT_NEAR(out.x, turn.to.x, 1e-6f);
    EXPECT_NEAR(out.y, turn.to.y, 1e-6f);
    EXPECT_NEAR(out.z, turn.to.z, 1e-6f);
  }
}

TEST(MathMatrix, InverseUndoesAGeneralMatrixAndKeepsTheSource) {
  const Matrix source = Make({2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 5, -2, 7, 1});
  Matrix kept = source;
  Matrix inverse;
  EXPECT_EQ(MatrixInverse(&kept, &inverse), &inverse);
  ExpectMatrixEq(kept, source);
  Matrix product = source;
  MatrixMultiply(&product, &inverse);
  ExpectMatrixNear(product, kIdentity, 1e-5f);

  // A projective matrix with a full last column.
  const Matrix projective = Make({1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2});
  MatrixInverse(&projective, &inverse);
  product = projective;
  MatrixMultiply(&product, &inverse);
  ExpectMatrixNear(product, kIdentity, 1e-5f);

  // The inverse of a scale is exact: every cofactor over the determinant.
  const Matrix scale = Make({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});
  MatrixInverse(&scale, &inverse);
  ExpectMatrixEq(inverse, Make({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1}));

  // A singular matrix is not detected: its result is not finite.
  const Matrix singular = Make({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
  MatrixInverse(&singular, &inverse);
  bool allFinite = true;
  for (float v : inverse.m) allFinite = allFinite && std::isfinite(v);
  EXPECT_FALSE(allFinite);
}

TEST(MathQuaternion, FromAxisAngleNormalisesTheAxisAndAZeroAxisGivesAllZero) {
  Quaternion q{9, 9, 9, 9};
  const Vector3 zero{0, 0, 0};
  EXPECT_EQ(QuaternionFromAxisAngle(&q, &zero, 1.0f), &q);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 0.0f);  // not the identity

  const Vector3 longAxis{0, 0, 4};
  QuaternionFromAxisAngle(&q, &longAxis, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_FLOAT_EQ(q.z, std::sin(0.5f));
  EXPECT_EQ(q.w, std::cos(0.5f));
}

TEST(MathQuaternion, MatrixFromQuaternionIsNotNormalisedFirst) {
  Matrix m;
  const Quaternion q{1, 1, 0, 0};
  EXPECT_EQ(MatrixFromQuaternion(&q, &m), &m);
  ExpectMatrixEq(m, Make({-1, 2, 0, 0, 2, -1, 0, 0, 0, 0, -3, 0, 0, 0, 0, 1}));
  const Quaternion doubled{0, 0, 0, 2};
  MatrixFromQuaternion(&doubled, &m);
  ExpectMatrixEq(m, kIdentity);
}

TEST(MathQuaternion, AxisAngleMatchesTheDegreeRotations) {
  const struct {
    Vector3 axis;
    void (*rotate)(Matrix*, float);
  } axes[] = {
      {{1, 0, 0}, MatrixRotationX}, {{0, 1, 0}, MatrixRotationY}, {{0, 0, 1}, MatrixRotationZ}};
  for (const auto& a : axes) {
    for (float degrees : {20.0f, 135.0f, -60.0f}) {
      Quaternion q;
      Matrix fromQuaternion, rotation;
      QuaternionFromAxisAngle(&q, &a.axis, Radians(degrees));
      MatrixFromQuaternion(&q, &fromQuaternion);
      a.rotate(&rotation, degrees);
      ExpectMatrixNear(fromQuaternion, rotation, 1e-6f);
    }
  }
}

TEST(MathQuaternion, FromMatrixTakesBothBranches) {
  Quaternion q;
  // Trace 4: the trace branch, identity.
  EXPECT_EQ(QuaternionFromMatrix(&kIdentity, &q), &q);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);

  // Half turns have trace 0: the diagonal branch, picking each axis in turn; and a rotation
  // round trip through both branches.
  const Vector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 2}, {-3, 1, 0.5f}};
  for (const Vector3& axis : axes) {
    for (float radians : {3.1415927f, 0.4f, 2.5f, -1.0f}) {
      SCOPED_TRACE(testing::Message()
                   << axis.x << "," << axis.y << "," << axis.z << " " << radians);
      Quaternion original, back;
      Matrix m;
      QuaternionFromAxisAngle(&original, &axis, radians);
      MatrixFromQuaternion(&original, &m);
      QuaternionFromMatrix(&m, &back);
      // q and -q are the same rotation.
      const float sign = (back.w * original.w + back.x * original.x + back.y * original.y +
                          back.z * original.z) < 0
                             ? -1.0f
                             : 1.0f;
      EXPECT_NEAR(back.x * sign, original.x, 1e-5f);
      EXPECT_NEAR(back.y * sign, original.y, 1e-5f);
      EXPECT_NEAR(back.z * sign, original.z, 1e-5f);
      EXPECT_NEAR(back.w * sign, original.w, 1e-5f);
    }
  }

  // A half turn about Y, laid down by hand: the Y element wins, s = sqrt(4) x 2 = 4.
  const Matrix halfY = Make({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
  QuaternionFromMatrix(&halfY, &q);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 1.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 0.0f);

  // A NaN diagonal is unordered: the trace branch is skipped and Y is chosen over X.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Matrix unordered = Make({nan, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
  QuaternionFromMatrix(&unordered, &q);
  EXPECT_TRUE(std::isnan(q.y));  // component i = 1 comes from the NaN square root
  EXPECT_TRUE(std::isnan(q.w));
}

TEST(MathBernstein, WeightsWithWrappingFactorialsAndReciprocalPowers) {
  struct Case {
    int32_t i, n;
    float t;
    float expected;
  };
  const Case cases[] = {
      {0, 0, 0.3f, 1.0f},    // count 1: the single weight is exactly 1
      {0, 0, 0.0f, 1.0f},    // 0^0 is 1
      {0, 2, 0.0f, 1.0f},    // (1 - 0)^2
      {2, 2, 0.0f, 0.0f},    // 0^2
      {1, 2, 0.5f, 0.5f},    // 2 x 0.5 x 0.5
      {2, 4, 0.5f, 0.375f},  // 6 x 0.25 x 0.25
      {3, 3, 1.0f, 1.0f},
      // Factorials of numbers below 1 are 1; a negative exponent gives the reciprocal power.
      {3, 2, 0.5f, 2.0f / 6.0f * 0.125f * 2.0f},
      {-1, 2, 0.5f, 2.0f / 6.0f * 2.0f * 0.125f},
      // 13! wraps to 1932053504 in 32 bits, so C(13, 1) is no longer 13.
      {1, 13, 0.5f, 1932053504.0f / 479001600.0f * 0.5f * (1.0f / 4096.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << " of " << c.n << " at " << c.t);
    EXPECT_EQ(BernsteinWeight(c.i, c.n, c.t), c.expected);
  }
  // Up to 12 the weights of a curve add up to 1.
  float sum = 0;
  for (int32_t i = 0; i <= 12; ++i) sum += BernsteinWeight(i, 12, 0.3f);
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

TEST(MathMTRand, IsTheStandardMT19937) {
  CMTRand fresh;
  EXPECT_EQ(fresh.index, 625);
  for (uint32_t word : fresh.state) ASSERT_EQ(word, 0u);
  // Never seeded: seeds itself with 5489, the standard default.
  std::mt19937 standardDefault;
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(fresh.Next(), standardDefault()) << i;

  for (uint32_t seed : {0u, 1u, 5489u, 19650218u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    CMTRand mt;
    mt.Seed(seed);
    EXPECT_EQ(mt.index, 624);
    std::mt19937 standard(seed);
    // Past two regenerations of the state.
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(mt.Next(), standard()) << i;
  }
  // The published check value: the 10000th output for the default seed.
  CMTRand check;
  uint32_t value = 0;
  for (int i = 0; i < 10000; ++i) value = check.Next();
  EXPECT_EQ(value, 4123659995u);
}

// The lagged XOR sequence after seeding, computed from its definition: the first 521 words from
// the seed, each later one x(n) = x(n - 32) xor x(n - 521). Seeding runs four refills, so
// output k is x(4 x 521 + k).
std::vector<uint32_t> LaggedSequence(uint32_t seed, int outputs, uint32_t* lastValue) {
  std::vector<uint32_t> x(521);
  uint32_t v = seed;
  for (int word = 0; word < 17; ++word) {
    uint32_t assembled = 0;
    for (int bit = 0; bit < 32; ++bit) {
      v = v * 1566083941u + 1u;
      if (v & 0x80000000u) assembled |= 1u << bit;  // first step lowest
    }
    x[word] = assembled;
  }
  *lastValue = v;
  x[16] = (x[16] << 23) ^ (x[0] >> 9) ^ x[15];
  for (int k = 17; k < 521; ++k) x[k] = (x[k - 17] << 23) ^ (x[k - 16] >> 9) ^ x[k - 1];
  const size_t total = 4 * 521 + size_t(outputs);
  while (x.size() < total) {
    const size_t n = x.size();
    x.push_back(x[n - 32] ^ x[n - 521]);
  }
  return std::vector<uint32_t>(x.begin() + 4 * 521, x.end());
}

TEST(MathRand521, FollowsTheLaggedRecurrenceAndRewinds) {
  CRand521 fresh;
  EXPECT_EQ(fresh.index, -1);
  EXPECT_EQ(fresh.seedValue, 0u);
  EXPECT_EQ(fresh.refillCount, 0);
  // Never seeded: all words 0, so 0 for ever, refills included.
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(fresh.Next(), 0u);

  for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    const int kOutputs = 3 * 521 + 7;
    uint32_t lastValue = 0;
    const std::vector<uint32_t> expected = LaggedSequence(seed, kOutputs, &lastValue);
    CRand521 r;
    r.Seed(seed);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(r.refillCount, 0);
    EXPECT_EQ(r.seedValue, lastValue);
    for (int k = 0; k < kOutputs; ++k) ASSERT_EQ(r.Next(), expected[size_t(k)]) << k;
    EXPECT_EQ(r.refillCount, 3);
    EXPECT_EQ(r.index, 6);  // the last word handed out

    // Rewinding undoes the three refills: the same sequence comes again.
    r.Rewind();
    EXPECT_EQ(r.refillCount, 0);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(r.seedValue, lastValue);
    for (int k = 0; k < kOutputs; ++k) ASSERT_EQ(r.Next(), expected[size_t(k)]) << k;
  }

  // Rewinding before the first refill only restarts at word 0.
  CRand521 r;
  r.Seed(77);
  const uint32_t first = r.Next();
  r.Next();
  r.Rewind();
  EXPECT_EQ(r.Next(), first);
}

uint64_t FixedClock() {
  return 424242;
}

TEST(MathGenerators, GlobalsAreCreatedUnseededAndSeededFromTheEngineClock) {
  DestroyRandomGenerators();
  EXPECT_EQ(GetRand521(), nullptr);
  EXPECT_EQ(GetMTRand(), nullptr);
  SeedRand521ByTime();  // nothing to seed: no crash
  SeedMTByTime();

  EXPECT_TRUE(CreateRandomGenerators());
  ASSERT_NE(GetRand521(), nullptr);
  ASSERT_NE(GetMTRand(), nullptr);
  EXPECT_EQ(GetMTRand()->index, 625);
  EXPECT_EQ(GetRand521()->Next(), 0u);

  thread::SetRawClockForTest(&FixedClock);
  SeedRand521ByTime();
  SeedMTByTime();
  thread::SetRawClockForTest(nullptr);
  CRand521 r;
  r.Seed(424242);
  std::mt19937 standard(424242);
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(GetRand521()->Next(), r.Next());
    ASSERT_EQ(GetMTRand()->Next(), standard());
  }

  // A second creation starts both over, unseeded.
  EXPECT_TRUE(CreateRandomGenerators());
  EXPECT_EQ(GetRand521()->index, -1);
  EXPECT_EQ(GetRand521()->Next(), 0u);
  EXPECT_EQ(GetMTRand()->index, 625);
  DestroyRandomGenerators();
  EXPECT_EQ(GetRand521(), nullptr);
  EXPECT_EQ(GetMTRand(), nullptr);
}

}  // namespace
}  // namespace math
