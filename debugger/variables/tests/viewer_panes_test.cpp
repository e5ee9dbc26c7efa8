// The variable viewer's split pane and tab window: panes placed and dragged, pages shown and
// hidden by the tabs, the 500 ms refresh on the test clock, the search box's text as the filter,
// and the stored width under the viewer's own settings key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/variables/tests/doc_fixture.h"
#include "debugger/variables/var_list_windows.h"
#include "debugger/variables/viewer_panes.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace xvvariable {
namespace {

using testing::FakeDocument;

constexpr const char* kPaneHeap = R"(
global gInt 10
global gOther 10
global gIntToo 10
function 0 main
var 0 n 10
page 0 global : 1 2 3
page 1 local fn=0 : 4
funcstack -1 1
)";

platform::RECT WindowRect(HWND hwnd) {
  platform::RECT rect{};
  platform::GetWindowRect(hwnd, &rect);
  return rect;
}

TEST(ViewerSplitPane, PanesFollowTheSizeAndTheDrag) {
  CSplitWndLR split;
  ASSERT_TRUE(split.Create(nullptr, nullptr));
  EXPECT_TRUE(split.className.starts_with("XvVariable_SplitWndLRClass"));
  FakeDocument fake{kPaneHeap};
  CGlobalVarWnd left;
  CCurrentFuncVarWnd right;
  left.document = &fake.doc;
  right.document = &fake.doc;
  left.clientRect = {0, 0, 200, 100};
  ASSERT_TRUE(left.Create(nullptr, nullptr));
  ASSERT_TRUE(right.Create(nullptr, nullptr));
  const int32_t leftWidth = WindowRect(left.GetHWND()).right - WindowRect(left.GetHWND()).left;
  split.SetPanes(left.GetHWND(), right.GetHWND());
  platform::SetWindowPos(split.GetHWND(), nullptr, 0, 0, 800, 300, 0);
  frameworktest::DrainQueue();
  platform::RECT client{};
  ASSERT_TRUE(platform::GetClientRect(split.GetHWND(), &client));
  const int32_t width = client.right, height = client.bottom;
  ASSERT_GT(width, 320);
  EXPECT_EQ(split.Layout().clientWidth, width);
  EXPECT_EQ(split.Layout().left.rect.width, leftWidth);
  EXPECT_EQ(split.Layout().right.rect.x, leftWidth + 2);
  EXPECT_EQ(split.Layout().right.rect.width, width - leftWidth - 2);
  EXPECT_EQ(WindowRect(right.GetHWND()).bottom - WindowRect(right.GetHWND()).top, height);

  // A drag with the left button: the left pane takes the new width, the right one the rest.
  platform::SendMessage(split.GetHWND(), platform::WM_LBUTTONDOWN, platform::MK_LBUTTON,
                        platform::MAKELPARAM(leftWidth, 10));
  EXPECT_TRUE(split.IsDragging());
  platform::SendMessage(split.GetHWND(), platform::WM_MOUSEMOVE, platform::MK_LBUTTON,
                        platform::MAKELPARAM(300, 10));
  platform::SendMessage(split.GetHWND(), platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(310, 10));
  EXPECT_FALSE(split.IsDragging());
  EXPECT_EQ(split.Layout().left.rect.width, 310);
  EXPECT_EQ(WindowRect(right.GetHWND()).right - WindowRect(right.GetHWND()).left, width - 312);
  // The right pane starts two pixels right of the left one's new edge, on the screen too.
  EXPECT_EQ(WindowRect(right.GetHWND()).left - WindowRect(left.GetHWND()).left, 312);
  frameworktest::DrainQueue();
}

TEST(ViewerTabWindow, TabsPagesRefreshAndTheSearchBox) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.host());
  frameworktest::TestClock clock;
  FakeDocument fake{kPaneHeap};
  fake.WriteGroups({{"gInt", "a\\b\\c.plx"}, {"gOther", "a\\b\\c.plx"},
                    {"gIntToo", "a\\b\\c.plx"}});
  ASSERT_TRUE(fake.Open());
  EXPECT_EQ(CTabWindow::StoredWidth(), CTabWindow::kDefaultWidth);

  CRootVarWnd root;
  CGlobalVarWnd globals;
  CCurrentFuncVarWnd current;
  CFuncStackVarWnd stack;
  CVarWnd* pages[] = {&root, &globals, &current, &stack};
  const std::string captions[] = {CRootVarWnd::Caption(), CGlobalVarWnd::Caption(),
                                  CCurrentFuncVarWnd::Caption(), CFuncStackVarWnd::Caption()};
  {
    CTabWindow tabs;
    ASSERT_TRUE(tabs.Create(nullptr, nullptr));
    platform::SendMessage(tabs.GetHWND(), platform::WM_SIZE, 0, platform::MAKELPARAM(300, 400));
    for (size_t i = 0; i < 4; ++i) {
      pages[i]->document = &fake.doc;
      ASSERT_TRUE(pages[i]->Create(nullptr, nullptr));
      tabs.AddTab(pages[i], captions[i]);
    }
    // The first tab's page is shown at the page rectangle; the others are hidden.
    EXPECT_EQ(tabs.Model().selected, 0);
    EXPECT_TRUE(platform::IsWindowVisible(root.GetHWND()));
    EXPECT_FALSE(platform::IsWindowVisible(globals.GetHWND()));
    EXPECT_EQ(tabs.BarHeight(), CTabBarModel::kBarHeight);
    EXPECT_EQ(tabs.PageHeight(), 400 - CTabBarModel::kBarHeight);
    tabs.SelectTabByWindow(stack.GetHWND());
    EXPECT_EQ(tabs.Model().selected, 3);
    EXPECT_TRUE(platform::IsWindowVisible(stack.GetHWND()));
    EXPECT_FALSE(platform::IsWindowVisible(root.GetHWND()));
    tabs.SelectTabByWindow(nullptr);
    EXPECT_EQ(tabs.Model().selected, 3);

    // The pages refresh on every fifth tick of the 100 ms timer.
    frameworktest::DrainQueue();
    for (CVarWnd* page : pages) page->lastRowCount = -1;
    for (int tick = 1; tick <= 5; ++tick) {
      clock.Advance(CTabWindow::kHoverTimerMs);
      frameworktest::DrainQueue();
      const int32_t expected = tick < 5 ? -1 : globals.GetLineCount();
      EXPECT_EQ(globals.lastRowCount, expected) << tick;
    }
    EXPECT_EQ(root.lastRowCount, root.GetLineCount());

    // The search box: its text becomes the filter and the globals tab comes up.
    CGlobalVarWnd box;  // any window with a text stands in for the edit control
    ASSERT_TRUE(box.Create(nullptr, nullptr));
    platform::SetWindowText(box.GetHWND(), "Int");
    tabs.SetSearchBox(box.GetHWND(), &fake.doc);
    const CPaneRect place = tabs.SearchBoxRect();
    EXPECT_EQ(place.x, tabs.Model().RowWidth() + CTabBarModel::kInset);
    EXPECT_EQ(place.width, 300 - place.x - 1);
    platform::SendMessage(tabs.GetHWND(), platform::WM_COMMAND,
                          platform::MAKEWPARAM(4002, 0x0300), LPARAM(box.GetHWND()));
    EXPECT_EQ(fake.doc.GetFilter(), "");  // another notification
    platform::SendMessage(tabs.GetHWND(), platform::WM_COMMAND,
                          platform::MAKEWPARAM(4002, CTabWindow::kSearchUpdate),
                          LPARAM(box.GetHWND()));
    EXPECT_EQ(fake.doc.GetFilter(), "Int");
    EXPECT_EQ(fake.doc.GetShownGlobals(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(tabs.Model().selected, 1);
    platform::SetWindowPos(tabs.GetHWND(), nullptr, 0, 0, 345, 400, 0);
    platform::DestroyWindow(tabs.GetHWND());
  }
  // The width was stored under the viewer's key and comes back.
  EXPECT_EQ(CTabWindow::StoredWidth(), 345);
  frameworktest::DrainQueue();
}

}  // namespace
}  // namespace xvvariable
