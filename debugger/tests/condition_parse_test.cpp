// The condition parser: literals in each base, character and string literals, names and
// keywords, operator reading and priorities, nested parts, the depth and length bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "debugger/condition.h"
#include "debugger/condition_tokens.h"
#include "debugger/tests/condition_test_support.h"

namespace xvanalysis {
namespace {

using conditiontest::Aggregate;
using conditiontest::ConditionText;
using conditiontest::NamedValues;
using conditiontest::Typed;

// The values the rows below name: ints a (0) to e, an int array arr, a struct s with members.
NamedValues& Values() {
  static NamedValues values({
      {"a", Typed(10, 1)},
      {"b", Typed(10, 0)},
      {"c", Typed(10, 0)},
      {"d", Typed(10, 5)},
      {"e", Typed(10, 7)},
      {"f", Typed(11, 0, 2.5f)},
      {"True", Typed(10, 99)},
      {"a!", Typed(10, 3)},
      {"x", Typed(10, 1)},
      {"arr", Aggregate(14, {Typed(10, 10), Typed(10, 11), Typed(10, 12)})},
      {"s", Aggregate(13, {conditiontest::Named("m", Aggregate(14, {Typed(10, 4), Typed(10, 6)})),
                           conditiontest::Named("n", Typed(10, 8))})},
  });
  return values;
}

std::string Outcome(const std::string& text) {
  return ConditionText(text, &Values());
}

TEST(ConditionParser, AcceptedAndRefusedTexts) {
  struct Case {
    std::string text;
    std::string result;
  } cases[] = {
      // Blank texts parse to no tree.
      {"", "<no tree>"},
      {" \t\r\n", "<no tree>"},
      // Decimal, hexadecimal, binary: prefixes count with four characters left.
      {"42", "42"},
      {"0x1F", "31"},
      {"0X1f", "31"},
      {"0xffffffff", "-1"},
      {"0x1F+1", "32"},
      {"0b101", "5"},
      {"0b+1", "1"},
      {"0b11111111111111111111111111111111", "-1"},
      {"0xZ1", "<parse error>"},
      {"0x+1", "<parse error>"},
      {"0b12", "<parse error>"},
      {"0B11", "<parse error>"},
      {"0x1", "<parse error>"},
      {"0b1", "<parse error>"},
      {"4294967297", "1"},
      {"2147483648", "-2147483648"},
      {"1.25", "1.250000"},
      {"1.", "1.000000"},
      {"0.5+1", "1.500000"},
      {"12a", "<parse error>"},
      {"1.2a", "<parse error>"},
      // Character literals.
      {"'A'", "65"},
      {"'\\n'", "10"},
      {"'\\t'", "9"},
      {"'\\''", "39"},
      {"'\\\\'", "92"},
      {"'\\'", "92"},
      {"'\\q'", "<parse error>"},
      {"'\xB0\xA1'", "45217"},
      {"'\xFF'", "255"},
      {"'A", "<parse error>"},
      {"''", "<parse error>"},
      {"'AB'", "<parse error>"},
      // String literals and escapes.
      {"\"ab\"", "ab"},
      {"\"a\\tb\"", "a\tb"},
      {"\"\\q\"", "\\q"},
      {"\"say \\\"hi\\\"\"", "say \"hi\""},
      {"\"\"", ""},
      {"\"ab\"==\"ab\"", "true"},
      {"\"abc", "<parse error>"},
      {"\"", "<parse error>"},
      // Words: keywords are case-sensitive; "!", "?" and ":" belong to names.
      {"true", "true"},
      {"false", "false"},
      {"True", "99"},
      {"a!=b", "<parse error>"},
      {"a! + 1", "4"},
      {"a != b", "true"},
      {"x==1?2:3", "<parse error>"},
      {"x == 1 ? 2 : 3", "2"},
      // Two operands or two operators in a row, empty parts.
      {"a b", "<parse error>"},
      {"a + * b", "<parse error>"},
      {"()", "<parse error>"},
      {"( )", "<parse error>"},
      {"(", "<parse error>"},
      {"a[]", "<parse error>"},
      {"a ? : b", "<parse error>"},
      {"a = b", "<parse error>"},
      {"a ! b", "<parse error>"},
      {"a ~ b", "<parse error>"},
      {"a @ b", "<parse error>"},
      {"(int)a", "<parse error>"},
      // Unclosed parts at the end are taken as closed there.
      {"arr[1", "11"},
      {"(1 + 2", "3"},
      {"a ? b", "<invalid>"},
      // A missing last operand parses; the node without it evaluates to an invalid result.
      {"1 +", "<invalid>"},
      {"-", "<invalid>"},
      {"int", "<invalid>"},
      {"s.", "<invalid>"},
      // Priorities and grouping.
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"10 - 4 - 3", "3"},
      {"100 / 10 / 5", "2"},
      {"1 + 2 << 1", "6"},
      {"1 < 2 == 1 < 2", "true"},
      {"6 & 3 ^ 1", "3"},
      {"1 | 2 ^ 3", "1"},
      {"0 || 1 && 0", "false"},
      {"a ? b : c ? d : e", "7"},
      {"a ? (b) : (c ? d : e)", "0"},
      {"-s.m[1]", "-6"},
      {"- -d", "5"},
      {"!!d", "true"},
      {"int float f", "2"},
      {"int f", "2"},
      {"int(f)", "2"},
      {"-arr[2] + 1", "-11"},
      {"arr[0][0]", "<invalid>"},
      {"s.n * 2", "16"},
      {"1 + (2 + (3 + (4)))", "10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(c.text), c.result) << "condition: " << c.text;
  }
}

TEST(ConditionParser, ParseReturnsTheStopIndexOrZero) {
  TokenPtr root;
  EXPECT_EQ(CTokenAnalyser::Parse(&root, "1 + 2)", ')'), 5u);
  EXPECT_NE(root, nullptr);
  root.reset();
  EXPECT_GE(CTokenAnalyser::Parse(&root, "1 + 2", ')'), 5u);
  EXPECT_NE(root, nullptr);

  // A failure leaves the out-pointer alone.
  TokenPtr kept = std::make_unique<CNullToken>();
  IToken* before = kept.get();
  EXPECT_EQ(CTokenAnalyser::Parse(&kept, "1 2", '\0'), 0u);
  EXPECT_EQ(kept.get(), before);

  // A terminator found early means the whole condition did not parse.
  CTokenAnalyser analyser;
  EXPECT_FALSE(analyser.SetText(std::string("1\0+2", 4)));
  EXPECT_EQ(analyser.GetRoot(), nullptr);
}

// The text in a buffer of exactly its size, so a read past the end is caught.
std::string ExactRun(const std::string& text) {
  std::unique_ptr<char[]> bytes(new char[text.size()]);
  std::copy(text.begin(), text.end(), bytes.get());
  return ConditionText(std::string_view(bytes.get(), text.size()), &Values());
}

TEST(ConditionParser, LeadByteAtTheEndEndsTheWord) {
  NamedValues values({{"\xB0", Typed(10, 3)}, {"\xB0\xA1", Typed(10, 4)}, {"a\xC4", Typed(10, 6)}});
  struct Case {
    std::string text;
    std::string result;
  } cases[] = {
      {"\xB0", "3"},
      {"\xB0\xA1", "4"},
      {"1 + \xB0", "4"},
      {"a\xC4", "6"},
      // A trail byte that is a delimiter character belongs to the name.
      {"\xB0+", "<invalid>"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<char[]> bytes(new char[c.text.size()]);
    std::copy(c.text.begin(), c.text.end(), bytes.get());
    EXPECT_EQ(ConditionText(std::string_view(bytes.get(), c.text.size()), &values), c.result)
        << c.text;
  }
  // A lead byte in a character literal at the end fails without reading further.
  EXPECT_EQ(ExactRun("'\xB0"), "<parse error>");
  EXPECT_EQ(ExactRun("'\xB0\xA1"), "<parse error>");
  EXPECT_EQ(ExactRun("\"\\"), "<parse error>");
  EXPECT_EQ(ExactRun("'\\"), "<parse error>");
}

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(ConditionParser, NestingDeeperThanTheLimitFails) {
  const int limit = kMaxConditionDepth;
  struct Case {
    std::string name;
    std::string (*make)(int);
    std::string atLimit;
  } cases[] = {
      {"parentheses", [](int n) { return Repeat("(", n) + "7" + Repeat(")", n); }, "7"},
      {"unclosed parentheses", [](int n) { return Repeat("(", n) + "7"; }, "7"},
      {"subscripts", [](int n) { return Repeat("arr[", n) + "0" + Repeat("]", n); }, "<invalid>"},
      {"conditionals", [](int n) { return Repeat("1 ? ", n) + "7" + Repeat(" : 0", n); }, "7"},
      {"prefixes", [](int n) { return Repeat("-", n) + "7"; }, "7"},
      {"casts", [](int n) { return Repeat("int ", n) + "7"; }, "7"},
      {"operator chain", [](int n) { return "1" + Repeat(" + 1", n); }, "257"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(c.make(limit)), c.atLimit) << c.name;
    EXPECT_EQ(Outcome(c.make(limit + 1)), "<parse error>") << c.name;
  }
  // Nesting far past the limit within the longest text a condition may have.
  const std::string deep = Repeat("(", int(kMaxConditionLength));
  EXPECT_EQ(deep.size(), kMaxConditionLength);
  EXPECT_EQ(Outcome(deep), "<parse error>");
  EXPECT_EQ(Outcome(Repeat("-", int(kMaxConditionLength) - 1) + "1"), "<parse error>");
  EXPECT_EQ(Outcome("1" + Repeat("+1", int(kMaxConditionLength) / 2)), "<parse error>");
  // The subscripts at the limit fail only in evaluation: arr[0] is 10, beyond the array.
  EXPECT_EQ(Outcome("arr[arr[0] - 10]"), "10");
}

TEST(ConditionParser, LengthIsBounded) {
  const std::string longest = "1" + Repeat(" ", int(kMaxConditionLength) - 1);
  EXPECT_EQ(Outcome(longest), "1");
  EXPECT_EQ(Outcome(longest + " "), "<parse error>");
}

TEST(ConditionParser, TreeHeightFollowsTheLinks) {
  CTokenAnalyser analyser;
  ASSERT_TRUE(analyser.SetText("1 + 2 * 3"));
  EXPECT_EQ(analyser.GetRoot()->GetHeight(), 3);
  ASSERT_TRUE(analyser.SetText("-a.b[1]"));
  // Negate over subscript over (dot over a and b) and the index.
  EXPECT_EQ(analyser.GetRoot()->GetHeight(), 4);
  ASSERT_TRUE(analyser.SetText("a ? b : c ? d : e"));
  EXPECT_EQ(analyser.GetRoot()->GetHeight(), 3);
  EXPECT_EQ(analyser.GetRoot()->GetPriority(), 150);
}

}  // namespace
}  // namespace xvanalysis

namespace xvanalysis {
namespace {

TEST(ConditionParser, DelimitersAreExactlyTheListedCharacters) {
  const std::string listed = " \t\r\n()[]<>{}.,;*+-/%&|~^=";
  for (int c = 0; c < 256; ++c) {
    const bool expected = c != 0 && listed.find(char(c)) != std::string::npos;
    EXPECT_EQ(CTokenAnalyser::IsDelimiter(char(c)), expected) << c;
  }
}

}  // namespace
}  // namespace xvanalysis
