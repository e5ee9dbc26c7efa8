// The heap's reference check over the fake VM heap: counts found from each root, the reports, the
// failure messages, cycles, delegates, and a long chain of struct pages walked without recursion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/variables/tests/doc_fixture.h"
#include "debugger/variables/tests/heap_texts.h"
#include "debugger/variables/var_document.h"
#include "foundation/engine_text.h"

namespace xvvariable {
namespace {

using testing::FakeDocument;
using testing::kAgreeing;
using testing::kStructCycle;

// Runs the three counting passes into one vector with an entry per page, so that a page reached
// from several roots adds up. CheckPageReferences is tested against the same heaps: it compares
// the counts it finds with the reference counts the heap holds. Most tests take the agreeing heap
// and append statements to it; a later page statement replaces the earlier one of that number, so
// one line is enough to upset one page. Mismatches and failed passes both return false, but they
// treat the caller's report differently.
std::vector<int32_t> Counts(FakeDocument& f) {
  std::vector<int32_t> counts(size_t(f.heap.GetPageCount()), 0);
  EXPECT_TRUE(f.doc.CountPage(f.heap.GetGlobalPageNumber(), counts));
  EXPECT_TRUE(f.doc.CountFuncStack(counts));
  EXPECT_TRUE(f.doc.CountStructStack(counts));
  return counts;
}

// The raw counts are compared as well as the verdict. Pages 4 and 5 are found only through the
// outer array 3, and page 10 only through the function stack, whose -1 entry is passed over.
TEST(PageCheck, AgreeingHeapPassesWithAnEmptyReport) {
  FakeDocument f(kAgreeing);
  std::string report;
  EXPECT_TRUE(f.doc.CheckPageReferences(report));
  EXPECT_EQ(report, "");
  // The struct page referenced from two variables, a local and the struct-page stack counts 4;
  // the delegate's object (7) is not followed; the global page counts its one root.
  EXPECT_EQ(Counts(f), (std::vector<int32_t>{1, 1, 4, 1, 1, 1, 1, 0, 1, 1, 1, 0}));
}

// In a report line the heap's own count comes first and the found count second. Page 2 is set to 3
// here but is found 4 times, which gives "Ref 3 != 4".
TEST(PageCheck, MismatchesAreReportedInPageOrder) {
  struct Case {
    const char* what;
    std::string extra;
    bool ok;
    std::string report;
  } cases[] = {
      {"a page nothing reaches", "page 11 array type=14 ref=1 : 0\n", false,
       "Page 11 : Ref 1 != 0\r\n"},
      {"a page nothing reaches, counted 0 by the VM", "page 11 struct struct=0 ref=0 : 0 -1 -1\n",
       true, ""},
      {"two mismatches", "page 2 struct struct=0 ref=3 : 5 -1 -1\npage 9 string ref=7 text=\"t\"\n",
       false, "Page 2 : Ref 3 != 4\r\nPage 9 : Ref 7 != 1\r\n"},
      // A delegate's object would be counted 1 if delegates were followed.
      {"delegate object", "page 7 struct struct=0 ref=1 : 0 -1 -1\n", false,
       "Page 7 : Ref 1 != 0\r\n"},
      // A string page with page numbers in its bytes has no children.
      {"string bytes", "page 1 string ref=1 : 9 9 9\n", true, ""},
  };
  for (const Case& c : cases) {
    FakeDocument f(std::string(kAgreeing) + c.extra);
    // Text already in the report must survive, since mismatch lines are appended to it.
    std::string report = "earlier\n";
    EXPECT_EQ(f.doc.CheckPageReferences(report), c.ok) << c.what;
    EXPECT_EQ(report, "earlier\n" + c.report) << c.what;
  }
}

TEST(PageCheck, StructPageOnTwoVariablesAndTheStructStackCountsThree) {
  FakeDocument f(R"(
global a 13
global b 13
struct 0 S
member 0 v 10
page 0 global ref=1 : 1 1
page 1 struct struct=0 ref=3 : 0
structstack 1
)");
  std::string report;
  EXPECT_TRUE(f.doc.CheckPageReferences(report)) << report;
  // The document reads the attached heap at each check, so changing the count here is enough to
  // make the next check disagree.
  f.heap.pages[1]->refCount = 2;
  // Without this, text from the first check would stay in front of the new line, because the
  // report is appended to.
  report.clear();
  EXPECT_FALSE(f.doc.CheckPageReferences(report));
  EXPECT_EQ(report, "Page 1 : Ref 2 != 3\r\n");
}

// The message tells which pass failed: the walk from the global page, the function stack or the
// struct-page stack. The table has 12 entries, so reference 12 is past its end, while 11 is inside
// but empty; both fail. A Node has three members, so a block of two slots is the wrong size. The
// -1 fails as an element of a string array, although page 2 of the agreeing heap holds -1 in its
// string member and passes.
TEST(PageCheck, FailedCountsGiveTheirMessageAlone) {
  const std::string& page_failed = ENGINE_TEXT("ページカウントに失敗しました");
  const std::string& stack_failed = ENGINE_TEXT("関数スタックのカウントに失敗しました");
  const std::string& struct_failed = ENGINE_TEXT("構造体ページスタックのカウントに失敗しました");
  struct Case {
    const char* what;
    std::string extra;
    std::string message;
  } cases[] = {
      {"type 30 on the global page", "global gBad 30\n", page_failed},
      {"type 1 on the global page", "global gBad 1\n", page_failed},
      {"no global page", "page 0 struct struct=0 ref=0 : 0 -1 -1\n", page_failed},
      {"reference past the page table", "page 0 global : 1 2 2 3 6 42 8 12\nglobal gX 12\n",
       page_failed},
      {"reference to an empty entry", "page 0 global : 1 2 2 11 6 42 8\n", page_failed},
      {"-1 in a string array", "page 8 array type=16 ref=1 : 9 -1\n", page_failed},
      {"array of an unknown type", "page 5 array type=10 ref=1 : 3\n", page_failed},
      {"struct block of the wrong size", "page 2 struct struct=0 ref=4 : 5 -1\n", page_failed},
      {"struct without a block", "page 2 struct struct=0 ref=4 nomem\n", page_failed},
      {"array block without data", "page 4 array type=14 rank=1 ref=1 bytes=0\n", ""},
      {"local of a missing function", "page 10 local fn=5 ref=1 : 2 5\n", stack_failed},
      {"bad function stack entry", "funcstack -1 10 11\n", stack_failed},
      {"bad struct stack entry", "structstack 2 20\n", struct_failed},
      {"struct stack entry of an unknown member type",
       "struct 1 Bad\nmember 1 m 40\npage 11 struct struct=1 ref=1 : 0\nstructstack 11\n",
       struct_failed},
  };
  for (const Case& c : cases) {
    FakeDocument f(std::string(kAgreeing) + c.extra);
    std::string report = "earlier\n";
    const bool ok = f.doc.CheckPageReferences(report);
    if (c.message.empty()) {
      // An array whose block is empty is skipped, not failed.
      EXPECT_TRUE(ok) << c.what << ": " << report;
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    // A failed pass replaces the report, so "earlier" is gone, unlike with mismatches.
    EXPECT_EQ(report, c.message) << c.what;
  }
}

// No heap is attached, so the check returns false before any pass and adds no message; false with
// an unchanged report means that nothing was counted.
TEST(PageCheck, WithoutTheViewsTheReportIsUntouched) {
  CVarDocument doc;
  std::string report = "kept";
  EXPECT_FALSE(doc.CheckPageReferences(report));
  EXPECT_EQ(report, "kept");
}

// The table grows from 12 to 20 entries, and the new ones are as empty as page 11.
TEST(PageCheck, EmptyEntriesAreNeverReported) {
  FakeDocument f(std::string(kAgreeing) + "pages 20\n");
  std::string report;
  EXPECT_TRUE(f.doc.CheckPageReferences(report)) << report;
}

// Page 1 is counted twice, from the global and from page 3, but its children must be followed only
// once: a second round would count page 2 twice against its reference count of 1.
TEST(PageCheck, StructCycleTerminates) {
  FakeDocument f(kStructCycle);
  std::string report;
  EXPECT_FALSE(f.doc.CheckPageReferences(report));
  // The self-referencing page 4 is reached from nothing: its own reference is not found.
  EXPECT_EQ(report, "Page 4 : Ref 1 != 0\r\n");
}

// The heap is built by direct calls, each page pointing to the next and the last holding -1. A
// walk that used a stack frame per page would go 100000 deep here.
TEST(PageCheck, LongChainOfStructPagesIsWalkedWithoutRecursion) {
  constexpr int32_t kPages = 100000;
  testsupport::FakeVMHeap heap;
  heap.globals.push_back({std::string("head"), 13});
  heap.structs[0].name = std::string("Node");
  heap.structs[0].members.push_back({std::string("next"), 13});
  heap.SetPage(0, 0);
  heap.SetSlots(0, {1});
  for (int32_t p = 1; p <= kPages; ++p) {
    heap.SetPage(p, 4).structNumber = 0;
    heap.SetSlots(p, {p < kPages ? p + 1 : -1});
  }
  // The wrong count sits on the last page to show that the walk gets there: had it stopped early,
  // the report would say "Ref 2 != 0" for this page, not "Ref 2 != 1".
  heap.pages[kPages]->refCount = 2;
  CVarDocument doc;
  doc.Attach(&heap, &heap, &heap);
  std::string report;
  EXPECT_FALSE(doc.CheckPageReferences(report));
  EXPECT_EQ(report, "Page 100000 : Ref 2 != 1\r\n");
}

}  // namespace
}  // namespace xvvariable
