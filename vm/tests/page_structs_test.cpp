// Struct pages: constructors (nested members first), destructors, duplication and assignment
// with the reference counts kept right, and struct types that would nest forever.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "vm/page.h"
#include "vm/tests/page_test_host.h"

namespace brelvm {
namespace {

using testing::FakePageHost;
using testing::LivePageCount;
using testing::Struct;
using testing::Var;

// No code stands behind these four numbers. The host records them in host.calls, so it is enough
// that they differ from one another and stay below the 16 function records that the fixture sets
// up.
constexpr int32_t kOuterConstructor = 10;
constexpr int32_t kInnerConstructor = 11;
constexpr int32_t kOuterDestructor = 12;
constexpr int32_t kInnerDestructor = 13;

// Struct 0 (Outer): int, string, Inner, int array, delegate, ref string.
// Struct 1 (Inner): int, ref string.
class PageStructs : public ::testing::Test {
 protected:
  PageStructs() {
    // Sixteen empty function records fix the owner numbering. The host lists functions first, so
    // struct 0 gets owner index 16 and struct 1 gets 17, which the tests rely on.
    host.functions.resize(16);
    // The order of the two push_back calls decides the struct numbers. Member 2 names struct 1
    // before that record exists, which is fine because both are in place before a test creates a
    // page.
    host.structs.push_back(Struct({Var(kTypeInt), Var(kTypeString), Var(kTypeStruct, 1),
                                   Var(kTypeArrayInt), Var(kTypeDelegate), Var(kTypeRefString)},
                                  kOuterConstructor, kOuterDestructor));
    host.structs.push_back(
        Struct({Var(kTypeInt), Var(kTypeRefString)}, kInnerConstructor, kInnerDestructor));
  }
  // A failed read marks the test as failed but still returns 0 and lets it go on. ASSERT_TRUE
  // can't be used here, since it needs a function that returns void.
  uint32_t Slot(int32_t page, int32_t index) {
    uint32_t v = 0;
    EXPECT_TRUE(pages.GetSlotOfPage(page, index, v));
    return v;
  }
  // Works for members whose slot holds a page number: string, nested struct, array and delegate.
  // On an int member the plain value would be taken for a page number.
  CPage* Member(int32_t page, int32_t index) { return pages.GetPage(int32_t(Slot(page, index))); }

  // The host has to be declared before the manager that gets its address. Members are destroyed in
  // reverse order, so the host is still there while the manager is being torn down.
  FakePageHost host;
  CPageManager pages{&host};
};

TEST_F(PageStructs, NestedConstructorRunsBeforeTheOuterOne) {
  int32_t outer = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, outer, true));
  const int32_t inner = int32_t(Slot(outer, 2));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0], std::make_pair(kInnerConstructor, inner));
  EXPECT_EQ(host.calls[1], std::make_pair(kOuterConstructor, outer));
  const CPage* page = pages.GetPage(outer);
  EXPECT_EQ(page->kind, kPageStruct);
  // 16 functions come first, so the outer page's owner index is 16 + struct 0 = 16, and the inner
  // one's is 16 + struct 1 = 17.
  EXPECT_EQ(page->ownerIndex, 16);
  EXPECT_EQ(pages.GetPage(inner)->ownerIndex, 17);
  EXPECT_EQ(page->GetOwnerRecord(), &host.structs[0]);
  EXPECT_EQ(Member(outer, 1)->kind, kPageString);
  EXPECT_EQ(Member(outer, 3)->arrayType, kTypeArrayInt);
  // An array member gets its page and element type along with the struct, but no elements until it
  // is allocated or resized.
  EXPECT_FALSE(Member(outer, 3)->allocated);
  EXPECT_EQ(Member(outer, 4)->kind, kPageDelegate);
  // An unset reference slot holds all ones, which is -1 when read as a page number.
  EXPECT_EQ(Slot(outer, 5), 0xFFFFFFFFu);

  host.calls.clear();
  int32_t quiet = -1;
  // With the last argument false the same pages are built, but no constructor is called.
  ASSERT_TRUE(pages.CreateStructPage(0, quiet, false));
  EXPECT_TRUE(host.calls.empty());
  // The table holds structs 0 and 1, so 2 is one past its end and -1 lies below it.
  EXPECT_FALSE(pages.CreateStructPage(2, quiet, true));
  EXPECT_FALSE(pages.CreateStructPage(-1, quiet, true));
}

TEST_F(PageStructs, DestructorRunsBeforeTheMembersAreReleased) {
  int32_t outer = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, outer, true));
  const int32_t inner = int32_t(Slot(outer, 2));
  const int32_t text = int32_t(Slot(outer, 1));
  // Drops the two constructor calls, so that index 0 below is the first destructor call.
  host.calls.clear();
  bool text_alive_in_destructor = false;
  // Looks the string member up while the outer destructor is running. A script destructor may
  // still use its members, so they have to outlive the call.
  host.onCall = [&](int32_t function, int32_t) {
    if (function == kOuterDestructor) text_alive_in_destructor = pages.GetPage(text) != nullptr;
    return true;
  };
  ASSERT_TRUE(pages.ReleasePage(outer));
  EXPECT_TRUE(text_alive_in_destructor);
  ASSERT_EQ(host.calls.size(), 2u);
  // The outer struct goes first and its nested member second, the reverse of construction.
  EXPECT_EQ(host.calls[0], std::make_pair(kOuterDestructor, outer));
  EXPECT_EQ(host.calls[1], std::make_pair(kInnerDestructor, inner));
  EXPECT_EQ(LivePageCount(pages), 0);
}

TEST_F(PageStructs, NoDestructorForMinusOneOrMinusTwo) {
  for (const int32_t none : {-1, -2}) {
    // The host's record is changed in place, so the page made next belongs to a struct without a
    // destructor. Both values have to give success with no call made.
    host.structs[1].destructor = none;
    int32_t inner = -1;
    ASSERT_TRUE(pages.CreateStructPage(1, inner, false));
    host.calls.clear();
    EXPECT_TRUE(pages.CallStructDestructor(inner));
    EXPECT_TRUE(host.calls.empty());
  }
  int32_t text = -1;
  ASSERT_TRUE(pages.CreateStringPage("x", text));
  // A string page has no struct behind it. That counts as a failure, unlike a struct that merely
  // has no destructor.
  EXPECT_FALSE(pages.CallStructDestructor(text));
}

TEST_F(PageStructs, FailingDestructorKeepsThePage) {
  int32_t inner = -1;
  ASSERT_TRUE(pages.CreateStructPage(1, inner, false));
  // A false result from CallMethod plays a script destructor that failed. The release must then
  // give up and leave the page as it was, with one reference and not busy.
  host.onCall = [](int32_t, int32_t) { return false; };
  EXPECT_FALSE(pages.ReleasePage(inner));
  ASSERT_NE(pages.GetPage(inner), nullptr);
  EXPECT_EQ(pages.GetPage(inner)->refCount, 1);
  EXPECT_EQ(pages.GetPage(inner)->busy, 0);
}

TEST_F(PageStructs, StructTypeContainingItselfFails) {
  // Structs 2 and 3 hold each other, so building 2 needs 3, which needs 2 again, without end.
  // Creation has to fail and also give back the pages it had made on the way.
  host.structs.push_back(Struct({Var(kTypeInt), Var(kTypeStruct, 3)}));
  host.structs.push_back(Struct({Var(kTypeStruct, 2)}));
  int32_t n = -1;
  EXPECT_FALSE(pages.CreateStructPage(2, n, true));
  EXPECT_EQ(LivePageCount(pages), 0);
}

TEST_F(PageStructs, FailingConstructorLeavesNoPage) {
  // Lets the inner constructor (11) pass and the outer one (10) fail, so creation breaks off at
  // its last step, when all member pages already exist.
  host.onCall = [](int32_t function, int32_t) { return function != kOuterConstructor; };
  int32_t n = -1;
  EXPECT_FALSE(pages.CreateStructPage(0, n, true));
  EXPECT_EQ(LivePageCount(pages), 0);
  // The inner member was fully built, so it was destroyed properly.
  EXPECT_EQ(host.calls.back().first, kInnerDestructor);
}

TEST_F(PageStructs, DuplicateCopiesEveryMemberAndCountsReferences) {
  int32_t source = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, source, true));
  int32_t referenced = -1;
  ASSERT_TRUE(pages.CreateStringPage("referenced", referenced));
  ASSERT_TRUE(pages.SetSlotOfPage(source, 0, 42));
  ASSERT_TRUE(Member(source, 1)->AssignText("text"));
  ASSERT_TRUE(pages.SetSlotOfPage(int32_t(Slot(source, 2)), 0, 7));
  ASSERT_TRUE(pages.ResizeArray(int32_t(Slot(source, 3)), 2));
  ASSERT_TRUE(pages.SetSlotOfPage(int32_t(Slot(source, 3)), 1, 99));
  ASSERT_TRUE(Member(source, 4)->AddEntry(-1, 3, 0));
  // SetSlotOfPage stores the bare number and counts nothing, so the reference has to be added by
  // hand on the next line. Without it, releasing the source would take away the test's own
  // reference.
  ASSERT_TRUE(pages.SetSlotOfPage(source, 5, uint32_t(referenced)));
  ASSERT_TRUE(pages.AddRef(referenced));  // the source's reference
  host.calls.clear();

  int32_t copy = -1;
  ASSERT_TRUE(pages.DuplicateStruct(source, 0, copy));
  EXPECT_TRUE(host.calls.empty());  // no constructors
  EXPECT_EQ(Slot(copy, 0), 42u);
  // Members with a page of their own must get a new page with equal contents. The reference in
  // slot 5 is the exception: the copy points to the same string.
  EXPECT_NE(Slot(copy, 1), Slot(source, 1));
  EXPECT_TRUE(Member(copy, 1)->EqualsText("text"));
  EXPECT_NE(Slot(copy, 2), Slot(source, 2));
  EXPECT_EQ(Slot(int32_t(Slot(copy, 2)), 0), 7u);
  EXPECT_NE(Slot(copy, 3), Slot(source, 3));
  EXPECT_EQ(Member(copy, 3)->GetElementCount(), 2);
  EXPECT_EQ(Slot(int32_t(Slot(copy, 3)), 1), 99u);
  EXPECT_TRUE(Member(copy, 4)->HasEntry(-1, 3));
  EXPECT_EQ(Slot(copy, 5), uint32_t(referenced));
  // One reference from creating the string, one from the source and one added by the duplication.
  // The two releases below bring it back from 3 to 1.
  EXPECT_EQ(pages.GetPage(referenced)->refCount, 3);

  ASSERT_TRUE(pages.ReleasePage(copy));
  ASSERT_TRUE(pages.ReleasePage(source));
  EXPECT_EQ(pages.GetPage(referenced)->refCount, 1);
  EXPECT_FALSE(pages.DuplicateStruct(source, 0, copy));
}

TEST_F(PageStructs, AssignReleasesOldReferencesIncludingNestedOnes) {
  int32_t a = -1, b = -1, ref_a = -1, ref_b = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, a, false));
  ASSERT_TRUE(pages.CreateStructPage(0, b, false));
  ASSERT_TRUE(pages.CreateStringPage("a", ref_a));
  ASSERT_TRUE(pages.CreateStringPage("b", ref_b));
  const int32_t inner_a = int32_t(Slot(a, 2));
  const int32_t inner_b = int32_t(Slot(b, 2));
  // Each struct references its own string twice: once itself, once in its nested member.
  for (const auto& [page, inner, ref] :
       {std::tuple{a, inner_a, ref_a}, std::tuple{b, inner_b, ref_b}}) {
    ASSERT_TRUE(pages.SetSlotOfPage(page, 5, uint32_t(ref)));
    ASSERT_TRUE(pages.SetSlotOfPage(inner, 1, uint32_t(ref)));
    // AddRefReferences counts the references held directly by the page it is given, not those of
    // nested structs, hence the second call for the inner page. The string's count becomes 1 + 1 +
    // 1 = 3.
    ASSERT_TRUE(pages.AddRefReferences(page));
    ASSERT_TRUE(pages.AddRefReferences(inner));
  }
  ASSERT_TRUE(pages.ResizeArray(int32_t(Slot(b, 3)), 3));
  EXPECT_EQ(pages.GetPage(ref_a)->refCount, 3);

  ASSERT_TRUE(pages.AssignStruct(a, b));
  // Assignment drops both of a's old references, so 3 becomes 1, and takes two new ones to b's
  // string, so 3 becomes 5.
  EXPECT_EQ(pages.GetPage(ref_a)->refCount, 1);
  EXPECT_EQ(pages.GetPage(ref_b)->refCount, 5);
  EXPECT_EQ(Slot(inner_a, 1), uint32_t(ref_b));
  EXPECT_EQ(Slot(a, 2), uint32_t(inner_a));  // the nested page itself is kept
  EXPECT_EQ(Member(a, 3)->GetElementCount(), 3);
  EXPECT_NE(Slot(a, 3), Slot(b, 3));

  // Assigning a struct to itself changes nothing.
  ASSERT_TRUE(pages.AssignStruct(a, a));
  EXPECT_EQ(Member(a, 3)->GetElementCount(), 3);
  EXPECT_EQ(pages.GetPage(ref_b)->refCount, 5);

  // Structs of different shapes are refused.
  int32_t inner_only = -1;
  ASSERT_TRUE(pages.CreateStructPage(1, inner_only, false));
  EXPECT_FALSE(pages.AssignStruct(a, inner_only));
}

TEST_F(PageStructs, StructArrayAllocationRunsEachConstructor) {
  int32_t array = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayStruct, 1, array));
  ASSERT_TRUE(pages.GetPage(array)->Alloc(1, {3}, true));
  ASSERT_EQ(host.calls.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host.calls[size_t(i)], std::make_pair(kInnerConstructor, int32_t(Slot(array, i))));
  }
  // A failing constructor part-way leaves nothing behind.
  int32_t second = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayStruct, 1, second));
  // Counted after the array page exists, so the baseline includes the array itself and any surplus
  // later would be a leaked element.
  const int32_t live = LivePageCount(pages);
  int calls = 0;
  host.onCall = [&](int32_t function, int32_t) {
    // The counter goes up for inner constructors alone, as the left side short-circuits for other
    // functions. The first call gives 1 < 2 and passes, the second gives 2 < 2 and fails, with one
    // element already built.
    return function != kInnerConstructor || ++calls < 2;
  };
  EXPECT_FALSE(pages.GetPage(second)->Alloc(1, {3}, true));
  EXPECT_FALSE(pages.GetPage(second)->allocated);
  EXPECT_EQ(LivePageCount(pages), live);
}

}  // namespace
}  // namespace brelvm
