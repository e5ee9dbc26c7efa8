// The log list: text joins onto the last line, line feeds open lines (never a second byte), the
// widest width, clearing, and the text file it saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debugger/logviewer/log_list.h"
#include "foundation/filesystem.h"
#include "tests/support/temp_dir.h"

namespace lobrin {
namespace {

using LineTexts = std::vector<std::string>;

LineTexts LinesOf(const CLogList& log) {
  LineTexts lines;
  for (int32_t i = 0; i < log.GetNumofLine(); ++i) lines.emplace_back(log.GetLine(i));
  return lines;
}

struct AddCase {
  const char* name;
  std::vector<std::string> texts;  // AddText calls in order; "<clear>" clears
  LineTexts lines;
  int32_t widest;
};

TEST(LogList, AddTextAndClear) {
  const std::vector<AddCase> cases = {
      {"fresh list", {}, {""}, 0},
      {"two texts join", {"abc", "abc"}, {"abcabc"}, 6},
      {"a line feed b", {"a\nb"}, {"a", "b"}, 1},
      {"lone line feed", {"\n"}, {"", ""}, 0},
      {"two line feeds", {"\n\n"}, {"", "", ""}, 0},
      {"text after a line feed joins the new line", {"ab\n", "c", "de"}, {"ab", "cde"}, 3},
      {"carriage return kept", {"a\r\nb"}, {"a\r", "b"}, 2},
      {"second byte 0x0A", {"x\x81\nz"}, {"x\x81\nz"}, 4},
      {"second byte line feed then a real one", {"\xB0\n\nq"}, {"\xB0\n", "q"}, 2},
      {"lead byte as the last byte", {"a\x81", "\nb"}, {"a\x81", "b"}, 2},
      {"widest stays after a shorter line", {"long line\nab"}, {"long line", "ab"}, 9},
      {"clear then x", {"abcdef\nline", "<clear>", "x"}, {"x"}, 1},
      {"clear alone", {"abc\n", "<clear>"}, {""}, 0},
      {"empty text", {""}, {""}, 0},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    CLogList log;
    for (const std::string& text : c.texts) {
      if (text == "<clear>") {
        log.Clear();
      } else {
        log.AddText(text);
      }
    }
    EXPECT_EQ(LinesOf(log), c.lines);
    EXPECT_EQ(log.GetWidest(), c.widest);
  }
}

// Line feeds and pairs at every place inside and across the 8-byte steps of a long text.
TEST(LogList, LongTextsSplitAtEveryPlace) {
  for (size_t at = 0; at < 24; ++at) {
    SCOPED_TRACE(at);
    const std::string head(at, 'a');
    CLogList log;
    log.AddText(head + "\x81\n" + std::string(5, 'b') + "\n" + std::string(17, 'c') + "\n\n" +
                std::string(at, 'd') + "\xB0\xA1");
    EXPECT_EQ(LinesOf(log), (LineTexts{head + "\x81\nbbbbb", std::string(17, 'c'), "",
                                       std::string(at, 'd') + "\xB0\xA1"}));
    EXPECT_EQ(log.GetWidest(), int32_t(std::max<size_t>(at + 7, 17)));
  }
}

TEST(LogList, LinesOutOfRangeAreEmpty) {
  CLogList log;
  log.AddText("a");
  EXPECT_EQ(log.GetLine(-1), "");
  EXPECT_EQ(log.GetLine(1), "");
  EXPECT_EQ(log.GetLine(0), "a");
}

struct SaveCase {
  const char* name;
  std::string text;
  std::string file;
};

TEST(LogList, SavesEveryLineWithCarriageReturnAndLineFeed) {
  const std::vector<SaveCase> cases = {
      {"a and an empty line", "a\n", "a\r\n\r\n"},
      {"fresh list", "", "\r\n"},
      {"double-byte text as it stands", "\xC8\xD5\xD6\xBE\nok", "\xC8\xD5\xD6\xBE\r\nok\r\n"},
      {"second byte 0x0A stays in its line", "\x81\n", "\x81\n\r\n"},
  };
  testsupport::TempDir dir;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    CLogList log;
    log.AddText(c.text);
    EXPECT_EQ(log.TextFileBytes(), c.file);
    ASSERT_TRUE(log.SaveAsText(dir.engine() + "\\log.txt"));
    EXPECT_EQ(dir.ReadFile("log.txt"), c.file);
  }
}

TEST(LogList, AFailedSaveReportsFailureAndLeavesTheOldFileWhole) {
  testsupport::TempDir dir;
  CLogList log;
  log.AddText("new text");
  // A folder that does not exist: nothing can be written.
  EXPECT_FALSE(log.SaveAsText(dir.engine() + "\\missing\\log.txt"));
  EXPECT_FALSE(filesystem::IsExistFile(dir.engine() + "\\missing\\log.txt"));
  EXPECT_FALSE(log.SaveAsText(""));
  // A file in the way of the path's folder: the old file beside it is untouched.
  dir.WriteFile("old.txt", "old");
  dir.WriteFile("blocker", "x");
  EXPECT_FALSE(log.SaveAsText(dir.engine() + "\\blocker\\old.txt"));
  EXPECT_EQ(dir.ReadFile("old.txt"), "old");
  EXPECT_EQ(dir.ReadFile("blocker"), "x");
}

}  // namespace
}  // namespace lobrin
