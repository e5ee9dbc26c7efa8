// Integer and float arithmetic, comparisons, conversions and the compound assignments, each
// table run as one assembled program that stores every result into its own global.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "tests/support/vm_harness.h"

namespace brelvm::testing {
namespace {

using scriptasm::Program;
using scriptasm::RawWord;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Float operands and results travel as raw 32-bit patterns, so a comparison can tell -0.0f from
// 0.0f and can match a NaN, which float equality could not do.
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// One instruction applied to pushed words; the result word is compared.
struct Case {
  const char* op;
  // The left operand comes first: MINUS with {3, 5} is 3 - 5 and gives -2.
  std::vector<uint32_t> words;  // pushed in order
  uint32_t expected;
};

// Runs every case in one program: r<i> := op(words...). Returns the result words.
std::vector<uint32_t> RunCases(const std::vector<Case>& cases, VMHarness& vm) {
  Program p;
  auto& f = p.Function("main", kTypeInt);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "r" + std::to_string(i);
    // Every result global is declared int, even for float instructions, because only its raw word
    // is read back.
    p.Global(name, kTypeInt);
    // The reference to the result global has to lie beneath the operands. The instruction then
    // replaces the operands with its result, and ASSIGN finds the reference and the value
    // together. ASSIGN leaves a value behind, which POP removes so that the stack is level again
    // before the next case.
    f.PushGlobal(name);
    for (uint32_t w : cases[i].words) f.Emit("PUSH", RawWord(w));
    f.Emit(cases[i].op).Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  EXPECT_TRUE(vm.Run(p));
  std::vector<uint32_t> out;
  for (size_t i = 0; i < cases.size(); ++i) out.push_back(vm.Word("r" + std::to_string(i)));
  return out;
}

// Besides the results, this checks that the run as a whole raised no additional error and left no
// words on the stack, so a case that pops or pushes the wrong number of words shows up here.
void Check(const std::vector<Case>& cases) {
  VMHarness vm;
  const std::vector<uint32_t> results = RunCases(cases, vm);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i], cases[i].expected) << cases[i].op << " case " << i;
  }
  EXPECT_EQ(vm.Errors().size(), 1u);  // only the end of main
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
}

uint32_t W(int32_t v) {
  return uint32_t(v);
}

// Results wrap at 32 bits, and division truncates toward zero: 7 / -2 is -3 with remainder 1, and
// -7 % 2 is -1. A zero divisor gives 0 for both DIV and MOD, and kMin / -1 gives kMin with
// remainder 0. Shift counts use their low five bits: 33 acts as 1, 32 as 0 and -1 as 31. RSHIFT
// keeps the sign, so -8 shifted by 1 is -4.
TEST(IntegerInstructions, WrapDivideShiftAndCompare) {
  Check({
      {"PLUS", {W(kMax), 1}, W(kMin)},
      {"MINUS", {W(kMin), 1}, W(kMax)},
      {"MINUS", {3, 5}, W(-2)},
      {"MUL", {W(65536), W(65537)}, W(65536)},
      {"MUL", {W(-3), 7}, W(-21)},
      {"DIV", {7, W(-2)}, W(-3)},
      {"MOD", {7, W(-2)}, 1},
      {"MOD", {W(-7), 2}, W(-1)},
      {"DIV", {5, 0}, 0},
      {"MOD", {5, 0}, 0},
      {"DIV", {W(kMin), W(-1)}, W(kMin)},
      {"MOD", {W(kMin), W(-1)}, 0},
      {"DIV", {W(kMin), 2}, W(kMin / 2)},
      {"NEG", {W(kMin)}, W(kMin)},
      {"NEG", {5}, W(-5)},
      {"NOT", {0}, 1},
      {"NOT", {W(-9)}, 0},
      {"COMPL", {0}, 0xFFFFFFFFu},
      {"AND", {0xF0F0u, 0xFF00u}, 0xF000u},
      {"OR", {0xF0F0u, 0x0F00u}, 0xFFF0u},
      {"XOR", {0xFFu, 0x0Fu}, 0xF0u},
      {"LSHIFT", {1, 33}, 2},
      {"LSHIFT", {1, 31}, 0x80000000u},
      {"LSHIFT", {1, W(-1)}, 0x80000000u},
      {"RSHIFT", {W(-8), 1}, W(-4)},
      {"RSHIFT", {W(-8), 32}, W(-8)},
      {"RSHIFT", {W(kMin), 31}, W(-1)},
      {"LT", {W(-1), 0}, 1},
      {"LT", {0, W(-1)}, 0},
      {"GT", {W(kMax), W(kMin)}, 1},
      {"LTE", {4, 4}, 1},
      {"GTE", {3, 4}, 0},
      {"NE", {3, 4}, 1},
      {"EQ", {W(-1), 0xFFFFFFFFu}, 1},
      {"ITOB", {W(-5)}, 1},
      {"ITOB", {0}, 0},
  });
}

// Dividing by either zero gives +0.0 rather than an infinity. F_NEG flips just the sign bit, even
// on a NaN. With a NaN operand F_NE is 1, while the other comparisons tried give 0. FTOI truncates
// toward zero and yields kMin for NaN, infinity and values outside the int range; 2147483520 is
// the largest float below 2^31 and still converts exactly. ITOF rounds to the nearest float, so
// 16777217 becomes 16777216.
TEST(FloatInstructions, ArithmeticComparisonsAndConversions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Check({
      {"F_PLUS", {Bits(0.1f), Bits(0.2f)}, Bits(0.1f + 0.2f)},
      {"F_MINUS", {Bits(1.0f), Bits(3.0f)}, Bits(-2.0f)},
      {"F_MUL", {Bits(1.5f), Bits(-4.0f)}, Bits(-6.0f)},
      {"F_DIV", {Bits(1.0f), Bits(3.0f)}, Bits(1.0f / 3.0f)},
      {"F_DIV", {Bits(1.0f), Bits(-0.0f)}, Bits(0.0f)},
      {"F_DIV", {Bits(1.0f), Bits(0.0f)}, Bits(0.0f)},
      {"F_NEG", {Bits(0.0f)}, Bits(-0.0f)},
      {"F_NEG", {Bits(nan)}, Bits(nan) ^ 0x80000000u},
      {"F_EQ", {Bits(nan), Bits(nan)}, 0},
      {"F_NE", {Bits(nan), Bits(nan)}, 1},
      {"F_LT", {Bits(nan), Bits(1.0f)}, 0},
      {"F_GTE", {Bits(1.0f), Bits(nan)}, 0},
      {"F_EQ", {Bits(-0.0f), Bits(0.0f)}, 1},
      {"F_LTE", {Bits(-0.0f), Bits(0.0f)}, 1},
      {"F_GT", {Bits(2.0f), Bits(1.0f)}, 1},
      {"F_LT", {Bits(-inf), Bits(1.0f)}, 1},
      {"FTOI", {Bits(-2.9f)}, W(-2)},
      {"FTOI", {Bits(2.9f)}, 2},
      {"FTOI", {Bits(3.0e10f)}, W(kMin)},
      {"FTOI", {Bits(-3.0e10f)}, W(kMin)},
      {"FTOI", {Bits(nan)}, W(kMin)},
      {"FTOI", {Bits(inf)}, W(kMin)},
      {"FTOI", {Bits(-2147483648.0f)}, W(kMin)},
      {"FTOI", {Bits(2147483520.0f)}, W(2147483520)},
      {"ITOF", {W(-3)}, Bits(-3.0f)},
      {"ITOF", {W(16777217)}, Bits(16777216.0f)},
      {"ITOF", {W(kMin)}, Bits(-2147483648.0f)},
  });
}

// page, index, value -> new value; the variable must hold the same.
struct CompoundCase {
  const char* op;
  uint32_t start;
  uint32_t operand;
  // Compared twice: with the variable itself and with the value the instruction pushed.
  uint32_t expected;
};

TEST(CompoundAssignment, StoresAndPushesTheNewValue) {
  const std::vector<CompoundCase> cases = {
      {"PLUSA", W(kMax), 1, W(kMin)},
      {"MINUSA", 5, 7, W(-2)},
      {"MULA", W(-4), 6, W(-24)},
      {"DIVA", 7, 0, 0},
      {"DIVA", W(kMin), W(-1), W(kMin)},
      {"DIVA", W(-7), 2, W(-3)},
      {"MODA", 7, 0, 0},
      {"MODA", W(kMin), W(-1), 0},
      {"MODA", W(-7), 2, W(-1)},
      {"ANDA", 0xF0u, 0x3Cu, 0x30u},
      {"ORA", 0xF0u, 0x0Fu, 0xFFu},
      {"XORA", 0xFFu, 0xF0u, 0x0Fu},
      {"LSHIFTA", 1, 33, 2},
      {"RSHIFTA", W(-8), 33, W(-4)},
      {"F_PLUSA", Bits(1.5f), Bits(2.25f), Bits(3.75f)},
      {"F_MINUSA", Bits(1.0f), Bits(0.5f), Bits(0.5f)},
      {"F_MULA", Bits(3.0f), Bits(-2.0f), Bits(-6.0f)},
      {"F_DIVA", Bits(3.0f), Bits(-0.0f), Bits(0.0f)},
      {"F_DIVA", Bits(3.0f), Bits(2.0f), Bits(1.5f)},
  };
  Program p;
  auto& f = p.Function("main", kTypeInt);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string v = "v" + std::to_string(i), r = "r" + std::to_string(i);
    p.Global(v, kTypeInt);
    p.Global(r, kTypeInt);
    // The start value is written by a plain assignment first, so the compound instruction works on
    // a variable that already holds it.
    f.PushGlobal(v).Emit("PUSH", RawWord(cases[i].start)).Emit("ASSIGN").Emit("POP");
    // The reference to r waits below the reference to v and the operand. The compound instruction
    // uses up the upper three words and pushes the new value, which ASSIGN then stores into r. For
    // PLUSA with kMax and 1, both v and r end up as kMin.
    f.PushGlobal(r).PushGlobal(v).Emit("PUSH", RawWord(cases[i].operand)).Emit(cases[i].op);
    f.Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(vm.Word("v" + std::to_string(i)), cases[i].expected) << cases[i].op << " " << i;
    EXPECT_EQ(vm.Word("r" + std::to_string(i)), cases[i].expected) << cases[i].op << " " << i;
  }
  EXPECT_EQ(vm.Errors().size(), 1u);
}

TEST(CompoundAssignment, BadPageOrIndexNamesTheInstruction) {
  struct ErrorCase {
    const char* op;
    int32_t page;  // -1: none; 0: the global page
    int32_t index;
    std::string text;
  };
  const std::vector<ErrorCase> cases = {
      {"PLUSA", -1, 0, "ページエラー：命令コード【 PLUSA 】"},
      {"F_DIVA", -1, 0, "ページエラー：命令コード【 F_DIVA 】"},
      {"RSHIFTA", 0, 50, "変数エラー：命令コード【 RSHIFTA 】"},
      {"INC", 0, 50, "変数エラー：命令コード【 INC 】"},
      {"DEC", 77, 0, "ページエラー：命令コード【 DEC 】"},
      {"F_ASSIGN", 0, -1, "変数エラー：命令コード【 F_ASSIGN 】"},
  };
  // Each case needs its own program and harness, because the failing instruction ends the run.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.op);
    Program p;
    p.Global("after", kTypeInt);
    auto& f = p.Function("main", kTypeInt);
    f.Emit("PUSH", c.page).Emit("PUSH", c.index);
    // INC and DEC take only a page and an index; with a further word on top they would read the
    // wrong pair.
    if (std::string(c.op) != "INC" && std::string(c.op) != "DEC") f.Emit("PUSH", 1);
    f.Emit(c.op);
    f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP").Emit("PUSH", 0).Emit("RETURN");
    VMHarness vm;
    // Run returns true even though the script stops on an error, so the failure has to be seen in
    // the error list.
    ASSERT_TRUE(vm.Run(p));
    // The whole list is compared: the instruction's message is the only entry, without the one
    // that a normal end of main adds.
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{c.text});
    // Still 0, since the assignment behind the failing instruction was not reached.
    EXPECT_EQ(vm.Int("after"), 0);
    EXPECT_EQ(vm.vm().StackDepth(), 0u);  // the words were popped, nothing pushed
  }
}

}  // namespace
}  // namespace brelvm::testing
