// PicPlugin's XXI statements, read from descrambled text: the format's edge list, every error
// message of its table (code page 932, with the line it was found on), and hostile texts (long
// tokens, unterminated keys, huge row counts) refused without reading outside the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "components/picplugin/xxi_parser.h"
#include "platform/codepage.h"

namespace {

using picplugin::PicTableData;

struct Parsed {
  bool loaded;
  std::string message;  // UTF-8
  PicTableData table;
};

Parsed Parse(const std::string& text) {
  Parsed p;
  // The text at the end of a buffer of its own length, so ASan sees any read past it.
  const std::vector<uint8_t> data(text.begin(), text.end());
  const picplugin::XxiResult r = picplugin::ParseXxi(data.data(), data.size(), "t.xxi", &p.table);
  p.loaded = r.loaded;
  p.message = platform::ToUtf8(r.message, platform::CodePage::ShiftJis);
  return p;
}

TEST(XxiParser, TheFormatsEdgeList) {
  Parsed p = Parse("NumofLink = 3\nNumofDWORD = 2\nDWORD { 1, 5, 6 }\n");
  ASSERT_TRUE(p.loaded) << p.message;
  EXPECT_EQ(p.table.rowCount, 3);
  EXPECT_EQ(p.table.GetInt(1, 0), 5);
  EXPECT_EQ(p.table.GetInt(1, 1), 6);
  EXPECT_EQ(p.table.GetInt(0, 0), 0);
  EXPECT_EQ(p.table.GetInt(1, 2), 0);

  p = Parse("NumofLink=3 NumofDWORD=1 DWORD{[0-2],7}");
  ASSERT_TRUE(p.loaded) << p.message;
  for (int r = 0; r < 3; ++r) EXPECT_EQ(p.table.GetInt(r, 0), 7);

  p = Parse("Version = -5 // to the end without a line feed");
  ASSERT_TRUE(p.loaded) << p.message;
  EXPECT_EQ(p.table.version, -5);

  p = Parse("data DWORD { \"k\" = 1 \"k\" = 2 \"other\"=-3 } data DWORD {}");
  ASSERT_TRUE(p.loaded) << p.message;
  EXPECT_EQ(p.table.GetNamedValue("k"), 2);
  EXPECT_EQ(p.table.GetNamedValue("other"), -3);
  EXPECT_EQ(p.table.GetNamedValue("none"), 0);

  // Texts are sized but never set: every cell inside the table is the empty text.
  p = Parse("NumofLink = 2 NumofString = 2 DWORD { }");
  ASSERT_TRUE(p.loaded) << p.message;
  ASSERT_NE(p.table.GetString(1, 1), nullptr);
  EXPECT_STREQ(p.table.GetString(1, 1), "");
  EXPECT_EQ(p.table.GetString(2, 0), nullptr);

  // DefaultDWORD fills a column; a column outside the rows' integers is ignored.
  p = Parse("NumofLink = 2 NumofDWORD = 2 DefaultDWORD[1] = 9 DefaultDWORD[2] = 4 "
            "DefaultDWORD[-1] = 4 DWORD { 0, 1 }");
  ASSERT_TRUE(p.loaded) << p.message;
  EXPECT_EQ(p.table.GetInt(0, 0), 1);
  EXPECT_EQ(p.table.GetInt(0, 1), 9);
  EXPECT_EQ(p.table.GetInt(1, 1), 9);

  // A key's second byte of a two-byte character may be a double quote; comments skip two-byte
  // characters whole, so a second byte 0x0A does not end them.
  p = Parse("data DWORD { \"\x83\x22x\" = 4 } // \x82\x0A still comment\nVersion = 2");
  ASSERT_TRUE(p.loaded) << p.message;
  EXPECT_EQ(p.table.GetNamedValue("\x83\x22x"), 4);
  EXPECT_EQ(p.table.version, 2);
}

TEST(XxiParser, ErrorMessagesWithTheirLines) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string e = "XXI解析エラー(";
  const Case cases[] = {
      {"\n\nVersion 3", e + "3)\n【 Version 】の後に【 = 】がありません"},
      {"Version = - 3", e + "1)\n【 Version = 】の後に数値がありません"},
      {"data {", e + "1)\n【 data 】の後に【 DWORD 】がありません"},
      {"data DWORD \"a\"", e + "1)\n【 data DWORD 】の後に【 { 】がありません"},
      {"data DWORD { a = 1 }", e + "1)\n【 data DWORD 】のキーが文字列ではありません"},
      {"data DWORD { \"a\" 1 }", e + "1)\n【 data DWORD 】キーの後に【 = 】がありません"},
      {"data DWORD { \"a\" = }", e + "1)\n【 data DWORD { ... キー = 】の後に数値がありません"},
      {"NumofLink 1", e + "1)\n【 NumofLink 】の後に【 = 】がありません"},
      {"NumofLink = x", e + "1)\n【 NumofLink = 】の後に数値がありません"},
      {"NumofDWORD 1", e + "1)\n【 NumofDWORD 】の後に【 = 】がありません"},
      {"NumofDWORD =", e + "1)\n【 NumofDWORD = 】の後に数値がありません"},
      {"NumofString 1", e + "1)\n【 NumofString 】の後に【 = 】がありません"},
      {"NumofString = ]", e + "1)\n【 NumofString = 】の後に数値がありません"},
      {"DefaultDWORD 1", e + "1)\n【 DefaultDWORD 】の後に【 [ 】がありません"},
      {"DefaultDWORD [ ]", e + "1)\n【 DefaultDWORD[ 】の後に数値がありません"},
      {"DefaultDWORD [ 1 =", e + "1)\n【 DefaultDWORD[nNum 】の後に【 ] 】がありません"},
      {"DefaultDWORD [1] 2", e + "1)\n【 DefaultDWORD[nNum] 】の後に【 = 】がありません"},
      {"DefaultDWORD [1] =", e + "1)\n【 DefaultDWORD[nNum] = 】の後に数値がありません"},
      {"DWORD 1", e + "1)\n【 DWORD 】の後に【 { 】がありません"},
      {"NumofLink=1 DWORD { [ ]", e + "1)\n【 DWORD { ... [ 】の後に数値がありません"},
      {"NumofLink=1 DWORD { [0 ]", e + "1)\n【 DWORD { ... [nNum1 】の後に【 - 】がありません"},
      {"NumofLink=1 DWORD { [0- ]", e + "1)\n【 DWORD { ... [nNum1- 】の後に数値がありません"},
      {"NumofLink=1 DWORD { [0-0 }",
       e + "1)\n【 DWORD { ... [nNum1-nNum2 】の後に【 ] 】がありません"},
      {"NumofLink=3 DWORD {\n[0-3] }", e + "2)\n[0 - 3]の範囲がNumofLinkを超えました"},
      {"NumofLink=3 DWORD { 3 }", e + "1)\n[3 - 3]の範囲がNumofLinkを超えました"},
      {"NumofLink=3 DWORD { -1 }", e + "1)\n[-1 - -1]の範囲がNumofLinkを超えました"},
      {"NumofLink=1 DWORD { x }", e + "1)\n【 DWORD { ... 】の後に数値がありません"},
      {"NumofLink=1 NumofDWORD=1 DWORD { 0, }", e + "1)\n【 DWORD { ..., 】の後に数値がありません"},
      {"NumofLink=3 NumofDWORD=2 DWORD { 1, 5, 6, 7 }", e + "1)\nデータの個数がNumofDWORDを超えました"},
      // NumofDWORD before NumofLink: the rows have no integers.
      {"NumofDWORD=2 NumofLink=3 DWORD { 1, 5 }", e + "1)\nデータの個数がNumofDWORDを超えました"},
      {"\n@", e + "2)\nトークン解析エラーです"},
      {"Version = 1\nversion = 2", "t.xxi (2)\n【 version 】解析不能なキーワードです"},
      {"= 2", "t.xxi (1)\n【 = 】解析不能なキーワードです"},
      {"12", "t.xxi (1)\n【 12 】解析不能なキーワードです"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = Parse(c.text);
    EXPECT_FALSE(p.loaded);
    EXPECT_EQ(p.message, c.message);
  }
}

TEST(XxiParser, WhatWasParsedBeforeAnErrorStays) {
  const Parsed p = Parse("Version = 4 NumofLink = 2 NumofDWORD = 1 DWORD { 1, 8 } Bogus");
  EXPECT_FALSE(p.loaded);
  EXPECT_EQ(p.table.version, 4);
  EXPECT_EQ(p.table.GetInt(1, 0), 8);
}

TEST(XxiParser, HostileTextsAreRefusedCleanly) {
  const std::string longWord(1024, 'a');
  const std::string longestWord = "Version" + std::string(1016, '_');  // 1023 bytes
  const std::string longKey = "data DWORD { \"" + std::string(1024, 'k') + "\" = 1 }";
  const std::string longNumber = "Version = " + std::string(1024, '1');
  struct Case {
    std::string text;
    bool message;  // false: refused without a message (too large)
  };
  const Case cases[] = {
      {longWord, true},
      {longKey, true},
      {longNumber, true},
      {"data DWORD { \"unterminated = 1 }", true},
      {"data DWORD { \"ends in a lead byte\x82", true},
      {"\"", true},
      {"NumofLink = 2147483647", false},
      {"NumofLink = 65536 NumofDWORD = 65536", false},
      {"NumofLink = 4096 NumofString = 8192", false},
      {"Version = ", true},
      {"DWORD {", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const Parsed p = Parse(c.text);
    EXPECT_FALSE(p.loaded);
    EXPECT_EQ(!p.message.empty(), c.message) << p.message;
  }
  // A token of exactly 1023 bytes is read (and is no keyword); its message is cut where the
  // 1024-byte buffer ends.
  const Parsed p = Parse(longestWord);
  EXPECT_FALSE(p.loaded);
  const std::string whole = platform::FromUtf8(
      "t.xxi (1)\n【 " + longestWord + " 】解析不能なキーワードです", platform::CodePage::ShiftJis);
  EXPECT_EQ(platform::FromUtf8(p.message, platform::CodePage::ShiftJis), whole.substr(0, 1023));
  // A large table within the limit loads.
  const Parsed big = Parse("NumofLink = 4096 NumofDWORD = 4096 DefaultDWORD[4095] = 3");
  ASSERT_TRUE(big.loaded) << big.message;
  EXPECT_EQ(big.table.GetInt(4095, 4095), 3);
}

}  // namespace
