// A test fixture for the window tests: windows whose procedure records every message, SDL events
// pushed for a window (so the real translation runs), and draining the queue.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/detail/window_internal.h"
#include "platform/window.h"

namespace platform::testing {

// Drives real windows through the message API and keeps what their procedure saw. Create passes
// Proc to CreateWindowEx; Proc finds the running test through the static current_, appends to log_
// and then asks hook_, and Logged picks entries out of that log. The event builders only fill in
// an SDL_Event; Push puts it in SDL's queue, and a later PeekMessage, usually inside Drain, hands
// out what it became. Drain returns only messages taken from the queue, while log_ also holds
// those sent straight to the procedure, such as WM_SIZE.
struct Recorded {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any window exists, because creation itself already calls Proc.
    current_ = this;
    uint8_t none[256] = {};
    SetKeyboardState(none);
  }

  void TearDown() override {
    for (HWND w : created_) {
      // A test may have destroyed the window itself; its handle stays in created_.
      if (IsWindow(w)) DestroyWindow(w);
    }
    ReleaseCapture();
    MSG msg;
    // Discards leftovers without dispatching. The windows go first, since a WM_PAINT for a live
    // one would be handed out again and again.
    while (PeekMessage(&msg, true)) {
    }
    uint8_t none[256] = {};
    SetKeyboardState(none);
    // Cleared last, so that the WM_DESTROY messages sent above still reach the log and the hook.
    current_ = nullptr;
  }

  // Every message reaches `hook` first when it is set; it answers with `handled` = true to stop
  // the default handling.
  static LRESULT Proc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!current_) return DefWindowProc(hwnd, message, wParam, lParam);
    current_->log_.push_back(Recorded{hwnd, message, wParam, lParam});
    if (current_->hook_) {
      // Starts false for each message, so a hook's return value is dropped unless it sets the
      // flag: -1 for WM_CREATE refuses creation only together with handled = true.
      bool handled = false;
      const LRESULT result = current_->hook_(hwnd, message, wParam, lParam, handled);
      if (handled) return result;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }

  HWND Create(uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int32_t x = 40, int32_t y = 30,
              int32_t width = 320, int32_t height = 240, void* createParam = nullptr) {
    WindowCreateParams params;
    params.title = "test";
    params.style = style;
    params.x = x;
    params.y = y;
    params.width = width;
    params.height = height;
    params.proc = &Proc;
    params.createParam = createParam;
    HWND hwnd = CreateWindowEx(params);
    if (hwnd) created_.push_back(hwnd);
    // Start every test from an empty queue and an empty log.
    Drain();
    // Comes after Drain, whose dispatching logs as well. Creation messages are therefore gone from
    // log_ when Create returns; a test that wants them records them in hook_ or calls
    // CreateWindowEx itself.
    log_.clear();
    return hwnd;
  }

  // Takes every message that PeekMessage hands out, dispatching each; a WM_PAINT is answered by
  // validating, so the queue runs dry.
  std::vector<MSG> Drain() {
    std::vector<MSG> taken;
    MSG msg;
    while (PeekMessage(&msg, true)) {
      taken.push_back(msg);
      // Not left to DefWindowProc: a hook that handles WM_PAINT keeps it from running, and the
      // same paint would come back forever.
      if (msg.message == WM_PAINT) ValidateRect(msg.hwnd);
      DispatchMessage(msg);
    }
    return taken;
  }

  // The messages handed out, without the ones that come from the window state (paint, timers).
  std::vector<MSG> DrainInput() {
    std::vector<MSG> input;
    for (const MSG& m : Drain()) {
      // Paint and timer messages are left out of the result only; Drain has dispatched them, so
      // log_ has them.
      if (m.message != WM_PAINT && m.message != WM_TIMER) input.push_back(m);
    }
    return input;
  }

  std::vector<Recorded> Logged(uint32_t message) const {
    std::vector<Recorded> found;
    for (const Recorded& r : log_) {
      if (r.message == message) found.push_back(r);
    }
    return found;
  }

  // The handle must belong to a live window, as the lookup result is dereferenced at once. The
  // event builders below share this precondition.
  static uint32_t SdlId(HWND hwnd) { return detail::FindWindow(hwnd)->sdlId; }
  static SDL_Window* Sdl(HWND hwnd) { return detail::FindWindow(hwnd)->sdl; }

  // A failed ASSERT returns from Push alone: the test is marked failed but its body runs on.
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  static SDL_Event KeyEvent(HWND hwnd, SDL_Scancode scancode, bool down, uint16_t mod = 0,
                            bool repeat = false) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SdlId(hwnd);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = mod;
    return e;
  }

  static SDL_Event WindowEvent(HWND hwnd, uint8_t event, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId(hwnd);
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
  }

  static SDL_Event ButtonEvent(HWND hwnd, uint8_t button, bool down, int32_t x, int32_t y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SdlId(hwnd);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
  }

  static SDL_Event MotionEvent(HWND hwnd, int32_t x, int32_t y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlId(hwnd);
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }

  static SDL_Event WheelEvent(HWND hwnd, int32_t y, float preciseY, int32_t mouseX = 0,
                              int32_t mouseY = 0, bool flipped = false) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SdlId(hwnd);
    // Whole and fractional amounts are independent, so a test can send part of a notch, such as y
    // = 0 with preciseY = 0.5.
    e.wheel.y = y;
    e.wheel.preciseY = preciseY;
    e.wheel.mouseX = mouseX;
    e.wheel.mouseY = mouseY;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
  }

  static SDL_Event TextEvent(HWND hwnd, const char* utf8, bool editing = false) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    if (editing) {
      e.type = SDL_TEXTEDITING;
      e.edit.windowID = SdlId(hwnd);
      // Copies at most one byte less than the buffer; the zeroed last byte ends the string, and
      // longer text is cut by bytes, not characters.
      std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    } else {
      e.type = SDL_TEXTINPUT;
      e.text.windowID = SdlId(hwnd);
      std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    }
    return e;
  }

  std::vector<Recorded> log_;
  std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM, bool&)> hook_;
  std::vector<HWND> created_;

 private:
  // Static because Proc is passed as a plain function pointer and has no fixture object to reach.
  static inline WindowFixture* current_ = nullptr;
};

}  // namespace platform::testing
