// The viewer's texts and column widths as exact texts over the fake VM heap: type and value texts
// of every type code, page texts of every kind, delegate entries, display names and widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/variables/tests/doc_fixture.h"
#include "debugger/variables/var_document.h"
#include "foundation/engine_text.h"

namespace xvvariable {
namespace {

using testing::FakeDocument;

// Pages: 1 string, 2 1-D int array, 3 2-D int array, 4 struct Point, 5 array of Point (1-D),
// 6 struct of a struct without a name, 7 delegate, 8 local of main, 9 local of a nameless
// function, 10 array of an array type without a text, 11 array of nameless structs, 12 struct
// Point, 13 3-D array of bool.
const char* const kTextHeap = R"(
struct 0 Point
member 0 x 10
member 0 name 12
struct 1 -
member 1 v 10
function 0 main
var 0 i 10
var 0 f 11
var 0 s 12
var 0 p 13
var 0 arr 14
function 1 -
function 2 Foo@Run
page 0 global : 0
page 1 string text="hello"
page 2 array type=14 rank=0 : 1 2 3
page 3 array type=14 rank=1 : 2 2
page 4 struct struct=0 : -5 1
page 5 array type=17 astruct=0 : 4 12
page 6 struct struct=1 : 0
page 7 delegate : 3 2 17 -1 99 0
page 8 local fn=0 : -5 f1.5 -1 12 -1
page 9 local fn=1
page 10 array type=66 : 7
page 11 array type=17 astruct=1 : 6
page 12 struct struct=0 : 2 1
page 13 array type=50 rank=2 : 3
funcstack -1 8
)";

// For struct and array codes the value is a page number, and the text comes from what that page
// holds: {13, 4} finds struct 0 and gives "Point". Plain codes such as 10 need no page. The heap's
// rank counts from zero and the text from one, with one dimension left unmarked: rank=0 gives
// "array@int", rank=1 gives "array@int@2". If the page cannot supply the rank, the suffix is "@?".
TEST(VarTexts, TypeTexts) {
  struct Case {
    int32_t type, value;
    std::string text;
  } cases[] = {
      {0, 0, "void"},
      {10, 0, "int"},
      {11, 0, "float"},
      {12, 1, "string"},
      {13, 4, "Point"},
      {13, -1, "struct"},
      {13, 6, "struct"},  // a struct without a name
      {13, 2, "struct"},  // an array page holds no struct
      {14, 2, "array@int"},
      {14, 3, "array@int@2"},
      {14, -1, "array@int@?"},
      {15, 2, "array@float"},
      {16, 13, "array@string@3"},
      {17, 5, "array@Point"},
      {17, 11, "array@struct"},
      {17, -1, "array@struct@?"},
      {18, 0, "ref int"},
      {19, 0, "ref float"},
      {20, 0, "ref string"},
      {21, 4, "ref Point"},
      {21, -1, "ref struct"},
      {22, 3, "ref array@int@2"},
      {23, 2, "ref array@float"},
      {24, -1, "ref array@string@?"},
      {25, 5, "ref array@Point"},
      // Not an array page: no element struct, and no rank.
      {25, 4, "ref array@struct@?"},
      {25, 7, "ref array@struct@?"},
      {47, 0, "bool"},
      {50, 13, "array@bool@3"},
      {51, 0, "ref bool"},
      {52, 2, "ref array@bool"},
      {63, 0, "delegate"},
      {67, 0, "ref delegate"},
      {26, 0, "???"},
      {66, 10, "???"},
      {68, 0, "???"},
      {99, 0, "???"},
      {-1, 0, "???"},
  };
  FakeDocument f(kTextHeap);
  for (const Case& c : cases) {
    std::string text;
    EXPECT_TRUE(f.doc.GetTypeText(c.type, c.value, text));
    EXPECT_EQ(text, c.text) << c.type << " " << c.value;
  }
}

// A slot is 32 raw bits and the type decides how they are read. 0x3FC00000 as a float is 1.5,
// shown with five decimals. A string value is a page number, so 55, which names no page here,
// shows as empty quotes. Types without a value text of their own show the number right-aligned to
// seven columns in angle brackets; longer numbers widen the brackets and are not cut.
TEST(VarTexts, ValueTexts) {
  struct Case {
    int32_t type, value;
    std::string text;
  } cases[] = {
      {10, -5, "-5"},
      {10, 2147483647, "2147483647"},
      {11, 0x3FC00000, "1.50000"},
      {11, int32_t(0xBF800000), "-1.00000"},
      {47, 0, "false"},
      {47, 2, "true"},
      {47, -1, "true"},
      {12, 1, "\"hello\""},
      {12, -1, "\"\""},
      {12, 55, "\"\""},
      {13, 12, "<     12>"},
      {13, -1, "<     -1>"},
      {99, 7, "<      7>"},
      {0, 123456789, "<123456789>"},
  };
  FakeDocument f(kTextHeap);
  for (const Case& c : cases) {
    std::string text;
    f.doc.GetValueText(c.type, c.value, text);
    EXPECT_EQ(text, c.text) << c.type << " " << c.value;
  }
}

// With no terminator in the block, only the block's size can end the read. Both the value text and
// the page text must keep to that limit.
TEST(VarTexts, StringPageWithoutItsNulStopsAtTheBlockEnd) {
  // The slot is stored low byte first, so 0x61 'a' comes first and the four letters fill the whole
  // block.
  FakeDocument f("page 0 string : 0x64636261\n");  // "abcd" and no NUL
  std::string text;
  f.doc.GetValueText(12, 0, text);
  EXPECT_EQ(text, "\"abcd\"");
  EXPECT_TRUE(f.doc.GetPageText(0, text));
  EXPECT_EQ(text, "\"abcd\"");
}

// Each kind of page has its own text, with a fallback where the struct or function has no name;
// the function fallback also goes without "()". Page 14 is one past the last page and reads as
// "(empty)", just as -1 does.
TEST(VarTexts, PageTexts) {
  struct Case {
    int32_t page;
    std::string text;
  } cases[] = {
      {0, ENGINE_TEXT_932("ｸﾞﾛｰﾊﾞﾙﾍﾟｰｼﾞ")},
      {1, "\"hello\""},
      {2, "array@int"},
      {3, "array@int@2"},
      {4, "Point"},
      {5, "array@Point"},
      {6, ENGINE_TEXT("構造体")},
      {7, "delegate"},
      {8, "main()"},
      {9, ENGINE_TEXT("関数")},
      {10, ""},  // an array type without a text leaves the row empty
      {11, "array@struct"},
      {13, "array@bool@3"},
      {14, "(empty)"},
      {-1, "(empty)"},
  };
  FakeDocument f(kTextHeap);
  for (const Case& c : cases) {
    std::string text;
    EXPECT_TRUE(f.doc.GetPageText(c.page, text));
    EXPECT_EQ(text, c.text) << c.page;
  }
  // GetArrayPageText reports failure and leaves the caller's text alone, both for an element type
  // without a text and for a page that is no array. GetPageText returns true for the same page 10.
  std::string kept = "kept";
  EXPECT_FALSE(f.doc.GetArrayPageText(10, kept));
  EXPECT_EQ(kept, "kept");
  EXPECT_FALSE(f.doc.GetArrayPageText(4, kept));
  // The argument counts pages from 0 and is not a page number: page 14 alone would give "(empty)",
  // 7 wide, whereas the expected width is that of page 0's title.
  EXPECT_EQ(f.doc.GetPageTextWidth(14), int32_t(ENGINE_TEXT_932("ｸﾞﾛｰﾊﾞﾙﾍﾟｰｼﾞ").size()));
}

// An entry takes three slots: object page, function number and the number shown in parentheses.
// Page 7 has six slots, hence two entries. The object is right-aligned to six columns, and
// function 99, which the heap does not declare, shows as question marks.
TEST(VarTexts, DelegateEntries) {
  FakeDocument f(kTextHeap);
  std::string text;
  ASSERT_TRUE(f.doc.GetDelegateText(7, 0, text));
  EXPECT_EQ(text, "     3 <Foo@Run> (17)");  // the raw name, not the display name
  ASSERT_TRUE(f.doc.GetDelegateText(7, 1, text));
  EXPECT_EQ(text, "    -1 <\?\?\?> (0)");
  text = "kept";
  EXPECT_FALSE(f.doc.GetDelegateText(7, 2, text));
  EXPECT_FALSE(f.doc.GetDelegateText(7, -1, text));
  // An index this large overflows 32 bits when multiplied by three slots, so the range check must
  // not depend on that product.
  EXPECT_FALSE(f.doc.GetDelegateText(7, 0x7FFFFFFF, text));
  EXPECT_FALSE(f.doc.GetDelegateText(1, 0, text));  // "hello\0" is 6 bytes: one slot
  EXPECT_EQ(text, "kept");
}

// '@' becomes "::". A 0, 1 or 2 right after it stands for the whole converted prefix, with
// nothing, '~' or '!' in front, and ends the name: "A@B@1" has the prefix "A::B" and gives
// "A::B::~A::B". Any other digit is copied as it is. A lead byte at the very end must not make the
// copy run past the terminator.
TEST(VarTexts, FunctionDisplayNames) {
  struct Case {
    std::string raw, shown;
  } cases[] = {
      {"main", "main"},
      {"Foo@Run", "Foo::Run"},
      {"Foo@0", "Foo::Foo"},
      {"Foo@1", "Foo::~Foo"},
      {"Foo@2", "Foo::!Foo"},
      {"Foo@0tail", "Foo::Foo"},  // bytes after the digit are dropped
      {"A@B@1", "A::B::~A::B"},
      {"Foo@3", "Foo::3"},
      {"Foo@", "Foo::"},
      {"@0", "::"},
      // A lead byte and its second byte are copied whole, even when that byte is '@'.
      {std::string("\x82@0"), std::string("\x82@0")},
      {std::string("A\x82"), std::string("A\x82")},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CVarDocument::MakeFunctionDisplayName(c.raw.c_str()), c.shown) << c.raw;
  }
  // A null name gives the same empty text as an empty one.
  EXPECT_EQ(CVarDocument::MakeFunctionDisplayName(nullptr), "");
}

TEST(VarTexts, RowTextsOfVariablesMembersAndElements) {
  // The lambdas in the table hold this document by reference, so it has to outlive the loop that
  // calls them.
  FakeDocument f(kTextHeap);
  std::string text;
  struct Case {
    const char* what;
    bool ok;
    std::string text;
    // The local getters take only a row and find page 8 through the function stack, while the
    // function variable getters are given the page. Elements of a 2-D array show as bracketed
    // numbers, not as ints: slot 0 of page 3 holds 2 and gives "<      2>".
    std::function<bool(std::string&)> get;
  } cases[] = {
      {"local 0 value", true, "-5", [&](std::string& t) { return f.doc.GetLocalValueText(0, t); }},
      {"local 1 value", true, "1.50000",
       [&](std::string& t) { return f.doc.GetLocalValueText(1, t); }},
      {"local 2 value", true, "\"\"",
       [&](std::string& t) { return f.doc.GetLocalValueText(2, t); }},
      {"local 3 type", true, "Point", [&](std::string& t) { return f.doc.GetLocalTypeText(3, t); }},
      {"local 4 type", true, "array@int@?",
       [&](std::string& t) { return f.doc.GetLocalTypeText(4, t); }},
      {"local 5 value", false, "", [&](std::string& t) { return f.doc.GetLocalValueText(5, t); }},
      {"var 3 value", true, "<     12>",
       [&](std::string& t) { return f.doc.GetFunctionVarValueText(8, 3, t); }},
      {"var 2 type", true, "string",
       [&](std::string& t) { return f.doc.GetFunctionVarTypeText(8, 2, t); }},
      {"var -1 type", false, "",
       [&](std::string& t) { return f.doc.GetFunctionVarTypeText(8, -1, t); }},
      {"member 1 type", true, "string",
       [&](std::string& t) { return f.doc.GetMemberTypeText(4, 1, t); }},
      {"member 0 value", true, "-5",
       [&](std::string& t) { return f.doc.GetMemberValueText(4, 0, t); }},
      {"member 2 value", false, "",
       [&](std::string& t) { return f.doc.GetMemberValueText(4, 2, t); }},
      {"element 2", true, "3", [&](std::string& t) { return f.doc.GetArrayValueText(2, 2, t); }},
      {"element of 2-D", true, "<      2>",
       [&](std::string& t) { return f.doc.GetArrayValueText(3, 0, t); }},
      {"element without type", false, "",
       [&](std::string& t) { return f.doc.GetArrayValueText(10, 0, t); }},
      {"element 3", false, "", [&](std::string& t) { return f.doc.GetArrayValueText(2, 3, t); }},
  };
  for (const Case& c : cases) {
    // The text is filled beforehand so that a failing getter is also seen to leave it untouched.
    std::string t = "kept";
    EXPECT_EQ(c.get(t), c.ok) << c.what;
    EXPECT_EQ(t, c.ok ? c.text : "kept") << c.what;
  }
}

// Apart from the array call, which takes just a page, the last argument is a row count, and the
// result is the longest text among those rows. For the five locals the value texts are 2, 7, 2, 9
// and 9 long, so the column is 9 wide. Function stack names are measured without "()", so "main"
// gives 4.
TEST(VarTexts, ColumnWidths) {
  FakeDocument f(kTextHeap);
  struct Case {
    const char* what;
    int32_t width, expected;
  } cases[] = {
      {"0 rows", f.doc.GetLocalValueWidth(0), 0},
      {"local types", f.doc.GetLocalTypeWidth(5), 11},   // "array@int@?"
      {"local names", f.doc.GetLocalNameWidth(5), 3},    // "arr"
      {"local values", f.doc.GetLocalValueWidth(5), 9},  // "<     12>"
      {"rows past the end count as empty", f.doc.GetLocalNameWidth(50), 3},
      {"var types", f.doc.GetFunctionVarTypeWidth(8, 5), 11},
      {"var names", f.doc.GetFunctionVarNameWidth(8, 5), 3},
      {"var values", f.doc.GetFunctionVarValueWidth(8, 5), 9},
      {"member types", f.doc.GetMemberTypeWidth(4, 2), 6},
      {"member names", f.doc.ComputeMemberNameWidth(4, 2), 4},
      {"member values", f.doc.GetMemberValueWidth(4, 2), 7},  // "\"hello\""
      {"array values", f.doc.GetArrayValueWidth(2), 1},
      {"array without a block", f.doc.GetArrayValueWidth(9), 0},
      {"func stack", f.doc.GetFuncStackNameWidth(1), 4},
      {"global names", f.doc.GetGlobalNameWidth(1), 0},  // no globals declared
  };
  for (const Case& c : cases) EXPECT_EQ(c.width, c.expected) << c.what;
}

TEST(VarTexts, MemberNameWidthIsCachedPerStruct) {
  FakeDocument f(kTextHeap);
  // This first call fills the cache for struct 0 and must come before the member is added;
  // otherwise the next lookup would measure 7.
  EXPECT_EQ(f.doc.GetMemberNameWidth(4), 4);
  // The struct's members change under the document: page 12 (also Point) keeps the cached width.
  f.heap.structs[0].members.push_back({std::string("longest"), 10});
  EXPECT_EQ(f.doc.GetMemberNameWidth(12), 4);
  // The Compute call measures afresh. Its count of 3 reaches the added member even though page 12
  // has only two slots, because names come from the struct and not from the page.
  EXPECT_EQ(f.doc.ComputeMemberNameWidth(12, 3), 7);
  // Page 6 belongs to struct 1, whose only member is "v", so it gets its own width and not the one
  // cached for Point.
  EXPECT_EQ(f.doc.GetMemberNameWidth(6), 1);
}

}  // namespace
}  // namespace xvvariable
