// The VM object and the dispatch loop: Init's order and failures, the run to the end of main,
// the stack and variable instructions, local struct objects, and the loop's guards (code end,
// stack depth, undefined opcodes, jumps outside the code).
#include <gtest/gtest.h>

#include "tests/support/vm_harness.h"

namespace brelvm::testing {
namespace {

using scriptasm::FunctionBuilder;
using scriptasm::GlobalSlot;
using scriptasm::LabelOffset;
using scriptasm::LocalSlot;
using scriptasm::Program;
using scriptasm::RawWord;

// The normal end of main is reported through the same list as the errors. A faultless run that
// reaches main's RETURN therefore has exactly this one entry, and an empty list means that the
// script ended some other way.
const std::string kMainEnded = "main関数の処理が終わりました";

// Stores the top word into a global: [v] -> [].
void Store(FunctionBuilder& f, const std::string& global) {
  // ASSIGN wants page, slot, value from the bottom up, but the value is already there. The two
  // swaps sort this out: [v] -> [v, page] -> [page, v] -> [page, v, slot] -> [page, slot, v].
  f.Emit("PUSHGLOBALPAGE").Emit("SWAP").Emit("PUSH", GlobalSlot(global)).Emit("SWAP");
  f.Emit("ASSIGN").Emit("POP");
}

// Leaves the stack as it found it, so it can stand between other instructions. As an instruction
// after the point where a script should stop, it shows whether execution went on.
void SetGlobal(FunctionBuilder& f, const std::string& global, int32_t value) {
  f.PushGlobal(global).Emit("PUSH", value).Emit("ASSIGN").Emit("POP");
}

TEST(PellixVMRun, MainRunsToItsEndAndStopsWithTheEndNotice) {
  Program p;
  p.Global("result", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("result").Emit("PUSH", 6).Emit("PUSH", 7).Emit("MUL").Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  SetGlobal(f, "result", 99);  // never runs
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("result"), 42);
  // 6 * 7 was stored and the 99 was not, so RETURN ended the run; the list holds the end notice
  // and nothing else.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  EXPECT_EQ(vm.vm().runState(), CPellixVM::kEnded);
  EXPECT_FALSE(vm.vm().executing());
  // The return value was dropped and the global page given up.
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
  EXPECT_EQ(vm.vm().GlobalPageNumber(), -1);
  // Headless, nobody can close the window the stopped script keeps open: the run ends at once
  // instead of pumping for a player.
  EXPECT_EQ(vm.host().pumpCalls, 0);
}

// Words pushed, one instruction, then every word left is stored (top first) into s0, s1, ...
struct StackCase {
  const char* label;
  std::vector<int32_t> pushed;
  // Names of instructions without operands, since they are emitted by name alone.
  std::vector<const char*> ops;
  std::vector<int32_t> left;  // deepest first
};

TEST(StackInstructions, MoveWordsAsDocumented) {
  // R_EQ and R_NE are not opposites when both pages are -1: the pairs (-1, 0) and (-1, 5) give 0
  // for either. R_ASSIGN to page -1 drops the target pair but still leaves the value pair 7, 8.
  const std::vector<StackCase> cases = {
      {"PUSH then POP", {-1, 5}, {"POP"}, {-1}},
      {"DUP", {1, 2}, {"DUP"}, {1, 2, 2}},
      {"DUP2", {1, 2}, {"DUP2"}, {1, 2, 1, 2}},
      {"DUP_X2", {1, 2, 3}, {"DUP_X2"}, {3, 1, 2, 3}},
      {"OVER", {1, 2}, {"OVER"}, {1, 2, 1}},
      {"SWAP", {1, 2}, {"SWAP"}, {2, 1}},
      {"R_EQ same pair", {4, 1, 4, 1}, {"R_EQ"}, {1}},
      {"R_EQ -1 pairs with other indexes", {-1, 0, -1, 5}, {"R_EQ"}, {0}},
      {"R_NE -1 pairs with other indexes", {-1, 0, -1, 5}, {"R_NE"}, {0}},
      {"R_NE different index", {3, 0, 3, 5}, {"R_NE"}, {1}},
      {"R_NE same pair", {3, 5, 3, 5}, {"R_NE"}, {0}},
      {"R_ASSIGN to page -1 stores nothing", {-1, 0, 7, 8}, {"R_ASSIGN"}, {7, 8}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.label);
    Program p;
    auto& f = p.Function("main", kTypeInt);
    // One global for each expected word; s0 takes the deepest one, matching left[0].
    for (size_t i = 0; i < c.left.size(); ++i) p.Global("s" + std::to_string(i), kTypeInt);
    for (int32_t w : c.pushed) f.Emit("PUSH", w);
    for (const char* op : c.ops) f.Emit(op);
    // The top word goes to the highest number first: after DUP2, s3 is filled before s0. If an
    // instruction left too few words, a Store would fail with a stack error; a surplus word would
    // show up in the depth check below.
    for (size_t i = c.left.size(); i > 0; --i) Store(f, "s" + std::to_string(i - 1));
    f.Emit("PUSH", 0).Emit("RETURN");
    VMHarness vm;
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
    for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(vm.Int("s" + std::to_string(i)), c.left[i]);
    EXPECT_EQ(vm.vm().StackDepth(), 0u);  // exactly that many words were left
  }
}

TEST(StackInstructions, VariablesReadWriteAndWrap) {
  Program p;
  p.Global("big", kTypeInt).Init(2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int constant.
  p.Global("low", kTypeInt).Init(-2147483647 - 1);
  p.Global("assigned", kTypeInt);
  p.Global("left", kTypeInt);
  p.Global("f", kTypeFloat);
  // "pair" and "pair2" must stay next to each other in this order: R_ASSIGN and REFREF are given
  // the slot of "pair" and also use the one after it.
  p.Global("pair", kTypeInt);
  p.Global("pair2", kTypeInt);
  p.Global("a", kTypeInt);
  p.Global("b", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("big").Emit("INC").PushGlobal("low").Emit("DEC");
  // ASSIGN leaves the value.
  f.PushGlobal("assigned").Emit("PUSH", 5).Emit("ASSIGN");
  // Keeps the 5 that ASSIGN left on the stack. It is checked through "left", because "assigned" is
  // overwritten further down.
  Store(f, "left");
  // F_PUSH keeps a NaN's bits.
  f.PushGlobal("f").Emit("F_PUSH", RawWord(0x7FC01234u)).Emit("F_ASSIGN").Emit("POP");
  // R_ASSIGN stores a pair into two slots and leaves it; REFREF reads it back.
  f.PushGlobal("pair").Emit("PUSH", 11).Emit("PUSH", 22).Emit("R_ASSIGN");
  // The pair is left with 22 on top, so "b" has to be stored before "a".
  Store(f, "b");
  Store(f, "a");
  // REFREF pushes 11 and then 22, so MINUS gives 11 - 22 = -11. The sign shows that the two words
  // came back in the right order.
  f.PushGlobal("pair").Emit("REFREF").Emit("MINUS");
  Store(f, "assigned");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  EXPECT_EQ(vm.Int("big"), -2147483647 - 1);
  EXPECT_EQ(vm.Int("low"), 2147483647);
  EXPECT_EQ(vm.Int("left"), 5);
  // Compared as raw bits, since a NaN is not equal to itself as a float.
  EXPECT_EQ(vm.Word("f"), 0x7FC01234u);
  EXPECT_EQ(vm.Int("pair"), 11);
  EXPECT_EQ(vm.Int("pair2"), 22);
  EXPECT_EQ(vm.Int("a"), 11);
  EXPECT_EQ(vm.Int("b"), 22);
  EXPECT_EQ(vm.Int("assigned"), -11);
}

TEST(StackInstructions, StackGrowsWhenTheNextPushWouldFillIt) {
  // Push 16,383 words (the loop's counter needs two words above them, so the loop stops two
  // short), pause at the pump call, push one more, pause again.
  Program p;
  // The loop pushes one word per pass and ends when "n" reaches 0, giving 16,381 words. The two
  // pushes after it bring the depth to 16,383, one below the starting capacity.
  p.Global("n", kTypeInt).Init(16381);
  auto& f = p.Function("main", kTypeInt);
  f.Label("loop").Emit("PUSH", 7).PushGlobal("n").Emit("DEC").PushGlobal("n").Emit("REF");
  f.Emit("IFNZ", "loop").Emit("PUSH", 7).Emit("PUSH", 7);
  f.Emit("CALLSYS", "system.PumpMessages").Emit("PUSH", 8);
  f.Emit("CALLSYS", "system.PumpMessages").Emit("DUP2");
  f.Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  EXPECT_EQ(vm.vm().StackCapacity(), 16384u);
  // Stops at the next CALLSYS without carrying it out and steps past it, so the following call
  // goes on from the instruction behind it.
  vm.vm().RunUntilSystemCall();
  EXPECT_EQ(vm.vm().StackDepth(), 16383u);
  EXPECT_EQ(vm.vm().StackCapacity(), 16384u);
  vm.vm().RunUntilSystemCall();
  // The word that brings the depth to 16,384 would leave no free slot, so the capacity doubles to
  // 32,768 on this push and not on the one after.
  EXPECT_EQ(vm.vm().StackDepth(), 16384u);
  EXPECT_EQ(vm.vm().StackCapacity(), 32768u);
  vm.vm().RunUntilSystemCall();
  EXPECT_EQ(vm.vm().StackDepth(), 16386u);
  // DUP2 turned the top pair 7, 8 into 7, 8, 7, 8. The 7 was pushed before the stack grew and the
  // 8 with the push that grew it, so both came through the move to the larger stack.
  EXPECT_EQ(vm.vm().Peek(0), 8u);
  EXPECT_EQ(vm.vm().Peek(1), 7u);
  EXPECT_EQ(vm.vm().Peek(2), 8u);
  // The pump call was passed over each time, never executed.
  EXPECT_EQ(vm.host().pumpCalls, 0);
  EXPECT_EQ(vm.vm().runState(), CPellixVM::kRunning);
  // Resumes at RETURN with thousands of words still on the stack; they do not keep main from
  // ending normally.
  vm.RunLoaded();
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
}

struct FaultCase {
  const char* label;
  std::function<void(FunctionBuilder&)> body;
  std::string text;
};

TEST(DispatchGuards, BadCodeStopsTheScriptWithItsText) {
  // The stack messages give the number of words needed and the number found, so PLUS after one
  // PUSH reports 2 and 1. A FUNC or EOF marker whose number belongs to no function or file gives
  // the same sentence with the name left out.
  const std::vector<FaultCase> cases = {
      {"undefined opcode 43", [](FunctionBuilder& f) { f.EmitRaw(43); },
       "未定義命令コード【 43 】が現れました\nPlayHost.exeが最新かどうか確認してください"},
      {"opcode 259", [](FunctionBuilder& f) { f.EmitRaw(259); },
       "未定義命令コード【 259 】が現れました\nPlayHost.exeが最新かどうか確認してください"},
      {"POP on an empty stack", [](FunctionBuilder& f) { f.Emit("POP"); },
       "【 POP 】命令\nスタックの値が足りません (必要数 = 1, 現在数 = 0)"},
      {"PLUS with one word", [](FunctionBuilder& f) { f.Emit("PUSH", 1).Emit("PLUS"); },
       "【 PLUS 】命令\nスタックの値が足りません (必要数 = 2, 現在数 = 1)"},
      {"R_NE with three words",
       [](FunctionBuilder& f) { f.Emit("PUSH", 1).Emit("PUSH", 1).Emit("PUSH", 1).Emit("R_NE"); },
       "【 R_NE 】命令\nスタックの値が足りません (必要数 = 4, 現在数 = 3)"},
      {"IFZ on an empty stack", [](FunctionBuilder& f) { f.Emit("IFZ", RawWord(0)); },
       "【 IFZ 】命令\nスタックの値が足りません (必要数 = 1, 現在数 = 0)"},
      {"REF of page -1", [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("PUSH", 0).Emit("REF"); },
       "【 REF 】命令\n範囲外アクセスエラー\n(Page = -1, Index = 0)\n要素数 = -1"},
      {"REF past the global page",
       [](FunctionBuilder& f) { f.Emit("PUSHGLOBALPAGE").Emit("PUSH", 9).Emit("REF"); },
       "【 REF 】命令\n範囲外アクセスエラー\n(Page = 0, Index = 9)\n要素数 = 1"},
      {"REFREF of the last slot",
       [](FunctionBuilder& f) { f.Emit("PUSHGLOBALPAGE").Emit("PUSH", 0).Emit("REFREF"); },
       "【 REFREF 】命令\n取得範囲外エラー Page=0,Index=0,1\n"},
      {"ASSIGN past the global page",
       [](FunctionBuilder& f) { f.Emit("PUSHGLOBALPAGE").Emit("PUSH", 3).Emit("PUSH", 8).Emit("ASSIGN"); },
       "【 ASSIGN 】命令\n変数代入エラー\nData(Page : 0, Index : 3) = 8\nPageの最大インデックス = 1"},
      {"CALLSYS 3", [](FunctionBuilder& f) { f.Emit("CALLSYS", 3); }, "【 CALLSYS 】\n番号3は実装されてません"},
      {"CALLSYS 29", [](FunctionBuilder& f) { f.Emit("CALLSYS", 29); }, "【 CALLSYS 】\n番号29は実装されてません"},
      {"ENDFUNC marker", [](FunctionBuilder& f) { f.Emit("ENDFUNC", "main"); }, "【 main 】関数の終端に到達しました"},
      {"FUNC marker", [](FunctionBuilder& f) { f.Emit("FUNC", "main"); }, "main関数の中に処理が突入しました"},
      {"FUNC marker of no function", [](FunctionBuilder& f) { f.Emit("FUNC", RawWord(99)); },
       "関数の中に処理が突入しました"},
      {"EOF marker", [](FunctionBuilder& f) { f.Emit("EOF", scriptasm::FileNumber("a.jaf")); },
       "a.jafファイルの終端に処理が到達しました"},
      {"EOF marker of no file", [](FunctionBuilder& f) { f.Emit("EOF", RawWord(5)); },
       "ファイルの終端に処理が到達しました"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    Program p;
    // This has to stay the script's single global. The expected texts for REF and ASSIGN past the
    // page print its slot count, 1, and the REFREF case depends on slot 0 being the last one.
    p.Global("after", kTypeInt);
    auto& f = p.Function("main", kTypeInt);
    c.body(f);
    SetGlobal(f, "after", 1);
    f.Emit("PUSH", 0).Emit("RETURN");
    VMHarness vm;
    // Run answers true although the script fails: a fault inside the script is found in the error
    // list, not in this result.
    ASSERT_TRUE(vm.Run(p));
    // Comparing the whole list also shows that the end notice is missing, since main did not get
    // as far as its RETURN.
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{c.text});
    EXPECT_EQ(vm.Int("after"), 0);  // nothing after the failing instruction ran
    EXPECT_EQ(vm.vm().runState(), CPellixVM::kEnded);
  }
}

TEST(DispatchGuards, RunningOffTheEndOfTheCodeIsAnError) {
  // The loader refuses code whose last instruction is cut off, unless its walk over the code stops
  // early at an opcode it does not know: "message" (never run) holds one, so these tails load.
  struct EndCase {
    const char* label;
    std::vector<uint8_t> tail;  // raw bytes that end the code, at offset 12
  };
  // Opcodes take two bytes and these operands four. {0, 0, 1, 2} is thus PUSH with half its
  // operand, {48, 0, 1} is CALLFUNC with a single operand byte, and {1} is the first byte of an
  // opcode.
  const std::vector<EndCase> cases = {
      {"no RETURN", {}},
      {"PUSH without its operand", {0, 0, 1, 2}},
      {"CALLFUNC with half an operand", {48, 0, 1}},
      {"half an opcode", {1}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.label);
    Program p;
    // Must come before main: its two opcodes fill the first 4 bytes, and the loader's walk meets
    // the unknown 43 before it reaches the cut-off tail.
    p.Function("message", kTypeVoid)
        .Arg("number", kTypeInt)
        .Arg("count", kTypeInt)
        .Arg("text", kTypeString)
        .EmitRaw(43)
        .Emit("RETURN");
    auto& f = p.Function("main", kTypeInt);
    // PUSH with its operand takes 6 bytes and POP 2; with the 4 bytes of "message" before them,
    // the tail starts at offset 12. Changing either function moves the offset in the expected
    // text.
    f.Emit("PUSH", 1).Emit("POP");
    if (!c.tail.empty()) f.RawBytes(c.tail);
    VMHarness vm;
    ASSERT_TRUE(vm.Run(p));
    const int32_t size = int32_t(12 + c.tail.size());
    EXPECT_EQ(int32_t(vm.vm().CodeSize()), size);
    // The offset is 12 in each case, so the report names the start of the incomplete instruction,
    // not the place where its bytes run out.
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{
                               "命令ポインタがコードの範囲外です (Offset = 12, コードサイズ = " +
                               std::to_string(size) + ")"});
    EXPECT_EQ(vm.vm().StackDepth(), 0u);  // the cut-off instruction did nothing
  }
}

TEST(DispatchGuards, JumpsOutsideTheCodeAreRefused) {
  Program p;
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  // The script is loaded but main has not been run, so the jumps can be tried directly on the VM.
  const uint32_t size = vm.vm().CodeSize();
  const uint32_t before = vm.vm().CodeOffset();
  // The size itself is the first offset outside the code, so it has to be refused too.
  EXPECT_FALSE(vm.vm().JumpTo(size, "JUMP"));
  EXPECT_FALSE(vm.vm().JumpTo(0xFFFFFFFFu, "IFZ"));
  // A refused jump leaves the instruction pointer where it was.
  EXPECT_EQ(vm.vm().CodeOffset(), before);
  // size - 2 is the last offset that still has room for a two-byte opcode.
  EXPECT_TRUE(vm.vm().JumpTo(size - 2, "JUMP"));
  const std::string text = "命令\nジャンプ先がコードの範囲外です (Offset = ";
  const std::string tail = ", コードサイズ = " + std::to_string(size) + ")";
  // Two entries for three jumps: the accepted one reports nothing. The offset is printed as a
  // signed number, so 0xFFFFFFFF appears as -1.
  EXPECT_EQ(vm.Errors(), (std::vector<std::string>{"【 JUMP 】" + text + std::to_string(size) + tail,
                                                   "【 IFZ 】" + text + "-1" + tail}));
}

TEST(StackInstructions, RefAssignWritesTheFirstSlotBeforeItChecksTheSecond) {
  Program p;
  p.Global("last", kTypeInt);  // the global page's only slot
  auto& f = p.Function("main", kTypeInt);
  // The target is slot 0 of a page with one slot. The 5 goes into slot 0, and then slot 1, meant
  // for the 6, turns out not to exist.
  f.Emit("PUSHGLOBALPAGE").Emit("PUSH", 0).Emit("PUSH", 5).Emit("PUSH", 6).Emit("R_ASSIGN");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"【 R_ASSIGN 】命令\n変数範囲外エラー Page=0,Index=0,1"});
  // The first half of the pair stays written although the instruction failed.
  EXPECT_EQ(vm.Int("last"), 5);
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
}

TEST(LocalStructs, CreateRunsTheConstructorAndDeleteTheDestructor) {
  Program p;
  p.Global("made", kTypeInt);
  p.Global("gone", kTypeInt);
  p.Global("held", kTypeInt);
  p.Global("after", kTypeInt);
  p.Struct("S").Member("x", kTypeInt).Constructor("S@0").Destructor("S@1");
  auto& ctor = p.Function("S@0", kTypeVoid);
  ctor.PushGlobal("made").Emit("INC").Emit("RETURN");
  auto& dtor = p.Function("S@1", kTypeVoid);
  dtor.PushGlobal("gone").Emit("INC").Emit("RETURN");
  auto& f = p.Function("main", kTypeInt).Local("o", kTypeStruct, "S");
  f.Emit("LOCALCREATE", "o", "S");
  // Copies the object's page number while the object exists. It has to be read before LOCALDELETE,
  // which puts -1 into the local slot.
  f.PushGlobal("held").PushLocal("o").Emit("REF").Emit("ASSIGN").Emit("POP");
  f.Emit("LOCALDELETE", "o");
  f.Emit("LOCALDELETE", "o");  // the slot holds -1 now: nothing happens
  f.PushLocal("o").Emit("REF");
  Store(f, "after");
  // main has one local, so index 7 is out of range and stops the script. This has to come last,
  // after the values checked below have been stored.
  f.Emit("LOCALDELETE", RawWord(7));
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("made"), 1);
  // Still 1 after two LOCALDELETEs on the same slot, so the destructor ran for the first one
  // alone.
  EXPECT_EQ(vm.Int("gone"), 1);
  // Page 0 is the global page, so a struct object gets a number of at least 1.
  EXPECT_GE(vm.Int("held"), 1);
  EXPECT_EQ(vm.Int("after"), -1);
  EXPECT_EQ(vm.Errors(),
            std::vector<std::string>{"【 LOCALDELETE 】命令\n範囲外アクセスエラー (Index = 7)"});
}

TEST(LocalStructs, CreateFailuresReportTheirTexts) {
  Program p;
  p.Struct("S").Member("x", kTypeInt);
  auto& f = p.Function("main", kTypeInt).Local("o", kTypeStruct, "S");
  // Index 5 is past main's single local, so the instruction fails on the slot even though the
  // struct exists.
  f.Emit("LOCALCREATE", RawWord(5), "S");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"【 LOCALCREATE 】命令\nインデックスの範囲が不正です"});

  Program q;
  auto& g = q.Function("main", kTypeInt).Local("o", kTypeStruct, "S");
  q.Struct("S").Member("x", kTypeInt);
  // Here the local slot is valid and the struct number is not, which leads to the other message.
  g.Emit("LOCALCREATE", "o", RawWord(9));
  VMHarness vm2;
  ASSERT_TRUE(vm2.Run(q));
  EXPECT_EQ(vm2.Errors(), std::vector<std::string>{
                              "【 LOCALCREATE 】命令\n構造体ページの作成に失敗しました StructNum = 9"});
}

TEST(PellixVMInit, StructConstructorsRunBeforeInitialValuesAndFunctionZeroAfter) {
  Program p;
  // The 5 acts as a marker: whoever reads "g" before the initial values are set sees something
  // else.
  p.Global("g", kTypeInt).Init(5);
  p.Global("seenByConstructor", kTypeInt).Init(-7);
  p.Global("seenByZero", kTypeInt);
  p.Global("obj", kTypeStruct, "S");
  // Records the order of the steps through arithmetic: the constructor sets 10, function "0"
  // doubles it to 20 and main adds 1 for 21. With "0" before the constructor, the value after Init
  // would be 10.
  p.Global("order", kTypeInt);
  p.Struct("S").Member("x", kTypeInt).Constructor("S@0");
  auto& ctor = p.Function("S@0", kTypeVoid);
  // Reads g (not yet 5) and writes seenByConstructor, whose own initial value comes later.
  ctor.PushGlobal("order").Emit("PUSH", 10).Emit("ASSIGN").Emit("POP");
  ctor.PushGlobal("seenByConstructor").PushGlobal("g").Emit("REF").Emit("ASSIGN").Emit("POP");
  ctor.Emit("RETURN");
  auto& zero = p.Function("0", kTypeVoid);
  zero.PushGlobal("seenByZero").PushGlobal("g").Emit("REF").Emit("ASSIGN").Emit("POP");
  zero.PushGlobal("order").Emit("PUSH", 2).Emit("MULA").Emit("POP").Emit("RETURN");
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("order").Emit("PUSH", 1).Emit("PLUSA").Emit("POP").Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  // Load already runs the struct constructors and function "0", so the values below are there
  // before main has started.
  ASSERT_TRUE(vm.Load(p));
  // After Init, function "0" has run and its frame is gone; main waits for Run.
  EXPECT_EQ(vm.Int("seenByConstructor"), -7);
  EXPECT_EQ(vm.Int("seenByZero"), 5);
  EXPECT_EQ(vm.Int("order"), 20);
  // The frame for main is set up and waiting, so the VM counts as executing although Run has not
  // been called.
  EXPECT_TRUE(vm.vm().executing());
  EXPECT_EQ(vm.vm().LocalPageStack().Size(), 2u);  // the bottom mark and main's page
  EXPECT_EQ(vm.vm().FrameKindStack().Size(), 2u);  // the global frame and main's
  EXPECT_EQ(vm.vm().FrameKindStack().At(0), uint32_t(kFrameGlobals));
  vm.RunLoaded();
  EXPECT_EQ(vm.Int("order"), 21);
}

TEST(PellixVMInit, WithoutFunctionZeroMainStartsDirectly) {
  Program p;
  p.Global("g", kTypeInt).Init(3);
  p.Function("main", kTypeInt).PushGlobal("g").Emit("INC").Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  // The initial value 3 was in place when main's INC ran.
  EXPECT_EQ(vm.Int("g"), 4);
  EXPECT_EQ(vm.host().gameVersion, 100);
  EXPECT_EQ(vm.host().initSubsystemsCalls, 1);
}

TEST(PellixVMInit, MainNumberOutOfRangeFails) {
  Program p;
  p.Function("main", kTypeInt).Emit("RETURN");
  // Added by hand so that the script has exactly two functions, numbered 0 and 1, which makes 2
  // the first number out of range.
  VMHarness::AddMessageFunction(p);
  p.Main(2);  // == the function count
  VMHarness vm;
  EXPECT_FALSE(vm.Load(p));
  // The loader already refuses the number; the VM's own check stays behind it.
  ASSERT_FALSE(vm.Errors().empty());
  // Other reports may come before this one, so the last entry is the one compared.
  EXPECT_EQ(vm.Errors().back(), "VMの初期化に失敗しました");
}

TEST(PellixVMInit, MissingInterfacesFailWithTheirNotice) {
  const std::string no_interface = "MainSystemからインターフェイスの取得に失敗しました";
  const std::string vm_failed = "VMの初期化に失敗しました";
  // Seven of the interfaces fail with the notice about the interface, the other three with the
  // general notice that the VM could not be initialized. The list pins which interface belongs to
  // which text.
  const std::vector<std::pair<InterfaceID, std::string>> cases = {
      {IID_IWinMsg, no_interface},      {IID_IShutdown, no_interface}, {IID_IReset, no_interface},
      {IID_IDorvPath, no_interface},    {IID_ITarnIni2, no_interface}, {IID_ITimer, no_interface},
      {IID_IDebugMode, no_interface},   {IID_ITarnIni, vm_failed},     {IID_IDebugFile, vm_failed},
      {IID_IGameVersion, vm_failed},
  };
  for (const auto& [id, text] : cases) {
    SCOPED_TRACE(text + " " + std::to_string(id.data1));
    Program p;
    p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    VMHarness vm;
    // Has to be set before Load, which is when the VM asks the host for its interfaces.
    vm.host().missing.push_back(id);
    EXPECT_FALSE(vm.Load(p));
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{text});
    // The subsystems were not started, so a missing interface is found before that step.
    EXPECT_EQ(vm.host().initSubsystemsCalls, 0);
  }
  Program p;
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  // The initializer is taken away through a switch of the harness and not by an ID in the host's
  // list, so it is tested apart from the loop.
  vm.SetInitializerMissing(true);
  EXPECT_FALSE(vm.Load(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{no_interface});
}

TEST(PellixVMInit, SubsystemFailureAndDebugFileMismatchFail) {
  Program p;
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  {
    VMHarness vm;
    vm.host().initSubsystemsResult = false;
    EXPECT_FALSE(vm.Load(p));
    EXPECT_TRUE(vm.Errors().empty());  // the subsystem reports its own failure
  }
  {
    VMHarness vm;
    vm.host().debugMode = true;
    // A debug file that describes a different number of functions does not belong to this script,
    // and loading fails with the general notice.
    vm.host().debugFunctionCount = 7;  // the script has 2
    EXPECT_FALSE(vm.Load(p));
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{"VMの初期化に失敗しました"});
  }
}

TEST(PellixVMInit, SuspendFileIsDeletedButAFolderOfThatNameStays) {
  Program p;
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  {
    VMHarness vm;
    vm.dir().WriteFile("SaveData/SystemSuspend.tsd", "x");
    // A neighbour in the same folder, to show that Load removes the one file and does not clear
    // the folder.
    vm.dir().WriteFile("SaveData/Other.tsd", "y");
    ASSERT_TRUE(vm.Load(p));
    EXPECT_FALSE(filesystem::IsExistFile(vm.dir().engine() + "\\SaveData\\SystemSuspend.tsd"));
    EXPECT_TRUE(filesystem::IsExistFile(vm.dir().engine() + "\\SaveData\\Other.tsd"));
  }
  {
    VMHarness vm;
    vm.dir().MakeFolder("SaveData/SystemSuspend.tsd");
    // Load succeeds although something with the suspend file's name remains in place.
    ASSERT_TRUE(vm.Load(p));
    EXPECT_TRUE(filesystem::IsExistFolder(vm.dir().engine() + "\\SaveData\\SystemSuspend.tsd"));
  }
}

TEST(PellixVMInterfaces, DebuggerViewsOnlyInDebugMode) {
  Program p;
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  for (bool debug : {false, true}) {
    // A new VM for each mode, because the debug flag is set on the host before Load.
    VMHarness vm;
    vm.host().debugMode = debug;
    ASSERT_TRUE(vm.Load(p));
    for (const InterfaceID& id : {IID_IVMDebug, IID_IVMDebugPage, IID_IVMDebugPage2,
                                  IID_IVMDebugPage3, IID_IVMDebugPlbFile, IID_IVMDebugWrite}) {
      // Each debugger view has to be there in debug mode and give null outside it.
      EXPECT_EQ(vm.vm().GetInterface(&id) != nullptr, debug);
    }
    EXPECT_NE(vm.vm().GetInterface(&IID_IErrorMsgBox), nullptr);
    // IID_IVM gets null in both modes, while the error box above is handed out in both.
    EXPECT_EQ(vm.vm().GetInterface(&IID_IVM), nullptr);
  }
}

TEST(PellixVMReports, ErrorDialogListsActiveFunctionsOnlyInDebugMode) {
  Program p;
  p.Struct("Window");
  p.Function("Window@Draw", kTypeVoid).Emit("EmitNothing" == nullptr ? "POP" : "POP");
  // The failing POP sits one call deep, so two functions are active when the error is reported and
  // the list has an order to check.
  p.Function("main", kTypeInt).Emit("CALLFUNC", "Window@Draw");
  for (bool debug : {false, true}) {
    VMHarness vm;
    vm.host().debugMode = debug;
    ASSERT_TRUE(vm.Run(p));
    ASSERT_EQ(vm.Errors().size(), 1u);
    EXPECT_EQ(vm.Errors()[0], "【 POP 】命令\nスタックの値が足りません (必要数 = 1, 現在数 = 0)");
    if (debug) {
      // The innermost function comes first, and the names appear in their formatted form,
      // "Window::Draw" for "Window@Draw".
      EXPECT_EQ(vm.CallStackOf(0), (std::vector<std::string>{"Window::Draw", "main"}));
    } else {
      EXPECT_TRUE(vm.CallStackOf(0).empty());
    }
  }
}

TEST(PellixVMReports, FormatFunctionName) {
  // "@" becomes "::". A last part of exactly 0, 1 or 2 is replaced by the class name, plain or
  // with "~" or "!" in front, so "Window@1" gives "Window::~Window". Other parts are kept, even an
  // empty one, as in "Tail@".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Window@0", "Window::Window"},
      {"Window@1", "Window::~Window"},
      {"Window@2", "Window::!Window"},
      {"Window@Draw", "Window::Draw"},
      {"main", "main"},
      {"A@B@C", "A::B::C"},
      {"", ""},
      {"Tail@", "Tail::"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CPellixVM::FormatFunctionName(in), out) << in;
  // A double-byte character whose second byte is '@' (0x40) is copied whole.
  const std::string wide = std::string("\x81\x40", 2) + "@0";
  // The six bytes are the double-byte name, "::" and the name again. Had its second byte been
  // taken for a separator, the name would have been split in the middle.
  EXPECT_EQ(CPellixVM::FormatFunctionName(wide), std::string("\x81\x40::\x81\x40", 6));
}

TEST(SystemCalls, ExitStopsAndOutputLeavesItsArgument) {
  Program p;
  p.Global("after", kTypeInt);
  p.Global("left", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  f.Emit("PUSH", 1234).Emit("CALLSYS", "system.Output");
  // Stores the word that Output left. If Output had taken its argument, Store would find the stack
  // short and report an error.
  Store(f, "left");
  f.Emit("PUSH", 0).Emit("CALLSYS", "system.Exit");
  SetGlobal(f, "after", 1);
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("left"), 1234);  // outside debug mode the page is not even looked at
  EXPECT_EQ(vm.Int("after"), 0);
  EXPECT_EQ(vm.host().shutdownCalls, 1);
  // Exit ends the run before main's RETURN, so not even the end notice is reported.
  EXPECT_TRUE(vm.Errors().empty());
  EXPECT_EQ(vm.vm().runState(), CPellixVM::kEnded);
}

TEST(SystemCalls, PumpThatAnswersFalseEndsTheRun) {
  Program p;
  p.Global("after", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  f.Emit("CALLSYS", "system.PumpMessages");
  SetGlobal(f, "after", 1);
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  // The run ended at the pump call itself; the assignment right after it did not happen.
  EXPECT_EQ(vm.Int("after"), 0);
  EXPECT_EQ(vm.host().pumpCalls, 1);
  // Ending this way is silent: neither an error nor the notice that main has finished.
  EXPECT_TRUE(vm.Errors().empty());
  EXPECT_EQ(vm.vm().runState(), CPellixVM::kEnded);
}

}  // namespace
}  // namespace brelvm::testing
