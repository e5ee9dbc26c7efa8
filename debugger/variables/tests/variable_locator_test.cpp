// Finding the list window and rows for a page and slot the source-level debugger names, over a
// described heap whose int slots hold numbers that are also page numbers (so a search that
// ignored the declared types would stop at the wrong row).
#include <gtest/gtest.h>

#include <string>

#include "debugger/variables/tests/doc_fixture.h"
#include "debugger/variables/variable_locator.h"

namespace xvvariable {
namespace {

using testing::FakeDocument;

// Stack, oldest first: main (page 7), main (page 5), Point@Run on object page 2 (page 6, the
// running call). Page 8 is a struct no call runs on; pages 9 to 11 are strings.
constexpr const char* kLocateHeap = R"(
global gInt 10
global gStr 12
global gPt 13
struct 0 Point
member 0 a 10
member 0 name 12
function 0 main
var 0 count 10
var 0 msg 12
function 1 Point@Run
var 1 n 10
var 1 other 13
page 0 global : 7 1 2
page 1 string text="hi"
page 2 struct struct=0 : 1 3
page 3 string text="pt"
page 4 string text="m"
page 5 local fn=0 : 7 4
page 6 local fn=1 obj=2 : 5 8
page 7 local fn=0 : 4 10
page 8 struct struct=0 : 2 11
page 9 string text="a"
page 10 string text="b"
page 11 string text="c"
pages 12
funcstack -1 7 5 6
)";

struct LocateCase {
  const char* what;
  int32_t page, slot;
  LocateTarget target;
  int32_t tabRow, viewRow;
};

TEST(LocateVariable, EachPlaceInOrder) {
  FakeDocument fake{kLocateHeap};
  fake.WriteGroups({{"gInt", "a.plx"}, {"gStr", "a.plx"}, {"gPt", "a.plx"}});
  ASSERT_TRUE(fake.Open());
  const LocateCase cases[] = {
      {"the running call's local page", 6, 1, LocateTarget::kCurrentFunction, 1, -1},
      {"a page a local of the running call holds", 8, 0, LocateTarget::kCurrentFunction, 1, -1},
      {"an older call's local page", 5, 0, LocateTarget::kFunctionStack, 1, 0},
      {"the oldest call's local page", 7, 1, LocateTarget::kFunctionStack, 0, 1},
      {"a page a variable of an older call holds (not its int of the same value)", 4, 0,
       LocateTarget::kFunctionStack, 1, 1},
      {"a call's object page", 2, 1, LocateTarget::kFrameObject, 2, 1},
      {"a page a member of a call's object holds", 3, 0, LocateTarget::kFrameObject, 2, 1},
      {"a global's slot", 0, 2, LocateTarget::kGlobals, 2, -1},
      {"a page a global holds (not the object's int member of the same value)", 1, 0,
       LocateTarget::kGlobals, 1, -1},
      {"a page held only by a struct no call runs on", 11, 0, LocateTarget::kPageList, 11, -1},
      {"a page nothing holds", 9, 0, LocateTarget::kPageList, 9, -1},
  };
  for (const LocateCase& c : cases) {
    const VariableLocation at = LocateVariable(fake.doc, c.page, c.slot);
    EXPECT_EQ(at.target, c.target) << c.what;
    EXPECT_EQ(at.tabRow, c.tabRow) << c.what;
    EXPECT_EQ(at.viewRow, c.viewRow) << c.what;
  }
}

TEST(LocateVariable, GlobalsGoByTheShownRows) {
  FakeDocument fake{kLocateHeap};
  fake.WriteGroups({{"gInt", "a.plx"}, {"gStr", "a.plx"}, {"gPt", "a.plx"}});
  ASSERT_TRUE(fake.Open());
  fake.doc.SetFilter("gPt");
  VariableLocation at = LocateVariable(fake.doc, 0, 2);
  EXPECT_EQ(at.target, LocateTarget::kGlobals);
  EXPECT_EQ(at.tabRow, 0);
  // A global that is filtered out is no row: the global page itself in the page list.
  at = LocateVariable(fake.doc, 0, 1);
  EXPECT_EQ(at.target, LocateTarget::kPageList);
  EXPECT_EQ(at.tabRow, 0);
  // Nor does a hidden global's page match.
  at = LocateVariable(fake.doc, 1, 0);
  EXPECT_EQ(at.target, LocateTarget::kPageList);
  EXPECT_EQ(at.tabRow, 1);
}

TEST(LocateVariable, TypesThatHoldPages) {
  for (int32_t type = -1; type < 70; ++type) {
    const bool holds = type == 12 || type == 13 || (type >= 14 && type <= 17) ||
                       (type >= 22 && type <= 25) || type == 50 || type == 52 || type == 63;
    EXPECT_EQ(SlotTypeHoldsPage(type), holds) << type;
  }
}

}  // namespace
}  // namespace xvvariable
