// On a real X server: the player drags the log viewer's vertical scroll bar with real X mouse
// events (xdotool) and saves the log through the window's menu; the chooser answers with the
// proposed path, as it does when notices go to the sink. Skipped without an X server and xdotool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/log_list.h"
#include "debugger/logviewer/log_viewer_screen.h"
#include "debugger/logviewer/log_viewer_window.h"
#include "debugger/logviewer/window_position.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"

namespace {

using namespace lobrin;

void X11Drain() {
  platform::MSG msg;
  while (platform::PeekMessage(&msg, true)) {
    if (msg.message != platform::WM_QUIT) platform::DispatchMessage(msg);
  }
}

// Pumps messages until `done` holds, waiting for events, with a frame of `hwnd` drawn each round
// (the menu overlay drops its popup down over frames); false when no events come any more.
template <typename Done>
bool PumpUntil(platform::HWND hwnd, Done done) {
  for (int quiet = 0; quiet < 40 && !done();) {
    platform::InvalidateRect(hwnd);
    platform::UpdateWindow(hwnd);
    if (!platform::WaitMessage(100)) {
      ++quiet;
      continue;
    }
    X11Drain();
  }
  return done();
}

// Installed for its lifetime.
class X11KeepingMaker : public ILogViewerWindowMaker {
 public:
  X11KeepingMaker() { SetLogViewerWindowMaker(this); }
  ~X11KeepingMaker() override { SetLogViewerWindowMaker(nullptr); }
  common::CRect GetScreenArea() override { return ScreenWindowMaker().GetScreenArea(); }
  std::unique_ptr<ILogViewerScreenWindow> Make(CLogViewerWindow& owner, void* instance,
                                               const common::CRect& place) override {
    auto made = ScreenWindowMaker().Make(owner, instance, place);
    last = static_cast<CLogViewerScreen*>(made.get());
    return made;
  }
  CLogViewerScreen* last = nullptr;
};

// The text files in the folder.
std::vector<std::string> SavedLogs(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".txt") found.push_back(entry.path().string());
  return found;
}

TEST(LogViewerX11, ThePlayerDragsTheScrollBarAndSavesThroughTheMenu) {
  if (!testsupport::HaveX11AndXdotool()) GTEST_SKIP() << testsupport::kNeedsX11;
  testsupport::TempDir dir;
  X11KeepingMaker maker;
  CLogList log;
  CLobrinSetting settings;
  settings.autoScroll = false;
  CLogViewerWindow window;
  window.SetLog(&log);
  window.SetSettings(&settings);
  std::string text = "line 0";
  for (int i = 1; i < 500; ++i) text += "\nline " + std::to_string(i);
  log.AddText(text);
  ASSERT_TRUE(window.Create(nullptr, "Log Viewer X11", dir.engine()));
  ASSERT_NE(maker.last, nullptr);
  CLogViewerScreen& screen = *maker.last;
  const platform::HWND hwnd = screen.GetHwnd();
  X11Drain();

  const std::string x = testsupport::FocusWindow("--name \"Log Viewer X11\"");
  ASSERT_FALSE(x.empty());
  const BarLayout start = screen.VerticalLayout();
  ASSERT_TRUE(start.HasThumb());
  const int32_t barX = screen.ViewWidth() + CLogViewerScreen::kBarThickness / 2;
  const int32_t grab = (start.thumbBegin + start.thumbEnd) / 2;
  const int32_t travel = (start.trackEnd - start.trackBegin) - (start.thumbEnd - start.thumbBegin);
  auto move = [&](int32_t y) {
    testsupport::Xdotool("mousemove --window " + x + " " + std::to_string(barX) + " " +
                         std::to_string(y));
  };
  move(grab);
  testsupport::Xdotool("mousedown 1");
  ASSERT_TRUE(PumpUntil(hwnd, [&] { return screen.IsDraggingThumb(); }));
  const int32_t middle = start.PositionAt(screen.VerticalBar(), start.thumbBegin + travel / 2);
  ASSERT_GT(middle, 0);
  move(grab + travel / 2);
  ASSERT_TRUE(PumpUntil(hwnd, [&] { return screen.VerticalBar().pos == middle; }))
      << screen.VerticalBar().pos;
  testsupport::Xdotool("mouseup 1");
  ASSERT_TRUE(PumpUntil(hwnd, [&] { return !screen.IsDraggingThumb(); }));
  EXPECT_EQ(screen.VerticalBar().pos, middle);
  const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd);
  std::string top;
  for (const platform::ToolTextRun& run : frame.texts)
    if (run.rect.top == 0) top += run.text;
  EXPECT_EQ(top, "line " + std::to_string(middle));

  // F10 opens the menu bar with its first popup (the file menu) dropped down below the bar; the
  // player clicks its first item, "save as". The bar is one 16-pixel row with 3 pixels above and
  // below it; the popup's first row starts 8 pixels below the bar.
  testsupport::Xdotool("key F10");
  ASSERT_TRUE(PumpUntil(hwnd, [&] { return platform::IsMenuOverlayOpen(hwnd); }));
  const int32_t itemX = 30, itemY = 22 + 8 + 8;
  // While it is open the overlay takes the pointer from the motion and button events.
  testsupport::Xdotool("mousemove --window " + x + " " + std::to_string(itemX) + " " +
                       std::to_string(itemY));
  testsupport::Xdotool("click 1");
  ASSERT_TRUE(PumpUntil(hwnd, [&] { return !SavedLogs(dir.host()).empty(); }));
  const std::vector<std::string> saved = SavedLogs(dir.host());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(std::filesystem::path(saved[0]).filename().string().starts_with("Log"));
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(dir.ReadFile(std::filesystem::path(saved[0]).filename().string()), expected);

  window.Destroy();
  X11Drain();
}

}  // namespace
