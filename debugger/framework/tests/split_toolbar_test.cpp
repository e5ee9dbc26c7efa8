// The split pane's layout and divider drag (clamps, the exact left button, injected mouse
// events), and the toolbars' buttons, tooltips and commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/framework/split_pane.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/framework/tool_bar.h"
#include "foundation/engine_text.h"
#include "platform/input_injection.h"
#include "platform/window.h"

namespace {

using namespace xvanalysis;

using frameworktest::DrainQueue;

// Builds a layout with both panes through the steps its owner must follow: the present flags and
// the left width go in first, because Size reads them and works out the right pane from them.
// Called any earlier, Size would find no left pane and place nothing.
CSplitLayout TwoPanes(int32_t leftWidth, int32_t width, int32_t height) {
  CSplitLayout layout;
  layout.left.present = true;
  layout.right.present = true;
  layout.left.rect.width = leftWidth;
  layout.Size(width, height);
  return layout;
}

TEST(SplitPane, SizeKeepsTheLeftWidthAndGivesTheRestRightOfTheDivider) {
  CSplitLayout layout = TwoPanes(120, 400, 300);
  EXPECT_EQ(layout.left.rect, (CPaneRect{0, 0, 120, 300}));
  // The divider takes 2 pixels between the panes: the right pane starts at 120 + 2 = 122 and gets
  // 400 - 122 = 278.
  EXPECT_EQ(layout.right.rect, (CPaneRect{122, 0, 278, 300}));
  // A left pane narrower than 4 is widened.
  layout = TwoPanes(1, 400, 300);
  EXPECT_EQ(layout.left.rect.width, 4);
  // The right pane follows the widened width, not the one asked for: 4 + 2 = 6.
  EXPECT_EQ(layout.right.rect.x, 6);

  // Without a left pane nothing is placed; without a right pane only the left one.
  CSplitLayout none;
  none.right.present = true;
  none.Size(400, 300);
  EXPECT_EQ(none.right.rect, CPaneRect{});
  CSplitLayout leftOnly;
  leftOnly.left.present = true;
  leftOnly.left.rect.width = 50;
  leftOnly.Size(400, 300);
  EXPECT_EQ(leftOnly.left.rect, (CPaneRect{0, 0, 50, 300}));
  EXPECT_EQ(leftOnly.right.rect, CPaneRect{});
}

// The pointer's x becomes the left width, held between 4 and W - 6. The upper limit leaves room
// for the 2-pixel divider and a right pane of 4: with W = 400, 394 + 2 = 396 and 400 - 396 = 4.
TEST(SplitPane, DragClampsTheLeftWidth) {
  struct Case {
    int32_t x, left, rightX, rightWidth;
  } cases[] = {
      {2, 4, 6, 394},       // at least 4
      {-30, 4, 6, 394},     // left of the window
      {200, 200, 202, 198},
      {394, 394, 396, 4},   // W - 6
      {399, 394, 396, 4},   // beyond the right edge
      {5000, 394, 396, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // Each case starts from a fresh layout at 120, so a drag that did nothing would show up
    // instead of passing on the previous case's result.
    CSplitLayout layout = TwoPanes(120, 400, 300);
    layout.DragTo(c.x);
    EXPECT_EQ(layout.left.rect, (CPaneRect{0, 0, c.left, 300}));
    EXPECT_EQ(layout.right.rect, (CPaneRect{c.rightX, 0, c.rightWidth, 300}));
  }
  // A drag needs both panes.
  CSplitLayout leftOnly;
  leftOnly.left.present = true;
  leftOnly.left.rect.width = 50;
  leftOnly.Size(400, 300);
  leftOnly.DragTo(200);
  EXPECT_EQ(leftOnly.left.rect.width, 50);
}

// A real split window of 400 × 300 with the left pane at 100, so the divider covers x 100 and 101
// and the right pane starts at 102.
class SplitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(split_.Create(nullptr, nullptr));
    platform::SetWindowPos(split_.GetHandle(), nullptr, 20, 20, 400, 300, 0);
    split_.Layout().left.present = true;
    split_.Layout().right.present = true;
    split_.Layout().left.rect.width = 100;
    // The panes are switched on after the window got its size, so WM_SIZE is sent by hand to lay
    // them out. Draining the queue afterwards keeps messages of the setup out of the test's own
    // events.
    platform::SendMessage(split_.GetHandle(), platform::WM_SIZE, 0,
                          platform::MAKELPARAM(400, 300));
    DrainQueue();
  }
  void TearDown() override {
    // This also runs after a test that has destroyed the window itself, so Destroy has to bear a
    // second call.
    split_.Destroy();
    DrainQueue();
  }
  CSplitWndLR split_;
};

TEST_F(SplitWindow, TheDividerFollowsInjectedMouseEvents) {
  const HWND hwnd = split_.GetHandle();
  platform::RECT client;
  ASSERT_TRUE(platform::GetClientRect(hwnd, &client));
  ASSERT_EQ(client.right, 400);
  EXPECT_TRUE(split_.Param().className.starts_with("XvAnalysis_SplitWndLRClass"));
  EXPECT_EQ(split_.Param().style,
            platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN);

  ASSERT_TRUE(platform::InjectMouseMove(hwnd, 101, 50));
  // Injected events wait in the queue until DrainQueue dispatches them, so each state check below
  // comes after a drain. The press lands on the divider's second column.
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, true, 101, 50));
  DrainQueue();
  EXPECT_TRUE(split_.IsDragging());
  EXPECT_EQ(platform::GetCapture(), hwnd);
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, 180, 60));
  DrainQueue();
  // The width is the pointer's x itself, not moved by where the divider was gripped: grabbed at
  // 101 and pulled to 180 it gives 180, not 179.
  EXPECT_EQ(split_.Layout().left.rect.width, 180);
  EXPECT_EQ(split_.Layout().right.rect.x, 182);
  // The button released past the right edge: the last drag is clamped to W - 6.
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, 420, 60));
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, false, 420, 60));
  DrainQueue();
  EXPECT_FALSE(split_.IsDragging());
  EXPECT_EQ(platform::GetCapture(), nullptr);
  EXPECT_EQ(split_.Layout().left.rect.width, 394);
  EXPECT_EQ(split_.Layout().right.rect.width, 4);
}

TEST_F(SplitWindow, OnlyTheLeftButtonAloneDrags) {
  const HWND hwnd = split_.GetHandle();
  platform::SendMessage(hwnd, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON,
                        platform::MAKELPARAM(100, 10));
  // The move's key state must be exactly the left button. With Shift added the move is ignored but
  // the drag stays alive, so the next plain move still resizes.
  platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, platform::MK_LBUTTON | platform::MK_SHIFT,
                        platform::MAKELPARAM(250, 10));
  EXPECT_EQ(split_.Layout().left.rect.width, 100);
  platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, platform::MK_LBUTTON,
                        platform::MAKELPARAM(250, 10));
  EXPECT_EQ(split_.Layout().left.rect.width, 250);
  // A move without a drag going on changes nothing.
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(250, 10));
  platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, platform::MK_LBUTTON,
                        platform::MAKELPARAM(30, 10));
  EXPECT_EQ(split_.Layout().left.rect.width, 250);
  // Destroying the window while dragging gives the capture back.
  platform::SendMessage(hwnd, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, 0);
  EXPECT_EQ(platform::GetCapture(), hwnd);
  split_.Destroy();
  EXPECT_EQ(platform::GetCapture(), nullptr);
  EXPECT_FALSE(split_.IsDragging());
}

// A parent that records the commands it receives.
class CommandSink : public CSplitWndLR {
 public:
  // The whole wParam is recorded, so a sender that put anything into its high word would show up
  // as a different number.
  LRESULT OnCommand(HWND, WPARAM wParam, LPARAM) override {
    commands.push_back(int32_t(wParam));
    return 0;
  }
  std::vector<int32_t> commands;
};

// The rows run in step with their index i: the command is 42002 + i and the image i - 1, so row 9
// has 42011 and image 8. The separator in row 8 takes the place of 42010 and image 7, which is why
// both are skipped.
TEST(ToolBar, TheDebuggerBarHasNineButtonsBetweenItsSeparators) {
  CommandSink parent;
  ASSERT_TRUE(parent.Create(nullptr, nullptr));
  CToolBarWnd bar;
  ASSERT_TRUE(bar.Create(parent.GetHandle(), nullptr));
  ASSERT_EQ(bar.Records().size(), 11u);
  const auto& buttons = bar.Model().Buttons();
  ASSERT_EQ(buttons.size(), 11u);
  struct Row {
    bool separator;
    int32_t command, image;
    const char* tooltip;  // UTF-8
  };
  const Row rows[] = {
      {true, 0, 0, ""},
      {false, 42003, 0, "一時停止"},
      {false, 42004, 1, "再開"},
      {false, 42005, 2, "ｽﾃｯﾌﾟ"},
      {false, 42006, 3, "1行ｽﾃｯﾌﾟ"},
      {false, 42007, 4, "1行ｽﾃｯﾌﾟ(System無視)"},
      {false, 42008, 5, "関数終了まで実行"},
      {false, 42009, 6, "次の行まで実行"},
      {true, 0, 0, ""},
      {false, 42011, 8, "ﾌﾞﾚｰｸﾎﾟｲﾝﾄの挿入/削除"},
      {false, 42012, 9, "全てのﾌﾞﾚｰｸﾎﾟｲﾝﾄの削除"},
  };
  for (size_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buttons[i].separator, rows[i].separator);
    EXPECT_EQ(buttons[i].command, rows[i].command);
    EXPECT_EQ(buttons[i].image, rows[i].image);
    // The data field holds the index of the record the button was built from.
    EXPECT_EQ(buttons[i].data, int32_t(i));
    // The debugger's texts are held in code page 932 (the half-width katakana exist only there)
    // and say so, so that they are drawn from it.
    EXPECT_EQ(buttons[i].tooltip, common::TextFromUtf8Cp932(rows[i].tooltip));
    if (!rows[i].separator) {
      EXPECT_EQ(buttons[i].tooltipCodePage, platform::CodePage::ShiftJis);
    }
    // The tooltip is the engine text of the record, shown over its button.
    const int32_t x = bar.Model().ButtonLeft(i) + 1;
    EXPECT_EQ(bar.Model().TooltipAt(x, 5), buttons[i].tooltip);
  }
  // Spelled out in bytes, this check does not depend on TextFromUtf8Cp932, which supplies the
  // expected texts in the loop.
  EXPECT_EQ(buttons[3].tooltip, "\xBD\xC3\xAF\xCC\xDF");  // ｽﾃｯﾌﾟ, one byte each
  // Separators count as hits with their own index. A button's range includes its left edge, so x =
  // kSeparatorWidth already belongs to button 1, and y = kHeight is the first row below the bar.
  EXPECT_EQ(bar.Model().HitTest(0, 5), 0);
  EXPECT_EQ(bar.Model().HitTest(CToolBarModel::kSeparatorWidth, 5), 1);
  EXPECT_EQ(bar.Model().HitTest(5, CToolBarModel::kHeight), -1);
  EXPECT_EQ(bar.Model().HitTest(100000, 5), -1);

  // A click on a button sends its command to the parent; one on a separator sends nothing.
  EXPECT_FALSE(bar.Model().Click(parent.GetHandle(), 1, 5));
  EXPECT_TRUE(bar.Model().Click(parent.GetHandle(), bar.Model().ButtonLeft(9) + 3, 5));
  EXPECT_TRUE(bar.Model().Click(parent.GetHandle(), bar.Model().ButtonLeft(1), 5));
  // The commands arrive in click order, 9 before 1, and the separator's click has left no entry.
  EXPECT_EQ(parent.commands, (std::vector<int32_t>{42011, 42003}));
  parent.Destroy();
  DrainQueue();
}

TEST(ToolBar, RecordsThatAreNeitherValidNorSeparatorsAreSkipped) {
  CToolBarModel model;
  model.Build({{true, 2, 43006, "a", false}, {false, 0, 0, "", false}, {false, 0, 0, "", true},
               {true, 1, 43007, "b", false}});
  ASSERT_EQ(model.Buttons().size(), 3u);
  EXPECT_EQ(model.Buttons()[1].separator, true);
  // The second record is dropped, so the last button sits at index 2 but keeps 3, its place among
  // the records. Data and button index differ once a record is skipped.
  EXPECT_EQ(model.Buttons()[2].data, 3);
  EXPECT_EQ(model.Buttons()[2].command, 43007);
}

TEST(StatusWindow, KeepsTheTextTheFrameSetsAndDrawsItFromCodePage932) {
  CStatusWnd status;
  EXPECT_EQ(CStatusWnd::kControlId, 42025);
  EXPECT_EQ(status.GetText(), "");
  status.SetText("12\x8D\x73");  // 12行
  EXPECT_EQ(status.GetText(), "12\x8D\x73");
  frameworktest::RecordingCanvas canvas;
  status.Draw(canvas, 0, 300, 200);
  ASSERT_EQ(canvas.texts.size(), 1u);
  EXPECT_EQ(canvas.texts[0].text, "12\x8D\x73");
  // The recording canvas notes Gbk for text drawn without a code page, so ShiftJis here proves
  // that the status window names its own.
  EXPECT_EQ(canvas.texts[0].codePage, platform::CodePage::ShiftJis);
  // The text sits 4 pixels right of and 2 below the given origin (0, 300).
  EXPECT_EQ(canvas.texts[0].x, 4);
  EXPECT_EQ(canvas.texts[0].y, 302);
  ASSERT_FALSE(canvas.fills.empty());
  // Fills are recorded as edges, not sizes: right is 0 + 200 and bottom is the origin's 300 plus
  // the bar's height.
  EXPECT_EQ(canvas.fills[0].right, 200);
  EXPECT_EQ(canvas.fills[0].bottom, 300 + CStatusWnd::kHeight);
}

}  // namespace
