// The scroll bar view through its component in a controller stack driven by the input engine's
// test hook: the geometry of both orientations (bar length with its minimum, the length raised
// to hold the pieces, disabled buttons when nothing scrolls), the layout with origin offsets,
// the track jump, the bar drag and the arrow repeats through the input controller, event 23,
// presses that must change nothing, the hold, a failed load and the record round trip.
#include "parts/gui/gui_scrollbar_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/tests/control_input_fixture.h"

namespace {

using partsengine::CGUIButtonView;
using partsengine::CGUIComponent;
using partsengine::CGUIScrollbarView;

using ScrollRecorder = guitest::ControlEventRecorder;

class ScrollbarViewTest : public guitest::ControlInputTest {
 protected:
  CGUIScrollbarView* Make(int32_t number, bool vertical) {
    CGUIComponent* c = Component(number);
    auto* view = dynamic_cast<CGUIScrollbarView*>(vertical ? c->GetVScrollbarView()
                                                           : c->GetHScrollbarView());
    EXPECT_NE(view, nullptr);
    return view;
  }
  static CGUIButtonView* ButtonOf(CGUIComponent* part) {
    return dynamic_cast<CGUIButtonView*>(part->view());
  }
};

TEST_F(ScrollbarViewTest, GeometryOfBothOrientations) {
  struct Case {
    const char* what;
    bool vertical;
    int32_t total, display;
    int32_t length;  // set through the size when not 0
    int32_t kind;
    int32_t width, height;  // of the view
    int32_t bar;
    bool enabled;  // both buttons
    int32_t buttonW, buttonH;
  };
  const Case cases[] = {
      {"new vertical: 208 / 100 raised to 16", true, 100, 1, 0, 2, 24, 256, 16, true, 24, 24},
      {"new horizontal", false, 100, 1, 0, 3, 256, 24, 16, true, 24, 24},
      {"a tenth shown: 208 / 100 x 10", true, 100, 10, 0, 2, 24, 256, 20, true, 24, 24},
      {"nothing to scroll: no bar, buttons off", true, 50, 50, 0, 2, 24, 256, 0, false, 24, 24},
      {"a display above the total", false, 10, 20, 0, 3, 256, 24, 0, false, 24, 24},
      {"too short: raised to both buttons and the bar", true, 100, 10, 30, 2, 24, 64, 16, true, 24,
       24},
      {"too short, horizontal", false, 100, 1, 10, 3, 64, 24, 16, true, 24, 24},
  };
  int32_t number = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CGUIScrollbarView* view = Make(number++, k.vertical);
    auto& m = view->model();
    m.SetTotal(k.total);
    m.SetDisplay(k.display);
    if (k.length != 0) m.SetSize(k.length, 24);
    EXPECT_EQ(view->GetViewKind(), k.kind);
    EXPECT_EQ(view->IsVertical(), k.vertical);
    EXPECT_EQ(view->GetWidth(1), k.width);
    EXPECT_EQ(view->GetHeight(1), k.height);
    EXPECT_EQ(view->barLength(), k.bar);
    for (CGUIComponent* part : {view->prevButton(), view->nextButton()}) {
      CGUIButtonView* button = ButtonOf(part);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->model().enabled, k.enabled);
      EXPECT_EQ(button->model().width, k.buttonW);
      EXPECT_EQ(button->model().height, k.buttonH);
    }
    EXPECT_EQ(m.prevButtonName, k.vertical ? ENGINE_TEXT("上ボタン") : ENGINE_TEXT("左ボタン"));
    EXPECT_EQ(m.nextButtonName, k.vertical ? ENGINE_TEXT("下ボタン") : ENGINE_TEXT("右ボタン"));
    Run(600, 400);
    EXPECT_EQ(view->bar()->model().show, k.bar > 0 ? 1 : 0);
    if (k.bar > 0) {
      CGUIComponent* bar = view->bar();
      const int32_t along =
          k.vertical ? bar->GetPartsView()->GetHeight(1) : bar->GetPartsView()->GetWidth(1);
      EXPECT_EQ(along, k.bar) << "the bar's default look has the bar length";
    }
  }
}

TEST_F(ScrollbarViewTest, AskingForTheOtherOrientationMakesAFreshScrollBar) {
  CGUIScrollbarView* vertical = Make(10, true);
  vertical->model().SetTotal(500);
  CGUIScrollbarView* horizontal = Make(10, false);
  EXPECT_EQ(Component(10)->view()->GetViewKind(), partsengine::kViewHScrollbar);
  EXPECT_EQ(horizontal->model().total, 100) << "default values";
  EXPECT_EQ(Make(10, false), horizontal) << "the same orientation keeps the view";
}

TEST_F(ScrollbarViewTest, PiecesAreLaidOutAlongTheAxisFromTheOrigin) {
  struct Case {
    const char* what;
    bool vertical;
    int32_t originMode;
    float ox, oy;
  };
  const Case cases[] = {
      {"vertical, top left", true, 1, 0, 0},
      {"vertical, centre", true, 5, -12, -128},
      {"horizontal, bottom right", false, 9, -256, -24},
  };
  int32_t number = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CGUIScrollbarView* view = Make(number, k.vertical);
    Component(number++)->model().originMode = k.originMode;
    view->model().SetTotal(100);
    view->model().SetDisplay(10);
    view->model().SetValue(45);  // rate 0.5: the bar 94 into its travel of 188
    Run(600, 400);
    const std::pair<CGUIComponent*, float> along[] = {{view->prevButton(), 0},
                                                      {view->nextButton(), 232},
                                                      {view->bar(), 118},
                                                      {view->track(), 24}};
    for (const auto& [part, a] : along) {
      EXPECT_EQ(part->GetPositionX(), k.vertical ? k.ox : k.ox + a);
      EXPECT_EQ(part->GetPositionY(), k.vertical ? k.oy + a : k.oy);
    }
  }
}

// Presses through the input controller: the track jump puts the bar's centre at the press, the
// held button drags it, the arrow buttons step at the press and at each repeat tick, and every
// change reaches the component's observers as event 23 with the maximum position.
TEST_F(ScrollbarViewTest, TrackJumpDragAndRepeatsMoveThePositionAndSendEventTwentyThree) {
  CGUIScrollbarView* view = Make(10, true);
  view->model().SetTotal(100);
  view->model().SetDisplay(10);  // maximum 90, bar 20, travel 188
  view->model().SetButtonStep(5);
  ScrollRecorder rec;
  Component(10)->AddObserver(&rec);
  Settle();
  rec.scrolls.clear();

  Run(12, 150);
  Run(12, 150, true);  // (150 - 24 - 10) / 188 of 90
  EXPECT_EQ(view->model().position, 55);
  EXPECT_EQ(view->bar()->model().stateLock, 1) << "the bar keeps its key-down look";
  Run(12, 170, true);  // 20 / 188 further
  EXPECT_EQ(view->model().position, 65);
  Run(12, 170);
  EXPECT_EQ(view->bar()->model().stateLock, 0);
  Run(12, 170);
  const std::vector<std::pair<int32_t, int32_t>> dragged = {{55, 90}, {65, 90}};
  EXPECT_EQ(rec.scrolls, dragged);

  // The bar itself: a press does not jump, a drag moves from where it was.
  const int32_t barTop = 24 + view->model().ComputeBarOffset(view->barLength());
  Run(12, barTop + 5);
  Run(12, barTop + 5, true);
  EXPECT_EQ(view->model().position, 65) << "a press on the bar does not jump";
  Run(12, barTop + 5 - 47, true);  // a quarter of the travel back
  Run(12, barTop + 5 - 47);
  EXPECT_EQ(view->model().position, 42);

  // Next button: one step at the press, one per repeat tick (first after 500 ms).
  Run(12, 244);
  Run(12, 244, true);
  EXPECT_EQ(view->model().position, 47);
  Run(12, 244, true, 100);
  EXPECT_EQ(view->model().position, 47) << "no tick before the first delay";
  Run(12, 244, true, 500);
  EXPECT_EQ(view->model().position, 52);
  Run(12, 244);
  Run(12, 12);
  Run(12, 12, true);
  EXPECT_EQ(view->model().position, 47) << "previous button";
  Run(12, 12);
  Run(12, 12);
  EXPECT_EQ(rec.scrolls.back(), std::make_pair(47, 90));
  const size_t heard = rec.scrolls.size();
  Run(12, 12);
  EXPECT_EQ(rec.scrolls.size(), heard) << "nothing new, nothing sent";
  Component(10)->RemoveObserver(&rec);
}

// Events injected as the pieces send them, for the presses that must change nothing.
TEST_F(ScrollbarViewTest, PressesThatMustNotMoveTheBar) {
  struct Case {
    const char* what;
    int32_t total, display, length;
    int32_t key;
  };
  const Case cases[] = {
      {"the right button on the track", 100, 10, 256, 2},
      {"nothing to scroll", 10, 10, 256, 1},
      // The bar fills the track: no travel to divide by.
      {"the bar fills the track", 100, 10, 64, 1},
  };
  int32_t number = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CGUIScrollbarView* view = Make(number++, true);
    view->model().SetTotal(k.total);
    view->model().SetDisplay(k.display);
    view->model().SetSize(k.length, 24);
    Run(600, 400);
    const int32_t before = view->model().position;
    const float rateBefore = view->model().rate;
    CGUIComponent* part = view->track();
    hook_->MoveCursor(12, 60);
    part->subject.NotifyKeyDown(k.key, part);
    hook_->MoveCursor(12, 200);
    part->subject.NotifyKeyHeld(k.key, part);
    part->subject.NotifyKeyUp(k.key, part);
    EXPECT_EQ(view->model().position, before);
    EXPECT_EQ(view->model().rate, rateBefore);
    EXPECT_EQ(view->bar()->model().stateLock, 0);
  }
}

TEST_F(ScrollbarViewTest, WheelIsOnlyPassedOn) {
  CGUIScrollbarView* view = Make(10, true);
  view->model().SetDisplay(10);
  ScrollRecorder rec;
  Component(10)->AddObserver(&rec);
  view->track()->subject.NotifyMouseWheel(3, 0, view->track());
  EXPECT_EQ(rec.wheels.size(), 1u);
  EXPECT_EQ(view->model().position, 0);
  Component(10)->RemoveObserver(&rec);
}

TEST_F(ScrollbarViewTest, HeldViewRebuildsOnceAtTheResume) {
  CGUIScrollbarView* view = Make(10, true);
  const int32_t start = view->rebuildCount();
  view->SuspendUpdate();
  view->model().SetTotal(300);
  view->model().SetValue(40);
  view->model().SetCGName("sb");
  EXPECT_EQ(view->rebuildCount(), start);
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 1);
  view->model().SetValue(41);
  EXPECT_EQ(view->rebuildCount(), start + 2);
}

TEST_F(ScrollbarViewTest, FailedLoadStaysAttachedAndTheRecordRoundTrips) {
  CGUIScrollbarView* source = Make(10, false);
  source->model().SetTotal(400);
  source->model().SetDisplay(40);
  source->model().SetValue(120);
  source->model().SetCGName("sb");
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(Component(10)->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  CGUIComponent* other = Component(11);
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(other->Load(11, reader, false));
  auto* copy = dynamic_cast<CGUIScrollbarView*>(other->view());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsVertical());
  EXPECT_EQ(copy->model().total, 400);
  EXPECT_EQ(copy->model().position, 120);
  EXPECT_EQ(copy->model().barCGName, "sb" + ENGINE_TEXT("／バー"));
  EXPECT_EQ(copy->barLength(), 20) << "rebuilt from the record: 208 / 400 x 40";

  fileimage::CFileImageMaker own;
  ASSERT_TRUE(source->Save(own));
  const std::vector<uint8_t> record = own.GetBytes();
  CGUIScrollbarView* view = Make(12, true);
  const int32_t before = view->rebuildCount();
  fileimage::CFileImageAnalyser cut(record.data(), 9);
  EXPECT_FALSE(view->Load(2, cut));
  EXPECT_EQ(view->model().listener, view);
  EXPECT_EQ(view->rebuildCount(), before + 1);
  view->model().SetValue(3);
  EXPECT_EQ(view->rebuildCount(), before + 2);
}

}  // namespace
