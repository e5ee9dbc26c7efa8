// Conditions over the globals of a real VM stopped in its debug loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/condition.h"
#include "debugger/tests/condition_test_support.h"
#include "debugger/tests/stopped_program.h"

namespace xvanalysis {
namespace {

using conditiontest::ConditionText;

// The rows are evaluated at the first stop only, while n is still 0, which is why "ga[n]" reads
// the first element, 10. "gr" reads as a plain 7 in arithmetic but still works as a reference with
// "===", whereas the plain integer "gi" is refused there.
TEST(ConditionOverVM, GlobalsOfEachKind) {
  struct Row {
    const char* text;
    const char* result;
  } rows[] = {
      {"gi", "7"},
      {"gi * 2 + 1", "15"},
      {"gf", "2.500000"},
      {"gf * gi", "17.500000"},
      {"gs", "hello"},
      {"gs + \" world\"", "hello world"},
      {"gs == \"hello\"", "true"},
      {"gs < \"help\"", "true"},
      {"\"<%s>\" % gs", "<hello>"},
      {"gb", "true"},
      {"gb && gi > 5", "true"},
      {"gp.x", "4"},
      {"gp.y", "0.000000"},
      {"gp.name", ""},
      {"gp.z", "<invalid>"},
      {"ga[0] + ga[1] + ga[2]", "60"},
      {"ga[n]", "10"},
      {"ga[3]", "<invalid>"},
      {"ga[gb]", "<invalid>"},
      {"gr", "7"},
      {"gr + 1", "8"},
      {"gu", "<invalid>"},
      {"gr === NULL", "false"},
      {"gr !== NULL", "true"},
      {"gu === NULL", "true"},
      {"gu !== NULL", "false"},
      {"gr === gr", "true"},
      {"gi === NULL", "<invalid>"},
      {"missing", "<invalid>"},
      {"n", "0"},
  };
  conditiontest::StoppedProgram program;
  std::vector<std::string> failures;
  ASSERT_TRUE(program.Run([&](conditiontest::VMGlobals& globals, int pass) {
    if (pass != 0) return;
    for (const Row& row : rows) {
      const std::string got = ConditionText(row.text, &globals);
      // Mismatches are gathered while the program is stopped and reported together once it has
      // finished.
      if (got != row.result) failures.push_back(std::string(row.text) + " gave " + got);
    }
  }));
  // Five stops and a final n of 5 show that evaluating the rows did not keep the program from
  // running on to its end.
  EXPECT_EQ(program.passes(), 5);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  EXPECT_EQ(program.harness().Int("n"), 5);
}

// The same text is evaluated afresh at each stop, with n going from 0 to 4. At n = 3 the index
// wraps to 0, so the sum is 30 + 10 / 10 = 31.
TEST(ConditionOverVM, ValuesFollowTheRunningProgram) {
  conditiontest::StoppedProgram program;
  std::vector<std::string> seen;
  ASSERT_TRUE(program.Run([&](conditiontest::VMGlobals& globals, int) {
    seen.push_back(ConditionText("n * 10 + ga[n % 3] / 10", &globals));
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "12", "23", "31", "42"}));
}

}  // namespace
}  // namespace xvanalysis
