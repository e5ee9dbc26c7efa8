// The replace strings: the order entries apply in, the tokens of the file, the file read by Init
// (written through the tests' XXI writer with the format constants' byte map), and the host's
// text taken and rewritten.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "components/picplugin/picplugin_interfaces.h"
#include "legacy/classicstage/replace_strings.h"
#include "legacy/classicstage/tests/interaction_fixture.h"
#include "tests/support/pic_table_writer.h"
#include "tests/support/temp_dir.h"

namespace classicstagetest {
namespace {

using classicstage::CReplaceStrings;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ReplaceStrings, EntriesApplyInByteOrderAndNeverSearchTheirOwnReplacement) {
  struct Case {
    const char* name;
    Pairs entries;
    std::string text;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"A first, then AB", {{"AB", "X"}, {"A", "ABC"}}, "AB", "XCB"},
      {"a replacement holding its own search text", {{"A", "AA"}}, "A", "AA"},
      {"every place, searching on after the insert", {{"aa", "b"}}, "aaaaa", "bba"},
      {"an empty search text rewrites nothing", {{"", "zz"}, {"x", "y"}}, "axa", "aya"},
      {"a later entry sees an earlier one's replacement", {{"a", "bb"}, {"bbb", "c"}}, "ab",
       "c"},
      {"double-byte texts compare byte-wise after ASCII",
       {{"\x82\xA0", "[A]"}, {"z", "\x82\xA0"}}, "z\x82\xA0", "[A][A]"},
      {"nothing registered", {}, "text", "text"},
      {"a replacement by nothing", {{"ab", ""}}, "xabyab", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReplaceStrings table;
    for (const auto& [search, replacement] : c.entries) table.Register(search, replacement);
    std::string text = c.text;
    table.Apply(text);
    EXPECT_EQ(text, c.result);
  }
}

TEST(ReplaceStrings, AReplacementThatWouldOutgrowTheTextLimitIsNotMade) {
  CReplaceStrings table;
  table.Register("a", std::string(4096, 'b'));
  std::string text(1000, 'a');
  table.Apply(text);
  EXPECT_LE(text.size(), CReplaceStrings::kMaxTextBytes);
  EXPECT_NE(text.find('a'), std::string::npos);
}

TEST(ReplaceStrings, TokensOfTheFileText) {
  using Tokens = std::vector<std::string>;
  struct Case {
    std::string text;
    Tokens tokens;
  };
  const std::vector<Case> cases = {
      {"a b\tc\r\nd ", {"a", "b", "c", "d"}},
      {"one two", {"one"}},  // the last token, with no separator after it, is dropped
      {" a b ", {"", "a", "b"}},
      {"\r\n\r\nx  \t y\n", {"", "x", "y"}},
      // A lead byte takes the next byte whatever it is; half-width katakana stand alone.
      {"\x81\x20x y", {"\x81\x20x"}},
      {"\xB1 \x82\xA0\x82\xA2 ", {"\xB1", "\x82\xA0\x82\xA2"}},
      {"\x82", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classicstage::ReplaceStringTokens(c.text), c.tokens) << c.text;
  }
}

// The current folder of the process moved to a temp folder for the case.
class ReplaceFileTest : public InteractionTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
    ASSERT_EQ(chdir(dir_.host().c_str()), 0);
    InteractionTest::SetUp();
  }
  void TearDown() override {
    InteractionTest::TearDown();
    EXPECT_EQ(chdir(saved_), 0);
  }
  void WriteFile(const std::vector<uint8_t>& bytes) {
    dir_.WriteFile(classicstage::kReplaceStringFile, std::string(bytes.begin(), bytes.end()));
  }
  // A second Init reads the file again.
  Pairs Reload() {
    classicstage::GetReplaceStrings() = CReplaceStrings();
    Init(&host_);
    const auto& entries = classicstage::GetReplaceStrings().Entries();
    return Pairs(entries.begin(), entries.end());
  }

  testsupport::TempDir dir_;
  char saved_[4096] = {};
};

TEST_F(ReplaceFileTest, InitRegistersThePairsOfTheFile) {
  struct Case {
    const char* name;
    std::string text;
    Pairs entries;
  };
  const std::vector<Case> cases = {
      {"pairs on lines", "HERO Taro\r\nfoo bar\r\n", {{"HERO", "Taro"}, {"foo", "bar"}}},
      {"the last replacement without a separator is lost", "a b\nc d", {{"a", "b"}}},
      {"a later pair of the same search text wins", "a b a c ", {{"a", "c"}}},
      {"an odd last token is ignored", "a b c ", {{"a", "b"}}},
      {"a leading separator shifts every pair", " a b c ", {{"", "a"}, {"b", "c"}}},
      {"three bytes", "a\n\n", {}},
      {"two bytes are too short", "a ", {}},
      {"double-byte texts", "\x96\xBC\x91\x4F \x82\xA0\x82\xA2\r\n",
       {{"\x96\xBC\x91\x4F", "\x82\xA0\x82\xA2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(testsupport::XxiFile(c.text));
    EXPECT_EQ(Reload(), c.entries);
  }
  // Too large: nothing is read.
  std::string large = "a b ";
  large.resize(CReplaceStrings::kMaxFileBytes + 1, ' ');
  WriteFile(testsupport::XxiFile(large));
  EXPECT_TRUE(Reload().empty());
  EXPECT_FALSE(classicstage::LoadReplaceStrings());
  // No file: nothing, and Init goes on.
  ASSERT_EQ(unlink(classicstage::kReplaceStringFile), 0);
  EXPECT_TRUE(Reload().empty());
  EXPECT_TRUE(classicstage::IsInitialized());
}

TEST_F(ReplaceFileTest, TakingTheHostsTextRewritesItAndEmptiesTheHost) {
  // Without entries the text comes back as it was, and the host is emptied all the same.
  host_.messageText = "HERO meets foo";
  EXPECT_EQ(classicstage::TakeMessageText(), "HERO meets foo");
  EXPECT_EQ(host_.messageText, "");
  EXPECT_EQ(host_.empties, 1);

  // A file that begins with a separator: its empty search text stays registered and the
  // rewrite still ends.
  WriteFile(testsupport::XxiFile("\r\nHERO Taro foo bar\n"));
  Reload();
  host_.messageText = "HERO meets foo";
  EXPECT_TRUE(classicstage::HasPendingText());
  EXPECT_EQ(classicstage::TakeMessageText(), "HERO meets foo");  // pairs shifted: Taro->foo
  TestString search("HERO"), replacement("Hanako");
  RegistReplaceString(&search, &replacement);
  host_.messageText = "HERO meets bar";
  EXPECT_EQ(classicstage::TakeMessageText(), "Hanako meets bar");
  EXPECT_FALSE(classicstage::HasPendingText());
}

TEST_F(ReplaceFileTest, HandedFormatConstantsReachTheReplaceStringsAndPicPlugin) {
  const formatconst::FormatConstants defaults;
  formatconst::FormatConstants other = defaults;
  for (size_t b = 0; b < 256; ++b) other.xxiByteMap[b] = uint8_t(255 - b);
  // A table of another size, or a map that cannot be undone, changes nothing.
  formatconst::FormatConstants broken = other;
  broken.xxiByteMap[1] = broken.xxiByteMap[0];
  EXPECT_FALSE(ClassicStageSetFormatConstants(&broken, sizeof broken));
  EXPECT_FALSE(ClassicStageSetFormatConstants(&other, sizeof other - 1));
  EXPECT_FALSE(ClassicStageSetFormatConstants(nullptr, sizeof other));
  EXPECT_EQ(classicstage::LibraryFormatConstants().xxiByteMap, defaults.xxiByteMap);

  // A file stored with the other map reads as garbage with the defaults, and as its pairs once
  // the map is handed over; Init hands it on to PicPlugin, which then reads an XXI table stored
  // with it.
  WriteFile(testsupport::XxiFile("HERO Taro\r\n", other.xxiByteMap));
  EXPECT_NE(Reload(), (Pairs{{"HERO", "Taro"}}));
  ASSERT_TRUE(ClassicStageSetFormatConstants(&other, sizeof other));
  EXPECT_EQ(Reload(), (Pairs{{"HERO", "Taro"}}));
  const std::vector<uint8_t> table = testsupport::XxiFile("Version = 42\n", other.xxiByteMap);
  dir_.WriteFile("other.xxi", std::string(table.begin(), table.end()));
  auto* loader = picplugin_.Get<picplugin::IPicTable>(picplugin::kXxiTableId);
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(loader->Load((dir_.engine() + "\\other.xxi").c_str()));
  EXPECT_EQ(loader->GetVersion(), 42);
  loader->Release();
  // The constants outlive the library's unload.
  classicstage::Unload();
  EXPECT_EQ(classicstage::LibraryFormatConstants().xxiByteMap, other.xxiByteMap);
  ASSERT_TRUE(ClassicStageSetFormatConstants(&defaults, sizeof defaults));
  Init(&host_);
}

}  // namespace
}  // namespace classicstagetest
