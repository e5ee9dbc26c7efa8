// The settings store: values written and read back, the exact file it writes, and files laid down
// by hand.

#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform::settings {
namespace {

// Exercises the settings store through its public functions and compares the file it leaves byte
// for byte. The fixture points XDG_CONFIG_HOME at a temporary directory, so reads and writes land
// in playhost/registry.txt there and not in the user's own settings. Some tests build the file
// through writes, others lay it down by hand and then write one value to force a rewrite.
// RewriteStoreText is tested on plain strings, without the fixture.
class SettingsStoreTest : public testing::Test {
 protected:
  SettingsStoreTest() : config_("XDG_CONFIG_HOME", tmp_.host().c_str()) {}
  std::string FileText() const { return tmp_.ReadFile("playhost/registry.txt"); }
  // The directory must be declared before config_: members are constructed in this order, and
  // config_ takes its value from tmp_.host().
  testsupport::TempDir tmp_;
  testsupport::ScopedEnv config_;
};

constexpr char kKey[] = "Software\\Tolvane\\QuenIDE\\XvAnalysis";

TEST_F(SettingsStoreTest, MissingStoreReadsNothing) {
  // The path is known before any file exists, and the reads below answer with no value instead of
  // failing.
  EXPECT_EQ(StorePath(), tmp_.host() + "/playhost/registry.txt");
  EXPECT_FALSE(ReadDword(Root::CurrentUser, kKey, "FontSize"));
  EXPECT_FALSE(ReadString(Root::CurrentUser, kKey, "Path"));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, kKey));
}

TEST_F(SettingsStoreTest, RoundTripAndExactFile) {
  ASSERT_TRUE(WriteDword(Root::CurrentUser, kKey, "FontSize", 12));
  // The value holds a backslash, quotes, a line feed and Chinese text. In the file the first three
  // are escaped and the Chinese stays as plain UTF-8.
  ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, "Path", "C:\\Games \"x\"\nnext 中文"));
  // The top bit is set, so a value passed through a signed 32-bit number on the way would show up
  // here.
  ASSERT_TRUE(WriteDword(Root::LocalMachine, "Software\\Other", "Big", 0xFEDCBA98u));
  ASSERT_TRUE(WriteDword(Root::CurrentUser, kKey, "FontSize", 14));  // replaced, not added
  // FontSize was 12 and is now 14, written as 0000000e. It keeps its place ahead of Path although
  // it was written again later. Numbers are eight lower-case hex digits, and a blank line stands
  // before each section.
  EXPECT_EQ(FileText(),
            "; PlayHost settings\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Tolvane\\QuenIDE\\XvAnalysis]\n"
            "\"FontSize\"=dword:0000000e\n"
            "\"Path\"=\"C:\\\\Games \\\"x\\\"\\nnext 中文\"\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
            "\"Big\"=dword:fedcba98\n");
  EXPECT_EQ(ReadDword(Root::CurrentUser, kKey, "FontSize"), 14u);
  EXPECT_EQ(ReadString(Root::CurrentUser, kKey, "Path"), "C:\\Games \"x\"\nnext 中文");
  EXPECT_EQ(ReadDword(Root::LocalMachine, "Software\\Other", "Big"), 0xFEDCBA98u);
  // Roots are separate trees.
  EXPECT_FALSE(ReadDword(Root::CurrentUser, "Software\\Other", "Big"));
  // Only the store and its lock file remain: no temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp_.HostPath("playhost")))
    names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.lock", "registry.txt"}));
  // Only the permission bits are compared; the file must be readable and writable by its owner and
  // by nobody else.
  EXPECT_EQ(std::filesystem::status(StorePath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SettingsStoreTest, NamesAndKeysIgnoreAsciiCaseAndTypesMustMatch) {
  ASSERT_TRUE(WriteDword(Root::CurrentUser, kKey, "FontSize", 9));
  ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, "Name", "x"));
  EXPECT_EQ(ReadDword(Root::CurrentUser, "SOFTWARE\\tolvane\\quenide\\xvanalysis", "fontsize"), 9u);
  // One backslash at either end of a key is ignored, so this names the same key as kKey.
  EXPECT_EQ(ReadDword(Root::CurrentUser, "\\Software\\Tolvane\\QuenIDE\\XvAnalysis\\", "FONTSIZE"),
            9u);
  // A value of the other type reads as absent; the number 9 is not turned into text.
  EXPECT_FALSE(ReadString(Root::CurrentUser, kKey, "FontSize"));
  EXPECT_FALSE(ReadDword(Root::CurrentUser, kKey, "Name"));
  // A name holds one value whatever its type or case. Writing text under FONTSIZE replaces the
  // number stored as FontSize, so the number can no longer be read below.
  ASSERT_TRUE(
      WriteString(Root::CurrentUser, "software\\TOLVANE\\QuenIDE\\XvAnalysis", "FONTSIZE", "big"));
  EXPECT_EQ(ReadString(Root::CurrentUser, kKey, "FontSize"), "big");
  EXPECT_FALSE(ReadDword(Root::CurrentUser, kKey, "FontSize"));
}

TEST_F(SettingsStoreTest, KeyExistsForAKeyAndItsParents) {
  ASSERT_TRUE(WriteDword(Root::CurrentUser, kKey, "FontSize", 1));
  EXPECT_TRUE(KeyExists(Root::CurrentUser, kKey));
  // No value was written at this level; the key exists because a deeper one does.
  EXPECT_TRUE(KeyExists(Root::CurrentUser, "software\\tolvane"));
  // Keys are matched by whole parts between backslashes. This is a leading piece of the stored
  // path as text, yet it names no key.
  EXPECT_FALSE(KeyExists(Root::CurrentUser, "Software\\Tolv"));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, "Software\\Tolvane\\QuenIDE\\XvAnalysis\\Deeper"));
  EXPECT_FALSE(KeyExists(Root::LocalMachine, kKey));
}

TEST_F(SettingsStoreTest, ReadsAHandWrittenFileAndKeepsWhatItDoesNotKnow) {
  tmp_.WriteFile("playhost/registry.txt",
                 "Windows Registry Editor Version 5.00\r\n"
                 "\r\n"
                 "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                 "\"Count\"=dword:0000002A\r\n"
                 "@=\"default\"\r\n"
                 "\"Blob\"=hex:01,02,03\r\n"
                 "\"Broken\"=dword:123456789\r\n"
                 "[HKEY_CLASSES_ROOT\\.x]\r\n"
                 "\"Kept\"=\"yes\"\r\n");
  EXPECT_EQ(ReadDword(Root::CurrentUser, "Software\\A", "Count"), 42u);
  // The empty name stands for the key's default value, which the file writes as @.
  EXPECT_EQ(ReadString(Root::CurrentUser, "Software\\A", ""), "default");
  EXPECT_FALSE(ReadDword(Root::CurrentUser, "Software\\A", "Blob"));
  EXPECT_FALSE(ReadDword(Root::CurrentUser, "Software\\A", "Broken"));  // more than 32 bits
  ASSERT_TRUE(WriteDword(Root::CurrentUser, "Software\\A", "Count", 43));
  // Only Count changes, from 2a to 2b, and it stays where it was. Lines the store cannot read as
  // values, such as Blob and Broken, are kept as they are. Line ends become plain line feeds, a
  // blank line is put before the second section, and the existing first line stays in place of the
  // store's own heading.
  EXPECT_EQ(FileText(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\A]\n"
            "\"Count\"=dword:0000002b\n"
            "@=\"default\"\n"
            "\"Blob\"=hex:01,02,03\n"
            "\"Broken\"=dword:123456789\n"
            "\n"
            "[HKEY_CLASSES_ROOT\\.x]\n"
            "\"Kept\"=\"yes\"\n");
}

// A line ending in two carriage returns was read as unknown with one return left on it, written
// back before a plain line feed, and read as a value after the next write.
TEST_F(SettingsStoreTest, LineEndsWithEveryCarriageReturnBeforeTheLineFeed) {
  tmp_.WriteFile("playhost/registry.txt",
                 "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                 "\"Count\"=dword:0000002A\r\r\n"
                 "\"Note\"=hex:01\r\r\r\n");
  EXPECT_EQ(ReadDword(Root::CurrentUser, "Software\\A", "Count"), 42u);
  // Writing an unrelated value makes the store rewrite the whole file, so the next read of Count
  // sees the rewritten line.
  ASSERT_TRUE(WriteDword(Root::CurrentUser, "Software\\A", "Other", 1));
  EXPECT_EQ(ReadDword(Root::CurrentUser, "Software\\A", "Count"), 42u);
  // This file began directly with a section, so the store's heading is added. The digits 2A come
  // back in lower case, and the new value goes at the end of its section.
  EXPECT_EQ(FileText(),
            "; PlayHost settings\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\A]\n"
            "\"Count\"=dword:0000002a\n"
            "\"Note\"=hex:01\n"
            "\"Other\"=dword:00000001\n");
}

// What a write leaves of a file is left alone by the next write.
TEST(SettingsStoreText, RewrittenTextRewritesToItself) {
  const char* const cases[] = {
      "",
      "\r\r",
      "head\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:1\r\r\n",
      "[HKEY_CURRENT_USER\\A]\n\"\"=\"empty name\"\nraw line\r\r\r\n\n[B]\n",
      "\"n\"=\"\\q\\\\\\\"\"\n[K]\n@=\"a\\rb\\nc\"\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // The first rewrite may change the text, so it is not compared with the input. Only the second
    // pass must change nothing.
    const std::string once = RewriteStoreText(text);
    EXPECT_EQ(RewriteStoreText(once), once);
  }
  // A last line without a line feed that holds only carriage returns becomes one empty line.
  EXPECT_EQ(RewriteStoreText("\r\r"), "\n");
  EXPECT_EQ(RewriteStoreText("[A]\r\n\"x\"=dword:1\r\r\n"),
            "; PlayHost settings\n\n[A]\n\"x\"=dword:00000001\n");
}

TEST_F(SettingsStoreTest, KeyWithALineBreakIsRefused) {
  // Written as it stands, this key would close its own section heading and start a second one on
  // the next line, under the other root. The write must fail, and the check below shows that no
  // such section appeared.
  EXPECT_FALSE(WriteDword(Root::CurrentUser, "Software\\A]\n[HKEY_LOCAL_MACHINE\\B", "x", 1));
  EXPECT_FALSE(KeyExists(Root::LocalMachine, "B"));
}

}  // namespace
}  // namespace platform::settings
