// The EX text scanner and token list: token kinds, texts and lines (comments, strings, numbers,
// double-byte words), the unreadable-word fault, includes, the number check and defines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ex_text_token.h"
#include "foundation/engine_text.h"
#include "foundation/strings.h"
#include "tests/support/temp_dir.h"

namespace exfile {
namespace {

// A plain copy of what the tests check in a CToken: kind, text and the line it started on.
struct Tok {
  uint32_t kind;
  std::string text;
  uint32_t line;
  // Compares all three members, which lets whole token vectors be checked with a single EXPECT_EQ.
  bool operator==(const Tok&) const = default;
};

// Makes a failed comparison print kind names in place of numbers. It must stay in the same
// namespace as Tok, or the test library will not find it.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << TokenKindName(t.kind) << " '" << t.text << "' line " << t.line << "}";
}

// Copies the tokens, so the result stays usable after the CTokenList is gone.
std::vector<Tok> Flatten(const std::vector<CToken>& tokens) {
  std::vector<Tok> out;
  for (const CToken& t : tokens) out.push_back({t.kind, t.text, t.line});
  return out;
}

struct Scanned {
  bool ok;
  std::vector<Tok> tokens;
  std::string log;  // UTF-8
};

// Runs the scanner alone, with neither includes nor defines applied. Tokens and log are returned
// even when scanning fails, so a test can check what was read up to that point.
Scanned Scan(const std::string& text) {
  CDebugOutputWrapper log;
  // The list is built on this log and writes its messages there, so the log is declared first and
  // outlives it.
  CTokenList list(log);
  const bool ok = list.Tokenize(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return {ok, Flatten(list.GetTokens()), common::TextToUtf8(log.GetLog())};
}

struct ScanCase {
  const char* what;
  std::string text;
  std::vector<Tok> tokens;
};

// Each case checks the full token vector, so a lost, extra or wrongly split token fails it, as
// does a wrong line number.
TEST(EXTextScanner, TokenTables) {
  // The full-width space in code page 936. Its second byte, 0x40, equals '@', so it must be
  // recognised as a pair.
  const std::string fullWidthSpace = "\x81\x40";
  // A double-byte name whose second bytes look like '|', '[', ']', '{' and '^'.
  const std::string oddName = "\x81\x7C\x81\x5B\x81\x5D\x81\x7B\x81\x5E";
  const std::vector<ScanCase> cases = {
      {"symbols",
       "*(),;[]{}<>+-/%&|~@^=",
       {{TOKEN_ASTERISK, "*", 1},
        {TOKEN_BLOCK_DEFINE_S, "(", 1},
        {TOKEN_BLOCK_DEFINE_E, ")", 1},
        {TOKEN_COMMA, ",", 1},
        {TOKEN_SEMICOLON, ";", 1},
        {TOKEN_BLOCK_ARRAY_S, "[", 1},
        {TOKEN_BLOCK_ARRAY_E, "]", 1},
        {TOKEN_BLOCK_DATA_S, "{", 1},
        {TOKEN_BLOCK_DATA_E, "}", 1},
        {TOKEN_LT, "<", 1},
        {TOKEN_GT, ">", 1},
        {TOKEN_PLUS, "+", 1},
        {TOKEN_MINUS, "-", 1},
        {TOKEN_SLASH, "/", 1},
        {TOKEN_PERCENT, "%", 1},
        {TOKEN_AND, "&", 1},
        {TOKEN_OR, "|", 1},
        {TOKEN_TILDE, "~", 1},
        {TOKEN_AT, "@", 1},
        {TOKEN_XOR, "^", 1},
        {TOKEN_EQUAL, "=", 1}}},
      {"words",
       "int string float key Int #EX #define #include #gamename #EOF #other a!:b",
       {{TOKEN_DATATYPE, "int", 1},
        {TOKEN_DATATYPE, "string", 1},
        {TOKEN_DATATYPE, "float", 1},
        {TOKEN_DATATYPE, "key", 1},
        {TOKEN_DATANAME, "Int", 1},
        {TOKEN_SYSTEM, "#EX", 1},
        {TOKEN_SYSTEM, "#define", 1},
        {TOKEN_SYSTEM, "#include", 1},
        {TOKEN_SYSTEM, "#gamename", 1},
        {TOKEN_SYSTEM, "#EOF", 1},
        {TOKEN_DATANAME, "#other", 1},
        {TOKEN_DATANAME, "a!:b", 1}}},
      {"slash, line comment, double number sign",
       "a/b\na//b\nc##d\ne ##f\ng",
       {{TOKEN_DATANAME, "a", 1},
        {TOKEN_SLASH, "/", 1},
        {TOKEN_DATANAME, "b", 1},
        {TOKEN_DATANAME, "a", 2},
        {TOKEN_DATANAME, "c##d", 3},
        {TOKEN_DATANAME, "e", 4},
        {TOKEN_DATANAME, "g", 5}}},
      {"a line starting with a point is a comment",
       ".skip me\r\na\n.x\n",
       {{TOKEN_DATANAME, "a", 2}}},
      {"nested block comment",
       "a /* one /* two */ still */ b\n/* x\ny */ c /* open",
       {{TOKEN_DATANAME, "a", 1}, {TOKEN_DATANAME, "b", 1}, {TOKEN_DATANAME, "c", 3}}},
      {"strings with escapes",
       "\"a\\tb\" \"l\\nf\" \"q\\\"q\" \"b\\\\s\" \"open\nx",
       {{TOKEN_STRING, "a\\tb", 1},
        {TOKEN_STRING, "l\nf", 1},
        {TOKEN_STRING, "q\"q", 1},
        {TOKEN_STRING, "b\\s", 1},
        {TOKEN_STRING, "open", 1},
        {TOKEN_DATANAME, "x", 2}}},
      {"backslash before a line feed continues the literal",
       "\"a\\\nb\" c\n\"d\\\r\ne",
       {{TOKEN_STRING, "a\\\nb", 1},
        {TOKEN_DATANAME, "c", 2},
        {TOKEN_STRING, "d\\\r", 3},
        {TOKEN_DATANAME, "e", 4}}},
      {"numbers of each form",
       "12 3.5 1.5f, 15f 12abc 7. 1.2f3",
       {{TOKEN_NUMERAL, "12", 1},
        {TOKEN_NUMERAL, "3.5", 1},
        {TOKEN_NUMERAL, "1.5", 1},
        {TOKEN_COMMA, ",", 1},
        {TOKEN_NUMERAL, "15", 1},
        {TOKEN_DATANAME, "f", 1},
        {TOKEN_NUMERAL, "12", 1},
        {TOKEN_DATANAME, "abc", 1},
        {TOKEN_NUMERAL, "7.", 1},
        {TOKEN_NUMERAL, "1.2", 1},
        {TOKEN_DATANAME, "f3", 1}}},
      {"full-width spaces separate words",
       "a" + fullWidthSpace + "b" + fullWidthSpace + fullWidthSpace + "c",
       {{TOKEN_DATANAME, "a", 1}, {TOKEN_DATANAME, "b", 1}, {TOKEN_DATANAME, "c", 1}}},
      {"double-byte name with punctuation-like second bytes",
       oddName + "=[1]",
       {{TOKEN_DATANAME, oddName, 1},
        {TOKEN_EQUAL, "=", 1},
        {TOKEN_BLOCK_ARRAY_S, "[", 1},
        {TOKEN_NUMERAL, "1", 1},
        {TOKEN_BLOCK_ARRAY_E, "]", 1}}},
      {"double-byte string and comment",
       "\"\x81\x5C\x81\x22\" // \x81\x0A\nz",
       {{TOKEN_STRING, "\x81\x5C\x81\x22", 1}, {TOKEN_DATANAME, "z", 3}}},
  };
  for (const ScanCase& c : cases) {
    const Scanned s = Scan(c.text);
    EXPECT_TRUE(s.ok) << c.what << ": " << s.log;
    EXPECT_EQ(s.tokens, c.tokens) << c.what;
  }
}

// The description is what error messages append. Kind 30 prints as COMMENT without the TOKEN_
// prefix, and 31, which has no name, prints an empty type instead of failing.
TEST(EXTextScanner, DescribeNamesTheKind) {
  EXPECT_EQ(common::TextToUtf8(CToken("ab", TOKEN_DATANAME, 3).Describe()),
            "【Line：3】【Name：ab】【Type：TOKEN_DATANAME】");
  EXPECT_EQ(common::TextToUtf8(CToken("", 30, 1).Describe()),
            "【Line：1】【Name：】【Type：COMMENT】");
  EXPECT_EQ(common::TextToUtf8(CToken("x", 31, 2).Describe()), "【Line：2】【Name：x】【Type：】");
}

// A dotted word or a stray apostrophe used to end the token list silently, dropping the rest of
// the text; it is reported with its description and the text fails.
TEST(EXTextScanner, UnreadableWordsAreReportedNotDropped) {
  // In 1.2.3 the number ends at the second point, giving 1.2, and the rest, .3, cannot start a
  // token. For the apostrophe the reported name is empty, because no character of a word was
  // collected.
  const struct {
    std::string text;
    std::vector<Tok> before;
    std::string description;
  } cases[] = {
      {"a = 1\n b.c = 2\nd = 3",
       {{TOKEN_DATANAME, "a", 1}, {TOKEN_EQUAL, "=", 1}, {TOKEN_NUMERAL, "1", 1}},
       "【Line：2】【Name：b.c】【Type：TOKEN_NONE】"},
      {"x = 1.2.3",
       {{TOKEN_DATANAME, "x", 1}, {TOKEN_EQUAL, "=", 1}, {TOKEN_NUMERAL, "1.2", 1}},
       "【Line：1】【Name：.3】【Type：TOKEN_NONE】"},
      {"x\n'y'", {{TOKEN_DATANAME, "x", 1}}, "【Line：2】【Name：】【Type：TOKEN_NONE】"},
  };
  for (const auto& c : cases) {
    const Scanned s = Scan(c.text);
    EXPECT_FALSE(s.ok) << c.text;
    // Tokens read before the unreadable word stay in the list; nothing after it is added, so d = 3
    // in the first case is missing.
    EXPECT_EQ(s.tokens, c.before) << c.text;
    EXPECT_EQ(s.log, "読み取れないトークンがあります 以降のテキストを解析できません　" +
                         c.description + "\n")
        << c.text;
  }
  // Text without any token is valid and must not be confused with text that could not be read.
  EXPECT_TRUE(Scan("").ok);
  EXPECT_TRUE(Scan("  // only a comment").ok);
}

// The tokens are those left in the list after the define stage, for failing cases as well.
struct DefineCase {
  const char* what;
  std::string text;
  bool ok;
  std::vector<Tok> tokens;
  std::string log;
};

TEST(EXTextTokenList, Defines) {
  const std::string malformed =
      "#defineの記述が不正です 必ず 【#define 名前 = 式】の形にしてください　";
  const std::vector<DefineCase> cases = {
      {"used before and after the directive, first one wins",
       "a = N\n#define N = 5\n#define N = 6\nb = N",
       true,
       {{TOKEN_DATANAME, "a", 1},
        {TOKEN_EQUAL, "=", 1},
        {TOKEN_NUMERAL, "5", 1},
        {TOKEN_DATANAME, "b", 4},
        {TOKEN_EQUAL, "=", 4},
        {TOKEN_NUMERAL, "5", 4}},
       ""},
      {"sign, cast and group; a define inside a value is not replaced",
       "#define A = -int (1 + B)\n#define B = \"s\"\nx = A",
       true,
       {{TOKEN_DATANAME, "x", 3},
        {TOKEN_EQUAL, "=", 3},
        {TOKEN_MINUS, "-", 3},
        {TOKEN_DATATYPE, "int", 3},
        {TOKEN_BLOCK_DEFINE_S, "(", 3},
        {TOKEN_NUMERAL, "1", 3},
        {TOKEN_PLUS, "+", 3},
        {TOKEN_DATANAME, "B", 3},
        {TOKEN_BLOCK_DEFINE_E, ")", 3}},
       ""},
      {"a group followed by more operators keeps only the group",
       "#define G = (2) * 3\ny = G",
       true,
       {{TOKEN_ASTERISK, "*", 1},
        {TOKEN_NUMERAL, "3", 1},
        {TOKEN_DATANAME, "y", 2},
        {TOKEN_EQUAL, "=", 2},
        {TOKEN_BLOCK_DEFINE_S, "(", 2},
        {TOKEN_NUMERAL, "2", 2},
        {TOKEN_BLOCK_DEFINE_E, ")", 2}},
       ""},
      {"string cast passes the define stage",
       "#define S = string 1\nS",
       true,
       {{TOKEN_DATATYPE, "string", 2}, {TOKEN_NUMERAL, "1", 2}},
       ""},
      {"malformed directive in the middle",
       "#define = 1\nz = 2",
       false,
       {{TOKEN_SYSTEM, "#define", 1},
        {TOKEN_EQUAL, "=", 1},
        {TOKEN_NUMERAL, "1", 1},
        {TOKEN_DATANAME, "z", 2},
        {TOKEN_EQUAL, "=", 2},
        {TOKEN_NUMERAL, "2", 2}},
       malformed + "【Line：1】【Name：#define】【Type：TOKEN_SYSTEM】\n"},
      {"directive cut short by the end of the text: reported once",
       "a = 1\n#define N",
       false,
       {{TOKEN_DATANAME, "a", 1},
        {TOKEN_EQUAL, "=", 1},
        {TOKEN_NUMERAL, "1", 1},
        {TOKEN_SYSTEM, "#define", 2},
        {TOKEN_DATANAME, "N", 2}},
       malformed + "【Line：2】【Name：#define】【Type：TOKEN_SYSTEM】\n"},
  };
  for (const DefineCase& c : cases) {
    CDebugOutputWrapper log;
    CTokenList list(log);
    // Scanning must succeed first; these cases are about the define stage only.
    ASSERT_TRUE(list.Tokenize(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()));
    EXPECT_EQ(list.ProcessDefines(), c.ok) << c.what;
    // A malformed directive is left in the list with everything around it, as the two failing
    // cases expect.
    EXPECT_EQ(Flatten(list.GetTokens()), c.tokens) << c.what;
    EXPECT_EQ(common::TextToUtf8(log.GetLog()), c.log) << c.what;
  }
}

// Gives each test a temporary folder of its own and a helper that loads a root file and expands
// its includes.
class EXTextIncludes : public ::testing::Test {
 protected:
  // Joins with a backslash, the separator that included names are also written with.
  std::string Path(const std::string& name) const { return dir_.engine() + "\\" + name; }
  void Write(const std::string& name, const std::string& text) { dir_.WriteFile(name, text); }

  // Loads the root file and resolves its includes.
  bool Resolve(const std::string& name, std::vector<Tok>& tokens, std::string& log) {
    CDebugOutputWrapper output;
    CTokenList list(output);
    // Includes are resolved only after a successful load, and the list then holds the expanded
    // text in place.
    bool ok = list.LoadFile(Path(name));
    std::vector<std::string> seen;
    ok = ok && list.ResolveIncludes(seen);
    // Filled in on failure too, so that a failing ASSERT can print the log.
    tokens = Flatten(list.GetTokens());
    log = common::TextToUtf8(output.GetLog());
    return ok;
  }

  testsupport::TempDir dir_;
};

// Two levels of include, one of them in a subfolder and followed by more text on the same line.
TEST_F(EXTextIncludes, ChainsKeepTheirOwnLines) {
  Write("sub/one.txt", "\n\nc\n#include \"two.txt\" d");
  // one.txt names this file without a folder, so it is found only if the search starts from sub
  // and not from the folder of root.txt.
  Write("sub/two.txt", "e");
  std::vector<Tok> tokens;
  std::string log;
  // Included names are relative to the including file's folder, with backslashes.
  Write("root.txt", "a\n#include \"sub\\one.txt\"\nb");
  ASSERT_TRUE(Resolve("root.txt", tokens, log)) << log;
  EXPECT_EQ(tokens, (std::vector<Tok>{{TOKEN_DATANAME, "a", 1},
                                      {TOKEN_DATANAME, "c", 3},
                                      {TOKEN_DATANAME, "e", 1},
                                      {TOKEN_DATANAME, "d", 4},
                                      {TOKEN_DATANAME, "b", 3}}));
  EXPECT_EQ(log, "");
}

// Checks each way an include can fail, with the complete log.
TEST_F(EXTextIncludes, Failures) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string log;
  } cases[] = {
      {"missing file",
       {{"root.txt", "#include \"none.txt\""}},
       "#includに指定されたファイルが存在しません　【Line：1】【Name：none.txt】【Type：TOKEN_"
       "STRING】\n"},
      {"not followed by a string",
       {{"root.txt", "\n#include none"}},
       "#includの次は "
       "必ず文字列を記述してください　【Line：2】【Name：none】【Type：TOKEN_DATANAME】\n"},
      {"at the end", {{"root.txt", "#include"}}, "#includの次は 必ず文字列を記述してください\n"},
      {"itself",
       {{"root.txt", "x\n#include \"root.txt\""}},
       "#includの再帰宣言が検出されました　【Line：2】【Name：root.txt】【Type：TOKEN_STRING】\n"},
      {"one file included from two files",
       {{"root.txt", "#include \"a.txt\"\n#include \"b.txt\""},
        {"a.txt", "#include \"c.txt\""},
        {"b.txt", "#include \"c.txt\""},
        {"c.txt", "c"}},
       "#includの再帰宣言が検出されました　【Line：1】【Name：c.txt】【Type：TOKEN_STRING】\n"
       "#includの反映に失敗しました　【Line：2】【Name：b.txt】【Type：TOKEN_STRING】\n"},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps files of an earlier one from satisfying an include that has
    // to be missing.
    testsupport::TempDir fresh;
    for (const auto& [name, text] : c.files) fresh.WriteFile(name, text);
    CDebugOutputWrapper output;
    CTokenList list(output);
    // Loading only scans the root file; a bad directive does not show until the includes are
    // resolved.
    ASSERT_TRUE(list.LoadFile(fresh.engine() + "\\root.txt"));
    std::vector<std::string> seen;
    EXPECT_FALSE(list.ResolveIncludes(seen)) << c.what;
    EXPECT_EQ(common::TextToUtf8(output.GetLog()), c.log) << c.what;
  }
}

TEST_F(EXTextIncludes, MemoryTextKeepsItsDirectivesAndUnreadableFilesAreEmpty) {
  CDebugOutputWrapper output;
  CTokenList memory(output);
  const std::string text = "#include \"x.txt\"";
  // Text from memory has no folder from which an included name could be looked up.
  memory.Tokenize(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::vector<std::string> seen;
  EXPECT_TRUE(memory.ResolveIncludes(seen));
  // The directive and its string are both still there, and resolving reports success without
  // opening a file.
  EXPECT_EQ(memory.GetTokens().size(), 2u);

  CTokenList missing(output);
  // A file that cannot be read counts as empty text: the load succeeds and there are no tokens.
  EXPECT_TRUE(missing.LoadFile(Path("absent.txt")));
  EXPECT_TRUE(missing.GetTokens().empty());
  // Both lists write to this log, so this shows that neither case leaves a message.
  EXPECT_EQ(output.GetLog(), "");
}

}  // namespace
}  // namespace exfile
