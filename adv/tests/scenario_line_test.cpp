// Scenario lines: the lines a function is cut into, their texts and positions, the error token of
// a line that does not parse, and the argument values: literals, script constants from a debug
// file written by the tests' writer and read by the real CDebugFile, script globals of an
// assembled program, and declared defaults. Every expected value is worked out by hand.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "adv/scenario_function.h"
#include "adv/scenario_line.h"
#include "adv/tests/scenario_fixture.h"
#include "debugger/debug_file.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/vm_harness.h"
#include "vm/brelvm_library.h"

namespace advengine {
namespace {

using testing::Scenario;

// The text is seeded afresh for each index, so a getter that writes nothing shows up as "<unset>"
// in the comparison instead of repeating the line before it.
std::vector<std::string> LineTexts(const CFunctionSyntax& f) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < f.GetLineCount(); ++i) {
    std::string text = "<unset>";
    f.GetLineText(i, text);
    texts.push_back(text);
  }
  return texts;
}

// In the tables below kind 1 is a call and kind 2 a message, so "'a' f(1);" gives {2, 1}.
std::vector<int32_t> LineKinds(const CFunctionSyntax& f) {
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < f.GetLineCount(); ++i) kinds.push_back(f.GetLineKind(i));
  return kinds;
}

// Each body is put into a one-line function and built without marks. A good body must give its
// texts and kinds and leave the error token untouched; a bad one must give no lines at all and
// name the first token of the line that failed.
TEST(ScenarioLines, LinesOfTheFlatTokens) {
  struct Case {
    const char* body;
    bool ok;
    std::vector<std::string> texts;
    std::vector<int32_t> kinds;
    // The error token when the build fails.
    const char* error_text;
    // Zeros and an empty text are the state of a fresh token, expected wherever the build succeeds
    // or fails before any line is read.
    int32_t error_line;
    int32_t error_column;
  };
  // The prefix "void f() {" takes ten columns, so a body starts at column 11. For "'a' f(1); 'b'
  // ;" the last semicolon is the 15th character of the body, hence column 25; for "'a';" it is the
  // fourth, hence 14. In the texts a bare name gains its parentheses, string arguments lose their
  // quotes and an argument left out stays as an empty place between commas.
  const Case cases[] = {
      {"'Hello'", true, {"'Hello'"}, {2}, "", 0, 0},
      {"Hello;", true, {"Hello();"}, {1}, "", 0, 0},
      {"Hello();", true, {"Hello();"}, {1}, "", 0, 0},
      {"Hello()", false, {}, {}, "Hello", 1, 11},
      {"f(1, -2.5, \"s\", true, X, a.b);", true, {"f(1, -2.5, s, true, X, a.b);"}, {1}, "", 0, 0},
      {"f(,a);", true, {"f(, a);"}, {1}, "", 0, 0},
      {"f(a,);", true, {"f(a, );"}, {1}, "", 0, 0},
      {"f(a,,b);", true, {"f(a, , b);"}, {1}, "", 0, 0},
      {"f(a.b.c, -x);", true, {"f(a.b.c, -x);"}, {1}, "", 0, 0},
      {"'a' f(1); 'b' g;", true, {"'a'", "f(1);", "'b'", "g();"}, {2, 1, 2, 1}, "", 0, 0},
      {"", true, {}, {}, "", 0, 0},
      // A failing line in the middle: its first token, and the lines before it are gone too.
      {"'a' f(1); 'b' ;", false, {}, {}, ";", 1, 25},
      {"return;", false, {}, {}, ";", 1, 17},
      {"'a';", false, {}, {}, ";", 1, 14},
      {"\"s\";", false, {}, {}, "s", 1, 11},
      {"f 1;", false, {}, {}, "f", 1, 11},
      {"f(1 2);", false, {}, {}, "f", 1, 11},
      {"f('x');", false, {}, {}, "f", 1, 11},
      {"f(-\"s\");", false, {}, {}, "f", 1, 11},
      {"f(a.);", false, {}, {}, "f", 1, 11},
      {"f(1, a.);", false, {}, {}, "f", 1, 11},
      {"f(1", false, {}, {}, "f", 1, 11},
      {"f(", false, {}, {}, "f", 1, 11},
      // Flattening that fails (an "else" at the end) leaves the default error token.
      {"if (a) {'1'} else", false, {}, {}, "", 0, 0},
  };
  for (const Case& c : cases) {
    // The function has to parse even when its body holds an open parenthesis or a stray semicolon:
    // the lines are checked by BuildLines, not by the parser of the function.
    Scenario s(std::string("void f() {") + c.body + "}");
    ASSERT_TRUE(s.parsed) << c.body;
    CFunctionSyntax* f = s.file.Find("f");
    // A new token for every case, because a successful build is expected to leave it as it was and
    // an old error would look like a new one.
    CToken error;
    EXPECT_EQ(f->BuildLines("", error), c.ok) << c.body;
    EXPECT_EQ(LineTexts(*f), c.texts) << c.body;
    EXPECT_EQ(LineKinds(*f), c.kinds) << c.body;
    EXPECT_EQ(error.text, c.error_text) << c.body;
    EXPECT_EQ(error.line, c.error_line) << c.body;
    EXPECT_EQ(error.column, c.error_column) << c.body;
  }
}

// One "if" with an "else" is built twice on the same function: mark "O" takes the first branch and
// "X" the other, while the message after them is in both results. The second build must leave
// nothing of the first.
TEST(ScenarioLines, ABuildReplacesTheLinesAndFollowsTheMarks) {
  Scenario s("void f() {\n  if (a) { 'yes' }\n  else { go(1); }\n  'end'\n}\n");
  ASSERT_TRUE(s.parsed);
  CFunctionSyntax* f = s.file.Find("f");
  f->CollectConditions();
  CToken error;
  ASSERT_TRUE(f->BuildLines("O", error));
  EXPECT_EQ(LineTexts(*f), (std::vector<std::string>{"'yes'", "'end'"}));
  ASSERT_TRUE(f->BuildLines("X", error));
  EXPECT_EQ(LineTexts(*f), (std::vector<std::string>{"go(1);", "'end'"}));
  int32_t line = 0;
  int32_t column = 0;
  f->GetLinePosition(0, line, column);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(column, 10);
  f->GetLinePosition(1, line, column);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(column, 3);
  // Outside the lines.
  f->GetLinePosition(2, line, column);
  // An index outside the lines overwrites both outputs with 1:1. Both held other values from the
  // call before, so this also shows that they are written and not merely left alone.
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
  f->GetLinePosition(-1, line, column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
  // Unlike the position, the text is not touched for an index outside the lines, so a caller keeps
  // what it passed in.
  std::string text = "kept";
  f->GetLineText(2, text);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(f->GetLineKind(2), 0);
  EXPECT_EQ(f->GetLineKind(-1), 0);
  // The message text comes without the quotes that GetLineText puts around it. Asking a call for
  // its message, or a message for its call name, gives an empty string and not an error.
  EXPECT_EQ(f->GetMessageText(1), "end");
  EXPECT_EQ(f->GetMessageText(0), "");  // a call
  EXPECT_EQ(f->GetCallName(0), "go");
  EXPECT_EQ(f->GetCallName(1), "");  // a message
  EXPECT_EQ(f->GetCallName(5), "");
}

// The line grammar read the plain way, CLineSyntax over a CTokenList of the flat tokens, as the
// reference the built lines must agree with: texts, kinds, positions and the error token.
std::vector<std::string> ReferenceLines(const std::vector<CToken>& flat, bool& ok, CToken& error) {
  std::vector<std::string> lines;
  CTokenList list(flat);
  ok = true;
  while (!list.IsEnd()) {
    // Taken before Parse moves the list on, because a failing line is reported by its first token:
    // for "f(1 2);" that is f and not the 2 where the grammar stops.
    const CToken& first = list.Current();
    CLineSyntax line;
    if (!line.Parse(list)) {
      ok = false;
      error = first;
      // The lines already read are dropped too, as BuildLines keeps none after a failure.
      return {};
    }
    const CToken& head = line.call ? line.call->name : line.message->message;
    std::string text = std::to_string(head.line) + ":" + std::to_string(head.column) + " ";
    if (line.message) {
      text += "'" + line.message->message.text + "'";
    } else {
      text += line.call->name.text + "(";
      for (size_t i = 0; i < line.call->arguments.size(); ++i) {
        if (i > 0) text += ", ";
        // A name resolves by its type, and without a program or debug file it has none.
        const int32_t kind = line.call->arguments[i].GetKind();
        text += line.call->arguments[i].text + "<" +
                std::to_string(kind == kValueName ? kValueNone : kind) + ">";
      }
      text += ");";
    }
    lines.push_back(text);
  }
  return lines;
}

// Writes the same format as ReferenceLines, but from the getters of the built function alone. The
// two must be changed together, since the test compares their strings directly.
std::vector<std::string> BuiltLines(const CFunctionSyntax& f) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < f.GetLineCount(); ++i) {
    int32_t line = 0;
    int32_t column = 0;
    f.GetLinePosition(i, line, column);
    std::string text = std::to_string(line) + ":" + std::to_string(column) + " ";
    if (f.GetLineKind(i) == kLineMessage) {
      text += "'" + f.GetMessageText(i) + "'";
    } else {
      // The argument texts out of the line text, each followed by its kind.
      std::string whole;
      f.GetLineText(i, whole);
      text += f.GetCallName(i) + "(";
      // Cuts off the name with its opening parenthesis in front and ");" at the end, three
      // characters besides the name. For "f(a, b);" it starts at 2 and takes 8 - 1 - 3 = 4
      // characters, "a, b".
      const std::string inner =
          whole.substr(f.GetCallName(i).size() + 1, whole.size() - f.GetCallName(i).size() - 3);
      size_t start = 0;
      // The start may equal the size, so that an empty last argument is still seen: "k(, );"
      // leaves ", ", whose first piece ends at 0 and whose second starts at 2, the very end. An
      // empty inner text means a call without arguments and must not yield one. Splitting this way
      // holds only while no string in the bodies contains a comma followed by a space.
      for (int32_t a = 0; start <= inner.size() && !inner.empty(); ++a) {
        const size_t comma = inner.find(", ", start);
        const size_t end = comma == std::string::npos ? inner.size() : comma;
        if (a > 0) text += ", ";
        // No debug file is passed, so that a name has no type here, which is what the reference
        // writes for names.
        text += inner.substr(start, end - start) + "<" +
                std::to_string(f.GetArgumentKind(i, a, nullptr)) + ">";
        if (comma == std::string::npos) break;
        start = comma + 2;
      }
      text += ");";
    }
    lines.push_back(text);
  }
  return lines;
}

// No expected lines are spelled out here. Each body is built under each set of marks and compared
// with the reference made from the flat tokens of the same function, so a new body needs no table
// entry, only a source that parses and flattens under all the marks.
TEST(ScenarioLines, BuiltLinesAgreeWithTheLineGrammarOverTheFlatTokens) {
  const char* const bodies[] = {
      "'Hello' f(1, -2.5, \"s\", true, false, X, a.b.c, -x, -7);",
      "f(,a); g(a,); h(a,,b); k(,); m(); n;",
      // Braces and skipped statements between the tokens of a value or a call.
      "f(a{.}b); g{(1)}; 'x' while (1) h(2);",
      "if (c) { f(a. } else { b); } 'after'",
      "if (c) { 'yes' } else if (d) { f(1); } else { g(2, \"two\"); } 'end'",
      "f(1, a.); 'x'",
      "'a' f(1); 'b' ;",
      "f(-\"s\");",
      "f('x');",
      "f(1 2);",
      "f(1",
      "f(",
      "f",
      "-",
      "\"s\";",
  };
  for (const char* body : bodies) {
    // The marks are deliberately tried on every body, also where there are more marks than
    // conditions: "OO" over a body without an "if" must still flatten and give the same lines as
    // the reference.
    for (const char* marks : {"", "O", "X", "OO", "XO", "XX"}) {
      // The body stands on a source line of its own, so its first token is at 2:1 and a position
      // counted from the start of the whole text would be noticed.
      Scenario s(std::string("void f() {\n") + body + "\n}");
      ASSERT_TRUE(s.parsed) << body;
      CFunctionSyntax* f = s.file.Find("f");
      f->CollectConditions();
      std::vector<CToken> flat;
      // Flattening has to succeed before the comparison means anything: after it, a failing build
      // can only be due to the line grammar, which the reference judges as well.
      ASSERT_TRUE(f->Flatten(marks, flat)) << body;
      bool reference_ok = false;
      CToken reference_error;
      const std::vector<std::string> reference = ReferenceLines(flat, reference_ok, reference_error);
      CToken error;
      EXPECT_EQ(f->BuildLines(marks, error), reference_ok) << body << " / " << marks;
      EXPECT_EQ(BuiltLines(*f), reference) << body << " / " << marks;
      // The type is compared along with text and position. When both succeed, both tokens are
      // still in their default state, so a build that writes the token without failing is caught
      // as well.
      EXPECT_EQ(error.type, reference_error.type) << body << " / " << marks;
      EXPECT_EQ(error.text, reference_error.text) << body << " / " << marks;
      EXPECT_EQ(error.line, reference_error.line) << body << " / " << marks;
      EXPECT_EQ(error.column, reference_error.column) << body << " / " << marks;
    }
  }
}

// The call in the first branch lacks its semicolon, so "O" fails at f and "X" succeeds with g.
// Going through both twice covers a failure on a fresh function, a success after a failure, a
// failure after a success and a repeat of the same marks.
TEST(ScenarioLines, RebuildsAfterChangedMarksOrAFailureStartClean) {
  Scenario s("void f() {\n  if (a) { f(1, 2) } else { g(3, x.y); }\n  'end'\n}\n");
  ASSERT_TRUE(s.parsed);
  CFunctionSyntax* f = s.file.Find("f");
  f->CollectConditions();
  const std::vector<std::string> chosen_false{"g(3, x.y);", "'end'"};
  for (int round = 0; round < 2; ++round) {
    CToken error;
    EXPECT_FALSE(f->BuildLines("O", error));
    EXPECT_EQ(error.text, "f");
    EXPECT_EQ(f->GetLineCount(), 0);
    // In the second round the build before this one had the value 3 in this very place, so an
    // argument left over from it would be found here.
    EXPECT_EQ(f->GetArgumentKind(0, 0, nullptr), kValueNone);
    ASSERT_TRUE(f->BuildLines("X", error));
    EXPECT_EQ(LineTexts(*f), chosen_false);
    int32_t value = 0;
    EXPECT_TRUE(f->GetArgumentInt(0, 0, nullptr, value));
    EXPECT_EQ(value, 3);
    // Index 2 is one past the two arguments of g(3, x.y).
    EXPECT_EQ(f->GetArgumentKind(0, 2, nullptr), kValueNone);
    EXPECT_EQ(f->GetArgumentKind(1, 0, nullptr), kValueNone);  // a message has no arguments
    // The same marks a second time give the same lines.
    ASSERT_TRUE(f->BuildLines("X", error));
    EXPECT_EQ(LineTexts(*f), chosen_false);
  }
}

// One value is read from the front of a token list. On success the list stands at the token after
// the value: "a.b.c )" takes five tokens and stops at the parenthesis. On failure the kind is 0,
// the text empty and the list back at the first token, so "a . 1" is again at a although the dot
// had fitted.
TEST(ScenarioLines, ValuesParseToKindsAndTexts) {
  struct Case {
    const char* tokens;
    bool ok;
    int32_t kind;
    const char* text;
    const char* next;  // the token the list stands at afterwards
  };
  // Kinds are 1 for an integer, 2 for a decimal, 3 for a bool, 4 for a string and 5 for a name.
  // The minus is a token of its own but becomes part of the text, so "- x" gives "-x", and the
  // kind is that of what follows it. A second minus or a minus before a string is refused.
  const Case cases[] = {
      {"1 ,", true, 1, "1", ","},
      {"-2.5 ,", true, 2, "-2.5", ","},
      {"\"s\" ,", true, 4, "s", ","},
      {"true ,", true, 3, "true", ","},
      {"-false ,", true, 3, "-false", ","},
      {"X ,", true, 5, "X", ","},
      {"a.b ,", true, 5, "a.b", ","},
      {"a.b.c )", true, 5, "a.b.c", ")"},
      {"a", true, 5, "a", ""},
      {"- x ,", true, 5, "-x", ","},
      {"'m' ,", false, 0, "", "m"},
      {"- \"s\" ,", false, 0, "", "-"},
      {"- - 1", false, 0, "", "-"},
      {"a . 1", false, 0, "", "a"},
      {"( 1", false, 0, "", "("},
      {"", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    // The tokenizer is given a begin and an end pointer, so the characters are held in a named
    // string that outlives the reading.
    const std::string text = c.tokens;
    CTokenAnalyser tokenizer(text.data(), text.data() + text.size());
    std::vector<CToken> tokens;
    // The end token is not put into the list. Behind its last token the list must still answer
    // Current with an empty text, which the cases "a" and "" rely on.
    for (CToken t = tokenizer.GetToken(); t.type != kTokenEnd; t = tokenizer.GetToken()) {
      tokens.push_back(t);
    }
    CTokenList list(tokens);
    CValueSyntax value;
    EXPECT_EQ(value.Parse(list), c.ok) << c.tokens;
    EXPECT_EQ(value.GetKind(), c.kind) << c.tokens;
    EXPECT_EQ(value.text, c.text) << c.tokens;
    EXPECT_EQ(list.Current().text, c.next) << c.tokens;
  }
}

// --- Argument values -----------------------------------------------------------------------------

testsupport::DebugArgumentDesc Arg(const char* name, int32_t type, bool has_default = false,
                                   int32_t default_int = 0, float default_float = 0.0f,
                                   const char* default_text = "") {
  testsupport::DebugArgumentDesc a;
  a.type.code = type;
  a.name = name;
  a.has_default = has_default ? 1 : 0;
  // All three default fields are filled whatever the type is, and the type decides which one
  // counts: a bool uses the integer field, so parameter c passes 1 there, while b passes 0 there
  // and 0.5 as the float.
  a.default_int = default_int;
  a.default_float = default_float;
  a.default_text = default_text;
  return a;
}

// The values follow the same scheme as the defaults: one field for each storage form, with a bool
// kept as an integer. A constant may have a value and still no type, like CT, which holds 3 under
// type 0.
testsupport::DebugConstDesc Const(const char* name, int32_t type, int32_t i, float f,
                                  const char* s) {
  testsupport::DebugConstDesc c;
  c.name = name;
  c.type.code = type;
  c.int_value = i;
  c.float_value = f;
  c.string_value = s;
  return c;
}

// The script's debug information: f(int a = 5, float b = 0.5, bool c = true, string d = "dflt",
// int e) returning nothing, g(int, string) returning int, v() returning nothing; constants CI 7,
// CF 2.5, CB true, CS "cs" and CT of type 0.
testsupport::DebugFileDesc ScriptDebugInfo() {
  using namespace brelvm;
  testsupport::DebugFileDesc desc;
  testsupport::DebugFunctionDesc f;
  f.name = "f";
  f.return_type.code = kTypeVoid;
  // The parameters a to d have defaults of four different types and e has none, so that one call
  // without arguments reaches each outcome of the fallback.
  f.arguments = {Arg("a", kTypeInt, true, 5), Arg("b", kTypeFloat, true, 0, 0.5f),
                 Arg("c", kTypeBool, true, 1), Arg("d", kTypeString, true, 0, 0, "dflt"),
                 Arg("e", kTypeInt)};
  testsupport::DebugFunctionDesc g;
  g.name = "g";
  g.return_type.code = kTypeInt;
  g.arguments = {Arg("n", kTypeInt), Arg("s", kTypeString)};
  testsupport::DebugFunctionDesc v;
  v.name = "v";
  v.return_type.code = kTypeVoid;
  desc.functions = {f, g, v};
  desc.constants = {Const("CI", kTypeInt, 7, 0, ""), Const("CF", kTypeFloat, 0, 2.5f, ""),
                    Const("CB", kTypeBool, 1, 0, ""), Const("CS", kTypeString, 0, 0, "cs"),
                    Const("CT", 0, 3, 0, "")};
  return desc;
}

// Globals gi 41, gf 1.5, gb true and gs "caption" of an assembled program, readable by name while
// the fixture lives (debug mode).
class ScenarioArguments : public ::testing::Test {
 protected:
  // Prepares the two sources a name can get its type from, the debug file for constants and the
  // running VM for globals, and then builds the lines once for all the tests on this fixture.
  void SetUp() override {
    const std::vector<uint8_t> bytes = testsupport::WriteDebugFile(ScriptDebugInfo());
    ASSERT_TRUE(debugFile_.LoadImage(bytes.data(), bytes.size()));
    harness_.host().debugMode = true;
    scriptasm::Program p;
    p.Global("gi", brelvm::kTypeInt).Init(int32_t(41));
    p.Global("gf", brelvm::kTypeFloat).Init(1.5f);
    p.Global("gb", brelvm::kTypeBool).Init(int32_t(1));
    p.Global("gs", brelvm::kTypeString).Init("caption");
    // The tests read only the initial values of the globals; nothing in the fixture calls this
    // function.
    p.Function("main", brelvm::kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    ASSERT_TRUE(harness_.Load(p));
    brelvm::SetVM(&harness_.vm());
    CToken error;
    ASSERT_TRUE(scenario_.parsed);
    function_ = scenario_.file.Find("s");
    // BuildLines gets no debug file. Names are looked up by the getters at each call, which is why
    // a test can pass another debug file, or none, to the same built lines.
    ASSERT_TRUE(function_->BuildLines("", error));
    // The tables below address arguments by line index, so a line added or lost in the script has
    // to stop here and not shift every expected value.
    ASSERT_EQ(function_->GetLineCount(), 10);
  }
  // The VM pointer is set outside the fixture and would outlive it. It is cleared here because
  // TearDown runs before the members, the harness among them, are destroyed.
  void TearDown() override { brelvm::SetVM(nullptr); }

  IDebugFile* debug() { return &debugFile_; }

  debugfile::CDebugFile debugFile_;
  brelvm::testing::VMHarness harness_;
  // The cases below name arguments as line/argument, both counted from 0: 2/4 is gi, 3/2 is CT,
  // 3/3 the place left empty between two commas and 8/0 is gi.x. Append new lines at the end, or
  // the tables no longer fit.
  Scenario scenario_{
      "void s() {\n"
      "f(1, -2.5, \"s\", true, X, a.b);\n"                                                 // line 0
      "f(-true, 2.9, 0, 0.0, 12, CI);\n"                                                   // line 1
      "f(-CI, -CF, CB, CS, gi, gf);\n"                                                     // line 2
      "f(-gb, gs, CT, , 99999999999, -2147483648);\n"                                      // line 3
      "g;\n"                                                                               // line 4
      "'msg'\n"                                                                            // line 5
      "f();\n"                                                                             // line 6
      "h(,);\n"                                                                            // line 7
      "f(gi.x, zz.y, -gf, 3000000000.0, -99999999999999999999999999999999999999999.0);\n"  // 8
      "v();\n"                                                                             // line 9
      "}\n"};
  CFunctionSyntax* function_ = nullptr;
};

// A pattern that none of the expected integers equals, so an output that was not written can be
// told from a result.
constexpr int32_t kUnset = 0x5A5A5A5A;

// A name takes the kind of the constant or global it names, and a minus does not change it. A
// dotted name goes by its first part: gi.x is 1 because gi is an int, zz.y is 0 because zz is
// unknown. The kind says nothing about whether a value can be read: 99999999999 is an integer here
// but fails as one below.
TEST_F(ScenarioArguments, KindsResolveNamesByTheirType) {
  const std::vector<std::vector<int32_t>> kinds = {{1, 2, 4, 3, 0, 0},
                                                   {3, 2, 1, 2, 1, 1},
                                                   {1, 2, 3, 4, 1, 2},
                                                   {3, 4, 0, 0, 1, 1},
                                                   {},
                                                   {},
                                                   {},
                                                   {0, 0},
                                                   {1, 0, 2, 2, 2},
                                                   {}};
  for (int32_t line = 0; line < int32_t(kinds.size()); ++line) {
    std::vector<int32_t> got;
    for (int32_t arg = 0; arg < int32_t(kinds[size_t(line)].size()); ++arg) {
      got.push_back(function_->GetArgumentKind(line, arg, debug()));
    }
    EXPECT_EQ(got, kinds[size_t(line)]) << "line " << line;
  }
  EXPECT_EQ(function_->GetArgumentKind(0, 6, debug()), 0);
  EXPECT_EQ(function_->GetArgumentKind(0, -1, debug()), 0);
  EXPECT_EQ(function_->GetArgumentKind(5, 0, debug()), 0);
  EXPECT_EQ(function_->GetArgumentKind(99, 0, debug()), 0);
  // Without the debug file a constant has no type; a global still has one.
  EXPECT_EQ(function_->GetArgumentKind(2, 0, nullptr), 0);
  EXPECT_EQ(function_->GetArgumentKind(2, 4, nullptr), 1);
}

struct IntCase {
  int32_t line;
  int32_t arg;
  bool ok;
  int32_t value;
};

TEST_F(ScenarioArguments, AsInt) {
  const IntCase cases[] = {
      {0, 0, true, 1},
      {0, 1, true, -2},
      {0, 2, false, 0},
      {0, 3, true, 1},
      {0, 4, false, 0},
      {0, 5, false, 0},
      {1, 0, true, -1},
      {1, 1, true, 2},
      {1, 2, true, 0},
      {1, 3, true, 0},
      {1, 5, true, 7},
      {2, 0, true, -7},
      {2, 1, true, -2},
      {2, 2, true, 1},
      {2, 3, false, 0},
      {2, 4, true, 41},
      {2, 5, true, 1},
      {3, 0, true, -1},
      {3, 1, false, 0},
      {3, 2, false, 0},
      {3, 3, false, 0},
      {3, 4, false, 0},
      {3, 5, true, INT_MIN},
      {8, 0, false, 0},
      {8, 2, true, -1},
      {8, 3, true, INT_MAX},
      {8, 4, false, 0},  // outside the float range: the
                         // read fails
      {0, 6, false, 0},
      {0, -1, false, 0},
      {5, 0, false, 0},
      {99, 0, false, 0},
  };
  for (const IntCase& c : cases) {
    int32_t out = kUnset;
    EXPECT_EQ(function_->GetArgumentInt(c.line, c.arg, debug(), out), c.ok)
        << c.line << "/" << c.arg;
    // A failed read must leave the output alone, so a caller can set its own fallback value
    // beforehand.
    EXPECT_EQ(out, c.ok ? c.value : kUnset) << c.line << "/" << c.arg;
  }
}

struct FloatCase {
  int32_t line;
  int32_t arg;
  bool ok;
  float value;
};

// Integers widen to floats, but bools are refused, although the same arguments give an int.
// 3000000000.0, held at the limit as an int, comes through whole here, and 99999999999 fails here
// too. Results are compared exactly, since each is a stored or parsed float with at most its sign
// changed.
TEST_F(ScenarioArguments, AsFloat) {
  const FloatCase cases[] = {
      {0, 0, true, 1.0f},
      {0, 1, true, -2.5f},
      {0, 2, false, 0},
      {0, 3, false, 0},
      {1, 0, false, 0},
      {1, 1, true, 2.9f},
      {1, 5, true, 7.0f},
      {2, 0, true, -7.0f},
      {2, 1, true, -2.5f},
      {2, 2, false, 0},
      {2, 3, false, 0},
      {2, 4, true, 41.0f},
      {2, 5, true, 1.5f},
      {3, 0, false, 0},
      {3, 4, false, 0},
      {8, 2, true, -1.5f},
      {8, 3, true, 3000000000.0f},
      {8, 4, false, 0},
  };
  for (const FloatCase& c : cases) {
    float out = -12345.0f;
    EXPECT_EQ(function_->GetArgumentFloat(c.line, c.arg, debug(), out), c.ok)
        << c.line << "/" << c.arg;
    EXPECT_EQ(out, c.ok ? c.value : -12345.0f) << c.line << "/" << c.arg;
  }
}

struct BoolCase {
  int32_t line;
  int32_t arg;
  bool ok;
  bool value;
};

// Any number other than zero is true, whatever its sign, so -2.5, -CI and -true are all true while
// 0 and 0.0 are false. Strings, untyped names and empty places fail.
TEST_F(ScenarioArguments, AsBool) {
  const BoolCase cases[] = {
      {0, 0, true, true},   {0, 2, false, false}, {0, 3, true, true},   {1, 0, true, true},
      {1, 2, true, false},  {1, 3, true, false},  {1, 4, true, true},   {2, 0, true, true},
      {2, 1, true, true},   {2, 2, true, true},   {2, 3, false, false}, {2, 4, true, true},
      {2, 5, true, true},   {3, 0, true, true},   {3, 1, false, false}, {3, 2, false, false},
      {3, 3, false, false},
  };
  for (const BoolCase& c : cases) {
    // A bool has no spare value to mark it as unwritten. Reading twice, once starting from false
    // and once from true, settles it: after a write both are equal, after a failed read they still
    // differ.
    bool out = false;
    bool out2 = true;
    const bool ok = function_->GetArgumentBool(c.line, c.arg, debug(), out);
    function_->GetArgumentBool(c.line, c.arg, debug(), out2);
    EXPECT_EQ(ok, c.ok) << c.line << "/" << c.arg;
    if (c.ok) {
      EXPECT_EQ(out, c.value) << c.line << "/" << c.arg;
      EXPECT_EQ(out2, c.value) << c.line << "/" << c.arg;
    } else {
      EXPECT_FALSE(out) << c.line << "/" << c.arg;  // nothing written
      EXPECT_TRUE(out2) << c.line << "/" << c.arg;
    }
  }
}

// Only arguments that are strings themselves are accepted, be they literal, constant or global.
// Numbers and bools are not turned into text: 12 and gi both fail.
TEST_F(ScenarioArguments, AsString) {
  struct Case {
    int32_t line;
    int32_t arg;
    bool ok;
    const char* value;
  };
  const Case cases[] = {
      {0, 2, true, "s"},       {1, 4, false, ""}, {2, 3, true, "cs"},
      {3, 1, true, "caption"}, {2, 4, false, ""}, {0, 3, false, ""},
      {0, 5, false, ""},       {3, 3, false, ""}, {0, 0, false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "unset";
    EXPECT_EQ(function_->GetArgumentString(c.line, c.arg, debug(), out), c.ok)
        << c.line << "/" << c.arg;
    EXPECT_EQ(out, c.ok ? c.value : "unset") << c.line << "/" << c.arg;
  }
}

// The GetCallArg getters go beyond the GetArgument ones: where the argument has no kind, they look
// up the called function in the debug file and use the default declared for the parameter at the
// same index.
TEST_F(ScenarioArguments, OmittedArgumentsTakeTheDeclaredDefault) {
  int32_t i = kUnset;
  float f = -1.0f;
  bool b = false;
  std::string s = "unset";
  // f(); gives every default of its own type, and nothing for another type or none.
  EXPECT_TRUE(function_->GetCallArgInt(6, 0, debug(), i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(function_->GetCallArgFloat(6, 1, debug(), f));
  EXPECT_EQ(f, 0.5f);
  EXPECT_TRUE(function_->GetCallArgBool(6, 2, debug(), b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(function_->GetCallArgString(6, 3, debug(), s));
  EXPECT_EQ(s, "dflt");
  // Reset because the first check wrote 5. The refused integer reads that follow are then covered
  // by the one comparison after them.
  i = kUnset;
  EXPECT_FALSE(function_->GetCallArgInt(6, 4, debug(), i));  // no default
  // A default must have exactly the type asked for. The 0.5 is not cut to 0, whereas a decimal
  // written in the call is converted.
  EXPECT_FALSE(function_->GetCallArgInt(6, 1, debug(), i));  // a float default
  EXPECT_FALSE(function_->GetCallArgInt(6, 5, debug(), i));  // no such parameter
  EXPECT_FALSE(function_->GetCallArgString(6, 0, debug(), s));
  EXPECT_EQ(i, kUnset);
  // An argument left out between commas, and a constant of type 0, fall back too.
  s = "unset";
  EXPECT_TRUE(function_->GetCallArgString(3, 3, debug(), s));
  EXPECT_EQ(s, "dflt");
  b = false;
  EXPECT_TRUE(function_->GetCallArgBool(3, 2, debug(), b));
  EXPECT_TRUE(b);
  // A dotted name whose first name has a type is converted (and fails); one without falls back.
  i = kUnset;
  // The argument gi.x has the kind of gi, so it counts as given: its conversion fails and the
  // default 5 of parameter a is not used in its place.
  EXPECT_FALSE(function_->GetCallArgInt(8, 0, debug(), i));
  EXPECT_EQ(i, kUnset);
  f = -1.0f;
  EXPECT_TRUE(function_->GetCallArgFloat(8, 1, debug(), f));
  EXPECT_EQ(f, 0.5f);
  // A literal is converted as it is.
  EXPECT_TRUE(function_->GetCallArgInt(0, 1, debug(), i));
  EXPECT_EQ(i, -2);
  // An unknown name: its parameter e has no default.
  i = kUnset;
  EXPECT_FALSE(function_->GetCallArgInt(0, 4, debug(), i));
  // An unknown called function, and no debug file at all: no defaults.
  EXPECT_FALSE(function_->GetCallArgInt(7, 0, debug(), i));
  EXPECT_FALSE(function_->GetCallArgInt(6, 0, nullptr, i));
  EXPECT_EQ(i, kUnset);
  // Only the fallback needs the debug file; a literal can be read without one.
  EXPECT_TRUE(function_->GetCallArgInt(0, 0, nullptr, i));
  EXPECT_EQ(i, 1);
}

TEST_F(ScenarioArguments, ArgumentTypeCodesAndVoidCalls) {
  // f(int, float, bool, string, int): groups 1 2 3 4 1, the first highest.
  EXPECT_EQ(function_->GetCallArgumentTypes(0, debug()), ((((1 * 8 + 2) * 8 + 3) * 8 + 4) * 8 + 1));
  EXPECT_EQ(function_->GetCallArgumentTypes(4, debug()), 12);  // g(int, string)
  EXPECT_EQ(function_->GetCallArgumentTypes(5, debug()), 0);   // a message
  EXPECT_EQ(function_->GetCallArgumentTypes(7, debug()), 0);   // h is unknown
  // Zero has several meanings: no parameters, an unknown function, a message or no debug file. A
  // caller that must tell v() from h() needs another getter, such as the void check below.
  EXPECT_EQ(function_->GetCallArgumentTypes(9, debug()), 0);   // v() has no parameters
  EXPECT_EQ(function_->GetCallArgumentTypes(0, nullptr), 0);
  EXPECT_TRUE(function_->IsCallToVoidFunction(0, debug()));
  EXPECT_TRUE(function_->IsCallToVoidFunction(9, debug()));
  EXPECT_FALSE(function_->IsCallToVoidFunction(4, debug()));  // g returns an int
  EXPECT_FALSE(function_->IsCallToVoidFunction(5, debug()));
  // An unknown function is not reported as void, so false means either a return value or no
  // knowledge of the function.
  EXPECT_FALSE(function_->IsCallToVoidFunction(7, debug()));
  EXPECT_FALSE(function_->IsCallToVoidFunction(99, debug()));
  EXPECT_FALSE(function_->IsCallToVoidFunction(0, nullptr));
}

TEST_F(ScenarioArguments, GlobalsAnswerOnlyInDebugMode) {
  // Debug mode is switched off after the program was loaded and the lines were built, so the
  // answers below show that it is looked at when a getter is called.
  harness_.host().debugMode = false;
  int32_t i = kUnset;
  EXPECT_EQ(function_->GetArgumentKind(2, 4, debug()), 0);
  EXPECT_FALSE(function_->GetArgumentInt(2, 4, debug(), i));
  EXPECT_EQ(i, kUnset);
  // Constants come from the debug file all the same.
  EXPECT_TRUE(function_->GetArgumentInt(2, 0, debug(), i));
  EXPECT_EQ(i, -7);
}

// Everything the getters tell of the function's lines, with the debug file.
std::string Snapshot(const CFunctionSyntax& f, IDebugFile* debug_file) {
  std::string out;
  // Goes one past the last line, so the answers for an index outside the lines are part of the
  // snapshot too.
  for (int32_t i = 0; i < f.GetLineCount() + 1; ++i) {
    std::string text = "-";
    f.GetLineText(i, text);
    int32_t line = 0;
    int32_t column = 0;
    f.GetLinePosition(i, line, column);
    out += std::to_string(f.GetLineKind(i)) + " " + text + " @" + std::to_string(line) + ":" +
           std::to_string(column) + " [" + f.GetMessageText(i) + "|" + f.GetCallName(i) + "] " +
           std::to_string(f.GetCallArgumentTypes(i, debug_file)) +
           (f.IsCallToVoidFunction(i, debug_file) ? " void" : "") + "\n";
    // From one below the first argument to beyond the longest call in the script, which has six.
    for (int32_t a = -1; a < 8; ++a) {
      int32_t n = kUnset;
      float x = -1.25f;
      bool b = false;
      std::string str = "-";
      // The reads stand in statements of their own, before the text is put together, because the
      // operands of + have no fixed order of evaluation and a value could be printed before it was
      // read. The outputs are printed after a failure as well, so an unexpected write changes the
      // snapshot.
      const bool ni = f.GetCallArgInt(i, a, debug_file, n);
      const bool nf = f.GetCallArgFloat(i, a, debug_file, x);
      const bool nb = f.GetCallArgBool(i, a, debug_file, b);
      const bool ns = f.GetCallArgString(i, a, debug_file, str);
      out += "  " + std::to_string(f.GetArgumentKind(i, a, debug_file)) + " " +
             std::to_string(ni) + std::to_string(n) + " " + std::to_string(nf) +
             std::to_string(x) + " " + std::to_string(nb) + std::to_string(b) + " " +
             std::to_string(ns) + str + "\n";
    }
  }
  return out;
}

// Takes a snapshot of all answers and compares it after rebuilds, after calls that do not build
// and after new parses. It must stay the same until a build follows a successful parse.
TEST_F(ScenarioArguments, LinesAreTheSameWhenRebuiltAndOutliveLaterCalls) {
  const std::string first = Snapshot(*function_, debug());
  ASSERT_NE(first.find("caption"), std::string::npos);  // the snapshot reaches the globals
  CToken error;
  ASSERT_TRUE(function_->BuildLines("", error));
  EXPECT_EQ(Snapshot(*function_, debug()), first);
  // The script has no conditions, so marks have nothing to choose and the lines must not depend on
  // them.
  ASSERT_TRUE(function_->BuildLines("OXO", error));
  EXPECT_EQ(Snapshot(*function_, debug()), first);

  // Calls that do not build leave the lines alone.
  std::vector<CToken> flat;
  ASSERT_TRUE(function_->Flatten("O", flat));
  function_->CollectConditions();
  EXPECT_EQ(function_->GetCondition(0), "");
  EXPECT_EQ(Snapshot(*function_, debug()), first);

  // A function parsed anew keeps the lines of its old body until the next build; a definition
  // that does not parse changes nothing.
  const std::string bad = "void t( {";
  CTokenAnalyser bad_tokens(bad.data(), bad.data() + bad.size());
  EXPECT_FALSE(function_->Parse(bad_tokens));
  EXPECT_EQ(Snapshot(*function_, debug()), first);
  // Each source string ends with its round, so the build after the loop has to work from what
  // Parse kept and not from the characters it read.
  for (const char* source : {"void t() { 'other' }", "void u() { q(5); }"}) {
    const std::string text = source;
    CTokenAnalyser tokens(text.data(), text.data() + text.size());
    ASSERT_TRUE(function_->Parse(tokens));
    EXPECT_EQ(Snapshot(*function_, debug()), first) << source;
  }
  ASSERT_TRUE(function_->BuildLines("", error));
  // Two bodies were parsed since the last build and only the later one counts; nothing of 'other'
  // appears.
  EXPECT_EQ(LineTexts(*function_), (std::vector<std::string>{"q(5);"}));
  int32_t value = 0;
  EXPECT_TRUE(function_->GetArgumentInt(0, 0, debug(), value));
  EXPECT_EQ(value, 5);
}

}  // namespace
}  // namespace advengine
