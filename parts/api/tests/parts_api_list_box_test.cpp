// PartsEngine functions 316 to 340 called from scripts: a part turned into a list box by its first
// setter, values stored and read back through the list box's model, the size refusal, the row
// height floor, the selection clamp with its item-select event, item edits by index and the list
// box's own scroll bar. What every control family shares is in
// parts_api_control_families_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/core/events.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_list_box_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_scrollbar_view.h"
#include "tests/support/parts_harness.h"

namespace list_box_test {

using partsapitest::RunScript;
using partsengine::CGUIListBoxModel;
using partsengine::CGUIListBoxView;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The list box view of part `number` (the part becomes a list box when it is something else).
CGUIListBoxView* ListBoxOf(PartsHarness& h, int32_t number) {
  return static_cast<CGUIListBoxView*>(h.engine().GetMainScene().controllers().GetViewOfKind(
      number, partsengine::kViewListBox));
}

// Records the item-select events a subject sends.
class SelectRecorder : public partsengine::CEventObserverBase {
 public:
  void OnItemSelect(IEventSender*, int32_t index) override {
    selections.push_back(index);
  }
  std::vector<int32_t> selections;
};

TEST(PartsEngineListBoxFunctions, ValuesRoundTripThroughTheModel) {
  RunScript(
      [](PartsScript& s) {
        // Number 5 starts as a plain part: the first setter turns it into a list box; number 6
        // is made by its first getter and answers the defaults.
        s.Call(316, {5, 120, 90})
            .Store("freshRow", 318, {6})
            .Store("freshMarginX", 320, {6})
            .Store("freshSelected", 338, {6})
            .Store("freshCursor", 333, {6})
            .Call(317, {5, 20})
            .Call(319, {5, 3, 4})
            .Call(322, {5, PartsArg::Text("frame")})
            .Call(339, {5, -2})
            .StringGlobal("cg")
            .Call(323, {5, PartsArg::Value("cg")})
            .Store("row", 318, {5})
            .Store("marginX", 320, {5})
            .Store("marginY", 321, {5})
            .Store("charSpace", 340, {5});
      },
      [](PartsHarness& h) {
        EXPECT_EQ(h.vm().Int("freshRow"), 16);
        EXPECT_EQ(h.vm().Int("freshMarginX"), 8);
        EXPECT_EQ(h.vm().Int("freshSelected"), -1);
        EXPECT_EQ(h.vm().Int("freshCursor"), -1);
        EXPECT_EQ(h.vm().Int("row"), 20);
        EXPECT_EQ(h.vm().Int("marginX"), 3);
        EXPECT_EQ(h.vm().Int("marginY"), 4);
        EXPECT_EQ(h.vm().Int("charSpace"), -2);
        EXPECT_EQ(h.vm().String("cg"), "frame");
        partsengine::CGUIComponent* part = h.engine().GetMainScene().FindComponent(5);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->view()->GetViewKind(), partsengine::kViewListBox);
        const CGUIListBoxModel& m = ListBoxOf(h, 5)->model();
        EXPECT_EQ(m.width, 120);
        EXPECT_EQ(m.height, 90);
      });
}

// The stores with a rule of their own, each in a fresh list box: the stored size, row height,
// selection and item list after the calls.
TEST(PartsEngineListBoxFunctions, SizeRowHeightSelectionAndItemEdges) {
  struct Case {
    const char* name;
    std::function<void(PartsScript&)> calls;
    int32_t width, height, rowHeight, selected;
    std::vector<std::string> items;
  };
  const auto three = [](PartsScript& s) {
    for (const char* text : {"a", "b", "c"}) s.Call(326, {5, PartsArg::Text(text)});
  };
  const std::vector<Case> cases = {
      {"negative height refused", [](PartsScript& s) { s.Call(316, {5, 100, -1}); }, 200, 150,
       16, -1, {}},
      {"negative width refused", [](PartsScript& s) { s.Call(316, {5, -1, 40}); }, 200, 150, 16,
       -1, {}},
      {"zero size stored", [](PartsScript& s) { s.Call(316, {5, 0, 0}); }, 0, 0, 16, -1, {}},
      {"row height 0 becomes 1", [](PartsScript& s) { s.Call(317, {5, 0}); }, 200, 150, 1, -1,
       {}},
      {"row height -9 becomes 1", [](PartsScript& s) { s.Call(317, {5, -9}); }, 200, 150, 1, -1,
       {}},
      {"selection above the list clamps to the last",
       [&](PartsScript& s) { three(s); s.Call(337, {5, 10}); }, 200, 150, 16, 2, {"a", "b", "c"}},
      {"selection below -1 becomes -1",
       [&](PartsScript& s) { three(s); s.Call(337, {5, 1}).Call(337, {5, -7}); }, 200, 150, 16,
       -1, {"a", "b", "c"}},
      {"selection in an empty list is -1", [](PartsScript& s) { s.Call(337, {5, 0}); }, 200, 150,
       16, -1, {}},
      {"insert clamps its index",
       [&](PartsScript& s) {
         three(s);
         s.Call(327, {5, 1, PartsArg::Text("x")})
             .Call(327, {5, -4, PartsArg::Text("first")})
             .Call(327, {5, 99, PartsArg::Text("last")});
       },
       200, 150, 16, -1, {"first", "a", "x", "b", "c", "last"}},
      {"set by index, outside the list ignored",
       [&](PartsScript& s) {
         three(s);
         s.Call(328, {5, 1, PartsArg::Text("B")}).Call(328, {5, 3, PartsArg::Text("no")});
       },
       200, 150, 16, -1, {"a", "B", "c"}},
      {"remove selects the item before",
       [&](PartsScript& s) { three(s); s.Call(337, {5, 0}).Call(331, {5, 2}); }, 200, 150, 16, 1,
       {"a", "b"}},
      {"remove outside the list ignored",
       [&](PartsScript& s) { three(s); s.Call(337, {5, 2}).Call(331, {5, 3}); }, 200, 150, 16, 2,
       {"a", "b", "c"}},
      {"clear empties", [&](PartsScript& s) { three(s); s.Call(332, {5}); }, 200, 150, 16, -1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScript(
        [&](PartsScript& s) {
          c.calls(s);
          s.Store("count", 329, {5}).Store("selected", 338, {5}).Store("row", 318, {5});
        },
        [&](PartsHarness& h) {
          const CGUIListBoxModel& m = ListBoxOf(h, 5)->model();
          EXPECT_EQ(m.width, c.width);
          EXPECT_EQ(m.height, c.height);
          EXPECT_EQ(h.vm().Int("row"), c.rowHeight);
          EXPECT_EQ(h.vm().Int("selected"), c.selected);
          EXPECT_EQ(h.vm().Int("count"), int32_t(c.items.size()));
          EXPECT_EQ(m.items, c.items);
        });
  }
}

TEST(PartsEngineListBoxFunctions, ItemReadsByIndexAreEmptyOutsideTheList) {
  RunScript(
      [](PartsScript& s) {
        for (const char* text : {"a", "b", "c"}) s.Call(326, {5, PartsArg::Text(text)});
        s.StringGlobal("first", "old")
            .StringGlobal("last", "old")
            .StringGlobal("past", "old")
            .StringGlobal("negative", "old")
            .StringGlobal("cursor", "old")
            .Call(330, {5, 0, PartsArg::Value("first")})
            .Call(330, {5, 2, PartsArg::Value("last")})
            .Call(330, {5, 3, PartsArg::Value("past")})
            .Call(330, {5, -1, PartsArg::Value("negative")})
            // No pointer has been over the list: no hovered item.
            .Call(334, {5, PartsArg::Value("cursor")})
            .Store("cursorIndex", 333, {5});
      },
      [](PartsHarness& h) {
        EXPECT_EQ(h.vm().String("first"), "a");
        EXPECT_EQ(h.vm().String("last"), "c");
        EXPECT_EQ(h.vm().String("past"), "");
        EXPECT_EQ(h.vm().String("negative"), "");
        EXPECT_EQ(h.vm().String("cursor"), "");
        EXPECT_EQ(h.vm().Int("cursorIndex"), -1);
      });
}

// The script's selection sends the item-select event with the clamped index, every time.
TEST(PartsEngineListBoxFunctions, SelectionSendsTheItemSelectEvent) {
  SelectRecorder recorder;
  RunScript(
      [](PartsScript& s) {
        for (const char* text : {"a", "b", "c"}) s.Call(326, {5, PartsArg::Text(text)});
        s.Call(337, {5, 1}).Call(337, {5, 10}).Call(337, {5, 10}).Call(337, {5, -5});
      },
      [&](PartsHarness& h) {
        EXPECT_EQ(recorder.selections, std::vector<int32_t>({1, 2, 2, -1}));
        ListBoxOf(h, 5)->subject.RemoveObserver(&recorder);
      },
      [&](PartsHarness& h) { ListBoxOf(h, 5)->subject.AddObserver(&recorder); });
}

// The scroll store moves the list box's own scroll bar (which clamps) and keeps the value given
// in the model.
TEST(PartsEngineListBoxFunctions, ScrollPositionGoesToTheOwnScrollBar) {
  RunScript(
      [](PartsScript& s) {
        s.Call(316, {5, 100, 40}).Call(317, {5, 10});
        for (const char* text : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
          s.Call(326, {5, PartsArg::Text(text)});
        }
        s.Call(324, {5, 2}).Store("scroll", 325, {5});
      },
      [](PartsHarness& h) {
        CGUIListBoxView* view = ListBoxOf(h, 5);
        EXPECT_EQ(h.vm().Int("scroll"), 2);
        EXPECT_EQ(view->model().scrollPosition, 2);
        ASSERT_NE(view->scrollbar(), nullptr);
        EXPECT_EQ(view->scrollbar()->model().position, 2);
      });
}

}  // namespace list_box_test
