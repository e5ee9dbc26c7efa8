// Size and rotation key evaluation against hand-worked values, Bezier rotation against a plain
// evaluation, and the random draws against the generator's own words.
#include "engine3d/particles/particle_keys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using teskengine::CEmitterRotate;
using teskengine::CEmitterSize;
using teskengine::CKeyFrame;
using teskengine::KeyTrack;

KeyTrack<CEmitterSize> Sizes(std::initializer_list<CKeyFrame<CEmitterSize>> keys) {
  return KeyTrack<CEmitterSize>(keys);
}
CKeyFrame<CEmitterSize> S(int32_t frame, int32_t mode, float v) {
  return {frame, mode, CEmitterSize(v)};
}
CKeyFrame<CEmitterRotate> R(int32_t frame, int32_t mode, float x, float y, float z) {
  return {frame, mode, CEmitterRotate(x, y, z)};
}

TEST(ParticleKeys, ScalarKeys) {
  struct Case {
    KeyTrack<CEmitterSize> keys;
    float frame, expected;
  } cases[] = {
      {{}, 5, 1.0f},
      {Sizes({S(10, 1, 3)}), -100, 3},
      {Sizes({S(10, 1, 3)}), 100, 3},
      {Sizes({S(0, 1, 2), S(10, 1, 4)}), 2.5f, 2.5f},
      {Sizes({S(0, 2, 2), S(10, 1, 4)}), 5, 3},
      {Sizes({S(0, 0, 2), S(10, 1, 4)}), 9.9f, 2},  // held
      {Sizes({S(0, 7, 2), S(10, 1, 4)}), 5, 2},     // any other mode holds too
      {Sizes({S(0, 1, 2), S(10, 1, 4)}), 10, 4},
      {Sizes({S(0, 1, 2), S(10, 1, 4)}), -1, 2},
      {Sizes({S(0, 1, 2), S(10, 1, 4), S(20, 1, 0)}), 15, 2},
      // Two keys on one frame: the earlier up to it, the later from it on.
      {Sizes({S(0, 1, 0), S(10, 1, 5), S(10, 1, 9), S(20, 1, 9)}), 9, 4.5f},
      {Sizes({S(0, 1, 0), S(10, 1, 5), S(10, 1, 9), S(20, 1, 9)}), 10, 9},
      {Sizes({S(10, 1, 5), S(10, 1, 9)}), 9, 5},
      {Sizes({S(10, 1, 5), S(10, 1, 9)}), 10, 9},
      // Keys out of order: the walk stops at the first key past the frame.
      {Sizes({S(0, 1, 1), S(10, 1, 5), S(5, 1, 9), S(30, 1, 2)}), 7, 3.8f},
      {Sizes({S(10, 1, 5), S(5, 1, 9), S(30, 1, 2)}), 12, 7.04f},
      {Sizes({S(0, 1, 2), S(10, 1, 4)}), std::nanf(""), 2},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(teskengine::EvaluateScalarKeys(c.keys, c.frame), c.expected)
        << c.keys.size() << " keys at " << c.frame;
  }
}

// The angle of a rotation about Y, and whether the quaternion is one.
float YAngle(const math::Quaternion& q) {
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.z, 0, 1e-6);
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-5);
  return 2.0f * std::atan2(q.y, q.w) * 180.0f / 3.14159265f;
}

void ExpectSameRotation(const math::Quaternion& a, const math::Quaternion& b) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

TEST(ParticleKeys, RotationMatrixOrderAndInterpolation) {
  // Y applies first, then X, then Z (row vectors): (1, 0, 0) turned 90 about Y goes to
  // (0, 0, -1), which 90 about X takes to (0, 1, 0).
  const math::Matrix m = CEmitterRotate(90, 90, 0).ToMatrix();
  const math::Vector3 v{1, 0, 0};
  math::Vector3 out;
  math::TransformVector3(&v, &out, &m);
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_NEAR(out.y, 1, 1e-6);
  EXPECT_NEAR(out.z, 0, 1e-6);
  // A Y rotation of 60 degrees: (0, sin 30, 0, cos 30).
  const math::Quaternion q = CEmitterRotate(0, 60, 0).ToQuaternion();
  EXPECT_NEAR(q.y, 0.5f, 1e-6);
  EXPECT_NEAR(q.w, 0.8660254f, 1e-6);

  const CEmitterRotate a(0, 0, 0), b(90, 90, 0);
  // Mode 1 blends the angles; mode 2 blends the rotations along the arc; others hold.
  ExpectSameRotation(a.Interpolate(b, 1, 0.5f), CEmitterRotate(45, 45, 0).ToQuaternion());
  const math::Quaternion slerped = a.Interpolate(b, 2, 0.5f);
  const math::Quaternion end = b.ToQuaternion();
  // Half-way along the arc: the same angle to both ends.
  const float toStart = slerped.w;
  const float toEnd = slerped.x * end.x + slerped.y * end.y + slerped.z * end.z + slerped.w * end.w;
  EXPECT_NEAR(toStart, toEnd, 1e-5);
  EXPECT_GT(std::fabs(slerped.x - a.Interpolate(b, 1, 0.5f).x), 1e-3);
  ExpectSameRotation(a.Interpolate(b, 0, 0.5f), a.ToQuaternion());
  ExpectSameRotation(a.Interpolate(b, 3, 0.9f), a.ToQuaternion());
}

TEST(ParticleKeys, LinearRotationKeys) {
  const KeyTrack<CEmitterRotate> keys{R(0, 1, 0, 0, 0), R(10, 2, 0, 90, 0), R(20, 0, 0, 30, 0),
                                      R(30, 1, 0, 0, 0)};
  struct Case {
    float frame, degrees;
  } cases[] = {
      {-5, 0}, {0, 0}, {5, 45}, {2.5f, 22.5f}, {10, 90}, {15, 60}, {20, 30}, {25, 30}, {30, 0},
      {40, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysLinear(keys, c.frame)), c.degrees, 1e-3)
        << c.frame;
    EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeys(keys, 0, c.frame)), c.degrees, 1e-3);
  }
  const math::Quaternion identity = teskengine::EvaluateRotationKeysLinear({}, 3);
  EXPECT_EQ(identity.w, 1.0f);
  EXPECT_EQ(identity.y, 0.0f);
  EXPECT_EQ(teskengine::EvaluateRotationKeys(keys, 2, 5).w, 1.0f);   // other move types
  EXPECT_EQ(teskengine::EvaluateRotationKeys(keys, -1, 5).w, 1.0f);
}

// The quadratic or cubic Bezier blend of the keys' frames and angles written out plainly, and the
// same eight halvings.
double Curve(const std::vector<double>& v, double s) {
  if (v.size() == 3) return (1 - s) * (1 - s) * v[0] + 2 * s * (1 - s) * v[1] + s * s * v[2];
  return (1 - s) * (1 - s) * (1 - s) * v[0] + 3 * s * (1 - s) * (1 - s) * v[1] +
         3 * s * s * (1 - s) * v[2] + s * s * s * v[3];
}
double PlainSegment(const std::vector<double>& frames, const std::vector<double>& angles,
                    double f) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 8; ++i) {
    const double mid = (lo + hi) / 2;
    (Curve(frames, mid) <= f ? lo : hi) = mid;
  }
  const double fLo = Curve(frames, lo), fHi = Curve(frames, hi);
  const double aLo = Curve(angles, lo), aHi = Curve(angles, hi);
  if (fLo == fHi) return aLo;
  return aLo + (aHi - aLo) * (f - fLo) / (fHi - fLo);
}

TEST(ParticleKeys, BezierRotationKeys) {
  const KeyTrack<CEmitterRotate> keys{R(0, 1, 0, 0, 0), R(4, 1, 0, 80, 0), R(12, 1, 0, -20, 0),
                                      R(30, 1, 0, 40, 0), R(40, 1, 0, 60, 0)};
  for (float f : {0.0f, 1.0f, 3.3f, 8.0f, 20.0f, 29.5f}) {
    const double plain = PlainSegment({0, 4, 12, 30}, {0, 80, -20, 40}, f);
    EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(keys, f)), plain, 1e-3) << f;
    EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeys(keys, 1, f)), plain, 1e-3) << f;
  }
  // Keys 3 and 4 remain: angles blended linearly, then the last key.
  EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(keys, 35)), 50, 1e-3);
  EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(keys, 40)), 60, 1e-3);
  EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(keys, -3)), 0, 1e-3);

  const KeyTrack<CEmitterRotate> three{R(0, 2, 0, 0, 0), R(10, 1, 0, 90, 0), R(20, 1, 0, 0, 0)};
  for (float f : {2.0f, 10.0f, 17.0f}) {
    EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(three, f)),
                PlainSegment({0, 10, 20}, {0, 90, 0}, f), 1e-3)
        << f;
  }
  EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(three, 20)), 0, 1e-3);

  // A key of mode 0 holds until the next key.
  const KeyTrack<CEmitterRotate> held{R(0, 0, 0, 70, 0), R(10, 1, 0, 0, 0), R(20, 1, 0, 20, 0)};
  EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(held, 9)), 70, 1e-3);
  EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(held, 15)), 10, 1e-3);
  // One key of mode 1 gives its rotation at every frame.
  const KeyTrack<CEmitterRotate> one{R(5, 1, 0, 33, 0)};
  for (float f : {-10.0f, 5.0f, 500.0f}) {
    EXPECT_NEAR(YAngle(teskengine::EvaluateRotationKeysBezier(one, f)), 33, 1e-3);
  }
  EXPECT_EQ(teskengine::EvaluateRotationKeysBezier({}, 1).w, 1.0f);

  // The curve point blends frames and angles alike and runs through the end keys.
  CEmitterRotate angles;
  float frame;
  teskengine::RotationBezierPoint(keys, 0, 4, 0.5f, angles, frame);
  EXPECT_NEAR(frame, Curve({0, 4, 12, 30}, 0.5), 1e-5);
  EXPECT_NEAR(angles.y, Curve({0, 80, -20, 40}, 0.5), 1e-4);
  teskengine::RotationBezierPoint(keys, 1, 2, 1.0f, angles, frame);
  EXPECT_FLOAT_EQ(frame, 12);
  EXPECT_FLOAT_EQ(angles.y, -20);
}

// ---- random draws

TEST(ParticleRandom, UniformValuesFollowTheGeneratorsWords) {
  math::CRand521 generator, words;
  generator.Seed(12345);
  words.Seed(12345);
  for (int i = 0; i < 3 * 521; ++i) {
    ASSERT_EQ(teskengine::NextUniform(generator), float(double(words.Next()) / 4294967295.0));
  }
  // Words across the whole range, the ends included, give the quotient's float.
  for (uint32_t word : {0u, 1u, 2u, 255u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xDEADBEEFu,
                        0xFFFFFF7Fu, 0xFFFFFF80u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    math::CRand521 one;
    one.state[0] = word;
    ASSERT_EQ(teskengine::NextUniform(one), float(double(word) / 4294967295.0)) << word;
  }
  // Both ends are included.
  math::CRand521 ends;
  ends.state[0] = 0;
  ends.state[1] = 0xFFFFFFFFu;
  EXPECT_EQ(teskengine::NextUniform(ends), 0.0f);
  EXPECT_EQ(teskengine::NextUniform(ends), 1.0f);
}

float Length(const math::Vector3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
float Dot(const math::Vector3& a, const math::Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

TEST(ParticleRandom, Directions) {
  math::CRand521 generator, words;
  generator.Seed(7);
  words.Seed(7);
  for (int i = 0; i < 500; ++i) {
    const math::Vector3 d = teskengine::RandomDirection(generator);
    // Three values, x then y then z, each u - 0.5, normalised.
    math::Vector3 raw;
    raw.x = teskengine::NextUniform(words) - 0.5f;
    raw.y = teskengine::NextUniform(words) - 0.5f;
    raw.z = teskengine::NextUniform(words) - 0.5f;
    const float length = Length(raw);
    // Exactly the math kit's normalisation of those values.
    math::Vector3 exact = raw;
    math::NormalizeVector3(&exact);
    ASSERT_EQ(d.x, exact.x);
    ASSERT_EQ(d.y, exact.y);
    ASSERT_EQ(d.z, exact.z);
    ASSERT_NEAR(d.x, raw.x / length, 1e-6);
    ASSERT_NEAR(d.z, raw.z / length, 1e-6);
    ASSERT_NEAR(Length(d), 1, 1e-5);
  }
  // All three at the cube's centre: returned as it came, of length 0.
  math::CRand521 centre;
  for (uint32_t& w : centre.state) w = 0x80000000u;
  const math::Vector3 zero = teskengine::RandomDirection(centre);
  EXPECT_NEAR(Length(zero), 0, 1e-6);

  const math::Vector3 axis{0, 0, 1};
  for (int i = 0; i < 200; ++i) {
    const math::Vector3 p = teskengine::RandomPerpendicularDirection(axis, generator);
    ASSERT_NEAR(Dot(p, axis), 0, 1e-6);
    ASSERT_NEAR(Length(p), 1, 1e-5);
  }
}

TEST(ParticleRandom, ConeDraws) {
  math::CRand521 generator;
  generator.Seed(2024);
  const math::Vector3 axis{0, 1, 0};
  // Every direction lies within the cone.
  for (float degrees : {5.0f, 30.0f, 90.0f, 170.0f}) {
    const float c = std::cos(degrees * 3.1415927f * 0.0055555557f);
    for (int i = 0; i < 300; ++i) {
      const math::Vector3 v = teskengine::RandomDirectionInCone(axis, degrees, generator);
      ASSERT_GE(Dot(axis, v), c) << degrees;
    }
  }
  // 180 degrees takes the first direction drawn: three values.
  generator.Seed(1);
  math::CRand521 copy = generator;
  const math::Vector3 first = teskengine::RandomDirectionInCone(axis, 180, generator);
  const math::Vector3 plain = teskengine::RandomDirection(copy);
  EXPECT_EQ(first.x, plain.x);
  EXPECT_EQ(generator.index, 2);
  // An angle of 0 or less is the axis itself, nothing drawn.
  const math::Vector3 tilted{0.6f, 0.8f, 0};
  EXPECT_EQ(teskengine::RandomDirectionInCone(tilted, 0, generator).x, 0.6f);
  EXPECT_EQ(teskengine::RandomDirectionInCone(tilted, -5, generator).y, 0.8f);
  EXPECT_EQ(generator.index, 2);
  // A cone so narrow that nothing is accepted: the axis, after 100 tries of three values.
  generator.Seed(5);
  const math::Vector3 narrow = teskengine::RandomDirectionInCone(tilted, 1e-4f, generator);
  EXPECT_EQ(narrow.x, 0.6f);
  EXPECT_EQ(narrow.y, 0.8f);
  EXPECT_EQ(generator.index, 299);
}

TEST(ParticleRandom, PointsInSphereAndDisc) {
  math::CRand521 generator;
  generator.Seed(31);
  for (int i = 0; i < 500; ++i) {
    const math::Vector3 p = teskengine::RandomPointInSphere(2.0f, generator);
    ASSERT_LE(Length(p), 2.0f + 1e-5f);
    const math::Vector3 d = teskengine::RandomPointInDisc(3.0f, generator);
    ASSERT_EQ(d.y, 0.0f);
    ASSERT_LE(Length(d), 3.0f + 1e-5f);
  }
  // Radius 0: the origin, and the values are still drawn.
  generator.Seed(31);
  const math::Vector3 origin = teskengine::RandomPointInSphere(0, generator);
  EXPECT_EQ(Length(origin), 0.0f);
  EXPECT_GE(generator.index, 2);
  const int32_t before = generator.index;
  EXPECT_EQ(Length(teskengine::RandomPointInDisc(0, generator)), 0.0f);
  EXPECT_GE(generator.index, before + 2);

  // Words that always give 1: no try falls inside; (r, 0, 0) after every try was drawn.
  math::CRand521 ones;
  for (uint32_t& w : ones.state) w = 0xFFFFFFFFu;
  const math::Vector3 s = teskengine::RandomPointInSphere(4, ones);
  EXPECT_EQ(s.x, 4.0f);
  EXPECT_EQ(s.y, 0.0f);
  EXPECT_EQ(ones.index, 299);
  ones.index = -1;
  const math::Vector3 d = teskengine::RandomPointInDisc(5, ones);
  EXPECT_EQ(d.x, 5.0f);
  EXPECT_EQ(d.z, 0.0f);
  EXPECT_EQ(ones.index, 199);
}

// The ball and disc draws against trying one point at a time with NextUniform: the same points,
// bit for bit, and the same words consumed, across many refills of the generator's state (tries
// that straddle the end of the state included) and with tries missing in a row.
TEST(ParticleRandom, BallAndDiscDrawsTakeTheirWordsOneTryAtATime) {
  const auto ball = [](float r, math::CRand521& words) -> math::Vector3 {
    for (int attempt = 0; attempt < teskengine::kDrawTries; ++attempt) {
      const float x = teskengine::NextUniform(words) * 2.0f - 1.0f;
      const float y = teskengine::NextUniform(words) * 2.0f - 1.0f;
      const float z = teskengine::NextUniform(words) * 2.0f - 1.0f;
      if (x * x + y * y + z * z <= 1.0f) return {x * r, y * r, z * r};
    }
    return {r, 0.0f, 0.0f};
  };
  const auto disc = [](float r, math::CRand521& words) -> math::Vector3 {
    for (int attempt = 0; attempt < teskengine::kDrawTries; ++attempt) {
      const float x = teskengine::NextUniform(words) * 2.0f - 1.0f;
      const float z = teskengine::NextUniform(words) * 2.0f - 1.0f;
      if (x * x + z * z <= 1.0f) return {x * r, 0.0f, z * r};
    }
    return {r, 0.0f, 0.0f};
  };
  const auto same = [](const math::Vector3& a, const math::Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  for (uint32_t seed : {1u, 31u, 977u}) {
    math::CRand521 generator, words;
    generator.Seed(seed);
    words.Seed(seed);
    for (int i = 0; i < 3000; ++i) {
      // A lone word now and then shifts where the tries fall against the end of the state.
      if (i % 7 == 0) {
        ASSERT_EQ(generator.Next(), words.Next());
      }
      const bool inDisc = i % 5 == 0;
      const math::Vector3 p = inDisc ? teskengine::RandomPointInDisc(1.5f, generator)
                                     : teskengine::RandomPointInSphere(1.5f, generator);
      const math::Vector3 q = inDisc ? disc(1.5f, words) : ball(1.5f, words);
      ASSERT_TRUE(same(p, q)) << seed << " " << i;
      ASSERT_EQ(generator.index, words.index) << seed << " " << i;
      ASSERT_EQ(generator.refillCount, words.refillCount) << seed << " " << i;
    }
    EXPECT_GT(generator.refillCount, 20);
  }
  // Misses in a row: words of 1 (outside) and then, from word 12 on, 0.5 (the centre); the
  // point is the centre of the fifth try, its words the last consumed; then the tries that
  // straddle the state's end.
  math::CRand521 mixed, reference;
  for (int32_t k = 0; k < math::CRand521::kWords; ++k) {
    mixed.state[k] = k < 12 ? 0xFFFFFFFFu : 0x80000000u;
  }
  reference = mixed;
  EXPECT_TRUE(same(teskengine::RandomPointInSphere(2, mixed), ball(2, reference)));
  EXPECT_EQ(mixed.index, 14);
  EXPECT_EQ(reference.index, 14);
  mixed.index = reference.index = math::CRand521::kWords - 5;
  EXPECT_TRUE(same(teskengine::RandomPointInSphere(2, mixed), ball(2, reference)));
  EXPECT_EQ(mixed.index, reference.index);
  EXPECT_EQ(mixed.refillCount, reference.refillCount);
}

}  // namespace
