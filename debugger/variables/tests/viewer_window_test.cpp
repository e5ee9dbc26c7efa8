// The variable viewer's window base (dispatch, a second Create, FitClientArea on and off the
// screen) and its status text and toolbar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/variables/viewer_bars.h"
#include "debugger/variables/viewer_window.h"
#include "foundation/engine_text.h"
#include "foundation/win32_window.h"
#include "platform/window.h"

namespace {

using namespace xvvariable;

// These tests check the viewer's window base, its status bar and its toolbar against real platform
// windows. A derived test window records what reaches its handlers, so a test can send a message
// and then see which path it took. Tests that create a window of that class empty the message
// queue through this helper, so leftovers do not reach the next test. A quit message is taken off
// the queue but not dispatched.
void Drain() {
  platform::MSG msg;
  while (platform::PeekMessage(&msg, true)) {
    if (msg.message != platform::WM_QUIT) platform::DispatchMessage(msg);
  }
}

// Separates the two ways a message can go: user messages land in user, and those handed to the
// default handling land in passed.
class ViewerTestWindow : public CWindow {
 public:
  explicit ViewerTestWindow(std::string name) { className = std::move(name); }
  ~ViewerTestWindow() override {
    // The window goes before its class, since a class with a live window cannot be unregistered.
    // Doing it in this destructor also means that messages sent during destruction still find the
    // overrides and the vectors alive.
    if (handle_ != nullptr) platform::DestroyWindow(handle_);
    if (classRegistered) win32only::UnregisterWindowClass(className);
  }
  LRESULT OnDestroy(HWND, WPARAM, LPARAM) override { return 0; }
  LRESULT OnUserMessage(HWND, uint32_t message, WPARAM, LPARAM) override {
    user.push_back(message);
    // An unusual result, so that a test can tell this handler's answer from the 0 of default
    // handling.
    return 9;
  }
  LRESULT OnSize(HWND, WPARAM, LPARAM) override {
    ++sizes;
    return 0;
  }
  std::vector<uint32_t> user;
  std::vector<uint32_t> passed;
  int sizes = 0;

 protected:
  LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override {
    // Recorded first and then forwarded, so the base behaviour, such as closing on WM_CLOSE, stays
    // in force.
    passed.push_back(message);
    return CWindow::Default(hwnd, message, wParam, lParam);
  }
};

TEST(ViewerWindow, DispatchesThroughItsOwnProcedure) {
  ViewerTestWindow window("ViewerDispatch");
  ASSERT_TRUE(window.Create(nullptr));
  const HWND hwnd = window.GetHWND();
  ASSERT_NE(hwnd, nullptr);
  // Creation itself already leads to a size message; how many arrive is left open.
  EXPECT_GE(window.sizes, 1);
  EXPECT_EQ(platform::SendMessage(hwnd, 0x0400, 0, 0), 9);
  // 0x7FFE still counts as a user message, while 0x7FFF, sent below, goes to the default handling.
  EXPECT_EQ(platform::SendMessage(hwnd, 0x7FFE, 0, 0), 9);
  EXPECT_EQ(window.user, (std::vector<uint32_t>{0x0400, 0x7FFE}));
  // Unlike the debugger's base, the defaults hand the mouse and the timer on.
  window.passed.clear();
  for (uint32_t m : {platform::WM_MOUSEMOVE, platform::WM_TIMER, platform::WM_COMMAND, 0x7FFFu})
    platform::SendMessage(hwnd, m, 0, 0);
  EXPECT_EQ(window.passed, (std::vector<uint32_t>{platform::WM_MOUSEMOVE, platform::WM_TIMER,
                                                  platform::WM_COMMAND, 0x7FFF}));
  // A message for a window without an object goes to the default procedure.
  EXPECT_EQ(CWindow::WindowProc(nullptr, 0x0400, 0, 0), 0);
  // Still the two messages from above: the call with a null window did not reach this object.
  EXPECT_EQ(window.user.size(), 2u);
  // WM_CLOSE destroys the window.
  platform::SendMessage(hwnd, platform::WM_CLOSE, 0, 0);
  EXPECT_FALSE(platform::IsWindow(hwnd));
  // The handle is cleared with the window, so the destructor does not destroy it a second time.
  EXPECT_EQ(window.GetHWND(), nullptr);
  Drain();
}

TEST(ViewerWindow, ASecondCreateRegistersTheClassAgain) {
  ViewerTestWindow window("ViewerTwice");
  // Only the addresses matter: two different variables serve as two distinct instance handles.
  int instanceA = 0, instanceB = 0;
  ASSERT_TRUE(window.Create(&instanceA));
  EXPECT_EQ(window.windowClass->instance, &instanceA);
  const HWND first = window.GetHWND();
  // Only the window is destroyed here; the test object and its class name live on into the second
  // Create.
  platform::DestroyWindow(first);
  ASSERT_TRUE(window.Create(&instanceB));
  // The new instance shows that the class data was filled in again and not kept from the first
  // Create.
  EXPECT_EQ(window.windowClass->instance, &instanceB);
  EXPECT_EQ(window.instance, &instanceB);
  EXPECT_TRUE(window.classRegistered);
  EXPECT_TRUE(win32only::IsWindowClassRegistered("ViewerTwice"));
  Drain();
}

TEST(ViewerWindow, FitClientAreaGivesTheExactClientSizeOnTheScreen) {
  const int32_t screenWidth = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const int32_t screenHeight = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  // The fixed cases ask for client areas up to 320 by 240 and need room for the frame as well, so
  // a smaller screen would make their exact sizes impossible.
  ASSERT_GT(screenWidth, 400);
  ASSERT_GT(screenHeight, 300);
  struct Case {
    const char* name;
    int32_t x, y, width, height;  // the placement asked for
    int32_t clientWidth, clientHeight;
  } cases[] = {
      {"inside", 30, 40, 300, 200, 320, 240},
      {"negative position", -50, -20, 300, 200, 200, 150},
      {"off the right and bottom", screenWidth + 100, screenHeight + 50, 200, 100, 160, 120},
      {"larger than the screen", 0, 0, 200, 100, screenWidth * 3, screenHeight * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a class name of its own, so no registration is shared between them.
    ViewerTestWindow window(std::string("ViewerFit") + c.name);
    window.style = platform::WS_OVERLAPPEDWINDOW;
    window.x = c.x;
    window.y = c.y;
    window.width = c.width;
    window.height = c.height;
    ASSERT_TRUE(window.Create(nullptr));
    // FitClientArea works from clientRect, which is set after Create and differs from the outer
    // size the window was created with.
    window.clientRect = common::CRect(0, 0, c.clientWidth, c.clientHeight);
    window.FitClientArea();
    platform::RECT outer, client;
    ASSERT_TRUE(platform::GetWindowRect(window.GetHWND(), &outer));
    ASSERT_TRUE(platform::GetClientRect(window.GetHWND(), &client));
    // The whole frame must lie on the screen, whatever position was asked for: -50, -20 has to
    // move right and down.
    EXPECT_GE(outer.left, 0);
    EXPECT_GE(outer.top, 0);
    EXPECT_LE(outer.right, screenWidth);
    EXPECT_LE(outer.bottom, screenHeight);
    // A request that fits must be met exactly. One three times the screen size can only be held to
    // the screen's width.
    if (c.clientWidth < screenWidth) {
      EXPECT_EQ(client.right, c.clientWidth);
      EXPECT_EQ(client.bottom, c.clientHeight);
    } else {
      EXPECT_LE(client.right, screenWidth);
    }
    // The style set above does not include the visible flag, so the window must have been shown
    // after its creation was requested.
    EXPECT_TRUE(platform::IsWindowVisible(window.GetHWND()));
    Drain();
  }
  // Without a window nothing happens.
  ViewerTestWindow none("ViewerFitNone");
  none.FitClientArea();
  EXPECT_EQ(none.GetHWND(), nullptr);
}

TEST(ViewerStatusBar, BuildsTheTextFromItsValues) {
  struct Case {
    int32_t memory;
    const char* function;
    const char* object;
    const char* text;  // UTF-8, code page 932
  } cases[] = {
      {1048575, "", "", "ﾒﾓﾘ使用量 1023 KB, ｶﾚﾝﾄ関数 = ???"},
      {2048, "main", "", "ﾒﾓﾘ使用量 2 KB, ｶﾚﾝﾄ関数 = main"},
      {-1500, "A@f", "obj 3", "ﾒﾓﾘ使用量 -1 KB, ｶﾚﾝﾄ関数 = A@f, ｵﾌﾞｼﾞｪｸﾄ = obj 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CStatusBar bar;
    bar.changed = 1;
    bar.memoryUsed = c.memory;
    bar.currentFunction = c.function;
    bar.object = c.object;
    bar.Update();
    // The expected text is converted to code page 932 bytes first, since the window holds engine
    // text and not UTF-8.
    EXPECT_EQ(bar.statusWindow.GetText(), common::TextFromUtf8Cp932(c.text));
    EXPECT_EQ(bar.changed, 0);
  }
  // The labels keep code page 932, the names from the engine 936.
  CStatusBar bar;
  bar.currentFunction = "A@f";
  bar.object = "obj 3";
  bar.Update();
  std::vector<platform::CodePage> pages;
  std::string joined;
  for (const CStatusWnd::Run& run : bar.statusWindow.Runs()) {
    pages.push_back(run.codePage);
    joined += run.text;
  }
  using platform::CodePage;
  // The runs alternate between label and name: memory and function label, function name, object
  // label, object name.
  EXPECT_EQ(pages, (std::vector<CodePage>{CodePage::ShiftJis, CodePage::Gbk, CodePage::ShiftJis,
                                          CodePage::Gbk}));
  EXPECT_EQ(bar.statusWindow.Runs()[1].text, "A@f");
  // The runs joined in order must give the full text, so none is lost or repeated by the split.
  EXPECT_EQ(joined, bar.statusWindow.GetText());
  EXPECT_EQ(CStatusWnd::kControlId, 43010);
}

TEST(ViewerToolBar, ThreeButtonsWithoutSeparators) {
  CToolBar bar;
  ASSERT_TRUE(bar.Create(nullptr, nullptr));
  const auto& buttons = bar.Model().Buttons();
  ASSERT_EQ(buttons.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(buttons[size_t(i)].separator);
    // The commands run on from 43006 to 43008 in the same order as the images 0 to 2.
    EXPECT_EQ(buttons[size_t(i)].command, 43006 + i);
    EXPECT_EQ(buttons[size_t(i)].image, i);
  }
  EXPECT_EQ(buttons[2].tooltip, common::TextFromUtf8("グローバルオブジェクトの型名の表示on/off"));
}

}  // namespace
