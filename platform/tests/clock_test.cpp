// The time source: monotonic milliseconds and sleeping.

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Clock, NeverGoesBackwardsAndSleepWaitsAtLeastAsAsked) {
  uint64_t last = MillisecondsSinceStart();
  for (int i = 0; i < 100000; ++i) {
    const uint64_t now = MillisecondsSinceStart();
    ASSERT_GE(now, last);
    last = now;
  }
  const uint64_t before = MillisecondsSinceStart();
  SleepMilliseconds(15);
  EXPECT_GE(MillisecondsSinceStart() - before, 15u);
}

}  // namespace
}  // namespace platform
