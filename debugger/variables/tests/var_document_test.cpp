// The variable document over the fake VM heap: opening with and without a group file, the group
// flags, the filter on double-byte names, list orders, stack rows, slot and delegate counts,
// bounds and element types.
#include "debugger/variables/var_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/variables/tests/doc_fixture.h"
#include "foundation/engine_text.h"

namespace xvvariable {
namespace {

using testing::FakeDocument;

// Globals 0-6; gOrphan is missing from the group file. Function stack: bottom, main, Foo@Run.
const char* const kHeap = R"(
global gScore 10
global gName 12
global gHp 10
global xAB 10
global \x82AB 10
global \x82AAB 10
global gOrphan 10
function 0 main
var 0 a 10
var 0 b 11
function 1 Foo@Run
var 1 self 13
struct 0 Foo
member 0 x 10
page 0 global : 5 1 7 1 2 3 4
page 1 string text="hi"
page 2 local fn=0 : 3 f1.5
page 3 local fn=1 : 4
page 4 struct struct=0 : 9
funcstack -1 2 3
)";

const std::string kDbcsAB =
    "\x82"
    "AB";
const std::string kDbcsAAB =
    "\x82"
    "AAB";

void WriteStandardGroups(FakeDocument& f) {
  f.WriteGroups({{"gScore", "src\\battle\\a.plx"},
                 {"gName", "src\\main.plx"},
                 {"gHp", "src\\battle\\b.plx"},
                 {"xAB", "src\\misc\\c.plx"},
                 {kDbcsAB, "src\\misc\\c.plx"},
                 {kDbcsAAB, "src\\misc\\c.plx"}});
}

TEST(VarDocument, OpenFailsWithoutGroupFileAndSucceedsOnceItExists) {
  FakeDocument f(kHeap);
  EXPECT_FALSE(f.Open());
  EXPECT_FALSE(f.doc.IsGroupLoaded());
  EXPECT_TRUE(f.doc.GetShownGlobals().empty());
  WriteStandardGroups(f);
  ASSERT_TRUE(f.Open());
  EXPECT_TRUE(f.doc.IsGroupLoaded());
  // Index order; gOrphan (6) is missing from the group file and never listed.
  EXPECT_EQ(f.doc.GetShownGlobals(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(f.doc.GetNumofGroup(), 4);
  EXPECT_EQ(f.doc.GetGroupName(2), "battle");
  EXPECT_EQ(f.doc.GetGroupName(3), "misc");
  for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(f.doc.GetGroupShown(g), 1);
  // Widths stored by Open: "string" is the longest type text, "gOrphan" the longest name.
  EXPECT_EQ(f.doc.GetStoredGlobalTypeWidth(), 6);
  EXPECT_EQ(f.doc.GetStoredGlobalNameWidth(), 7);
}

TEST(VarDocument, GroupFlagsRemoveExactlyTheirGlobalsAndSurviveTheNextOpen) {
  FakeDocument f(kHeap);
  WriteStandardGroups(f);
  ASSERT_TRUE(f.Open());
  f.doc.SetGroupShown(2, 0);  // battle
  f.doc.SetFilter(nullptr);
  EXPECT_EQ(f.doc.GetShownGlobals(), (std::vector<int32_t>{1, 3, 4, 5}));
  // A second Open keeps the flag (and does not read the file again: it may be gone).
  f.WriteGroups({});
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.doc.GetGroupShown(2), 0);
  EXPECT_EQ(f.doc.GetShownGlobals(), (std::vector<int32_t>{1, 3, 4, 5}));
}

TEST(VarDocument, FilterTriesOnlyCharacterStarts) {
  struct Case {
    std::string filter;
    std::vector<int32_t> shown;
  } cases[] = {
      // xAB matches; 0x82 'A' 'B' does not (offset 1 is inside a character); 0x82 'A' 'A' 'B'
      // does at offset 2. Byte-wise name order: "gHp" < "gName" < "gScore" < "xAB" < 0x82....
      {"AB", {3, 5}},
      {"g", {2, 1, 0}},
      {"\x82", {5, 4}},  // 0x82 "AA" sorts before 0x82 "AB"
      {"xABC", {}},
      {"gOrphan", {}},  // found in the names, but not in the group file
      {"", {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    FakeDocument f(kHeap);
    WriteStandardGroups(f);
    ASSERT_TRUE(f.Open());
    f.doc.SetFilter(c.filter.c_str());
    EXPECT_EQ(f.doc.GetShownGlobals(), c.shown) << c.filter;
    EXPECT_EQ(f.doc.GetFilter(), c.filter);
  }
}

TEST(VarDocument, OpenIgnoresTheFilterAndANullTextReappliesIt) {
  FakeDocument f(kHeap);
  WriteStandardGroups(f);
  ASSERT_TRUE(f.Open());
  f.doc.SetFilter("g");
  ASSERT_EQ(f.doc.GetShownGlobals(), (std::vector<int32_t>{2, 1, 0}));
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.doc.GetShownGlobals(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  f.doc.SetFilter(nullptr);
  EXPECT_EQ(f.doc.GetShownGlobals(), (std::vector<int32_t>{2, 1, 0}));
  f.doc.SetFilter("");
  EXPECT_EQ(f.doc.GetShownGlobals(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(VarDocument, FunctionStackRows) {
  struct Case {
    const char* stack;
    std::vector<std::string> names;
  } cases[] = {
      {"funcstack -1", {}},
      {"funcstack -1 2", {"main"}},
      {"funcstack -1 2 3", {"main", "Foo::Run"}},
      {"funcstack", {}},
  };
  for (const Case& c : cases) {
    FakeDocument f(std::string(kHeap) + c.stack + "\n");
    ASSERT_EQ(f.doc.GetFuncStackRowCount(), int32_t(c.names.size())) << c.stack;
    for (size_t r = 0; r < c.names.size(); ++r) {
      std::string name;
      ASSERT_TRUE(f.doc.GetFuncStackName(int32_t(r), name)) << c.stack;
      EXPECT_EQ(name, c.names[r]);
    }
    std::string untouched = "x";
    EXPECT_FALSE(f.doc.GetFuncStackName(int32_t(c.names.size()), untouched));
    EXPECT_FALSE(f.doc.GetFuncStackName(-1, untouched));
    EXPECT_EQ(untouched, "x");
  }
  FakeDocument f{std::string(kHeap)};
  EXPECT_EQ(f.doc.GetFuncStackPage(0), 2);
  EXPECT_EQ(f.doc.GetFuncStackPage(1), 3);
  EXPECT_EQ(f.doc.GetFuncStackNameWidth(2), 8);
}

TEST(VarDocument, CurrentFunctionGlobalsAndLocals) {
  FakeDocument f(kHeap);
  std::string name;
  ASSERT_TRUE(f.doc.GetCurrentFunctionName(name));
  EXPECT_EQ(name, "Foo@Run");  // raw, no display conversion
  ASSERT_TRUE(f.doc.GetLocalName(0, name));
  EXPECT_EQ(name, "self");
  EXPECT_FALSE(f.doc.GetLocalName(1, name));
  int32_t value = 0;
  ASSERT_TRUE(f.doc.GetLocalValue(0, value));
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(f.doc.GetLocalValue(1, value));
  ASSERT_TRUE(f.doc.GetGlobalValue(2, value));
  EXPECT_EQ(value, 7);
  ASSERT_TRUE(f.doc.GetGlobalName(5, name));
  EXPECT_EQ(name, kDbcsAAB);
  EXPECT_FALSE(f.doc.GetGlobalName(7, name));
  EXPECT_EQ(f.doc.GetFunctionVarCount(2), 2);
  EXPECT_EQ(f.doc.GetFunctionVarCount(4), -1);  // a struct page has no function
  int32_t type = 0;
  EXPECT_TRUE(f.doc.GetFunctionVarType(2, 1, type));
  EXPECT_EQ(type, 11);
  EXPECT_TRUE(f.doc.GetFunctionVarType(2, 2, type));
  EXPECT_EQ(type, -1);
  EXPECT_EQ(f.doc.GetMemberCount(4), 1);
  EXPECT_EQ(f.doc.GetMemberCount(2), 0);
  EXPECT_TRUE(f.doc.GetMemberType(4, 5, type));
  EXPECT_EQ(type, -1);
  ASSERT_TRUE(f.doc.GetMemberName(4, 0, name));
  EXPECT_EQ(name, "x");
  EXPECT_FALSE(f.doc.GetMemberName(4, 1, name));
}

TEST(VarDocument, SlotBoundsAndCounts) {
  FakeDocument f(R"(
page 0 global bytes=10 : 11 22
page 1 delegate : 1 2 3 4 5 6 7 8
page 2 array type=14 nomem
page 3 struct bytes=0
)");
  struct Case {
    int32_t page, slot;
    bool ok;
    int32_t value;
  } cases[] = {
      {0, 0, true, 11},  {0, 1, true, 22}, {0, 2, false, 0},  // 10 bytes: 2 slots
      {0, -1, false, 0}, {1, 7, true, 8},  {1, 8, false, 0},  {2, 0, false, 0},
      {3, 0, false, 0},  {9, 0, false, 0}, {-1, 0, false, 0},
  };
  for (const Case& c : cases) {
    int32_t value = -99;
    EXPECT_EQ(f.doc.GetPageValue(c.page, c.slot, value), c.ok) << c.page << " " << c.slot;
    EXPECT_EQ(value, c.ok ? c.value : -99);
  }
  EXPECT_EQ(f.doc.GetSlotCount(0), 2);
  EXPECT_EQ(f.doc.GetSlotCount(1), 8);
  EXPECT_EQ(f.doc.GetSlotCount(2), 0);
  EXPECT_EQ(f.doc.GetDelegateCount(1), 2);  // 8 slots: two whole entries
  EXPECT_EQ(f.doc.GetDelegateCount(2), 0);
  int32_t object = 0;
  ASSERT_TRUE(f.doc.GetDelegateObject(1, 1, object));
  EXPECT_EQ(object, 4);
  EXPECT_FALSE(f.doc.GetDelegateObject(1, 3, object));
  EXPECT_FALSE(f.doc.GetDelegateObject(1, 0x40000000, object));  // 3 x index past int
  EXPECT_EQ(f.doc.GetTotalPageMemory(), 10 + 32);
  CVarDocument detached;
  EXPECT_EQ(detached.GetTotalPageMemory(), 0);
}

// A block that reports a size near 2 GB without holding it.
class HugeBlock : public IMemory {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  bool Alloc(int32_t) override { return false; }
  bool Resize(int32_t) override { return false; }
  uint8_t* Clear() override { return nullptr; }
  uint32_t GetSize() override { return 0x7FFFFFF0u; }
  uint8_t* GetData() override { return nullptr; }
};

class HugeHeap : public testsupport::FakeVMHeap {
 public:
  IMemory* GetPageMemory(int32_t page) override {
    return GetPageKind(page) == 4 ? &block : testsupport::FakeVMHeap::GetPageMemory(page);
  }
  HugeBlock block;
};

TEST(VarDocument, TotalPageMemoryStopsAtTheLargestIntInsteadOfWrapping) {
  HugeHeap heap;
  std::string error;
  ASSERT_TRUE(heap.Parse("page 0 global : 1\npage 1 struct\npage 2 struct\n", error)) << error;
  CVarDocument doc;
  doc.Attach(&heap, &heap, &heap);
  EXPECT_EQ(doc.GetTotalPageMemory(), INT32_MAX);
  // The block without data: its slots cannot be read, whatever its size says.
  int32_t value = 0;
  EXPECT_FALSE(doc.GetPageValue(1, 0, value));
  EXPECT_EQ(doc.GetSlotCount(1), 0x7FFFFFF0 / 4);
}

TEST(VarDocument, ArrayElementTypes) {
  struct Case {
    int32_t type, rank_minus_one;
    bool ok;
    int32_t element;
  } cases[] = {
      {14, 0, true, 10}, {22, 0, true, 10}, {15, 0, true, 11},  {23, 0, true, 11},
      {16, 0, true, 12}, {24, 0, true, 12}, {17, 0, true, 13},  {25, 0, true, 13},
      {50, 0, true, 47}, {52, 0, true, 47}, {66, 0, false, 66}, {10, 0, false, 10},
      {14, 1, true, 14},  // rank 2: the elements are arrays of the same type
      {17, 2, true, 17},
  };
  for (const Case& c : cases) {
    FakeDocument f("page 0 array type=" + std::to_string(c.type) +
                   " rank=" + std::to_string(c.rank_minus_one) + " : 1\n");
    int32_t element = 0;
    EXPECT_EQ(f.doc.GetArrayElementType(0, element), c.ok) << c.type << "/" << c.rank_minus_one;
    EXPECT_EQ(element, c.element) << c.type << "/" << c.rank_minus_one;
  }
}

TEST(VarDocument, GroupNamesOutsideTheListGiveTheRootGroup) {
  FakeDocument f(kHeap);
  WriteStandardGroups(f);
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.doc.GetGroupName(-1), ENGINE_TEXT("ルート"));
  EXPECT_EQ(f.doc.GetGroupName(f.doc.GetNumofGroup()), ENGINE_TEXT("ルート"));
  EXPECT_EQ(f.doc.GetGroupName(0), "System");
  EXPECT_EQ(f.doc.GetGroupShown(-1), 0);
  f.doc.SetGroupShown(99, 0);  // ignored
}

}  // namespace
}  // namespace xvvariable
