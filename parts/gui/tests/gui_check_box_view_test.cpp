// The check box view through its component: the toggle on a left release over a part, event 25
// after the check observers and only when the flag still differs, the hold, the label's place,
// a failed load that stays attached and the component record round trip.
#include "parts/gui/gui_check_box_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/fileimage.h"
#include "parts/core/projection.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"

namespace {

using partsengine::CGUICheckBoxView;
using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CLLPartsFactory;

// Records the check changes it hears; optionally checks the box again when it hears an uncheck,
// as a radio button box does.
class CheckRecorder final : public partsengine::CEventObserverBase {
 public:
  void OnCheckChange(IEventSender* sender, int32_t checked) override {
    // Recorded before the box is set back. The nested SetChecked calls this method again with 1,
    // so the values end up in the order 0, 1; pushing afterwards would reverse them.
    values.push_back(checked);
    senders.push_back(sender);
    // Reacting only to an uncheck ends the recursion: the nested call brings a 1, which is
    // recorded and goes no further.
    if (setBack != nullptr && checked == 0) setBack->SetChecked(true);
  }
  std::vector<int32_t> values;
  std::vector<IEventSender*> senders;
  // Null makes this a plain recorder. Otherwise it points to the view to check again and is not
  // owned.
  CGUICheckBoxView* setBack = nullptr;
};

class CheckBoxViewTest : public ::testing::Test {
 protected:
  // Makes the component a check box on first use. A failed cast is reported but the null pointer
  // is still returned, since ASSERT can't be used in a function with a return value.
  CGUICheckBoxView* BoxOf(int32_t number) {
    auto* view = dynamic_cast<CGUICheckBoxView*>(list_.GetOrCreate(number)->GetCheckBoxView());
    EXPECT_NE(view, nullptr);
    return view;
  }

  // Declared before the list that keeps its address, so that it is destroyed after the list.
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

TEST_F(CheckBoxViewTest, LeftReleaseOverAPartTogglesAndSendsEventTwentyFiveOnce) {
  CGUIComponent* c = list_.GetOrCreate(5);
  ASSERT_TRUE(c->SetPartsType(partsengine::kViewCheckBox, 1));
  auto* view = dynamic_cast<CGUICheckBoxView*>(c->view());
  ASSERT_NE(view, nullptr);
  CheckRecorder rec;
  // Observes the owning component and not the view's own check observers, so the recorded values
  // are the ones the view passes on through its owner.
  c->AddObserver(&rec);
  struct Case {
    const char* what;
    bool overLabel;  // the cursor is over the label (else over nothing or the box)
    bool cursorOn;
    int32_t key;
    bool checked;  // after the release
    std::vector<int32_t> events;
  };
  // The cases share one view and one recorder, so flag and events carry over. The first two leave
  // the box unchecked, the third checks it and sends 1, and the fourth unchecks it and adds 0,
  // giving {1, 0}.
  const Case cases[] = {
      {"left release off the box", false, false, 1, false, {}},
      {"right release on the box", false, true, 2, false, {}},
      {"left release on the box", false, true, 1, true, {1}},
      {"left release on the label", true, true, 1, false, {1, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Box and label are separate components, and a release over either has to toggle the same
    // flag.
    CGUIComponent* part = k.overLabel ? view->label() : view->box();
    if (k.cursorOn) {
      // The view learns where the cursor is only from these events. Without the mouse-over, the
      // release below counts as one off the check box and toggles nothing.
      part->subject.NotifyMouseOver(1, 1, 5, part);
    } else {
      part->subject.NotifyMouseLeave(1, 1, part);
    }
    EXPECT_EQ(view->IsCursorOn(), k.cursorOn);
    // A full press and release is played, and the toggle must come from the release alone: one
    // that also reacted to the held key would undo itself.
    part->subject.NotifyKeyHeld(k.key, part);
    part->subject.NotifyKeyUp(k.key, part);
    EXPECT_EQ(view->IsChecked(), k.checked);
    EXPECT_EQ(view->model().checked, k.checked);
    EXPECT_EQ(rec.values, k.events);
    // Takes the cursor off the part again, so the next case starts with neither box nor label
    // under it.
    part->subject.NotifyMouseLeave(1, 1, part);
  }
  c->RemoveObserver(&rec);
}

// In the third case the outer SetChecked(false) tells the check observer 0, which checks the box
// again. That nested call sends 1 to both kinds of observer. Back in the outer call the flag is no
// longer 0, so the owner's observers never hear the outdated 0 and their list is just {1}.
TEST_F(CheckBoxViewTest, CheckObserversHearFirstAndARecheckLeavesTheViewsObserversInStep) {
  struct Case {
    const char* what;
    bool initially;
    bool set;
    bool observerRechecks;
    bool checkedAfter;
    std::vector<int32_t> checkEvents;
    std::vector<int32_t> ownEvents;  // the last one matches the flag
  };
  const Case cases[] = {
      {"check", false, true, false, true, {1}, {1}},
      {"uncheck", true, false, false, false, {0}, {0}},
      {"uncheck checked again by an observer", true, false, true, true, {0, 1}, {1}},
  };
  int32_t number = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CGUIComponent* c = list_.GetOrCreate(number);
    // Each case moves on to a new component, so no flag or observer is left over from the one
    // before.
    CGUICheckBoxView* view = BoxOf(number++);
    // Set before the recorders are attached, so reaching the starting state is not recorded.
    view->SetChecked(k.initially);
    CheckRecorder checks, own;
    if (k.observerRechecks) checks.setBack = view;
    view->AddCheckObserver(&checks);
    // Added a second time on purpose: a duplicate must be ignored, or each change would be heard
    // twice.
    view->AddCheckObserver(&checks);
    EXPECT_EQ(view->GetCheckObservers().size(), 1u) << "added once";
    c->AddObserver(&own);
    view->SetChecked(k.set);
    EXPECT_EQ(view->IsChecked(), k.checkedAfter);
    EXPECT_EQ(checks.values, k.checkEvents);
    EXPECT_EQ(own.values, k.ownEvents);
    ASSERT_FALSE(checks.senders.empty());
    // Check observers get the view itself as the sender, which lets them tell one box from
    // another.
    EXPECT_EQ(checks.senders[0], static_cast<IEventSender*>(view));
    // The flag already held sends nothing.
    checks.setBack = nullptr;
    const size_t heard = checks.values.size();
    view->SetChecked(k.checkedAfter);
    EXPECT_EQ(checks.values.size(), heard);
    // Both recorders are locals of this loop pass and must be detached before they go out of
    // scope.
    view->RemoveCheckObserver(&checks);
    EXPECT_TRUE(view->GetCheckObservers().empty());
    c->RemoveObserver(&own);
  }
}

TEST_F(CheckBoxViewTest, HeldViewRebuildsOnceAtTheResume) {
  CGUICheckBoxView* view = BoxOf(5);
  const int32_t start = view->rebuildCount();
  view->SuspendUpdate();
  view->model().SetText("one");
  // Checking the box alters its look too, so it is held back like the two setters around it, and
  // the three changes cost one rebuild together.
  view->SetChecked(true);
  view->model().SetCGName("cg");
  EXPECT_EQ(view->rebuildCount(), start);
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 1);
  view->SuspendUpdate();
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 1);
  view->model().SetText("two");
  EXPECT_EQ(view->rebuildCount(), start + 2);
}

TEST_F(CheckBoxViewTest, LabelIsHiddenInButtonModeAndPlacedRightOfTheBox) {
  CGUIComponent* c = list_.GetOrCreate(5);
  CGUICheckBoxView* view = BoxOf(5);
  partsengine::CPartsProjection projection;
  struct Case {
    const char* what;
    bool buttonMode;
    bool labelShown;
  };
  const Case cases[] = {{"label", false, true}, {"button mode", true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    view->model().SetText("x");
    view->model().buttonMode = k.buttonMode;
    // Needed because buttonMode was written as a plain field, which by itself tells the view
    // nothing.
    view->model().NotifyUpdate();
    // Origin mode 1 is the top left corner, so the box is expected at 0 and the label's position
    // is simply its distance from the box.
    c->model().originMode = 1;
    view->Update(0, false, projection);
    const int32_t boxWidth = view->box()->GetPartsView()->GetWidth(1);
    EXPECT_EQ(view->label()->model().show, k.labelShown ? 1 : 0);
    EXPECT_EQ(view->box()->GetPositionX(), 0.0f);
    if (k.labelShown) {
      EXPECT_EQ(view->label()->GetPositionX(), float(boxWidth)) << "right of the box";
    } else {
      // A hidden label must not add to the width, or the layout would keep an empty area beside
      // the button.
      EXPECT_EQ(view->GetWidth(1), boxWidth) << "the box alone";
    }
  }
}

TEST_F(CheckBoxViewTest, FailedLoadStaysAttachedAndTheRecordRoundTrips) {
  CGUICheckBoxView* source = BoxOf(5);
  source->model().SetText("tick");
  source->SetChecked(true);
  fileimage::CFileImageMaker maker;
  // The component's record, which carries the kind of view along with it, so component 6 becomes a
  // check box only by loading it.
  ASSERT_TRUE(list_.GetOrCreate(5)->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  CGUIComponent* other = list_.GetOrCreate(6);
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(other->Load(11, reader, false));
  auto* copy = dynamic_cast<CGUICheckBoxView*>(other->view());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsChecked());
  EXPECT_EQ(copy->model().text, "tick");

  fileimage::CFileImageMaker own;
  // The view's own record without the component's data, since it is read back below by the view's
  // Load and not by a component.
  ASSERT_TRUE(source->Save(own));
  const std::vector<uint8_t> record = own.GetBytes();
  CGUICheckBoxView* view = BoxOf(7);
  const int32_t before = view->rebuildCount();
  // By the model's record layout nine bytes hold width, height and the checked byte, so the load
  // fails at the box colour.
  fileimage::CFileImageAnalyser cut(record.data(), 9);
  EXPECT_FALSE(view->Load(2, cut));
  EXPECT_EQ(view->model().GetListener(), view);
  // A failed load still rebuilds exactly once, so the look matches whatever part of the model was
  // read.
  EXPECT_EQ(view->rebuildCount(), before + 1);
  view->model().SetText("later");
  EXPECT_EQ(view->rebuildCount(), before + 2);
}

}  // namespace
