// Array pages: allocation of one and more dimensions, sizes that must not wrap, resizing with
// element pages, deep copies, range copies and fills.
#include <gtest/gtest.h>

#include <vector>

#include "vm/page.h"
#include "vm/tests/page_test_host.h"

namespace brelvm {
namespace {

using testing::FakePageHost;
using testing::LivePageCount;
using testing::Struct;
using testing::Var;

class PageArrays : public ::testing::Test {
 protected:
  // The new page has a type but no elements until Alloc or ResizeArray runs. A struct_type of -1
  // is passed when the elements are not structs.
  int32_t NewArray(int32_t type, int32_t struct_type = -1) {
    int32_t n = -1;
    EXPECT_TRUE(pages.CreateArrayPage(type, struct_type, n));
    return n;
  }
  // Resizing an array that is not allocated yet gives it one dimension. An empty list would leave
  // it unallocated, because a resize to 0 does nothing at that stage.
  int32_t NewIntArray(const std::vector<uint32_t>& values) {
    const int32_t n = NewArray(kTypeArrayInt);
    EXPECT_TRUE(pages.ResizeArray(n, int32_t(values.size())));
    for (size_t i = 0; i < values.size(); ++i) pages.SetSlotOfPage(n, int32_t(i), values[i]);
    return n;
  }
  // Returns a copy of the slots, so callers can still look up the old page numbers after a resize
  // has released them. The page must exist, as it is not checked here.
  std::vector<uint32_t> Words(int32_t n) {
    const CPage* page = pages.GetPage(n);
    return std::vector<uint32_t>(page->Slots(), page->Slots() + page->GetElementCount());
  }
  uint32_t Element(int32_t n, int32_t i) {
    uint32_t v = 0;
    EXPECT_TRUE(pages.GetSlotOfPage(n, i, v));
    return v;
  }

  // Must stay above pages, which receives its address: members are constructed in this order and
  // destroyed in reverse, so the host outlives the manager.
  FakePageHost host;
  CPageManager pages{&host};
};

TEST_F(PageArrays, TwoByThreeIntArray) {
  const int32_t n = NewArray(kTypeArrayInt);
  CPage* outer = pages.GetPage(n);
  // Lengths are listed innermost first: {3, 2} means two outer elements, each an array of three
  // ints.
  ASSERT_TRUE(outer->Alloc(2, {3, 2}, false));
  EXPECT_TRUE(outer->allocated);
  // subRank is the number of dimensions below this page, so the outer page has 1 and the inner
  // ones 0. While it is above 0, the elements are arrays and the element type is the array type
  // itself.
  EXPECT_EQ(outer->subRank, 1);
  EXPECT_EQ(outer->rank, 2);
  EXPECT_EQ(outer->GetElementCount(), 2);
  EXPECT_EQ(outer->GetElementType(), kTypeArrayInt);
  for (int32_t i = 0; i < 2; ++i) {
    const CPage* inner = pages.GetPage(int32_t(Element(n, i)));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->kind, kPageArray);
    EXPECT_EQ(inner->subRank, 0);
    EXPECT_EQ(inner->GetElementType(), kTypeInt);
    EXPECT_EQ(Words(int32_t(Element(n, i))), (std::vector<uint32_t>{0, 0, 0}));
  }
  int32_t length = -1;
  // GetLength counts dimensions from 1, starting at the outermost, so 1 gives 2 and 2 gives 3.
  // That is the reverse of the order used by Alloc and GetDimensions.
  ASSERT_TRUE(outer->GetLength(1, length));
  EXPECT_EQ(length, 2);
  ASSERT_TRUE(outer->GetLength(2, length));
  EXPECT_EQ(length, 3);
  EXPECT_FALSE(outer->GetLength(0, length));
  EXPECT_FALSE(outer->GetLength(3, length));
  std::vector<int32_t> lengths;
  ASSERT_TRUE(outer->GetDimensions(lengths));
  EXPECT_EQ(lengths, (std::vector<int32_t>{3, 2}));
  EXPECT_FALSE(outer->Alloc(1, {4}, false));  // already allocated
  // Releasing the outer page must also release both inner pages, otherwise the count would stay at
  // 2.
  ASSERT_TRUE(pages.ReleasePage(n));
  EXPECT_EQ(LivePageCount(pages), 0);
}

TEST_F(PageArrays, OuterLengthZeroLeavesArrayUnallocated) {
  const int32_t n = NewArray(kTypeArrayString);
  CPage* page = pages.GetPage(n);
  // The last length is the outer one, so {3, 0} asks for no outer elements. No inner page is made,
  // but the call succeeds and the number of dimensions is still recorded.
  ASSERT_TRUE(page->Alloc(2, {3, 0}, true));
  EXPECT_FALSE(page->allocated);
  EXPECT_EQ(page->subRank, 1);
  EXPECT_EQ(page->GetElementCount(), 0);
  EXPECT_EQ(LivePageCount(pages), 1);
  int32_t length = -1;
  ASSERT_TRUE(page->GetLength(1, length));
  EXPECT_EQ(length, 0);
  // A further Alloc is allowed because the page never became allocated. Rank 0 gives a subRank of
  // -1, one less than the rank as before.
  ASSERT_TRUE(page->Alloc(0, {}, false));
  EXPECT_EQ(page->subRank, -1);
}

TEST_F(PageArrays, SizesThatWouldWrapFail) {
  struct Case {
    int32_t rank;
    std::vector<int32_t> lengths;
  };
  // 0x40000000 elements look harmless as a count, but at 4 bytes per slot they need 2^32 bytes,
  // which wraps to 0 in 32 bits.
  const Case cases[] = {
      {1, {INT32_MAX}},
      {1, {0x40000000}},
      {2, {65536, 65536}},      // 2^32 elements: wraps a 32-bit product to 0
      {3, {2048, 2048, 1024}},  // 2^32 again, over three levels
      {2, {1}},                 // fewer lengths than dimensions
      {-1, {1}},
      {CPage::kMaxRank + 1, std::vector<int32_t>(CPage::kMaxRank + 1, 1)},
  };
  for (const Case& c : cases) {
    const int32_t n = NewArray(kTypeArrayInt);
    // Counted after the page itself is created, so equality afterwards shows that a refused Alloc
    // left no inner pages behind.
    const int32_t live = LivePageCount(pages);
    EXPECT_FALSE(pages.GetPage(n)->Alloc(c.rank, c.lengths, false)) << c.rank;
    EXPECT_FALSE(pages.GetPage(n)->allocated);
    EXPECT_EQ(LivePageCount(pages), live);
  }
  const int32_t n = NewIntArray({1});
  // A resize that is refused for its size keeps the old content, unlike a negative length, which
  // frees it.
  EXPECT_FALSE(pages.ResizeArray(n, INT32_MAX));
  EXPECT_EQ(Words(n), (std::vector<uint32_t>{1}));
}

TEST_F(PageArrays, ResizeOfStringsReleasesAndCreatesElementPages) {
  const int32_t n = NewArray(kTypeArrayString);
  ASSERT_TRUE(pages.ResizeArray(n, 3));
  // Taken before shrinking, since the numbers of the released pages can no longer be read from the
  // array afterwards.
  const std::vector<uint32_t> first = Words(n);
  for (uint32_t e : first) ASSERT_TRUE(pages.GetPage(int32_t(e))->EqualsText(""));
  ASSERT_TRUE(pages.GetPage(int32_t(first[0]))->AssignText("kept"));
  ASSERT_TRUE(pages.ResizeArray(n, 1));
  EXPECT_EQ(Words(n), (std::vector<uint32_t>{first[0]}));
  // Checked before the array grows again, because new element pages could take over the released
  // numbers.
  EXPECT_EQ(pages.GetPage(int32_t(first[1])), nullptr);
  EXPECT_EQ(pages.GetPage(int32_t(first[2])), nullptr);
  ASSERT_TRUE(pages.ResizeArray(n, 3));
  const std::vector<uint32_t> grown = Words(n);
  ASSERT_EQ(grown.size(), 3u);
  EXPECT_TRUE(pages.GetPage(int32_t(grown[0]))->EqualsText("kept"));
  EXPECT_TRUE(pages.GetPage(int32_t(grown[1]))->EqualsText(""));
  EXPECT_TRUE(pages.GetPage(int32_t(grown[2]))->EqualsText(""));
  // The array page plus three strings. A higher count would mean that shrinking or growing had
  // leaked an element page.
  EXPECT_EQ(LivePageCount(pages), 4);
}

TEST_F(PageArrays, ResizeToZeroOrBelowFreesTheElements) {
  struct Case {
    int32_t length;
    bool ok;
  };
  for (const Case c : {Case{0, true}, Case{-1, false}}) {
    const int32_t n = NewArray(kTypeArrayString);
    // On an array without elements even -1 succeeds, as there is nothing to free.
    EXPECT_TRUE(pages.ResizeArray(n, c.length));  // not allocated yet: nothing happens
    EXPECT_FALSE(pages.GetPage(n)->allocated);
    ASSERT_TRUE(pages.ResizeArray(n, 2));
    // Once allocated, -1 reports failure but still frees the elements, so both lengths end in the
    // same unallocated state.
    EXPECT_EQ(pages.ResizeArray(n, c.length), c.ok);
    EXPECT_FALSE(pages.GetPage(n)->allocated);
    EXPECT_EQ(pages.GetPage(n)->GetElementCount(), 0);
    ASSERT_TRUE(pages.ReleasePage(n));
  }
  EXPECT_EQ(LivePageCount(pages), 0);
}

TEST_F(PageArrays, StructElementsAreConstructedAndDestructed) {
  // Makes function numbers 2 and 3 valid. The struct below names them as its constructor and
  // destructor, which the recorded calls confirm.
  host.functions.resize(4);
  host.structs.push_back(Struct({Var(kTypeInt)}, 2, 3));
  const int32_t n = NewArray(kTypeArrayStruct, 0);
  ASSERT_TRUE(pages.ResizeArray(n, 2));
  ASSERT_TRUE(pages.ResizeArray(n, 3));
  const std::vector<uint32_t> elements = Words(n);
  // Two calls for the first resize and one for the second: growing constructs only the added
  // element and does not touch the existing two.
  ASSERT_EQ(host.calls.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host.calls[i], std::make_pair(2, int32_t(elements[i])));
  }
  host.calls.clear();
  ASSERT_TRUE(pages.ResizeArray(n, 1));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0], std::make_pair(3, int32_t(elements[2])));  // last first
  EXPECT_EQ(host.calls[1], std::make_pair(3, int32_t(elements[1])));
}

TEST_F(PageArrays, ClearElementAndFreeSkipClearedSlots) {
  const int32_t n = NewArray(kTypeArrayString);
  ASSERT_TRUE(pages.ResizeArray(n, 3));
  const std::vector<uint32_t> elements = Words(n);
  CPage* page = pages.GetPage(n);
  // The string page is released and its slot set to 0xFFFFFFFF. Free has to skip that mark, or it
  // would try to release a page that does not exist.
  ASSERT_TRUE(page->ClearElement(1));
  EXPECT_EQ(Element(n, 1), 0xFFFFFFFFu);
  EXPECT_EQ(pages.GetPage(int32_t(elements[1])), nullptr);
  EXPECT_FALSE(page->ClearElement(3));
  EXPECT_FALSE(page->ClearElement(-1));
  ASSERT_TRUE(page->Free());
  // Only the array's own page is left; Free releases the elements, not the array page.
  EXPECT_EQ(LivePageCount(pages), 1);
  // Ints have no element pages: clearing changes nothing.
  const int32_t ints = NewIntArray({5, 6});
  ASSERT_TRUE(pages.GetPage(ints)->ClearElement(0));
  EXPECT_EQ(Words(ints), (std::vector<uint32_t>{5, 6}));
}

// Delegate elements are not owned by the array. Neither shrinking nor releasing it frees them,
// whereas string elements go in both cases.
TEST_F(PageArrays, DelegateArraysKeepTheirElementPages) {
  const int32_t n = NewArray(kTypeArrayDelegate);
  ASSERT_TRUE(pages.ResizeArray(n, 2));
  const std::vector<uint32_t> elements = Words(n);
  ASSERT_TRUE(pages.ResizeArray(n, 1));
  EXPECT_NE(pages.GetPage(int32_t(elements[1])), nullptr);
  ASSERT_TRUE(pages.ReleasePage(n));
  EXPECT_NE(pages.GetPage(int32_t(elements[0])), nullptr);
}

TEST_F(PageArrays, MultiDimensionalArraysRefuseOneDimensionalOperations) {
  const int32_t n = NewArray(kTypeArrayInt);
  ASSERT_TRUE(pages.GetPage(n)->Alloc(2, {2, 2}, false));
  const int32_t live = LivePageCount(pages);
  EXPECT_FALSE(pages.ResizeArray(n, 3));
  // Asking for the length it already has is accepted, even with two dimensions; only a real change
  // is refused.
  EXPECT_TRUE(pages.ResizeArray(n, 2));
  int32_t count = 1;
  EXPECT_FALSE(pages.FillArray(n, 0, count, 9));
  const int32_t flat = NewIntArray({1, 2});
  count = 2;
  EXPECT_FALSE(pages.CopyArrayRange(flat, n, 0, 0, count));
  EXPECT_EQ(Words(flat), (std::vector<uint32_t>{1, 2}));
  // The one extra page is flat, so the refused calls created and released nothing.
  EXPECT_EQ(LivePageCount(pages), live + 1);
}

TEST_F(PageArrays, DuplicateIsADeepCopy) {
  const int32_t n = NewArray(kTypeArrayString);
  // Three outer elements of two strings each. The text goes into the last string of the last inner
  // array, so a copy that stops early is noticed.
  ASSERT_TRUE(pages.GetPage(n)->Alloc(2, {2, 3}, false));
  const int32_t inner = int32_t(Element(n, 2));
  ASSERT_TRUE(pages.GetPage(int32_t(Element(inner, 1)))->AssignText("deep"));
  int32_t copy = -1;
  ASSERT_TRUE(pages.DuplicateArray(n, copy));
  const CPage* page = pages.GetPage(copy);
  EXPECT_EQ(page->subRank, 1);
  EXPECT_EQ(page->rank, 2);
  EXPECT_EQ(page->arrayType, kTypeArrayString);
  const int32_t copied_inner = int32_t(Element(copy, 2));
  // New page numbers are required at both levels. A shared inner array or string would be released
  // twice, once with each outer array.
  EXPECT_NE(copied_inner, inner);
  const int32_t copied_text = int32_t(Element(copied_inner, 1));
  EXPECT_NE(copied_text, int32_t(Element(inner, 1)));
  EXPECT_TRUE(pages.GetPage(copied_text)->EqualsText("deep"));
  // Both release everything they own, independently.
  ASSERT_TRUE(pages.ReleasePage(n));
  EXPECT_TRUE(pages.GetPage(copied_text)->EqualsText("deep"));
  ASSERT_TRUE(pages.ReleasePage(copy));
  EXPECT_EQ(LivePageCount(pages), 0);
  // An unallocated array duplicates to an unallocated array.
  const int32_t empty = NewArray(kTypeArrayFloat);
  ASSERT_TRUE(pages.DuplicateArray(empty, copy));
  EXPECT_FALSE(pages.GetPage(copy)->allocated);
}

// Lengths 3 and 2 do not match and are refused rather than cut, in contrast to CopyArrayRange,
// which shortens the count.
TEST_F(PageArrays, CopyFromNeedsTheSameShape) {
  const int32_t a = NewIntArray({1, 2, 3});
  const int32_t b = NewIntArray({0, 0});
  const int32_t c = NewIntArray({7, 8, 9});
  EXPECT_FALSE(pages.GetPage(b)->CopyFrom(*pages.GetPage(a)));
  ASSERT_TRUE(pages.GetPage(c)->CopyFrom(*pages.GetPage(a)));
  EXPECT_EQ(Words(c), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(PageArrays, CopyArrayRangeCases) {
  struct Case {
    const char* name;
    // Source and destination are one array, so the ranges overlap. Moving [1, 2, 3] one place up
    // from front to back would smear the first value into [1, 1, 1, 1].
    bool same_page;
    // A negative start skips elements on both sides. With source start -2 and count 5, two are
    // dropped, the destination moves to 2 and three are copied: [0, 0, 1, 2, 3, 0]. With -5 and
    // count 3 nothing is left.
    int32_t source_start, destination_start, count;
    int32_t copied;
    std::vector<uint32_t> destination;
  };
  // Source [a, b, c, d] = [1, 2, 3, 4]; destination (another page) [0, 0, 0, 0, 0, 0].
  const Case cases[] = {
      {"overlap forward", true, 0, 1, 3, 3, {1, 1, 2, 3}},
      {"overlap backward", true, 1, 0, 3, 3, {2, 3, 4, 4}},
      {"negative source start", false, -2, 0, 5, 3, {0, 0, 1, 2, 3, 0}},
      {"negative destination start", false, 0, -1, 3, 2, {2, 3, 0, 0, 0, 0}},
      {"cut to the source", false, 2, 0, 10, 2, {3, 4, 0, 0, 0, 0}},
      {"cut to the destination", false, 0, 4, 10, 2, {0, 0, 0, 0, 1, 2}},
      {"nothing to copy", false, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
      {"start past the end", false, 4, 0, 2, 0, {0, 0, 0, 0, 0, 0}},
      {"negative start eats the count", false, -5, 0, 3, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const int32_t source = NewIntArray({1, 2, 3, 4});
    const int32_t destination = c.same_page ? source : NewIntArray({0, 0, 0, 0, 0, 0});
    // The count goes in as the request and comes back as the number really copied. Being cut to 0
    // still counts as success.
    int32_t count = c.count;
    ASSERT_TRUE(
        pages.CopyArrayRange(destination, source, c.source_start, c.destination_start, count))
        << c.name;
    EXPECT_EQ(count, c.copied) << c.name;
    EXPECT_EQ(Words(destination), c.destination) << c.name;
  }
}

TEST_F(PageArrays, CopyArrayRangeOfStringsCopiesTexts) {
  const int32_t source = NewArray(kTypeArrayString);
  const int32_t destination = NewArray(kTypeArrayString);
  ASSERT_TRUE(pages.ResizeArray(source, 2));
  ASSERT_TRUE(pages.ResizeArray(destination, 2));
  ASSERT_TRUE(pages.GetPage(int32_t(Element(source, 1)))->AssignText("one"));
  int32_t count = 5;
  ASSERT_TRUE(pages.CopyArrayRange(destination, source, 1, 0, count));
  // The source has one element from index 1 on, so the request for 5 is cut to 1.
  EXPECT_EQ(count, 1);
  // The text is copied into the page the destination already has. Sharing the page number would
  // give one string two owners.
  EXPECT_NE(Element(destination, 0), Element(source, 1));
  EXPECT_TRUE(pages.GetPage(int32_t(Element(destination, 0)))->EqualsText("one"));
  // A destination element that holds no page is refused.
  ASSERT_TRUE(pages.SetSlotOfPage(destination, 1, 12345));
  count = 1;
  EXPECT_FALSE(pages.CopyArrayRange(destination, source, 0, 1, count));
}

TEST_F(PageArrays, FillArrayCases) {
  struct Case {
    int32_t start, count;
    int32_t filled;
    std::vector<uint32_t> words;
  };
  // Clipped like a range copy: start -1 with count 3 loses one element and fills indexes 0 and 1,
  // and start 2 with count 10 stops at the end after two.
  const Case cases[] = {
      {1, 2, 2, {0, 9, 9, 0}}, {-1, 3, 2, {9, 9, 0, 0}}, {2, 10, 2, {0, 0, 9, 9}},
      {0, 0, 0, {0, 0, 0, 0}}, {4, 1, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const int32_t n = NewIntArray({0, 0, 0, 0});
    int32_t count = c.count;
    ASSERT_TRUE(pages.FillArray(n, c.start, count, 9));
    EXPECT_EQ(count, c.filled);
    EXPECT_EQ(Words(n), c.words);
  }
  const int32_t strings = NewArray(kTypeArrayString);
  ASSERT_TRUE(pages.ResizeArray(strings, 2));
  int32_t text = -1;
  ASSERT_TRUE(pages.CreateStringPage("fill", text));
  int32_t count = 2;
  // For strings the value is a page number, and its text is copied into each element's own page.
  // That is why a number without a page is refused below, while an int array takes any value.
  ASSERT_TRUE(pages.FillArray(strings, 0, count, uint32_t(text)));
  for (uint32_t e : Words(strings)) EXPECT_TRUE(pages.GetPage(int32_t(e))->EqualsText("fill"));
  count = 2;
  EXPECT_FALSE(pages.FillArray(strings, 0, count, 0xFFFFFFFFu));
}

TEST_F(PageArrays, ElementTypes) {
  struct Case {
    int32_t array_type, element_type;
  };
  // Plain and reference array types give the same element type, even before the array is
  // allocated.
  const Case cases[] = {
      {kTypeArrayInt, kTypeInt},           {kTypeRefArrayInt, kTypeInt},
      {kTypeArrayFloat, kTypeFloat},       {kTypeArrayString, kTypeString},
      {kTypeArrayStruct, kTypeStruct},     {kTypeRefArrayStruct, kTypeStruct},
      {kTypeArrayBool, kTypeBool},         {kTypeRefArrayBool, kTypeBool},
      {kTypeArrayDelegate, kTypeDelegate}, {kTypeRefArrayDelegate, kTypeDelegate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages.GetPage(NewArray(c.array_type))->GetElementType(), c.element_type);
  }
  int32_t n = -1;
  // kTypeInt is not an array type, so no array page can be made from it.
  EXPECT_FALSE(pages.CreateArrayPage(kTypeInt, -1, n));
}

}  // namespace
}  // namespace brelvm
