// Evaluating conditions without a VM: the type rules of every operator family, the conversions,
// the string comparisons, the "%" step, the faults that must give an invalid result, and the two
// ways a result is consumed (as text, as a truth value).
#include <gtest/gtest.h>

#include <string>

#include "debugger/condition.h"
#include "debugger/tests/condition_test_support.h"

namespace xvanalysis {
namespace {

using conditiontest::ConditionText;

// The expected result is the text that ConditionText returns, so the type shows only through its
// formatting: "3" is an integer and "3.000000" a float. A boolean and a string can print alike,
// since both "!0" and "string true" give "true".
struct Row {
  const char* text;
  const char* result;
};

// Each row is evaluated with no resolver, so a name in a row resolves to nothing and gives an
// invalid result. "<invalid>" also asserts that the text parsed, because a refused text would give
// "<parse error>" instead. The expectation does not abort, so one wrong row does not hide those
// after it; the family name only labels the failure.
void ExpectRows(const char* family, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(ConditionText(row.text), row.result) << family << ": " << row.text;
  }
}

// One float operand makes the result a float: "1 / 4.0" is 0.250000, while "7 / 2" stays an
// integer and drops the fraction towards zero, as "-7 / 2" giving -3 shows. Integer results keep
// their low 32 bits, so 65536 * 65536 = 2^32 gives 0. Booleans count as 0 or 1. Strings support
// only "+", and only with another string. A float division by zero is no fault and gives an
// infinity.
TEST(ConditionEvaluation, Arithmetic) {
  ExpectRows("arithmetic", {
                               {"1 + 2.5", "3.500000"},
                               {"7 / 2", "3"},
                               {"-7 / 2", "-3"},
                               {"7 * -3", "-21"},
                               {"2.5 * 2", "5.000000"},
                               {"1 / 4.0", "0.250000"},
                               {"true + 1", "2"},
                               {"'a' + 1", "98"},
                               {"2147483647 + 1", "-2147483648"},
                               {"-2147483648 - 1", "2147483647"},
                               {"65536 * 65536", "0"},
                               {"\"ab\" + \"cd\"", "abcd"},
                               {"\"a\" + 1", "<invalid>"},
                               {"1 + \"a\"", "<invalid>"},
                               {"\"a\" - \"b\"", "<invalid>"},
                               {"NULL + 1", "<invalid>"},
                               {"x + 1", "<invalid>"},
                               {"1.0 / 0", "inf"},
                               {"-1 / 0.0", "-inf"},
                           });
}

// Integer division has two faults to catch before dividing: a zero divisor, and the lowest integer
// divided by -1, whose quotient 2147483648 does not fit in 32 bits. The remainder has the same
// two. The literal 2147483648 wraps to the lowest integer and negating it changes nothing, so
// "-2147483648 / -1" is the second fault as well. "5 / false" divides by 0. An invalid operand
// makes a comparison invalid too, even between two equal faults.
TEST(ConditionEvaluation, DivisionFaultsGiveInvalidResults) {
  ExpectRows("division faults", {
                                    {"1 / 0", "<invalid>"},
                                    {"1 % 0", "<invalid>"},
                                    {"0 / 0", "<invalid>"},
                                    {"(-2147483647 - 1) / -1", "<invalid>"},
                                    {"(-2147483647 - 1) % -1", "<invalid>"},
                                    {"-2147483648 / -1", "<invalid>"},
                                    {"-2147483648 / 1", "-2147483648"},
                                    {"-2147483648 % 2", "0"},
                                    {"5 / false", "<invalid>"},
                                    {"1 / 0 == 1 / 0", "<invalid>"},
                                });
}

// The left operand picks the meaning of "%": a string is a format for the right value, an integer
// asks for a remainder and then needs an integer on the right. The remainder takes the sign of the
// left side: -7 / 2 is -3, which leaves -1. A format without a directive is returned as it stands
// and the argument is ignored.
TEST(ConditionEvaluation, RemainderAndFormat) {
  ExpectRows("remainder and format", {
                                         {"-7 % 2", "-1"},
                                         {"7 % -2", "1"},
                                         {"7.5 % 2", "<invalid>"},
                                         {"7 % 2.0", "<invalid>"},
                                         {"\"%d\" % 5", "5"},
                                         {"\"[%3d]\" % 5", "[  5]"},
                                         {"\"%x\" % 255", "ff"},
                                         {"\"%d\" % true", "1"},
                                         {"\"%b\" % true", "true"},
                                         {"\"%.2f\" % 1.5", "1.50"},
                                         {"\"<%s>\" % \"ab\"", "<ab>"},
                                         {"\"no directive\" % 5", "no directive"},
                                         {"\"%d\" % NULL", "<invalid>"},
                                         {"5 % \"x\"", "<invalid>"},
                                         {"2.0 % 1", "<invalid>"},
                                     });
}

// Only the low five bits of a shift count are used, because C++ leaves counts below 0 or above 31
// undefined for a 32-bit value. So 33 shifts by 1, 32 by 0, -1 by 31, and -28 by 4, which turns
// 256 into 16. Right shifts copy the sign bit, so "-1 >> 40" stays -1. Booleans are accepted as
// integers ("~true" is ~1, or -2), while floats and strings are refused.
TEST(ConditionEvaluation, ShiftsAndBits) {
  ExpectRows("shifts and bits", {
                                    {"1 << 33", "2"},
                                    {"1 << 31", "-2147483648"},
                                    {"1 << 32", "1"},
                                    {"1 << -1", "-2147483648"},
                                    {"-1 << 31", "-2147483648"},
                                    {"-8 >> 1", "-4"},
                                    {"-1 >> 40", "-1"},
                                    {"-2147483648 >> 31", "-1"},
                                    {"256 >> -28", "16"},
                                    {"5 ^ 3", "6"},
                                    {"5 & 3", "1"},
                                    {"5 | 3", "7"},
                                    {"~0", "-1"},
                                    {"~true", "-2"},
                                    {"1.0 << 1", "<invalid>"},
                                    {"1 & 1.0", "<invalid>"},
                                    {"\"a\" | 1", "<invalid>"},
                                    {"~1.5", "<invalid>"},
                                });
}

// An integer meets a float as a float, so "2 == 2.0" holds. Strings compare byte by byte as
// unsigned values, and a proper prefix is the smaller one: byte 0xB0 is 176 and ranks above "a" at
// 97, but as a signed char it would be negative and rank below. A NaN makes every comparison tried
// here false except "!=". "NULL == NULL" is invalid, since null tests go through "===".
TEST(ConditionEvaluation, Comparisons) {
  ExpectRows("comparisons", {
                                {"1 < 2", "true"},
                                {"2 <= 1", "false"},
                                {"-1 > -2", "true"},
                                {"1 >= 1", "true"},
                                {"2 == 2.0", "true"},
                                {"1 < 1.5", "true"},
                                {"1 != 1", "false"},
                                {"true == 1", "true"},
                                {"\"a\" < \"ab\"", "true"},
                                {"\"b\" > \"ab\"", "true"},
                                {"\"ab\" == \"ab\"", "true"},
                                {"\"ab\" == \"abc\"", "false"},
                                {"\"ab\" <= \"ab\"", "true"},
                                {"\"\xB0\" > \"a\"", "true"},
                                {"\"\" < \"a\"", "true"},
                                {"\"a\" == 1", "<invalid>"},
                                {"NULL == NULL", "<invalid>"},
                                {"(0.0 / 0) == (0.0 / 0)", "false"},
                                {"(0.0 / 0) != (0.0 / 0)", "true"},
                                {"(0.0 / 0) < 1", "false"},
                            });
}

// The result is a boolean and not one of the operands, so "1 && 2" gives "true" rather than 2. A
// NaN counts as true because it does not equal zero. A string operand is invalid here, although a
// string alone counts as true when a whole condition is consumed by EvaluateAsCondition.
TEST(ConditionEvaluation, LogicalOperationsEvaluateBothSides) {
  ExpectRows("logical", {
                            {"1 && 2", "true"},
                            {"1 && 0", "false"},
                            {"0 || 0", "false"},
                            {"0 || 3", "true"},
                            {"1.5 && 2", "true"},
                            {"0.0 || 0", "false"},
                            {"(0.0 / 0) && 1", "true"},
                            {"\"a\" && 1", "<invalid>"},
                            // No short-circuit: the invalid right side spoils the result.
                            {"0 && 1 / 0", "<invalid>"},
                            {"1 || 1 / 0", "<invalid>"},
                        });
}

// Unary plus turns a boolean into an integer, so "+true" prints 1 and not "true", while "!" gives
// a boolean for any number. Negating the lowest integer wraps back to itself, since 2147483648 has
// no 32-bit signed form.
TEST(ConditionEvaluation, UnaryOperations) {
  ExpectRows("unary", {
                          {"-2.5", "-2.500000"},
                          {"-(-2147483647 - 1)", "-2147483648"},
                          {"+true", "1"},
                          {"+1.5", "1.500000"},
                          {"!0", "true"},
                          {"!0.0", "true"},
                          {"!2.5", "false"},
                          {"!true", "false"},
                          {"-\"a\"", "<invalid>"},
                          {"!\"a\"", "<invalid>"},
                          {"+NULL", "<invalid>"},
                      });
}

// A cast from float to integer truncates towards zero, clamps what does not fit and turns NaN into
// 0; a bare C++ conversion would be undefined for the last two. 2000000000.0 * 2 is 4000000000 and
// becomes 2147483647. Casts bind tighter than "+", so "string 12 + \"x\"" converts 12 first and
// then joins the texts. The conversions are not symmetric: "int true" works while "float true"
// does not, and "bool" takes an integer but no float.
TEST(ConditionEvaluation, Casts) {
  ExpectRows("casts",
             {
                 {"int 2.9", "2"},
                 {"int -2.9", "-2"},
                 {"int true", "1"},
                 {"int (2000000000.0 * 2)", "2147483647"},
                 {"int (-2000000000.0 * 2)", "-2147483648"},
                 {"int (0.0 / 0)", "0"},
                 {"3000000000.0", "-1294967296.000000"},  // the integer part wraps at 32 bits
                 {"int \"5\"", "<invalid>"},
                 {"float 3", "3.000000"},
                 {"float true", "<invalid>"},
                 {"float \"1\"", "<invalid>"},
                 {"string 1.5", "1.500000"},
                 {"string 12 + \"x\"", "12x"},
                 {"string true", "true"},
                 {"string \"s\"", "s"},
                 {"string NULL", "<invalid>"},
                 {"bool 2", "true"},
                 {"bool 0", "false"},
                 {"bool 2.0", "<invalid>"},
                 {"bool \"1\"", "<invalid>"},
             });
}

// Unlike "&&" and "||", the branch not chosen cannot spoil the result: "0 ? 1 / 0 : 3" gives 3.
// The condition itself must be a valid number, and a NaN selects the first branch. The blank in "1
// .x" ends the number, because a point straight after the digit would be read as part of a float
// literal.
TEST(ConditionEvaluation, ConditionalNullAndNames) {
  ExpectRows("conditional", {
                                {"1 ? 2 : 3", "2"},
                                {"0 ? 2 : 3", "3"},
                                {"0.5 ? 2 : 3", "2"},
                                {"(0.0 / 0) ? 2 : 3", "2"},
                                {"0 ? 1 / 0 : 3", "3"},
                                {"\"a\" ? 1 : 2", "<invalid>"},
                                {"NULL ? 1 : 2", "<invalid>"},
                                {"(1 / 0) ? 1 : 2", "<invalid>"},
                                {"NULL", "<invalid>"},
                                {"name", "<invalid>"},
                                {"1 === NULL", "<invalid>"},
                                {"1 .x", "<invalid>"},
                                {"1 [0]", "<invalid>"},
                            });
}

// Numbers and booleans stop when they are not zero, and a NaN stops. An invalid result, from a
// fault, a missing name or NULL, does not stop, so a broken condition acts like a false one. A
// string stops whatever its text, so "0" in quotes stops where a bare 0 does not.
TEST(ConditionEvaluation, StopWhenTrueCountsEveryOtherTypeAsTrue) {
  // Both aggregates have no children, so it is their type alone that makes them count as true.
  conditiontest::NamedValues values({
      {"st", conditiontest::Aggregate(13, {})},
      {"arr", conditiontest::Aggregate(14, {})},
      {"zero", conditiontest::Typed(10, 0)},
  });
  struct Case {
    const char* text;
    bool stop;
  } cases[] = {
      {"1", true},     {"0", false},     {"0.0", false},     {"0.5", true},    {"0.0 / 0", true},
      {"\"\"", true},  {"\"0\"", true},  {"st", true},       {"arr", true},    {"zero", false},
      {"NULL", false}, {"1 / 0", false}, {"missing", false}, {"false", false}, {"true", true},
  };
  for (const Case& c : cases) {
    CTokenAnalyser analyser;
    // A text that failed to parse would leave no tree and evaluate to false, which would satisfy
    // the rows expecting false for the wrong reason. The assertion rules that out.
    ASSERT_TRUE(analyser.SetText(c.text)) << c.text;
    EXPECT_EQ(analyser.EvaluateAsCondition(&values), c.stop) << c.text;
  }
  CTokenAnalyser empty;
  EXPECT_FALSE(empty.EvaluateAsCondition(&values));
  // The text starts with a known value to show that a failed evaluation leaves the caller's string
  // untouched, not cleared.
  std::string text = "kept";
  EXPECT_FALSE(empty.EvaluateToText(text, &values));
  EXPECT_EQ(text, "kept");
}

// The resolver supplies only the leading name; members are then found by name, and elements by
// position, among the children of the resolved value. A missing member and an index outside the
// children, negative ones included, give an invalid result.
TEST(ConditionEvaluation, MemberAndElementAccessThroughTheResolver) {
  using conditiontest::Aggregate;
  using conditiontest::Named;
  using conditiontest::Typed;
  // Type codes 13 and 21 both allow member access, and 14 and 50 both allow subscripts. An index
  // may have code 10 or 18: "ri" holds 0, so "v[ri]" reads the first element, 5.
  conditiontest::NamedValues values({
      {"p", Aggregate(13, {Named("x", Typed(10, 3)), Named("y", Typed(11, 0, 0.5f)),
                           Named("x", Typed(10, 9))})},
      {"rp", Aggregate(21, {Named("x", Typed(10, 4))})},
      {"v", Aggregate(14, {Typed(10, 5), Typed(10, 6)})},
      {"bv", Aggregate(50, {Typed(47, 1)})},
      {"i", Typed(10, 1)},
      {"ri", Typed(18, 0)},
      {"flag", Typed(47, 1)},
  });
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"p.x", "3"},  // the first member of that name
      {"p.y * 2", "1.000000"},
      {"rp.x", "4"},
      {"p.z", "<invalid>"},
      {"p.1", "<invalid>"},
      {"i.x", "<invalid>"},
      {"v[1]", "6"},
      {"v[i]", "6"},
      {"v[ri]", "5"},
      {"v[2]", "<invalid>"},
      {"v[-1]", "<invalid>"},
      {"v[flag]", "<invalid>"},  // booleans are no indexes
      {"v[1.0]", "<invalid>"},
      {"bv[0]", "true"},
      {"p[0]", "<invalid>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionText(c.text, &values), c.result) << c.text;
  }
}

// "===" asks whether two operands refer to the same place, not whether their values are equal. The
// sides are not treated alike: an unset reference on the left is simply different from "r1", while
// on the right it makes the result invalid.
TEST(ConditionEvaluation, ReferenceIdentity) {
  using conditiontest::Typed;
  // Typed marks its result valid, so the flag is set here explicitly to build an unset reference,
  // which is invalid and has -1 for page and slot.
  auto ref = [](int32_t code, int32_t page, int32_t slot, bool valid) {
    CTokenResult r = Typed(code);
    r.page = page;
    r.slot = slot;
    r.valid = valid;
    return r;
  };
  // The entries differ in one respect at a time: "r3" from "r1" only in the slot, "s3" from "s2"
  // only in the page, "rf" from "r1" only in the type code. "s1" and "s2" have different slots and
  // must still match. "i" and "j" hold equal values, so a comparison by value would wrongly accept
  // them.
  conditiontest::NamedValues values({
      {"unset", ref(18, -1, -1, false)},
      {"r1", ref(18, 4, 2, true)},
      {"r2", ref(18, 4, 2, true)},
      {"r3", ref(18, 4, 3, true)},
      {"plain", ref(10, 4, 2, true)},
      {"s1", ref(21, 7, -1, true)},
      {"s2", ref(13, 7, 0, true)},
      {"s3", ref(13, 8, 0, true)},
      {"rf", ref(19, 4, 2, true)},
      {"i", Typed(10, 1)},
      {"j", Typed(10, 1)},
  });
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"unset === NULL", "true"},
      {"unset !== NULL", "false"},
      {"r1 === NULL", "false"},
      {"r1 !== NULL", "true"},
      {"r1 === r2", "true"},
      {"r1 === r3", "false"},
      {"r1 !== r3", "true"},
      {"r1 === plain", "true"},  // a single int: page and slot decide
      {"s1 === s2", "true"},     // a struct: the page decides
      {"s1 === s3", "false"},
      {"r1 === rf", "<invalid>"},  // different referenced types
      {"r1 === unset", "<invalid>"},
      {"unset === r1", "false"},
      {"i === j", "<invalid>"},  // the left side must be a reference
      {"NULL === NULL", "<invalid>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionText(c.text, &values), c.result) << c.text;
  }
}

}  // namespace
}  // namespace xvanalysis
