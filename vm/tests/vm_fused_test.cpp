// The dispatch loop's superinstructions and inline calls (vm/detail/fused_ops.h): every common
// instruction sequence must do exactly what its instructions do one by one, including the
// failures, and a jump into the middle of a sequence must run the instructions from there.
//
// Most cases run twice: as written (so the sequence is fused) and with `DUP POP` slipped in after
// the first instruction, which changes nothing but keeps any sequence from being recognised. Both
// runs must leave the same globals, the same stack and the same error reports.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/vm_harness.h"
#include "vm/detail/fused_ops.h"

namespace brelvm::testing {
namespace {

using scriptasm::DelegateTypeNumber;
using scriptasm::FunctionBuilder;
using scriptasm::FunctionNumber;
using scriptasm::GlobalSlot;
using scriptasm::LabelOffset;
using scriptasm::LocalSlot;
using scriptasm::MemberSlot;
using scriptasm::Program;
using scriptasm::StructNumber;

const std::string kMainEnded = "main関数の処理が終わりました";

// Appends the first instruction of a sequence; `split` breaks the sequence up after it.
using Step = std::function<void(FunctionBuilder&, bool split)>;

struct Outcome {
  std::vector<std::string> errors;
  std::vector<int32_t> results;
  uint32_t stackDepth = 0;
};

void Split(FunctionBuilder& f, bool split) {
  if (split) f.Emit("DUP").Emit("POP");
}

// Runs the program and collects its error reports, the globals r0..r3 and then `extra`, and the
// value stack's depth at the end.
Outcome RunAndCollect(Program& p, const std::vector<std::string>& extra = {}) {
  VMHarness vm;
  Outcome out;
  if (!vm.Run(p)) {
    out.errors.push_back("<load failed>");
    return out;
  }
  out.errors = vm.Errors();
  for (int i = 0; i < 4; ++i) out.results.push_back(vm.Int("r" + std::to_string(i)));
  for (const std::string& name : extra) out.results.push_back(vm.Int(name));
  out.stackDepth = vm.vm().StackDepth();
  return out;
}

// main with locals x = 5, y = -3, z = 0, a global struct `box` (member v = 7) and globals gx = 5,
// gy = -3, gz = 0 after r0..r3 (slots 5 to 7); `body` emits the code under test, which leaves
// results in the globals r0..r3.
Outcome RunBody(const std::function<void(FunctionBuilder&, bool)>& body, bool split) {
  Program p;
  p.Struct("Box").Member("v", kTypeInt);
  p.Global("box", kTypeStruct, "Box");
  for (int i = 0; i < 4; ++i) p.Global("r" + std::to_string(i), kTypeInt);
  for (const char* name : {"gx", "gy", "gz"}) p.Global(name, kTypeInt);
  auto& f =
      p.Function("main", kTypeInt).Local("x", kTypeInt).Local("y", kTypeInt).Local("z", kTypeInt);
  f.PushLocal("x").Emit("PUSH", 5).Emit("ASSIGN").Emit("POP");
  f.PushLocal("y").Emit("PUSH", -3).Emit("ASSIGN").Emit("POP");
  f.PushGlobal("gx").Emit("PUSH", 5).Emit("ASSIGN").Emit("POP");
  f.PushGlobal("gy").Emit("PUSH", -3).Emit("ASSIGN").Emit("POP");
  f.PushGlobal("box").Emit("REF").Emit("PUSH", MemberSlot("Box", "v"));
  f.Emit("PUSH", 7).Emit("ASSIGN").Emit("POP");
  body(f, split);
  f.Emit("PUSH", 0).Emit("RETURN");
  return RunAndCollect(p);
}

// r<i> = value of the code `value` emits (one word).
void Result(FunctionBuilder& f, int i, const std::function<void()>& value) {
  f.PushGlobal("r" + std::to_string(i));
  value();
  f.Emit("ASSIGN").Emit("POP");
}

struct FusedCase {
  const char* label;
  std::function<void(FunctionBuilder&, bool)> body;
  std::vector<int32_t> results;  // r0..r3 of the fused run
  std::string error;             // the first error of the fused run ("" = main ended normally)
};

// if (cond) r<i> = 1 else r<i> = 2, with `cond` ending in IFZ to the else branch.
void IfElse(FunctionBuilder& f, int i, const std::string& tag,
            const std::function<void(const std::string& else_label)>& cond) {
  cond(tag + "_else");
  Result(f, i, [&] { f.Emit("PUSH", 1); });
  f.Emit("JUMP", tag + "_end").Label(tag + "_else");
  Result(f, i, [&] { f.Emit("PUSH", 2); });
  f.Label(tag + "_end");
}

std::vector<FusedCase> Cases() {
  std::vector<FusedCase> cases;
  // Locals: read, test and branch, step, set, add.
  cases.push_back({"local read, IFZ and IFNZ",
                   [](FunctionBuilder& f, bool s) {
                     Result(f, 0, [&] {
                       f.Emit("PUSHLOCALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 0).Emit("REF");
                     });
                     IfElse(f, 1, "a", [&](const std::string& e) {
                       f.Emit("PUSHLOCALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 2).Emit("REF").Emit("IFZ", e);  // z == 0: else
                     });
                     IfElse(f, 2, "b", [&](const std::string& e) {
                       f.Emit("PUSHLOCALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 0).Emit("REF").Emit("IFNZ", e);  // x != 0: else
                     });
                   },
                   {5, 2, 2, 0},
                   ""});
  cases.push_back({"local INC, DEC, set to a constant, add a local",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 0).Emit("INC");  // x = 6
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 1).Emit("DEC");  // y = -4
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 2).Emit("PUSH", 40).Emit("ASSIGN").Emit("POP");  // z = 40
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 2).Emit("PUSHLOCALPAGE").Emit("PUSH", 1).Emit("REF");
                     f.Emit("PLUSA").Emit("POP");  // z = 36
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 0).Emit("PUSHLOCALPAGE").Emit("PUSH", 0).Emit("REF");
                     f.Emit("PLUSA").Emit("POP");  // x = 12 (a local added to itself)
                     Result(f, 0, [&] { f.PushLocal("x").Emit("REF"); });
                     Result(f, 1, [&] { f.PushLocal("y").Emit("REF"); });
                     Result(f, 2, [&] { f.PushLocal("z").Emit("REF"); });
                   },
                   {12, -4, 36, 0},
                   ""});
  cases.push_back({"a local copied to a local; loops stepping a local and jumping back",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 2).Emit("PUSHLOCALPAGE").Emit("PUSH", 1).Emit("REF");
                     f.Emit("ASSIGN").Emit("POP");  // z = y = -3
                     // while (x) { ++r0; --x; }  and  while (y) { ++r1; ++y; }
                     f.Label("down").PushLocal("x").Emit("REF").Emit("IFZ", "down_done");
                     f.PushGlobal("r0").Emit("INC");
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 0).Emit("DEC").Emit("JUMP", "down");
                     f.Label("down_done");
                     f.Label("up").PushLocal("y").Emit("REF").Emit("IFZ", "up_done");
                     f.PushGlobal("r1").Emit("INC");
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 1).Emit("INC").Emit("JUMP", "up");
                     f.Label("up_done");
                     Result(f, 2, [&] { f.PushLocal("z").Emit("REF"); });
                     Result(f, 3, [&] { f.PushLocal("x").Emit("REF"); });
                   },
                   {5, 3, -3, 0},
                   ""});
  cases.push_back({"a local plus and minus a constant",
                   [](FunctionBuilder& f, bool s) {
                     Result(f, 0, [&] {
                       f.Emit("PUSHLOCALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 0).Emit("REF").Emit("PUSH", 0x7FFFFFFF).Emit("PLUS");
                     });
                     Result(f, 1, [&] {
                       f.Emit("PUSHLOCALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 1).Emit("REF").Emit("PUSH", 10).Emit("MINUS");
                     });
                   },
                   {INT32_MIN + 4, -13, 0, 0},
                   ""});
  // The same for globals (slots 5 to 7: gx = 5, gy = -3, gz = 0).
  cases.push_back({"global read, IFZ and IFNZ, plus and minus a constant",
                   [](FunctionBuilder& f, bool s) {
                     IfElse(f, 0, "a", [&](const std::string& e) {
                       f.Emit("PUSHGLOBALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 7).Emit("REF").Emit("IFZ", e);  // gz == 0: else
                     });
                     IfElse(f, 1, "b", [&](const std::string& e) {
                       f.Emit("PUSHGLOBALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 5).Emit("REF").Emit("IFNZ", e);  // gx != 0: else
                     });
                     Result(f, 2, [&] {
                       f.Emit("PUSHGLOBALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 5).Emit("REF").Emit("PUSH", 0x7FFFFFFF).Emit("PLUS");
                     });
                     Result(f, 3, [&] {
                       f.Emit("PUSHGLOBALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 6).Emit("REF").Emit("PUSH", 10).Emit("MINUS");
                     });
                   },
                   {2, 2, INT32_MIN + 4, -13},
                   ""});
  cases.push_back({"global INC, DEC, set to a constant, add a global, copy a global",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 5).Emit("INC");  // gx = 6
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 6).Emit("DEC");  // gy = -4
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 7).Emit("PUSH", 40).Emit("ASSIGN").Emit("POP");  // gz = 40
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 7).Emit("PUSHGLOBALPAGE").Emit("PUSH", 6).Emit("REF");
                     f.Emit("PLUSA").Emit("POP");  // gz = 36
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 5).Emit("PUSHGLOBALPAGE").Emit("PUSH", 5).Emit("REF");
                     f.Emit("PLUSA").Emit("POP");  // gx = 12 (a global added to itself)
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 4).Emit("PUSHGLOBALPAGE").Emit("PUSH", 7).Emit("REF");
                     f.Emit("ASSIGN").Emit("POP");  // r3 = gz
                     Result(f, 0, [&] { f.PushGlobal("gx").Emit("REF"); });
                     Result(f, 1, [&] { f.PushGlobal("gy").Emit("REF"); });
                     Result(f, 2, [&] { f.PushGlobal("gz").Emit("REF"); });
                   },
                   {12, -4, 36, 36},
                   ""});
  cases.push_back({"loops over globals: compared with a constant, stepped, jumping back",
                   [](FunctionBuilder& f, bool s) {
                     // while (gx != 0) { r0 += gx; --gx; }  and  while (gy < 0) { ++r1; ++gy; }
                     f.Label("down").Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 5).Emit("REF").Emit("PUSH", 0).Emit("NE");
                     f.Emit("IFZ", "down_done");
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 1).Emit("PUSHGLOBALPAGE").Emit("PUSH", 5).Emit("REF");
                     f.Emit("PLUSA").Emit("POP");
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 5).Emit("DEC").Emit("JUMP", "down");
                     f.Label("down_done");
                     f.Label("up").Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 6).Emit("REF").Emit("PUSH", 0).Emit("LT");
                     f.Emit("IFZ", "up_done");
                     f.PushGlobal("r1").Emit("INC");
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 6).Emit("INC").Emit("JUMP", "up");
                     f.Label("up_done");
                     Result(f, 2, [&] { f.PushGlobal("gx").Emit("REF"); });
                     Result(f, 3, [&] { f.PushGlobal("gy").Emit("REF"); });
                   },
                   {15, 3, 0, 0},
                   ""});
  // Members through a page on the stack, globals, compound assignments that drop their value.
  cases.push_back({"member read, INC, DEC; global read; ASSIGN, PLUSA, MINUSA then POP",
                   [](FunctionBuilder& f, bool s) {
                     f.PushGlobal("box").Emit("REF").Emit("PUSH", 0);
                     Split(f, s);
                     f.Emit("INC");  // v = 8
                     f.PushGlobal("box").Emit("REF").Emit("PUSH", 0);
                     Split(f, s);
                     f.Emit("INC");  // v = 9
                     f.PushGlobal("box").Emit("REF").Emit("PUSH", 0);
                     Split(f, s);
                     f.Emit("DEC");  // v = 8
                     Result(f, 0, [&] {
                       f.Emit("PUSHGLOBALPAGE");
                       Split(f, s);
                       f.Emit("PUSH", 0).Emit("REF").Emit("PUSH", 0);
                       Split(f, s);
                       f.Emit("REF");
                     });
                     f.PushGlobal("r1").Emit("PUSH", 100).Emit("ASSIGN");
                     Split(f, s);
                     f.Emit("POP");
                     f.PushGlobal("r1").Emit("PUSH", 5).Emit("PLUSA");
                     Split(f, s);
                     f.Emit("POP");
                     f.PushGlobal("r2").Emit("PUSH", 5).Emit("MINUSA");
                     Split(f, s);
                     f.Emit("POP");
                   },
                   {8, 105, -5, 0},
                   ""});
  // Arithmetic with a constant (wrapping) and the six comparisons, signed, in both outcomes.
  cases.push_back({"PLUS, MINUS, MUL with a constant",
                   [](FunctionBuilder& f, bool s) {
                     Result(f, 0, [&] {
                       f.Emit("PUSH", 0x7FFFFFFF).Emit("PUSH", 1);
                       Split(f, s);
                       f.Emit("PLUS");
                     });
                     Result(f, 1, [&] {
                       f.Emit("PUSH", 3).Emit("PUSH", 10);
                       Split(f, s);
                       f.Emit("MINUS");
                     });
                     Result(f, 2, [&] {
                       f.Emit("PUSH", -6).Emit("PUSH", 7);
                       Split(f, s);
                       f.Emit("MUL");
                     });
                   },
                   {INT32_MIN, -7, -42, 0},
                   ""});
  const char* comparisons[] = {"LT", "GT", "LTE", "GTE", "EQ", "NE"};
  // For (a, b) = (-1, 1), (1, -1), (2, 2): bit k of the result is the outcome of pair k.
  const int32_t expected[] = {0b001, 0b010, 0b101, 0b110, 0b100, 0b011};
  for (int c = 0; c < 6; ++c) {
    const std::string op = comparisons[c];
    cases.push_back(
        {comparisons[c],
         [op](FunctionBuilder& f, bool s) {
           const int32_t pairs[3][2] = {{-1, 1}, {1, -1}, {2, 2}};
           for (int k = 0; k < 3; ++k) {
             const std::string tag = op + std::to_string(k);
             // r0 by value (P c A), r1 by branch on a constant (P c A IFZ), r2 by
             // branch on two values (A IFZ).
             f.PushGlobal("r0").PushGlobal("r0").Emit("REF").Emit("PUSH", 2).Emit("MUL");
             f.Emit("PUSH", pairs[k][0]).Emit("PUSH", pairs[k][1]);
             Split(f, s);
             f.Emit(op).Emit("PLUS").Emit("ASSIGN").Emit("POP");
             f.PushGlobal("r1").PushGlobal("r1").Emit("REF").Emit("PUSH", 2).Emit("MUL");
             f.Emit("ASSIGN").Emit("POP");
             f.Emit("PUSH", pairs[k][0]).Emit("PUSH", pairs[k][1]);
             Split(f, s);
             f.Emit(op).Emit("IFZ", tag + "_r1");
             f.PushGlobal("r1").Emit("INC");
             f.Label(tag + "_r1");
             f.PushGlobal("r2").PushGlobal("r2").Emit("REF").Emit("PUSH", 2).Emit("MUL");
             f.Emit("ASSIGN").Emit("POP");
             f.Emit("PUSH", pairs[k][0]).Emit("PUSH", pairs[k][1]).Emit(op);
             Split(f, s);
             f.Emit("IFZ", tag + "_r2");
             f.PushGlobal("r2").Emit("INC");
             f.Label(tag + "_r2");
             // r3 by branch on a local and a constant (L P i REF P c A IFZ).
             f.PushLocal("z").Emit("PUSH", pairs[k][0]).Emit("ASSIGN").Emit("POP");
             f.PushGlobal("r3").PushGlobal("r3").Emit("REF").Emit("PUSH", 2).Emit("MUL");
             f.Emit("ASSIGN").Emit("POP");
             f.Emit("PUSHLOCALPAGE");
             Split(f, s);
             f.Emit("PUSH", 2).Emit("REF").Emit("PUSH", pairs[k][1]).Emit(op);
             f.Emit("IFZ", tag + "_r3");
             f.PushGlobal("r3").Emit("INC");
             f.Label(tag + "_r3");
           }
         },
         {0, 0, 0, 0},  // filled below
         ""});
    // Pair 0 is the highest bit after three doublings.
    const int32_t bits = expected[c];
    const int32_t value = ((bits & 1) << 2) | (bits & 2) | ((bits & 4) >> 2);
    cases.back().results = {value, value, value, value};
  }
  // Failures inside a sequence: each reports what its own instruction reports.
  cases.push_back({"local read past the page",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 3).Emit("REF").Emit("IFZ", "never");
                     f.Label("never");
                   },
                   {0, 0, 0, 0},
                   "REF"});
  cases.push_back({"a local past the page compared with a constant",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 3).Emit("REF").Emit("PUSH", 1).Emit("LT").Emit("IFZ", "never");
                     f.Label("never");
                   },
                   {0, 0, 0, 0},
                   "REF"});
  cases.push_back({"a local DEC past the page before a jump",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 3).Emit("DEC").Emit("JUMP", "after");
                     f.Label("after");
                   },
                   {0, 0, 0, 0},
                   "変数エラー：命令コード【 DEC 】"});
  cases.push_back({"local INC past the page",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 3).Emit("INC");
                   },
                   {0, 0, 0, 0},
                   "変数エラー：命令コード【 INC 】"});
  cases.push_back({"a local added to one past the page",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHLOCALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 3).Emit("PUSHLOCALPAGE").Emit("PUSH", 0).Emit("REF");
                     f.Emit("PLUSA").Emit("POP");
                   },
                   {0, 0, 0, 0},
                   "変数エラー：命令コード【 PLUSA 】"});
  // The same failures on globals: slot 8 is one past the global page.
  cases.push_back({"global read past the page",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 8).Emit("REF").Emit("PUSH", 1).Emit("LT").Emit("IFZ", "never");
                     f.Label("never");
                   },
                   {0, 0, 0, 0},
                   "REF"});
  cases.push_back({"global DEC past the page before a jump",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 8).Emit("DEC").Emit("JUMP", "after");
                     f.Label("after");
                   },
                   {0, 0, 0, 0},
                   "変数エラー：命令コード【 DEC 】"});
  cases.push_back({"a global added to one past the page",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSHGLOBALPAGE");
                     Split(f, s);
                     f.Emit("PUSH", 8).Emit("PUSHGLOBALPAGE").Emit("PUSH", 5).Emit("REF");
                     f.Emit("PLUSA").Emit("POP");
                   },
                   {0, 0, 0, 0},
                   "変数エラー：命令コード【 PLUSA 】"});
  cases.push_back({"member DEC on a page that does not exist",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSH", 9999).Emit("PUSH", 0);
                     Split(f, s);
                     f.Emit("DEC");
                   },
                   {0, 0, 0, 0},
                   "ページエラー：命令コード【 DEC 】"});
  cases.push_back({"MINUSA then POP short of words",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSH", 1);
                     Split(f, s);
                     f.Emit("MINUSA").Emit("POP");
                   },
                   {0, 0, 0, 0},
                   "【 MINUSA 】命令\nスタックの値が足りません (必要数 = 3, 現在数 = 1)"});
  cases.push_back({"a comparison and IFZ short of words",
                   [](FunctionBuilder& f, bool s) {
                     f.Emit("PUSH", 1);
                     Split(f, s);
                     f.Emit("GTE").Emit("IFZ", "never");
                     f.Label("never");
                   },
                   {0, 0, 0, 0},
                   "【 GTE 】命令\nスタックの値が足りません (必要数 = 2, 現在数 = 1)"});
  return cases;
}

TEST(Superinstructions, SequencesDoWhatTheirInstructionsDoOneByOne) {
  for (const FusedCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    const Outcome fused = RunBody(c.body, false);
    const Outcome single = RunBody(c.body, true);
    ASSERT_FALSE(fused.errors.empty());
    if (c.error.empty()) {
      EXPECT_EQ(fused.errors, std::vector<std::string>{kMainEnded});
    } else if (c.error == "REF") {
      EXPECT_EQ(fused.errors[0].rfind("【 REF 】命令\n範囲外アクセスエラー", 0), 0u)
          << fused.errors[0];
    } else {
      EXPECT_EQ(fused.errors[0], c.error);
    }
    EXPECT_EQ(fused.results, c.results);
    EXPECT_EQ(fused.errors, single.errors);
    EXPECT_EQ(fused.results, single.results);
    EXPECT_EQ(fused.stackDepth, single.stackDepth);
  }
}

// The shadow table names the fused form at a sequence's first instruction: the loops above
// compare fused and split runs, which would agree just as well if no sequence were recognised.
TEST(Superinstructions, TheShadowTableRecognisesEachVariableSequence) {
  using enum Op;
  struct Instruction {
    Op op;
    std::vector<uint32_t> operands;
  };
  struct SequenceCase {
    std::vector<Instruction> code;
    uint16_t fused;
  };
  // Jump targets name offset 0, a whole instruction inside the code.
  const Instruction L{kPUSHLOCALPAGE, {}}, G{kPUSHGLOBALPAGE, {}}, P{kPUSH, {3}}, R{kREF, {}};
  const SequenceCase cases[] = {
      {{L, P, R, {kIFZ, {0}}}, fused::kLREF_IFZ},
      {{G, P, R, {kIFZ, {0}}}, fused::kGREF_IFZ},
      {{G, P, R, {kIFNZ, {0}}}, fused::kGREF_IFNZ},
      {{G, P, R}, fused::kGREF},
      {{G, P}, fused::kGADDR},
      {{G, P, {kINC, {}}}, fused::kGINC},
      {{G, P, {kDEC, {}}}, fused::kGDEC},
      {{G, P, {kINC, {}}, {kJUMP, {0}}}, fused::kGINC_JUMP},
      {{L, P, {kDEC, {}}, {kJUMP, {0}}}, fused::kLDEC_JUMP},
      {{G, P, {kDEC, {}}, {kJUMP, {0}}}, fused::kGDEC_JUMP},
      {{G, P, P, {kASSIGN, {}}, {kPOP, {}}}, fused::kGSET_CONST},
      {{G, P, G, P, R, {kPLUSA, {}}, {kPOP, {}}}, fused::kGADD_GLOBAL},
      {{L, P, L, P, R, {kPLUSA, {}}, {kPOP, {}}}, fused::kLADD_LOCAL},
      {{G, P, G, P, R}, fused::kGADDR_GREF},
      {{G, P, R, P, {kPLUS, {}}}, fused::kGREF_PUSH_PLUS},
      {{G, P, R, P, {kMINUS, {}}}, fused::kGREF_PUSH_MINUS},
      {{G, P, R, P, {kLT, {}}, {kIFZ, {0}}}, fused::kGREF_PUSH_LT_IFZ},
      {{G, P, R, P, {kNE, {}}, {kIFZ, {0}}}, fused::kGREF_PUSH_NE_IFZ},
      {{L, P, R, P, {kGTE, {}}, {kIFZ, {0}}}, fused::kLREF_PUSH_GTE_IFZ},
      // A global added to a local is no sequence of one page: only its read is fused.
      {{G, P, L, P, R, {kPLUSA, {}}, {kPOP, {}}}, fused::kGADDR},
  };
  for (const SequenceCase& c : cases) {
    std::vector<uint8_t> code;
    for (const Instruction& in : c.code) {
      const uint16_t op = uint16_t(in.op);
      code.insert(code.end(), {uint8_t(op), uint8_t(op >> 8)});
      for (uint32_t v : in.operands) {
        code.insert(code.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
      }
    }
    const std::vector<uint16_t> table =
        fused::BuildFastOpcodes(code.data(), uint32_t(code.size()), 0);
    EXPECT_EQ(table[0], c.fused) << "sequence of " << c.code.size() << " starting with opcode "
                                 << uint16_t(c.code[0].op) << ", then " << uint16_t(c.code[2].op);
  }
}

TEST(Superinstructions, AJumpIntoASequenceRunsItsInstructionsFromThere) {
  // The jump lands on the REF of "PUSHLOCALPAGE PUSH y REF IFZ": the REF reads the pair pushed
  // before the jump (local z = 0), not y, so the branch is taken.
  Program p;
  p.Global("r0", kTypeInt);
  auto& f = p.Function("main", kTypeInt).Local("y", kTypeInt).Local("z", kTypeInt);
  f.PushLocal("y").Emit("PUSH", 5).Emit("ASSIGN").Emit("POP");
  f.PushLocal("z").Emit("JUMP", "inside");
  f.PushLocal("y").Label("inside").Emit("REF").Emit("IFZ", "zero");
  f.PushGlobal("r0").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP").Emit("JUMP", "end");
  f.Label("zero").PushGlobal("r0").Emit("PUSH", 2).Emit("ASSIGN").Emit("POP");
  f.Label("end").Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  EXPECT_EQ(vm.Int("r0"), 2);
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
}

TEST(Superinstructions, PushesThatNeedAGrownStackStillGrowIt) {
  // 20000 fused local reads in a row fill the value stack past its first capacity (16384); it grows
  // as with single pushes and every word is the local's value (summed by 19999 PLUS).
  Program p;
  p.Global("sum", kTypeInt);
  auto& f = p.Function("main", kTypeInt).Local("x", kTypeInt).Local("n", kTypeInt);
  f.PushLocal("x").Emit("PUSH", 3).Emit("ASSIGN").Emit("POP");
  f.PushGlobal("sum");
  f.PushLocal("n").Emit("PUSH", 20000).Emit("ASSIGN").Emit("POP");
  f.Label("push").PushLocal("n").Emit("REF").Emit("IFZ", "pushed");
  f.PushLocal("x").Emit("REF").PushLocal("n").Emit("DEC").Emit("JUMP", "push");
  f.Label("pushed").PushLocal("n").Emit("PUSH", 19999).Emit("ASSIGN").Emit("POP");
  f.Label("add").PushLocal("n").Emit("REF").Emit("IFZ", "added");
  f.Emit("PLUS").PushLocal("n").Emit("DEC").Emit("JUMP", "add");
  f.Label("added").Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  EXPECT_EQ(vm.Int("sum"), 60000);
  EXPECT_GT(vm.vm().StackCapacity(), 16384u);
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
}

// The loop that calls the delegate page on top of the stack (arguments under it) with delegate
// type T: DG_CALLBEGIN, then DG_CALL and the jump back to it. `loops` numbers the labels.
void DelegateLoop(FunctionBuilder& f, int& loops, bool split) {
  const std::string loop = "loop" + std::to_string(loops);
  const std::string done = "done" + std::to_string(loops++);
  f.Emit("DG_CALLBEGIN", DelegateTypeNumber("T"));
  Split(f, split);
  f.Label(loop);
  Split(f, split);
  f.Emit("DG_CALL", DelegateTypeNumber("T"), LabelOffset(done));
  f.Emit("JUMP", LabelOffset(loop)).Label(done);
}

// Calls whose callee ends in a fused return, and delegate call loops read from a global and a
// local, fused and split: `split` puts DUP POP after the first instruction of every sequence (and
// in front of the loop's DG_CALL, so the jump back lands on the DUP). `bad` makes the global
// delegate variable hold a number that is no delegate page.
Outcome RunCalls(bool split, bool bad) {
  Program p;
  p.Function("unused", kTypeVoid).Emit("RETURN");  // function 0 names no delegate target
  p.Struct("S").Member("x", kTypeInt);
  p.DelegateType("T", kTypeInt).Arg("a", kTypeInt);
  for (int i = 0; i < 4; ++i) p.Global("r" + std::to_string(i), kTypeInt);
  p.Global("d", kTypeDelegate);
  p.Global("log", kTypeInt);
  p.Global("obj", kTypeInt);
  auto local_first = [split](FunctionBuilder& f) {
    f.Emit("PUSHLOCALPAGE");
    Split(f, split);
  };
  {
    auto& f = p.Function("addc", kTypeInt).Arg("a", kTypeInt);
    local_first(f);
    f.Emit("PUSH", 0).Emit("REF").Emit("PUSH", 7).Emit("PLUS").Emit("RETURN");
  }
  {
    auto& f = p.Function("subc", kTypeInt).Arg("a", kTypeInt);
    local_first(f);
    f.Emit("PUSH", 0).Emit("REF").Emit("PUSH", 7).Emit("MINUS").Emit("RETURN");
  }
  {
    auto& f = p.Function("sum2", kTypeInt).Arg("a", kTypeInt).Arg("b", kTypeInt);
    f.PushLocal("a").Emit("REF").PushLocal("b").Emit("REF").Emit("PLUS");
    Split(f, split);
    f.Emit("RETURN");
  }
  {
    // log = log * 10 + 1; d += addc; return a + 1000 (the loop calling it sees the new target)
    auto& f = p.Function("adder", kTypeInt).Arg("a", kTypeInt);
    f.PushGlobal("log").PushGlobal("log").Emit("REF").Emit("PUSH", 10).Emit("MUL");
    f.Emit("PUSH", 1).Emit("PLUS").Emit("ASSIGN").Emit("POP");
    f.PushGlobal("d").Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber("addc"));
    f.Emit("DG_ADD");
    f.PushLocal("a").Emit("REF").Emit("PUSH", 1000).Emit("PLUS").Emit("RETURN");
  }
  {
    auto& f = p.Function("S@m", kTypeInt).Arg("a", kTypeInt);
    f.PushLocal("a").Emit("REF").PushMember("S", "x").Emit("REF").Emit("PLUS").Emit("RETURN");
  }
  auto& f = p.Function("main", kTypeInt).Local("ld", kTypeInt);
  int loops = 0;
  // r<i> = <delegate page pushed by `page`>(arg), the DG_CALLBEGIN / DG_CALL loop.
  auto call = [&](int i, int arg, const std::function<void()>& page) {
    f.PushGlobal("r" + std::to_string(i)).Emit("PUSH", arg);
    page();
    DelegateLoop(f, loops, split);
    f.Emit("ASSIGN").Emit("POP");
  };
  Result(f, 0, [&] { f.Emit("PUSH", 0x7FFFFFFF).Emit("CALLFUNC", "addc"); });
  Result(f, 1, [&] { f.Emit("PUSH", 3).Emit("CALLFUNC", "subc"); });
  Result(f, 2, [&] { f.Emit("PUSH", 40).Emit("PUSH", 2).Emit("CALLFUNC", "sum2"); });
  f.PushGlobal("obj").Emit("PUSH", StructNumber("S")).Emit("NEW").Emit("ASSIGN").Emit("POP");
  f.PushGlobal("obj").Emit("REF").Emit("PUSH", MemberSlot("S", "x")).Emit("PUSH", 50);
  f.Emit("ASSIGN").Emit("POP");
  // d = addc + adder + obj.m
  f.PushGlobal("d").Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber("addc"));
  f.Emit("DG_SET");
  f.PushGlobal("d").Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber("adder"));
  f.Emit("DG_ADD");
  f.PushGlobal("d").Emit("REF").PushGlobal("obj").Emit("REF");
  f.Emit("PUSH", FunctionNumber("S@m")).Emit("DG_ADD");
  if (bad) f.PushGlobal("d").Emit("PUSH", 99999).Emit("ASSIGN").Emit("POP");
  // Through the global: addc(1), adder(1) (adds addc), obj.m(1), addc(1) -> 8.
  call(3, 1, [&] {
    f.Emit("PUSHGLOBALPAGE");
    Split(f, split);
    f.Emit("PUSH", GlobalSlot("d")).Emit("REF");
  });
  // Through a local holding the page, the list now four long: addc(-4) last -> 3.
  f.PushLocal("ld").PushGlobal("d").Emit("REF").Emit("ASSIGN").Emit("POP");
  call(1, -4, [&] {
    f.Emit("PUSHLOCALPAGE");
    Split(f, split);
    f.Emit("PUSH", LocalSlot("ld")).Emit("REF");
  });
  Result(f, 2, [&] { f.PushGlobal("log").Emit("REF"); });
  f.Emit("PUSH", 0).Emit("RETURN");
  return RunAndCollect(p);
}

TEST(Superinstructions, CallsReturnsAndDelegateLoopsDoWhatTheirInstructionsDo) {
  const Outcome fused = RunCalls(false, false);
  const Outcome single = RunCalls(true, false);
  EXPECT_EQ(fused.errors, std::vector<std::string>{kMainEnded});
  // r0 wraps; r1 = d(-4) = addc(-4) last; r2 = log: adder ran twice.
  EXPECT_EQ(fused.results, (std::vector<int32_t>{INT32_MIN + 6, 3, 11, 8}));
  EXPECT_EQ(fused.errors, single.errors);
  EXPECT_EQ(fused.results, single.results);
  EXPECT_EQ(fused.stackDepth, single.stackDepth);

  // A delegate variable holding no delegate page: the same report from DG_CALLBEGIN.
  const Outcome fused_bad = RunCalls(false, true);
  const Outcome single_bad = RunCalls(true, true);
  ASSERT_FALSE(fused_bad.errors.empty());
  EXPECT_EQ(fused_bad.errors[0].rfind("【 DG_CALLBEGIN 】命令", 0), 0u) << fused_bad.errors[0];
  EXPECT_EQ(fused_bad.errors, single_bad.errors);
  EXPECT_EQ(fused_bad.results, single_bad.results);
}

// Delegate loops of every shape the loop has fused forms for, and of shapes it has none for:
// 0 to 3 int arguments, returning nothing, an int or a reference to an int (two words). Each
// delegate is called through a global (G P d REF DG_CALLBEGIN DG_CALL), through a local and with
// DG_CALLBEGIN DG_CALL alone, once with one target and once with two (the second found after the
// first returns). Targets log their order; `split` breaks every sequence up.
struct DelegateShapeCase {
  int arguments;
  int32_t returnType;  // kTypeVoid, kTypeInt or kTypeRefInt
};

Outcome RunDelegateShape(const DelegateShapeCase& c, bool split) {
  Program p;
  p.Function("unused", kTypeVoid).Emit("RETURN");  // function 0 names no delegate target
  for (int i = 0; i < 4; ++i) p.Global("r" + std::to_string(i), kTypeInt);
  p.Global("log", kTypeInt);
  p.Global("g1", kTypeInt);
  p.Global("g2", kTypeInt);
  p.Global("d1", kTypeDelegate);
  p.Global("d2", kTypeDelegate);
  auto& type = p.DelegateType("T", c.returnType);
  for (int a = 0; a < c.arguments; ++a) type.Arg("a" + std::to_string(a), kTypeInt);
  // t<k>: log = log * 10 + k; the result is the arguments' sum + k (in g<k> for a reference).
  for (int k = 1; k <= 2; ++k) {
    auto& t = p.Function("t" + std::to_string(k), c.returnType);
    for (int a = 0; a < c.arguments; ++a) t.Arg("a" + std::to_string(a), kTypeInt);
    t.PushGlobal("log").PushGlobal("log").Emit("REF").Emit("PUSH", 10).Emit("MUL");
    t.Emit("PUSH", k).Emit("PLUS").Emit("ASSIGN").Emit("POP");
    auto sum = [&] {
      t.Emit("PUSH", k);
      for (int a = 0; a < c.arguments; ++a) {
        t.PushLocal("a" + std::to_string(a)).Emit("REF").Emit("PLUS");
      }
    };
    if (c.returnType == kTypeInt) {
      sum();
    } else if (c.returnType == kTypeRefInt) {
      const std::string g = "g" + std::to_string(k);
      t.PushGlobal(g);
      sum();
      t.Emit("ASSIGN").Emit("POP").PushGlobal(g);
    }
    t.Emit("RETURN");
  }
  auto& f = p.Function("main", kTypeInt).Local("ld", kTypeInt);
  auto bind = [&](const char* d, const char* target, const char* how) {
    f.PushGlobal(d).Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber(target)).Emit(how);
  };
  bind("d1", "t1", "DG_SET");
  bind("d2", "t1", "DG_SET");
  bind("d2", "t2", "DG_ADD");
  int loops = 0;
  // r<i> = <delegate pushed by `page`>(3, 40, 500, ...): the DG_CALLBEGIN / DG_CALL loop.
  auto call = [&](int i, const std::function<void()>& page) {
    if (c.returnType != kTypeVoid) f.PushGlobal("r" + std::to_string(i));
    for (int a = 0; a < c.arguments; ++a) f.Emit("PUSH", a == 0 ? 3 : a == 1 ? 40 : 500);
    page();
    DelegateLoop(f, loops, split);
    if (c.returnType == kTypeRefInt) f.Emit("REF");
    if (c.returnType != kTypeVoid) f.Emit("ASSIGN").Emit("POP");
  };
  auto through_global = [&](const char* d) {
    return [&f, d, split] {
      f.Emit("PUSHGLOBALPAGE");
      Split(f, split);
      f.Emit("PUSH", GlobalSlot(d)).Emit("REF");
    };
  };
  call(0, through_global("d1"));
  call(1, through_global("d2"));
  f.PushLocal("ld").PushGlobal("d2").Emit("REF").Emit("ASSIGN").Emit("POP");
  call(2, [&] {
    f.Emit("PUSHLOCALPAGE");
    Split(f, split);
    f.Emit("PUSH", LocalSlot("ld")).Emit("REF");
  });
  // DG_CALLBEGIN DG_CALL without a fused read in front (DUP POP keeps the read apart).
  call(3, [&] { f.PushGlobal("d1").Emit("REF").Emit("DUP").Emit("POP"); });
  f.Emit("PUSH", 0).Emit("RETURN");
  return RunAndCollect(p, {"log"});
}

TEST(Superinstructions, DelegateLoopsOfEveryShapeDoWhatTheirInstructionsDo) {
  const int32_t sums[4] = {0, 3, 43, 543};
  for (int arguments = 0; arguments <= 3; ++arguments) {
    for (int32_t type : {int32_t(kTypeVoid), int32_t(kTypeInt), int32_t(kTypeRefInt)}) {
      const DelegateShapeCase c{arguments, type};
      SCOPED_TRACE(::testing::Message() << arguments << " arguments, return type " << type);
      const Outcome fused = RunDelegateShape(c, false);
      const Outcome single = RunDelegateShape(c, true);
      EXPECT_EQ(fused.errors, std::vector<std::string>{kMainEnded});
      const int32_t one = type == kTypeVoid ? 0 : sums[arguments] + 1;
      const int32_t two = type == kTypeVoid ? 0 : sums[arguments] + 2;
      // d1, d2 (t1 then t2: the last value is t2's), d2 through the local, d1 again.
      EXPECT_EQ(fused.results, (std::vector<int32_t>{one, two, two, one, 112121}));
      EXPECT_EQ(fused.errors, single.errors);
      EXPECT_EQ(fused.results, single.results);
      EXPECT_EQ(fused.stackDepth, 0u);
      EXPECT_EQ(single.stackDepth, 0u);
    }
  }
}

TEST(InlineCalls, RecursionAndReturnsKeepTheCallStacksAndPageNumbers) {
  // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), through the inline call and return; after it
  // the call stacks are back to main's and every local page number is free again.
  Program p;
  p.Global("result", kTypeInt);
  p.Global("pagesBefore", kTypeInt);
  auto& fib = p.Function("fib", kTypeInt).Arg("n", kTypeInt);
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("LT").Emit("IFZ", "recurse");
  fib.PushLocal("n").Emit("REF").Emit("RETURN");
  fib.Label("recurse");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS").Emit("CALLFUNC", "fib");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("MINUS").Emit("CALLFUNC", "fib");
  fib.Emit("PLUS").Emit("RETURN");
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("result").Emit("PUSH", 15).Emit("CALLFUNC", "fib").Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  const int32_t pages = vm.vm().Pages().GetPageCount();
  vm.RunLoaded();
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  EXPECT_EQ(vm.Int("result"), 610);
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
  EXPECT_EQ(vm.vm().LocalPageStack().Size(), 1u);
  EXPECT_EQ(vm.vm().FrameKindStack().Size(), 1u);  // the global initialiser's mark
  EXPECT_TRUE(vm.vm().ReturnAddressStack().Empty());
  // main's page, one page per active call at the deepest point (15) and the global page.
  EXPECT_LE(vm.vm().Pages().GetPageCount(), pages + 16);
}

}  // namespace
}  // namespace brelvm::testing
