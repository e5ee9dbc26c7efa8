// The list box view through its component in a controller stack driven by the input engine's
// test hook: rows only for the visible items, the embedded scroll bar's amounts, the wheel, a
// click selecting with event 26 (and never scrolling), the script selection followed into view,
// the script scroll store, the scroll bar's own event kept inside, the hold, and the loads.
#include "parts/gui/gui_list_box_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "parts/core/ll_parts.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "parts/gui/tests/control_input_fixture.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIListBoxView;

// Adds list box helpers to the shared control input fixture. The tests work on three layers: the
// model holds the items and the scroll position, the embedded scroll bar holds its own position,
// and the row components show the text.
class ListBoxViewTest : public guitest::ControlInputTest {
 protected:
  // A list box at (0, 0): 200 x 150, rows 16 high, items "i0", "i1", ...
  CGUIListBoxView* Make(int32_t number, int32_t items) {
    // Calling GetListBoxView on a fresh component number gives it a list box view; the cast
    // reaches the members specific to the list box, and a null result ends the helper before it is
    // used.
    auto* view = dynamic_cast<CGUIListBoxView*>(Component(number)->GetListBoxView());
    EXPECT_NE(view, nullptr);
    if (view == nullptr) return nullptr;
    // Held while the items go in, so that filling the list does not rebuild the view per item.
    view->SuspendUpdate();
    for (int32_t i = 0; i < items; ++i) view->model().AddItem("i" + std::to_string(i));
    view->ResumeUpdate();
    return view;
  }
  static std::string RowText(CGUIListBoxView* view, size_t row) {
    // The row index is not checked here, so it has to be below rows().size(). A missing text
    // sprite becomes a readable string, which fails the comparison instead of crashing.
    auto* sprite = dynamic_cast<partsengine::CTextSprite*>(
        view->rows()[row]->GetPartsView()->GetParts()->GetSprite(1));
    return sprite != nullptr ? sprite->GetText() : "(no text sprite)";
  }
  static int32_t Position(CGUIListBoxView* view) { return view->scrollbar()->model().position; }
};

// The row count is the smaller of height / line height, rounded down, and the item count: 150 / 16
// gives 9 rows for 30 items but 4 rows for 4 items, and a height of 10 has no room for a whole
// row. The capped case is 16384 / 16 = 1024.
TEST_F(ListBoxViewTest, RowsExistOnlyForTheVisibleItems) {
  struct Case {
    int32_t height, lineHeight, items;
    size_t rows;
  };
  const Case cases[] = {
      {150, 16, 30, 9},
      {150, 16, 4, 4},
      {150, 16, 0, 0},
      {10, 16, 5, 0},
      {160, 16, 10, 10},
      {160, 16, 10000, 10},
      {150, 1, 3, 3},
      // A height from a record: no more rows than the largest part surface (16384) holds.
      {INT32_MAX, 16, 2000, 1024},
  };
  int32_t number = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.height) + " / " + std::to_string(k.lineHeight) + ", " +
                 std::to_string(k.items) + " items");
    // A new component number per case keeps state from one case out of the next.
    CGUIListBoxView* view = Make(number++, k.items);
    view->model().SetSize(200, k.height);
    view->model().SetLineHeight(k.lineHeight);
    Run(600, 400);
    EXPECT_EQ(view->rows().size(), k.rows);
    const auto& bar = view->scrollbar()->model();
    // The bar's display amount is the number of rows made, not the number that would fit: with 4
    // items it is 4, not 9.
    EXPECT_EQ(bar.display, int32_t(k.rows));
    EXPECT_EQ(bar.total, k.items);
    EXPECT_EQ(bar.width, 16);
    EXPECT_EQ(bar.prevButtonSize, 16);
    // The box is 200 wide and the bar 16, so the bar starts at 200 - 16 = 184.
    EXPECT_EQ(view->scrollbarPart()->GetPositionX(), 184.0f) << "along the right edge";
    for (size_t j = 0; j < view->rows().size(); ++j) {
      EXPECT_EQ(RowText(view, j), "i" + std::to_string(j));
      // Row text sits 2 pixels below the top of its line, so row 3 at line height 16 is at 50.
      EXPECT_EQ(view->rows()[j]->GetPositionY(), float(j) * float(k.lineHeight) + 2.0f);
    }
  }
  // Fewer items take rows away again.
  CGUIListBoxView* view = Make(number, 30);
  // No frame is run after these changes: the rows have to follow a model change at once.
  view->model().ClearItems();
  view->model().AddItem("only");
  EXPECT_EQ(view->rows().size(), 1u);
}

// The new position is start + 3 * (backward - forward), held between 0 and 30 items - 9 rows = 21.
// So 10 with two notches forward gives 4, 100 notches back stop at 21, and 2 with five forward
// stops at 0.
TEST_F(ListBoxViewTest, WheelMovesThreeRowsPerNotchAndIsPassedOn) {
  struct Case {
    int32_t start, forward, backward, position;
  };
  const Case cases[] = {
      {0, 0, 1, 3},
      {10, 2, 0, 4},
      {0, 0, 100, 21},
      {2, 5, 0, 0},
  };
  int32_t number = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.start) + " by " + std::to_string(k.forward) + "/" +
                 std::to_string(k.backward));
    CGUIListBoxView* view = Make(number, 30);
    guitest::ControlEventRecorder rec;
    Component(number++)->AddObserver(&rec);
    view->SetScrollPosition(k.start);
    Run(600, 400);
    // Whatever the setup recorded is dropped, so the check below sees just what the wheel causes.
    rec.scrolls.clear();
    CGUIComponent* background = view->background();
    // The wheel is notified on the background part, as the view listens there and passes the event
    // on to the component's observers.
    background->subject.NotifyMouseWheel(k.forward, k.backward, background);
    Run(600, 400);
    EXPECT_EQ(Position(view), k.position);
    EXPECT_EQ(view->model().scrollPosition, k.position) << "taken over by the frame";
    EXPECT_EQ(RowText(view, 0), "i" + std::to_string(k.position));
    ASSERT_EQ(rec.wheels.size(), 1u);
    EXPECT_TRUE(rec.scrolls.empty()) << "the scroll bar's event stays inside";
    // The number was already advanced above, hence the - 1. The recorder dies with this iteration,
    // so it must be detached first.
    Component(number - 1)->RemoveObserver(&rec);
  }
}

TEST_F(ListBoxViewTest, ClickSelectsWithEventTwentySixAndNeverScrolls) {
  CGUIListBoxView* view = Make(10, 30);
  guitest::ControlEventRecorder rec;
  Component(10)->AddObserver(&rec);
  Settle();
  // y = 2 * 16 + 5 = 37 lies inside row 2, which covers 32 to 47.
  Click(50, 2 * 16 + 5);
  EXPECT_EQ(view->model().selectedIndex, 2);
  EXPECT_EQ(view->GetHoveredIndex(), 2);
  EXPECT_EQ(view->GetHoveredItem(), "i2");
  Click(50, 2 * 16 + 5);  // the same item again
  Click(50, 8 * 16 + 5);  // the last visible row
  // One more frame, because a selection that is to be followed would move the bar in a frame and
  // not at the click itself.
  Run(50, 8 * 16 + 5);
  EXPECT_EQ(view->model().selectedIndex, 8);
  EXPECT_EQ(Position(view), 0) << "a click never scrolls";
  // Clicking the item that is already selected reports it again, hence the 2 twice.
  const std::vector<int32_t> selections = {2, 2, 8};
  EXPECT_EQ(rec.selections, selections);
  EXPECT_EQ(rec.clicks.size(), 3u) << "each click is passed on";
  // Scrolled down, row 0 is item 3.
  view->background()->subject.NotifyMouseWheel(0, 1, view->background());
  // One notch back put the bar at 3, so the click on row 0 selects 0 + 3.
  Click(50, 5);
  EXPECT_EQ(view->model().selectedIndex, 3);
  Component(10)->RemoveObserver(&rec);
}

// With 9 rows, an item below the view ends up last: 20 - 9 + 1 = 12. An item above becomes the
// first row, and 7 is already within 5 to 13. Index 50 is cut to 29, which gives 29 - 8 = 21.
TEST_F(ListBoxViewTest, ScriptSelectionIsFollowedIntoViewAtTheNextFrame) {
  struct Case {
    int32_t start, select, position, selected;
  };
  const Case cases[] = {
      {0, 20, 12, 20},  // below: it becomes the last visible row
      {5, 2, 2, 2},     // above: it becomes the first
      {5, 7, 5, 7},     // visible: no scroll
      {0, 50, 21, 29},  // clamped to the last item
  };
  int32_t number = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.start) + " select " + std::to_string(k.select));
    CGUIListBoxView* view = Make(number, 30);
    guitest::ControlEventRecorder rec;
    Component(number++)->AddObserver(&rec);
    view->SetScrollPosition(k.start);
    Run(600, 400);
    view->SelectByScript(k.select);
    // The event carries the clamped index, not the one the script asked for.
    EXPECT_EQ(rec.selections, std::vector<int32_t>{k.selected}) << "event 26 at once";
    EXPECT_EQ(Position(view), k.start) << "not before the frame";
    Run(600, 400);
    EXPECT_EQ(Position(view), k.position);
    Run(600, 400);
    EXPECT_EQ(RowText(view, 0), "i" + std::to_string(k.position));
    EXPECT_EQ(view->selectionBar()->model().show, 1);
    // The selection bar is placed relative to the first visible row: item 20 at position 12 is 8
    // lines down, at 128.
    EXPECT_EQ(view->selectionBar()->GetPositionY(), float((k.selected - k.position) * 16));
    // Consumed: scrolling away does not come back to the selection.
    view->SetScrollPosition(k.position == 0 ? 15 : 0);
    Run(600, 400);
    EXPECT_EQ(Position(view), k.position == 0 ? 15 : 0);
    Component(number - 1)->RemoveObserver(&rec);
  }
}

// The model keeps the raw value until the next frame, while the bar clamps at once to 30 - 9 = 21;
// the frame then copies the bar's position back into the model.
TEST_F(ListBoxViewTest, ScrollStoreBeyondTheRangeIsClampedByTheNextFrame) {
  CGUIListBoxView* view = Make(10, 30);
  view->SetScrollPosition(100);
  EXPECT_EQ(view->model().scrollPosition, 100);
  EXPECT_EQ(Position(view), 21);
  Run(600, 400);
  EXPECT_EQ(view->model().scrollPosition, 21);
  EXPECT_EQ(RowText(view, 8), "i29");
}

TEST_F(ListBoxViewTest, HeldViewRebuildsOnceAtTheResume) {
  CGUIListBoxView* view = Make(10, 0);
  // Taken after Make, whose own hold and resume may already have counted.
  const int32_t start = view->rebuildCount();
  view->SuspendUpdate();
  for (int32_t i = 0; i < 100; ++i) view->model().AddItem("x");
  view->model().SetLineHeight(20);
  EXPECT_EQ(view->rebuildCount(), start);
  EXPECT_TRUE(view->rows().empty());
  view->ResumeUpdate();
  // 101 changes were made under the hold, and they cost a single rebuild.
  EXPECT_EQ(view->rebuildCount(), start + 1);
  // 150 / 20 gives 7 whole rows.
  EXPECT_EQ(view->rows().size(), 7u);
}

TEST_F(ListBoxViewTest, RecordRoundTripsAndAFailedLoadStaysAttached) {
  CGUIListBoxView* source = Make(10, 30);
  // Written straight into the model, past SelectByScript, so no request to follow it is pending.
  source->model().selectedIndex = 25;  // out of view: a loaded selection does not scroll
  source->SetScrollPosition(4);
  Run(600, 400);
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(Component(10)->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(Component(11)->Load(11, reader, false));
  auto* copy = dynamic_cast<CGUIListBoxView*>(Component(11)->view());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->model().GetItemCount(), 30);
  EXPECT_EQ(copy->rows().size(), 9u);
  EXPECT_EQ(Position(copy), 4);
  Run(600, 400);
  // Following the loaded selection 25 would have moved the bar to 25 - 9 + 1 = 17.
  EXPECT_EQ(Position(copy), 4);
  EXPECT_EQ(RowText(copy, 0), "i4");

  fileimage::CFileImageMaker own;
  ASSERT_TRUE(source->Save(own));
  const std::vector<uint8_t> record = own.GetBytes();
  CGUIListBoxView* view = Make(12, 0);
  const int32_t before = view->rebuildCount();
  // Nine bytes end the view's own record early, so the load starts and then fails.
  fileimage::CFileImageAnalyser cut(record.data(), 9);
  EXPECT_FALSE(view->Load(cut));
  // Without the update target, later model changes would no longer reach the view; the AddItem
  // below proves that they do.
  EXPECT_EQ(view->model().updateTarget, view);
  EXPECT_EQ(view->rebuildCount(), before + 1);
  view->model().AddItem("later");
  EXPECT_EQ(view->rebuildCount(), before + 2);
  EXPECT_EQ(view->rows().size(), 1u);
}

}  // namespace
