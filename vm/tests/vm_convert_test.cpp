// The conversions between numbers and string pages, run as assembled programs: I_STRING, FTOS,
// STOI and STOF, including full-width digits (GBK and Shift-JIS), signs, precisions the format
// must bound, and numbers too large for their type.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/engine_text.h"
#include "vm/tests/vm_ops_run.h"

namespace {

using scriptasm::FunctionBuilder;
using scriptasm::Program;
using vmops::Body;
using vmops::G;
using vmops::OpsRun;

// Wraps a body in a main that sets "after" to 1 once the body is done, so a test can tell a
// finished run (1) from a script that stopped inside the body (0). The body must clean up its own
// stack words.
Program ConvertProgram(const Body& body) {
  Program p;
  p.Global("r", scriptasm::kTypeInt);
  p.Global("x", scriptasm::kTypeFloat);
  p.Global("s", scriptasm::kTypeString);
  p.Global("after", scriptasm::kTypeInt);
  auto& f = p.Function("main", scriptasm::kTypeVoid);
  body(f);
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  // Halt here, so the heap is seen as main left it (RETURN would give the globals up).
  vmops::StopHere(f);
  f.Emit("RETURN");
  return p;
}

struct TextCase {
  const char* label;
  Body body;  // leaves a new string
  std::string expected;
};

TEST(StringConversions, NumbersBecomeText) {
  // The value goes on the stack first and the precision on top of it, which is the order FTOS
  // expects.
  const auto ftos = [](float value, int32_t precision) -> Body {
    return
        [=](FunctionBuilder& f) { f.Emit("F_PUSH", value).Emit("PUSH", precision).Emit("FTOS"); };
  };
  const auto i_string = [](int32_t value) -> Body {
    return [=](FunctionBuilder& f) { f.Emit("PUSH", value).Emit("I_STRING"); };
  };
  // Both rounding cases are exact ties in binary: 2.5 goes to the even 2, and -0.75 with one
  // decimal goes to the even 8, giving -0.8. FLT_MAX is the longest text here: 39 digits, the
  // period and 32 decimals make 72 characters.
  const std::vector<TextCase> cases = {
      {"I_STRING smallest int", i_string(INT32_MIN), "-2147483648"},
      {"I_STRING zero", i_string(0), "0"},
      {"I_STRING positive", i_string(4711), "4711"},
      {"FTOS default precision", ftos(1.5f, -1), "1.500000"},
      {"FTOS two decimals", ftos(1.5f, 2), "1.50"},
      {"FTOS no decimals rounds half to even", ftos(2.5f, 0), "2"},
      {"FTOS negative", ftos(-0.75f, 1), "-0.8"},
      {"FTOS another negative precision is the default", ftos(0.5f, -7), "0.500000"},
      {"FTOS huge precision is capped at 32 decimals", ftos(1.5f, 100000),
       "1." + std::string("5") + std::string(31, '0')},
      {"FTOS largest float with the most decimals", ftos(FLT_MAX, INT32_MAX),
       "340282346638528859811704183484516925440." + std::string(32, '0')},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(ConvertProgram([&](FunctionBuilder& f) {
      // The string page number held by "s" has to lie below the new string, so it is pushed before
      // the case's body runs; S_ASSIGN then finds target and source in that order.
      f.PushGlobal("s").Emit("REF");
      c.body(f);
      f.Emit("S_ASSIGN").Emit("S_POP");
    }));
    EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
    EXPECT_EQ(run.Text("s"), c.expected);
    EXPECT_EQ(run.Int("after"), 1);
    // The page that remains is the one "s" owns. A count of 2 would mean that the converted string
    // outlived S_ASSIGN and S_POP.
    EXPECT_EQ(run.LiveStringPages(), 1);
  }
}

struct IntCase {
  const char* label;
  std::string text;
  int32_t expected;
};

TEST(StringConversions, STOIReadsADecimalPrefix) {
  // Reading stops at the first character that does not fit and keeps what came before: "7．5" gives
  // 7, while a full-width space or a kanji in front gives 0 even though a digit follows. The
  // saturating cases sit on both sides of the int limits, so a wrapped result would show.
  const std::vector<IntCase> cases = {
      {"blank, digits, then other characters", " 12x", 12},
      {"leading white space of several kinds", "\t\n -34", -34},
      {"plus sign", "+7", 7},
      {"no digits", "abc", 0},
      {"sign without digits", "-", 0},
      {"empty", "", 0},
      {"full-width digits (GBK)", G("１２３"), 123},
      {"minus and full-width digits", "-" + G("４５"), -45},
      {"full-width digits (Shift-JIS)", common::TextFromUtf8Cp932("９８"), 98},
      {"full-width period stops the number", G("７．５"), 7},
      {"full-width space is not white space", G("　１"), 0},
      {"full-width digits then a letter", G("１２") + "ab", 12},
      {"a double-byte character before the digits", G("僅") + "5", 0},
      {"largest int", "2147483647", INT32_MAX},
      {"one past the largest saturates", "2147483648", INT32_MAX},
      {"far too large saturates", "99999999999999999999999", INT32_MAX},
      {"smallest int", "-2147483648", INT32_MIN},
      {"far too small saturates", "-99999999999999999999999", INT32_MIN},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(ConvertProgram([&](FunctionBuilder& f) {
      // The target slot is pushed before the text, so STOI replaces the string with its number
      // right above the reference that ASSIGN needs.
      f.PushGlobal("r").Emit("S_PUSH", c.text).Emit("STOI").Emit("ASSIGN").Emit("POP");
    }));
    EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
    EXPECT_EQ(run.Int("r"), c.expected);
    EXPECT_EQ(run.Int("after"), 1);
    EXPECT_EQ(run.LiveStringPages(), 1) << "STOI releases its string";
  }
}

struct FloatCase {
  const char* label;
  std::string text;
  float expected;
};

TEST(StringConversions, STOFReadsAFloatPrefix) {
  // 1e60 still fits a double but not a float, while 1e999 overflows the double too; both have to
  // end at FLT_MAX instead of infinity. 1e-60 lies below the smallest float above zero, so it
  // becomes 0.
  const std::vector<FloatCase> cases = {
      {"full-width three, period, five (GBK)", G("３．５"), 3.5f},
      {"full-width digits (Shift-JIS)", common::TextFromUtf8Cp932("１．２５"), 1.25f},
      {"blank, sign, exponent", " -2.25e1", -22.5f},
      {"digits then letters", "0.5kg", 0.5f},
      {"no number", "x1", 0.0f},
      {"empty", "", 0.0f},
      {"too large saturates", "1e60", FLT_MAX},
      {"too large negative saturates", "-1e60", -FLT_MAX},
      {"far beyond a double saturates", "1e999", FLT_MAX},
      {"too small becomes zero", "1e-60", 0.0f},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(ConvertProgram([&](FunctionBuilder& f) {
      f.PushGlobal("x").Emit("S_PUSH", c.text).Emit("STOF").Emit("F_ASSIGN").Emit("POP");
    }));
    EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
    // Exact comparison works because the expected values, such as 3.5, 1.25 and -22.5, have exact
    // float forms.
    EXPECT_EQ(run.Float("x"), c.expected);
    EXPECT_EQ(run.Int("after"), 1);
    EXPECT_EQ(run.LiveStringPages(), 1) << "STOF releases its string";
  }
}

TEST(StringConversions, FailuresStopTheScriptWithTheirText) {
  struct ErrorCase {
    const char* label;
    Body body;
    std::string expected;
  };
  // %GP% stands for the global page's number, which is filled in after the run. An expected text
  // that ends in a line break is compared as a prefix, so the rest of those stack messages is left
  // open here.
  const std::vector<ErrorCase> cases = {
      {"STOI of a dead page", [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("STOI"); },
       "【 STOI 】命令\n関数ページの取得に失敗-1"},
      {"STOF of the global page", [](FunctionBuilder& f) { f.Emit("PUSHGLOBALPAGE").Emit("STOF"); },
       "【 STOF 】命令\n関数ページの取得に失敗%GP%"},
      {"FTOS on a short stack", [](FunctionBuilder& f) { f.Emit("PUSH", 2).Emit("FTOS"); },
       "【 FTOS 】命令\n"},
      {"I_STRING on an empty stack", [](FunctionBuilder& f) { f.Emit("I_STRING"); },
       "【 I_STRING 】命令\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(ConvertProgram(c.body));
    std::string expected = c.expected;
    vmops::ReplaceAll(expected, "%GP%", std::to_string(run.GlobalPage()));
    // This has to be an ASSERT, because the checks below read Errors()[0].
    ASSERT_EQ(run.Errors().size(), 1u) << run.ErrorList();
    if (expected.back() == '\n') {
      // rfind with start position 0 can match at the very beginning and nowhere else, so a result
      // of 0 means "starts with".
      EXPECT_EQ(run.Errors()[0].rfind(expected, 0), 0u) << run.Errors()[0];
    } else {
      EXPECT_EQ(run.Errors()[0], expected);
    }
    // The assignment that follows the body did not run, so the failure really stopped the script.
    EXPECT_EQ(run.Int("after"), 0);
  }
}

}  // namespace
