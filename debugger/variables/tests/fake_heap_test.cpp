// The fake VM heap's description reader, which every document test stands on: each statement,
// the slot forms, and a bad line named by its number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/fake_vm_heap.h"

namespace testsupport {
namespace {

// Parses small text descriptions and reads the result back through the heap's getters, which fixes
// the answers for absent things along with the parsed values. The accepted and the refused limits
// are tested as neighbours: 2097151 pages are read and 2097152 are refused. Bad input must make
// Parse return false and give the exact message, so the wording of the errors is part of what
// these tests hold.
TEST(FakeVMHeap, ReadsEveryStatement) {
  FakeVMHeap heap;
  std::string error;
  ASSERT_TRUE(heap.Parse(R"(
# a comment
global g\x82\x40 10   # a trailing comment
global - 12
struct 3 Point
member 3 x 10
function 2 main
var 2 i 11
page 0 global ref=4 : -1 0x10 f1.5
page 2 string text="a b\"c"
page 3 array type=14 rank=1 astruct=3 nomem
page 4 struct struct=3 bytes=6 : 7
page 5 local fn=2 obj=4 : 1
pages 9
funcstack -1 5
structstack 4
)",
                         error))
      << error;
  ASSERT_EQ(heap.GetGlobalCount(), 2);
  EXPECT_STREQ(heap.GetGlobalName(0), "g\x82\x40");
  // A name given as "-" reads back as a null pointer, yet the global still counts and keeps its
  // type 12.
  EXPECT_EQ(heap.GetGlobalName(1), nullptr);
  EXPECT_EQ(heap.GetGlobalType(1), 12);
  EXPECT_STREQ(heap.GetStructName(3), "Point");
  EXPECT_EQ(heap.GetStructMemberCount(3), 1);
  EXPECT_EQ(heap.GetStructMemberCount(2), 0);
  EXPECT_EQ(heap.GetFunctionVariableCount(2), 1);
  // Function 3 is not described and answers -1, while the undescribed struct 2 above answers 0
  // members.
  EXPECT_EQ(heap.GetFunctionVariableCount(3), -1);
  // The count comes from "pages 9": the last described page is 5, so entries 6 to 8 exist but are
  // empty.
  EXPECT_EQ(heap.GetPageCount(), 9);
  EXPECT_EQ(heap.GetPageRefCount(0), 4);
  EXPECT_EQ(heap.GetPageRefCount(1), -1);
  IMemory* global = heap.GetPageMemory(0);
  ASSERT_NE(global, nullptr);
  ASSERT_EQ(global->GetSize(), 12u);
  int32_t slots[3];
  std::memcpy(slots, global->GetData(), 12);
  EXPECT_EQ(slots[0], -1);
  EXPECT_EQ(slots[1], 16);
  // The f prefix stores the bits of a 32-bit float: 1.0 is 0x3F800000, and the half adds 0x400000.
  EXPECT_EQ(slots[2], 0x3FC00000);
  ASSERT_NE(heap.GetPageMemory(2), nullptr);
  // The block is 6 bytes for 5 characters, because the terminating NUL is stored with the text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(heap.GetPageMemory(2)->GetData()),
                        heap.GetPageMemory(2)->GetSize()),
            std::string("a b\"c", 6));
  EXPECT_EQ(heap.GetPageMemory(3), nullptr);
  EXPECT_EQ(heap.GetArraySubRank(3), 1);
  EXPECT_EQ(heap.GetArrayStructType(3), 3);
  EXPECT_EQ(heap.GetArrayType(4), -1);
  // An explicit bytes=6 sets the size, although the single slot given fills only 4 bytes.
  EXPECT_EQ(heap.GetPageMemory(4)->GetSize(), 6u);
  EXPECT_EQ(heap.GetPageStructNumber(4), 3);
  EXPECT_EQ(heap.GetPageStructNumber(5), -1);
  EXPECT_EQ(heap.GetPageOwnerIndex(5), 2);
  EXPECT_EQ(heap.GetThisPage(5), 4);
  EXPECT_EQ(heap.GetGlobalPageNumber(), 0);
  EXPECT_EQ(heap.GetCurrentLocalPage(), 5);
  // Index 1 is the -1 listed before the current page 5.
  EXPECT_EQ(heap.GetLocalPageAt(1), -1);
  EXPECT_EQ(heap.GetCurrentStructPage(), 4);
  // Page 8 is an empty entry and page 9 lies past the table; both answer -1.
  EXPECT_EQ(heap.GetPageKind(8), -1);
  EXPECT_EQ(heap.GetPageKind(9), -1);
}

TEST(FakeVMHeap, SizesUpToTheBoundsAreRead) {
  FakeVMHeap heap;
  std::string error;
  ASSERT_TRUE(heap.Parse("page 0 global bytes=16777216\npages 2097151\n", error)) << error;
  EXPECT_EQ(heap.GetPageCount(), 2097151);
  ASSERT_NE(heap.GetPageMemory(0), nullptr);
  EXPECT_EQ(heap.GetPageMemory(0)->GetSize(), 16777216u);
}

TEST(FakeVMHeap, BadLinesAreNamed) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"glob x 10", "line 1: cannot read glob"},
      {"\npage 0 heap", "line 2: cannot read page"},
      {"page 0 struct : 1 x", "line 1: bad slot x"},
      {"page 0 struct colour=3", "line 1: unknown page field colour"},
      {"page 0 string text=abc", "line 1: text needs quotes"},
      {"funcstack -1 top", "line 1: bad stack entry top"},
      // The probe reads descriptions from its command line: what one line can make the reader
      // allocate is bounded.
      {"page 2097152 struct", "line 1: cannot read page"},
      {"pages 2097152", "line 1: cannot read pages"},
      {"page 0 global bytes=16777217", "line 1: block size out of range bytes=16777217"},
      {"page 0 global bytes=-1", "line 1: block size out of range bytes=-1"},
  };
  for (const Case& c : cases) {
    FakeVMHeap heap;
    std::string error;
    EXPECT_FALSE(heap.Parse(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace testsupport
