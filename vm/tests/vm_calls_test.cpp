// Calls and returns: arguments (plain words and reference pairs), methods, the call-depth limit,
// RETURN's frame kinds, nested runs started from native code, the message callback and the
// binding of script callbacks by signature.
#include <gtest/gtest.h>

#include "tests/support/vm_harness.h"

namespace brelvm::testing {
namespace {

using scriptasm::FunctionBuilder;
using scriptasm::GlobalSlot;
using scriptasm::MessageNumber;
using scriptasm::Program;
using scriptasm::RawWord;

// The VM gives this notice when main returns, and the harness lists it with the errors. A clean
// run therefore has exactly this one entry, and a run that stopped early lacks it.
const std::string kMainEnded = "main関数の処理が終わりました";

// Leaves the stack as it found it, so it can follow any code as a mark that execution got that
// far.
void SetGlobal(FunctionBuilder& f, const std::string& global, int32_t value) {
  f.PushGlobal(global).Emit("PUSH", value).Emit("ASSIGN").Emit("POP");
}

TEST(CallInstructions, ArgumentsArriveInOrderAndResultsStayOnTheStack) {
  Program p;
  p.Global("difference", kTypeInt);
  p.Global("counter", kTypeInt).Init(40);
  p.Global("depth", kTypeInt);
  auto& sub = p.Function("sub", kTypeInt).Arg("a", kTypeInt).Arg("b", kTypeInt);
  // Subtraction shows the argument order: 7 and 2 give 5, while swapped arguments would give -5.
  sub.PushLocal("a").Emit("REF").PushLocal("b").Emit("REF").Emit("MINUS").Emit("RETURN");
  // A reference argument takes two words and two slots.
  auto& bump = p.Function("bump", kTypeVoid).Arg("r", kTypeRefInt).Arg("by", kTypeInt);
  // REFREF loads the page and slot pair kept in the two slots of `r`, and PLUSA adds through it,
  // so the caller's global changes from 40 to 42. POP removes the sum that PLUSA leaves.
  bump.PushLocal("r").Emit("REFREF").PushLocal("by").Emit("REF").Emit("PLUSA").Emit("POP");
  bump.Emit("RETURN");
  auto& none = p.Function("none", kTypeVoid);
  none.Emit("RETURN");
  auto& f = p.Function("main", kTypeInt);
  // The reference to `difference` lies under the two arguments during the call. CALLFUNC takes
  // only the arguments and the result lands right above the reference, which is the layout ASSIGN
  // needs.
  f.PushGlobal("difference").Emit("PUSH", 7).Emit("PUSH", 2).Emit("CALLFUNC", "sub");
  f.Emit("ASSIGN").Emit("POP");
  f.PushGlobal("counter").Emit("PUSH", 2).Emit("CALLFUNC", "bump");
  // 77 belongs to the caller. Had the call taken it, the POP after it would have found an empty
  // stack and reported an error.
  f.Emit("PUSH", 77).Emit("CALLFUNC", "none").Emit("POP");  // pops no word of the caller
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  EXPECT_EQ(vm.Int("difference"), 5);
  EXPECT_EQ(vm.Int("counter"), 42);
  // Main's own result, the 0 pushed before its RETURN, has been taken off as well.
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
  EXPECT_EQ(vm.vm().LocalPageStack().Size(), 1u);  // only the bottom mark is left
}

TEST(CallInstructions, MethodsRunOnTheirStructPage) {
  Program p;
  p.Struct("Box").Member("v", kTypeInt);
  p.Global("box", kTypeStruct, "Box");
  p.Global("thisSeen", kTypeInt);
  auto& set = p.Function("Box@Set", kTypeVoid).Arg("x", kTypeInt);
  // PushMember gives a reference into the page of the object the method was called on, so the
  // store reaches that object without its number being passed as an argument.
  set.PushMember("Box", "v").PushLocal("x").Emit("REF").Emit("ASSIGN").Emit("POP");
  set.PushGlobal("thisSeen").Emit("PUSHSTRUCTPAGE").Emit("ASSIGN").Emit("POP").Emit("RETURN");
  auto& f = p.Function("main", kTypeInt);
  // The object's page number goes below the arguments, so it is pushed first.
  f.PushGlobal("box").Emit("REF").Emit("PUSH", 9).Emit("CALLMETHOD", "Box@Set");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  const CPage* box = vm.vm().Pages().GetPage(vm.Int("box"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Slots()[0], 9u);
  EXPECT_EQ(vm.Int("thisSeen"), vm.Int("box"));
  // The return took the object's page off again; a leftover entry would make later code see the
  // wrong object.
  EXPECT_TRUE(vm.vm().StructPageStack().Empty());
}

struct CallFault {
  const char* label;
  std::function<void(FunctionBuilder&)> body;
  std::string text;
  uint32_t depthAfter;  // words left on the stack
};

TEST(CallInstructions, FailuresReportAndLeaveTheStackAsDocumented) {
  // The depths show how far each instruction got before it failed. A bad function number is found
  // before anything is popped, so 2 words stay for CALLFUNC and 1 for CALLMETHOD. With -1 as the
  // object, the argument and the object are already gone when the error is reported, which leaves
  // 0.
  const std::vector<CallFault> cases = {
      {"CALLFUNC past the function table",
       [](FunctionBuilder& f) { f.Emit("PUSH", 1).Emit("PUSH", 2).Emit("CALLFUNC", RawWord(3)); },
       "存在しない関数番号3：命令コード【 CALLFUNC 】", 2},
      {"CALLMETHOD on -1",
       [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("PUSH", 5).Emit("CALLMETHOD", "take"); },
       "【 CALLMETHOD 】命令\nNULLオブジェクトからメソッドが呼び出されました", 0},
      {"CALLMETHOD past the function table",
       [](FunctionBuilder& f) { f.Emit("PUSH", 3).Emit("CALLMETHOD", RawWord(50)); },
       "【 CALLMETHOD 】命令\n存在しない関数番号 50", 1},
      {"CALLFUNC short of arguments", [](FunctionBuilder& f) { f.Emit("CALLFUNC", "take"); },
       "【 CALLFUNC 】命令\nスタックの値が足りません (必要数 = 1, 現在数 = 0)", 0},
  };
  for (const CallFault& c : cases) {
    SCOPED_TRACE(c.label);
    Program p;
    p.Global("after", kTypeInt);
    p.Function("take", kTypeVoid).Arg("x", kTypeInt).Emit("RETURN");
    auto& f = p.Function("main", kTypeInt);
    c.body(f);
    // Reached only if the failed call let the script go on, so `after` must still be 0.
    SetGlobal(f, "after", 1);
    f.Emit("PUSH", 0).Emit("RETURN");
    VMHarness vm;
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{c.text});
    EXPECT_EQ(vm.Int("after"), 0);
    EXPECT_EQ(vm.vm().StackDepth(), c.depthAfter);
  }
}

// rec(n): n == 0 ? stop : rec(n - 1). Active calls: main + n + 1.
Program RecursionProgram(int32_t n) {
  Program p;
  p.Global("reached", kTypeInt);
  auto& rec = p.Function("rec", kTypeVoid).Arg("n", kTypeInt);
  // IFNZ takes the value of n and jumps while it is not zero. At zero the code falls through, sets
  // `reached` and returns, and the waiting calls then return one after another.
  rec.PushLocal("n").Emit("REF").Emit("IFNZ", "deeper");
  rec.PushGlobal("reached").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP").Emit("RETURN");
  rec.Label("deeper").PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS");
  rec.Emit("CALLFUNC", "rec").Emit("RETURN");
  p.Function("main", kTypeInt).Emit("PUSH", n).Emit("CALLFUNC", "rec").Emit("PUSH", 0).Emit("RETURN");
  return p;
}

TEST(CallInstructions, CallDepthIsLimitedTo255ActiveCalls) {
  {
    // The calls rec(253) down to rec(0) are 254, and main makes 255.
    Program p = RecursionProgram(253);  // 255 active
    VMHarness vm;
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Int("reached"), 1);
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  }
  {
    Program p = RecursionProgram(254);  // the 256th call fails
    VMHarness vm;
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Int("reached"), 0);
    const std::vector<std::string> errors = vm.Errors();
    // Guards the index below. Only the first entry is compared, so the test does not fix what else
    // may be listed after it.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "関数呼び出しの深さ制限に到達しました");
    // The 255 active calls have one local page each and the bottom mark makes 256, so the refused
    // call added no entry.
    EXPECT_EQ(vm.vm().LocalPageStack().Size(), 256u);
  }
}

TEST(ReturnInstruction, GlobalFrameOnTopChangesNothing) {
  // With main's frame taken off, RETURN finds the global frame and execution goes on.
  Program p;
  p.Global("after", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  f.Emit("RETURN");
  SetGlobal(f, "after", 1);
  // RETURN cannot end this run, because it does nothing on the global frame. The script has to
  // leave through system.Exit, and for the same reason no closing notice is expected.
  f.Emit("PUSH", 0).Emit("CALLSYS", "system.Exit");
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  uint32_t kind;
  // Load has already set up main's frame, so its kind is on top and the global one lies below it.
  // Only the kind is removed; main's local page and return address stay.
  ASSERT_TRUE(vm.vm().FrameKindStack().Pop(kind));
  EXPECT_EQ(kind, uint32_t(kFrameMain));
  vm.RunLoaded();
  EXPECT_EQ(vm.Int("after"), 1);
  EXPECT_TRUE(vm.Errors().empty());
  EXPECT_EQ(vm.vm().LocalPageStack().Size(), 2u);  // untouched
}

TEST(ReturnInstruction, EmptyStacksAreReported) {
  Program p;
  p.Function("main", kTypeInt).Emit("RETURN");
  {
    VMHarness vm;
    ASSERT_TRUE(vm.Load(p));
    // With no frame kind left, RETURN cannot tell what it is returning from and reports the
    // exhausted state.
    vm.vm().FrameKindStack().Clear();
    vm.RunLoaded();
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{"状態が枯渇：命令コード【 RETURN 】"});
  }
  {
    VMHarness vm;
    ASSERT_TRUE(vm.Load(p));
    // The frame kind is still there this time, so RETURN gets further and fails only when it pops
    // the return address. The different text tells the two failures apart.
    vm.vm().ReturnAddressStack().Clear();
    vm.RunLoaded();
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{"命令コード【 RETURN 】でIP_Popを実行できません"});
  }
}

TEST(NestedRuns, NativeCodeRunsScriptFunctionsToTheirEnd) {
  Program p;
  p.Struct("Box").Member("v", kTypeInt);
  p.Global("box", kTypeStruct, "Box");
  auto& combine = p.Function("combine", kTypeInt).Arg("a", kTypeInt).Arg("b", kTypeInt);
  // The weight of 10 makes the argument order visible: 3 and 4 give 34, while swapped they would
  // give 43.
  combine.PushLocal("a").Emit("REF").Emit("PUSH", 10).Emit("MUL");
  combine.PushLocal("b").Emit("REF").Emit("PLUS").Emit("RETURN");
  auto& fill = p.Function("Box@Fill", kTypeVoid);
  fill.PushMember("Box", "v").Emit("PUSH", 55).Emit("ASSIGN").Emit("POP").Emit("RETURN");
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  CPellixVM& v = vm.vm();
  // Load leaves the VM standing at main without running it. This position is the one that the
  // nested runs must restore.
  const uint32_t offset = v.CodeOffset();
  int32_t combine_number = -1, fill_number = -1;
  ASSERT_TRUE(v.Plb().FindFunction("combine", combine_number));
  ASSERT_TRUE(v.Plb().FindFunction("Box@Fill", fill_number));

  std::vector<VMValue> args(2);
  args[0].type = kTypeInt;
  args[0].value = 3;
  args[1].type = kTypeInt;
  args[1].value = 4;
  const VMValue result = v.RunFunction(*v.Plb().GetFunction(combine_number), args);
  EXPECT_EQ(result.type, kTypeInt);
  EXPECT_EQ(result.value, 34u);

  uint32_t word = 0;
  // Passes two plain words without types and hands the result back through `word`: 5 * 10 + 6 =
  // 56. The return value tells whether the call could be made, and an unknown function number
  // gives false.
  EXPECT_TRUE(v.RunFunctionWithWords(combine_number, 5, 6, word));
  EXPECT_EQ(word, 56u);
  EXPECT_FALSE(v.RunFunctionWithWords(999, 5, 6, word));

  // The method gets its object by page number, as CALLMETHOD would, and writes 55 into the
  // object's first slot.
  EXPECT_TRUE(v.RunMethod(vm.Int("box"), fill_number));
  EXPECT_EQ(v.Pages().GetPage(vm.Int("box"))->Slots()[0], 55u);

  // Every nested run came back to where the VM stood, with its stacks as before.
  EXPECT_TRUE(v.executing());
  EXPECT_EQ(v.CodeOffset(), offset);
  EXPECT_EQ(v.StackDepth(), 0u);
  // The bottom mark and main's page, the same two entries as right after Load.
  EXPECT_EQ(v.LocalPageStack().Size(), 2u);
  EXPECT_EQ(v.FrameKindStack().Size(), 2u);
  EXPECT_TRUE(v.StructPageStack().Empty());
  // Main still runs normally from its start, so the nested runs used up neither its frame nor its
  // return address.
  vm.RunLoaded();
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
}

TEST(NestedRuns, ErrorInsideANestedRunReturnsToTheNativeCaller) {
  Program p;
  auto& bad = p.Function("bad", kTypeInt).Arg("a", kTypeInt).Arg("b", kTypeInt);
  // The two arguments have moved into local slots, so the function starts with no words of its own
  // on the stack and the first POP fails with a count of 0.
  bad.Emit("POP").Emit("PUSH", 1).Emit("RETURN");
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  int32_t number = -1;
  ASSERT_TRUE(vm.vm().Plb().FindFunction("bad", number));
  uint32_t word = 0;
  vm.vm().RunFunctionWithWords(number, 0, 0, word);
  EXPECT_TRUE(vm.vm().executing());  // set again when the nested run ended
  // The error state outlives the nested run even though `executing` is restored, so native code
  // can still see that the script failed.
  EXPECT_EQ(vm.vm().runState(), CPellixVM::kStopped);
  EXPECT_EQ(vm.Errors(),
            std::vector<std::string>{"【 POP 】命令\nスタックの値が足りません (必要数 = 1, 現在数 = 0)"});
}

TEST(MessageCallback, MsgHandsNumberCountAndTextToTheScript) {
  Program p;
  // -1 is no message number, so an unchanged global shows that the callback did not run.
  p.Global("number", kTypeInt).Init(-1);
  p.Global("count", kTypeInt);
  p.Global("text", kTypeString);
  auto& message = p.Function("message", kTypeVoid)
                      .Arg("n", kTypeInt)
                      .Arg("c", kTypeInt)
                      .Arg("t", kTypeString);
  message.PushGlobal("number").PushLocal("n").Emit("REF").Emit("ASSIGN").Emit("POP");
  message.PushGlobal("count").PushLocal("c").Emit("REF").Emit("ASSIGN").Emit("POP");
  // Strings are assigned by page number, so both sides go through REF here, unlike the int stores
  // above, which need the target's reference.
  message.PushGlobal("text").Emit("REF").PushLocal("t").Emit("REF").Emit("S_ASSIGN").Emit("POP");
  message.Emit("RETURN");
  // Takes number 0, so that "second" gets number 1 and the count becomes 2. Number and count then
  // differ, and a mix-up of the two arguments would show.
  p.Message("first");
  auto& f = p.Function("main", kTypeInt);
  f.Emit("MSG", MessageNumber("second")).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
  EXPECT_EQ(vm.Int("number"), 1);
  EXPECT_EQ(vm.Int("count"), 2);
  EXPECT_EQ(vm.String("text"), "second");
  // The callback took its three arguments and left nothing behind for main.
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
}

TEST(MessageCallback, BindingChecksTheSignature) {
  struct BindCase {
    const char* label;
    int32_t returnType;
    std::vector<int32_t> args;
    std::vector<std::string> errors;  // then the VM's own failure notice
  };
  // Each case breaks one thing only. The texts give types as numbers, with void as 0, int as 10,
  // float as 11 and string as 12, and count arguments from 1.
  const std::vector<BindCase> cases = {
      {"two arguments", kTypeVoid, {kTypeInt, kTypeString},
       {"関数【 message 】の引数の数が一致しません\n要求数 = 3, 実装数 = 2"}},
      {"int result", kTypeInt, {kTypeInt, kTypeInt, kTypeString},
       {"関数【 message 】の戻り値の型が一致しません\n要求型 = 0, 実装型 = 10"}},
      {"third argument float", kTypeVoid, {kTypeInt, kTypeInt, kTypeFloat},
       {"関数【 message 】の第3引数の型が一致しません\n要求型 = 12, 実装型 = 11"}},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE(c.label);
    Program p;
    auto& message = p.Function("message", c.returnType);
    for (size_t i = 0; i < c.args.size(); ++i) message.Arg("a" + std::to_string(i), c.args[i]);
    message.Emit("RETURN");
    p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    VMHarness vm;
    // The signature is checked while loading, so a wrong callback is refused even though this main
    // sends no message.
    EXPECT_FALSE(vm.Load(p));
    std::vector<std::string> expected = c.errors;
    expected.push_back("VMの初期化に失敗しました");
    EXPECT_EQ(vm.Errors(), expected);
  }
  // No function "message" at all.
  VMHarness vm;
  // Other programs here define no `message` and still load through Load, so the missing function
  // is tested with the program's own file bytes.
  EXPECT_FALSE(vm.LoadBytes([] {
    Program p;
    p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
    return p.FileBytes();
  }()));
  EXPECT_EQ(vm.Errors(), (std::vector<std::string>{"関数【 message 】の情報取得に失敗しました",
                                                   "VMの初期化に失敗しました"}));
}

}  // namespace
}  // namespace brelvm::testing
