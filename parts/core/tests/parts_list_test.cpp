// The parts list over fake GUI components: block bounds, the order of observer, listener and ID
// manager calls, removal in all its forms, the motion calls, and CreateParts with numbers from
// scripts (outside the block, occupied slots).
#include "parts/core/parts_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/core/gui_seam.h"
#include "tests/support/parts_fakes.h"

namespace {

using partsengine::CPartsList;
using partsengine::IPartsComponent;
using testsupport::FakePartsComponent;

// The fakes, the listener and the destroy hook all write here, so one vector shows how their calls
// interleave.
std::vector<std::string> g_listJournal;
// The maker and the destroy hook are free functions without access to the fixture, so they reach
// the list and the IDs through these globals.
CPartsList* g_listUnderTest = nullptr;
common::CIDManager* g_idsUnderTest = nullptr;
partsengine::CGUIComponentList* g_ownerSeen = nullptr;
uint32_t g_contextSeen = 0;

// Lets the listener record whether a number is still taken at the moment of its call, which fixes
// when the list takes and frees IDs.
bool IdInUse(int32_t number) {
  const auto& used = g_idsUnderTest->used();
  return std::find(used.begin(), used.end(), number) != used.end();
}

// A destructor that comes back to the list finds its slot already empty.
void CheckSlotClearedOnDestroy(FakePartsComponent* c) {
  // This must go through the global: list_ is already null while its reset() runs the list's
  // destructor.
  g_listJournal.push_back(std::string("slot ") +
                          (g_listUnderTest->Get(c->number) == nullptr ? "empty" : "held"));
}

// Keeps the owner and context it was handed for the tests to compare. The new component starts
// with the reference that the list later drops to destroy it.
IPartsComponent* MakeFakeComponent(int32_t number, partsengine::CGUIComponentList* owner,
                                   uint32_t context, IPartsComponent* parent) {
  g_ownerSeen = owner;
  g_contextSeen = context;
  EXPECT_EQ(parent, nullptr);
  auto* c = new FakePartsComponent(number, &g_listJournal);
  c->onDestroy = &CheckSlotClearedOnDestroy;
  return c;
}

// The casts hold because the components in these lists all come from MakeFakeComponent.
class Listener final : public partsengine::IPartsListListener {
 public:
  void OnRemoveParts(IPartsComponent* c) override {
    const int32_t n = static_cast<FakePartsComponent*>(c)->number;
    g_listJournal.push_back("remove " + std::to_string(n) + (IdInUse(n) ? " id held" : " id free"));
  }
  void OnAddParts(IPartsComponent* c) override {
    const int32_t n = static_cast<FakePartsComponent*>(c)->number;
    g_listJournal.push_back("add " + std::to_string(n) + (IdInUse(n) ? " id held" : " id free"));
  }
};

class PartsListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    partsengine::SetPartsComponentMaker(&MakeFakeComponent);
    g_listJournal.clear();
    g_idsUnderTest = &ids_;
  }
  void TearDown() override {
    // The list goes first: destroying its remaining parts runs the hook, which still reads
    // g_listUnderTest.
    list_.reset();
    partsengine::SetPartsComponentMaker(nullptr);
    g_listUnderTest = nullptr;
  }

  // A list of the block with the given base, listened to and registered for the slot check.
  CPartsList& MakeList(int32_t base) {
    list_ = std::make_unique<CPartsList>(base, owner(), observer(), 0x55u, &ids_);
    list_->SetListener(&listener_);
    g_listUnderTest = list_.get();
    return *list_;
  }
  // No object lies at this address or at the observer's. The tests only compare them, so the list
  // may pass them on but must not dereference them.
  static partsengine::CGUIComponentList* owner() {
    return reinterpret_cast<partsengine::CGUIComponentList*>(0x1000);
  }
  static IEventObserver* observer() { return reinterpret_cast<IEventObserver*>(0x2000); }
  static FakePartsComponent* Fake(IPartsComponent* c) {
    return static_cast<FakePartsComponent*>(c);
  }

  common::CIDManager ids_{0, 100000};
  Listener listener_;
  std::unique_ptr<CPartsList> list_;
};

TEST_F(PartsListTest, CreateAndRemoveKeepTheirOrder) {
  CPartsList& list = MakeList(10000);
  IPartsComponent* c = list.CreateParts(10005);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Fake(c)->observer, observer());
  EXPECT_EQ(g_ownerSeen, owner());
  EXPECT_EQ(g_contextSeen, 0x55u);
  EXPECT_EQ(list.Get(10005), c);
  // The observer is attached and the ID taken before the listener hears of the part.
  EXPECT_EQ(g_listJournal, (std::vector<std::string>{"observe 10005", "add 10005 id held"}));
  EXPECT_EQ(Fake(c)->RefCount(), 1);

  g_listJournal.clear();
  EXPECT_TRUE(list.RemoveParts(10005));
  // The listener is told first, while the component is alive and its number still taken. The slot
  // is emptied before the last reference goes, so the destructor cannot find the dying part
  // through Get.
  EXPECT_EQ(g_listJournal, (std::vector<std::string>{"remove 10005 id held", "unobserve 10005",
                                                     "destroy 10005", "slot empty"}));
  EXPECT_FALSE(IdInUse(10005));
  EXPECT_EQ(list.Get(10005), nullptr);
}

TEST_F(PartsListTest, NumbersOutsideTheBlockOrOccupiedSlots) {
  CPartsList& list = MakeList(10000);
  IPartsComponent* first = list.CreateParts(10000);
  ASSERT_NE(first, nullptr);
  IPartsComponent* last = list.CreateParts(19999);
  ASSERT_NE(last, nullptr);
  g_listJournal.clear();
  // An occupied slot answers its component; nothing is made or told.
  EXPECT_EQ(list.CreateParts(10000), first);
  // Both neighbours of the block 10000 to 19999 are refused. The extremes matter because INT32_MIN
  // minus the base does not fit in an int32.
  for (int32_t number : {9999, 20000, 0, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(list.CreateParts(number), nullptr) << number;
    EXPECT_FALSE(list.RemoveParts(number)) << number;
  }
  // An empty slot: false and no listener call.
  EXPECT_FALSE(list.RemoveParts(10001));
  EXPECT_TRUE(g_listJournal.empty());
  // The refused numbers have taken no ID.
  EXPECT_EQ(ids_.used(), (std::vector<int32_t>{10000, 19999}));

  // Without a maker nothing is made.
  partsengine::SetPartsComponentMaker(nullptr);
  EXPECT_EQ(list.CreateParts(10002), nullptr);
  EXPECT_EQ(list.Get(10002), nullptr);
}

TEST_F(PartsListTest, RemovalFormsAndCollections) {
  CPartsList& list = MakeList(0);
  // Created out of order, so the ascending results below must come from the slots and not from the
  // order of creation.
  for (int32_t n : {40, 5, 12}) ASSERT_NE(list.CreateParts(n), nullptr);
  Fake(list.Get(5))->partsValue = 7;
  Fake(list.Get(40))->partsValue = 9;
  std::vector<int32_t> numbers;
  list.CollectNumbers(numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{5, 12, 40}));

  g_listJournal.clear();
  list.BeginMotion();
  list.UpdateMotion();
  list.EndMotion();
  list.ForEachPartsMotion(true);
  // Each call goes through all the parts before the next call starts.
  EXPECT_EQ(g_listJournal,
            (std::vector<std::string>{"begin 5", "begin 12", "begin 40", "update 5", "update 12",
                                      "update 40", "end 5", "end 12", "end 40", "filter1 5",
                                      "filter1 12", "filter1 40"}));

  std::vector<int32_t> values;
  list.RemoveAllAndCollectValues(values);
  // In number order: 7 from part 5, -1 from part 12, whose value was not set here, and 9 from part
  // 40.
  EXPECT_EQ(values, (std::vector<int32_t>{7, -1, 9}));
  numbers.clear();
  list.CollectNumbers(numbers);
  EXPECT_TRUE(numbers.empty());
  EXPECT_TRUE(ids_.used().empty());

  // Parts owning a controller outlive RemoveAllWithoutController.
  for (int32_t n : {1, 2, 3}) ASSERT_NE(list.CreateParts(n), nullptr);
  Fake(list.Get(2))->ownsController = true;
  list.RemoveAllWithoutController();
  numbers.clear();
  list.CollectNumbers(numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{2}));
  list.RemoveAll();
  EXPECT_EQ(list.Get(2), nullptr);

  // RemovePartsList goes in the vector's order and skips failures.
  for (int32_t n : {4, 6}) ASSERT_NE(list.CreateParts(n), nullptr);
  g_listJournal.clear();
  // 5 is an empty slot and 20000 lies outside the block. The two real removals write four lines
  // each (remove, unobserve, destroy, slot), so part 4 starts at index 4 and the total is 8.
  list.RemovePartsList({6, 5, 4, 20000});
  EXPECT_EQ(g_listJournal[0], "remove 6 id held");
  EXPECT_EQ(g_listJournal[4], "remove 4 id held");
  EXPECT_EQ(g_listJournal.size(), 8u);
}

TEST_F(PartsListTest, SlotsNeverUsedAreEmptyWhereverTheUsedOnesLie) {
  // The slots' memory is likely the block just freed, full of other bits.
  {
    std::vector<uintptr_t> junk(CPartsList::kBlockSize, uintptr_t(0x5A5A5A5A5A5A5A5A));
    // clear() keeps the buffer; the end of this scope frees it, before the list allocates its own.
    junk.clear();
  }
  CPartsList& list = MakeList(0);
  for (int32_t n = 0; n < CPartsList::kBlockSize; ++n) ASSERT_EQ(list.Get(n), nullptr) << n;
  // Used slots grow above, below and inside the range in use.
  const int32_t made[] = {5000, 10, 9999, 4000, 0};
  // After 5000, making 10 and then 9999 stretches the range both ways over slots never written,
  // 4000 falls inside it, and 0 extends it to the very bottom. The slots passed over must still
  // read empty.
  for (int32_t n : made) ASSERT_NE(list.CreateParts(n), nullptr) << n;
  for (int32_t n = 0; n < CPartsList::kBlockSize; ++n) {
    const bool isMade = std::find(std::begin(made), std::end(made), n) != std::end(made);
    ASSERT_EQ(list.Get(n) != nullptr, isMade) << n;
    // Removing an unused number must fail as well, not act on leftover bits as if they were a
    // component.
    if (!isMade) {
      ASSERT_FALSE(list.RemoveParts(n)) << n;
    }
  }
  std::vector<int32_t> numbers;
  list.CollectNumbers(numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 10, 4000, 5000, 9999}));
  // A removed part's slot reads empty and can be filled again.
  ASSERT_TRUE(list.RemoveParts(4000));
  EXPECT_EQ(list.Get(4000), nullptr);
  EXPECT_NE(list.CreateParts(4000), nullptr);
  list.RemoveAll();
  numbers.clear();
  list.CollectNumbers(numbers);
  EXPECT_TRUE(numbers.empty());
}

TEST_F(PartsListTest, DetachedListenerIsNotToldAndTheDestructorRemovesAll) {
  {
    CPartsList& list = MakeList(20000);
    ASSERT_NE(list.CreateParts(20001), nullptr);
    ASSERT_NE(list.CreateParts(20002), nullptr);
    list.DetachListener();
    g_listJournal.clear();
    // Without a listener the rest of the removal keeps its order; only the remove line is gone.
    EXPECT_TRUE(list.RemoveParts(20001));
    EXPECT_EQ(g_listJournal,
              (std::vector<std::string>{"unobserve 20001", "destroy 20001", "slot empty"}));
    ASSERT_NE(list.CreateParts(20003), nullptr);
    g_listJournal.clear();
  }
  // The scope above ended only the reference; the list itself dies here. Its destructor empties
  // the slots one by one in ascending order, each before its part is destroyed, and gives the IDs
  // back to ids_, which must therefore outlive the list.
  list_.reset();
  EXPECT_EQ(g_listJournal,
            (std::vector<std::string>{"unobserve 20002", "destroy 20002", "slot empty",
                                      "unobserve 20003", "destroy 20003", "slot empty"}));
  EXPECT_TRUE(ids_.used().empty());
}

}  // namespace
