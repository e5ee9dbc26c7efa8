// The button view through its component: the face's looks follow the model, clicks go on only
// while enabled, a held view rebuilds once at the resume, a failed load keeps the view attached,
// and the component record round-trips as a button.
#include "parts/gui/gui_button_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/fileimage.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"

namespace {

using partsengine::CConstructionSprite;
using partsengine::CGUIButtonView;
using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CLLPartsFactory;

// Counts the clicks and mouse enters that reach an observer of the owning component.
class ClickRecorder final : public partsengine::CEventObserverBase {
 public:
  void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) override {
    // The three numbers go into one vector, so a test can compare a whole click at once, for
    // example with {4, 6, 1}.
    clicks.push_back({x, y, key});
    senders.push_back(sender);
  }
  void OnMouseMove(IEventSender*, int32_t, int32_t) override { ++moves; }
  std::vector<std::vector<int32_t>> clicks;
  std::vector<IEventSender*> senders;
  int32_t moves = 0;
};

class ButtonViewTest : public ::testing::Test {
 protected:
  // Asking the component for its button view also turns a new component into a button, so the
  // tests can start from a bare number. The check is EXPECT because gtest's ASSERT macros return
  // without a value and can't be used in a function that returns one. After a failure the caller
  // still gets the null pointer.
  CGUIButtonView* ButtonOf(int32_t number) {
    auto* view = dynamic_cast<CGUIButtonView*>(list_.GetOrCreate(number)->GetButtonView());
    EXPECT_NE(view, nullptr);
    return view;
  }
  // Counts the construction steps of one state of the face, with states running from 1 to 3. A
  // state without a construction sprite gives 0, so a look that was not built fails the caller's
  // comparison instead of crashing it.
  static size_t StepCount(CGUIButtonView* view, uint32_t state) {
    auto* sprite =
        view->face()->GetPartsView()->GetParts()->GetSpriteAs<CConstructionSprite>(state);
    return sprite != nullptr ? sprite->GetProcessList().GetCount() : 0;
  }

  // Must stay above list_: the list is given this factory's address, and members are destroyed in
  // reverse order, so the list goes away while the factory still exists.
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

TEST_F(ButtonViewTest, TheKindIsMadeThroughTheComponentAndBuildsTheFaceAtOnce) {
  CGUIComponent* c = list_.GetOrCreate(5);
  ASSERT_TRUE(c->SetPartsType(partsengine::kViewButton, 1));
  auto* view = dynamic_cast<CGUIButtonView*>(c->view());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewKind(), partsengine::kViewButton);
  // State 0 is asked as well as the three real states, and the answer has to be 0 for each of
  // them.
  for (int32_t s = 0; s <= 3; ++s) EXPECT_EQ(view->GetComponentType(s), 0);
  ASSERT_NE(view->face(), nullptr);
  EXPECT_EQ(view->rebuildCount(), 1) << "attaching the listener builds the look";
  // Each of the three states holds surface, frame steps and the text step.
  for (uint32_t s = 1; s <= 3; ++s) EXPECT_GT(StepCount(view, s), 2u) << "state " << s;
  EXPECT_EQ(view->GetState(), 1);
  EXPECT_FALSE(view->IsCursorOn());
  // The typed getter keeps the view.
  EXPECT_EQ(c->GetButtonView(), view);
}

// Events are raised on the inner face and observed on the owning component, so a pass shows that
// the view forwards them and where it filters. The disabled state holds back clicks only; moves go
// through regardless.
TEST_F(ButtonViewTest, ClicksOfTheFaceReachTheComponentOnlyWhileEnabled) {
  CGUIComponent* c = list_.GetOrCreate(5);
  CGUIButtonView* view = ButtonOf(5);
  ClickRecorder rec;
  c->AddObserver(&rec);
  struct Case {
    bool enabled;
    size_t clicks;  // after the click
    int32_t moves;  // moves pass either way
  };
  // The counts are running totals over one recorder. The first click gives 1, the disabled one
  // leaves it at 1 and the third makes it 2, while the moves climb 1, 2, 3. Reordering the rows
  // changes the expected numbers.
  const Case cases[] = {{true, 1, 1}, {false, 1, 2}, {true, 2, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.enabled);
    // The flag is a plain field and writing it tells nobody, so the NotifyUpdate that follows is
    // what brings the change to the view.
    view->model().enabled = k.enabled;
    view->model().NotifyUpdate();
    view->face()->subject.NotifyClick(4, 6, 1, view->face());
    view->face()->subject.NotifyMouseMove(4, 6, view->face());
    EXPECT_EQ(rec.clicks.size(), k.clicks);
    EXPECT_EQ(rec.moves, k.moves);
  }
  // Index 1 is the click of the third case, since the disabled case added no entry.
  EXPECT_EQ(rec.clicks[1], (std::vector<int32_t>{4, 6, 1}));
  // The recorder is a local and dies before the fixture's list, so it has to be taken off the
  // component here or the component would keep a dangling pointer.
  c->RemoveObserver(&rec);
}

// Follows one counter through free, held and resumed phases. From start, one free change gives
// start + 1, three held changes add nothing, and the resume adds one for all three, giving start +
// 2.
TEST_F(ButtonViewTest, HeldViewRebuildsOnceAtTheResume) {
  CGUIButtonView* view = ButtonOf(5);
  // Later counts are relative to this value because attaching the view has already built the look
  // once.
  const int32_t start = view->rebuildCount();
  view->model().SetText("a");
  EXPECT_EQ(view->rebuildCount(), start + 1) << "free: every change rebuilds";
  view->SuspendUpdate();
  view->model().SetText("b");
  view->model().SetText("c");
  view->model().SetCGName("x");
  EXPECT_EQ(view->rebuildCount(), start + 1) << "held: nothing rebuilds";
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 2) << "one rebuild at the resume";
  // An empty hold also checks that the previous resume used up its pending change; a mark left set
  // would cause another rebuild here.
  view->SuspendUpdate();
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 2) << "a resume without a change rebuilds nothing";
  view->model().SetText("c");
  EXPECT_EQ(view->rebuildCount(), start + 2) << "an unchanged value is no change";
}

TEST_F(ButtonViewTest, FailedLoadKeepsTheViewAttachedAndRebuilds) {
  CGUIButtonView* source = ButtonOf(5);
  source->model().SetText("OK");
  // Written straight to the field without a notification, which is enough here because Save is
  // only expected to carry the model's value.
  source->model().width = 120;
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(source->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();

  CGUIButtonView* view = ButtonOf(6);
  // Taken after the view was made, so the build done on attaching is not counted as part of the
  // load.
  const int32_t before = view->rebuildCount();
  // Width and height only: the enabled flag runs out.
  fileimage::CFileImageAnalyser cut(bytes.data(), 8);
  EXPECT_FALSE(view->Load(2, cut));
  EXPECT_EQ(view->model().width, 120) << "what was read stays";
  EXPECT_EQ(view->model().GetListener(), view);
  EXPECT_EQ(view->rebuildCount(), before + 1) << "rebuilt from what was read";
  // Goes through the setter on purpose: the extra rebuild proves that the listener still works
  // after the failed load, beyond the pointer comparison above.
  view->model().SetText("later");
  EXPECT_EQ(view->rebuildCount(), before + 2) << "later changes still reach the look";

  // The same view now reads the full record, which shows that a failed load does not spoil a later
  // one and that "later" is replaced by the saved text.
  fileimage::CFileImageAnalyser whole(bytes.data(), bytes.size());
  EXPECT_TRUE(view->Load(2, whole));
  EXPECT_EQ(view->model().text, "OK");
}

TEST_F(ButtonViewTest, ComponentRecordRoundTripsAsAButton) {
  CGUIButtonView* source = ButtonOf(5);
  source->model().SetText("go");
  source->model().enabled = false;
  source->model().textPosition = 3;
  fileimage::CFileImageMaker maker;
  // Saves the component, not the view, so the record also has to say which kind of view it holds.
  ASSERT_TRUE(list_.GetOrCreate(5)->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  // Component 7 is never asked for a button view in this test, so the button found after the load
  // can only have come from the record.
  CGUIComponent* other = list_.GetOrCreate(7);
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(other->Load(11, reader, false));
  auto* copy = dynamic_cast<CGUIButtonView*>(other->view());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->model().text, "go");
  EXPECT_FALSE(copy->model().enabled);
  EXPECT_EQ(copy->model().textPosition, 3);
  // Loading must leave the copy listening to its own model; otherwise later changes to the copy
  // would not rebuild its look.
  EXPECT_EQ(copy->model().GetListener(), copy);
}

TEST_F(ButtonViewTest, UpdatePlacesTheFaceByTheOwnersOriginAndMakesItClickable) {
  CGUIComponent* c = list_.GetOrCreate(5);
  CGUIButtonView* view = ButtonOf(5);
  view->model().width = 200;
  view->model().height = 30;
  // Width and height were written directly, so the view has to be told before its size is read
  // further down.
  view->model().NotifyUpdate();
  // Origin mode 9 puts the origin at the bottom right corner, so the face must move left by its
  // full width and up by its full height.
  c->model().originMode = 9;
  c->model().skipRate = 7;
  c->model().SetStateString(3, "down.wav");
  partsengine::CPartsProjection projection;
  // Update lays out the face and hands the owner's values down to it. The owner's fields are
  // therefore set before this call, and the face is read only after it.
  view->Update(0, false, projection);
  CGUIComponent* face = view->face();
  // The size is read back from the view, so the expected offsets follow the size actually built
  // instead of repeating 200 and 30.
  const int32_t w = view->GetWidth(1), h = view->GetHeight(1);
  EXPECT_EQ(face->GetPositionX(), float(-w));
  EXPECT_EQ(face->GetPositionY(), float(-h));
  EXPECT_TRUE(face->IsClickable());
  EXPECT_EQ(face->model().skipRate, 7);
  EXPECT_EQ(face->GetStateString(3), "down.wav");
}

}  // namespace
