// The framework's windows drawn for real: a text view's frame read back from its tool window
// shows a keyword, a comment and plain text in their three colours at their cells, and the
// frame's captured runs say the same; the tab bar's frame shows its captions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/framework/tab_bar.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/framework/text_view.h"
#include "debugger/framework/tree_view.h"
#include "platform/tool_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace xvanalysis;

class SourceView : public CTextChildWnd {
 public:
  explicit SourceView(std::string line) : line_(std::move(line)) {}
  int32_t GetLineCount() override { return 1; }
  int32_t DrawLine(ITextCanvas& canvas, int32_t, int32_t x, int32_t y) override {
    return DrawHighlightedText(canvas, x, y, line_);
  }
  bool IsKeyword(std::string_view token) override { return token == "int"; }
  bool IsCommentAt(const char* at) override { return at >= line_.data() + line_.find("//"); }

 private:
  std::string line_;
};

struct Pixels {
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  const uint8_t* At(int32_t x, int32_t y) const {
    return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  }
  // Whether some pixel of the cell rectangle is drawn in a colour near `c` (anti-aliased glyph
  // edges blend with white; the glyph's core keeps the colour).
  bool CellHas(int32_t left, int32_t top, int32_t right, int32_t bottom, CColour c) const {
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = left; x < right; ++x) {
        const uint8_t* p = At(x, y);
        if (std::abs(p[0] - c.r) < 48 && std::abs(p[1] - c.g) < 48 && std::abs(p[2] - c.b) < 48)
          return true;
      }
    }
    return false;
  }
};

class ToolFrame : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetToolWindowReadBack(true); }
  void TearDown() override {
    platform::SetToolWindowReadBack(false);
    frameworktest::DrainQueue();
  }
};

TEST_F(ToolFrame, KeywordCommentAndPlainTextInTheirColoursAtTheirCells) {
  SourceView view("int abc // note");
  ASSERT_TRUE(view.Create(nullptr, nullptr));
  const HWND hwnd = view.GetHandle();
  platform::SetWindowPos(hwnd, nullptr, 10, 10, 320, 120, 0);
  frameworktest::DrainQueue();  // size and paint
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);

  Pixels frame;
  frame.rgba = platform::ReadToolWindowPixels(hwnd, &frame.width, &frame.height);
  ASSERT_EQ(frame.width, 320);
  ASSERT_FALSE(frame.rgba.empty());
  // Cells are 8 pixels wide from the left margin of 4; the row is 16 high.
  auto cell = [](int32_t column) { return 4 + column * 8; };
  EXPECT_TRUE(frame.CellHas(cell(0), 0, cell(3), 16, kKeywordBlue));    // int
  EXPECT_FALSE(frame.CellHas(cell(0), 0, cell(3), 16, kCommentGreen));
  EXPECT_TRUE(frame.CellHas(cell(4), 0, cell(7), 16, kTextBlack));      // abc
  EXPECT_FALSE(frame.CellHas(cell(4), 0, cell(7), 16, kKeywordBlue));
  EXPECT_TRUE(frame.CellHas(cell(8), 0, cell(15), 16, kCommentGreen));  // // note
  EXPECT_FALSE(frame.CellHas(cell(8), 0, cell(15), 16, kKeywordBlue));
  // Right of the text and below the row the view is white.
  EXPECT_FALSE(frame.CellHas(cell(16), 0, 320, 120, kTextBlack));
  EXPECT_FALSE(frame.CellHas(0, 17, 320, 120, kTextBlack));

  // The captured runs: one per character, at its cell, in its colour.
  const platform::ToolFrame runs = platform::LastToolWindowFrame(hwnd);
  ASSERT_EQ(runs.texts.size(), 15u);
  EXPECT_EQ(runs.texts[0].text, "i");
  EXPECT_EQ(runs.texts[0].rect, (platform::RECT{4, 0, 12, 16}));
  EXPECT_EQ(runs.texts[0].rgb, 0x0000FFu);
  EXPECT_EQ(runs.texts[4].text, "a");
  EXPECT_EQ(runs.texts[4].rect.left, cell(4));
  EXPECT_EQ(runs.texts[4].rgb, 0x000000u);
  EXPECT_EQ(runs.texts[14].text, "e");
  EXPECT_EQ(runs.texts[14].rect.left, cell(14));
  EXPECT_EQ(runs.texts[14].rgb, 0x008000u);
  view.Destroy();
}

TEST_F(ToolFrame, TheTabBarsFrameShowsItsCaptionsAndItsHover) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.host());
  frameworktest::TestClock clock;  // no leave tick takes the hover away while the test runs
  CTabWindow tabs;
  ASSERT_TRUE(tabs.Create(nullptr, nullptr));
  const HWND hwnd = tabs.GetHandle();
  platform::ShowWindow(hwnd, platform::SW_SHOW);
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(160, 400));
  tabs.AddTab(1, "File");
  tabs.AddTab(2, "Func");
  platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, 0,
                        platform::MAKELPARAM(tabs.Model().TabRect(1).x + 2, 8));
  frameworktest::DrainQueue();
  const platform::ToolFrame runs = platform::LastToolWindowFrame(hwnd);
  ASSERT_EQ(runs.texts.size(), 2u);
  EXPECT_EQ(runs.texts[0].text, "File");
  EXPECT_EQ(runs.texts[0].rgb, 0x000000u);  // selected
  EXPECT_EQ(runs.texts[1].text, "Func");
  bool hover = false;
  for (const auto& r : runs.rects) hover = hover || r.rgb == 0xFFFFC0u;
  EXPECT_TRUE(hover);
  Pixels frame;
  frame.rgba = platform::ReadToolWindowPixels(hwnd, &frame.width, &frame.height);
  ASSERT_FALSE(frame.rgba.empty());
  const CPaneRect second = tabs.Model().TabRect(1);
  EXPECT_TRUE(frame.CellHas(second.x + 1, second.y + 1, second.x + second.width - 1,
                            second.y + second.height - 1, kHoverColour));
  tabs.Destroy();
}

// Captions are the windows' Japanese texts in code page 932: half-width katakana are single
// bytes of one cell, and the drawn runs carry the characters the bytes mean there.
TEST_F(ToolFrame, TabCaptionsAreMeasuredAndDrawnInCodePage932) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.host());
  CTabWindow tabs;
  ASSERT_TRUE(tabs.Create(nullptr, nullptr));
  const HWND hwnd = tabs.GetHandle();
  platform::ShowWindow(hwnd, platform::SW_SHOW);
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(300, 400));
  struct Case {
    const char* bytes;
    const char* utf8;
    int32_t cells;
  } cases[] = {
      {"\xCC\xA7\xB2\xD9", "ﾌｧｲﾙ", 4},
      {"\x8A\xD6\x90\x94", "関数", 4},
      {"\xD2\xBF\xAF\xC4\xDE", "ﾒｿｯﾄﾞ", 5},
      {"\x8A\xD6\x90\x94\xBD\xC0\xAF\xB8", "関数ｽﾀｯｸ", 8},
  };
  for (const Case& c : cases) tabs.AddTab(1, c.bytes);
  frameworktest::DrainQueue();
  const platform::ToolFrame runs = platform::LastToolWindowFrame(hwnd);
  ASSERT_EQ(runs.texts.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].utf8);
    EXPECT_EQ(tabs.Model().tabs[i].captionWidth, cases[i].cells * CTabBarModel::kFontUnit);
    EXPECT_EQ(runs.texts[i].text, cases[i].utf8);
    const CPaneRect r = tabs.Model().TabRect(int32_t(i));
    EXPECT_EQ(runs.texts[i].rect.left, r.x + CTabBarModel::kInset);
    EXPECT_EQ(runs.texts[i].rect.right - runs.texts[i].rect.left, cases[i].cells * 8);
  }
  tabs.Destroy();
}

TEST_F(ToolFrame, TheTreeDrawsItsVisibleRowsAndTheSelection) {
  CTreeViewWnd tree;
  ASSERT_TRUE(tree.Create(nullptr, nullptr, 1));
  const HWND hwnd = tree.GetHandle();
  platform::ShowWindow(hwnd, platform::SW_SHOW);
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(200, 100));
  auto& items = tree.Tree().Items();
  const int32_t root = items.Add(-1, "src");
  items.Add(root, "main.jaf");
  items.Add(-1, "other");
  items.Expand(root, true);
  items.selected = 1;
  platform::InvalidateRect(hwnd);
  frameworktest::DrainQueue();
  const platform::ToolFrame runs = platform::LastToolWindowFrame(hwnd);
  std::vector<std::string> texts;
  for (const auto& t : runs.texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"-", "src", "main.jaf", "other"}));
  EXPECT_EQ(runs.texts[2].rgb, 0xFFFFFFu);  // the selected row's text on the highlight
  EXPECT_EQ(runs.texts[2].rect.left, items.items[1].textRect.x + 2);
  EXPECT_EQ(runs.texts[3].rect.top, 2 * CTreeItems::kRowHeight + 1);
  tree.Destroy();
}

}  // namespace
