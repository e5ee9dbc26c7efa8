// Common value types: interface IDs and reference counts, texts, memory blocks, ID ranges,
// rectangles, colours and orderings.
#include "foundation/common.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Each group of the text holds different digits, so the compile-time checks below show where they
// land: the first three groups become data1 to data3 as whole numbers, while the last two fill
// data4 byte by byte in text order, 0xA5 first and 0x0C last.
constexpr InterfaceID kSampleID = MakeInterfaceID("EDC55CD4-613C-43B9-A515-EC5472F5690C");
static_assert(kSampleID.data1 == 0xEDC55CD4 && kSampleID.data2 == 0x613C &&
              kSampleID.data3 == 0x43B9);
static_assert(kSampleID.data4[0] == 0xA5 && kSampleID.data4[1] == 0x15 &&
              kSampleID.data4[2] == 0xEC && kSampleID.data4[7] == 0x0C);

TEST(InterfaceID, EqualOnlyWhenAllSixteenBytesMatch) {
  static_assert(sizeof(InterfaceID) == 16);
  EXPECT_TRUE(IsEqualInterfaceID(kSampleID, kSampleID));
  // One bit is flipped in one byte per round. With the size fixed at 16 and the fields filling it,
  // there is no padding, so each flip changes a field that the comparison must notice, whichever
  // side it is on.
  for (size_t byte = 0; byte < 16; ++byte) {
    InterfaceID other = kSampleID;
    unsigned char raw[16];
    std::memcpy(raw, &other, 16);
    raw[byte] ^= 0x01;
    std::memcpy(&other, raw, 16);
    EXPECT_FALSE(IsEqualInterfaceID(kSampleID, other)) << "byte " << byte;
    EXPECT_FALSE(IsEqualInterfaceID(other, kSampleID)) << "byte " << byte;
  }
}

// Sets a flag when destroyed, so a test can see when Release destroys the object.
template <class Base>
class DestroyProbe : public Base {
 public:
  // The flag belongs to the caller and must outlive the object, since the destructor writes
  // through this pointer.
  explicit DestroyProbe(bool* destroyed) : destroyed_(destroyed) {}
  ~DestroyProbe() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

class PlainInterface : public IInterface {};

// A new object starts with a count of 1, so AddRef gives 2 and the two releases give 1 and 0. The
// probe is held as an IInterface, so the flag also shows that the last Release runs the most
// derived destructor. After that only the flag on the stack may be read, not the object.
template <class T>
void ExpectCountedLifetime() {
  bool destroyed = false;
  IInterface* object = new DestroyProbe<T>(&destroyed);
  EXPECT_EQ(object->AddRef(), 2);
  EXPECT_EQ(object->Release(), 1);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(object->Release(), 0);
  EXPECT_TRUE(destroyed);
}

TEST(RefCount, ReleaseOfTheLastReferenceDestroys) {
  ExpectCountedLifetime<common::RefCounted<PlainInterface>>();
  ExpectCountedLifetime<common::CIMemory>();
}

TEST(CStringWrapper, SetCopiesOrEmpties) {
  common::CStringWrapper text;
  EXPECT_STREQ(text.GetText(), "");
  text.Set("abc");
  EXPECT_STREQ(text.GetText(), "abc");
  // The source lies inside the text being replaced, so Set must not lose the old characters before
  // it has copied them.
  text.Set(text.GetText() + 1);  // a pointer into its own text
  EXPECT_STREQ(text.GetText(), "bc");
  // Null and "" must both leave a readable empty string. Setting "x" first makes sure there is
  // something to clear.
  for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
    text.Set("x");
    text.Set(empty);
    ASSERT_NE(text.GetText(), nullptr);
    EXPECT_STREQ(text.GetText(), "");
  }
}

TEST(CIMemory, AllocResizeAndClear) {
  // Made with new because the final Release destroys it.
  auto* block = new common::CIMemory;
  EXPECT_EQ(block->GetData(), nullptr);
  // Size 0 succeeds without a buffer, so a true result alone doesn't promise a non-null GetData.
  EXPECT_TRUE(block->Alloc(0));
  EXPECT_EQ(block->GetSize(), 0u);
  EXPECT_EQ(block->GetData(), nullptr);

  ASSERT_TRUE(block->Alloc(3));
  ASSERT_NE(block->GetData(), nullptr);
  EXPECT_EQ(block->GetData()[0] | block->GetData()[1] | block->GetData()[2], 0);
  std::memcpy(block->GetData(), "xyz", 3);

  // A refused size must leave both the old size and the old bytes in place.
  EXPECT_FALSE(block->Alloc(-1));
  EXPECT_FALSE(block->Resize(-1));
  ASSERT_EQ(block->GetSize(), 3u);
  EXPECT_EQ(std::memcmp(block->GetData(), "xyz", 3), 0);

  ASSERT_TRUE(block->Resize(5));  // keeps the bytes, new ones are zero
  EXPECT_EQ(std::memcmp(block->GetData(), "xyz\0\0", 5), 0);
  ASSERT_TRUE(block->Resize(2));
  EXPECT_EQ(std::memcmp(block->GetData(), "xy", 2), 0);

  // The block already has 2 bytes here, so the zeros prove that Alloc clears even when the size
  // stays the same.
  ASSERT_TRUE(block->Alloc(2));  // discards the contents
  EXPECT_EQ(block->GetData()[0] | block->GetData()[1], 0);

  // Clear drops the buffer but not the object, whose one reference is still released below.
  EXPECT_EQ(block->Clear(), nullptr);
  EXPECT_EQ(block->GetSize(), 0u);
  EXPECT_EQ(block->Release(), 0);
}

TEST(CIDManager, CreatesTheLowestFreeID) {
  const int32_t first = 100;
  // The second argument is a count, not a last ID: 100 and 5 give the IDs 100 to 104. They are
  // reserved out of order to show that used() comes back sorted.
  common::CIDManager ids(first, 5);
  ids.ReserveID(first);
  ids.ReserveID(first + 3);
  ids.ReserveID(first + 1);
  EXPECT_EQ(ids.used(), (std::vector<int32_t>{first, first + 1, first + 3}));

  // 100, 101 and 103 are taken, so the gap at 102 is filled before 104 is handed out.
  EXPECT_EQ(ids.CreateID(), first + 2);
  EXPECT_EQ(ids.used(), (std::vector<int32_t>{first, first + 1, first + 2, first + 3}));
  EXPECT_EQ(ids.CreateID(), first + 4);
  EXPECT_EQ(ids.CreateID(), -1);  // range exhausted

  ids.ReleaseID(first);
  EXPECT_EQ(ids.CreateID(), first);
  EXPECT_EQ(ids.CreateID(), -1);
}

TEST(CIDManager, IgnoresDuplicateAbsentAndOutOfRangeIDs) {
  constexpr int32_t first = 10;
  const std::vector<int32_t> before = {first, first + 2};
  struct Case {
    const char* what;
    std::function<void(common::CIDManager&)> op;
  } cases[] = {
      {"reserve in use", [](common::CIDManager& m) { m.ReserveID(first + 2); }},
      {"release not in use", [](common::CIDManager& m) { m.ReleaseID(first + 1); }},
      {"reserve below first", [](common::CIDManager& m) { m.ReserveID(first - 1); }},
      {"release below first", [](common::CIDManager& m) { m.ReleaseID(first - 1); }},
      {"reserve at end", [](common::CIDManager& m) { m.ReserveID(first + 4); }},
  };
  // Each case gets a fresh manager over 10 to 13 with 10 and 12 in use, so 14 is the first ID past
  // the end and 9 the last one before the start.
  for (const Case& c : cases) {
    common::CIDManager ids(first, 4);
    for (int32_t id : before) ids.ReserveID(id);
    c.op(ids);
    EXPECT_EQ(ids.used(), before) << c.what;
  }

  // With a count of 0 even the first ID is out of range.
  common::CIDManager empty(first, 0);
  empty.ReserveID(first);
  EXPECT_TRUE(empty.used().empty());
  EXPECT_EQ(empty.CreateID(), -1);
}

TEST(CIDManager, WholePositiveRange) {
  common::CIDManager ids(1, 0x7FFFFFFE);
  EXPECT_EQ(ids.CreateID(), 1);
  // Taking the top ID must not affect the search: the next ID is still the lowest gap, 2, not one
  // after the highest in use.
  ids.ReserveID(0x7FFFFFFE);
  EXPECT_EQ(ids.CreateID(), 2);
  EXPECT_EQ(ids.used(), (std::vector<int32_t>{1, 2, 0x7FFFFFFE}));
}

// The last two arguments are width and height: x runs from 10 to 39 and y from 20 to 59, so 40 and
// 60 are already outside.
TEST(CRect, IsInsideIsHalfOpen) {
  const common::CRect r(10, 20, 30, 40);
  struct Case {
    int32_t px, py;
    bool inside;
  } cases[] = {
      {10, 20, true},  {39, 59, true}, {40, 20, false},
      {10, 60, false}, {9, 20, false}, {10, 19, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.IsInside(c.px, c.py), c.inside) << c.px << "," << c.py;
  }
  // A side of 0 leaves no points, not even the corner itself.
  EXPECT_FALSE(common::CRect(5, 5, 0, 10).IsInside(5, 5));
  EXPECT_FALSE(common::CRect(5, 5, 10, 0).IsInside(5, 5));
  // x + width past the i32 range does not wrap around.
  EXPECT_TRUE(common::CRect(0x7FFFFFF0, 0, 0x20, 1).IsInside(0x7FFFFFFF, 0));
}

TEST(CRect, IsEqualComparesEveryField) {
  const common::CRect r(1, 2, 3, 4);
  EXPECT_TRUE(r.IsEqual(common::CRect(1, 2, 3, 4)));
  // Each rectangle differs from r in exactly one field, so a field left out of the comparison
  // fails its own case.
  for (const common::CRect& o : {common::CRect(0, 2, 3, 4), common::CRect(1, 0, 3, 4),
                                 common::CRect(1, 2, 0, 4), common::CRect(1, 2, 3, 0)}) {
    EXPECT_FALSE(r.IsEqual(o));
  }
}

TEST(ClampColor, LimitsEachComponent) {
  EXPECT_EQ(common::ClampColor(-5, 0, 128, 300), (common::Color{0, 0, 128, 255}));
  EXPECT_EQ(common::ClampColor(255, 1, 254, 256), (common::Color{255, 1, 254, 255}));
}

// The first differing component decides: {1, 2, 4, 0} is greater than {1, 2, 3, 9} because 4 > 3,
// and the last pair is not consulted. Equal values are neither less nor greater, as sorting
// requires of an ordering.
TEST(Int4Order, LexicographicStrict) {
  struct Case {
    common::Int4 a, b;
    bool less;
    bool greater;
  } cases[] = {
      {{1, 2, 3, 4}, {1, 2, 3, 4}, false, false}, {{1, 9, 9, 9}, {2, 0, 0, 0}, true, false},
      {{1, 2, 3, 4}, {1, 2, 3, 5}, true, false},  {{1, 2, 4, 0}, {1, 2, 3, 9}, false, true},
      {{-1, 0, 0, 0}, {0, 0, 0, 0}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::LessInt4(c.a, c.b), c.less);
    EXPECT_EQ(common::GreaterInt4(c.a, c.b), c.greater);
  }
}

TEST(DeletePointerVector, DeletesNonNullElementsAndKeepsCapacity) {
  struct Counted {
    explicit Counted(int* deletions) : deletions(deletions) {}
    virtual ~Counted() { ++*deletions; }
    int* deletions;
  };
  int deletions = 0;
  // The null in the middle must be passed over without ending the walk, hence two deletions from
  // three elements.
  std::vector<Counted*> owned = {new Counted(&deletions), nullptr, new Counted(&deletions)};
  // Read before the call, to show that emptying the vector keeps its storage for reuse.
  const size_t capacity = owned.capacity();
  DeletePointerVector(owned);
  EXPECT_EQ(deletions, 2);
  EXPECT_TRUE(owned.empty());
  EXPECT_EQ(owned.capacity(), capacity);
}

}  // namespace
