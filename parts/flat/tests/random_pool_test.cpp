// The emitters' random pool (rewinding, eviction, the value scale) and the arc-length sampling of
// quadratic curves, plain and cached.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/math_kit.h"
#include "parts/flat/random_pool.h"

namespace partsengine {
namespace {

std::vector<float> Draws(CRandomPool& pool, int count) {
  std::vector<float> out;
  for (int i = 0; i < count; ++i) out.push_back(pool.Advance());
  return out;
}

uint32_t PoolBits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(RandomPoolTest, NothingSelectedDrawsZero) {
  CRandomPool pool;
  EXPECT_EQ(pool.GetCapacity(), 10);
  EXPECT_EQ(pool.Advance(), 0.0f);
  EXPECT_EQ(pool.NextWord(), 0u);
}

// A seed filled again yields what its seeding yielded, also after draws that refilled the words,
// and the values are the generator's words scaled by 1 / 4294967295 in double precision.
TEST(RandomPoolTest, FillingASeedAgainRewindsItsGenerator) {
  for (const int count : {3, 521, 522, 1500}) {
    CRandomPool pool;
    pool.Fill(7);
    const std::vector<float> first = Draws(pool, count);
    pool.Fill(9);
    Draws(pool, 40);
    pool.Fill(7);
    EXPECT_EQ(Draws(pool, count), first) << count;
    EXPECT_EQ(pool.GetGeneratorCount(), 2u);

    math::CRand521 reference;
    reference.Seed(7);
    for (int i = 0; i < count; ++i) {
      const float expected = float(double(reference.Next()) / 4294967295.0);
      ASSERT_EQ(PoolBits(first[i]), PoolBits(expected)) << count << " draw " << i;
      ASSERT_GE(first[i], 0.0f);
      ASSERT_LE(first[i], 1.0f);
    }
  }
  // The raw word steps the same index as a value draw.
  CRandomPool pool;
  pool.Fill(7);
  math::CRand521 reference;
  reference.Seed(7);
  const uint32_t w0 = reference.Next();
  const uint32_t w1 = reference.Next();
  const uint32_t w2 = reference.Next();
  EXPECT_EQ(pool.NextWord(), w0);
  EXPECT_EQ(PoolBits(pool.Advance()), PoolBits(float(double(w1) / 4294967295.0)));
  EXPECT_EQ(pool.NextWord(), w2);
}

// A full pool drops its oldest generator for a new seed; a dropped seed seeds anew to the same
// numbers. A capacity below 1 keeps one generator (the drop loop would never end on none).
TEST(RandomPoolTest, FullPoolDropsTheOldestGenerator) {
  const struct {
    int32_t capacity;
    std::vector<uint32_t> seeds;
    std::vector<uint32_t> kept;
    std::vector<uint32_t> dropped;
  } cases[] = {
      {3, {1, 2, 3}, {1, 2, 3}, {}},
      {3, {1, 2, 3, 4}, {2, 3, 4}, {1}},
      {3, {1, 2, 1, 3, 4}, {2, 3, 4}, {1}},  // a rewind does not make a generator younger
      {3, {1, 2, 3, 4, 5, 6}, {4, 5, 6}, {1, 2, 3}},
      {1, {1, 2}, {2}, {1}},
      {0, {1, 2}, {2}, {1}},
      {-5, {1, 2, 3}, {3}, {1, 2}},
  };
  for (const auto& c : cases) {
    CRandomPool pool;
    pool.SetCapacity(c.capacity);
    for (uint32_t seed : c.seeds) pool.Fill(seed);
    EXPECT_EQ(pool.GetGeneratorCount(), c.kept.size()) << c.capacity;
    for (uint32_t seed : c.kept) EXPECT_TRUE(pool.HasGenerator(seed)) << c.capacity << " " << seed;
    for (uint32_t seed : c.dropped) EXPECT_FALSE(pool.HasGenerator(seed)) << seed;
  }

  CRandomPool pool;
  pool.SetCapacity(2);
  pool.Fill(1);
  const std::vector<float> first = Draws(pool, 600);
  pool.Fill(2);
  pool.Fill(3);
  ASSERT_FALSE(pool.HasGenerator(1));
  pool.Fill(1);
  EXPECT_EQ(Draws(pool, 600), first);
}

FlatPoint3 BezierPoint(float x, float y, float z = 0) {
  return {x, y, z};
}

// On the straight line from (0, 0) to (1024, 0) the samples are the whole numbers 0 to 1023, the
// summed length 1023 and every index's target exact.
TEST(QuadraticBezierTest, IndexTableOnAStraightLine) {
  const struct {
    int32_t index;
    FlatPoint3 expected;
  } cases[] = {
      {0, BezierPoint(0, 0)},
      {1, BezierPoint(0.999023438f, 0)},  // 1023 / 1024
      {512, BezierPoint(511.5f, 0)},
      {1024, BezierPoint(1023, 0)},  // the last sample, not the end point
      {1025, BezierPoint(0, 0)},
      {5000, BezierPoint(0, 0)},  // past the end
      {-3, BezierPoint(0, 0)},    // below 0: the start
  };
  for (const auto& c : cases) {
    const FlatPoint3 got = SampleQuadraticBezier(BezierPoint(0, 0), BezierPoint(512, 0),
                                                 BezierPoint(1024, 0), c.index);
    EXPECT_EQ(got.x, c.expected.x) << c.index;
    EXPECT_EQ(got.y, c.expected.y) << c.index;
    EXPECT_EQ(got.z, c.expected.z) << c.index;
  }
  // Off the origin the first index is P0 itself.
  EXPECT_EQ(SampleQuadraticBezier(BezierPoint(5, -7, 2), BezierPoint(40, 90, 3),
                                  BezierPoint(-20, 10, 4), 0),
            BezierPoint(5, -7, 2));
  EXPECT_EQ(SampleQuadraticBezier(BezierPoint(5, -7, 2), BezierPoint(40, 90, 3),
                                  BezierPoint(-20, 10, 4), 1025),
            BezierPoint(0, 0, 0));
}

// Lengths are measured in x and y: curves that differ only in z are walked at the same places,
// and z is interpolated at the same fraction of the segment.
TEST(QuadraticBezierTest, DepthDoesNotChangeTheParameterisation) {
  for (const int32_t index : {0, 1, 100, 333, 512, 700, 1023, 1024}) {
    const FlatPoint3 flat =
        SampleQuadraticBezier(BezierPoint(0, 0), BezierPoint(300, 500), BezierPoint(600, 0), index);
    const FlatPoint3 deep = SampleQuadraticBezier(BezierPoint(0, 0, 0), BezierPoint(300, 500, 2000),
                                                  BezierPoint(600, 0, -900), index);
    EXPECT_EQ(flat.x, deep.x) << index;
    EXPECT_EQ(flat.y, deep.y) << index;
    EXPECT_EQ(flat.z, 0.0f);
  }
  // On a line along x with z rising evenly, z follows x.
  const FlatPoint3 half = SampleQuadraticBezier(BezierPoint(0, 0, 0), BezierPoint(512, 0, 512),
                                                BezierPoint(1024, 0, 1024), 512);
  EXPECT_EQ(half.x, 511.5f);
  EXPECT_EQ(half.z, 511.5f);
  // The arc-length pace: on a curve, equal index steps cover nearly equal distances.
  const FlatPoint3 a =
      SampleQuadraticBezier(BezierPoint(0, 0), BezierPoint(0, 800), BezierPoint(800, 800), 256);
  const FlatPoint3 b =
      SampleQuadraticBezier(BezierPoint(0, 0), BezierPoint(0, 800), BezierPoint(800, 800), 512);
  const FlatPoint3 c =
      SampleQuadraticBezier(BezierPoint(0, 0), BezierPoint(0, 800), BezierPoint(800, 800), 768);
  const float ab = std::hypot(b.x - a.x, b.y - a.y);
  const float bc = std::hypot(c.x - b.x, c.y - b.y);
  EXPECT_NEAR(ab, bc, 1.0f);
  // The middle of a symmetric curve lies on its axis, within the half segment that the missing
  // last sample (1.56 pixels there) takes off the length.
  EXPECT_NEAR(b.x, 800 - b.y, 1.5f);
}

// The cache answers every index of every curve with the plain walk's bits, for curves it keeps,
// curves it dropped and came back to, a curve of one point and curves holding NaN or infinity.
TEST(QuadraticBezierTest, CacheGivesThePlainBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const FlatPoint3 curves[][3] = {
      {BezierPoint(0, 0), BezierPoint(512, 0), BezierPoint(1024, 0)},
      {BezierPoint(3.25f, -8, 1), BezierPoint(-40.5f, 190, 7), BezierPoint(260, 33.3f, -2)},
      {BezierPoint(10, 10), BezierPoint(10, 10), BezierPoint(10, 10)},
      {BezierPoint(0, 0), BezierPoint(1e-30f, 0), BezierPoint(2e-30f, 1e-30f)},
      {BezierPoint(0, nan), BezierPoint(5, 5), BezierPoint(9, 0)},
      {BezierPoint(0, 0), BezierPoint(inf, 5), BezierPoint(9, 0)},
      {BezierPoint(-1e30f, 0), BezierPoint(0, 1e30f), BezierPoint(1e30f, 0)},
  };
  CQuadraticBezierCache cache(3);
  for (int round = 0; round < 2; ++round) {
    for (const auto& curve : curves) {
      std::vector<int32_t> indices = {-2, -1, 0, 1, 2, 511, 512, 513, 1022, 1023, 1024, 1025, 1026};
      for (int32_t index = 3; index < 1022; index += 17) indices.push_back(index);
      for (const int32_t index : indices) {
        const FlatPoint3 plain = SampleQuadraticBezier(curve[0], curve[1], curve[2], index);
        const FlatPoint3 cached = cache.Sample(curve[0], curve[1], curve[2], index);
        ASSERT_EQ(PoolBits(plain.x), PoolBits(cached.x)) << round << " " << index;
        ASSERT_EQ(PoolBits(plain.y), PoolBits(cached.y)) << round << " " << index;
        ASSERT_EQ(PoolBits(plain.z), PoolBits(cached.z)) << round << " " << index;
      }
    }
    EXPECT_LE(cache.GetCurveCount(), 3u);
  }
}

}  // namespace
}  // namespace partsengine
