// Windows and the queue: creation and destruction messages, queue order of posted and translated
// messages, WM_PAINT / WM_TIMER / WM_QUIT, the default procedure, geometry and full screen, and
// the window's OpenGL context. Runs on SDL's headless video driver.

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/detail/window_state.h"
#include "platform/tests/window_test_fixture.h"

namespace platform {
namespace {

using testing::Recorded;
using testing::WindowFixture;

constexpr uint32_t kMine = WM_USER + 7;

std::vector<uint32_t> Messages(const std::vector<Recorded>& log) {
  std::vector<uint32_t> ids;
  for (const Recorded& r : log) ids.push_back(r.message);
  return ids;
}

std::vector<uint32_t> Messages(const std::vector<MSG>& msgs) {
  std::vector<uint32_t> ids;
  for (const MSG& m : msgs) ids.push_back(m.message);
  return ids;
}

// --- creation and destruction ---

class WindowLifecycle : public WindowFixture {};

TEST_F(WindowLifecycle, CreationSendsNcCreateThenCreateWithTheParameterAndAWorkingWindow) {
  int marker = 0;
  RECT clientInCreate{};
  bool wasWindowInCreate = false;
  std::vector<void*> params;
  hook_ = [&](HWND hwnd, uint32_t message, WPARAM, LPARAM lParam, bool&) -> LRESULT {
    if (message == WM_NCCREATE || message == WM_CREATE) {
      params.push_back(reinterpret_cast<CREATESTRUCT*>(lParam)->createParam);
    }
    if (message == WM_CREATE) {
      wasWindowInCreate = IsWindow(hwnd);
      GetClientRect(hwnd, &clientInCreate);
    }
    return 0;
  };
  WindowCreateParams params_in;
  params_in.title = "t";
  params_in.style = WS_OVERLAPPEDWINDOW;
  params_in.x = 10;
  params_in.y = 10;
  params_in.width = 300;
  params_in.height = 200;
  params_in.proc = &Proc;
  params_in.createParam = &marker;
  HWND hwnd = CreateWindowEx(params_in);
  ASSERT_NE(hwnd, nullptr);
  created_.push_back(hwnd);

  const std::vector<uint32_t> order = Messages(log_);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], WM_NCCREATE);
  EXPECT_EQ(order[1], WM_CREATE);
  EXPECT_EQ(order[2], WM_SIZE);
  EXPECT_EQ(params, (std::vector<void*>{&marker, &marker}));
  EXPECT_TRUE(wasWindowInCreate);
  // The headless driver has no frame: the client is the whole outer rectangle.
  EXPECT_EQ(clientInCreate, (RECT{0, 0, 300, 200}));
  EXPECT_FALSE(IsWindowVisible(hwnd)) << "created without WS_VISIBLE";
}

TEST_F(WindowLifecycle, RefusedCreationGivesNullAndLeavesNoWindow) {
  const size_t before = detail::System().windows.size();
  std::vector<uint32_t> seen;
  hook_ = [&](HWND, uint32_t message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    seen.push_back(message);
    handled = message == WM_CREATE;
    return handled ? -1 : 0;
  };
  EXPECT_EQ(Create(), nullptr);
  // WM_CREATE refused: the window is destroyed (WM_DESTROY) and creation gives null.
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE, WM_DESTROY}));

  seen.clear();
  hook_ = [&](HWND, uint32_t message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    seen.push_back(message);
    handled = message == WM_NCCREATE;
    return 0;
  };
  EXPECT_EQ(Create(), nullptr);
  // WM_NCCREATE refused: nothing else is sent.
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_NCCREATE}));
  EXPECT_EQ(detail::System().windows.size(), before);
}

TEST_F(WindowLifecycle, DestroySendsDestroyWhileValidThenTheHandleIsDead) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  bool validDuring = false;
  RECT clientDuring{};
  hook_ = [&](HWND h, uint32_t message, WPARAM, LPARAM, bool&) -> LRESULT {
    if (message == WM_DESTROY) {
      validDuring = IsWindow(h);
      GetClientRect(h, &clientDuring);
      // Destroying again from inside WM_DESTROY does nothing more.
      EXPECT_FALSE(DestroyWindow(h));
    }
    return 0;
  };
  ASSERT_TRUE(PostMessage(hwnd, kMine, 1, 2));
  ASSERT_EQ(SetTimer(hwnd, 5, 10), 5u);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(Messages(Logged(WM_DESTROY)).size(), 1u);
  EXPECT_TRUE(validDuring);
  EXPECT_EQ(clientDuring, (RECT{0, 0, 320, 240}));

  EXPECT_FALSE(IsWindow(hwnd));
  log_.clear();
  EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 0);
  EXPECT_TRUE(log_.empty()) << "nothing is called for a dead handle";
  EXPECT_FALSE(PostMessage(hwnd, kMine, 0, 0));
  EXPECT_FALSE(DestroyWindow(hwnd));
  RECT r{};
  EXPECT_FALSE(GetClientRect(hwnd, &r));
  // Its queued message and its timer went with it.
  SleepMilliseconds(20);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowLifecycle, CloseGoesToDefaultHandlingWhichDestroys) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  Push(WindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE));
  const std::vector<MSG> msgs = DrainInput();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, WM_CLOSE);
  EXPECT_EQ(msgs[0].hwnd, hwnd);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(Logged(WM_DESTROY).size(), 1u);
}

TEST_F(WindowLifecycle, DesktopQuitClosesTheFirstWindowOnceOnly) {
  HWND first = Create();
  HWND second = Create();
  ASSERT_TRUE(first && second);
  hook_ = [](HWND, uint32_t message, WPARAM, LPARAM, bool& handled) -> LRESULT {
    handled = message == WM_CLOSE;  // the window decides; here it stays
    return 0;
  };
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  Push(quit);
  std::vector<MSG> msgs = DrainInput();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, WM_CLOSE);
  EXPECT_EQ(msgs[0].hwnd, first);

  // The window's own close request followed by the desktop's quit: one WM_CLOSE.
  Push(WindowEvent(first, SDL_WINDOWEVENT_CLOSE));
  Push(quit);
  msgs = DrainInput();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, WM_CLOSE);
}

// --- the queue ---

class WindowQueue : public WindowFixture {};

TEST_F(WindowQueue, PostedAndTranslatedMessagesKeepTheirOrderAndQuitIsQueued) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(PostMessage(hwnd, kMine, 1, 0));
  Push(KeyEvent(hwnd, SDL_SCANCODE_A, true));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, false));
  EXPECT_EQ(msg.message, kMine) << "peeking without removing leaves it";
  ASSERT_TRUE(PeekMessage(&msg, true));
  EXPECT_EQ(msg.message, kMine);
  EXPECT_EQ(msg.wParam, 1u);
  // The key was read into the queue by the first peek, so it comes before what is posted now.
  ASSERT_TRUE(PostMessage(hwnd, kMine, 2, 0));
  PostQuitMessage(3);
  ASSERT_TRUE(PostMessage(nullptr, kMine, 4, 0));
  const std::vector<MSG> rest = DrainInput();
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[0].message, WM_KEYDOWN);
  EXPECT_EQ(rest[1].message, kMine);
  EXPECT_EQ(rest[1].wParam, 2u);
  EXPECT_EQ(rest[2].message, WM_QUIT);
  EXPECT_EQ(rest[2].wParam, 3u);
  EXPECT_EQ(rest[2].hwnd, nullptr);
  EXPECT_EQ(rest[3].wParam, 4u);
}

TEST_F(WindowQueue, PaintAndTimerComeOnlyWhenNothingElseIsQueued) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(SetTimer(hwnd, 9, 10), 9u);
  // Several periods pass: still one WM_TIMER, not a backlog.
  SleepMilliseconds(50);
  InvalidateRect(hwnd);
  ASSERT_TRUE(PostMessage(hwnd, kMine, 0, 0));
  ASSERT_TRUE(PostMessage(hwnd, kMine, 1, 0));

  MSG msg;
  std::vector<uint32_t> order;
  uint32_t firstTick = 0;
  for (int i = 0; i < 6 && PeekMessage(&msg, true); ++i) {
    order.push_back(msg.message);
    if (msg.message == WM_TIMER) {
      EXPECT_EQ(msg.wParam, 9u);
      EXPECT_EQ(msg.hwnd, hwnd);
      firstTick = msg.time;
      break;
    }
    // The paint message repeats until the window is valid again.
    if (msg.message == WM_PAINT && std::count(order.begin(), order.end(), WM_PAINT) == 2) {
      ValidateRect(hwnd);
    }
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{kMine, kMine, WM_PAINT, WM_PAINT, WM_TIMER}));
  // The periods missed left no backlog: a further tick comes only a full period after the one
  // taken (on a busy machine that period may well have passed by now).
  if (PeekMessage(&msg, true)) {
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_GE(msg.time, firstTick + 10);
  }

  // After KillTimer nothing comes, however long one waits.
  EXPECT_TRUE(KillTimer(hwnd, 9));
  EXPECT_FALSE(KillTimer(hwnd, 9));
  SleepMilliseconds(30);
  EXPECT_FALSE(PeekMessage(&msg, true));
}

TEST_F(WindowQueue, HiddenWindowsGetNoPaintAndUpdateWindowPaintsAtOnce) {
  HWND hwnd = Create(WS_OVERLAPPEDWINDOW);
  ASSERT_NE(hwnd, nullptr);
  InvalidateRect(hwnd);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, true));
  ShowWindow(hwnd, SW_SHOW);
  ASSERT_TRUE(PeekMessage(&msg, false));
  EXPECT_EQ(msg.message, WM_PAINT);
  log_.clear();
  EXPECT_TRUE(UpdateWindow(hwnd));
  EXPECT_EQ(Logged(WM_PAINT).size(), 1u);
  // The default handling of WM_PAINT validates, as painting nothing would.
  EXPECT_FALSE(PeekMessage(&msg, true));
}

TEST_F(WindowQueue, ExposedMakesAPaintFollow) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  Push(WindowEvent(hwnd, SDL_WINDOWEVENT_EXPOSED));
  EXPECT_EQ(Messages(Drain()), (std::vector<uint32_t>{WM_PAINT}));
}

TEST_F(WindowQueue, WaitMessageWakesForAnEventAndForATimer) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(WaitMessage(1));
  Push(KeyEvent(hwnd, SDL_SCANCODE_B, true));
  // The limits only guard against a hang: both waits end at their event.
  EXPECT_TRUE(WaitMessage(120000));
  EXPECT_EQ(Messages(Drain()), (std::vector<uint32_t>{WM_KEYDOWN}));
  ASSERT_EQ(SetTimer(hwnd, 1, 10), 1u);
  EXPECT_TRUE(WaitMessage(120000));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, true));
  EXPECT_EQ(msg.message, WM_TIMER);
}

// --- the default procedure ---

TEST_F(WindowLifecycle, SystemCommandsMinimiseRestoreAndClose) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE | 0x2, 0);  // low bits are ignored
  EXPECT_TRUE(IsIconic(hwnd));
  ASSERT_EQ(Logged(WM_SIZE).size(), 1u);
  EXPECT_EQ(Logged(WM_SIZE)[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(Logged(WM_SIZE)[0].lParam, 0);
  ASSERT_EQ(Logged(WM_ACTIVATE).size(), 1u);
  EXPECT_EQ(Logged(WM_ACTIVATE)[0].wParam, MAKEWPARAM(WA_INACTIVE, 1));
  RECT r{};
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
  EXPECT_TRUE(GetWindowStyle(hwnd) & WS_MINIMIZE);

  log_.clear();
  SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(hwnd));
  ASSERT_EQ(Logged(WM_SIZE).size(), 1u);
  EXPECT_EQ(Logged(WM_SIZE)[0].wParam, SIZE_RESTORED);
  EXPECT_EQ(Logged(WM_SIZE)[0].lParam, MAKELPARAM(320, 240));

  SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(Logged(WM_CLOSE).size(), 1u);
  EXPECT_FALSE(IsWindow(hwnd));
}

// --- geometry ---

class WindowGeometry : public WindowFixture {};

TEST_F(WindowGeometry, FrameArithmeticRoundTrips) {
  const detail::Frame frame{4, 30, 4, 4};
  const RECT client{100, 200, 740, 680};
  const RECT outer = detail::OuterFromClient(client, frame);
  EXPECT_EQ(outer, (RECT{96, 170, 744, 684}));
  EXPECT_EQ(detail::ClientFromOuter(outer, frame), client);
}

TEST_F(WindowGeometry, MetricsDescribeTheDesktop) {
  ASSERT_NE(Create(), nullptr);
  const DisplayMode desktop = GetDesktopDisplayMode();
  ASSERT_GT(desktop.width, 0u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), int32_t(desktop.width));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), int32_t(desktop.height));
  SDL_Rect bounds;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), bounds.x);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), bounds.w);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), bounds.h);
  EXPECT_EQ(GetSystemMetrics(SM_CXMAXTRACK), bounds.w + 2 * GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(GetSystemMetrics(SM_CYMAXTRACK),
            bounds.h + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 0);
}

TEST_F(WindowGeometry, SetWindowPosPlacesTheOuterRectangleAndReportsTheSizeOnce) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(SetWindowPos(hwnd, HWND_NOTOPMOST, 50, 60, 500, 400, SWP_SHOWWINDOW));
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(outer, (RECT{50, 60, 550, 460}));
  const int32_t frameW = 2 * GetSystemMetrics(SM_CXFRAME);
  const int32_t frameH = 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(client, (RECT{0, 0, 500 - frameW, 400 - frameH}));
  // WM_SIZE was sent during the call; SDL's own size event later adds nothing.
  ASSERT_EQ(Logged(WM_SIZE).size(), 1u);
  EXPECT_EQ(Logged(WM_SIZE)[0].lParam, MAKELPARAM(500, 400));
  Drain();
  EXPECT_EQ(Logged(WM_SIZE).size(), 1u);
  EXPECT_EQ(Logged(WM_SIZING).size(), 0u) << "a placement by the program is no drag";

  // Only the position.
  ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, -20, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer, (RECT{-20, 5, 480, 405}));

  POINT p{10, 20};
  ASSERT_TRUE(ClientToScreen(hwnd, &p));
  EXPECT_EQ(p, (POINT{-20 + 10, 5 + 20}));
  ASSERT_TRUE(ScreenToClient(hwnd, &p));
  EXPECT_EQ(p, (POINT{10, 20}));
}

// A drag of the frame: SDL says only the new size; the window sees WM_SIZING with the edge that
// moved, may correct the rectangle, and WM_SIZE carries the corrected size.
TEST_F(WindowGeometry, UserResizeIsSeenAsAnEdgeDragThatTheWindowCanCorrect) {
  HWND hwnd = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  ASSERT_NE(hwnd, nullptr);
  // Keeps 4:3 as a game window does: the height follows a side or corner drag, the width a
  // bottom drag.
  hook_ = [](HWND, uint32_t message, WPARAM edge, LPARAM lParam, bool& handled) -> LRESULT {
    if (message != WM_SIZING) return 0;
    RECT* r = reinterpret_cast<RECT*>(lParam);
    if (edge == WMSZ_BOTTOM) {
      r->right = r->left + (r->bottom - r->top) * 4 / 3;
    } else {
      r->bottom = r->top + (r->right - r->left) * 3 / 4;
    }
    handled = true;
    return 1;
  };
  struct Case {
    int width, height;
    uint32_t edge;
    int finalWidth, finalHeight;
  };
  const Case cases[] = {
      {480, 360, WMSZ_BOTTOMRIGHT, 480, 360},
      {600, 360, WMSZ_RIGHT, 600, 450},
      {600, 540, WMSZ_BOTTOM, 720, 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    log_.clear();
    SDL_SetWindowSize(Sdl(hwnd), c.width, c.height);  // as the window manager would
    Drain();
    const auto sizing = Logged(WM_SIZING);
    ASSERT_EQ(sizing.size(), 1u);
    EXPECT_EQ(sizing[0].wParam, c.edge);
    const auto sizes = Logged(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(c.finalWidth, c.finalHeight));
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client, (RECT{0, 0, c.finalWidth, c.finalHeight}));
  }
}

TEST_F(WindowGeometry, StylesFollowTheWindow) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetWindowStyle(hwnd) & (WS_VISIBLE | WS_CAPTION | WS_THICKFRAME),
            WS_VISIBLE | WS_CAPTION | WS_THICKFRAME);
  // (The headless driver keeps no border state; the x11 test checks what SDL was told.)
  SetWindowStyle(hwnd, WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetWindowStyle(hwnd) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
  SetWindowStyle(hwnd, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(GetWindowStyle(hwnd) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  // Visibility is the window's, not the stored style's.
  EXPECT_TRUE(GetWindowStyle(hwnd) & WS_VISIBLE);
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
  EXPECT_FALSE(GetWindowStyle(hwnd) & WS_VISIBLE);
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
}

TEST_F(WindowGeometry, TitleIsEngineTextShownAsUtf8) {
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  const std::string engine = FromUtf8("游戏窗口");
  ASSERT_TRUE(SetWindowText(hwnd, engine));
  EXPECT_EQ(GetWindowText(hwnd), engine);
  EXPECT_STREQ(SDL_GetWindowTitle(Sdl(hwnd)), "游戏窗口");
  EXPECT_EQ(GetWindowTextUtf8(hwnd), "游戏窗口");
}

// A title keeps the code page it came in: the same bytes are other characters in 932 and 936.
TEST_F(WindowGeometry, ATitleIsShownFromTheCodePageItWasGivenIn) {
  struct Case {
    const char* bytes;
    CodePage codePage;
    const char* utf8;
  } cases[] = {
      {"\xC3\xDE\xCA\xDE\xAF\xB6\xDE - PlayHost", CodePage::ShiftJis, "ﾃﾞﾊﾞｯｶﾞ - PlayHost"},
      {"\x95\xCF\x90\x94", CodePage::ShiftJis, "変数"},
      {"\xB1\xE4\xC1\xBF", CodePage::Gbk, "变量"},
  };
  HWND hwnd = Create();
  ASSERT_NE(hwnd, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    ASSERT_TRUE(SetWindowText(hwnd, c.bytes, c.codePage));
    EXPECT_EQ(GetWindowText(hwnd), c.bytes);  // the bytes stay as given
    EXPECT_EQ(GetWindowTextUtf8(hwnd), c.utf8);
    EXPECT_STREQ(SDL_GetWindowTitle(Sdl(hwnd)), c.utf8);
  }
  // A title joined from pieces of both code pages, given in UTF-8: shown and read back as given;
  // as engine text the characters 936 lacks become '?'. A later engine title is bytes again.
  const std::string joined = "\xEF\xBE\x83\xEF\xBE\x9E \xE8\x84\x9A\xE6\x9C\xAC";  // ﾃﾞ 脚本
  ASSERT_TRUE(SetWindowTextUtf8(hwnd, joined));
  EXPECT_EQ(GetWindowTextUtf8(hwnd), joined);
  EXPECT_STREQ(SDL_GetWindowTitle(Sdl(hwnd)), joined.c_str());
  EXPECT_EQ(GetWindowText(hwnd), "?? \xBD\xC5\xB1\xBE");
  ASSERT_TRUE(SetWindowText(hwnd, "\xBD\xC5"));
  EXPECT_EQ(GetWindowText(hwnd), "\xBD\xC5");
  EXPECT_EQ(GetWindowTextUtf8(hwnd), "\xE8\x84\x9A");
  EXPECT_FALSE(SetWindowTextUtf8(nullptr, joined));
  // Given at creation.
  WindowCreateParams params;
  params.title = "\x8A\xD6\x90\x94";
  params.titleCodePage = CodePage::ShiftJis;
  params.proc = &DefWindowProc;
  HWND second = CreateWindowEx(params);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetWindowTextUtf8(second), "関数");
  EXPECT_STREQ(SDL_GetWindowTitle(Sdl(second)), "関数");
  DestroyWindow(second);
}

// --- full screen and display modes ---

class WindowFullScreen : public WindowFixture {};

TEST_F(WindowFullScreen, OnCoversTheDesktopAndOffGivesTheSizeBack) {
  HWND hwnd = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  ASSERT_NE(hwnd, nullptr);
  const DisplayMode desktop = GetDesktopDisplayMode();
  ASSERT_TRUE(SetFullScreen(hwnd, true));
  EXPECT_TRUE(IsFullScreen(hwnd));
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client, (RECT{0, 0, int32_t(desktop.width), int32_t(desktop.height)}));
  ASSERT_FALSE(Logged(WM_SIZE).empty());
  EXPECT_EQ(Logged(WM_SIZE).back().lParam, MAKELPARAM(desktop.width, desktop.height));

  log_.clear();
  ASSERT_TRUE(SetFullScreen(hwnd, false));
  EXPECT_FALSE(IsFullScreen(hwnd));
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client, (RECT{0, 0, 400, 300}));
  ASSERT_FALSE(Logged(WM_SIZE).empty());
  EXPECT_EQ(Logged(WM_SIZE).back().lParam, MAKELPARAM(400, 300));
  // What SDL reports afterwards is the same size: no drag, no further WM_SIZE.
  log_.clear();
  Drain();
  EXPECT_TRUE(Logged(WM_SIZING).empty());
  EXPECT_TRUE(Logged(WM_SIZE).empty());
}

TEST_F(WindowFullScreen, DisplayModesComeFromTheFirstDisplay) {
  const std::vector<DisplayMode> modes = ListDisplayModes();
  ASSERT_FALSE(modes.empty());
  const DisplayMode desktop = GetDesktopDisplayMode();
  EXPECT_NE(std::find(modes.begin(), modes.end(), desktop), modes.end());
  for (const DisplayMode& m : modes) EXPECT_GT(m.bitsPerPixel, 0u);

  HWND hwnd = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  ASSERT_NE(hwnd, nullptr);
  const DisplayMode missing{desktop.width + 1, 7, 32};
  EXPECT_FALSE(SetFullScreenDisplayMode(&missing));
  ASSERT_TRUE(SetFullScreenDisplayMode(&modes.front()));
  ASSERT_TRUE(SetFullScreen(hwnd, true));
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client, (RECT{0, 0, int32_t(modes.front().width), int32_t(modes.front().height)}));
  EXPECT_TRUE(SetFullScreenDisplayMode(nullptr));
  EXPECT_TRUE(SetFullScreen(hwnd, false));
}

// --- OpenGL ---

TEST_F(WindowLifecycle, TheWindowCarriesAnOpenGL33CoreContext) {
  HWND hwnd = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 64, 48);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(MakeGLCurrent(hwnd));
  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  int32_t w = 0, h = 0;
  GetDrawableSize(hwnd, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);

  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t pixel[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);

  InvalidateRect(hwnd);
  PaintBlack(hwnd);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, true)) << "painting black validates the window";
}

}  // namespace
}  // namespace platform
