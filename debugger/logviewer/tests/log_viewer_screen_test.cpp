// The log viewer's window on the screen: made through the library's window with the installed
// maker, its menu, the scroll clamps of keys, bars and wheel, automatic scrolling, the cells it
// draws, closing by its menu (the position file written only with a save folder) and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/log_list.h"
#include "debugger/logviewer/log_viewer_screen.h"
#include "debugger/logviewer/log_viewer_window.h"
#include "debugger/logviewer/window_position.h"
#include "foundation/engine_text.h"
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
