// The 3D math helpers against hand-worked values.
#include "engine3d/core/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using math::Matrix;
using math::Quaternion;
using math::Vector3;
using teskengine::Vector4;

// The sine and cosine of 45 degrees. A quaternion holds half the angle, so this is the component
// of a 90 degree turn.
constexpr float kHalf = 0.70710678f;

// Compares in storage order and stops at the end of the list, so a list shorter than 16 leaves the
// remaining elements unchecked.
void ExpectMatrix(const Matrix& m, std::initializer_list<float> expected, float tolerance = 1e-6f) {
  int i = 0;
  for (float e : expected) {
    EXPECT_NEAR(m.m[i], e, tolerance) << "element " << i;
    ++i;
  }
}

// Compares component by component, so q and -q differ here although they are the same rotation.
// The shorter-arc check in the Slerp test depends on that.
void ExpectQuaternion(const Quaternion& q, float x, float y, float z, float w) {
  EXPECT_NEAR(q.x, x, 1e-5f);
  EXPECT_NEAR(q.y, y, 1e-5f);
  EXPECT_NEAR(q.z, z, 1e-5f);
  EXPECT_NEAR(q.w, w, 1e-5f);
}

TEST(Math3D, NormalizeKeepsZeroAndWorksInPlace) {
  Vector3 v{3, 0, 4};
  // The length of (3, 0, 4) is 5. With source and destination the same, it has to be known before
  // x is overwritten.
  teskengine::Vector3Normalize(&v, &v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  const Vector3 zero{0, 0, 0};
  // The nines show that a zero vector is written out as zero and the destination is not left as it
  // was.
  Vector3 out{9, 9, 9};
  teskengine::Vector3Normalize(&zero, &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
}

TEST(Math3D, Vector4NotEqual) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vector4 a{1, 2, 3, 4}, b{1, 2, 3, 4}, c{1, 2, 3, 5}, n{1, nan, 3, 4};
  EXPECT_FALSE(teskengine::Vector4NotEqual(&a, &b));
  EXPECT_TRUE(teskengine::Vector4NotEqual(&a, &c));
  // NaN is unequal to itself, so a vector holding one differs even from itself. A shortcut on
  // equal pointers or equal bytes would break this.
  EXPECT_TRUE(teskengine::Vector4NotEqual(&n, &n));
}

TEST(Math3D, ColorToARGB) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The bytes are alpha, red, green, blue from the top. In the last row NaN becomes 0, and alpha
  // 0.999 x 255 = 254.7 truncates to 0xFE.
  struct Case {
    float r, g, b, a;
    uint32_t packed;
  } cases[] = {
      {1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF7F00u},   // 127.5 truncates to 127
      {2.0f, -1.0f, 0.5f, 0.0f, 0x00FF007Fu},  // above 1 and below 0 are kept to the limits
      {1e30f, -1e30f, nan, 0.999f, 0xFEFF0000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(teskengine::ColorToARGB(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g;
  }
}

TEST(Math3D, TranslationScalingAndLookAt) {
  Matrix m;
  const Vector3 t{1, 2, 3}, s{2, 4, 8};
  // The helpers return the destination they were given, so the result can be checked in place. The
  // translation sits in elements 12 to 14.
  ExpectMatrix(*teskengine::MatrixTranslation(&m, &t),
               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  ExpectMatrix(*teskengine::MatrixScaling(&m, &s),
               {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});

  const Vector3 eye{0, 0, -5}, target{0, 0, 0}, up{0, 1, 0};
  // The eye already looks along +Z, so the axes stay as they are and element 14 is the distance of
  // 5 to the target.
  ExpectMatrix(*teskengine::MatrixLookAt(&m, &eye, &target, &up),
               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});
  // Looking from +X towards the origin: the view's z axis is -X, its x axis +Z.
  const Vector3 side{10, 0, 0};
  // The view axes stand in the columns: elements 0, 4, 8 are the x axis (0, 0, 1). Element 14 is
  // minus the dot product of the z axis and the eye, -(-1 x 10) = 10.
  ExpectMatrix(*teskengine::MatrixLookAt(&m, &side, &target, &up),
               {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 10, 1});
}

TEST(Math3D, InverseAndItsFiniteCheck) {
  // Scale (2, 4, 8) then translate (1, 2, 3).
  const Matrix m{{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}};
  Matrix inverse;
  bool finite = false;
  teskengine::MatrixInverse(&m, &inverse, &finite);
  EXPECT_TRUE(finite);
  // The inverse moves by -t / s on each axis: -1/2, -2/4 and -3/8.
  ExpectMatrix(inverse, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1});

  // A singular source keeps the formula's result and says so.
  const Matrix flat{{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  // Set to true beforehand so that the false can come only from the call.
  finite = true;
  teskengine::MatrixInverse(&flat, &inverse, &finite);
  EXPECT_FALSE(finite);
  EXPECT_FALSE(teskengine::IsMatrixFinite(&inverse));
  // Source and destination may be one matrix.
  Matrix same = m;
  teskengine::MatrixInverse(&same, &same);
  EXPECT_FLOAT_EQ(same.m[12], -0.5f);
}

TEST(Math3D, EulerAnglesToQuaternion) {
  struct Case {
    Vector3 degrees;
    Quaternion q;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0, 1}},
      {{0, 90, 0}, {0, kHalf, 0, kHalf}},
      {{90, 0, 0}, {kHalf, 0, 0, kHalf}},
      {{0, 0, 90}, {0, 0, kHalf, kHalf}},
  };
  // A turn by an angle about one axis puts the sine of half the angle on that axis and the cosine
  // in w.
  for (const Case& c : cases) {
    Quaternion q;
    teskengine::QuaternionFromEulerAngles(&q, &c.degrees);
    ExpectQuaternion(q, c.q.x, c.q.y, c.q.z, c.q.w);
  }
}

TEST(Math3D, EulerAnglesRoundTripIncludingTheVerticalCase) {
  const Vector3 cases[] = {{30, 40, 50}, {-10, 20, -170}, {0, 90, 0}, {0, -90, 0}};
  for (const Vector3& angles : cases) {
    Quaternion q;
    teskengine::QuaternionFromEulerAngles(&q, &angles);
    Vector3 back;
    teskengine::QuaternionToEulerAngles(&q, &back);
    ASSERT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z));
    // Close to 90 degrees the arc sine is steep and magnifies rounding, hence the wide tolerance.
    EXPECT_NEAR(back.y, angles.y, 0.05f);
    // At 90 degrees about y, the x and z turns act on the same axis and many pairs give one
    // rotation, so they are compared just away from it.
    if (std::fabs(angles.y) < 89.0f) {
      EXPECT_NEAR(back.x, angles.x, 1e-3f);
      EXPECT_NEAR(back.z, angles.z, 1e-3f);
    }
  }
}

TEST(Math3D, Slerp) {
  const Quaternion identity{0, 0, 0, 1}, quarter{0, kHalf, 0, kHalf};
  const Quaternion negQuarter{0, -kHalf, 0, -kHalf};
  Quaternion out;
  teskengine::QuaternionSlerp(&identity, &out, &quarter, 0.0f);
  ExpectQuaternion(out, 0, 0, 0, 1);
  teskengine::QuaternionSlerp(&identity, &out, &quarter, 1.0f);
  ExpectQuaternion(out, 0, kHalf, 0, kHalf);
  teskengine::QuaternionSlerp(&identity, &out, &quarter, 0.5f);
  // Half of a 90 degree turn is 45 degrees, so the components are the sine and cosine of 22.5
  // degrees.
  ExpectQuaternion(out, 0, 0.38268343f, 0, 0.92387953f);
  // The shorter arc: a q1 on the far side is taken negated.
  teskengine::QuaternionSlerp(&identity, &out, &negQuarter, 1.0f);
  ExpectQuaternion(out, 0, kHalf, 0, kHalf);
  // Within the threshold the blend is linear, without renormalisation.
  const Quaternion near{0, 0.01f, 0, 1};
  teskengine::QuaternionSlerp(&identity, &out, &near, 0.5f);
  // y is half of 0.01 and w stays 1. Renormalising would bring w to about 0.9999875, just outside
  // the 1e-5 tolerance.
  ExpectQuaternion(out, 0, 0.005f, 0, 1);
}

TEST(Math3D, CopyMatrixToRecordTransposes) {
  Matrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(i);
  float record[16];
  teskengine::CopyMatrixToRecord(m, record);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The element at row 3, column 0, which is m.m[12] and holds the x translation, lands in
      // record[3].
      EXPECT_EQ(record[4 * column + row], m.m[4 * row + column]);
    }
  }
}

}  // namespace
