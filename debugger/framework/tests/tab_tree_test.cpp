// The tab bar (no tabs, the first tab selected, hit tests, zero sizes, the hover highlight and
// its leave tick on the test clock, the stored width) and the tree view (Enter held across a
// focus change, double clicks beside and on the item, the swallowed command).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/framework/tab_bar.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/framework/tree_view.h"
#include "platform/input_injection.h"
#include "platform/settings_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace xvanalysis;
using frameworktest::DrainQueue;

// Checks the tab bar and the tree view both as bare models, called directly, and as windows driven
// by sent messages and injected input. Injected input waits in a queue until DrainQueue runs,
// while SendMessage has its effect before it returns. Results are read back from the model, from a
// canvas that records fills and texts, or from a callback that counts calls. Both window fixtures
// destroy their window first and then drain the queue, so nothing pending reaches the next test.
TEST(TabBarModel, NoTabsGiveNoHitsAndAnEmptyRow) {
  CTabBarModel bar;
  EXPECT_EQ(bar.RowWidth(), 0);
  for (int32_t x : {-1, 0, 1, 2, 3, 50}) EXPECT_EQ(bar.HitTest(x, 5), -1);
  EXPECT_EQ(bar.selected, -1);
  EXPECT_FALSE(bar.SelectTab(0));
}

// Tabs sit side by side from x 2, and the row width leaves that margin out: 36 + 36 + 12 = 84. A
// hit still counts at y 22, though the drawn tabs end at y 20; the page starts at y 23, which
// leaves 400 - 23 = 377 pixels of height.
TEST(TabBarModel, TheFirstTabIsSelectedAndHitTestsGoByCells) {
  CTabBarModel bar;
  bar.AddTab(10, "File");                 // 4 cells: 32 + 4 = 36 wide, x 2 .. 37
  bar.AddTab(11, "\x8A\xD6\x90\x94");     // two double-byte characters: 32 + 4, x 38 .. 73
  bar.AddTab(12, "S");                    // 8 + 4, x 74 .. 85
  EXPECT_EQ(bar.selected, 0);
  EXPECT_TRUE(bar.tabs[0].shown);
  EXPECT_FALSE(bar.tabs[1].shown);
  EXPECT_FALSE(bar.tabs[2].shown);
  EXPECT_EQ(bar.RowWidth(), 84);
  struct Hit {
    int32_t x, y, tab;
  } hits[] = {
      {1, 5, -1},  {2, 5, 0},   {37, 5, 0},  {38, 5, 1},  {73, 5, 1}, {74, 5, 2},
      {85, 5, 2},  {86, 5, -1}, {2, -1, -1}, {2, 22, 0},  {2, 23, -1},
  };
  for (const Hit& h : hits) {
    SCOPED_TRACE(testing::Message() << h.x << "," << h.y);
    EXPECT_EQ(bar.HitTest(h.x, h.y), h.tab);
  }
  EXPECT_TRUE(bar.SelectTab(2));
  EXPECT_FALSE(bar.SelectTab(2));
  EXPECT_FALSE(bar.tabs[0].shown);
  EXPECT_TRUE(bar.tabs[2].shown);
  EXPECT_EQ(bar.TabRect(2), (CPaneRect{74, 2, 12, 19}));  // the selected tab a pixel taller
  EXPECT_EQ(bar.TabRect(0), (CPaneRect{2, 3, 36, 18}));
  EXPECT_EQ(bar.PageRect(200, 400), (CPaneRect{0, 23, 200, 377}));
}

// Member order matters: config_ takes its path from dir_, so dir_ has to be built first. TearDown
// destroys the window while XDG_CONFIG_HOME still points into the temporary directory, because
// Destroy writes the width to the settings.
class TabWindow : public ::testing::Test {
 protected:
  TabWindow() : config_("XDG_CONFIG_HOME", dir_.host()) {}
  void TearDown() override {
    tabs_.Destroy();
    DrainQueue();
  }
  testsupport::TempDir dir_;
  testsupport::ScopedEnv config_;
  frameworktest::TestClock clock_;
  CTabWindow tabs_;
};

TEST_F(TabWindow, ZeroSizesChangeNothingAndTheRowIsCutAtTheBarsEdge) {
  ASSERT_TRUE(tabs_.Create(nullptr, nullptr));
  const HWND hwnd = tabs_.GetHandle();
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(60, 300));
  for (auto size : {platform::MAKELPARAM(0, 300), platform::MAKELPARAM(500, 0)}) {
    platform::SendMessage(hwnd, platform::WM_SIZE, 0, size);
    EXPECT_EQ(tabs_.ClientWidth(), 60);
    EXPECT_EQ(tabs_.ClientHeight(), 300);
  }
  tabs_.AddTab(1, "LongCaption");  // 88 + 4 wide, beyond the 60-pixel bar
  frameworktest::RecordingCanvas canvas;
  tabs_.Draw(canvas);
  for (const auto& f : canvas.fills) EXPECT_LE(f.right, 60);
  ASSERT_EQ(canvas.texts.size(), 1u);
  EXPECT_EQ(canvas.texts[0].text, "LongCaption");
  EXPECT_EQ(canvas.texts[0].colour, kTextBlack);  // the selected tab's caption
  // A second tab window cannot exist beside the first: the class name is fixed.
  CTabWindow second;
  EXPECT_FALSE(second.Create(nullptr, nullptr));
}

TEST_F(TabWindow, TheHoverHighlightGoesAtTheLeaveTick) {
  ASSERT_TRUE(tabs_.Create(nullptr, nullptr));
  const HWND hwnd = tabs_.GetHandle();
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(300, 300));
  tabs_.AddTab(1, "One");
  tabs_.AddTab(2, "Two");
  DrainQueue();
  // "One" is 3 cells, 3 * 8 + 4 = 28 wide, so this tab starts at x 30. The copy stays good for the
  // later click: selection changes a tab's top and height, not its x.
  const CPaneRect second = tabs_.Model().TabRect(1);
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, second.x + 3, 8));
  DrainQueue();
  EXPECT_EQ(tabs_.Model().hovered, 1);
  frameworktest::RecordingCanvas canvas;
  tabs_.Draw(canvas);
  bool hoverDrawn = false;
  for (const auto& f : canvas.fills) hoverDrawn = hoverDrawn || f.colour == kHoverColour;
  EXPECT_TRUE(hoverDrawn);

  // Leaving clears nothing by itself. The highlight goes once the clock has moved 100 on, so 99
  // keeps it and 1 more, followed by a drain, removes it.
  ASSERT_TRUE(platform::InjectMouseLeave(hwnd));
  DrainQueue();
  EXPECT_EQ(tabs_.Model().hovered, 1);  // no tick yet
  clock_.Advance(99);
  DrainQueue();
  EXPECT_EQ(tabs_.Model().hovered, 1);
  clock_.Advance(1);
  DrainQueue();
  EXPECT_EQ(tabs_.Model().hovered, -1);

  // A click on the second tab selects it.
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(second.x + 1, 8));
  EXPECT_EQ(tabs_.Model().selected, 1);
}

TEST_F(TabWindow, TheWidthIsSavedAndReadBackAndAStoredWidthIsClamped) {
  EXPECT_EQ(CTabWindow::StoredWidth(), 160);  // nothing stored yet
  ASSERT_TRUE(tabs_.Create(nullptr, nullptr));
  platform::RECT rect;
  ASSERT_TRUE(platform::GetWindowRect(tabs_.GetHandle(), &rect));
  EXPECT_EQ(rect.right - rect.left, 160);
  ASSERT_TRUE(platform::SetWindowPos(tabs_.GetHandle(), nullptr, rect.left, rect.top, 233, 300,
                                     0));
  tabs_.Destroy();
  // Key and value name are spelled out, so a changed kSettingsKey or kWidthValue fails here; such
  // a change would lose the widths already stored.
  EXPECT_EQ(platform::settings::ReadDword(platform::settings::Root::CurrentUser,
                                          "Software\\Tolvane\\QuenIDE\\XvAnalysis",
                                          "TabWndWidth"),
            233u);
  EXPECT_EQ(CTabWindow::StoredWidth(), 233);
  ASSERT_TRUE(tabs_.Create(nullptr, nullptr));
  ASSERT_TRUE(platform::GetWindowRect(tabs_.GetHandle(), &rect));
  EXPECT_EQ(rect.right - rect.left, 233);
  tabs_.Destroy();

  // Stored values are held to 32 .. 4096 and have to be compared as unsigned: taken as signed, the
  // last one is -1 and would end at 32. The window is already destroyed, so it cannot write its
  // width over these values.
  struct Stored {
    uint32_t value;
    int32_t width;
  } stored[] = {{0, 32}, {31, 32}, {4096, 4096}, {4097, 4096}, {0xFFFFFFFFu, 4096}};
  for (const Stored& s : stored) {
    SCOPED_TRACE(s.value);
    ASSERT_TRUE(platform::settings::WriteDword(platform::settings::Root::CurrentUser,
                                               CTabWindow::kSettingsKey, CTabWindow::kWidthValue,
                                               s.value));
    EXPECT_EQ(CTabWindow::StoredWidth(), s.width);
  }
}

// A callback that counts what reaches it.
class Callback : public CTreeViewCallback {
 public:
  // The result decides whether the command travels on; ControlProc reports it to its caller
  // through passOn.
  bool OnTreeCommand(HWND, WPARAM, LPARAM) override {
    ++commands;
    return passCommands;
  }
  bool OnTreeActivate(HWND, WPARAM, LPARAM) override {
    ++activations;
    return true;
  }
  bool OnTreeDestroy(HWND, WPARAM, LPARAM) override {
    ++destroys;
    return true;
  }
  LRESULT OnTreeContextMenu(HWND, WPARAM, LPARAM) override { return 5; }
  LRESULT OnTreeNotify(HWND, WPARAM, LPARAM) override { return 6; }
  int commands = 0, activations = 0, destroys = 0;
  bool passCommands = true;
};

// Tests use the item indexes directly: 0 is "Files" and 1 is "main.jaf". The root is expanded
// because children of a collapsed parent have no row to click.
class TreeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree_.Create(nullptr, nullptr, 4711));
    tree_.SetCallback(&callback_);
    auto& items = tree_.Tree().Items();
    const int32_t root = items.Add(-1, "Files");
    items.Add(root, "main.jaf");
    items.Add(root, "sub.jaf");
    items.Expand(root, true);
    DrainQueue();
  }
  void TearDown() override {
    tree_.Destroy();
    DrainQueue();
    // The keyboard state outlives the window. A Return left down would count as held in the next
    // test that sends WM_SETFOCUS.
    uint8_t none[256] = {};
    platform::SetKeyboardState(none);
  }
  void Key(bool down) {
    ASSERT_TRUE(platform::InjectKey(tree_.GetHandle(), platform::VK_RETURN, down));
    DrainQueue();
  }
  CTreeViewWnd tree_;
  Callback callback_;
};

TEST_F(TreeWindow, AnEnterHeldWhenTheFocusCameDoesNotActivate) {
  const HWND hwnd = tree_.GetHandle();
  Key(true);  // the Enter that closed a dialog elsewhere, still held
  platform::SendMessage(hwnd, platform::WM_SETFOCUS, 0, 0);
  // Gaining the focus looks at the keyboard state: Return is down, so it is marked as held, and
  // its release then activates nothing.
  EXPECT_TRUE(tree_.Tree().EnterHeld());
  Key(false);
  EXPECT_EQ(callback_.activations, 0);
  // The next press and release inside the tree activates once.
  Key(true);
  EXPECT_TRUE(tree_.Tree().EnterPressed());
  Key(false);
  EXPECT_EQ(callback_.activations, 1);
  EXPECT_FALSE(tree_.Tree().EnterPressed());
  EXPECT_FALSE(tree_.Tree().EnterHeld());
  // Only Enter counts.
  platform::SendMessage(hwnd, platform::WM_KEYDOWN, 'A', 0);
  platform::SendMessage(hwnd, platform::WM_KEYUP, 'A', 0);
  EXPECT_EQ(callback_.activations, 1);
}

TEST_F(TreeWindow, DoubleClicksActivateOnlyOnTheSelectedText) {
  const HWND hwnd = tree_.GetHandle();
  auto& items = tree_.Tree().Items();
  // Nothing selected: the double click reaches the callback.
  platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, platform::MAKELPARAM(300, 300));
  EXPECT_EQ(callback_.activations, 1);

  items.selected = 1;  // "main.jaf", second row, one level in
  const CPaneRect text = items.items[1].textRect;
  EXPECT_EQ(text, (CPaneRect{38, 18, 68, 18}));
  const int32_t parentLeft = items.items[0].textRect.x;
  // The accepted area runs from the parent's left edge to the item's own right edge, within the
  // item's row: x up to 38 + 68 - 1 = 105 and y 18 .. 35. So x 106, y 36 and y 17 all miss.
  struct Click {
    int32_t x, y;
    bool activates;
  } clicks[] = {
      {text.x + 2, text.y + 2, true},
      {parentLeft, text.y, true},  // from the parent's left edge on
      {parentLeft - 1, text.y, false},
      {text.x + text.width - 1, text.y + text.height - 1, true},
      {text.x + text.width, text.y + 2, false},  // right of the text
      {text.x + 2, text.y + text.height, false},  // the row below
      {text.x + 2, text.y - 1, false},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // Activations add up over the test, starting with the click made before the selection, so each
    // click is judged by the difference.
    const int before = callback_.activations;
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, platform::MAKELPARAM(c.x, c.y));
    EXPECT_EQ(callback_.activations - before, c.activates ? 1 : 0);
  }
}

TEST_F(TreeWindow, CommandsWithANotificationCodeAreSwallowed) {
  const HWND hwnd = tree_.GetHandle();
  bool passOn = false;
  // The low word holds the command id and the high word the notification code. Code 1 stops the
  // command before the callback is asked; code 0 hands it over, and the callback's answer ends up
  // in passOn.
  tree_.Tree().ControlProc(platform::WM_COMMAND, platform::MAKEWPARAM(42020, 1), 0, passOn);
  EXPECT_FALSE(passOn);
  EXPECT_EQ(callback_.commands, 0);
  tree_.Tree().ControlProc(platform::WM_COMMAND, platform::MAKEWPARAM(42020, 0), 0, passOn);
  EXPECT_TRUE(passOn);
  EXPECT_EQ(callback_.commands, 1);
  callback_.passCommands = false;
  tree_.Tree().ControlProc(platform::WM_COMMAND, platform::MAKEWPARAM(42020, 0), 0, passOn);
  EXPECT_FALSE(passOn);
  // The host hands context menus and notifications to the callback.
  EXPECT_EQ(platform::SendMessage(hwnd, WM_CONTEXTMENU, 0, 0), 5);
  EXPECT_EQ(platform::SendMessage(hwnd, platform::WM_NOTIFY, 0, 0), 6);
  tree_.SetCallback(nullptr);
  EXPECT_EQ(platform::SendMessage(hwnd, platform::WM_NOTIFY, 0, 0), 0);
  tree_.Tree().ControlProc(platform::WM_COMMAND, platform::MAKEWPARAM(42020, 0), 0, passOn);
  EXPECT_FALSE(passOn);
  // The callback has to be set again before Destroy, or the destroy call would not be counted.
  tree_.SetCallback(&callback_);
  tree_.Destroy();
  EXPECT_EQ(callback_.destroys, 1);
}

// Add returns an index that stays with the item, while its row depends on what is expanded. Rows
// are 18 high: with a collapsed, b is at 18; expanding a puts child there and moves b to 36, and
// 54 is past the end.
TEST(TreeItems, CollapsedChildrenTakeNoRows) {
  CTreeItems items;
  const int32_t a = items.Add(-1, "a");
  const int32_t child = items.Add(a, "child");
  const int32_t b = items.Add(-1, "b");
  EXPECT_FALSE(items.items[size_t(child)].visible);
  EXPECT_EQ(items.ItemAtRow(0), a);
  EXPECT_EQ(items.ItemAtRow(18), b);
  items.Expand(a, true);
  EXPECT_EQ(items.ItemAtRow(18), child);
  EXPECT_EQ(items.ItemAtRow(36), b);
  EXPECT_EQ(items.ItemAtRow(54), -1);
  // A selected item hidden under a collapsed parent has no rectangle: any point counts.
  items.selected = child;
  items.Expand(a, false);
  EXPECT_TRUE(items.PointOnSelected(500, 500));
}

}  // namespace
