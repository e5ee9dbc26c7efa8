// The scenario tokenizer against tokens worked out by hand from the tokenizer's rules: type, text,
// line and column of every token, the end token included. Texts with Chinese characters are
// written in UTF-8 and turned into GBK bytes once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/scenario_token.h"
#include "foundation/engine_text.h"

namespace advengine {
namespace {

// One token as plain values, so whole lists can be compared at once and a mismatch in any field
// fails the case.
struct Tok {
  int32_t type;
  std::string text;
  int32_t line;
  int32_t column;
  bool operator==(const Tok&) const = default;
};

// Lets the test framework print a token list readably when a comparison fails; it is found because
// it stands in the same namespace as the type.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.type << ", \"" << t.text << "\", " << t.line << ", " << t.column << "}";
}

// Collects tokens up to and including the first end token. The count is limited so that a
// tokenizer standing still gives a list that does not match instead of a test that does not
// return.
std::vector<Tok> Tokenize(const std::string& text) {
  CTokenAnalyser analyser(text.data(), text.data() + text.size());
  std::vector<Tok> out;
  for (int guard = 0; guard < 1000; ++guard) {
    CToken t = analyser.GetToken();
    out.push_back({t.type, t.text, t.line, t.column});
    if (t.type == kTokenEnd) break;
  }
  return out;
}

std::string Gbk(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

struct Case {
  const char* name;
  // A std::string and not a pointer, because one text holds a NUL byte in the middle and must be
  // built with its length.
  std::string text;
  std::vector<Tok> tokens;
};

TEST(ScenarioTokenizer, TokensOfTheEdgeList) {
  const std::string han = Gbk("汉");
  const std::string zi = Gbk("字");
  const std::string wide_space = "\x81\x40";  // the one full-width space the tokenizer skips
  const std::string gbk_space = Gbk("　");    // A1 A1: an ordinary double-byte character here
  // Types 1 to 5 are word, integer, decimal, double-quoted and single-quoted string; -3 is the
  // end. A token's column is that of its first character in the source, so for a string it is the
  // opening quote although the text leaves it out. The f in "1.5f" is swallowed without a trace in
  // the text, but in "1.5fx" it begins a word.
  const std::vector<Case> cases = {
      {"dot line is a comment", ".comment\nx", {{1, "x", 2, 1}, {-3, "", -1, 2}}},
      {"dot after spaces is a token", "  .x", {{9, ".", 1, 3}, {1, "x", 1, 4}, {-3, "", -1, 5}}},
      {"dot after NUL starts a comment",
       std::string("a\0.b\nc", 6),
       {{1, std::string("a\0", 2), 1, 1}, {1, "c", 2, 1}, {-3, "", -1, 2}}},
      {"two number signs", "##c d\n#x", {{1, "#x", 2, 1}, {-3, "", -1, 3}}},
      {"nested block comment", "/* a /* b */ c */z", {{1, "z", 1, 18}, {-3, "", -1, 19}}},
      {"open nested block comment", "/* a /* b */ c z", {{-3, "", -1, 17}}},
      {"block comment over lines", "a/*\n*/b", {{1, "a", 1, 1}, {1, "b", 2, 3}, {-3, "", -1, 4}}},
      {"minus before number", "-5", {{18, "-", 1, 1}, {2, "5", 1, 2}, {-3, "", -1, 3}}},
      {"minus inside words",
       "a-b",
       {{1, "a", 1, 1}, {18, "-", 1, 2}, {1, "b", 1, 3}, {-3, "", -1, 4}}},
      {"escaped single quote", "'It\\'s'", {{5, "It's", 1, 1}, {-3, "", -1, 8}}},
      {"backslash kept", "\"C:\\dir\"", {{4, "C:\\dir", 1, 1}, {-3, "", -1, 9}}},
      {"backslash before a double-byte character",
       "'\\" + han + "'",
       {{5, "\\" + han, 1, 1}, {-3, "", -1, 5}}},
      {"double-byte word ends at the full-width space",
       han + zi + wide_space + "x",
       {{1, han + zi, 1, 1}, {1, "x", 1, 4}, {-3, "", -1, 5}}},
      {"GBK space is part of a word",
       han + gbk_space + "x",
       {{1, han + gbk_space + "x", 1, 1}, {-3, "", -1, 4}}},
      {"first token", "ab", {{1, "ab", 1, 1}, {-3, "", -1, 3}}},
      {"column after two double-byte characters",
       han + zi + "(",
       {{1, han + zi, 1, 1}, {6, "(", 1, 3}, {-3, "", -1, 4}}},
      {"tab counts once", "\tx", {{1, "x", 1, 2}, {-3, "", -1, 3}}},
      {"CR LF line end", "a\r\nb", {{1, "a", 1, 1}, {1, "b", 2, 1}, {-3, "", -1, 2}}},
      {"decimal with f", "1.5f", {{3, "1.5", 1, 1}, {-3, "", -1, 5}}},
      {"decimal then word fx", "1.5fx", {{3, "1.5", 1, 1}, {1, "fx", 1, 4}, {-3, "", -1, 6}}},
      {"decimal f before semicolon", "2.0f;", {{3, "2.0", 1, 1}, {12, ";", 1, 5}, {-3, "", -1, 6}}},
      {"two dots", "1.2.3", {{3, "1.2", 1, 1}, {9, ".", 1, 4}, {2, "3", 1, 5}, {-3, "", -1, 6}}},
      {"integer then word", "12ab", {{2, "12", 1, 1}, {1, "ab", 1, 3}, {-3, "", -1, 5}}},
      {"integer f is a word after it", "3f", {{2, "3", 1, 1}, {1, "f", 1, 2}, {-3, "", -1, 3}}},
      {"operators inside a word", "a==1", {{1, "a==1", 1, 1}, {-3, "", -1, 5}}},
      {"operators between spaces",
       "a == 1",
       {{1, "a", 1, 1}, {1, "==", 1, 3}, {2, "1", 1, 6}, {-3, "", -1, 7}}},
      {"punctuation",
       "(),;[]{}-",
       {{6, "(", 1, 1},
        {7, ")", 1, 2},
        {8, ",", 1, 3},
        {12, ";", 1, 4},
        {13, "[", 1, 5},
        {14, "]", 1, 6},
        {15, "{", 1, 7},
        {16, "}", 1, 8},
        {18, "-", 1, 9},
        {-3, "", -1, 10}}},
      {"keywords are words",
       "if(x)",
       {{1, "if", 1, 1}, {6, "(", 1, 3}, {1, "x", 1, 4}, {7, ")", 1, 5}, {-3, "", -1, 6}}},
      {"string ends at the line end",
       "'ab\ncd",
       {{5, "ab", 1, 1}, {1, "cd", 2, 1}, {-3, "", -1, 3}}},
      {"unterminated string at the end", "\"ab", {{4, "ab", 1, 1}, {-3, "", -1, 4}}},
      {"other quote inside a string", "'a\"b'", {{5, "a\"b", 1, 1}, {-3, "", -1, 6}}},
      {"empty text", "", {{-3, "", -1, 1}}},
      {"only white space", " \t\r\n", {{-3, "", -1, 1}}},
      // The ends of the text, where a reader could run past it or stand still.
      {"line comment at the very end", "x//", {{1, "x", 1, 1}, {-3, "", -1, 4}}},
      {"block comment opener at the very end", "x/*", {{1, "x", 1, 1}, {-3, "", -1, 4}}},
      {"number signs at the very end", "x ##", {{1, "x", 1, 1}, {-3, "", -1, 5}}},
      {"number signs inside a word", "x##", {{1, "x##", 1, 1}, {-3, "", -1, 4}}},
      {"dot line at the very end", "x\n.", {{1, "x", 1, 1}, {-3, "", -1, 2}}},
      {"lone slash between words",
       "a/b",
       {{1, "a", 1, 1}, {1, "/", 1, 2}, {1, "b", 1, 3}, {-3, "", -1, 4}}},
      {"lone slash at the end", "a /", {{1, "a", 1, 1}, {1, "/", 1, 3}, {-3, "", -1, 4}}},
      {"trailing lead byte", "a\xBA", {{1, "a\xBA", 1, 1}, {-3, "", -1, 3}}},
      {"lone lead byte", "\xBA", {{1, "\xBA", 1, 1}, {-3, "", -1, 2}}},
      {"lead byte ending a string", "'a\xBA", {{5, "a\xBA", 1, 1}, {-3, "", -1, 4}}},
      {"backslash ending the text in a string", "'ab\\", {{5, "ab\\", 1, 1}, {-3, "", -1, 5}}},
      {"lead byte ending a line comment", "x//\xBA", {{1, "x", 1, 1}, {-3, "", -1, 5}}},
      {"lead byte ending a block comment", "x/*\xBA", {{1, "x", 1, 1}, {-3, "", -1, 5}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokenize(c.text), c.tokens) << c.name;
  }
}

// The block comment between a and b takes columns 3 to 9, so b is at 11. After the put-back the
// comment is skipped a second time, and the column must come out the same, not counted on from
// where the first read ended.
TEST(ScenarioTokenizer, PutBackReturnsBeforeTheSkippedComment) {
  const std::string text = "a /* c */ b c";
  CTokenAnalyser analyser(text.data(), text.data() + text.size());
  EXPECT_EQ(analyser.GetToken().text, "a");
  const CToken b = analyser.GetToken();
  EXPECT_EQ(b.text, "b");
  EXPECT_EQ(b.column, 11);
  analyser.PutBack();
  const CToken again = analyser.GetToken();
  EXPECT_EQ(again.text, "b");
  EXPECT_EQ(again.column, 11);
  EXPECT_EQ(analyser.GetToken().text, "c");
}

// Saved positions form a stack: each restore goes back to the latest one and removes it. The two
// saves are undone in reverse order, first to c and then to b.
TEST(ScenarioTokenizer, SavedPositionsNest) {
  const std::string text = "a b c d";
  CTokenAnalyser analyser(text.data(), text.data() + text.size());
  analyser.RestorePosition();  // an empty stack: nothing happens
  EXPECT_EQ(analyser.GetToken().text, "a");
  analyser.SavePosition();  // before b
  EXPECT_EQ(analyser.GetToken().text, "b");
  analyser.SavePosition();  // before c
  EXPECT_EQ(analyser.GetToken().text, "c");
  analyser.RestorePosition();
  EXPECT_EQ(analyser.GetToken().text, "c");
  analyser.RestorePosition();
  EXPECT_EQ(analyser.GetToken().text, "b");
  // Were the last position still on the stack, b would be read a third time; instead reading goes
  // on with c.
  analyser.RestorePosition();  // empty again
  EXPECT_EQ(analyser.GetToken().text, "c");
}

// The text mixes double-byte words, a quoted string and an indented second line. The two
// characters of the first word take columns 1 and 2, so a is at 4, and "b" with its quotes takes 9
// to 11, which puts the parenthesis at 12.
TEST(ScenarioTokenizer, GoingBackGivesTheSamePositions) {
  // Columns after a restore, after a put-back in the middle of a line and on the next line are
  // those of the first pass.
  const std::string text = Gbk("汉字 a(1, \"b\")\n  字 x.y\n");
  CTokenAnalyser analyser(text.data(), text.data() + text.size());
  analyser.SavePosition();
  std::vector<Tok> first;
  for (CToken t = analyser.GetToken(); t.type != kTokenEnd; t = analyser.GetToken()) {
    first.push_back({t.type, t.text, t.line, t.column});
  }
  const std::vector<Tok> expected = {{1, Gbk("汉字"), 1, 1}, {1, "a", 1, 4},       {6, "(", 1, 5},
                                     {2, "1", 1, 6},         {8, ",", 1, 7},       {4, "b", 1, 9},
                                     {7, ")", 1, 12},        {1, Gbk("字"), 2, 3}, {1, "x", 2, 5},
                                     {9, ".", 2, 6},         {1, "y", 2, 7}};
  EXPECT_EQ(first, expected);
  analyser.RestorePosition();
  std::vector<Tok> again;
  for (size_t i = 0; i < expected.size(); ++i) {
    CToken t = analyser.GetToken();
    // Puts back the tokens at 1, 4, 7 and 10: two in the middle of the first line, the first one
    // of the second line, where going back crosses the line end, and the last one of the text.
    if (i % 3 == 1) {
      analyser.PutBack();
      t = analyser.GetToken();
    }
    again.push_back({t.type, t.text, t.line, t.column});
  }
  EXPECT_EQ(again, expected);
}

TEST(ScenarioTokenizer, LinesStayRightOverLongJumpsForwardAndBack) {
  // Each word names its own line and column. Between them: blank lines, CR LF ends, a block
  // comment over many lines, a line comment, and runs of lines longer than a few at once.
  std::string text;
  std::vector<Tok> expected;
  int32_t line = 1;
  // Adds line ends and counts them as lines; CR LF counts once, as it is passed as a single end.
  auto new_lines = [&](int count, const char* end) {
    for (int i = 0; i < count; ++i) text += end;
    line += count;
  };
  // Indents with spaces and so is right only when the text stands at the start of a line.
  auto word_at = [&](int32_t column) {
    text += std::string(size_t(column - 1), ' ');
    const std::string word = "L" + std::to_string(line) + "C" + std::to_string(column);
    text += word;
    expected.push_back({kTokenWord, word, line, column});
  };
  for (int round = 0; round < 3; ++round) {
    word_at(1);
    new_lines(1, "\n");
    word_at(4);
    new_lines(2, "\r\n");
    word_at(2);
    text += " /* a comment";
    new_lines(25, "\n");
    text += " ends */ ";
    const std::string before = text.substr(text.rfind('\n') + 1);
    const std::string word = "L" + std::to_string(line) + "C" + std::to_string(before.size() + 1);
    text += word;
    expected.push_back({kTokenWord, word, line, int32_t(before.size() + 1)});
    new_lines(1, "\n");
    text += "// a line comment";
    new_lines(12, "\n");
    word_at(3);
    new_lines(1, "\n");
  }
  CTokenAnalyser analyser(text.data(), text.data() + text.size());
  // Reads exactly the number asked for without looking for the end; should the text run out early,
  // end tokens fill the list and the comparison fails.
  auto read = [&analyser](size_t count) {
    std::vector<Tok> out;
    for (size_t i = 0; i < count; ++i) {
      const CToken t = analyser.GetToken();
      out.push_back({t.type, t.text, t.line, t.column});
    }
    return out;
  };
  analyser.SavePosition();
  EXPECT_EQ(read(expected.size()), expected);
  // Back over the whole text, then back from the end to the middle of the second round.
  analyser.RestorePosition();
  // A round has five words, so seven reads stop after the second word of the second round, L44C4.
  // The saved point thus lies before a comment over 25 lines, and the restore from the end has to
  // jump back across more than one round.
  EXPECT_EQ(read(7), std::vector<Tok>(expected.begin(), expected.begin() + 7));
  analyser.SavePosition();
  EXPECT_EQ(read(expected.size() - 7), std::vector<Tok>(expected.begin() + 7, expected.end()));
  // Reads on past the last word, so that the following restore starts from the end of the text.
  EXPECT_EQ(analyser.GetToken().line, -1);
  analyser.RestorePosition();
  EXPECT_EQ(read(expected.size() - 7), std::vector<Tok>(expected.begin() + 7, expected.end()));
}

// Reading on after the end is allowed and goes on giving the end token, so a caller that looks
// ahead needs no check of its own.
TEST(ScenarioTokenizer, EndTokenRepeatsWithoutMoving) {
  const std::string text = "x";
  CTokenAnalyser analyser(text.data(), text.data() + text.size());
  EXPECT_EQ(analyser.GetToken().text, "x");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(analyser.GetToken().type, kTokenEnd);
}

}  // namespace
}  // namespace advengine
