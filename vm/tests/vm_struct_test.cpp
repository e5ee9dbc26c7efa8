// The struct instructions and OBJSWAP run as assembled programs. Constructors and destructors
// append one digit each to the int global "log" (log = log * 10 + digit), so the order in which
// they ran reads straight off the number: Inner constructor 1, Inner destructor 2, Outer
// constructor 3, Outer destructor 4.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/engine_text.h"
#include "vm/tests/vm_ops_run.h"

namespace {

using scriptasm::FunctionBuilder;
using scriptasm::MemberSlot;
using scriptasm::Program;
using scriptasm::StructNumber;
using vmops::Body;
using vmops::G;
using vmops::OpsRun;

void Record(FunctionBuilder& f, int32_t digit) {
  f.PushGlobal("log").PushGlobal("log").Emit("REF");
  f.Emit("PUSH", 10).Emit("MUL").Emit("PUSH", digit).Emit("PLUS").Emit("ASSIGN").Emit("POP");
}

// Pushes the page and slot of member `member` of the Outer struct whose page number the int or
// struct global `holder` holds.
void OuterMember(FunctionBuilder& f, const char* holder, const char* member) {
  f.PushGlobal(holder).Emit("REF").Emit("PUSH", MemberSlot("Outer", member));
}

void StoreInt(FunctionBuilder& f, int32_t value) {
  f.Emit("PUSH", value).Emit("ASSIGN").Emit("POP");
}

// Inner { int v; } with v = 5 from its constructor; Outer { int a; Inner in; string name; } whose
// constructor sets a = in.v + 1, so a is 6 only when the member's constructor ran first.
Program StructProgram(const Body& body) {
  Program p;
  p.Struct("Inner").Member("v", scriptasm::kTypeInt).Constructor("Inner@0").Destructor("Inner@1");
  p.Struct("Outer")
      .Member("a", scriptasm::kTypeInt)
      .Member("in", scriptasm::kTypeStruct, "Inner")
      .Member("name", scriptasm::kTypeString)
      .Constructor("Outer@0")
      .Destructor("Outer@1");
  p.Global("log", scriptasm::kTypeInt);
  p.Global("g", scriptasm::kTypeStruct, "Outer");
  p.Global("h", scriptasm::kTypeStruct, "Outer");
  p.Global("tmp", scriptasm::kTypeInt);
  p.Global("r", scriptasm::kTypeInt);
  p.Global("s", scriptasm::kTypeString);
  p.Global("after", scriptasm::kTypeInt);

  auto& inner_ctor = p.Function("Inner@0", scriptasm::kTypeVoid);
  Record(inner_ctor, 1);
  inner_ctor.Emit("PUSHSTRUCTPAGE").Emit("PUSH", MemberSlot("Inner", "v"));
  StoreInt(inner_ctor, 5);
  inner_ctor.Emit("RETURN");
  auto& inner_dtor = p.Function("Inner@1", scriptasm::kTypeVoid);
  Record(inner_dtor, 2);
  inner_dtor.Emit("RETURN");
  auto& outer_ctor = p.Function("Outer@0", scriptasm::kTypeVoid);
  Record(outer_ctor, 3);
  outer_ctor.Emit("PUSHSTRUCTPAGE").Emit("PUSH", MemberSlot("Outer", "a"));
  outer_ctor.Emit("PUSHSTRUCTPAGE").Emit("PUSH", MemberSlot("Outer", "in")).Emit("REF");
  outer_ctor.Emit("PUSH", MemberSlot("Inner", "v")).Emit("REF");
  outer_ctor.Emit("PUSH", 1).Emit("PLUS").Emit("ASSIGN").Emit("POP").Emit("RETURN");
  auto& outer_dtor = p.Function("Outer@1", scriptasm::kTypeVoid);
  Record(outer_dtor, 4);
  outer_dtor.Emit("RETURN");

  auto& f = p.Function("main", scriptasm::kTypeVoid);
  f.PushGlobal("log");
  StoreInt(f, 0);  // the globals' own constructors ran before main
  body(f);
  f.PushGlobal("after");
  StoreInt(f, 1);
  // Halt here: a RETURN from main would destroy the struct globals before the test looks.
  vmops::StopHere(f);
  f.Emit("RETURN");
  return p;
}

// Member `slot` of the struct page `page`; -999 when there is none.
int32_t MemberOf(OpsRun& run, int32_t page, uint32_t slot) {
  const brelvm::CPage* p = run.Pages().GetPage(page);
  if (p == nullptr || p->kind != brelvm::kPageStruct || slot >= p->GetSlotCount()) return -999;
  return int32_t(p->Slots()[slot]);
}

constexpr uint32_t kA = 0, kIn = 1, kName = 2, kV = 0;

TEST(StructInstructions, NewRunsNestedConstructorsFirstAndAssignCopies) {
  OpsRun run(StructProgram([](FunctionBuilder& f) {
    // g = new Outer, with a set to 9 on the new object before the assignment.
    f.PushGlobal("g").Emit("REF");
    f.Emit("PUSH", StructNumber("Outer")).Emit("NEW");
    f.Emit("DUP").Emit("PUSH", MemberSlot("Outer", "a"));
    StoreInt(f, 9);
    f.Emit("PUSH", 0).Emit("SR_ASSIGN");
    // SR_ASSIGN left its source: dropping it runs Outer's destructor, then Inner's.
    f.Emit("SR_POP");
  }));
  EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
  EXPECT_EQ(run.Int("after"), 1);
  EXPECT_EQ(run.Int("log"), 1342);
  const int32_t g = run.Word("g");
  EXPECT_EQ(MemberOf(run, g, kA), 9);
  EXPECT_EQ(MemberOf(run, MemberOf(run, g, kIn), kV), 5);
  // g, h and their Inner members; the temporary is gone.
  EXPECT_EQ(run.LivePages(brelvm::kPageStruct), 4);
}

TEST(StructInstructions, CopiesOnTheStackAreDeepAndTheirDropRunsTheDestructors) {
  for (const char* op : {"SR_REF", "SR_REF2"}) {
    SCOPED_TRACE(op);
    const std::string op_name = op;
    OpsRun run(StructProgram([&](FunctionBuilder& f) {
      // g.a = 7, g.name = "乗僅"
      OuterMember(f, "g", "a");
      StoreInt(f, 7);
      OuterMember(f, "g", "name");
      f.Emit("REF").Emit("S_PUSH", G("乗僅")).Emit("S_ASSIGN").Emit("S_POP");
      // tmp = a copy of g
      f.PushGlobal("tmp");
      if (op_name == "SR_REF") {
        f.PushGlobal("g").Emit("SR_REF", StructNumber("Outer"));
      } else {
        f.PushGlobal("g").Emit("REF").Emit("SR_REF2", StructNumber("Outer"));
      }
      f.Emit("ASSIGN").Emit("POP");
      // Change the copy everywhere: a, in.v and name.
      OuterMember(f, "tmp", "a");
      StoreInt(f, 9);
      OuterMember(f, "tmp", "in");
      f.Emit("REF").Emit("PUSH", MemberSlot("Inner", "v"));
      StoreInt(f, 8);
      OuterMember(f, "tmp", "name");
      f.Emit("REF").Emit("S_PUSH", "copy").Emit("S_ASSIGN").Emit("S_POP");
      // r = tmp.in.v, s = tmp.name, then drop the copy.
      f.PushGlobal("r");
      OuterMember(f, "tmp", "in");
      f.Emit("REF").Emit("PUSH", MemberSlot("Inner", "v")).Emit("REF").Emit("ASSIGN").Emit("POP");
      f.PushGlobal("s").Emit("REF");
      OuterMember(f, "tmp", "name");
      f.Emit("S_REF").Emit("S_ASSIGN").Emit("S_POP");
      f.PushGlobal("tmp").Emit("REF").Emit("SR_POP");
    }));
    EXPECT_TRUE(run.Errors().empty()) << run.ErrorList();
    EXPECT_EQ(run.Int("after"), 1);
    // No constructor ran for the copy; dropping it ran both destructors.
    EXPECT_EQ(run.Int("log"), 42);
    EXPECT_EQ(run.Int("r"), 8);
    EXPECT_EQ(run.Text("s"), "copy");
    const int32_t g = run.Word("g");
    EXPECT_EQ(MemberOf(run, g, kA), 7);
    EXPECT_EQ(MemberOf(run, MemberOf(run, g, kIn), kV), 5);
    EXPECT_EQ(run.PageText(MemberOf(run, g, kName)), G("乗僅"));
    EXPECT_EQ(run.Pages().GetPage(run.Int("tmp")), nullptr);
    EXPECT_EQ(run.LivePages(brelvm::kPageStruct), 4);
    // s, g.name and h.name.
    EXPECT_EQ(run.LiveStringPages(), 3);
  }
}

TEST(StructInstructions, ObjSwapExchangesEveryKindOfVariable) {
  Program p = StructProgram([](FunctionBuilder& f) {
    const auto swap = [&](const char* a, const char* b, int32_t type) {
      f.PushGlobal(a).PushGlobal(b).Emit("PUSH", type).Emit("OBJSWAP");
    };
    // Give g and h different contents.
    OuterMember(f, "g", "a");
    StoreInt(f, 100);
    OuterMember(f, "h", "a");
    StoreInt(f, 200);
    // Two int arrays of different lengths and contents.
    f.PushGlobal("a1").Emit("PUSH", 1).Emit("PUSH", 1).Emit("A_ALLOC");
    f.PushGlobal("a2").Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");
    f.PushGlobal("a1").Emit("REF").Emit("PUSH", 0);
    StoreInt(f, 11);
    f.PushGlobal("a2").Emit("REF").Emit("PUSH", 2);
    StoreInt(f, 33);
    swap("i1", "i2", 10);
    swap("f1", "f2", 11);
    swap("b1", "b2", 47);
    swap("s1", "s2", 12);
    swap("g", "h", 13);
    swap("a1", "a2", 14);
  });
  p.Global("i1", scriptasm::kTypeInt).Init(1);
  p.Global("i2", scriptasm::kTypeInt).Init(2);
  p.Global("f1", scriptasm::kTypeFloat).Init(1.5f);
  p.Global("f2", scriptasm::kTypeFloat).Init(-2.5f);
  p.Global("b1", scriptasm::kTypeBool).Init(1);
  p.Global("b2", scriptasm::kTypeBool).Init(0);
  p.Global("s1", scriptasm::kTypeString).Init(G("僅"));
  p.Global("s2", scriptasm::kTypeString).Init("plain");
  p.Global("a1", scriptasm::kTypeArrayInt, 1);
  p.Global("a2", scriptasm::kTypeArrayInt, 1);
  OpsRun run(std::move(p));
  ASSERT_TRUE(run.Errors().empty()) << run.ErrorList();
  EXPECT_EQ(run.Int("after"), 1);
  EXPECT_EQ(run.Int("i1"), 2);
  EXPECT_EQ(run.Int("i2"), 1);
  EXPECT_EQ(run.Float("f1"), -2.5f);
  EXPECT_EQ(run.Float("f2"), 1.5f);
  EXPECT_EQ(run.Int("b1"), 0);
  EXPECT_EQ(run.Int("b2"), 1);
  EXPECT_EQ(run.Text("s1"), "plain");
  EXPECT_EQ(run.Text("s2"), G("僅"));
  EXPECT_EQ(MemberOf(run, run.Word("g"), kA), 200);
  EXPECT_EQ(MemberOf(run, run.Word("h"), kA), 100);
  // Each variable keeps its page number; the contents moved. Pages are created in declaration
  // order, so s1's page number is below s2's and g's below h's.
  EXPECT_LT(run.Word("s1"), run.Word("s2"));
  EXPECT_LT(run.Word("g"), run.Word("h"));
  EXPECT_LT(run.Word("a1"), run.Word("a2"));
  // The arrays traded their elements.
  const brelvm::CPage* a1 = run.Pages().GetPage(run.Word("a1"));
  const brelvm::CPage* a2 = run.Pages().GetPage(run.Word("a2"));
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(a2, nullptr);
  ASSERT_EQ(a1->GetElementCount(), 3);
  ASSERT_EQ(a2->GetElementCount(), 1);
  EXPECT_EQ(a1->Slots()[2], 33u);
  EXPECT_EQ(a2->Slots()[0], 11u);
}

struct ErrorCase {
  const char* label;
  Body body;
  std::string expected;  // UTF-8; %GP% is the global page's number, %S% the page of s
};

TEST(StructInstructions, FailuresStopTheScriptWithTheirText) {
  const auto string_page = [](FunctionBuilder& f) { f.PushGlobal("s").Emit("REF"); };
  const std::vector<ErrorCase> cases = {
      {"NEW of a struct number outside the table",
       [](FunctionBuilder& f) { f.Emit("PUSH", 99).Emit("NEW"); },
       "【 NEW 】命令\n構造体ページの作成に失敗しました StructNum = 99"},
      {"SR_POP of a string page",
       [=](FunctionBuilder& f) {
         string_page(f);
         f.Emit("SR_POP");
       },
       "存在しない構造体ページを削除しようとしている：命令コード【 SR_POP 】"},
      {"SR_POP of a dead page", [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("SR_POP"); },
       "存在しない構造体ページを削除しようとしている：命令コード【 SR_POP 】"},
      {"SR_ASSIGN from a string page",
       [=](FunctionBuilder& f) {
         f.PushGlobal("g").Emit("REF");
         string_page(f);
         f.Emit("PUSH", 0).Emit("SR_ASSIGN");
       },
       "構造体のコピーに失敗しました：命令コード【 SR_ASSIGN 】"},
      {"SR_REF of a page that holds no slots",
       [=](FunctionBuilder& f) {
         string_page(f);
         f.Emit("PUSH", 0).Emit("SR_REF", StructNumber("Outer"));
       },
       "ページの取得に失敗：命令コード【 SR_REF 】"},
      {"SR_REF index out of range",
       [](FunctionBuilder& f) {
         f.Emit("PUSHGLOBALPAGE").Emit("PUSH", 500).Emit("SR_REF", StructNumber("Outer"));
       },
       "構造体ページ番号の取得に失敗：命令コード【 SR_REF 】"},
      {"SR_REF of a slot that holds a string",
       [](FunctionBuilder& f) { f.PushGlobal("s").Emit("SR_REF", StructNumber("Outer")); },
       "構造体のコピー生成に失敗：命令コード【 SR_REF 】"},
      {"SR_REF2 of a string page",
       [=](FunctionBuilder& f) {
         string_page(f);
         f.Emit("SR_REF2", StructNumber("Outer"));
       },
       "構造体のコピー生成に失敗：命令コード【 SR_REF2 】\nStructPage = %S%, StructNumber = 1"},
      {"OBJSWAP of an unsupported type",
       [](FunctionBuilder& f) {
         f.PushGlobal("r").PushGlobal("tmp").Emit("PUSH", 63).Emit("OBJSWAP");
       },
       "【 OBJSWAP 】命令\n未対応の型です"},
      {"OBJSWAP first slot unreadable",
       [](FunctionBuilder& f) {
         f.Emit("PUSH", -1).Emit("PUSH", 0).PushGlobal("r").Emit("PUSH", 10).Emit("OBJSWAP");
       },
       "【 OBJSWAP 】命令\nデータ取得に失敗しました\nPage = -1, Index = 0"},
      {"OBJSWAP second slot on a string page",
       [=](FunctionBuilder& f) {
         f.PushGlobal("r");
         string_page(f);
         f.Emit("PUSH", 0).Emit("PUSH", 10).Emit("OBJSWAP");
       },
       "【 OBJSWAP 】命令\nデータ取得に失敗しました\nPage = %S%, Index = 0"},
      {"OBJSWAP of ints into a string variable",
       [](FunctionBuilder& f) {
         f.PushGlobal("r").PushGlobal("s").Emit("PUSH", 10).Emit("OBJSWAP");
       },
       "【 OBJSWAP 】命令\nデータ設定に失敗しました\nPage = %GP%, Index = %SI%"},
      {"OBJSWAP of ints with a string variable first",
       [](FunctionBuilder& f) {
         f.PushGlobal("s").PushGlobal("r").Emit("PUSH", 47).Emit("OBJSWAP");
       },
       "【 OBJSWAP 】命令\nデータ設定に失敗しました\nPage = %GP%, Index = %SI%"},
      {"OBJSWAP of strings where one slot holds a struct",
       [](FunctionBuilder& f) {
         f.PushGlobal("s").PushGlobal("g").Emit("PUSH", 12).Emit("OBJSWAP");
       },
       "【 OBJSWAP 】命令\nメモリイメージのスワップに失敗しました\nPage = %S%, %G%"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(StructProgram(c.body));
    std::string expected = c.expected;
    vmops::ReplaceAll(expected, "%GP%", std::to_string(run.GlobalPage()));
    vmops::ReplaceAll(expected, "%S%", std::to_string(run.Word("s")));
    vmops::ReplaceAll(expected, "%G%", std::to_string(run.Word("g")));
    vmops::ReplaceAll(expected, "%SI%", "5");  // s is the sixth global
    ASSERT_EQ(run.Errors().size(), 1u) << run.ErrorList();
    EXPECT_EQ(run.Errors()[0], expected);
    EXPECT_EQ(run.Int("after"), 0) << "the script went on after the error";
    // Nothing was freed or overwritten: s still holds its string page, g its struct.
    EXPECT_EQ(run.Text("s"), "");
    EXPECT_NE(run.Pages().GetPage(run.Word("g")), nullptr);
  }
}

}  // namespace
