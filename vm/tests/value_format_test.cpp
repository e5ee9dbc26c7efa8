// The int, float and string format steps: every directive each step handles, the star rule, "%%"
// reduction, directives left for a later step, the double-byte rule and the full-width forms.
#include "vm/value_format.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "foundation/engine_text.h"

namespace brelvm {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

// Full-width (Shift-JIS) characters used by D and F.
std::string Wide(const std::string& ascii) {
  std::string s;
  for (char c : ascii) {
    if (c >= '0' && c <= '9')
      s += Bytes({0x82, 0x4F + (c - '0')});
    else if (c == '-')
      s += Bytes({0x81, 0x7C});
    else if (c == '.')
      s += Bytes({0x81, 0x44});
    else if (c == ' ')
      s += Bytes({0x81, 0x40});
    else
      s += c;
  }
  return s;
}

struct IntCase {
  std::string format;
  int32_t value;
  std::string expected;
};

TEST(FormatIntArgument, DirectivesTable) {
  const IntCase cases[] = {
      // d with flags, width, precision; only the first directive is filled.
      {"x=%d y=%d", 5, "x=5 y=%d"},
      {"%d", -2147483647 - 1, "-2147483648"},
      {"[%5d]", 42, "[   42]"},
      {"[%-5d]", 42, "[42   ]"},
      {"[%05d]", -42, "[-0042]"},
      {"%+d", 3, "+3"},
      {"% d", 3, " 3"},
      {"%.3d", 7, "007"},
      {"100%% %d", 7, "100% 7"},
      {"%%d %d", 1, "%d 1"},
      // x, X: the value's 32 bits as unsigned.
      {"%x", 255, "ff"},
      {"%X", 255, "FF"},
      {"%x", -1, "ffffffff"},
      {"%#06x", 255, "0x00ff"},
      {"%#d", 5, "5"},
      // b ignores flags and width.
      {"%b", 0, "false"},
      {"%5b", 1, "true"},
      {"%b!", -7, "true!"},
      // c: low byte, then bits 8-15 when the value is above 255; a zero low byte gives nothing.
      {"[%c]", 'A', "[A]"},
      {"[%5c]", 'A', "[A]"},
      {"[%c]", 0x0100, "[]"},
      {"[%c]", 0x0142, "[B" + Bytes({0x01}) + "]"},
      {"[%c]", 0x10041, "[A]"},
      {"[%c]", int32_t(0xFFFFFF41), "[A]"},
      {"[%c]", 0xA082, "[" + Bytes({0x82, 0xA0}) + "]"},
      // D: decimal made full-width.
      {"%04D", 12, Wide("0012")},
      {"%D", -5, Wide("-5")},
      {"[%4D]", 42, "[" + Wide("  42") + "]"},
      // Star rule: the value becomes the width, the directive stays for the next argument, and
      // the rest of the format is copied unchanged ("%%" included).
      {"%*d", 12, "%12d"},
      {"%-*d", 12, "%-12d"},
      {"%.*f", 2, "%.2f"},
      {"a%*d%%b %d", 3, "a%3d%%b %d"},
      {"50%% %*d", 4, "50% %4d"},
      // Directives of the other steps stay; so does one with a length modifier.
      {"%s", 3, "%s"},
      {"%f and %d", 9, "%f and 9"},
      {"%ld", 5, "%ld"},
      {"no directive", 1, "no directive"},
      {"", 1, ""},
      {"%", 1, "%"},
      {"end%", 1, "end%"},
      // A '*' beyond the second byte does not reach the formatter as a width to fetch.
      {"%5.*d", 7, "7"},
      {"%5!d", 7, "7"},
  };
  for (const IntCase& c : cases) {
    std::string out = "old";
    EXPECT_TRUE(FormatIntArgument(c.format.c_str(), c.value, out)) << c.format;
    EXPECT_EQ(out, c.expected) << "format " << c.format << " value " << c.value;
  }
}

TEST(FormatIntArgument, DoubleByteCharactersAreCopiedWhole) {
  struct Case {
    std::string format;
    std::string expected;
  } cases[] = {
      // The byte after a lead byte is never the start of a directive.
      {Bytes({0x81, '%', 'd', '%', 'd'}), Bytes({0x81, '%', 'd', '5'})},
      // A lead byte ends a directive that is not this step's: the text stays as it is.
      {Bytes({'%', '5', 0x82, 'd', '%', 'd'}), Bytes({'%', '5', 0x82, 'd', '5'})},
      // A lead byte at the very end stands alone.
      {Bytes({'%', 'd', 0x81}), Bytes({'5', 0x81})},
      {ENGINE_TEXT("得点：%d点"), ENGINE_TEXT("得点：5点")},
  };
  for (const Case& c : cases) {
    std::string out;
    FormatIntArgument(c.format.c_str(), 5, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(FormatIntArgument, HugeWidthIsCutTo16383Bytes) {
  std::string out;
  EXPECT_TRUE(FormatIntArgument("%99999999999d|", 1, out));
  ASSERT_EQ(out.size(), kFormatBufferSize);  // 16383 spaces and the "|"
  EXPECT_EQ(out.find_first_not_of(' '), kFormatBufferSize - 1);
  EXPECT_EQ(out.back(), '|');

  EXPECT_TRUE(FormatIntArgument("%-20000d|", 7, out));
  ASSERT_EQ(out.size(), kFormatBufferSize);
  EXPECT_EQ(out.substr(0, 2), "7 ");
}

struct FloatCase {
  std::string format;
  float value;
  std::string expected;
};

TEST(FormatFloatArgument, DirectivesTable) {
  const FloatCase cases[] = {
      {"%d %f", 1.5f, "%d 1.500000"},
      {"%f", -0.25f, "-0.250000"},
      {"%.2f", 3.14159f, "3.14"},
      {"[%8.3f]", -1.5f, "[  -1.500]"},
      {"[%-7.1f]", 2.5f, "[2.5    ]"},
      {"%+.0f", 2.0f, "+2"},
      {"%F", -1.5f, Wide("-1.500000")},
      {"[%5.1F]", 2.5f, "[" + Wide("  2.5") + "]"},
      // Only "%%" before the directive is reduced; the rest behind it is copied unchanged.
      {"%.1f%%", 50.0f, "50.0%%"},
      {"100%% %f", 0.5f, "100% 0.500000"},
      {"%x %s", 1.0f, "%x %s"},
      // The star rule belongs to the int step; here the '*' only yields the bare conversion.
      {"%*f", 2.0f, "2.000000"},
      // The float is widened to double before printing.
      {"%.10f", 0.1f, "0.1000000015"},
  };
  for (const FloatCase& c : cases) {
    std::string out;
    EXPECT_TRUE(FormatFloatArgument(c.format.c_str(), c.value, out)) << c.format;
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

struct StringCase {
  std::string format;
  std::string text;
  std::string expected;
};

TEST(FormatStringArgument, DirectivesTable) {
  const StringCase cases[] = {
      {"name=%s!", "abc", "name=abc!"},
      {"[%5s]", "ab", "[   ab]"},
      {"[%-5s]", "ab", "[ab   ]"},
      {"[%05s]", "ab", "[   ab]"},
      {"[%.2s]", "abcdef", "[ab]"},
      {"%d %s", "x", "%d x"},
      // The value is not scanned for directives.
      {"%s and %d", "50%d", "50%d and %d"},
      {"%s", "", ""},
      {"%s", ENGINE_TEXT("名前"), ENGINE_TEXT("名前")},
      {"%%s", "x", "%s"},
  };
  for (const StringCase& c : cases) {
    std::string out;
    EXPECT_TRUE(FormatStringArgument(c.format.c_str(), c.text.c_str(), out)) << c.format;
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

TEST(FormatStringArgument, RefusesTextsOf16384BytesOrMore) {
  const std::string longest(kFormatBufferSize - 1, 'a');
  std::string out;
  ASSERT_TRUE(FormatStringArgument("<%s>", longest.c_str(), out));
  EXPECT_EQ(out, "<" + longest + ">");

  const std::string too_long(kFormatBufferSize, 'a');
  out = "unchanged";
  EXPECT_FALSE(FormatStringArgument("<%s>", too_long.c_str(), out));
  EXPECT_EQ(out, "unchanged");
}

}  // namespace
}  // namespace brelvm
