// Scenario functions: which definitions the parser accepts, the condition records, and the flat
// tokens that the marks choose, each compared with results worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/scenario_function.h"
#include "adv/tests/scenario_fixture.h"

namespace advengine {
namespace {

using testing::Render;
using testing::Scenario;

TEST(ScenarioFunctions, DefinitionsAcceptedAndRefused) {
  struct Case {
    const char* text;
    bool parses;
    int count;          // functions when it parses
    const char* body;   // of the first function
    size_t parameters;  // tokens of the first function's parameter list
  };
  const Case cases[] = {
      {"void f() 'text'", true, 1, "'text'", 0},
      {"void f() { 'a' f(1); ", true, 1, "'a' f ( 1 ) ;", 0},  // the closing brace is missing
      {"void f(void) {}", true, 1, "", 0},
      {"void f() {}", true, 1, "", 0},
      {"int f(int a, string b) { {x} }", true, 1, "{ x }", 4},
      {"anything f() x", true, 1, "x", 0},  // any word is a return type
      {"void f() {} void g() {'b'}", true, 2, "", 0},
      {"", true, 0, "", 0},
      {"// only a comment\n", true, 0, "", 0},
      {"void f(int a", false, 0, "", 0},   // the list ends with the text, the body is missing
      {"void f(int a,", false, 0, "", 0},  // the list fails
      {"void f()", false, 0, "", 0},
      {"void f(void x) {}", false, 0, "", 0},
      {"void f(int) {}", false, 0, "", 0},
      {"void f(1) {}", false, 0, "", 0},
      {"void f(int a; int b) {}", false, 0, "", 0},
      {"void f {}", false, 0, "", 0},
      {"f() {}", false, 0, "", 0},
      {"void 3() {}", false, 0, "", 0},
      {"void f() {} 'stray'", false, 1, "", 0},  // the first stays for the caller to clear
  };
  for (const Case& c : cases) {
    Scenario s(c.text);
    EXPECT_EQ(s.parsed, c.parses) << c.text;
    EXPECT_EQ(s.file.GetCount(), c.count) << c.text;
    if (c.count == 0) continue;
    const CFunctionSyntax* f = s.file.Find(s.file.GetNames()[0]);
    ASSERT_NE(f, nullptr) << c.text;
    EXPECT_EQ(Render(f->GetBody()), c.body) << c.text;
    EXPECT_EQ(f->GetParameters().size(), c.parameters) << c.text;
  }
}

TEST(ScenarioFunctions, FindTakesTheFirstOfEqualNamesAndComparesBytes) {
  Scenario s("void f() 'one' void g() 'two' void f() 'three'");
  ASSERT_TRUE(s.parsed);
  EXPECT_EQ(s.file.GetNames(), (std::vector<std::string>{"f", "g", "f"}));
  ASSERT_NE(s.file.Find("f"), nullptr);
  EXPECT_EQ(Render(s.file.Find("f")->GetBody()), "'one'");
  EXPECT_EQ(s.file.Find("F"), nullptr);
  EXPECT_EQ(s.file.Find("f "), nullptr);
  EXPECT_EQ(s.file.Find(""), nullptr);
  const CFunctionSyntax* g = s.file.Find("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetReturnType().text, "void");
  EXPECT_EQ(g->GetName().text, "g");
  EXPECT_EQ(g->GetName().column, 21);
  s.file.Clear();
  EXPECT_EQ(s.file.GetCount(), 0);
  EXPECT_EQ(s.file.Find("f"), nullptr);
}

TEST(ScenarioFunctions, ConditionTexts) {
  struct Case {
    const char* body;
    std::vector<std::string> conditions;
  };
  const Case cases[] = {
      {"if (a == 1 && (b)) {'x'}", {"a==1&&(b)"}},
      {"if (s == \"abc\") 'x'", {"s==abc"}},
      {"if 'x'", {""}},
      {"if (a) {'1'} else if (b) {'2'} else {'3'}", {"a", "b"}},
      {"if (a) { if (b) 'x' } if (c) 'y'", {"a", "b", "c"}},
      {"'x' if", {""}},  // an "if" that ends the body
      {"if (a", {"a"}},  // an open group ends with the body
      {"while (x) 'a'", {}},
  };
  for (const Case& c : cases) {
    Scenario s(std::string("void f() {") + c.body + "}");
    ASSERT_TRUE(s.parsed) << c.body;
    CFunctionSyntax* f = s.file.Find("f");
    EXPECT_EQ(f->GetConditionCount(), 0) << c.body;
    f->CollectConditions();
    std::vector<std::string> got;
    for (int32_t i = 0; i < f->GetConditionCount(); ++i) got.push_back(f->GetCondition(i));
    EXPECT_EQ(got, c.conditions) << c.body;
    EXPECT_EQ(f->GetCondition(-1), "") << c.body;
    EXPECT_EQ(f->GetCondition(f->GetConditionCount()), "") << c.body;
    f->CollectConditions();  // collecting again replaces the records
    EXPECT_EQ(f->GetConditionCount(), int32_t(c.conditions.size())) << c.body;
  }
}

TEST(ScenarioFunctions, MarksChooseTheFlatTokens) {
  struct Case {
    const char* body;
    const char* marks;
    bool collect;
    bool ok;
    const char* flat;
  };
  const char* chain = "if (a) {'1'} else if (b) {'2'} else {'3'}";
  const char* nested = "if (a) { if (b) {'x'} else {'y'} } 'z'";
  const Case cases[] = {
      {chain, "OX", true, true, "'1'"},
      {chain, "OO", true, true, "'1'"},
      {chain, "XO", true, true, "'2'"},
      {chain, "XX", true, true, "'3'"},
      {chain, "", true, true, "'3'"},
      {chain, "oO", true, true, "'2'"},   // only a capital O is true
      {chain, "OX", false, true, "'3'"},  // without records every "if" is false
      {"if (a) f(1);", "O", true, true, "f ( 1 ) ;"},
      {"if (a) f(1);", "X", true, true, "( 1 ) ;"},
      {"if (a) 'x' 'y'", "X", true, true, "'y'"},
      {"if (a) 'x'", "X", true, true, ""},  // the false branch's last token does not run
      {"if (a) 'x'", "O", true, true, "'x'"},
      {"while (x) { 'a' }", "", true, true, "'a'"},
      {"for (i = 0; i < 3; i++) { 'a' }", "", true, true, "'a'"},
      {"return;", "", true, true, ";"},
      {"break; continue;", "", true, true, "; ;"},
      {"return (1);", "", true, true, ";"},
      {"'a' if", "", true, true, "'a'"},
      {"'a' if (b)", "O", true, true, "'a'"},
      {"if (a) {'1'} else", "X", true, false, ""},
      {"if (a) {'1'} else", "O", true, false, ""},
      {"if (a) {'1'} else if (b)", "XO", true, true, ""},
      {nested, "OO", true, true, "'x' 'z'"},
      {nested, "OX", true, true, "'y' 'z'"},
      {nested, "XO", true, true, "'z'"},
      {"{ 'a' } { { 'b' } }", "", true, true, "'a' 'b'"},
      {"if (a) 'x' if (b) 'y'", "XO", true, true, "'y'"},
      {"if (a) { 'x' { 'y' } } 'z'", "O", true, true, "'x' 'y' 'z'"},
  };
  for (const Case& c : cases) {
    Scenario s(std::string("void f() {") + c.body + "}");
    ASSERT_TRUE(s.parsed) << c.body;
    CFunctionSyntax* f = s.file.Find("f");
    if (c.collect) f->CollectConditions();
    std::vector<CToken> flat;
    EXPECT_EQ(f->Flatten(c.marks, flat), c.ok) << c.body << " / " << c.marks;
    if (c.ok) {
      EXPECT_EQ(Render(flat), c.flat) << c.body << " / " << c.marks;
    }
  }
}

// One "if (a) {" a line, `depth` deep, around one message.
std::string NestedIfs(int depth) {
  std::string text = "void f() {\n";
  for (int i = 0; i < depth; ++i) text += "if (a) {\n";
  text += "'x'\n";
  for (int i = 0; i < depth; ++i) text += "}\n";
  return text + "}\n";
}

TEST(ScenarioFunctions, NestingDepthIsLimited) {
  const int limit = CFunctionSyntax::kMaxNestingDepth;
  {
    Scenario s(NestedIfs(limit));
    ASSERT_TRUE(s.parsed);
    CFunctionSyntax* f = s.file.Find("f");
    f->CollectConditions();
    std::vector<CToken> flat;
    CToken error;
    EXPECT_TRUE(f->Flatten(std::string(size_t(limit), 'O'), flat, &error));
    EXPECT_EQ(Render(flat), "'x'");
  }
  {
    Scenario s(NestedIfs(limit + 1));
    ASSERT_TRUE(s.parsed);
    CFunctionSyntax* f = s.file.Find("f");
    f->CollectConditions();
    std::vector<CToken> flat;
    CToken error;
    EXPECT_FALSE(f->Flatten(std::string(size_t(limit + 1), 'O'), flat, &error));
    // The innermost "if": line 1 is the header, the ifs start on line 2.
    EXPECT_EQ(error.text, "if");
    EXPECT_EQ(error.line, limit + 2);
    EXPECT_EQ(error.column, 1);
    // With the outer condition false nothing nests.
    flat.clear();
    EXPECT_TRUE(f->Flatten("X", flat, &error));
    EXPECT_EQ(Render(flat), "");
  }
}

TEST(ScenarioFunctions, TokenListStaysAtItsEnds) {
  const std::vector<CToken> tokens = {CToken(kTokenWord, "a", 1, 1), CToken(kTokenWord, "b", 1, 3)};
  CTokenList list(tokens);
  list.Back();  // at the begin: stays
  EXPECT_EQ(list.Current().text, "a");
  list.Save();
  EXPECT_EQ(list.Next().text, "a");
  EXPECT_EQ(list.Next().text, "b");
  EXPECT_TRUE(list.IsEnd());
  const CToken& end = list.Next();
  EXPECT_EQ(end.type, kTokenNone);
  EXPECT_EQ(end.line, 0);
  EXPECT_EQ(list.Current().type, kTokenNone);
  list.BackOver(end);  // the end token did not move the cursor
  EXPECT_TRUE(list.IsEnd());
  list.Restore();
  EXPECT_EQ(list.Current().text, "a");
  list.Restore();  // empty stack
  EXPECT_EQ(list.Current().text, "a");
}

}  // namespace
}  // namespace advengine
