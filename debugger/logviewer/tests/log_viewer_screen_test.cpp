// The log viewer's window on the screen: made through the library's window with the installed
// maker, its menu, the scroll clamps of keys, bars and wheel, automatic scrolling, the cells it
// draws, closing by its menu (the position file written only with a save folder) and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/log_list.h"
#include "debugger/logviewer/log_viewer_screen.h"
#include "debugger/logviewer/log_viewer_window.h"
#include "debugger/logviewer/window_position.h"
#include "foundation/engine_text.h"
#include "platform/input_injection.h"
#include "platform/menu.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace lobrin;

void Drain() {
  platform::MSG msg;
  while (platform::PeekMessage(&msg, true)) {
    if (msg.message != platform::WM_QUIT) platform::DispatchMessage(msg);
  }
}

// A maker that keeps a pointer to what it made, over the real one.
class KeepingMaker : public ILogViewerWindowMaker {
 public:
  common::CRect GetScreenArea() override { return ScreenWindowMaker().GetScreenArea(); }
  std::unique_ptr<ILogViewerScreenWindow> Make(CLogViewerWindow& owner, void* instance,
                                               const common::CRect& place) override {
    auto made = ScreenWindowMaker().Make(owner, instance, place);
    last = static_cast<CLogViewerScreen*>(made.get());
    return made;
  }
  CLogViewerScreen* last = nullptr;
};

class ScreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogViewerWindowMaker(&maker_);
    window_.SetLog(&log_);
    window_.SetSettings(&settings_);
  }
  void TearDown() override {
    window_.Destroy();
    SetLogViewerWindowMaker(nullptr);
    Drain();
  }
  CLogViewerScreen& Open(const std::string& folder = "") {
    EXPECT_TRUE(window_.Create(nullptr, ENGINE_TEXT("ログビューワ"), folder));
    EXPECT_NE(maker_.last, nullptr);
    Drain();
    return *maker_.last;
  }
  platform::LRESULT Send(uint32_t message, platform::WPARAM w, platform::LPARAM l = 0) {
    return platform::SendMessage(maker_.last->GetHwnd(), message, w, l);
  }
  // n more lines, the last without a line feed (a line feed opens one more line).
  void Lines(int n) {
    for (int i = 0; i < n; ++i)
      log_.AddText((log_.GetLine(0).empty() && log_.GetNumofLine() == 1 ? "" : "\n") +
                   ("line " + std::to_string(i)));
    window_.Refresh();
  }

  KeepingMaker maker_;
  CLogList log_;
  CLobrinSetting settings_;
  CLogViewerWindow window_;
};

TEST_F(ScreenWindow, OpensWithItsTitleMenuAndPlace) {
  CLogViewerScreen& screen = Open();
  EXPECT_TRUE(window_.IsOpen());
  const platform::HWND hwnd = screen.GetHwnd();
  EXPECT_EQ(platform::GetWindowText(hwnd), ENGINE_TEXT("ログビューワ"));
  EXPECT_EQ(platform::GetMenu(hwnd), screen.Menu());
  EXPECT_EQ(platform::GetMenuItemCount(screen.Menu()), 2);
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_STATE;
  ASSERT_TRUE(platform::GetMenuItemInfo(screen.Menu(), CLogViewerScreen::kAutoScrollCommand,
                                        false, &info));
  EXPECT_NE(info.state & platform::MFS_CHECKED, 0u);  // auto-scroll is on
  const common::CRect place = screen.GetNormalPlace();
  EXPECT_EQ(place.width, 640);
  EXPECT_EQ(place.height, 480);
  // A second Create keeps the window.
  EXPECT_TRUE(window_.Create(nullptr, "other", ""));
  EXPECT_EQ(platform::GetWindowText(hwnd), ENGINE_TEXT("ログビューワ"));
}

TEST_F(ScreenWindow, KeysBarsAndTheWheelAreClamped) {
  settings_.autoScroll = false;
  CLogViewerScreen& screen = Open();
  Lines(3);
  EXPECT_EQ(screen.VerticalBar().min, 0);
  EXPECT_EQ(screen.VerticalBar().max, 2);
  // The clamp gives at most max - 1; the bar keeps the last page (all three lines) in view.
  Send(platform::WM_KEYDOWN, platform::VK_DOWN);
  EXPECT_EQ(screen.VerticalBar().pos, 0);
  Send(platform::WM_KEYDOWN, platform::VK_LEFT);
  EXPECT_EQ(screen.HorizontalBar().pos, 0);
  Send(platform::WM_KEYDOWN, platform::VK_HOME);
  EXPECT_EQ(screen.VerticalBar().pos, 0);

  log_.Clear();
  Lines(100);
  struct Turn {
    int delta;
    int32_t pos;
  } turns[] = {{-240, 6}, {120, 3}, {60, 3}, {-60, 3}, {-120, 6}};
  Send(platform::WM_KEYDOWN, platform::VK_UP);
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.delta);
    Send(platform::WM_MOUSEWHEEL, platform::MAKEWPARAM(0, uint32_t(t.delta)));
    EXPECT_EQ(screen.VerticalBar().pos, t.pos);
  }
  const int32_t page = screen.VerticalBar().page;
  Send(platform::WM_KEYDOWN, platform::VK_NEXT);
  EXPECT_EQ(screen.VerticalBar().pos, 6 + page);
  Send(xvanalysis::WM_VSCROLL, 6);  // "top" moves one line up
  EXPECT_EQ(screen.VerticalBar().pos, 5 + page);
  Send(xvanalysis::WM_VSCROLL, platform::MAKEWPARAM(5, 1000));
  EXPECT_EQ(screen.VerticalBar().pos, 100 - page);  // the last page
}

TEST(ScrollBarLayout, ArrowsTrackAndThumbFollowTheRangeAndPosition) {
  struct Case {
    const char* name;
    xvanalysis::CScrollBar bar;  // min, max, page, pos
    int32_t begin, end;
    int32_t trackBegin, trackEnd, thumbBegin, thumbEnd;
  } cases[] = {
      // 100 lines, 10 a page: the thumb is a tenth of the 200-pixel track.
      {"top", {0, 99, 10, 0}, 0, 232, 16, 216, 16, 36},
      {"last page", {0, 99, 10, 90}, 0, 232, 16, 216, 196, 216},
      {"middle", {0, 99, 10, 45}, 0, 232, 16, 216, 106, 126},
      // A long log keeps a thumb that can be taken.
      {"long log", {0, 999999, 10, 0}, 0, 232, 16, 216, 16, 24},
      // Everything fits: no thumb, the arrows stay.
      {"fits", {0, 2, 10, 0}, 0, 232, 16, 216, 16, 16},
      {"empty", {0, 0, 10, 0}, 0, 232, 16, 216, 16, 16},
      // A bar shorter than two arrows shares its length between them.
      {"short", {0, 99, 1, 0}, 0, 20, 10, 10, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarLayout layout = BarLayout::Of(c.bar, c.begin, c.end);
    EXPECT_EQ(layout.trackBegin, c.trackBegin);
    EXPECT_EQ(layout.trackEnd, c.trackEnd);
    EXPECT_EQ(layout.thumbBegin, c.thumbBegin);
    EXPECT_EQ(layout.thumbEnd, c.thumbEnd);
    EXPECT_EQ(layout.PartAt(c.begin), BarPart::LineUp);
    EXPECT_EQ(layout.PartAt(c.end - 1), c.end - c.begin >= 2 ? BarPart::LineDown : BarPart::LineUp);
    EXPECT_EQ(layout.PartAt(c.end), BarPart::None);
    EXPECT_EQ(layout.PartAt(c.begin - 1), BarPart::None);
    if (layout.HasThumb()) {
      EXPECT_EQ(layout.PartAt(layout.thumbBegin), BarPart::Thumb);
      EXPECT_EQ(layout.PartAt(layout.thumbEnd - 1), BarPart::Thumb);
      // The thumb's own place gives back its position.
      EXPECT_EQ(layout.PositionAt(c.bar, layout.thumbBegin), c.bar.pos);
    } else {
      EXPECT_EQ(layout.PositionAt(c.bar, layout.trackBegin + 5), c.bar.min);
    }
  }
  // Track clicks either side of the thumb; thumb places past the track's ends are held inside.
  const xvanalysis::CScrollBar bar{0, 99, 10, 45};
  const BarLayout middle = BarLayout::Of(bar, 0, 232);
  EXPECT_EQ(middle.PartAt(middle.thumbBegin - 1), BarPart::PageUp);
  EXPECT_EQ(middle.PartAt(middle.thumbEnd), BarPart::PageDown);
  EXPECT_EQ(middle.PositionAt(bar, -500), 0);
  EXPECT_EQ(middle.PositionAt(bar, 5000), 90);
  EXPECT_EQ(middle.PositionAt(bar, 16 + 90), 45);
  EXPECT_EQ(middle.PositionAt(bar, 16 + 89), 45);  // to the nearest position
}

// The mouse on the bars, as injected events through the platform's translation.
class ScreenBars : public ScreenWindow {
 protected:
  CLogViewerScreen& OpenWith(int lines) {
    settings_.autoScroll = false;
    CLogViewerScreen& screen = Open();
    Lines(lines);
    Drain();
    return screen;
  }
  void Click(int32_t x, int32_t y) {
    const platform::HWND hwnd = maker_.last->GetHwnd();
    ASSERT_TRUE(platform::InjectMouseMove(hwnd, x, y));
    ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, true, x, y));
    ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, false, x, y));
    Drain();
  }
  // A point on the vertical bar at `y`, and on the horizontal one at `x`.
  int32_t BarX() const { return maker_.last->ViewWidth() + CLogViewerScreen::kBarThickness / 2; }
  int32_t BarY() const { return maker_.last->ViewHeight() + CLogViewerScreen::kBarThickness / 2; }
  // The text of the first row of the window's last frame.
  std::string TopLine() {
    platform::InvalidateRect(maker_.last->GetHwnd());
    platform::UpdateWindow(maker_.last->GetHwnd());
    const platform::ToolFrame frame = platform::LastToolWindowFrame(maker_.last->GetHwnd());
    std::string line;
    for (const platform::ToolTextRun& run : frame.texts)
      if (run.rect.top == 0) line += run.text;
    return line;
  }
};

TEST_F(ScreenBars, ArrowsAndTrackMoveByLinesAndPages) {
  CLogViewerScreen& screen = OpenWith(100);
  const int32_t page = screen.VerticalBar().page;
  ASSERT_GT(page, 2);
  const int32_t viewHeight = screen.ViewHeight();
  Send(xvanalysis::WM_VSCROLL, platform::MAKEWPARAM(5, 40));
  ASSERT_EQ(screen.VerticalBar().pos, 40);
  struct Step {
    const char* name;
    int32_t y;  // on the vertical bar
    int32_t pos;
  } steps[] = {
      {"down arrow", viewHeight - 3, 41}, {"up arrow", 3, 40},
      {"up arrow again", 0, 39},          {"track below the thumb", viewHeight - 17, 39 + page},
      {"track above the thumb", 17, 39},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Click(BarX(), s.y);
    EXPECT_EQ(screen.VerticalBar().pos, s.pos);
    EXPECT_FALSE(screen.IsDraggingThumb());
  }
  EXPECT_EQ(TopLine(), "line 39");
  // Clicks in the text, in the corner box and beside the bars move nothing.
  for (const auto& [x, y] : {std::pair{100, 100}, std::pair{BarX(), BarY()}}) {
    Click(x, y);
    EXPECT_EQ(screen.VerticalBar().pos, 39);
    EXPECT_EQ(screen.HorizontalBar().pos, 0);
  }
  // The horizontal bar: its right arrow moves one cell when there is a wider line.
  log_.AddText(std::string(300, 'w'));
  window_.Refresh();
  Click(screen.ViewWidth() - 3, BarY());
  EXPECT_EQ(screen.HorizontalBar().pos, 1);
  Click(3, BarY());
  EXPECT_EQ(screen.HorizontalBar().pos, 0);
  // The window's bars are where the frame draws them: the thumb's rectangle in the last frame.
  const BarLayout layout = screen.VerticalLayout();
  platform::InvalidateRect(screen.GetHwnd());
  platform::UpdateWindow(screen.GetHwnd());
  const platform::ToolFrame frame = platform::LastToolWindowFrame(screen.GetHwnd());
  const platform::RECT thumb{screen.ViewWidth() + 1, layout.thumbBegin + 1,
                             screen.ViewWidth() + CLogViewerScreen::kBarThickness - 1,
                             layout.thumbEnd - 1};
  bool found = false;
  for (const platform::ToolRectRun& r : frame.rects) found |= r.rect == thumb && r.rgb == 0x808080;
  EXPECT_TRUE(found);
}

TEST_F(ScreenBars, ADraggedThumbScrollsToItsPlaceAndTheFrameShowsIt) {
  CLogViewerScreen& screen = OpenWith(1000);
  const platform::HWND hwnd = screen.GetHwnd();
  platform::SetToolWindowReadBack(true);
  const BarLayout start = screen.VerticalLayout();
  ASSERT_TRUE(start.HasThumb());
  const int32_t grab = (start.thumbBegin + start.thumbEnd) / 2;
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, BarX(), grab));
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, true, BarX(), grab));
  Drain();
  ASSERT_TRUE(screen.IsDraggingThumb());
  EXPECT_EQ(platform::GetCapture(), hwnd);
  // Half way down the travel: about the middle of the log. Outside the window, the capture
  // still brings the moves.
  const int32_t travel = (start.trackEnd - start.trackBegin) - (start.thumbEnd - start.thumbBegin);
  const int32_t last = 1000 - screen.VerticalBar().page;
  struct Move {
    int32_t y;
    int32_t pos;
  } moves[] = {
      {grab + travel / 2, start.PositionAt(screen.VerticalBar(), start.thumbBegin + travel / 2)},
      {grab + 5000, last},
      {grab - 5000, 0},
      {grab + travel / 4, start.PositionAt(screen.VerticalBar(), start.thumbBegin + travel / 4)},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.y);
    ASSERT_TRUE(platform::InjectMouseMove(hwnd, BarX() + 40, m.y));
    Drain();
    EXPECT_EQ(screen.VerticalBar().pos, m.pos);
    // The thumb follows the mouse: it is where it was taken, less the bar's rounding.
    const BarLayout now = screen.VerticalLayout();
    if (m.pos != 0 && m.pos != last) {
      EXPECT_NEAR(now.thumbBegin, m.y - (grab - start.thumbBegin), 1);
    }
  }
  const int32_t dropped = moves[3].pos;
  ASSERT_GT(dropped, 0);
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, false, BarX() + 40, moves[3].y));
  Drain();
  EXPECT_FALSE(screen.IsDraggingThumb());
  EXPECT_NE(platform::GetCapture(), hwnd);
  EXPECT_EQ(screen.VerticalBar().pos, dropped);
  EXPECT_EQ(TopLine(), "line " + std::to_string(dropped));
  // The read-back picture has the thumb's grey in the thumb and the track's beside it.
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = platform::ReadToolWindowPixels(hwnd, &width, &height);
  platform::SetToolWindowReadBack(false);
  ASSERT_EQ(size_t(width) * size_t(height) * 4, pixels.size());
  const BarLayout now = screen.VerticalLayout();
  auto grey = [&](int32_t x, int32_t y) {
    return pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
  };
  EXPECT_EQ(grey(BarX(), (now.thumbBegin + now.thumbEnd) / 2), 128);
  EXPECT_EQ(grey(BarX(), now.thumbEnd + 4), 224);
  // Moves without the button after the drag scroll nothing.
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, BarX(), grab + 100));
  Drain();
  EXPECT_EQ(screen.VerticalBar().pos, dropped);
}

TEST_F(ScreenBars, TheThumbReachesLinesPastTheSixteenBitWord) {
  // A thumb-track message carries 16 bits; the dragged thumb's position is the window's own.
  settings_.autoScroll = false;
  CLogViewerScreen& screen = Open();
  std::string text = "line 0";
  for (int i = 1; i < 100000; ++i) text += "\nline " + std::to_string(i);
  log_.AddText(text);
  window_.Refresh();
  Drain();
  const platform::HWND hwnd = screen.GetHwnd();
  const BarLayout start = screen.VerticalLayout();
  const int32_t grab = start.thumbBegin + 1;
  const int32_t travel = (start.trackEnd - start.trackBegin) - (start.thumbEnd - start.thumbBegin);
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, true, BarX(), grab));
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, BarX(), grab + travel * 3 / 4));
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, false, BarX(), grab + travel * 3 / 4));
  Drain();
  const int32_t expected =
      start.PositionAt(screen.VerticalBar(), start.thumbBegin + travel * 3 / 4);
  ASSERT_GT(expected, 65535);
  EXPECT_EQ(screen.VerticalBar().pos, expected);
  EXPECT_EQ(TopLine(), "line " + std::to_string(expected));
}

TEST_F(ScreenBars, TheHorizontalThumbDragsByCells) {
  CLogViewerScreen& screen = OpenWith(3);
  log_.AddText(std::string(400, 'w'));
  window_.Refresh();
  Drain();
  const platform::HWND hwnd = screen.GetHwnd();
  const BarLayout start = screen.HorizontalLayout();
  ASSERT_TRUE(start.HasThumb());
  const int32_t grab = start.thumbBegin + 2;
  const int32_t last = screen.HorizontalBar().max - screen.HorizontalBar().page + 1;
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, true, grab, BarY()));
  ASSERT_TRUE(platform::InjectMouseMove(hwnd, grab + 60, BarY() - 200));
  Drain();
  EXPECT_EQ(screen.HorizontalBar().pos,
            start.PositionAt(screen.HorizontalBar(), start.thumbBegin + 60));
  EXPECT_EQ(screen.VerticalBar().pos, 0);  // only the taken bar moves
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, false, grab + 5000, BarY()));
  Drain();
  EXPECT_FALSE(screen.IsDraggingThumb());
  EXPECT_EQ(screen.HorizontalBar().pos, last);
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
  const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd);
  // The wide line's last cell is the last column of the view.
  int32_t rightmost = INT32_MIN;
  std::string text;
  for (const platform::ToolTextRun& run : frame.texts) {
    if (run.rect.top == 2 * CLogViewerScreen::kRowHeight && run.rect.left > rightmost) {
      rightmost = run.rect.left;
      text = run.text;
    }
  }
  EXPECT_EQ(rightmost, CLogViewerScreen::kMargin +
                           CLogViewerScreen::kCellWidth * (screen.HorizontalBar().page - 1));
  EXPECT_EQ(text, "w");
}

TEST_F(ScreenBars, NothingToScrollTakesNoDrag) {
  CLogViewerScreen& screen = OpenWith(3);
  EXPECT_FALSE(screen.VerticalLayout().HasThumb());
  for (int32_t y : {3, 40, screen.ViewHeight() / 2, screen.ViewHeight() - 3}) {
    Click(BarX(), y);
    EXPECT_FALSE(screen.IsDraggingThumb());
    EXPECT_EQ(screen.VerticalBar().pos, 0);
  }
}

TEST_F(ScreenWindow, AutoScrollKeepsTheLastLineInViewAndTheMenuSwitchesIt) {
  CLogViewerScreen& screen = Open();
  Lines(200);
  const int32_t page = screen.VerticalBar().page;
  ASSERT_GT(page, 0);
  EXPECT_EQ(screen.VerticalBar().pos, 200 - page);
  ASSERT_TRUE(platform::ChooseMenuCommand(screen.GetHwnd(), CLogViewerScreen::kAutoScrollCommand));
  Drain();
  EXPECT_FALSE(settings_.autoScroll);
  Lines(50);
  EXPECT_EQ(screen.VerticalBar().pos, 200 - page);
  // A command with a notification code is ignored.
  Send(platform::WM_COMMAND, platform::MAKEWPARAM(CLogViewerScreen::kAutoScrollCommand, 1));
  EXPECT_FALSE(settings_.autoScroll);
}

TEST_F(ScreenWindow, DrawsTheVisibleLinesInCells) {
  settings_.autoScroll = false;
  log_.AddText("ab\x82\xA0" "c\nsecond\n");
  CLogViewerScreen& screen = Open();
  platform::InvalidateRect(screen.GetHwnd());
  platform::UpdateWindow(screen.GetHwnd());
  const platform::ToolFrame frame = platform::LastToolWindowFrame(screen.GetHwnd());
  ASSERT_GE(frame.texts.size(), 5u);
  EXPECT_EQ(frame.texts[0].rect.left, 4);
  EXPECT_EQ(frame.texts[2].rect.left, 20);   // the double-byte character
  EXPECT_EQ(frame.texts[3].rect.left, 36);   // after its 16 pixels
  EXPECT_EQ(frame.texts[4].rect.top, 16);    // the next row
  // A line wider than the window scrolls by cells; the margin strip is white over what moved
  // into it.
  log_.AddText(std::string(120, 'w') + "z");
  window_.Refresh();
  Send(platform::WM_KEYDOWN, platform::VK_RIGHT);
  Send(platform::WM_KEYDOWN, platform::VK_RIGHT);
  EXPECT_EQ(screen.HorizontalBar().pos, 2);
  const platform::ToolFrame scrolled = platform::LastToolWindowFrame(screen.GetHwnd());
  ASSERT_FALSE(scrolled.texts.empty());
  // "a" is wholly left of the view; "b" reaches into the margin, which is painted over.
  EXPECT_EQ(scrolled.texts[0].text, "b");
  EXPECT_EQ(scrolled.texts[0].rect.left, -4);
  EXPECT_EQ(scrolled.texts[1].text, "\xE5\x81\x81");  // the runs hold UTF-8
  EXPECT_EQ(scrolled.texts[1].rect.left, 4);
  ASSERT_FALSE(scrolled.rects.empty());
  EXPECT_EQ(scrolled.rects.back().rect, (platform::RECT{0, 0, 4, scrolled.rects[0].rect.bottom}));
  EXPECT_EQ(scrolled.rects.back().rgb, 0xFFFFFFu);
}

TEST_F(ScreenWindow, ClosingByTheMenuWritesThePositionOnlyWithASaveFolder) {
  testsupport::TempDir dir;
  for (bool withFolder : {true, false}) {
    SCOPED_TRACE(withFolder);
    std::filesystem::remove(dir.HostPath(kWindowPositionFileName));
    CLogViewerScreen& screen = Open(withFolder ? dir.engine() : "");
    const platform::HWND hwnd = screen.GetHwnd();
    ASSERT_TRUE(platform::ChooseMenuCommand(hwnd, CLogViewerScreen::kCloseCommand));
    Drain();
    EXPECT_FALSE(platform::IsWindow(hwnd));
    EXPECT_FALSE(window_.IsOpen());
    EXPECT_EQ(std::filesystem::exists(dir.HostPath(kWindowPositionFileName)), withFolder);
    maker_.last = nullptr;
  }
  // The close box does the same.
  CLogViewerScreen& screen = Open(dir.engine());
  ASSERT_TRUE(platform::SendMessage(screen.GetHwnd(), platform::WM_CLOSE, 0, 0) == 0);
  EXPECT_FALSE(window_.IsOpen());
  common::CRect place;
  EXPECT_TRUE(ReadWindowPosition(dir.engine(), place));
}

TEST_F(ScreenWindow, SavingWritesTheLogAndSaysWhere) {
  testsupport::TempDir dir;
  log_.AddText("one\ntwo");
  Open(dir.engine());
  testsupport::NoticeCapture capture;
  Send(platform::WM_COMMAND, CLogViewerScreen::kSaveCommand);
  ASSERT_EQ(capture.Notices().size(), 1u);
  const std::string notice = capture.Notices()[0];
  EXPECT_NE(notice.find("保存しました"), std::string::npos) << notice;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.host()))
    files.push_back(entry.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].starts_with("Log")) << files[0];
  EXPECT_EQ(dir.ReadFile(files[0]), "one\r\ntwo\r\n");
  EXPECT_EQ(CLogViewerScreen::DefaultFileName(2026, 1, 2, 3, 4),
            ENGINE_TEXT("Log2026年01月02日03時04分.txt"));
}

}  // namespace
