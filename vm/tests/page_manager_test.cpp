// The page manager: numbers, counts, the cache, serials, local pages and arguments, the release
// and drop cascades (including a chain far deeper than the native stack allows to recurse),
// rejected page numbers, and the typed value holder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/notice_capture.h"
#include "vm/memory_file.h"
#include "vm/page.h"
#include "vm/tests/page_test_host.h"

namespace brelvm {
namespace {

using testing::FakePageHost;
using testing::Function;
using testing::LivePageCount;
using testing::Struct;
using testing::Var;

// Exercises the page manager, and the values that carry pages to and from native code, over a fake
// host that supplies type tables and records calls. A test fills the host's globals, functions and
// structs, builds pages from them, then checks counts, free numbers and live pages after a release
// or drop. Slots of string, array or struct type hold the numbers of further pages, so giving up
// one page leads into others, and the number handed out next reveals the order of freeing. Where
// destructor calls are counted, host.calls is cleared after the set-up so that only the step under
// test is seen.
int32_t NewString(CPageManager& pages, const char* text = "") {
  int32_t n = -1;
  EXPECT_TRUE(pages.CreateStringPage(text, n));
  return n;
}

TEST(PageManager, NumbersAreReusedLastFreedFirst) {
  FakePageHost host;
  CPageManager pages(&host);
  EXPECT_EQ(NewString(pages), 0);
  ASSERT_TRUE(pages.ReleasePage(0));
  EXPECT_EQ(pages.GetPage(0), nullptr);
  EXPECT_EQ(NewString(pages), 0);
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(NewString(pages), i);
  ASSERT_TRUE(pages.ReleasePage(3));
  ASSERT_TRUE(pages.ReleasePage(5));
  // Free numbers work as a stack: 3 was freed before 5, so 5 comes back first, then 3, and only
  // then does the table grow to number 6.
  EXPECT_EQ(NewString(pages), 5);
  EXPECT_EQ(NewString(pages), 3);
  EXPECT_EQ(NewString(pages), 6);
  EXPECT_EQ(pages.GetPageCount(), 7);
}

TEST(PageManager, CountedPageSurvivesUntilLastRelease) {
  FakePageHost host;
  CPageManager pages(&host);
  const int32_t n = NewString(pages, "kept");
  ASSERT_TRUE(pages.AddRef(n));
  ASSERT_TRUE(pages.ReleasePage(n));
  ASSERT_NE(pages.GetPage(n), nullptr);
  // The new page starts at 1, AddRef makes it 2, and the first release takes it back to 1 with the
  // text untouched.
  EXPECT_EQ(pages.GetPage(n)->refCount, 1);
  EXPECT_TRUE(pages.GetPage(n)->EqualsText("kept"));
  ASSERT_TRUE(pages.ReleasePage(n));
  EXPECT_EQ(pages.GetPage(n), nullptr);
  // The number no longer has a page, so one release too many fails instead of freeing the number
  // twice.
  EXPECT_FALSE(pages.ReleasePage(n));
  EXPECT_EQ(NewString(pages), n);
}

TEST(PageManager, CacheKeepsAtMost32SpareObjectsNewestFirst) {
  FakePageHost host;
  CPageManager pages(&host);
  std::vector<int32_t> numbers;
  for (int i = 0; i < 40; ++i) numbers.push_back(NewString(pages));
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(pages.ReleasePage(numbers[size_t(i)]));
  EXPECT_EQ(pages.GetCachedPageCount(), 31u);
  // Taken now because GetPage returns null once the page is released. This object becomes the 32nd
  // spare; the eight released after it find the cache full, so it stays the newest.
  const CPage* last_cached = pages.GetPage(numbers[31]);
  ASSERT_TRUE(pages.ReleasePage(numbers[31]));
  EXPECT_EQ(pages.GetCachedPageCount(), 32u);
  for (int i = 32; i < 40; ++i) ASSERT_TRUE(pages.ReleasePage(numbers[size_t(i)]));
  EXPECT_EQ(pages.GetCachedPageCount(), 32u);
  // The newest spare object is handed out first, re-initialised.
  int32_t n = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayInt, -1, n));
  const CPage* reused = pages.GetPage(n);
  // Spare objects and free numbers are kept apart: this object was number 31, but the number it
  // gets now is the last one freed, 39.
  EXPECT_EQ(reused, last_cached);
  EXPECT_EQ(reused->kind, kPageArray);
  EXPECT_EQ(reused->refCount, 1);
  EXPECT_EQ(reused->data.GetSize(), 0u);
  EXPECT_FALSE(reused->allocated);
  EXPECT_EQ(pages.GetCachedPageCount(), 31u);
}

TEST(PageManager, SerialsWrapToOneAtTenMillion) {
  FakePageHost host;
  CPageManager pages(&host);
  EXPECT_EQ(pages.GetPage(NewString(pages))->serial, 1u);
  // The counter holds the serial the next page receives, so 9999999 is still given out; the page
  // after it gets 1, and neither 10000000 nor 0 appears.
  pages.SetSerialCounter(9999999);
  EXPECT_EQ(pages.GetPage(NewString(pages))->serial, 9999999u);
  EXPECT_EQ(pages.GetPage(NewString(pages))->serial, 1u);
  EXPECT_EQ(pages.GetPage(NewString(pages))->serial, 2u);
}

TEST(PageManager, ReleasingLocalPageFreesStringArrayAndElementStrings) {
  FakePageHost host;
  host.functions.push_back(Function({Var(kTypeString), Var(kTypeArrayString), Var(kTypeInt)}));
  CPageManager pages(&host);
  int32_t local = -1;
  ASSERT_TRUE(pages.CreateLocalPage(0, local, 42));
  CPage* page = pages.GetPage(local);
  EXPECT_EQ(page->kind, kPageLocal);
  EXPECT_EQ(page->ownerIndex, 0);
  EXPECT_EQ(page->thisPage, 42);
  // plain starts at 7 so that reading 0 from the int slot proves that GetSlot wrote it.
  uint32_t text = 0, array = 0, plain = 7;
  ASSERT_TRUE(page->GetSlot(0, text));
  ASSERT_TRUE(page->GetSlot(1, array));
  ASSERT_TRUE(page->GetSlot(2, plain));
  EXPECT_EQ(plain, 0u);
  // Growing a string array makes a string page for each new element, whose number is read from the
  // slot below.
  ASSERT_TRUE(pages.ResizeArray(int32_t(array), 3));
  std::vector<int32_t> elements;
  for (int32_t i = 0; i < 3; ++i) {
    uint32_t e = 0;
    ASSERT_TRUE(pages.GetSlotOfPage(int32_t(array), i, e));
    elements.push_back(int32_t(e));
  }
  // The local page, its string, its array and the three element strings make 6.
  EXPECT_EQ(LivePageCount(pages), 6);
  ASSERT_TRUE(pages.ReleasePage(local));
  EXPECT_EQ(LivePageCount(pages), 0);
  // Freed after what they held: the local page's number comes back first.
  EXPECT_EQ(NewString(pages), local);
}

TEST(PageManager, StoreArgumentsTakesValuesLastArgumentFirst) {
  FakePageHost host;
  host.functions.push_back(Function({Var(kTypeInt), Var(kTypeInt), Var(kTypeInt)}));
  CPageManager pages(&host);
  int32_t local = -1;
  ASSERT_TRUE(pages.CreateLocalPage(0, local));
  const uint32_t values[] = {111, 222, 333};  // a, b, c
  ASSERT_TRUE(pages.GetPage(local)->StoreArguments(values, 3));
  uint32_t slot = 0;
  // values[0] goes to the last slot and values[2] to the first, so slot 0 holds 333 and slot 2
  // holds 111.
  ASSERT_TRUE(pages.GetSlotOfPage(local, 0, slot));
  EXPECT_EQ(slot, 333u);
  ASSERT_TRUE(pages.GetSlotOfPage(local, 1, slot));
  EXPECT_EQ(slot, 222u);
  ASSERT_TRUE(pages.GetSlotOfPage(local, 2, slot));
  EXPECT_EQ(slot, 111u);
  // Four values do not fit a function with three variable slots.
  EXPECT_FALSE(pages.GetPage(local)->StoreArguments(values, 4));
}

TEST(PageManager, StoreArgumentsTakesOverStringAndCountsReferencePair) {
  FakePageHost host;
  host.globals = {Var(kTypeInt), Var(kTypeInt)};
  // f(string s, ref int r): the reference pair takes two slots, its second listed as void.
  host.functions.push_back(Function({Var(kTypeString), Var(kTypeRefInt), Var(kTypeVoid)}));
  CPageManager pages(&host);
  int32_t global = -1;
  ASSERT_TRUE(pages.CreateGlobalPage(global));
  int32_t local = -1;
  ASSERT_TRUE(pages.CreateLocalPage(0, local));
  // A new local page already has a string page in its string slot; its number is noted here
  // because storing the argument overwrites it.
  uint32_t initial_text = 0;
  ASSERT_TRUE(pages.GetSlotOfPage(local, 0, initial_text));
  const int32_t argument = NewString(pages, "arg");
  // Arguments (argument, global, 1), given last first.
  const uint32_t values[] = {1, uint32_t(global), uint32_t(argument)};
  ASSERT_TRUE(pages.GetPage(local)->StoreArguments(values, 3));
  EXPECT_EQ(pages.GetPage(int32_t(initial_text)), nullptr);  // replaced and released
  // The reference pair adds a count to the global page, 1 to 2, and releasing the local page takes
  // it back. The string argument is taken over without an extra count, so the same release frees
  // it.
  EXPECT_EQ(pages.GetPage(global)->refCount, 2);
  uint32_t page = 0, index = 0;
  ASSERT_TRUE(pages.GetPage(local)->GetSlotPair(1, page, index));
  EXPECT_EQ(page, uint32_t(global));
  EXPECT_EQ(index, 1u);
  ASSERT_TRUE(pages.ReleasePage(local));
  EXPECT_EQ(pages.GetPage(global)->refCount, 1);
  EXPECT_EQ(pages.GetPage(argument), nullptr);
}

// A struct type with one member holding a struct page, so that pages can be chained.
struct ChainFixture {
  static constexpr int32_t kDestructor = 5;
  FakePageHost host;
  CPageManager pages{&host};

  ChainFixture() {
    // Six entries, so that function number 5 exists for the destructor.
    host.functions.resize(6);
    // The member is declared as the empty struct 1, although BuildChain later puts nodes of struct
    // 0 there. Declared as struct 0, each new node would need another node inside it, without end.
    host.structs.push_back(Struct({Var(kTypeInt), Var(kTypeStruct, 1)}, -1, kDestructor));
    host.structs.push_back(Struct({}));
  }

  // Nodes whose member holds the next node; the last node keeps its own leaf.
  std::vector<int32_t> BuildChain(int32_t length) {
    std::vector<int32_t> nodes(static_cast<size_t>(length));
    for (int32_t& n : nodes) EXPECT_TRUE(pages.CreateStructPage(0, n, true));
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
      uint32_t leaf = 0;
      // SetSlotOfPage writes the number without touching any count. The old leaf is therefore read
      // first and released by hand, or it would stay live, and the next node's creation count of 1
      // now belongs to this slot. Releasing the first node is then enough to free the whole chain.
      EXPECT_TRUE(pages.GetSlotOfPage(nodes[i], 1, leaf));
      EXPECT_TRUE(pages.SetSlotOfPage(nodes[i], 1, uint32_t(nodes[i + 1])));
      EXPECT_TRUE(pages.ReleasePage(int32_t(leaf)));
    }
    return nodes;
  }
};

TEST(PageManager, ReleaseCascadeRunsDestructorsOuterFirstAndFreesInnerFirst) {
  ChainFixture f;
  const std::vector<int32_t> nodes = f.BuildChain(3);
  f.host.calls.clear();
  ASSERT_TRUE(f.pages.ReleasePage(nodes[0]));
  ASSERT_EQ(f.host.calls.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.host.calls[i], std::make_pair(ChainFixture::kDestructor, nodes[i]));
  }
  EXPECT_EQ(LivePageCount(f.pages), 0);
  // The outer node was freed last, so its number is handed out first.
  EXPECT_EQ(NewString(f.pages), nodes[0]);
  // With nodes[1] coming second, the numbers show that freeing ran from the inside out, the
  // reverse of the destructor calls.
  EXPECT_EQ(NewString(f.pages), nodes[1]);
}

TEST(PageManager, ReleaseOfHundredThousandChainedStructsDoesNotRecurse) {
  ChainFixture f;
  constexpr int32_t kLength = 100000;
  const std::vector<int32_t> nodes = f.BuildChain(kLength);
  f.host.calls.clear();
  ASSERT_TRUE(f.pages.ReleasePage(nodes[0]));
  ASSERT_EQ(f.host.calls.size(), size_t(kLength));
  for (size_t i = 0; i < nodes.size(); ++i) {
    // ASSERT stops at the first wrong node; EXPECT could report up to 100000 failures.
    ASSERT_EQ(f.host.calls[i].second, nodes[i]) << i;
  }
  EXPECT_EQ(LivePageCount(f.pages), 0);
}

TEST(PageManager, DropOfHundredThousandChainedStructsDoesNotRecurse) {
  ChainFixture f;
  f.host.globals = {Var(kTypeStruct, 0)};
  int32_t global = -1;
  ASSERT_TRUE(f.pages.CreateGlobalPage(global));
  constexpr int32_t kLength = 100000;
  const std::vector<int32_t> nodes = f.BuildChain(kLength);
  uint32_t original = 0;
  ASSERT_TRUE(f.pages.GetSlotOfPage(global, 0, original));
  ASSERT_TRUE(f.pages.SetSlotOfPage(global, 0, uint32_t(nodes[0])));
  // The raw write replaced the global's own struct page, so it is released by hand. This must come
  // before calls is cleared, or its destructor call would be counted with the chain's.
  ASSERT_TRUE(f.pages.ReleasePage(int32_t(original)));
  f.host.calls.clear();
  ASSERT_TRUE(f.pages.DropGlobalPage());
  EXPECT_EQ(f.pages.GetGlobalPageNumber(), -1);
  ASSERT_EQ(f.host.calls.size(), size_t(kLength));
  for (size_t i = 0; i < nodes.size(); ++i) {
    ASSERT_EQ(f.host.calls[i].second, nodes[i]) << i;
    // A drop takes the count to 0 but leaves the page in the table; after a release GetPage would
    // return null here.
    ASSERT_EQ(f.pages.GetPage(nodes[i])->refCount, 0) << i;
  }
}

TEST(PageManager, PageIsNotFreedUnderItsOwnRelease) {
  ChainFixture f;
  int32_t node = -1;
  ASSERT_TRUE(f.pages.CreateStructPage(0, node, true));
  // The destructor tries to free the page being released a second time.
  bool inner_result = true;
  f.host.onCall = [&](int32_t, int32_t this_page) {
    inner_result = f.pages.ReleasePage(this_page);
    return true;
  };
  const uint32_t free_before = f.pages.GetFreeNumberCount();
  ASSERT_TRUE(f.pages.ReleasePage(node));
  EXPECT_FALSE(inner_result);
  EXPECT_EQ(f.pages.GetPage(node), nullptr);
  EXPECT_EQ(f.pages.GetFreeNumberCount(), free_before + 2);  // the node and its leaf, once each
}

TEST(PageManager, StructCycleWrittenRawFailsInsteadOfLooping) {
  ChainFixture f;
  const std::vector<int32_t> nodes = f.BuildChain(2);
  ASSERT_TRUE(f.pages.SetSlotOfPage(nodes[1], 1, uint32_t(nodes[0])));  // uncounted back link
  // The walk goes from node 0 to node 1 and meets node 0 again while its release is still under
  // way, which makes the whole call fail.
  EXPECT_FALSE(f.pages.ReleasePage(nodes[0]));
  EXPECT_NE(f.pages.GetPage(nodes[0]), nullptr);
  // The failed release also has to take its mark off the page, so busy is back at 0.
  EXPECT_EQ(f.pages.GetPage(nodes[0])->busy, 0);
}

TEST(PageManager, DropRunsDestructorOnlyForUnreferencedGlobalStruct) {
  FakePageHost host;
  // Eight entries, so that function number 7 exists for the destructor; entry 1 is filled in
  // below.
  host.functions.resize(8);
  host.structs.push_back(Struct({Var(kTypeString)}, -1, 7));
  host.globals = {Var(kTypeStruct, 0), Var(kTypeStruct, 0), Var(kTypeInt)};
  // g(ref S r)
  host.functions[1] = Function({Var(kTypeRefStruct, 0)});
  CPageManager pages(&host);
  int32_t global = -1;
  ASSERT_TRUE(pages.CreateGlobalPage(global));
  EXPECT_EQ(global, 0);
  uint32_t first = 0, second = 0;
  ASSERT_TRUE(pages.GetSlotOfPage(global, 0, first));
  ASSERT_TRUE(pages.GetSlotOfPage(global, 1, second));
  int32_t local = -1;
  ASSERT_TRUE(pages.CreateLocalPage(1, local));
  // The reference argument raises the second struct's count from 1 to 2. Dropping the globals
  // takes one from each struct, so the first reaches 0 and runs its destructor while the second
  // stays at 1.
  ASSERT_TRUE(pages.GetPage(local)->StoreArguments(&second, 1));
  EXPECT_EQ(pages.GetPage(int32_t(second))->refCount, 2);
  host.calls.clear();
  ASSERT_TRUE(pages.DropGlobalPage());
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0], std::make_pair(7, int32_t(first)));
  EXPECT_EQ(pages.GetPage(int32_t(first))->refCount, 0);
  EXPECT_EQ(pages.GetPage(int32_t(second))->refCount, 1);
  EXPECT_EQ(pages.GetGlobalPageNumber(), -1);
  // Dropped pages stay in the table; a further drop below zero is reported.
  testsupport::NoticeCapture capture;
  // The count goes from 0 to -1, which is the value the notice shows, and the call fails.
  EXPECT_FALSE(pages.DropPageReference(int32_t(first)));
  const std::vector<std::string>& notices = capture.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "ReleasePage(" + std::to_string(first) + ")で参照カウンタが【 -1 】です");
}

TEST(PageManager, DropReachesStructsInsideArraysWithoutChangingTheirCounts) {
  FakePageHost host;
  host.functions.resize(4);
  host.structs.push_back(Struct({Var(kTypeString)}, -1, 3));
  host.globals = {Var(kTypeArrayStruct, 0)};
  CPageManager pages(&host);
  int32_t global = -1;
  ASSERT_TRUE(pages.CreateGlobalPage(global));
  uint32_t array = 0;
  ASSERT_TRUE(pages.GetSlotOfPage(global, 0, array));
  // The outer array gets two inner arrays of two structs each, so the drop below makes 2 * 2 = 4
  // destructor calls.
  ASSERT_TRUE(pages.GetPage(int32_t(array))->Alloc(2, {2, 2}, true));
  host.calls.clear();
  ASSERT_TRUE(pages.DropGlobalPage());
  ASSERT_EQ(host.calls.size(), 4u);
  // Last element first at each level.
  std::vector<int32_t> expected;
  for (int32_t outer = 1; outer >= 0; --outer) {
    uint32_t inner = 0;
    // Dropped pages stay in the table, so the expected order can still be read from the arrays
    // afterwards.
    ASSERT_TRUE(pages.GetSlotOfPage(int32_t(array), outer, inner));
    EXPECT_EQ(pages.GetPage(int32_t(inner))->refCount, 1);
    for (int32_t e = 1; e >= 0; --e) {
      uint32_t element = 0;
      ASSERT_TRUE(pages.GetSlotOfPage(int32_t(inner), e, element));
      // Unlike nodes chained through struct members, whose counts go to 0 in a drop, array
      // elements keep their count of 1 although their destructors ran.
      EXPECT_EQ(pages.GetPage(int32_t(element))->refCount, 1);
      expected.push_back(int32_t(element));
    }
  }
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(host.calls[i].second, expected[i]);
}

TEST(PageManager, BadPageNumbersAreRejectedEverywhere) {
  FakePageHost host;
  host.structs.push_back(Struct({Var(kTypeInt)}));
  CPageManager pages(&host);
  const int32_t text = NewString(pages, "t");
  int32_t array = -1, object = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayInt, -1, array));
  ASSERT_TRUE(pages.CreateStructPage(0, object, false));
  // Leaves a number that lies inside the table but has no page, a different case from one past the
  // end.
  const int32_t freed = NewString(pages);
  ASSERT_TRUE(pages.ReleasePage(freed));

  using Operation = std::function<bool(int32_t)>;
  uint32_t word = 0;
  int32_t out = 0;
  // Each entry reduces one operation to a bool that depends on n, with live pages for its other
  // page arguments. GetPage and CreateStringPage return no bool, so their results are compared to
  // get one.
  const std::vector<std::pair<const char*, Operation>> operations = {
      {"GetPage", [&](int32_t n) { return pages.GetPage(n) != nullptr; }},
      {"AddRef", [&](int32_t n) { return pages.AddRef(n); }},
      {"ReleasePage", [&](int32_t n) { return pages.ReleasePage(n); }},
      {"DropPageReference", [&](int32_t n) { return pages.DropPageReference(n); }},
      {"GetSlotOfPage", [&](int32_t n) { return pages.GetSlotOfPage(n, 0, word); }},
      {"SetSlotOfPage", [&](int32_t n) { return pages.SetSlotOfPage(n, 0, 1); }},
      {"SetSlotPairOfPage", [&](int32_t n) { return pages.SetSlotPairOfPage(n, 0, 1, 2); }},
      {"SwapPageData", [&](int32_t n) { return pages.SwapPageData(n, text); }},
      {"SwapArrays", [&](int32_t n) { return pages.SwapArrays(array, n); }},
      {"AddRefReferences", [&](int32_t n) { return pages.AddRefReferences(n); }},
      {"ReleaseReferences", [&](int32_t n) { return pages.ReleaseReferences(n); }},
      {"CreateStringPage", [&](int32_t n) { return pages.CreateStringPage(n) >= 0; }},
      {"DuplicateArray", [&](int32_t n) { return pages.DuplicateArray(n, out); }},
      {"ResizeArray", [&](int32_t n) { return pages.ResizeArray(n, 2); }},
      {"CopyArrayRange to",
       [&](int32_t n) { return pages.CopyArrayRange(n, array, 0, 0, out = 1); }},
      {"CopyArrayRange from",
       [&](int32_t n) { return pages.CopyArrayRange(array, n, 0, 0, out = 1); }},
      {"FillArray", [&](int32_t n) { return pages.FillArray(n, 0, out = 1, 0); }},
      {"DuplicateStruct", [&](int32_t n) { return pages.DuplicateStruct(n, 0, out); }},
      {"AssignStruct to", [&](int32_t n) { return pages.AssignStruct(n, object); }},
      {"AssignStruct from", [&](int32_t n) { return pages.AssignStruct(object, n); }},
      {"CallStructDestructor", [&](int32_t n) { return pages.CallStructDestructor(n); }},
      {"CreateLocalPage", [&](int32_t n) { return pages.CreateLocalPage(n, out); }},
      {"CreateStructPage", [&](int32_t n) { return pages.CreateStructPage(n, out, true); }},
  };
  const int32_t table_size = pages.GetPageCount();
  // text, array and object are 0, 1 and 2 and freed is 3, so table_size is 4, the first number
  // past the end. CreateLocalPage and CreateStructPage take a function or struct number instead,
  // and these values miss those tables too: there are no functions, and struct 0 is the only
  // struct.
  for (const int32_t bad : {-1, -2, INT32_MIN, freed, table_size, table_size + 100, INT32_MAX}) {
    for (const auto& [name, operation] : operations) {
      // Counted anew for each call, so a page left behind by a failed operation is reported under
      // that operation's name.
      const int32_t live_before = LivePageCount(pages);
      EXPECT_FALSE(operation(bad)) << name << " accepted page " << bad;
      EXPECT_EQ(LivePageCount(pages), live_before) << name;
    }
  }
  // Some failed calls also named text or object as the valid partner, and must not have changed
  // their counts.
  EXPECT_EQ(pages.GetPage(text)->refCount, 1);
  EXPECT_EQ(pages.GetPage(object)->refCount, 1);
}

TEST(PageManager, SlotAccessChecksEveryIndex) {
  FakePageHost host;
  host.globals = {Var(kTypeInt), Var(kTypeInt)};
  CPageManager pages(&host);
  int32_t global = -1;
  ASSERT_TRUE(pages.CreateGlobalPage(global));
  CPage* page = pages.GetPage(global);
  uint32_t a = 0, b = 0;
  EXPECT_FALSE(page->GetSlot(2, a));
  EXPECT_FALSE(page->GetSlot(-1, a));
  EXPECT_EQ(page->GetSlotAddress(2), nullptr);
  // Slot 1 exists, but the second half of the pair would be slot 2, past the end.
  EXPECT_FALSE(page->GetSlotPair(1, a, b));
  EXPECT_EQ(page->GetSlotType(1), kTypeInt);
  EXPECT_EQ(page->GetSlotType(2), -1);
  // The pair write stores the first slot before it finds the second out of range.
  EXPECT_FALSE(pages.SetSlotPairOfPage(global, 1, 77, 88));
  ASSERT_TRUE(pages.GetSlotOfPage(global, 1, a));
  EXPECT_EQ(a, 77u);
  // Adding 1 to this index would overflow, so it has to be refused as it stands.
  EXPECT_FALSE(pages.SetSlotPairOfPage(global, INT32_MAX, 1, 2));
}

TEST(PageManager, GlobalPageWithUnknownTypeFailsAndLeavesNoPage) {
  FakePageHost host;
  // The string comes before the type that is refused, so a string page made for it ahead of the
  // failure must be given back too; the live count of 0 checks that.
  host.globals = {Var(kTypeString), Var(2)};
  CPageManager pages(&host);
  int32_t global = -1;
  EXPECT_FALSE(pages.CreateGlobalPage(global));
  EXPECT_EQ(LivePageCount(pages), 0);
  EXPECT_EQ(pages.GetGlobalPageNumber(), -1);
}

TEST(PageManager, HeapSizeRebuildAndClear) {
  FakePageHost host;
  host.functions.resize(2);
  host.structs.push_back(Struct({Var(kTypeInt)}, -1, 1));
  host.globals = {Var(kTypeInt), Var(kTypeInt), Var(kTypeInt)};
  CPageManager pages(&host);
  int32_t global = -1;
  ASSERT_TRUE(pages.CreateGlobalPage(global));
  const int32_t text = NewString(pages, "a long text first");
  ASSERT_TRUE(pages.GetPage(text)->AssignText("abc"));  // the buffer stays large
  // Three int slots take 3 * 4 = 12 bytes, and "abc" with its terminator takes 4: the size follows
  // the text in use, not the buffer.
  EXPECT_EQ(pages.GetHeapSize(), 12u + 4u);
  int32_t s = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, s, false));
  // The global page, text and s have numbers 0, 1 and 2, so these are 3, 4 and 5, and the releases
  // below open gaps at 1 and 3.
  for (int i = 0; i < 3; ++i) NewString(pages);
  ASSERT_TRUE(pages.ReleasePage(1));
  ASSERT_TRUE(pages.ReleasePage(3));
  pages.RebuildFreeList();
  EXPECT_EQ(pages.GetFreeNumberCount(), 2u);
  EXPECT_EQ(NewString(pages), 3);
  EXPECT_EQ(NewString(pages), 1);
  // s is still live and its type names function 1 as destructor, so a call made by Clear would be
  // recorded.
  host.calls.clear();
  pages.Clear();
  EXPECT_TRUE(host.calls.empty());  // no destructor runs on Clear
  EXPECT_EQ(pages.GetPageCount(), 0);
  EXPECT_EQ(pages.GetCachedPageCount(), 0u);
  EXPECT_EQ(NewString(pages), 0);
}

TEST(PageManager, SwapsKeepEachPageReadableByItsKind) {
  FakePageHost host;
  CPageManager pages(&host);
  const int32_t a = NewString(pages, "first");
  const int32_t b = NewString(pages, "second text");
  int32_t ints = -1, strings = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayInt, -1, ints));
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayString, -1, strings));
  ASSERT_TRUE(pages.SwapPageData(a, b));
  EXPECT_TRUE(pages.GetPage(a)->EqualsText("second text"));
  EXPECT_TRUE(pages.GetPage(b)->EqualsText("first"));
  // A string and an array are different kinds, so their data may not be exchanged.
  EXPECT_FALSE(pages.SwapPageData(a, ints));
  ASSERT_TRUE(pages.ResizeArray(ints, 2));
  // Both are arrays, but exchanging the data alone would leave ints to be read as string page
  // numbers. SwapArrays is allowed because the element type moves along with the data.
  EXPECT_FALSE(pages.SwapPageData(ints, strings));
  ASSERT_TRUE(pages.SwapArrays(ints, strings));
  EXPECT_EQ(pages.GetPage(strings)->arrayType, kTypeArrayInt);
  EXPECT_EQ(pages.GetPage(strings)->GetElementCount(), 2);
  EXPECT_FALSE(pages.GetPage(ints)->allocated);
}

TEST(PageManager, MemoryWrapperIsMadeOnceOverThePageBuffer) {
  FakePageHost host;
  CPageManager pages(&host);
  CPage* page = pages.GetPage(NewString(pages, "xyz"));
  IMemory* memory = page->GetMemoryWrapper();
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(page->GetMemoryWrapper(), memory);
  // Three letters and the terminator; the wrapper shares the page's buffer rather than holding a
  // copy, as the next check shows.
  EXPECT_EQ(memory->GetSize(), 4u);
  EXPECT_EQ(memory->GetData(), page->data.GetData());
}

// ---- VMValue ----

VMValue Value(int32_t type, uint32_t value, uint32_t page = 0xFFFFFFFFu, uint32_t index = 0,
              NativeTarget target = {}) {
  VMValue v;
  v.type = type;
  v.value = value;
  v.page = page;
  v.index = index;
  v.target = target;
  return v;
}

TEST(VMValue, PopFromStackTakesTheWordsOfItsType) {
  struct Case {
    int32_t type;
    bool ok;
    uint32_t value, page, index;
    uint32_t left;  // words left of [10, 20, 30]
  };
  // Words come off the end of the stack. A plain value takes 30; a reference to an int or bool
  // takes 30 as its index, then 20 as its page, leaving one word; a string or a delegate reference
  // needs just a page number, 30. Array types and the unknown type 99 take nothing.
  const Case cases[] = {
      {kTypeInt, true, 30, 0xFFFFFFFF, 0, 2},
      {kTypeBool, true, 30, 0xFFFFFFFF, 0, 2},
      {kTypeRefInt, true, 0, 20, 30, 1},
      {kTypeRefBool, true, 0, 20, 30, 1},
      {kTypeString, true, 0, 30, 0, 2},
      {kTypeRefDelegate, true, 0, 30, 0, 2},
      {kTypeVoid, true, 0, 0xFFFFFFFF, 0, 3},
      {kTypeArrayInt, false, 0, 0xFFFFFFFF, 0, 3},
      {kTypeRefArrayInt, false, 0, 0xFFFFFFFF, 0, 3},
      {99, false, 0, 0xFFFFFFFF, 0, 3},
  };
  for (const Case& c : cases) {
    memory::CFastIntVector stack;
    for (uint32_t w : {10u, 20u, 30u}) stack.PushBack(w);
    VMValue v;
    EXPECT_EQ(v.PopFromStack(c.type, stack), c.ok) << c.type;
    // A refused type leaves the holder at -1, the same as an empty one.
    EXPECT_EQ(v.type, c.ok ? c.type : -1) << c.type;
    EXPECT_EQ(v.value, c.value) << c.type;
    EXPECT_EQ(v.page, c.page) << c.type;
    EXPECT_EQ(v.index, c.index) << c.type;
    EXPECT_EQ(stack.GetCount(), c.left) << c.type;
  }
  memory::CFastIntVector one;
  one.PushBack(5);
  VMValue pair;
  // A pair needs two words, so the call fails before popping and the 5 stays on the stack.
  EXPECT_FALSE(pair.PopFromStack(kTypeRefInt, one));
  EXPECT_EQ(one.GetCount(), 1u);
}

TEST(VMValue, PushToAppendsValueWords) {
  std::vector<uint32_t> list;
  VMValue i = Value(kTypeInt, 5);
  VMValue r = Value(kTypeRefFloat, 0, 3, 4);
  VMValue s = Value(kTypeString, 0, 9);
  VMValue none;
  EXPECT_TRUE(i.PushTo(list));
  EXPECT_TRUE(r.PushTo(list));
  EXPECT_TRUE(s.PushTo(list));
  EXPECT_FALSE(none.PushTo(list));
  // The int gives its value 5, the float reference its page 3 and then its index 4, and the string
  // its page 9. Page before index is the order PopFromStack needs, since it takes the index off
  // first.
  EXPECT_EQ(list, (std::vector<uint32_t>{5, 3, 4, 9}));
}

TEST(VMValue, CopyBackFillsTypedNativeTargets) {
  FakePageHost host;
  host.globals = {Var(kTypeInt), Var(kTypeFloat), Var(kTypeBool)};
  CPageManager pages(&host);
  int32_t global = -1;
  ASSERT_TRUE(pages.CreateGlobalPage(global));
  float f = 2.5f;
  uint32_t bits;
  // Slots hold raw 32-bit words, so the float's bit pattern is copied; a conversion would turn 2.5
  // into 2.
  std::memcpy(&bits, &f, 4);
  ASSERT_TRUE(pages.SetSlotOfPage(global, 0, uint32_t(-7)));
  ASSERT_TRUE(pages.SetSlotOfPage(global, 1, bits));
  ASSERT_TRUE(pages.SetSlotOfPage(global, 2, 1));
  const int32_t text = NewString(pages, "copied");
  int32_t strings = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayString, -1, strings));
  // Only element 1 gets a text, so the empty first string checks that positions are kept.
  ASSERT_TRUE(pages.ResizeArray(strings, 2));
  uint32_t element = 0;
  ASSERT_TRUE(pages.GetSlotOfPage(strings, 1, element));
  ASSERT_TRUE(pages.GetPage(int32_t(element))->AssignText("two"));

  int32_t native_int = 0;
  float native_float = 0;
  bool native_bool = false;
  std::string native_text;
  std::vector<std::string> native_texts;
  // The first three values name a slot of the global page by page and index; the string and array
  // references stand for a whole page and leave the index at 0.
  VMValue ri = Value(kTypeRefInt, 0, uint32_t(global), 0, &native_int);
  VMValue rf = Value(kTypeRefFloat, 0, uint32_t(global), 1, &native_float);
  VMValue rb = Value(kTypeRefBool, 0, uint32_t(global), 2, &native_bool);
  VMValue rs = Value(kTypeRefString, 0, uint32_t(text), 0, &native_text);
  VMValue ra = Value(kTypeRefArrayString, 0, uint32_t(strings), 0, &native_texts);
  EXPECT_TRUE(ri.CopyBack(&pages));
  EXPECT_TRUE(rf.CopyBack(&pages));
  EXPECT_TRUE(rb.CopyBack(&pages));
  EXPECT_TRUE(rs.CopyBack(&pages));
  EXPECT_TRUE(ra.CopyBack(&pages));
  EXPECT_EQ(native_int, -7);
  EXPECT_EQ(native_float, 2.5f);
  EXPECT_TRUE(native_bool);
  EXPECT_EQ(native_text, "copied");
  EXPECT_EQ(native_texts, (std::vector<std::string>{"", "two"}));
  // A target of the wrong kind is refused, and nothing is written without a manager.
  VMValue wrong = Value(kTypeRefInt, 0, uint32_t(global), 0, &native_float);
  EXPECT_FALSE(wrong.CopyBack(&pages));
  // The global slot still holds -7, so finding 3 afterwards shows that the call without a manager
  // succeeded but wrote nothing.
  native_int = 3;
  EXPECT_TRUE(ri.CopyBack(nullptr));
  EXPECT_EQ(native_int, 3);
  // The global page has slots 0 to 2, so index 3 is past its end and the copy must fail.
  VMValue bad = Value(kTypeRefInt, 0, uint32_t(global), 3, &native_int);
  EXPECT_FALSE(bad.CopyBack(&pages));
}

TEST(VMValue, ReleaseCopiesBackThenReleasesThePage) {
  FakePageHost host;
  CPageManager pages(&host);
  const int32_t text = NewString(pages, "result");
  std::string native;
  VMValue v = Value(kTypeRefString, 0, uint32_t(text), 0, &native);
  ASSERT_TRUE(v.Release(&pages));
  // The text has to be copied before the release, because the page had a count of 1 and is gone
  // afterwards.
  EXPECT_EQ(native, "result");
  EXPECT_EQ(pages.GetPage(text), nullptr);
  EXPECT_EQ(v.type, -1);
  const int32_t other = NewString(pages, "x");
  VMValue result = Value(kTypeString, 0, uint32_t(other));
  // The value carries the page's only count, so giving it up frees the page.
  ASSERT_TRUE(result.ReleaseValue(&pages));
  EXPECT_EQ(pages.GetPage(other), nullptr);
  VMValue array = Value(kTypeRefArrayInt, 0, 0);
  EXPECT_TRUE(array.ReleaseValue(&pages));  // not a type whose result page is released
  // The holder is emptied even though no page was released.
  EXPECT_EQ(array.type, -1);
}

}  // namespace
}  // namespace brelvm
