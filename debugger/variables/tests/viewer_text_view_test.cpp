// The variable viewer's text view: rows without a gap, the row backgrounds down to the bottom,
// the horizontal range two columns wider, ScrollToLine and the visible full-width spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/variables/viewer_text_view.h"
#include "platform/window.h"

namespace {

using namespace xvvariable;

// These tests run the text view without a real canvas: a recorder stores each draw call, and a
// small list view supplies the lines. The first two tests set the size by calling the handler
// directly, paint once, and check the stored calls by index, so the drawing order is part of what
// they fix. The last one creates a window and sends it messages to check scrolling. Positions
// follow from a 4 pixel left margin, columns 8 pixels wide and rows 16 pixels high.
struct Drawn {
  int32_t x, y;
  std::string text;
  CColour colour;
};
struct Filled {
  int32_t left, top, right, bottom;
};

class Recorder : public ITextCanvas {
 public:
  // The text is copied into a string, because a view may not outlive the call that passes it.
  void DrawText(int32_t x, int32_t y, std::string_view text, CColour colour) override {
    texts.push_back({x, y, std::string(text), colour});
  }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, CColour) override {
    fills.push_back({left, top, right, bottom});
  }
  std::vector<Drawn> texts;
  std::vector<Filled> fills;
};

class ListView : public CTextChildWnd {
 public:
  explicit ListView(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  int32_t GetLineCount() override { return int32_t(lines_.size()); }
  int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) override {
    return DrawVisibleSpaces(canvas, x, y, lines_[size_t(line)]);
  }
  // Passes the size straight to the handler with a null window handle, so painting can be tested
  // before any Create.
  void Size(int32_t width, int32_t height) {
    OnSize(nullptr, 0, platform::MAKELPARAM(width, height));
  }

 private:
  std::vector<std::string> lines_;
};

TEST(ViewerTextView, RowsHaveNoGapAndBackgroundsReachTheBottom) {
  ListView view({"ab", "c"});
  view.Size(100, 170);
  EXPECT_EQ(view.RowsPerPage(), 10);  // 170 / 16
  EXPECT_EQ(view.HorizontalBar().max, 81);
  Recorder canvas;
  view.Paint(canvas);
  // Two fills for each of the two rows and one that starts at 32, just below the last row.
  ASSERT_EQ(canvas.fills.size(), 5u);
  EXPECT_EQ(canvas.fills[0].bottom, 170);
  EXPECT_EQ(canvas.fills[1].left, 4 + 2 * 8);
  EXPECT_EQ(canvas.fills[1].bottom, 170);
  EXPECT_EQ(canvas.fills[2].top, 16);
  EXPECT_EQ(canvas.fills[4].top, 32);
  EXPECT_EQ(canvas.texts[2].y, 16);
}

TEST(ViewerTextView, FullWidthSpacesShowAsLightBlueSquares) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \x40 escape.
  ListView view({"a\x81\x40" "b\t\x82\xA0"});
  view.Size(200, 40);
  Recorder canvas;
  view.Paint(canvas);
  // One text each for "a", the square, "b" and the last character, plus four for the tab: 8.
  ASSERT_EQ(canvas.texts.size(), 8u);
  EXPECT_EQ(canvas.texts[1].text, "\x81\xA0");
  EXPECT_EQ(canvas.texts[1].colour, kVisibleSpaceColour);
  EXPECT_EQ(canvas.texts[1].x, 12);
  EXPECT_EQ(canvas.texts[2].text, "b");
  EXPECT_EQ(canvas.texts[2].x, 28);
  EXPECT_EQ(canvas.texts[2].colour, xvanalysis::kTextBlack);
  // The tab at column 4 advances to column 8: four spaces.
  for (size_t i = 3; i < 7; ++i) EXPECT_EQ(canvas.texts[i].text, " ");
  EXPECT_EQ(canvas.texts[7].text, "\x82\xA0");
  // The last character starts at column 8, so 4 + 8 * 8 = 68.
  EXPECT_EQ(canvas.texts[7].x, 4 + 8 * 8);
}

TEST(ViewerTextView, ScrollToLineOnlyWhenHiddenAndTheWheel) {
  ListView view(std::vector<std::string>(100, "x"));
  ASSERT_TRUE(view.Create(nullptr, nullptr));
  EXPECT_TRUE(view.className.starts_with("XvVariable_TextChildWnd"));
  platform::SendMessage(view.GetHWND(), platform::WM_SIZE, 0, platform::MAKELPARAM(200, 160));
  EXPECT_EQ(view.RowsPerPage(), 10);
  view.ScrollToLine(5, true);  // visible: stays
  EXPECT_EQ(view.VerticalBar().pos, 0);
  view.ScrollToLine(10, true);  // the row just below the page counts as visible
  EXPECT_EQ(view.VerticalBar().pos, 0);
  view.ScrollToLine(40, true);
  EXPECT_EQ(view.VerticalBar().pos, 40);
  view.ScrollToLine(99, false);
  EXPECT_EQ(view.VerticalBar().pos, 90);
  platform::SendMessage(view.GetHWND(), platform::WM_MOUSEWHEEL, platform::MAKEWPARAM(0, 120), 0);
  // One wheel step of 120 moves up three rows.
  EXPECT_EQ(view.VerticalBar().pos, 87);
  view.SetHorizontalPosition(500);
  // A width of 200 holds 25 columns, so the request for 500 stops at 57.
  EXPECT_EQ(view.HorizontalBar().pos, 81 - 25 + 1);
  platform::MSG msg;
  while (platform::PeekMessage(&msg, true)) {
    if (msg.message != platform::WM_QUIT) platform::DispatchMessage(msg);
  }
}

}  // namespace
