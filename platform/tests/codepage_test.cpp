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

TEST(CodePage, LeadBytesOf932AtTheirBoundaries) {
  struct LeadCase {
    uint8_t byte;
    bool lead;
  };
  const LeadCase cases[] = {
      {0x00, false}, {0x40, false}, {0x7F, false}, {0x80, false}, {0x81, true},  {0x82, true},
      {0x9F, true},  {0xA0, false}, {0xA1, false}, {0xDF, false}, {0xE0, true},  {0xEA, true},
      {0xFC, true},  {0xFD, false}, {0xFE, false}, {0xFF, false},
  };
  for (const LeadCase& c : cases) EXPECT_EQ(IsLeadByte932(c.byte), c.lead) << int(c.byte);
  int leads = 0;
  for (int b = 0; b < 256; ++b) leads += IsLeadByte932(uint8_t(b)) ? 1 : 0;
  EXPECT_EQ(leads, 31 + 29);
  // The converter agrees: a lead byte and its trail byte are one character, a half-width
  // katakana byte (0xA1 to 0xDF) is one on its own.
  EXPECT_EQ(ToUtf8("\x82\xA0", CodePage::ShiftJis), "\xE3\x81\x82");  // あ
  EXPECT_EQ(ToUtf8("\x88\x9F", CodePage::ShiftJis), "\xE4\xBA\x9C");  // 亜
  EXPECT_EQ(ToUtf8("\xB1", CodePage::ShiftJis), "\xEF\xBD\xB1");      // ｱ
}

}  // namespace
}  // namespace platform
