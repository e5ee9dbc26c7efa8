/*
 * Checks, row by row from tables, a formatter that puts an integer into a name and two conversions
 * that bring a float or a 64-bit value into the int32 range by clamping. A mismatch prints the
 * row's input, which is enough to find the row.
 */
#include "parts/core/parts_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The scan passes over conversions it does not take, so %s%d becomes %s2, and it stops
// substituting after the first hit, so %d_%d becomes 4_%d.
TEST(PartsHelpers, NameFormatterSubstitutesOnlyTheFirstIntegerConversion) {
  struct Case {
    const char* format;
    int32_t value;
    const char* expected;
  };
  const Case cases[] = {
      {"num%d", 7, "num7"},
      {"num%02d", 3, "num03"},
      {"n%5d|", -42, "n  -42|"},
      {"n%-3d|", 5, "n5  |"},
      {"n%03d", -5, "n-05"},
      {"n%i", 11, "n11"},
      {"100%%_%d", 1, "100%_1"},
      {"plain", 9, "plain"},
      {"%d_%d", 4, "4_%d"},
      {"%s%d", 2, "%s2"},
      {"%n%x", 2, "%n%x"},
      {"end%", 1, "end%"},
      {"%123d", 1, "%123d"},  // a width of three digits is no conversion here
      {"%d", std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partsengine::FormatNameWithInt(c.format, c.value), c.expected) << c.format;
  }
}

// Floats just below 2^31 lie 128 apart, so 2147483520 is the largest one that fits and passes
// unchanged; the next, 2147483648, clamps to INT32_MAX.
TEST(PartsHelpers, SaturatingConversionTruncatesAndClamps) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int32_t expected;
  };
  const Case cases[] = {
      {std::nanf(""), 0},
      {inf, INT32_MAX},
      {-inf, INT32_MIN},
      {1e30f, INT32_MAX},
      {-1e30f, INT32_MIN},
      {2.9f, 2},
      {-2.9f, -2},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, INT32_MIN},
      {2147483648.0f, INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(partsengine::SaturateToInt(c.value), c.expected) << c.value;
}

TEST(PartsHelpers, WideSumsClampToTheIntRange) {
  struct Case {
    int64_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {-7, -7},
      {int64_t(INT32_MAX), INT32_MAX},
      {int64_t(INT32_MAX) + 1, INT32_MAX},
      {int64_t(INT32_MIN), INT32_MIN},
      {int64_t(INT32_MIN) - 1, INT32_MIN},
      {int64_t(INT32_MAX) * 2, INT32_MAX},
      {INT64_MIN, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(partsengine::ClampToInt32(c.value), c.expected) << c.value;
}

}  // namespace
