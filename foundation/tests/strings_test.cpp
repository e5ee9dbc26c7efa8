// Path, text and number helpers, including double-byte texts whose trail bytes look like '\',
// '.' or capital letters.
#include "foundation/strings.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/engine_text.h"

namespace {

using PathFunction = std::function<std::string(const std::string&)>;

// One row of a path test. The name in function only labels a failure message and nothing compares
// it with call, so a new row must keep the two in step. PathFunction lets plain functions and the
// lambda for a two-argument helper share one table.
struct PathCase {
  const char* function;
  PathFunction call;
  std::string input;
  std::string expected;
};

// Uses EXPECT_EQ, so a failing row does not stop the rows after it. Each row fails at the same
// source line, hence the function name and input in the message.
void RunPathCases(const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    EXPECT_EQ(c.call(c.input), c.expected) << c.function << "(" << c.input << ")";
  }
}

// A Shift-JIS character whose trail byte is 0x5C, the code of '\'.
const std::string& TrailBackslashChar() {
  // The reference is handed on to the callers, so the macro has to yield a string that outlives
  // this call.
  const std::string& text = ENGINE_TEXT_932("表");
  EXPECT_EQ(text.size(), 2u);
  // Guards the premise of the tests that use this character: with another trail byte they would
  // still pass but prove nothing about false separators.
  EXPECT_EQ(text[1], '\\');
  return text;
}

// A Shift-JIS character whose trail byte is 'A'.
const std::string& TrailCapitalChar() {
  const std::string& text = ENGINE_TEXT_932("ア");
  EXPECT_EQ(text.size(), 2u);
  EXPECT_EQ(text[1], 'A');
  return text;
}

TEST(PathHelpers, SplitsAtSeparatorsAndExtensions) {
  // Converting a helper by its bare name works only while that name has no overloads.
  const PathFunction ext = common::GetExtension;
  const PathFunction remove_ext = common::RemoveExtension;
  const PathFunction folder = common::GetFolder;
  const PathFunction folder_no_sep = common::GetFolderWithoutSeparator;
  const PathFunction file = common::GetFileName;
  const PathFunction first = common::GetFirstFolder;
  const PathFunction remove_first = common::RemoveFirstFolder;
  const PathFunction add_sep = common::AddSeparator;
  const PathFunction remove_sep = common::RemoveSeparator;
  const PathFunction to_qnt = [](const std::string& p) {
    return common::ReplaceExtension(p, ".qnt");
  };

  // A dot counts as the start of an extension only after the last '\': "Data.old\bg" has none, so
  // ReplaceExtension appends to it and gives "Data.old\bg.qnt". GetExtension returns its result
  // without the dot and in lower case, while GetFolder keeps the final separator that
  // GetFolderWithoutSeparator drops.
  RunPathCases({
      {"GetExtension", ext, R"(Data\BG.PNG)", "png"},
      {"GetExtension", ext, R"(Data.old\bg)", ""},
      {"GetExtension", ext, "bg.", ""},
      {"GetExtension", ext, R"(a\b.c.d)", "d"},
      {"GetExtension", ext, "a/b.TXT", "txt"},
      {"RemoveExtension", remove_ext, R"(a\b.c.d)", R"(a\b.c)"},
      {"RemoveExtension", remove_ext, R"(Data.old\bg)", R"(Data.old\bg)"},
      {"RemoveExtension", remove_ext, "plain", "plain"},
      {"ReplaceExtension", to_qnt, R"(a\b.bmp)", R"(a\b.qnt)"},
      {"ReplaceExtension", to_qnt, R"(Data.old\bg)", R"(Data.old\bg.qnt)"},
      {"GetFolder", folder, R"(a\b\c)", R"(a\b\)"},
      {"GetFolder", folder, "c", ""},
      {"GetFolderWithoutSeparator", folder_no_sep, R"(a\b\c)", R"(a\b)"},
      {"GetFolderWithoutSeparator", folder_no_sep, "c", ""},
      {"GetFileName", file, R"(a\b\c)", "c"},
      {"GetFileName", file, "c", "c"},
      {"GetFileName", file, R"(a\)", ""},
      {"GetFileName", file, "a/b", "a/b"},  // '/' is an ordinary character
      {"GetFirstFolder", first, R"(a\b\c)", "a"},
      {"GetFirstFolder", first, "c", ""},
      {"RemoveFirstFolder", remove_first, R"(a\b\c)", R"(b\c)"},
      {"RemoveFirstFolder", remove_first, "c", "c"},
      {"AddSeparator", add_sep, "", R"(\)"},
      {"AddSeparator", add_sep, "a", R"(a\)"},
      {"AddSeparator", add_sep, R"(a\)", R"(a\)"},
      {"RemoveSeparator", remove_sep, R"(C:\)", "C:"},
      {"RemoveSeparator", remove_sep, "a", "a"},
      {"RemoveSeparator", remove_sep, "", ""},
  });
}

TEST(PathHelpers, NeverSplitAtTheTrailByteOfADoubleByteCharacter) {
  const std::string& k = TrailBackslashChar();
  const std::string sep = "\\";

  // A plain byte search from the end would go wrong here: in "a\" followed by k the last byte is
  // 0x5C, so GetFileName would return an empty name instead of k. AddSeparator must likewise add a
  // real separator to k although its last byte already looks like one.
  RunPathCases({
      {"GetFolder", common::GetFolder, "a" + sep + k + "b", "a" + sep},
      {"GetFolder", common::GetFolder, k + "b", ""},
      {"GetFolderWithoutSeparator", common::GetFolderWithoutSeparator, k + sep + "x", k},
      {"GetFileName", common::GetFileName, "a" + sep + k, k},
      {"GetFileName", common::GetFileName, k + "b", k + "b"},
      {"GetFirstFolder", common::GetFirstFolder, k + "b", ""},
      {"GetFirstFolder", common::GetFirstFolder, k + sep + "b", k},
      {"RemoveFirstFolder", common::RemoveFirstFolder, k + "b", k + "b"},
      {"GetExtension", common::GetExtension, "x." + k, k},
      {"RemoveExtension", common::RemoveExtension, "x." + k, "x"},
      {"AddSeparator", common::AddSeparator, k, k + sep},
      {"RemoveSeparator", common::RemoveSeparator, k, k},
  });
}

// Script names joined to a folder: every way out is refused; a trail byte 0x5C is no separator,
// so "表.." is a name and not "表" followed by "..".
TEST(PathHelpers, NamesInsideAFolder) {
  const std::string& k = TrailBackslashChar();
  // Both '\' and '/' split a name here, unlike in GetFileName. A part that is exactly ".." is
  // refused even where the path would stay inside, as in "sub\..", while "..." and "a.." are
  // ordinary names. A leading separator or a colon in any position is refused too, which covers
  // drives and "a.sav:stream".
  const struct {
    std::string name;
    bool inside;
  } cases[] = {
      {"", true},
      {"a.sav", true},
      {"sub\\a.sav", true},
      {"sub/./a.sav", true},
      {"..a", true},
      {"a..", true},
      {"...", true},
      {k + "..", true},
      {k + "..\\x", true},
      {"..", false},
      {"..\\a", false},
      {"../a", false},
      {"sub\\..", false},
      {"sub\\..\\..\\a", false},
      {"sub/..\\a", false},
      {k + "\\..\\a", false},
      {"\\a", false},
      {"/a", false},
      {"\\\\server\\a", false},
      {"C:a", false},
      {"Z:\\a", false},
      {"sub\\C:\\a", false},
      {"a.sav:stream", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::IsNameInsideFolder(c.name), c.inside) << c.name;
  }
}

TEST(ToLower, LowersAsciiLettersOnly) {
  const std::string& a = TrailCapitalChar();
  const std::string& k = TrailBackslashChar();
  // '@' and '[' are the neighbours of 'A' and 'Z', and '`' comes just before 'a', so an off-by-one
  // in the range check shows up here.
  EXPECT_EQ(common::ToLower("AbZ@[`az09"), "abz@[`az09");
  // The trail byte 0x41 has to survive, since lowering it to 0x61 would turn the character into a
  // different one.
  EXPECT_EQ(common::ToLower("XY" + a + "Q"), "xy" + a + "q");
  // A lead byte that ends the text is copied alone.
  EXPECT_EQ(common::ToLower("AB" + k.substr(0, 1)), "ab" + k.substr(0, 1));
}

TEST(ReplaceStrings, ScansEachPairLeftToRight) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const std::string& a = TrailCapitalChar();
  const std::string& k = TrailBackslashChar();
  // The backslash pair must come first. If it ran after the newline pair, the backslash just added
  // for a newline would itself be doubled.
  const Pairs escape = {{R"(\)", R"(\\)"}, {"\n", R"(\n)"}, {"\"", R"(\")"}};

  // Pairs run one after another over the whole text: "ab" becomes "bb" after the first pair and
  // "cc" after the second. In the row with k followed by '\' the text holds two 0x5C bytes, and
  // only the second, a character of its own, is replaced.
  struct Case {
    std::string text;
    Pairs pairs;
    std::string expected;
  } cases[] = {
      {"abab c", {{"ab", "x"}}, "xx c"},
      {"zzabq", {{"ab", "x"}}, "zzxq"},
      {"a", {{"ab", "x"}}, "a"},
      {"aa", {{"a", "aa"}}, "aaaa"},           // a replacement is not scanned again
      {"ab", {{"a", "b"}, {"b", "c"}}, "cc"},  // one pair's output feeds the next
      {"abc", {{"", "x"}}, "abc"},             // an empty search text changes nothing
      {a + "A", {{"A", "x"}}, a + "x"},        // no match inside a double-byte character
      {k + R"(\)", {{R"(\)", "/"}}, k + "/"},
      {"say \"hi\"\\\nend", escape, R"(say \"hi\"\\\nend)"},
      {k + "\n", escape, k + R"(\n)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::ReplaceStrings(c.text, c.pairs), c.expected) << c.text;
  }
}

TEST(NumberText, FormatsIntegersAndFloats) {
  EXPECT_EQ(common::IntToString(0), "0");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
  // negating that literal would not give an int expression.
  EXPECT_EQ(common::IntToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(common::IntToString(1234), "1234");
  // The floats in this test are exactly representable in binary, so the six decimals hold no
  // rounding noise.
  EXPECT_EQ(common::FloatToString(1.5f), "1.500000");
  EXPECT_EQ(common::FloatToString(-0.25f), "-0.250000");
  EXPECT_EQ(common::FloatToString(1e7f), "10000000.000000");
}

TEST(NumberText, ParseFloatReadsExactlyOneValue) {
  // Leading blanks are skipped and reading stops at the first character that cannot continue the
  // number, so "  -2.25xyz" gives -2.25. The value of a row with ok false is not used.
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"1.5", true, 1.5f},   {"  -2.25xyz", true, -2.25f},
      {"3e2", true, 300.0f}, {"7", true, 7.0f},
      {"abc", false, 0},     {"", false, 0},
      {"   ", false, 0},     {"-", false, 0},
  };
  for (const Case& c : cases) {
    // No row parses to 99, so finding it afterwards shows that a failed parse left the caller's
    // variable alone.
    float out = 99.0f;
    EXPECT_EQ(common::ParseFloat(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 99.0f) << c.text;
  }
}

}  // namespace
