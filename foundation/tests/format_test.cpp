#include "foundation/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(FormatToString, SpecsAndPercentSigns) {
  EXPECT_EQ(FormatToString("%d%%", 50), "50%%");  // the tail after the last argument is not scanned
  EXPECT_EQ(FormatToString("%%%d", 50), "%50");
  EXPECT_EQ(FormatToString("%3d|%-4s|", 7, "ab"), "  7|ab  |");
  EXPECT_EQ(FormatToString("no conversions", 5), "no conversions");
  EXPECT_EQ(FormatToString("plain"), "plain");
  EXPECT_EQ(FormatToString("%s-%s", std::string("a"), "b"), "a-b");
}

TEST(FormatToString, StarTakesWidthThenValue) {
  EXPECT_EQ(FormatToString("%*d", 5, 42), "   42");
  EXPECT_EQ(FormatToString("%.*f", 2, 1.5f), "1.50");
  EXPECT_EQ(FormatToString("[%*s]", -4, "ab"), "[ab  ]");
  // Two ints and a text: the star width and its value, then the text of the next conversion.
  EXPECT_EQ(FormatToString("%*d \"%s\"", 4, 12, "a.plx"), "  12 \"a.plx\"");
  // A star conversion whose value is missing stays as written.
  EXPECT_EQ(FormatToString("%*d", 5), "%*d");
}

TEST(FormatToString, ArgumentCountMismatch) {
  EXPECT_EQ(FormatToString("%d and %d", 1), "1 and %d");
  EXPECT_EQ(FormatToString("%s", "first", "second"), "first");
  EXPECT_EQ(FormatToString("%d %d", 1, 2, 3), "1 2");
}

TEST(FormatToString, Floats) {
  EXPECT_EQ(FormatToString("%f", 0.25f), "0.250000");
  EXPECT_EQ(FormatToString("%g", 0.25f), "0.25");
  EXPECT_EQ(FormatToString("%.1e", 1500.0f), "1.5e+03");
}

TEST(FormatToString, IntegerKinds) {
  EXPECT_EQ(FormatToString("%u", uint32_t(4000000000u)), "4000000000");
  EXPECT_EQ(FormatToString("%x/%X/%o", 255, 255, 8), "ff/FF/10");
  EXPECT_EQ(FormatToString("%d", INT32_MIN), "-2147483648");
  EXPECT_EQ(FormatToString("%c", 'A'), "A");
  EXPECT_EQ(FormatToString("%08.3f", 3.14159f), "0003.142");
  // A screenshot name takes six integers.
  EXPECT_EQ(FormatToString("%04d%02d%02d_%02d%02d%02d.bmp", 2026, 12, 17, 8, 5, 9),
            "20261217_080509.bmp");
}

// The letter decides how a value prints, whatever was passed: nothing reads a missing or
// mistyped argument.
TEST(FormatToString, MismatchedArgumentsAreConvertedNotReinterpreted) {
  EXPECT_EQ(FormatToString("%s", 42), "42");
  EXPECT_EQ(FormatToString("%d", "text"), "0");
  EXPECT_EQ(FormatToString("%f", 2), "2.000000");
  EXPECT_EQ(FormatToString("%d", 2.9f), "2");
  EXPECT_EQ(FormatToString("%ld|%lld|%hhd", 7, 8, 9), "7|8|9");
  EXPECT_EQ(FormatToString("a%nb", 1), "ab");
  EXPECT_EQ(FormatToString("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(FormatToString, PieceIsLimitedTo16383Bytes) {
  const std::string big(20000, 'x');
  EXPECT_EQ(FormatToString("<%s>", big), "<" + std::string(16383, 'x') + ">");
  EXPECT_EQ(FormatToString("%30000d", 1), std::string(16382, ' ') + "1");
  // Literal text is not limited.
  EXPECT_EQ(FormatToString(big.c_str()).size(), 20000u);
}

TEST(FormatToString, SpecRunningToTheEndIsKept) {
  EXPECT_EQ(FormatToString("abc %5", 1), "abc %5");
  EXPECT_EQ(FormatToString("%5%", 1), "%");
}

TEST(HasStarSpec, LooksAtTheNextRealConversion) {
  struct Case {
    const char* text;
    bool star;
  } cases[] = {
      {"%*d", true}, {"%%%*d", true}, {"%d %*d", false}, {"no conversion", false},
      {"%%", false}, {"%.*f", true},  {"x%-*s", true},
  };
  for (const Case& c : cases) EXPECT_EQ(HasStarSpec(c.text), c.star) << c.text;
}

TEST(FormatScan, StopsAfterOneConversion) {
  const char* format = "a%%b%dc%d";
  const char* cursor = format;
  std::string seen;
  EXPECT_EQ(FormatScan(cursor, [&](const std::string& spec) { seen = spec; return std::string("#"); }),
            "a%b#");
  EXPECT_EQ(seen, "%d");
  EXPECT_STREQ(cursor, "c%d");
  // No further conversion: the text so far, and the printer is not called.
  const char* tail = "xyz";
  bool called = false;
  EXPECT_EQ(FormatScan(tail, [&](const std::string&) { called = true; return std::string(); }), "xyz");
  EXPECT_FALSE(called);
}

}  // namespace
