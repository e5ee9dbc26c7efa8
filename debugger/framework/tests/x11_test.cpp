// On a real X server: the split pane is a second top-level window beside the game's, and real
// X mouse events (xdotool) drag its divider. Skipped without an X server and xdotool.
#include <gtest/gtest.h>

#include "debugger/framework/split_pane.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "platform/window.h"
#include "tests/support/x11_drive.h"

namespace {

using namespace xvanalysis;

// Pumps messages until `done` holds, waiting for events; false when none come any more.
template <typename Done>
bool PumpUntil(Done done) {
  for (int quiet = 0; quiet < 40 && !done();) {
    if (!platform::WaitMessage(100)) {
      ++quiet;
      continue;
    }
    frameworktest::DrainQueue();
  }
  return done();
}

TEST(DebuggerX11, ASecondTopLevelWindowTakesRealDrags) {
  if (!testsupport::HaveX11AndXdotool()) GTEST_SKIP() << testsupport::kNeedsX11;
  platform::WindowCreateParams game;
  game.title = "Debugger X11 Game";
  game.style = platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE;
  game.x = 0;
  game.y = 0;
  game.width = 320;
  game.height = 240;
  game.proc = &platform::DefWindowProc;
  const platform::HWND gameWindow = platform::CreateWindowEx(game);
  ASSERT_NE(gameWindow, nullptr);

  CSplitWndLR split;
  split.Param().title = "Debugger X11 Split";
  ASSERT_TRUE(split.Create(nullptr, nullptr));
  const HWND hwnd = split.GetHandle();
  platform::SetWindowPos(hwnd, nullptr, 340, 0, 400, 300, 0);
  split.Layout().left.present = true;
  split.Layout().right.present = true;
  split.Layout().left.rect.width = 100;
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(400, 300));
  frameworktest::DrainQueue();

  const std::string window = testsupport::FocusWindow("--name \"Debugger X11 Split\"");
  ASSERT_FALSE(window.empty());
  testsupport::Xdotool("mousemove --window " + window + " 101 50");
  testsupport::Xdotool("mousedown 1");
  ASSERT_TRUE(PumpUntil([&] { return split.IsDragging(); }));
  testsupport::Xdotool("mousemove --window " + window + " 230 60");
  ASSERT_TRUE(PumpUntil([&] { return split.Layout().left.rect.width == 230; }));
  testsupport::Xdotool("mousemove --window " + window + " 250 60");
  testsupport::Xdotool("mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return !split.IsDragging(); }));
  EXPECT_EQ(split.Layout().left.rect.width, 250);
  EXPECT_EQ(split.Layout().right.rect.x, 252);
  EXPECT_EQ(split.Layout().right.rect.width, 148);
  split.Destroy();
  platform::DestroyWindow(gameWindow);
  frameworktest::DrainQueue();
}

}  // namespace
