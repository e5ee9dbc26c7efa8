// EX numerals and constant expressions: reading number text, the arithmetic (wrapping, division
// by zero), and whole expressions evaluated in values of a text, with their results, kinds and
// failure messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data/ex_file_reader.h"
#include "data/ex_text_numeral.h"
#include "foundation/engine_text.h"
#include "foundation/strings.h"

namespace exfile {
namespace {

// Kind 0 marks refused text, 1 an integer and 2 a float, and both values are checked for each row.
// Unsigned integer text is taken up to 4294967295 and wraps into 32 bits, so 4294967295 reads as
// -1 and its float is -1.0 too. With a minus sign the limit is -2147483648. Exponents such as 1e5
// are refused.
TEST(EXTextNumeral, ReadingNumberText) {
  const struct {
    const char* text;
    int32_t kind;
    int32_t i;
    float f;
  } cases[] = {
      {"12", 1, 12, 12.0f},
      {"-7", 1, -7, -7.0f},
      {"+7", 1, 7, 7.0f},
      {"007", 1, 7, 7.0f},
      {"2147483647", 1, 2147483647, 2147483647.0f},
      {"2147483648", 1, std::numeric_limits<int32_t>::min(), -2147483648.0f},
      {"-2147483648", 1, std::numeric_limits<int32_t>::min(), -2147483648.0f},
      {"4294967295", 1, -1, -1.0f},
      {"4294967296", 0, 0, 0.0f},
      {"-2147483649", 0, 0, 0.0f},
      {"99999999999999999999999", 0, 0, 0.0f},
      {"1.5", 2, 1, 1.5f},
      {"-2.75", 2, -2, -2.75f},
      {"1.", 2, 1, 1.0f},
      {".5", 2, 0, 0.5f},
      {".", 0, 0, 0.0f},
      {"", 0, 0, 0.0f},
      {"-", 0, 0, 0.0f},
      {"1.2.3", 0, 0, 0.0f},
      {"1e5", 0, 0, 0.0f},
      {"5000000000.0", 2, 2147483647, 5e9f},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    // A new numeral for each row keeps an earlier result from leaking in, so the zeros in the
    // refused rows are what a failed read leaves behind.
    CNumeral n;
    EXPECT_EQ(n.SetFromText(text), c.kind != 0) << text;
    EXPECT_EQ(n.kind, c.kind) << text;
    EXPECT_EQ(n.intValue, c.i) << text;
    EXPECT_EQ(n.floatValue, c.f) << text;
  }
  // A float text beyond single precision is no number rather than infinity.
  CNumeral huge;
  // Fifty nines are about 1e50, far above the largest float of about 3.4e38.
  EXPECT_FALSE(huge.SetFromText(std::string(50, '9') + ".0"));
  EXPECT_EQ(huge.kind, 0);
  // These checks look at the form only: an empty text and a lone sign pass here, yet SetFromText
  // refuses both in the rows above. A true result does not prove that the text holds a number.
  EXPECT_TRUE(CNumeral::IsIntegerText("") && CNumeral::IsIntegerText("-"));
  EXPECT_TRUE(CNumeral::IsFloatText(".") && !CNumeral::IsFloatText("1..") &&
              !CNumeral::IsFloatText("+"));
}

TEST(EXTextNumeral, ArithmeticWrapsAndRefusesDivisionByZero) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    uint32_t op;
    CNumeral a, b;
    bool ok;
    int32_t kind;
    int32_t i;
    float f;
  } cases[] = {
      {TOKEN_SLASH, CNumeral::Int(kMin), CNumeral::Int(-1), true, 1, kMin, float(kMin)},
      {TOKEN_PERCENT, CNumeral::Int(kMin), CNumeral::Int(-1), true, 1, 0, 0.0f},
      {TOKEN_PLUS, CNumeral::Int(kMax), CNumeral::Int(1), true, 1, kMin, float(kMin)},
      {TOKEN_MINUS, CNumeral::Int(kMin), CNumeral::Int(1), true, 1, kMax, float(kMax)},
      {TOKEN_ASTERISK, CNumeral::Int(65536), CNumeral::Int(65536), true, 1, 0, 0.0f},
      {TOKEN_LSHIFT, CNumeral::Int(1), CNumeral::Int(31), true, 1, kMin, float(kMin)},
      {TOKEN_LSHIFT, CNumeral::Int(1), CNumeral::Int(33), true, 1, 2, 2.0f},
      {TOKEN_RSHIFT, CNumeral::Int(-8), CNumeral::Int(1), true, 1, -4, -4.0f},
      {TOKEN_SLASH, CNumeral::Int(1), CNumeral::Int(0), false, 0, 0, 0.0f},
      {TOKEN_PERCENT, CNumeral::Int(1), CNumeral::Int(0), false, 0, 0, 0.0f},
      {TOKEN_SLASH, CNumeral::Float(1.0f), CNumeral::Float(0.0f), false, 0, 0, 0.0f},
      {TOKEN_SLASH, CNumeral::Int(1), CNumeral::Float(0.5f), true, 2, 2, 2.0f},
      {TOKEN_PERCENT, CNumeral::Float(7.5f), CNumeral::Int(2), true, 1, 1, 1.0f},
      {TOKEN_ASTERISK, CNumeral::Float(3e38f), CNumeral::Float(10.0f), true, 2, kMax,
       std::numeric_limits<float>::infinity()},
      {TOKEN_COMMA, CNumeral::Int(1), CNumeral::Int(1), false, 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    CNumeral out;
    EXPECT_EQ(CNumeral::Apply(c.op, c.a, c.b, out), c.ok)
        << TokenKindName(c.op) << " " << c.a.intValue;
    // The zeros in refused rows are fillers; what Apply leaves in the output after a failure is
    // not pinned down.
    if (!c.ok) continue;
    EXPECT_EQ(out.kind, c.kind) << TokenKindName(c.op);
    EXPECT_EQ(out.intValue, c.i) << TokenKindName(c.op) << " " << c.a.intValue;
    EXPECT_EQ(out.floatValue, c.f) << TokenKindName(c.op);
  }
  // NaN becomes 0, values out of range stop at the nearest int32 limit, and fractions are cut
  // toward zero. The infinite product above gets kMax as its integer by the same rule.
  EXPECT_EQ(TruncateToInt(std::nanf("")), 0);
  EXPECT_EQ(TruncateToInt(-1e20f), kMin);
  EXPECT_EQ(TruncateToInt(-2.9f), -2);
}

// Evaluates "v = <expression>" through a text load and a reader.
struct Evaluated {
  bool ok;
  int32_t kind;
  int32_t i;
  float f;
  std::string log;  // UTF-8
};

// The getters run even after a failed load, and the tests rely on kind 0 coming back for "v" then.
Evaluated Evaluate(const std::string& expression) {
  auto* reader = new CEXReader;
  const std::string text = "v = " + expression;
  Evaluated e{};
  e.ok = reader->LoadTextMemory(text.data(), text.size());
  e.kind = reader->GetType("v");
  e.i = reader->GetInt("v");
  e.f = reader->GetFloat("v");
  // The log has to be taken before Release gives up the reader, and it is converted because the
  // expected messages are UTF-8 literals.
  e.log = common::TextToUtf8(reader->GetAnalyser().TakeLog());
  reader->Release();
  return e;
}

// Pins precedence as well as values: 3 ^ 5 & 6 is 3 ^ 4 = 7. A cast binds before a leading sign,
// so -int 3.7 is -(3). Decibels become a factor, 10^(dB * 0.05), about 0.501 for -6; 3 db is held
// at 1 and -100 db gives exactly 0.
TEST(EXTextExpression, ResultsAndKinds) {
  const struct {
    const char* text;
    int32_t kind;
    double value;
  } cases[] = {
      {"(1 + 2 * 3)", 1, 7},
      {"(2 - 3 - 4)", 1, -5},
      {"(7 / 2)", 1, 3},
      {"(7.0 / 2)", 2, 3.5},
      {"(-7 / 2)", 1, -3},
      {"(-7 % 3)", 1, -1},
      {"(-3 * 2)", 1, -6},
      {"(+3 * 2)", 1, 6},
      {"(~0)", 1, -1},
      {"(1 << 4 | 1)", 1, 17},
      {"(3 ^ 5 & 6)", 1, 7},
      {"(-8 >> 1)", 1, -4},
      {"(int 3.7 + 1)", 1, 4},
      {"(float 7 / 2)", 2, 3.5},
      {"((1 + 2) * (3 + 4))", 1, 21},
      {"(1 < 2)", 0, 0},  // a single '<' is dropped: two numbers remain
      {"(-2147483648 / -1)", 1, -2147483648.0},
      {"(2147483647 + 1)", 1, -2147483648.0},
      {"(65536 * 65536)", 1, 0},
      {"(1 << 35)", 1, 8},
      {"-int 3.7", 1, -3},
      {"int -3.7", 0, 0},  // a sign after the cast is no value start
      {"1.5", 2, 1.5},
      {"3", 1, 3},
      {"-6 db", 2, std::pow(10.0f, -6 * 0.05f)},
      {"3 db", 2, 1},
      {"-100 db", 2, 0},
      {"float 2", 2, 2},
  };
  for (const auto& c : cases) {
    const Evaluated e = Evaluate(c.text);
    EXPECT_EQ(e.ok, c.kind != 0) << c.text << ": " << e.log;
    EXPECT_EQ(e.kind, c.kind) << c.text;
    if (c.kind == 1) {
      // A double holds every int32 exactly, so the cast back loses nothing.
      EXPECT_EQ(e.i, int32_t(c.value)) << c.text;
    } else if (c.kind == 2) {
      // Allows a few units of rounding, since the decibel rows go through a power function.
      EXPECT_FLOAT_EQ(e.f, float(c.value)) << c.text;
    }
  }
}

TEST(EXTextExpression, FailuresWithTheirMessages) {
  // Follows the specific message in every row, because the failed value also fails the definition
  // of v.
  const std::string fail =
      "定義の解析に失敗しました　【Line：1】【Name：v】【Type：TOKEN_DATANAME】\n";
  const struct {
    const char* text;
    // Only the first message; the two lines common to all rows are appended in the loop. A failed
    // calculation names the closing parenthesis, an unbalanced one the opening parenthesis.
    std::string log;
  } cases[] = {
      {"(1 / 0)", "式の計算に失敗しました　【Line：1】【Name：)】【Type：TOKEN_BLOCK_DEFINE_E】\n"},
      {"(1 % 0)", "式の計算に失敗しました　【Line：1】【Name：)】【Type：TOKEN_BLOCK_DEFINE_E】\n"},
      {"(1.5 / (2 - 2))",
       "式の計算に失敗しました　【Line：1】【Name：)】【Type：TOKEN_BLOCK_DEFINE_E】\n"},
      {"(5 % 0.5)",
       "式の計算に失敗しました　【Line：1】【Name：)】【Type：TOKEN_BLOCK_DEFINE_E】\n"},
      {"(a + 1)", "式の計算に失敗しました　【Line：1】【Name：)】【Type：TOKEN_BLOCK_DEFINE_E】\n"},
      {"(1 +)", "式の計算に失敗しました　【Line：1】【Name：)】【Type：TOKEN_BLOCK_DEFINE_E】\n"},
      {"()", "式の計算に失敗しました　【Line：1】【Name：)】【Type：TOKEN_BLOCK_DEFINE_E】\n"},
      {"(1 + (2)",
       "式の構文が正しくありません　【Line：1】【Name：(】【Type：TOKEN_BLOCK_DEFINE_S】\n"},
      {"4294967296",
       "【int】【float】への型変換が行えませんでした　【Line：1】【Name：4294967296】【Type：TOKEN_"
       "NUMERAL】\n"},
      {"-", "符号のみは定義できません\n"},
      {"int", "型のみは定義できません　【Line：1】【Name：int】【Type：TOKEN_DATATYPE】\n"},
      {"string 1",
       "【string】【key】への明示的型変換は行えません　【Line：1】【Name：string】【Type：TOKEN_"
       "DATATYPE】\n"},
      {"int ,", "定義の右辺が不正です　【Line：1】【Name：,】【Type：TOKEN_COMMA】\n"},
  };
  for (const auto& c : cases) {
    const Evaluated e = Evaluate(c.text);
    EXPECT_FALSE(e.ok) << c.text;
    // Compares the whole log, so an extra, missing or reordered message fails the row.
    EXPECT_EQ(e.log, c.log + fail + "外部定義ファイル【バイナリ】の解析に失敗しました。\n")
        << c.text;
  }
}

}  // namespace
}  // namespace exfile
