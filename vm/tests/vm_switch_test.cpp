// The switch instructions run as assembled programs: each case pushes the marker of the branch
// the switch took (1 and 3 for the cases, 9 for the default, 0 for "no jump") and stores it, so
// the global tells where execution went.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/engine_text.h"
#include "vm/tests/vm_ops_run.h"

namespace {

using scriptasm::FunctionBuilder;
using scriptasm::LabelOffset;
using scriptasm::Program;
using scriptasm::RawWord;
using scriptasm::SwitchNumber;
using vmops::G;
using vmops::OpsRun;

using enum brelvm::TypeCode;

// The branches after the switch instruction: fall-through (0), c1 (1), c3 (3), dflt (9).
void Branches(FunctionBuilder& f) {
  // Every path reaches "end" with one marker on top of the page and slot of r that the caller
  // pushed before the switch, so the switch must consume its own operand and nothing below it. A
  // switch that takes no jump runs straight into this PUSH 0.
  f.Emit("PUSH", 0).Emit("JUMP", LabelOffset("end"));
  f.Label("c1").Emit("PUSH", 1).Emit("JUMP", LabelOffset("end"));
  f.Label("c3").Emit("PUSH", 3).Emit("JUMP", LabelOffset("end"));
  // No JUMP is needed here because "end" follows directly.
  f.Label("dflt").Emit("PUSH", 9);
  // All four paths share this store; ASSIGN leaves the value on the stack and POP drops it.
  f.Label("end").Emit("ASSIGN").Emit("POP");
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("RETURN");
}

// Here case_type 2 gives an int table and 4 a string table. r starts at -1, which is none of the
// markers, so a run that never reached the store differs from one that fell through with 0.
Program IntSwitchProgram(int value, bool with_default, int case_type) {
  Program p;
  p.Global("r", kTypeInt).Init(-1);
  p.Global("after", kTypeInt);
  auto& f = p.Function("main", kTypeVoid);
  auto sw = f.Switch("sw", case_type);
  if (case_type == 4) {
    // String cases: their values are string numbers, and `value` names one of them, so a
    // switch that wrongly looked at the case values would jump.
    sw.Case(std::string("one"), "c1").Case(std::string("three"), "c3");
    value = p.String(value == 1 ? "one" : "three");
  } else {
    sw.Case(1, "c1").Case(3, "c3");
  }
  if (with_default) sw.Default("dflt");
  f.PushGlobal("r").Emit("PUSH", value).Emit("CMD_SWITCH", SwitchNumber("sw"));
  Branches(f);
  return p;
}

TEST(SwitchInstructions, IntSwitchJumpsToTheCaseTheDefaultOrNowhere) {
  struct Case {
    const char* label;
    int value;
    bool with_default;
    int case_type;
    int expected;
  };
  // Value 2 lies between the cases 1 and 3: with a default the switch lands on dflt and r becomes
  // 9, without one it goes on to PUSH 0 and r becomes 0.
  const std::vector<Case> cases = {
      {"matching case", 3, true, 2, 3},
      {"first case", 1, true, 2, 1},
      {"no match takes the default", 2, true, 2, 9},
      {"no match and no default falls through", 2, false, 2, 0},
      {"a negative value is an ordinary value", -1, true, 2, 9},
      {"a string table never jumps, not even to its default", 1, true, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(IntSwitchProgram(c.value, c.with_default, c.case_type));
    ASSERT_TRUE(run.Loaded());
    // The text after << is evaluated only when the check fails, so Errors()[0] is not read from an
    // empty list.
    EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
    EXPECT_EQ(run.Int("r"), c.expected);
    EXPECT_EQ(run.Int("after"), 1);
  }
}

// The string counterpart of IntSwitchProgram: here case_type 4 is the matching kind, and any other
// value builds an int table.
Program StringSwitchProgram(const std::string& value, bool with_default, int case_type) {
  Program p;
  p.Global("r", kTypeInt).Init(-1);
  p.Global("after", kTypeInt);
  auto& f = p.Function("main", kTypeVoid);
  auto sw = f.Switch("sw", case_type);
  if (case_type == 4) {
    sw.Case(std::string("Abc"), "c1").Case(G("ａ"), "c3");
  } else {
    sw.Case(1, "c1");
  }
  if (with_default) sw.Default("dflt");
  f.PushGlobal("r").Emit("S_PUSH", value).Emit("CMD_STRSWITCH", SwitchNumber("sw"));
  Branches(f);
  return p;
}

TEST(SwitchInstructions, StringSwitchComparesBytesExactlyAndReleasesItsString) {
  struct Case {
    const char* label;
    std::string value;
    bool with_default;
    int case_type;
    int expected;
  };
  const std::vector<Case> cases = {
      {"matching case", "Abc", true, 4, 1},
      {"a double-byte case", G("ａ"), true, 4, 3},
      {"case differs: the default", "abc", true, 4, 9},
      {"the ASCII form of a full-width letter: the default", "a", true, 4, 9},
      {"a longer text does not match its prefix", "Abcd", true, 4, 9},
      {"the empty text", "", true, 4, 9},
      {"no match and no default falls through", "abc", false, 4, 0},
      {"an int table never jumps", "Abc", true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(StringSwitchProgram(c.value, c.with_default, c.case_type));
    ASSERT_TRUE(run.Loaded());
    EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
    EXPECT_EQ(run.Int("r"), c.expected);
    EXPECT_EQ(run.Int("after"), 1);
    // r and after are ints and Branches pops no string, so a page left over could only be the
    // switch's operand. The count must be 0 whether the switch jumped, took the default or fell
    // through.
    EXPECT_EQ(run.LiveStringPages(), 0) << "the switched string was not released";
  }
}

TEST(SwitchInstructions, ReportErrorsAndStop) {
  struct Case {
    const char* label;
    const char* op;
    bool push_string;  // else the word below is pushed as it is
    int32_t word;
    uint32_t table;
    std::string expected;
  };
  // Each row breaks one operand and keeps the other usable. The program has a single table, number
  // 0, so 1 is the first number past the list. 0x80000000 is negative as a signed 32-bit value, so
  // a signed comparison with the upper bound alone would let it through.
  const std::vector<Case> cases = {
      {"CMD_SWITCH with a table number past the list", "CMD_SWITCH", false, 1, 1,
       "無効なswitchテーブルです。命令コード【 CMD_SWITCH 】"},
      {"CMD_SWITCH with a huge table number", "CMD_SWITCH", false, 1, 0x80000000u,
       "無効なswitchテーブルです。命令コード【 CMD_SWITCH 】"},
      {"CMD_STRSWITCH with a table number past the list", "CMD_STRSWITCH", true, 0, 1,
       "無効なswitchテーブルです。命令コード【 CMD_STRSWITCH 】"},
      {"CMD_STRSWITCH on -1", "CMD_STRSWITCH", false, -1, 0,
       "ページの取得に失敗：命令コード【 CMD_STRSWITCH】"},
      {"CMD_STRSWITCH on a free page number", "CMD_STRSWITCH", false, 9999, 0,
       "ページの取得に失敗：命令コード【 CMD_STRSWITCH】"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Program p;
    p.Global("r", kTypeInt).Init(-1);
    p.Global("after", kTypeInt);
    auto& f = p.Function("main", kTypeVoid);
    f.StringSwitch("sw").Case("Abc", "c1").Default("dflt");
    f.PushGlobal("r");
    if (c.push_string) {
      f.Emit("S_PUSH", "Abc");
    } else {
      f.Emit("PUSH", c.word);
    }
    f.Emit(c.op, RawWord(c.table));
    Branches(f);
    OpsRun run(std::move(p));
    ASSERT_TRUE(run.Loaded());
    ASSERT_EQ(run.Errors().size(), 1u);
    EXPECT_EQ(run.Errors()[0], c.expected);
    // Even a fall-through would have written 0, so -1 shows that no branch got as far as the
    // store.
    EXPECT_EQ(run.Int("r"), -1);
    EXPECT_EQ(run.Int("after"), 0) << "the script went on after the error";
  }
}

TEST(SwitchInstructions, StringSwitchOnAPageOfAnotherKindIsRefused) {
  // The global page is a live page, but no string: its slots must not be read as text.
  Program p;
  p.Global("r", kTypeInt).Init(-1);
  p.Global("after", kTypeInt);
  auto& f = p.Function("main", kTypeVoid);
  f.StringSwitch("sw").Case("Abc", "c1").Default("dflt");
  // Unlike -1 or 9999, this page number is in use, so a check that the page exists is not enough;
  // its kind has to be checked too.
  f.PushGlobal("r").Emit("PUSHGLOBALPAGE").Emit("CMD_STRSWITCH", SwitchNumber("sw"));
  Branches(f);
  OpsRun run(std::move(p));
  ASSERT_TRUE(run.Loaded());
  ASSERT_EQ(run.Errors().size(), 1u);
  EXPECT_EQ(run.Errors()[0], "ページの取得に失敗：命令コード【 CMD_STRSWITCH】");
  EXPECT_EQ(run.Int("after"), 0);
  // A switch that succeeds releases its operand, so the refusal has to come before that release.
  EXPECT_NE(run.Pages().GetPage(run.GlobalPage()), nullptr) << "the global page was released";
}

TEST(SwitchInstructions, ATargetOutsideTheCodeNeverRuns) {
  // A case offset past the code is refused when the file is loaded, before any instruction runs
  // (the switch itself would refuse the jump too).
  Program p;
  p.Global("after", kTypeInt);
  p.Global("r", kTypeInt);
  auto& f = p.Function("main", kTypeVoid);
  // RawCase takes the offset itself instead of a label. 0x100000 is 1,048,576, far beyond this
  // short program, and the pushed value 1 matches the case, so the bad target would be chosen if
  // main ran.
  f.IntSwitch("sw").RawCase(1, 0x100000);
  f.PushGlobal("r").Emit("PUSH", 1).Emit("CMD_SWITCH", SwitchNumber("sw"));
  Branches(f);
  OpsRun run(std::move(p));
  EXPECT_FALSE(run.Loaded());
}

}  // namespace
