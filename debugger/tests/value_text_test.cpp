// Balloon texts: headers by scope and type, the value forms (pointer prefixes, booleans, entry
// counts, strings, "?"), struct layouts padded to the widest member and collapsed below the
// shown level, and arrays in rows of ten: empty, ending mid-row, filling their rows exactly.
#include "debugger/value_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_text.h"

namespace xvanalysis {
namespace {

CTokenResult Value(int32_t type, const std::string& name, int32_t scope = 1) {
  CTokenResult v;
  v.typeCode = type;
  v.name = name;
  v.scopeKind = scope;
  v.valid = true;
  return v;
}

CTokenResult IntValue(const std::string& name, int32_t n) {
  CTokenResult v = Value(10, name);
  v.intValue = n;
  return v;
}

CTokenResult IntArray(int32_t count, int32_t first = 0) {
  CTokenResult a = Value(14, "a");
  for (int32_t i = 0; i < count; ++i) a.children.push_back(IntValue("", first + i));
  return a;
}

TEST(ValueText, ScopeWordsAreHalfWidthKatakana) {
  EXPECT_EQ(ScopeWord(0), common::TextFromUtf8Cp932("ｸﾞﾛｰﾊﾞﾙ"));
  EXPECT_EQ(ScopeWord(0).size(), 7u);  // one byte a character
  EXPECT_EQ(ScopeWord(1), common::TextFromUtf8Cp932("ﾛｰｶﾙ"));
  EXPECT_EQ(ScopeWord(1).size(), 4u);
  EXPECT_EQ(ScopeWord(2), "const");
  EXPECT_EQ(ScopeWord(3), common::TextFromUtf8Cp932("ﾒﾝﾊﾞ"));
  EXPECT_EQ(ScopeWord(4), "");
  EXPECT_EQ(ScopeWord(-1), "");
}

TEST(ValueText, Headers) {
  const std::string local = ScopeWord(1);
  const std::string global = ScopeWord(0);
  CTokenResult n = IntValue("n", 5);
  CTokenResult invalid = Value(10, "g", 0);
  invalid.valid = false;
  CTokenResult ref = Value(18, "r");
  ref.page = 12;
  ref.slot = 3;
  ref.intValue = 7;
  CTokenResult text = Value(20, "s", 3);
  text.page = 40;
  text.stringValue = "a\"b\n";
  CTokenResult constant = Value(3, "k", 2);
  constant.floatValue = 1.5f;
  CTokenResult unknown = Value(9, "z", 7);
  struct Case {
    CTokenResult value;
    std::string text;
  } cases[] = {
      {n, local + " int n = 5"},
      {invalid, global + " int g = ?"},
      {ref, local + " ref int r = Pointer(12, 3) -> 7"},
      {text, ScopeWord(3) + " ref string s = Pointer(40) -> \"a\"b\n\""},  // unescaped
      {constant, "const float k = 1.500000"},
      {unknown, " ??? z = ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatValueText(c.value), c.text) << c.value.name;
}

TEST(ValueText, ValueForms) {
  auto with = [](int32_t type, int32_t n, int32_t page = -1, int32_t slot = -1) {
    CTokenResult v = Value(type, "v");
    v.intValue = n;
    v.page = page;
    v.slot = slot;
    return v;
  };
  CTokenResult f = Value(19, "f");
  f.floatValue = -0.25f;
  f.page = 1;
  f.slot = 2;
  CTokenResult big = Value(11, "big");
  big.floatValue = 3.0e38f;
  struct Case {
    CTokenResult value;
    const char* text;
  } cases[] = {
      {with(2, -3), "-3"},
      {with(47, 2), "true"},
      {with(48, 0), "false"},
      {with(51, 1, 4, 5), "Pointer(4, 5) -> true"},
      {f, "Pointer(1, 2) -> -0.250000"},
      {big, "300000000549775575777803994281145270272.000000"},
      {with(63, 3), "[3]"},
      {with(63, 0), "[0]"},
      {with(63, -1), "[]"},
      {with(67, 2, 8), "Pointer(8) -> [2]"},
      {with(21, 0, 6), "Pointer(6) -> { }"},
      {with(22, 0, 6), "Pointer(6) -> { }"},
      {with(52, 0, 6), "Pointer(6) -> { }"},
      {with(35, 0), "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueText(c.value, 1, 0), c.text) << c.value.typeCode;
}

TEST(ValueText, Structs) {
  CTokenResult inner = Value(13, "in");
  inner.typeName = "In";
  inner.children.push_back(IntValue("z", 1));
  CTokenResult mid = Value(13, "mid");
  mid.typeName = "Mid";
  mid.children.push_back(inner);
  mid.children.push_back(IntValue("w", 2));
  CTokenResult s = Value(13, "s");
  s.typeName = "Pos";
  s.children.push_back(IntValue("x", 4));
  CTokenResult name = Value(12, "longname");
  name.stringValue = "hi";
  s.children.push_back(name);
  s.children.push_back(mid);
  CTokenResult notRead = Value(11, "f");
  notRead.valid = false;
  s.children.push_back(notRead);

  // Widths: "int x" 5, "string longname" 15, "Mid mid" 7, "float f" 7.
  EXPECT_EQ(FormatValueText(s), ScopeWord(1) +
                                    " Pos s = {\n"
                                    "int x           : 4\n"
                                    "string longname : \"hi\"\n"
                                    "Mid mid         : {\n"
                                    "    In in : {...}\n"
                                    "    int w : 2\n"
                                    "}\n"
                                    "float f         : ?\n"
                                    "}");
  CTokenResult empty = Value(13, "e");
  empty.typeName = "E";
  EXPECT_EQ(ValueText(empty, 1, 0), "{ }");
  EXPECT_EQ(ValueText(s, 0, 1), "{...}");  // below the shown level
  // Laid out at depth 2: members indented 8, the brace 4.
  EXPECT_EQ(StructText(inner, 3, 2), "{\n        int z : 1\n    }");
}

TEST(ValueText, ArraysInRowsOfTen) {
  const std::string pad(4, ' ');
  EXPECT_EQ(ValueText(IntArray(0), 1, 0), "{ }");
  EXPECT_EQ(ValueText(IntArray(3), 1, 0), "{\n" + pad + "0, 1, 2, \n}");
  // Exactly ten: the break after the tenth entry leaves an indented empty line.
  EXPECT_EQ(ValueText(IntArray(10), 1, 0),
            "{\n" + pad + "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, \n" + pad + "\n}");
  // 25 entries of width 2 (8 to 32): rows of ten, the last ending mid-row.
  EXPECT_EQ(ValueText(IntArray(25, 8), 1, 0),
            "{\n" + pad + "8,  9,  10, 11, 12, 13, 14, 15, 16, 17, \n" + pad +
                "18, 19, 20, 21, 22, 23, 24, 25, 26, 27, \n" + pad + "28, 29, 30, 31, 32, \n}");
  // Entries padded to the widest, which is not the first.
  CTokenResult mixed = IntArray(0);
  mixed.children.push_back(IntValue("", 1));
  mixed.children.push_back(IntValue("", -100));
  CTokenResult bad = IntValue("", 0);
  bad.valid = false;
  mixed.children.push_back(bad);
  EXPECT_EQ(ValueText(mixed, 1, 0), "{\n" + pad + "1,    -100, ?,    \n}");
  // Two dimensions: rows shown one level in, their elements collapsed below the shown level.
  CTokenResult grid = Value(14, "g");
  grid.typeDetail = 1;
  for (int r = 0; r < 2; ++r) {
    CTokenResult row = IntArray(2, r * 2);
    row.typeDetail = 0;
    grid.children.push_back(row);
  }
  EXPECT_EQ(FormatValueText(grid), ScopeWord(1) + " array@int@2 g = {\n" + pad +
                                       "{\n        0, 1, \n    }, {\n        2, 3, \n    }, \n}");
  EXPECT_EQ(ValueText(grid, 0, 0), "{\n" + pad + "{...}, {...}, \n}");
}

}  // namespace
}  // namespace xvanalysis
