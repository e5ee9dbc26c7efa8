// The component set over fake components: the hover sequences of the whole set, the results
// kept at their components after a removal, which events pass on under which sender, senders
// that are not in the set, and the view operations.
#include "parts/core/component_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "media/input/input_engine.h"
#include "parts/core/tests/gui_fakes.h"

namespace {

using partsengine::CComponentSet;
using partsengine::CGUIComponentList;
using partsengine::IPartsComponent;
using partstest::FakeGUIComponent;
using partstest::ScopedFakeComponentMaker;
using partstest::SenderNames;
using partstest::Timeline;
using partstest::TimelineObserver;

class ComponentSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(quade::CreateInputEngine());
    hook = std::make_unique<quade::CInputTestHook>();
    hook->MoveCursor(40, 50);
    set = std::make_unique<CComponentSet>(context, componentList, &owner);
    set->AddObserver(&observer);
    names.Name(set.get(), "set");
    for (const char* name : {"A", "B", "C"}) {
      set->AddComponent();
      names.Name(list.made.back().get(), name);
    }
  }
  void TearDown() override {
    set.reset();
    hook.reset();
    quade::DestroyInputEngine();
  }
  FakeGUIComponent& Part(size_t i) { return *list.made[i]; }
  // A component reports its own mouse events, as its parts controller makes it do.
  void Over(size_t i, int32_t hoverTime) { Part(i).subject.NotifyMouseOver(1, 2, hoverTime); }
  void Leave(size_t i) { Part(i).subject.NotifyMouseLeave(1, 2); }
  Timeline Update() {
    log.clear();
    set->UpdateMouse();
    return log;
  }

  std::unique_ptr<quade::CInputTestHook> hook;
  const uint32_t context = 0x1000;
  char listTag = 0;  // the component list is only passed on to the maker
  CGUIComponentList* componentList = reinterpret_cast<CGUIComponentList*>(&listTag);
  ScopedFakeComponentMaker list;
  FakeGUIComponent owner{500};
  Timeline log;
  SenderNames names;
  TimelineObserver observer{&log, &names};
  std::unique_ptr<CComponentSet> set;
};

TEST_F(ComponentSetTest, AddComponentMakesNumberOneInTheListAndObservesIt) {
  ASSERT_EQ(list.made.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Part(i).number, 1);
    EXPECT_EQ(list.lists[i], componentList);
    EXPECT_EQ(list.contexts[i], context);
    EXPECT_EQ(list.owners[i], &owner);
    EXPECT_EQ(Part(i).refs, 1) << "the set keeps the reference of creation";
    EXPECT_EQ(Part(i).subject.GetObservers(), partsengine::ObserverList{set.get()});
  }
  EXPECT_EQ(set->GetResults(), (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_EQ(set->GetTotal(), -1);
}

TEST_F(ComponentSetTest, HoverSequences) {
  EXPECT_TRUE(Update().empty()) << "no component reported the mouse";

  Over(0, 300);
  EXPECT_EQ(Update(), (Timeline{"set MouseEnter 40 50", "set MouseOver 40 50 300"}));
  Leave(0);
  Over(1, 50);
  EXPECT_EQ(Update(), (Timeline{"set MouseOver 40 50 350"})) << "moving on keeps the time";
  Leave(1);
  EXPECT_EQ(Update(), (Timeline{"set MouseLeave 40 50"}));
  EXPECT_TRUE(Update().empty()) << "the leave goes out once";

  // A result of 0 keeps the set under the mouse without adding to the time.
  Over(2, 0);
  EXPECT_EQ(Update(), (Timeline{"set MouseEnter 40 50", "set MouseOver 40 50 0"}));
  EXPECT_EQ(set->SumPositiveResults(), 0);
  Leave(2);
  Update();

  // Over and leave before the set's first look: the total keeps what was left behind, and the
  // set leaves without having entered.
  Over(0, 300);
  Leave(0);
  EXPECT_EQ(set->GetTotal(), 299);
  EXPECT_EQ(Update(), (Timeline{"set MouseLeave 40 50"}));
  EXPECT_EQ(set->GetTotal(), -1);

  // Without a mouse position the set reports (0, 0).
  hook->MoveCursorOutside();
  Over(1, 20);
  EXPECT_EQ(Update(), (Timeline{"set MouseEnter 0 0", "set MouseOver 0 0 20"}));
}

TEST_F(ComponentSetTest, RemovalKeepsResultsAtTheirComponents) {
  Over(0, 10);
  Over(1, 20);
  Over(2, 30);
  FakeGUIComponent& b = Part(1);
  set->RemoveComponent(&b);
  EXPECT_EQ(set->GetResults(), (std::vector<int32_t>{10, 30}));
  std::vector<IPartsComponent*> left;
  for (const auto& component : set->GetComponents()) left.push_back(component.get());
  EXPECT_EQ(left, (std::vector<IPartsComponent*>{&Part(0), &Part(2)}));
  EXPECT_EQ(b.refs, 0) << "released";
  EXPECT_TRUE(b.subject.GetObservers().empty()) << "no longer observed";
  Leave(2);
  EXPECT_EQ(set->GetResults(), (std::vector<int32_t>{10, -1}));

  // Null and absent components change nothing.
  FakeGUIComponent stranger{9};
  set->RemoveComponent(nullptr);
  set->RemoveComponent(&stranger);
  set->RemoveComponent(&b);
  EXPECT_EQ(set->GetResults(), (std::vector<int32_t>{10, -1}));
  EXPECT_EQ(stranger.refs, 1);
}

TEST_F(ComponentSetTest, SendersNotInTheSetNeverTouchTheResults) {
  FakeGUIComponent stranger{9};
  names.Name(&stranger, "stranger");
  Over(0, 100);
  for (IEventSender* sender :
       {static_cast<IEventSender*>(&stranger), static_cast<IEventSender*>(nullptr)}) {
    set->OnMouseOver(sender, 0, 0, 555);
    set->OnMouseLeave(sender, 0, 0);
  }
  EXPECT_EQ(set->GetResults(), (std::vector<int32_t>{100, -1, -1}));
  EXPECT_EQ(set->GetTotal(), -1);
  // After a removal the removed component's events are not taken for another's.
  FakeGUIComponent& a = Part(0);
  set->RemoveComponent(&a);
  set->OnMouseOver(&a, 0, 0, 7);
  EXPECT_EQ(set->GetResults(), (std::vector<int32_t>{-1, -1}));
}

TEST_F(ComponentSetTest, WhichSenderEachEventCarries) {
  FakeGUIComponent& a = Part(0);
  log.clear();
  a.subject.NotifyClick(3, 4, 1);
  a.subject.NotifyKeyDown(13);
  a.subject.NotifyItemSelect(2);
  a.subject.NotifyScrollChange(5, 100);
  a.subject.NotifySwipe(1, 2, 3, 4, 0);
  a.subject.NotifySwipeBegin();
  a.subject.NotifyInputEnd();
  // Not passed on: the set's own enter, first update and selection come from elsewhere.
  a.subject.NotifyMouseEnter(1, 1);
  a.subject.NotifyFirstUpdate();
  a.subject.NotifySelect();
  a.subject.NotifyUnselect();
  EXPECT_EQ(log,
            (Timeline{"A Click 3 4 1", "A KeyDown 13", "A ItemSelect 2", "A ScrollChange 5 100",
                      "set Swipe 1 2 3 4 0", "set SwipeBegin", "set InputEnd"}));
}

TEST_F(ComponentSetTest, SelectionHitTestsAndWalkInOrder) {
  set->SetSelected(&Part(1));
  EXPECT_EQ(Part(0).ownView.selections, std::vector<bool>{false});
  EXPECT_EQ(Part(1).ownView.selections, std::vector<bool>{true});
  EXPECT_EQ(Part(2).ownView.selections, std::vector<bool>{false});

  Part(1).ownView.hits = true;
  Part(2).ownView.hits = true;
  EXPECT_TRUE(set->DispatchToViews(7, 8, 2));
  EXPECT_EQ(Part(0).ownView.hitTests, (std::vector<std::vector<int32_t>>{{7, 8, 2}}));
  EXPECT_EQ(Part(1).ownView.hitTests.size(), 1u);
  EXPECT_TRUE(Part(2).ownView.hitTests.empty()) << "stops at the first hit";
  Part(1).ownView.hits = Part(2).ownView.hits = false;
  EXPECT_FALSE(set->DispatchToViews(7, 8, 2));

  // A component without a view is skipped.
  Part(0).view = nullptr;
  set->SetSelected(nullptr);
  EXPECT_FALSE(set->DispatchToViews(0, 0, 1));

  std::vector<int32_t> seen;
  set->ForEachComponent([&](IPartsComponent* c) {
    seen.push_back(int32_t(c == &Part(0)) + 2 * int32_t(c == &Part(2)));
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 0, 2}));
  set->ForEachComponent({});  // an empty callable does nothing
}

TEST_F(ComponentSetTest, DestructionReleasesAndStopsObservingEveryComponent) {
  set.reset();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Part(i).refs, 0);
    EXPECT_TRUE(Part(i).subject.GetObservers().empty());
  }
}

TEST_F(ComponentSetTest, HoverTimesSaturate) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  Over(0, big);
  Over(1, big);
  EXPECT_EQ(set->SumPositiveResults(), big);
  Leave(0);
  Leave(1);
  Over(2, big);
  EXPECT_EQ(Update().back(), "set MouseOver 40 50 " + std::to_string(big));
}

}  // namespace
