// ASSERT and the page-reference instructions (SP_INC, SP_DEC, SP_INIT, DELETE) run as assembled
// programs. ASSERT's question goes to the notice sink, which answers OK unless
// PLAYHOST_NOTICE_ANSWER says otherwise; the tests read the question text and whether the script
// went on (the global `after`).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/engine_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/vm_harness.h"
#include "vm/tests/vm_ops_run.h"

namespace {

using scriptasm::FunctionBuilder;
using scriptasm::FunctionNumber;
using scriptasm::Program;
using scriptasm::StructNumber;
using vmops::Body;
using vmops::OpsRun;

using enum brelvm::TypeCode;

// The body runs first in main and the store to `after` follows it, so `after` reads 1 only when
// the body let the script go on and stays 0 when the body stopped the VM. `p` is a plain int, so a
// page number held in it does not count as a reference; its start value -1 stands for no page.
Program PageProgram(const Body& body) {
  Program p;
  p.Struct("S").Member("x", kTypeInt);
  p.Global("p", kTypeInt).Init(-1);
  p.Global("s", kTypeString).Init("kept");
  p.Global("after", kTypeInt);
  // Drops its own object's references until it would drop the last one.
  p.Function("S@drop", kTypeVoid)
      .Emit("PUSHSTRUCTPAGE")
      .Emit("SP_DEC")
      .Emit("PUSHSTRUCTPAGE")
      .Emit("SP_DEC")
      .Emit("RETURN");
  auto& f = p.Function("main", kTypeVoid);
  body(f);
  // PushGlobal leaves a page and slot pair, ASSIGN stores through it and leaves the stored value
  // on the stack, and POP takes that value off again.
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("RETURN");
  return p;
}

// p = a new temporary string page (count 1, owned by nobody else).
void NewString(FunctionBuilder& f) {
  // S_PUSH makes the page and pushes its number, and ASSIGN stores that number without touching
  // the count. POP drops the word only, so the page lives on after it.
  f.PushGlobal("p").Emit("S_PUSH", "temp").Emit("ASSIGN").Emit("POP");
}

// REF replaces the reference to `p` with the page number in it, and the instruction takes that
// number. `p` itself is not written, so once the page is freed it still holds the old number,
// which the tests use to look the page up or to hit it a second time.
void OnP(FunctionBuilder& f, const char* op) {
  f.PushGlobal("p").Emit("REF").Emit(op);
}

Program AssertProgram(int condition, int line) {
  Program p;
  p.Global("after", kTypeInt);
  auto& f = p.Function("main", kTypeVoid);
  f.Emit("PUSH", condition).Emit("S_PUSH", "x == 1").Emit("S_PUSH", "main").Emit("PUSH", line);
  f.Emit("ASSERT");
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("RETURN");
  return p;
}

// VMHarness lists this closing notice together with real errors when main returns, while OpsRun's
// list is empty after a clean run. Only the harness test below has to expect it.
const std::string kEndOfMain = "main関数の処理が終わりました";

TEST(AssertInstruction, ATrueConditionAsksNothingAndReleasesBothStrings) {
  // 7 rather than 1 shows that a non-zero condition counts as true.
  OpsRun run(AssertProgram(7, 12));
  ASSERT_TRUE(run.Loaded());
  // The streamed text is evaluated only when the check fails, so Errors()[0] is not read from an
  // empty list.
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Int("after"), 1);
  EXPECT_EQ(run.LiveStringPages(), 0);
}

TEST(AssertInstruction, AFalseConditionAsksWhetherToGoOn) {
  struct Case {
    const char* label;
    bool debug_mode;
    const char* answer;
    std::string question;
    bool goes_on;
  };
  const std::vector<Case> cases = {
      {"OK goes on", false, "ok", "【 main(12) 】\n\nＶＭを続行しますか？", true},
      {"Cancel stops without an error dialog", false, "cancel",
       "【 main(12) 】\n\nＶＭを続行しますか？", false},
      {"debug mode shows the expression", true, "ok",
       "【 main(12) 】\n\nx == 1\n\nＶＭを続行しますか？", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Declared before the harness and inside the loop, so the answer is in place when this case's
    // VM is built and until after it is destroyed.
    testsupport::ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", c.answer);
    brelvm::testing::VMHarness harness;
    harness.host().debugMode = c.debug_mode;
    Program p = AssertProgram(0, 12);
    ASSERT_TRUE(harness.Run(p));
    std::vector<std::string> expected = {c.question};
    // After Cancel main does not reach its RETURN, so the question is the only entry in the list.
    if (c.goes_on) expected.push_back(kEndOfMain);
    EXPECT_EQ(harness.Errors(), expected);
    EXPECT_EQ(harness.Int("after"), c.goes_on ? 1 : 0);
    // Cancel leaves the VM in the same run state as a normal finish, so only `after` and the
    // missing closing notice tell the two apart.
    EXPECT_EQ(harness.vm().runState(), brelvm::CPellixVM::kEnded);
  }
}

TEST(AssertInstruction, ReportsBadPagesAndStops) {
  struct Case {
    const char* label;
    Body body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"file name that is no page",
       [](FunctionBuilder& f) {
         // The condition is false, yet the page error is the sole report, so the file name is
         // checked before any question is asked.
         f.Emit("PUSH", 0).Emit("S_PUSH", "e").Emit("PUSH", 9999).Emit("PUSH", 3).Emit("ASSERT");
       },
       "ページの取得に失敗１:9999：命令コード【 ASSERT 】"},
      {"expression that is no page",
       [](FunctionBuilder& f) {
         f.Emit("PUSH", 0).Emit("PUSH", -1).Emit("S_PUSH", "main").Emit("PUSH", 3).Emit("ASSERT");
       },
       "ページの取得に失敗１:-1：命令コード【 ASSERT 】"},
      {"file name on the global page",
       [](FunctionBuilder& f) {
         // The condition is true here, and the pages are checked all the same. The global page
         // exists but is no string page, so it is refused like a number that names nothing.
         f.Emit("PUSH", 1).Emit("S_PUSH", "e").Emit("PUSHGLOBALPAGE").Emit("PUSH", 3);
         f.Emit("ASSERT");
       },
       "ページの取得に失敗１:0：命令コード【 ASSERT 】"},
      {"one page given twice cannot be released twice",
       [](FunctionBuilder& f) {
         // DUP puts one page number in both the expression and the file name place. The first
         // release takes its count from 1 to 0 and frees it, so the second finds no string page.
         f.Emit("PUSH", 1).Emit("S_PUSH", "main").Emit("DUP").Emit("PUSH", 3).Emit("ASSERT");
       },
       "存在しない文字列ページを削除しようとしている：命令コード【 ASSERT 】"},
      {"too few words",
       [](FunctionBuilder& f) { f.Emit("PUSH", 1).Emit("PUSH", 3).Emit("ASSERT"); },
       "【 ASSERT 】命令\nスタックの値が足りません (必要数 = 4, 現在数 = 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(PageProgram(c.body));
    ASSERT_TRUE(run.Loaded());
    std::string expected = c.expected;
    // The global page's number is known only after the run, so the table holds 0 in its place. The
    // colons on both sides keep the pattern from matching the texts with 9999 and -1.
    vmops::ReplaceAll(expected, "１:0：", "１:" + std::to_string(run.GlobalPage()) + "：");
    ASSERT_EQ(run.Errors().size(), 1u);
    EXPECT_EQ(run.Errors()[0], expected);
    EXPECT_EQ(run.Int("after"), 0);
  }
}

TEST(PageReferenceInstructions, CountAndFreePages) {
  struct Case {
    const char* label;
    Body body;
    int32_t count;  // the page's count afterwards, 0: freed
  };
  const std::vector<Case> cases = {
      {"SP_INC adds a reference",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "SP_INC");
       },
       2},
      {"SP_DEC of a count of 2 leaves the page alive",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "SP_INC");
         OnP(f, "SP_DEC");
       },
       1},
      {"a second SP_DEC frees it",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "SP_INC");
         OnP(f, "SP_DEC");
         OnP(f, "SP_DEC");
       },
       0},
      {"SP_INIT drops a reference like SP_DEC",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "SP_INIT");
       },
       0},
      {"DELETE releases the page",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "DELETE");
       },
       0},
      {"DELETE of a page counted twice leaves it alive",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "SP_INC");
         OnP(f, "DELETE");
       },
       1},
      {"a struct page: its last SP_DEC frees it",
       [](FunctionBuilder& f) {
         // NEW takes the struct number and leaves the new page's number, which goes into `p` as a
         // string page's does. The page starts with a count of 1, so a single SP_DEC frees it.
         f.PushGlobal("p").Emit("PUSH", StructNumber("S")).Emit("NEW").Emit("ASSIGN").Emit("POP");
         OnP(f, "SP_DEC");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(PageProgram(c.body));
    ASSERT_TRUE(run.Loaded());
    EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
    EXPECT_EQ(run.Int("after"), 1);
    // A freed page is recognised by its old number giving null. The lookup comes after main has
    // ended, so a surviving page must also have outlived the run.
    const brelvm::CPage* page = run.Pages().GetPage(run.Int("p"));
    if (c.count == 0) {
      EXPECT_EQ(page, nullptr);
    } else {
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->refCount, c.count);
    }
  }
}

TEST(PageReferenceInstructions, MinusOneIsNothingExceptForSpDec) {
  OpsRun run(PageProgram([](FunctionBuilder& f) {
    // Each instruction takes its own -1, and a refusal by one of them would stop the script before
    // `after` is set.
    f.Emit("PUSH", -1).Emit("SP_INIT").Emit("PUSH", -1).Emit("DELETE");
    f.Emit("PUSH", -1).Emit("SP_INC");
  }));
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Int("after"), 1);
}

TEST(PageReferenceInstructions, ReportErrorsAndStop) {
  struct Case {
    const char* label;
    Body body;
    std::string expected;  // "{p}": the number in p, "{g}": the global page
  };
  const std::vector<Case> cases = {
      {"SP_DEC of -1", [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("SP_DEC"); },
       "【 SP_DEC 】命令\nページ-1をデクリメントできません"},
      {"SP_INIT of a number past the table",
       [](FunctionBuilder& f) { f.Emit("PUSH", 9999).Emit("SP_INIT"); },
       "【 SP_INIT 】命令\nページ9999をデクリメントできません"},
      {"SP_INC of a freed page",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "DELETE");
         OnP(f, "SP_INC");
       },
       "命令コード【 SP_INC 】\nページ{p}をインクリメントできません"},
      {"DELETE of a freed page",
       [](FunctionBuilder& f) {
         NewString(f);
         OnP(f, "DELETE");
         OnP(f, "DELETE");
       },
       "【 DeletePage 】命令\nページ削除に失敗しました Page = {p}"},
      {"SP_DEC of -2", [](FunctionBuilder& f) { f.Emit("PUSH", -2).Emit("SP_DEC"); },
       "【 SP_DEC 】命令\nページ-2をデクリメントできません"},
      {"SP_DEC with an empty stack", [](FunctionBuilder& f) { f.Emit("SP_DEC"); },
       "【 SP_DEC 】命令\nスタックの値が足りません (必要数 = 1, 現在数 = 0)"},
      // The VM's own pages are not the script's to count.
      {"SP_DEC of the global page",
       [](FunctionBuilder& f) { f.Emit("PUSHGLOBALPAGE").Emit("SP_DEC"); },
       "【 SP_DEC 】命令\nページ{g}をデクリメントできません"},
      {"SP_INC of the global page",
       [](FunctionBuilder& f) { f.Emit("PUSHGLOBALPAGE").Emit("SP_INC"); },
       "命令コード【 SP_INC 】\nページ{g}をインクリメントできません"},
      {"DELETE of the running function's local page",
       [](FunctionBuilder& f) {
         // ASSIGN leaves the stored value on the stack, so DELETE gets the local page's number
         // without a second push, while `p` keeps a copy for the expected text.
         f.PushGlobal("p").Emit("PUSHLOCALPAGE").Emit("ASSIGN");
         f.Emit("DELETE");
       },
       "【 DeletePage 】命令\nページ削除に失敗しました Page = {p}"},
      {"a method cannot drop the last reference of its own object",
       [](FunctionBuilder& f) {
         f.PushGlobal("p").Emit("PUSH", StructNumber("S")).Emit("NEW").Emit("ASSIGN").Emit("POP");
         // The object's page number is the only word the call needs, since S@drop has no
         // arguments. The error must name this very object.
         f.PushGlobal("p").Emit("REF").Emit("CALLMETHOD", FunctionNumber("S@drop"));
       },
       "【 SP_DEC 】命令\nページ{p}をデクリメントできません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(PageProgram(c.body));
    ASSERT_TRUE(run.Loaded());
    std::string expected = c.expected;
    // Both numbers exist only after the run, so they are filled in here. Texts without a
    // placeholder pass through unchanged.
    vmops::ReplaceAll(expected, "{p}", std::to_string(run.Int("p")));
    vmops::ReplaceAll(expected, "{g}", std::to_string(run.GlobalPage()));
    ASSERT_EQ(run.Errors().size(), 1u);
    EXPECT_EQ(run.Errors()[0], expected);
    EXPECT_EQ(run.Int("after"), 0);
    // The global page was left alone by the refused instructions.
    EXPECT_NE(run.Pages().GetPage(run.GlobalPage()), nullptr);
    // A string page that no case touches must still be readable, so a refused instruction did not
    // release the wrong page.
    EXPECT_EQ(run.Text("s"), "kept");
  }
}

}  // namespace
