// Code page conversion against the bytes the code pages define.

#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct Case {
  const char* utf8;
  CodePage cp;
  std::string bytes;
};

TEST(CodePage, KnownCharactersConvertBothWays) {
  const Case cases[] = {
      {"abc\\~", CodePage::Gbk, "abc\\~"},
      {"中文", CodePage::Gbk, "\xD6\xD0\xCE\xC4"},
      {"表", CodePage::Gbk, "\xB1\xED"},
      {"昞", CodePage::Gbk, std::string("\x95\x5C", 2)},  // second byte is '\'
      {"€", CodePage::Gbk, "\x80"},
      {"『は』", CodePage::Gbk, "\xA1\xBA\xA4\xCF\xA1\xBB"},
      {"表", CodePage::ShiftJis, std::string("\x95\x5C", 2)},
      {"あ", CodePage::ShiftJis, "\x82\xA0"},
      {"ｱｲ", CodePage::ShiftJis, "\xB1\xB2"},  // half-width katakana: one byte each
      {"続行", CodePage::ShiftJis, "\x91\xB1\x8D\x73"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8, c.cp), c.bytes);
    EXPECT_EQ(ToUtf8(c.bytes, c.cp), c.utf8);
  }
}

TEST(CodePage, BadBytesBecomeReplacementCharacter) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  EXPECT_EQ(ToUtf8("a\xFF"
                   "b"),
            "a" + kReplacement + "b");
  // A lead byte cut off at the end of the text.
  EXPECT_EQ(ToUtf8("ab\xB1"), "ab" + kReplacement);
  // A lead byte followed by a byte that cannot trail: the following byte survives.
  EXPECT_EQ(ToUtf8("\xB1"
                   "\x20"
                   "c"),
            kReplacement + " c");
}

TEST(CodePage, UnmappableOrInvalidUtf8BecomesQuestionMark) {
  EXPECT_EQ(FromUtf8("a\xF0\x9F\x98\x80"
                     "b"),
            "a?b");                              // an emoji GBK lacks: one '?' for the character
  EXPECT_EQ(FromUtf8("x\xC3(y"), "x?(y");        // broken sequence: the '(' survives
  EXPECT_EQ(FromUtf8("\xE4\xB8"), "?");          // cut short
  EXPECT_EQ(FromUtf8("ｱ", CodePage::Gbk), "?");  // half-width katakana is not in GBK
}

TEST(CodePage, LongTextsAndEmptyTexts) {
  std::string utf8;
  std::string gbk;
  for (int i = 0; i < 3000; ++i) {
    utf8 += "中文x";
    gbk += "\xD6\xD0\xCE\xC4x";
  }
  EXPECT_EQ(FromUtf8(utf8), gbk);
  EXPECT_EQ(ToUtf8(gbk), utf8);
  EXPECT_EQ(ToUtf8(""), "");
  EXPECT_EQ(FromUtf8(""), "");
}

}  // namespace
}  // namespace platform
