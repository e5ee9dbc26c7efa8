// The component list (blocks of 10 000 numbers made on demand, lookups that never create, the
// removals, the number allocator) and the component tree (links, cycles, controller owners).
#include "parts/gui/component_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_view.h"
#include "tests/support/notice_capture.h"
#include "vm/error_box.h"
#include "vm/pellix_vm.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CLLPartsFactory;

// Components hold a controller only by pointer here; the tree never reaches into it.
partsengine::CGUIController* StandInController() {
  // One static gives the same non-null address on each call. It points at an int, so nothing may
  // be called or read through it.
  static int storage = 0;
  return reinterpret_cast<partsengine::CGUIController*>(&storage);
}

class ComponentListTest : public ::testing::Test {
 protected:
  // Creates the component on first use and returns the existing one after that; numbers below 1
  // give nullptr, so callers pass valid ones.
  CGUIComponent* Make(int32_t number) { return list_.GetOrCreate(number); }
  // The tree link of the script functions: link, then move the number to the end.
  bool Link(int32_t parent, int32_t child) {
    // The parent is made even when the link is then refused, but a refusal leaves its child list
    // alone. Removing before push_back keeps a single entry: with children {5, 6}, linking 5 again
    // gives {6, 5}.
    CGUIComponent* p = Make(parent);
    if (!p->tree().AddChild(child)) return false;
    p->model().RemoveChild(child);
    p->model().children.push_back(child);
    return true;
  }

  // list_ holds the address of factory_, so the factory is declared first and destroyed last.
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

TEST_F(ComponentListTest, BlocksAroundTheBoundariesAreMadeOnFirstUse) {
  // blockBase is the number less its remainder by 10 000: 25000 gives 20000 and INT32_MAX,
  // 2147483647, gives 2147480000. That last block would end at 2147489999, which no longer fits an
  // int32_t.
  struct Case {
    int32_t number;
    int32_t blockBase;
  };
  const Case cases[] = {
      {1, 0},
      {9999, 0},
      {10000, 10000},
      {19999, 10000},
      {25000, 20000},
      {999999999, 999990000},
      {1000000000, 1000000000},
      {INT32_MAX, 2147480000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Both are noted before anything is created, as the growth expected below depends on them:
    // 10000 opens a new block, while 9999 falls into the one that 1 has made.
    const size_t blocksBefore = list_.BlockCount();
    const bool blockExisted = list_.FindBlock(c.number) != nullptr;
    EXPECT_FALSE(list_.Exists(c.number));
    EXPECT_EQ(list_.Get(c.number), nullptr);
    EXPECT_EQ(list_.BlockCount(), blocksBefore) << "Exists and Get never create";
    CGUIComponent* made = list_.GetOrCreate(c.number);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPartsNumber(), c.number);
    EXPECT_TRUE(list_.Exists(c.number));
    EXPECT_EQ(list_.Get(c.number), made);
    // A second request must hand back the same object, since other code may hold the pointer.
    EXPECT_EQ(list_.GetOrCreate(c.number), made);
    ASSERT_NE(list_.FindBlock(c.number), nullptr);
    EXPECT_EQ(list_.FindBlock(c.number)->GetBase(), c.blockBase);
    EXPECT_EQ(list_.BlockCount(), blocksBefore + (blockExisted ? 0 : 1));
  }
  std::vector<int32_t> numbers;
  list_.CollectPartsNumbers(numbers);
  EXPECT_EQ(numbers,
            (std::vector<int32_t>{1, 9999, 10000, 19999, 25000, 999999999, 1000000000, INT32_MAX}));
}

TEST_F(ComponentListTest, NumbersBelowOneGiveNothing) {
  for (int32_t number : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(list_.GetOrCreate(number), nullptr);
    EXPECT_EQ(list_.GetOrCreateBlock(number), nullptr);
    EXPECT_FALSE(list_.Exists(number));
    EXPECT_FALSE(CGUIComponentList::ValidatePartsNumber(number));
  }
  EXPECT_TRUE(CGUIComponentList::ValidatePartsNumber(1));
  // Checked before Make(3), which creates the first block; up to here the refused numbers must not
  // have made one.
  EXPECT_EQ(list_.BlockCount(), 0u);
  EXPECT_FALSE(Make(3)->tree().AddChild(0));
}

// The main system answers the VM, whose error box keeps what it is shown.
class ErrorBoxHost final : public IMainSystem, public brelvm::IVM, public IErrorMsgBox {
 public:
  // The object has several bases at different addresses. The cast picks the right one before the
  // pointer turns into void*, from which the caller could no longer adjust it.
  void* QueryInterface(const InterfaceID* id) override {
    return std::memcmp(id, &brelvm::IID_IVM, sizeof *id) == 0 ? static_cast<brelvm::IVM*>(this)
                                                              : nullptr;
  }
  // The count is fixed because the host lives on the test's stack: a release must not delete it.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  bool Init(IMainSystem*, IInitMainSystem*) override { return true; }
  bool Run() override { return true; }
  bool RunUntilSystemCall() override { return true; }
  void* GetInterface(const InterfaceID* id) override {
    return std::memcmp(id, &IID_IErrorMsgBox, sizeof *id) == 0 ? static_cast<IErrorMsgBox*>(this)
                                                               : nullptr;
  }
  // The text is copied into a string, so it can be checked after the caller's buffer is gone.
  void Show(const char* text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

TEST_F(ComponentListTest, BadNumbersAreShownInTheVMErrorBox) {
  ASSERT_TRUE(mainsystem::CreateRegistry());
  ErrorBoxHost host;
  // The error box is reached through this entry: the main system answers for the VM, and the VM
  // for the box.
  mainsystem::RegisterEntry() = &host;
  // Of these three calls only the first may show a message. 12 is valid, and GetOrCreate turns 0
  // down silently, hence the single text expected below.
  EXPECT_FALSE(Make(3)->tree().AddChild(-7));
  EXPECT_TRUE(CGUIComponentList::ValidatePartsNumber(12));
  EXPECT_EQ(list_.GetOrCreate(0), nullptr) << "plain lookups show nothing";
  // The registry goes while the host it points to still exists. The texts belong to the host and
  // stay readable.
  mainsystem::DestroyRegistry();
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(common::TextToUtf8(host.shown[0]), "無効なパーツ番号【 -7 】です\n");
}

TEST_F(ComponentListTest, ScriptPartsGoAndSystemNumbersStay) {
  struct Part {
    int32_t number;
    int32_t value;
  };
  // Made out of order on purpose: the values must come back by ascending number, 5, 10000,
  // 999999999, and so as 10, 20, 30. Numbers from 1000000000 up stay.
  for (const Part& p : {Part{999999999, 30}, Part{5, 10}, Part{10000, 20}, Part{1000000000, 40},
                        Part{1000010000, 50}}) {
    Make(p.number)->model().partsValue = p.value;
  }
  std::vector<int32_t> values;
  list_.RemoveScriptParts(values);
  EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 30}));
  std::vector<int32_t> left;
  list_.CollectPartsNumbers(left);
  EXPECT_EQ(left, (std::vector<int32_t>{1000000000, 1000010000}));
  // A number of the free range in use is skipped by the allocator.
  EXPECT_EQ(list_.GetNumberAllocator().CreateID(), 1000010001);
}

TEST_F(ComponentListTest, RemovePartsListAndRunningMotion) {
  for (int32_t n : {1, 2, 30000}) Make(n);
  EXPECT_FALSE(list_.HasRunningMotion());
  Make(2)->model().motionEndTime = 100;
  EXPECT_TRUE(list_.HasRunningMotion());
  // 77 was never made and is passed over. Removing 2 takes the only motion along, so the list no
  // longer reports one.
  list_.RemovePartsList({2, 30000, 77});
  std::vector<int32_t> left;
  list_.CollectPartsNumbers(left);
  EXPECT_EQ(left, (std::vector<int32_t>{1}));
  EXPECT_FALSE(list_.HasRunningMotion());
}

TEST_F(ComponentListTest, CycleIsRefusedWithThePathInTheNotice) {
  // Built from the bottom up, which gives 1 above 2 above 3; putting 1 below 3 would close the
  // ring.
  ASSERT_TRUE(Link(2, 3));
  ASSERT_TRUE(Link(1, 2));
  // Capturing starts after the valid links, so the one notice belongs to the refused link. Its
  // path starts at the child 1, goes to the wanted parent 3 and follows the parents up through 2
  // back to 1.
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(Link(3, 1));
  const auto& notices = capture.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(notices[0]),
            "パーツの親子関係に循環が発生しました。\n子 1 -> 3 -> 2 -> 1 親");
  EXPECT_EQ(list_.Get(1)->model().parentNumber, 0);
  EXPECT_EQ(list_.Get(3)->model().children, std::vector<int32_t>{});
}

TEST_F(ComponentListTest, LinkMovesTheChildFromItsOldParent) {
  ASSERT_TRUE(Link(1, 5));
  // A component has one parent at a time, so the second link has to change both lists as well as
  // the child's parent number.
  ASSERT_TRUE(Link(2, 5));
  EXPECT_EQ(list_.Get(5)->model().parentNumber, 2);
  EXPECT_EQ(list_.Get(1)->model().children, std::vector<int32_t>{});
  EXPECT_EQ(list_.Get(2)->model().children, std::vector<int32_t>{5});
  // The child is made on demand.
  ASSERT_TRUE(Link(2, 40000));
  EXPECT_TRUE(list_.Exists(40000));
}

TEST_F(ComponentListTest, ControllerOwnersAreNeverChildrenAndTakeReleasedChildren) {
  // 1 owns the controller, 5 and 6 hang below it and 7 below 5, so 7 has an owner two levels up to
  // fall back to.
  Make(1)->SetController(StandInController());
  ASSERT_TRUE(Link(1, 5));
  ASSERT_TRUE(Link(1, 6));
  ASSERT_TRUE(Link(5, 7));
  {
    // Unlike a cycle, this refusal is silent, which is why the capture has to stay empty.
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(Link(9, 1)) << "a controller owner is never made a child";
    EXPECT_TRUE(capture.Notices().empty());
  }
  EXPECT_EQ(list_.Get(1)->model().parentNumber, 0);

  // A released child does not become parentless while there is a controller owner above it: 7
  // climbs from 5 to 1 and is added at the end of that list.
  list_.Get(5)->tree().RemoveChild(7);
  EXPECT_EQ(list_.Get(7)->model().parentNumber, 1);
  EXPECT_EQ(list_.Get(1)->model().children, (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(list_.Get(5)->model().children, std::vector<int32_t>{});

  // A component that owns a controller keeps its child list.
  list_.Get(1)->tree().RemoveChild(6);
  EXPECT_EQ(list_.Get(1)->model().children, (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(list_.Get(6)->model().parentNumber, 1);

  ASSERT_TRUE(Link(5, 8));
  // Called on the child itself this time, with the same outcome: 8 leaves 5 and goes to the end of
  // the owner's list.
  list_.Get(8)->tree().DetachToControllerOwner();
  EXPECT_EQ(list_.Get(8)->model().parentNumber, 1);
  EXPECT_EQ(list_.Get(1)->model().children, (std::vector<int32_t>{5, 6, 7, 8}));
  EXPECT_EQ(list_.Get(5)->model().children, std::vector<int32_t>{});
  // The search begins with the component itself, so 1 finds itself, and 8 finds 1 through its
  // parent. 50 has neither a controller nor a parent and gets nullptr.
  EXPECT_EQ(list_.Get(1)->FindControllerOwner(), list_.Get(1));
  EXPECT_EQ(list_.Get(8)->FindControllerOwner(), list_.Get(1));
  EXPECT_EQ(Make(50)->FindControllerOwner(), nullptr);
}

TEST_F(ComponentListTest, RelinkDropsLinksThatFail) {
  Make(3)->SetController(StandInController());
  // These exist beforehand because relinking does not create components: 99 is dropped from the
  // list and still does not exist at the end.
  for (int32_t n : {2, 4, 6}) Make(n);
  // As a load leaves them: 99 names nothing, 3 owns a controller.
  Make(1)->model().children = {2, 99, 3, 4};
  // The lists are written directly, past the tree, so no parent number is set yet. Relinking from
  // 1 takes 2 and 4, drops 99 and 3, then goes on into 4, where 6 stays and 1 is dropped.
  Make(4)->model().children = {6, 1};
  list_.Get(1)->tree().RelinkTree();
  EXPECT_EQ(list_.Get(1)->model().children, (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(list_.Get(2)->model().parentNumber, 1);
  EXPECT_EQ(list_.Get(4)->model().parentNumber, 1);
  EXPECT_EQ(list_.Get(4)->model().children, (std::vector<int32_t>{6})) << "1 under 4 is a cycle";
  EXPECT_EQ(list_.Get(6)->model().parentNumber, 4);
  EXPECT_FALSE(list_.Exists(99));
}

TEST_F(ComponentListTest, RemovingAComponentUnlinksItFromItsParent) {
  ASSERT_TRUE(Link(1, 2));
  ASSERT_TRUE(Link(1, 3));
  // Removal by number has to update the parent's list too, or 1 would go on naming a child that no
  // longer exists.
  list_.RemovePartsList({2});
  EXPECT_EQ(list_.Get(1)->model().children, (std::vector<int32_t>{3}));
  list_.Clear();
  EXPECT_EQ(list_.BlockCount(), 0u);
  EXPECT_FALSE(list_.Exists(1));
}

// Counts the focus losses a component passes on.
class UnselectCounter final : public partsengine::CEventObserverBase {
 public:
  void OnUnselect(IEventSender*) override { ++unselects; }
  int unselects = 0;
};

TEST_F(ComponentListTest, ClearStillTellsAFocusedPartBelowARemovedParentThatItLostTheFocus) {
  // 1 owns a controller, 2 hangs below it and 3 below 2. Clear takes 2 before 3: 3 moves onto
  // the controller owner, so it still finds one and gives its focus up as it goes.
  Make(1)->SetController(StandInController());
  ASSERT_TRUE(Link(1, 2));
  ASSERT_TRUE(Link(2, 3));
  // The round without focus is the control: the same tree and the same Clear must then give no
  // notice at all.
  for (const bool focused : {false, true}) {
    UnselectCounter counter;
    CGUIComponent* last = Make(3);
    last->view()->SetFocus(focused);
    // Added after SetFocus, so only what happens from here on is counted. Clear removes 3 within
    // the round, before the counter goes out of scope.
    last->AddObserver(&counter);
    Make(4);  // without a parent: it has no controller owner, focused or not
    list_.Clear();
    // The view's own focus change and the component's notice both pass through.
    EXPECT_EQ(counter.unselects, focused ? 2 : 0) << focused;
    EXPECT_FALSE(list_.Exists(3));
    // Clear has taken the whole tree, so it is built again for the next round.
    Make(1)->SetController(StandInController());
    ASSERT_TRUE(Link(1, 2));
    ASSERT_TRUE(Link(2, 3));
  }
  // The tree rebuilt at the end of the last round is still there, so 1 gives up its controller
  // before the fixture is destroyed.
  Make(1)->SetController(nullptr);
}

TEST_F(ComponentListTest, ClearOfATreeLeavesAListThatBuildsTheSameTreeAgain) {
  // A wide tree cleared in one go, twice over: every number is free again and links anew.
  for (int round = 0; round < 2; ++round) {
    Make(1)->SetController(StandInController());
    // Integer division gives each parent five children in a row: 13 goes to 1 + 11 / 5 = 3,
    // together with 12, 14, 15 and 16. The parent is lower than n each time, so it is already in
    // the tree.
    for (int32_t n = 2; n <= 60; ++n) ASSERT_TRUE(Link(1 + (n - 2) / 5, n)) << n;
    EXPECT_EQ(list_.Get(13)->model().parentNumber, 3);
    EXPECT_EQ(list_.Get(3)->model().children, (std::vector<int32_t>{12, 13, 14, 15, 16}));
    // Without a controller there is no owner for the children to move to, so this Clear takes the
    // tree apart without that step.
    Make(1)->SetController(nullptr);
    list_.Clear();
    EXPECT_EQ(list_.BlockCount(), 0u);
    for (int32_t n = 1; n <= 60; ++n) EXPECT_FALSE(list_.Exists(n)) << n;
  }
}

class RecordingMaker final : public partsengine::IMakeGUIComponent {
 public:
  // The number is read from the component, so the notice has to come while it is still alive. Both
  // notices go into one log, which keeps their order relative to each other.
  void OnRemoveComponent(CGUIComponent* c) override {
    log.push_back("remove " + std::to_string(c->GetPartsNumber()));
  }
  void OnCreateComponent(CGUIComponent* c) override {
    log.push_back("create " + std::to_string(c->GetPartsNumber()));
  }
  std::vector<std::string> log;
};

TEST_F(ComponentListTest, MakerHearsOfEveryCreationAndRemoval) {
  RecordingMaker maker;
  // Made before the maker is set, so it is not logged, and the second Make(4) only finds it again.
  // The removal of 4 is still reported.
  Make(4);
  list_.SetMaker(&maker);
  Make(4);
  Make(30001);
  Make(2);
  list_.RemovePartsList({30001});
  // Clear takes the parts without a controller first, then the rest.
  Make(1)->SetController(StandInController());
  // 1 has the lowest number but owns the controller, so it goes last, after 2 and 4.
  list_.Clear();
  EXPECT_EQ(maker.log, (std::vector<std::string>{"create 30001", "create 2", "remove 30001",
                                                 "create 1", "remove 2", "remove 4", "remove 1"}));
  // The maker is a local and goes before the fixture's list, so the list must drop its pointer
  // first.
  list_.SetMaker(nullptr);
}

}  // namespace
