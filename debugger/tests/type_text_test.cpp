// The debugger's type texts and the kind tests and conversions of a condition value.
#include "debugger/type_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "debugger/token_result.h"

namespace xvanalysis {
namespace {

// Pins down how numeric type codes are named and classified, and how a condition value of each
// kind converts to int, float and text. Two tests cover the code texts and the type records,
// including what a reference code turns into when dereferenced. The other two build values with a
// small helper and check the kind tests and the conversions. The tests are table or range driven
// and share no state, so a new code needs a row or a changed range in each one that it touches.
TEST(TypeText, EveryCodeWithRanksAndStructNames) {
  struct Case {
    int32_t code;
    const char* structName;
    // Printed only for the array codes 14 to 17 and 50, and only from 2 up: code 14 with rank 3
    // gives "array@int@3", while code 22 with rank 3 stays "ref array@int".
    int32_t rank;
    const char* text;
  } cases[] = {
      {0, "", 0, "void"},
      {2, "", 0, "int"},
      {3, "", 0, "float"},
      {4, "", 0, "string"},
      {5, "Pos", 0, "Pos"},
      {10, "", 5, "int"},
      {11, "", 0, "float"},
      {12, "", 0, "string"},
      {13, "Pos", 2, "Pos"},
      {14, "", 0, "array@int"},
      {14, "", 1, "array@int"},
      {14, "", 2, "array@int@2"},
      {14, "", 3, "array@int@3"},
      {14, "", -4, "array@int"},
      {15, "", 2, "array@float@2"},
      {16, "", 1, "array@string"},
      {17, "Pos", 2, "array@Pos@2"},
      {18, "", 0, "ref int"},
      {19, "", 0, "ref float"},
      {20, "", 0, "ref string"},
      {21, "Pos", 0, "ref Pos"},
      {22, "", 3, "ref array@int"},
      {23, "", 3, "ref array@float"},
      {24, "", 3, "ref array@string"},
      {25, "Pos", 3, "ref array@Pos"},
      {26, "", 0, "IMainSystem"},
      {34, "", 0, "this"},
      {47, "", 0, "bool"},
      {48, "", 0, "bool"},
      {50, "", 2, "array@bool@2"},
      {51, "", 0, "ref bool"},
      {52, "", 2, "ref array@bool"},
      {63, "Cb", 0, "Cb"},
      {66, "Pos", 2, "array@Pos"},
      {67, "Cb", 0, "ref Cb"},
      {68, "Cb", 2, "ref array@Cb"},
      {1, "", 0, "???"},
      {6, "", 0, "???"},
      {35, "", 0, "???"},
      {69, "", 0, "???"},
      {1000, "", 0, "???"},
      {-1, "", 0, "???"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTypeText(c.code, c.structName, c.rank), c.text) << c.code << " rank " << c.rank;
  }
  EXPECT_EQ(GetRankSuffix(2), "@2");
  EXPECT_EQ(GetRankSuffix(1), "");
  EXPECT_EQ(GetRankSuffix(0), "");
}

TEST(TypeText, RecordTextsDereferencingAndArrays) {
  EXPECT_EQ((CTypeRecord{13, 0, ""}).GetText(), "struct");
  // Without a struct name the word "struct" stands in, also inside an array text.
  EXPECT_EQ((CTypeRecord{13, 0, "Pos"}).GetText(), "Pos");
  EXPECT_EQ((CTypeRecord{17, 2, ""}).GetText(), "array@struct@2");
  EXPECT_EQ((CTypeRecord{10, 0, ""}).GetText(), "int");

  struct Deref {
    int32_t code;
    // Codes 18 to 25 drop by 8, so 22 becomes 14; 51 and 52 go to 47 and 50. Other codes come back
    // unchanged, even 67, whose text starts with "ref".
    int32_t expected;
  } derefs[] = {{18, 10}, {19, 11}, {20, 12}, {21, 13}, {22, 14}, {23, 15}, {24, 16},
                {25, 17}, {51, 47}, {52, 50}, {26, 26}, {50, 50}, {10, 10}, {67, 67}};
  for (const Deref& d : derefs) {
    const CTypeRecord record{d.code, 3, "Pos"};
    const CTypeRecord plain = record.Dereferenced();
    EXPECT_EQ(plain.typeCode, d.expected) << d.code;
    // The rank has to survive because the plain array codes print it, though the reference array
    // codes do not.
    EXPECT_EQ(plain.rank, 3);
    EXPECT_EQ(plain.structName, "Pos");
  }

  // The range runs past both ends of the known codes. Codes 66 and 68 print as arrays, and 67 and
  // 68 as references, yet neither test counts them as such.
  for (int32_t code = -1; code < 80; ++code) {
    const bool array =
        (code >= 14 && code <= 17) || (code >= 22 && code <= 25) || code == 50 || code == 52;
    const bool reference = (code >= 18 && code <= 25) || code == 51 || code == 52;
    EXPECT_EQ((CTypeRecord{code, 0, ""}).IsArray(), array) << code;
    EXPECT_EQ(IsArrayTypeCode(code), array) << code;
    EXPECT_EQ(IsReferenceTypeCode(code), reference) << code;
  }
}

// Takes all three payloads at once, so a row can put misleading values in the fields its kind must
// ignore: code 10 with 42, 9 and "9" has to convert to 42.
CTokenResult Value(int32_t code, int32_t i, float f, const char* s) {
  CTokenResult r;
  r.typeCode = code;
  r.intValue = i;
  r.floatValue = f;
  r.stringValue = s;
  r.valid = true;
  return r;
}

TEST(TokenResultConversions, KindTestsByTypeCode) {
  for (int32_t code = -1; code < 70; ++code) {
    const CTokenResult r = Value(code, 0, 0, "");
    const bool isBool = code == 47 || code == 48 || code == 51;
    EXPECT_EQ(r.IsBool(), isBool) << code;
    // A bool also counts as an int, so code that treats the two differently has to ask IsBool
    // first.
    EXPECT_EQ(r.IsInt(), isBool || code == 2 || code == 10 || code == 18) << code;
    EXPECT_EQ(r.IsFloat(), code == 3 || code == 11 || code == 19) << code;
    EXPECT_EQ(r.IsString(), code == 4 || code == 12 || code == 20) << code;
  }
}

TEST(TokenResultConversions, IntFloatAndTextOfEachKind) {
  struct Case {
    CTokenResult value;
    // Floats are cut toward zero and held to the int range: -2.7 gives -2 and 3e9 gives
    // 2147483647. A string gives its leading integer, so "-3.25e1z" stops at the point and yields
    // -3, though as a float it is -32.5.
    int32_t toInt;
    float toFloat;
    // Floats print with six decimals. A bool prints "true" for a nonzero value, so 5 under code 51
    // is "true" but still converts to the int 5. Struct, array and unknown codes give empty text
    // and zeros, whatever the fields hold.
    const char* text;
  } cases[] = {
      {Value(10, 42, 9, "9"), 42, 42.0f, "42"},
      {Value(2, -7, 0, ""), -7, -7.0f, "-7"},
      {Value(18, 3, 0, ""), 3, 3.0f, "3"},
      {Value(47, 1, 0, ""), 1, 1.0f, "true"},
      {Value(48, 0, 0, ""), 0, 0.0f, "false"},
      {Value(51, 5, 0, ""), 5, 5.0f, "true"},
      {Value(3, 9, 1.5f, ""), 1, 1.5f, "1.500000"},
      {Value(11, 0, -2.7f, ""), -2, -2.7f, "-2.700000"},
      {Value(19, 0, 2.9f, ""), 2, 2.9f, "2.900000"},
      {Value(3, 0, 3e9f, ""), 2147483647, 3e9f, "3000000000.000000"},
      {Value(3, 0, -3e9f, ""), -2147483647 - 1, -3e9f, "-3000000000.000000"},
      {Value(4, 7, 7, " 42"), 42, 42.0f, " 42"},
      {Value(12, 0, 0, "12abc"), 12, 12.0f, "12abc"},
      {Value(20, 0, 0, "abc"), 0, 0.0f, "abc"},
      {Value(4, 0, 0, "x"), 0, 0.0f, "x"},
      {Value(4, 0, 0, "-3.25e1z"), -3, -32.5f, "-3.25e1z"},
      {Value(4, 0, 0, ""), 0, 0.0f, ""},
      {Value(13, 4, 4, "s"), 0, 0.0f, ""},
      {Value(14, 4, 4, "s"), 0, 0.0f, ""},
      {Value(35, 4, 4, "s"), 0, 0.0f, ""},
      {Value(-1, 4, 4, "s"), 0, 0.0f, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.ToInt(), c.toInt) << c.text << " code " << c.value.typeCode;
    EXPECT_EQ(c.value.GetInt(), c.toInt);
    EXPECT_FLOAT_EQ(c.value.ToFloat(), c.toFloat) << c.text << " code " << c.value.typeCode;
    EXPECT_EQ(c.value.ToString(), c.text) << "code " << c.value.typeCode;
  }
  // NaN converts to the int 0 and prints as the C library prints it.
  const CTokenResult nan = Value(3, 0, std::nanf(""), "");
  // Casting NaN to int is undefined in C++, so this 0 cannot be left to a plain cast.
  EXPECT_EQ(nan.ToInt(), 0);
}

}  // namespace
}  // namespace xvanalysis
