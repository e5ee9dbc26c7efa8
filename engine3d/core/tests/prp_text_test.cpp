// The 3D tokenizer and the PRP grammar: token kinds and edges, values, and the engine's messages.
#include <gtest/gtest.h>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/prp_data.h"
#include "engine3d/core/resources/token_file.h"
#include "tests/support/notice_capture.h"

namespace {

using teskengine::CPRPData;
using teskengine::CPRPValue;
using teskengine::CTokenFile;

// Every token of the text as "kind:text", ending with the kind that stopped it ("end" or
// "error").
std::string Tokens(const std::string& text) {
  CTokenFile tokens(text.data(), text.size());
  std::string out;
  for (;;) {
    std::string token = "<unset>";
    int32_t kind = -1;
    if (!tokens.GetToken(token, kind)) {
      EXPECT_EQ(token, "<unset>") << "a failed read leaves the text alone";
      return out + (kind == CTokenFile::kEnd ? "end" : kind == CTokenFile::kError ? "error" : "?");
    }
    out += std::to_string(kind) + ":" + token + " ";
  }
}

TEST(TokenFile, Kinds) {
  struct Case {
    std::string text, tokens;
  } cases[] = {
      {"", "end"},
      {"  \t\r\n\x7f", "end"},
      {"abc Ab9 x1y", "4:abc 4:Ab9 4:x1y end"},
      {"12 -3 1.5 -0.25 5. -", "2:12 2:-3 3:1.5 3:-0.25 3:5. 2:- end"},
      {"1.2.3", "3:1.2 error"},
      {"\"a b\" \"\"", "5:a b 5: end"},
      {"\"open", "error"},
      {"( ) * + , / = [ ] { }", "6:( 6:) 6:* 6:+ 6:, 6:/ 6:= 6:[ 6:] 6:{ 6:} end"},
      {"a // note\nb", "4:a 4:b end"},
      {"a // note without a line feed", "4:a end"},
      {"a ; note\nb", "4:a 4:b end"},
      {"a ; note without a line feed", "4:a error"},
      {"mesh_1", "4:mesh error"},
      {"#", "error"},
      {".5", "error"},
      // A double-byte character is an identifier character; its trail byte is never a quote,
      // a line feed or a delimiter.
      {"\x82\xa0x", "4:\x82\xa0x end"},
      {"\"\x82\"\"", "5:\x82\" end"},
      {"// \x82\nb", "end"},
      {"\x81(", "4:\x81( end"},
      // A lead byte as the last byte of the text, in a word, a string or a comment.
      {"ab\x82", "error"},
      {"\"ab\x82", "error"},
      {"// ab\x82", "error"},
      {"\x82", "error"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(TokenFile, TokenLengthLimit) {
  const std::string longest(CTokenFile::kMaxTokenBytes, 'a');
  EXPECT_EQ(Tokens(longest), "4:" + longest + " end");
  EXPECT_EQ(Tokens(longest + "a"), "error");
  EXPECT_EQ(Tokens("\"" + longest + "\""), "5:" + longest + " end");
  EXPECT_EQ(Tokens("\"" + longest + "a\""), "error");
  EXPECT_EQ(Tokens(std::string(20000, '7')), "error");
}

TEST(TokenFile, ReadStringRewindsAndTheNumberReaders) {
  const std::string text = "  { 7 ; c\n 2.5 x -";
  CTokenFile tokens(text.data(), text.size());
  EXPECT_FALSE(tokens.ReadString("}"));
  EXPECT_EQ(tokens.current, text.data());  // back before the white space and the "{"
  EXPECT_TRUE(tokens.ReadString("{"));
  float f = 0;
  EXPECT_TRUE(tokens.ReadFloat(f));  // an integer token as a real
  EXPECT_EQ(f, 7.0f);
  int32_t i = 0;
  EXPECT_FALSE(tokens.ReadInt(i));       // 2.5 is no integer, and it stays consumed
  EXPECT_FALSE(tokens.ReadFloat(f));     // nor is x
  EXPECT_FALSE(tokens.ReadInt(i));       // a lone "-" converts to nothing
  EXPECT_FALSE(tokens.ReadString("x"));  // the end: position stays
  EXPECT_EQ(tokens.current, text.data() + text.size());

  const std::string numbers = "-2147483648 2147483648 2.5";
  CTokenFile n(numbers.data(), numbers.size());
  EXPECT_TRUE(n.ReadInt(i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_FALSE(n.ReadInt(i));  // does not fit 32 bits
  EXPECT_TRUE(n.ReadFloat(f));
  EXPECT_EQ(f, 2.5f);
}

class PRPText : public testing::Test {
 protected:
  void SetUp() override {
    teskengine::SetErrorLogMainThread();
    teskengine::SetShowErrorsAtOnce(true);
  }
  void TearDown() override { teskengine::ResetErrorLogMainThread(); }

  // Parses the text; the notices it showed, decoded.
  std::vector<std::string> Parse(const std::string& text, bool expected) {
    testsupport::NoticeCapture capture;
    EXPECT_EQ(data.Parse(text.data(), text.size()), expected) << text;
    std::vector<std::string> shown;
    for (const std::string& n : capture.Notices())
      shown.push_back(testsupport::DecodeNoticeText(n));
    return shown;
  }

  CPRPData data;
};

TEST_F(PRPText, Values) {
  EXPECT_TRUE(
      Parse("A = 1\nB=1.5 C = -2 // note\nD = (1, 2.0, foo, \"bar\")\nA = x", true).empty());
  ASSERT_EQ(data.defines.size(), 5u);
  EXPECT_EQ(data.defines[0].name, "A");
  ASSERT_EQ(data.defines[0].values.size(), 1u);
  EXPECT_EQ(data.defines[0].values[0].type, CPRPValue::kInteger);
  EXPECT_EQ(data.defines[0].values[0].integer, 1);
  EXPECT_EQ(data.defines[1].values[0].type, CPRPValue::kReal);
  EXPECT_EQ(data.defines[1].values[0].real, 1.5f);
  EXPECT_EQ(data.defines[2].values[0].integer, -2);
  const auto& list = data.defines[3].values;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].type, CPRPValue::kInteger);
  EXPECT_EQ(list[1].type, CPRPValue::kReal);
  EXPECT_EQ(list[1].real, 2.0f);
  EXPECT_EQ(list[2].type, CPRPValue::kIdentifier);
  EXPECT_EQ(list[2].identifier, "foo");
  EXPECT_EQ(list[3].type, CPRPValue::kString);
  EXPECT_EQ(list[3].string, "bar");
  EXPECT_TRUE(list[0].GetBool());
  EXPECT_TRUE(list[1].GetBool());
  EXPECT_FALSE(list[2].GetBool());
  EXPECT_FALSE(list[3].GetBool());
  EXPECT_EQ(data.defines[4].name, "A");  // names may repeat
  // Parsing again replaces the list.
  EXPECT_TRUE(Parse("", true).empty());
  EXPECT_TRUE(data.defines.empty());
}

TEST_F(PRPText, ErrorsAndTheirMessages) {
  const std::string valueFailed = "PRP定義データ取得に失敗しました";
  struct Case {
    std::string text;
    std::vector<std::string> messages;
    size_t kept;  // definitions read before the error
  } cases[] = {
      {"A = ()", {"値リスト内のPRP値の取得に失敗しました", valueFailed}, 0},
      {"A = 1 B = (1,)", {"値リスト内のPRP値の取得に失敗しました", valueFailed}, 1},
      {"A = (1 2)", {"値リスト内のPRP値の後に【 , 】がありませんでした", valueFailed}, 0},
      {"A = (1", {"値リスト内のPRP値の後に【 , 】がありませんでした", valueFailed}, 0},
      {"A = ", {"PRP値の取得に失敗しました", valueFailed}, 0},
      {"A = {", {"PRP値の取得に失敗しました", valueFailed}, 0},
      {"A 5", {"PRP識別子の後に【 = 】がありません"}, 0},
      {"A", {"PRP識別子の後に【 = 】がありません"}, 0},
      {"5 = 1", {"PRP識別子として取り扱えない文字列が現れました\n【 5 】"}, 0},
      {"\"s\" = 1", {"PRP識別子として取り扱えない文字列が現れました\n【 s 】"}, 0},
      {"mesh_1 = 1", {"PRP識別子の後に【 = 】がありません"}, 0},
      {"A = 1 _", {"PRP識別子の取得に失敗しました"}, 1},
      {"A = 1 ; comment at the end", {"PRP識別子の取得に失敗しました"}, 1},
      {"A = -", {"PRP値の取得に失敗しました", valueFailed}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.text, false), c.messages) << c.text;
    EXPECT_EQ(data.defines.size(), c.kept) << c.text;
  }
  EXPECT_TRUE(Parse("A = 1 // comment at the end", true).empty());
}

}  // namespace
