// The components' generator: its first values for a few seeds are fixed here for good (saved
// runs and tests of the random effects repeat on them), and the seed seam repeats a sequence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "components/common/component_random.h"
#include "tests/support/scoped_env.h"

namespace {

using componentcommon::CRandom;

TEST(ComponentRandom, FirstValuesForAFewSeedsNeverChange) {
  struct Case {
    uint32_t seed;
    int32_t values[5];
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169}},
      {0, {38, 7719, 21238, 2437, 8855}},
      {12345, {7584, 19164, 25795, 22125, 5828}},
      {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    CRandom random(c.seed);
    for (int32_t expected : c.values) EXPECT_EQ(random.Next(), expected);
  }
}

TEST(ComponentRandom, StaysWithinTheCLibrarysRange) {
  CRandom random(7);
  int32_t low = CRandom::kMax, high = 0;
  for (int i = 0; i < 200000; ++i) {
    const int32_t v = random.Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, CRandom::kMax);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, CRandom::kMax);
}

TEST(ComponentRandom, AFixedSeedReplacesClockSeedsSoASequenceRepeats) {
  componentcommon::SetFixedSeed(12345);
  std::vector<int32_t> first, second;
  componentcommon::SeedRandFromTime();
  for (int i = 0; i < 5; ++i) first.push_back(componentcommon::Rand());
  componentcommon::SeedRandFromTimer(987654);
  for (int i = 0; i < 5; ++i) second.push_back(componentcommon::Rand());
  EXPECT_EQ(first, (std::vector<int32_t>{7584, 19164, 25795, 22125, 5828}));
  EXPECT_EQ(second, first);

  // Without it the environment's seed is taken; a value that is not a u32 is none.
  componentcommon::SetFixedSeed(std::nullopt);
  {
    testsupport::ScopedEnv env("PLAYHOST_RANDOM_SEED", "4294967295");
    componentcommon::SeedRandFromTime();
    EXPECT_EQ(componentcommon::Rand(), 35);
  }
  for (const char* bad : {"4294967296", "12x", "-", ""}) {
    testsupport::ScopedEnv env("PLAYHOST_RANDOM_SEED", bad);
    EXPECT_EQ(componentcommon::FixedSeed(), std::nullopt) << bad;
  }
  // Without either, the timer's reading is the seed.
  testsupport::ScopedEnv env("PLAYHOST_RANDOM_SEED", nullptr);
  componentcommon::SeedRandFromTimer(1);
  EXPECT_EQ(componentcommon::Rand(), 41);
  // A plain seed is always taken as given.
  componentcommon::SeedRand(0);
  EXPECT_EQ(componentcommon::Rand(), 38);
}

}  // namespace
