// The window on a real X server (CTest runs this under xvfb-run with SDL's x11 driver): a shown
// window is drawn into with OpenGL, swapped, and the front buffer is read back; the pointer is
// moved and read back in screen coordinates. Skipped without a display.

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>

#include "platform/sdl_video.h"
#include "platform/tests/window_test_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {
namespace {

class WindowX11 : public testing::WindowFixture {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(detail::EnsureSdlVideo());
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) {
      GTEST_SKIP() << "SDL runs on " << SDL_GetCurrentVideoDriver() << ", not x11";
    }
    testing::WindowFixture::SetUp();
  }

  // Hands out the window's messages until the X server reports the window viewable (asked anew
  // after every wake-up, so no event can be missed); a window that never shows ends the test at
  // CTest's time limit.
  void WaitUntilViewable(HWND hwnd) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(Sdl(hwnd), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    for (;;) {
      Drain();
      XWindowAttributes attributes;
      if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        break;
      }
      WaitMessage(100);
    }
    Drain();
  }
};

TEST_F(WindowX11, DrawnColourReadsBackFromTheFrontBuffer) {
  HWND hwnd = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 96, 64);
  ASSERT_NE(hwnd, nullptr);
  WaitUntilViewable(hwnd);
  ASSERT_TRUE(IsWindowVisible(hwnd));
  ASSERT_TRUE(MakeGLCurrent(hwnd));
  int32_t width = 0, height = 0;
  GetDrawableSize(hwnd, &width, &height);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);

  glViewport(0, 0, width, height);
  glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SwapWindow(hwnd);
  glFinish();

  glReadBuffer(GL_FRONT);
  uint8_t pixel[4] = {};
  glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_NEAR(pixel[0], 51, 2);
  EXPECT_NEAR(pixel[1], 102, 2);
  EXPECT_NEAR(pixel[2], 204, 2);

  // Painting black replaces it.
  PaintBlack(hwnd);
  glFinish();
  glReadBuffer(GL_FRONT);
  glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
}

TEST_F(WindowX11, StylesReachTheXWindow) {
  HWND hwnd = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 120, 90);
  ASSERT_NE(hwnd, nullptr);
  WaitUntilViewable(hwnd);
  EXPECT_FALSE(SDL_GetWindowFlags(Sdl(hwnd)) & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(hwnd)) & SDL_WINDOW_RESIZABLE);
  SetWindowStyle(hwnd, WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(hwnd)) & SDL_WINDOW_BORDERLESS);
  EXPECT_FALSE(SDL_GetWindowFlags(Sdl(hwnd)) & SDL_WINDOW_RESIZABLE);
  SetWindowStyle(hwnd, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_FALSE(SDL_GetWindowFlags(Sdl(hwnd)) & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(SDL_GetWindowFlags(Sdl(hwnd)) & SDL_WINDOW_RESIZABLE);
}

TEST_F(WindowX11, CursorMovesInScreenCoordinates) {
  HWND hwnd = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 30, 200, 150);
  ASSERT_NE(hwnd, nullptr);
  WaitUntilViewable(hwnd);
  POINT inside{50, 40};
  ASSERT_TRUE(ClientToScreen(hwnd, &inside));
  // The warp is synchronous and the read asks the server: nothing to wait for in between.
  ASSERT_TRUE(SetCursorPos(inside.x, inside.y));
  POINT read{};
  ASSERT_TRUE(GetCursorPos(&read));
  EXPECT_EQ(read, inside);
  ASSERT_TRUE(ScreenToClient(hwnd, &read));
  EXPECT_EQ(read, (POINT{50, 40}));
}

}  // namespace
}  // namespace platform
