// Helpers of the framework's tests: running the queue dry, a canvas that records what a view
// draws, and a test clock for window timers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/framework/text_view.h"
#include "platform/window.h"

namespace frameworktest {

// Dispatches everything queued (paints and due timers included); tells whether WM_QUIT came.
inline bool DrainQueue() {
  bool quit = false;
  platform::MSG msg;
  while (platform::PeekMessage(&msg, true)) {
    if (msg.message == platform::WM_QUIT) {
      quit = true;
    } else {
      platform::DispatchMessage(msg);
    }
  }
  return quit;
}

struct DrawnText {
  int32_t x, y;
  std::string text;
  xvanalysis::CColour colour;
  platform::CodePage codePage = platform::CodePage::Gbk;
};
struct FilledRect {
  int32_t left, top, right, bottom;
  xvanalysis::CColour colour;
};

class RecordingCanvas : public xvanalysis::ITextCanvas {
 public:
  void DrawText(int32_t x, int32_t y, std::string_view text, xvanalysis::CColour colour) override {
    texts.push_back({x, y, std::string(text), colour});
  }
  void DrawTextIn(int32_t x, int32_t y, std::string_view text, platform::CodePage codePage,
                  xvanalysis::CColour colour) override {
    texts.push_back({x, y, std::string(text), colour, codePage});
  }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                xvanalysis::CColour colour) override {
    fills.push_back({left, top, right, bottom, colour});
  }
  std::vector<DrawnText> texts;
  std::vector<FilledRect> fills;
};

// Window timers go by this clock while it lives; Advance steps it.
class TestClock {
 public:
  TestClock() {
    Now() = 1000;
    platform::SetTimerClock(&Read);
  }
  ~TestClock() { platform::SetTimerClock(nullptr); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  void Advance(uint64_t ms) { Now() += ms; }

 private:
  static uint64_t& Now() {
    static uint64_t now = 0;
    return now;
  }
  static uint64_t Read() { return Now(); }
};

}  // namespace frameworktest
