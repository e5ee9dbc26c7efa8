// The scrolling text view: tokens and columns, the text split into lines, rows per client
// height, the scroll and wheel clamps, and the paint loop's runs and fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/framework/text_view.h"

namespace {

using namespace xvanalysis;
using frameworktest::RecordingCanvas;

// Checks how raw bytes become tokens, columns and lines, then how a view lays such lines out,
// scrolls them and paints them. ScriptView supplies the lines and the colouring rules: Paint calls
// its DrawLine for a line, which hands the text to DrawHighlightedText, and that asks IsKeyword
// and IsCommentAt for the colour. The view needs a size before it scrolls or paints, since rows,
// columns and scroll limits come from it.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  for (const CTextToken& t : SplitTokens(text)) out.emplace_back(text.substr(t.begin, t.length));
  return out;
}

// Letters, underscores and double-byte characters join into one name, while a digit or a sign is a
// token by itself: "int x=10;" gives seven, with 1 and 0 apart.
TEST(TextTokens, NamesStopAtDigitsAndEverythingElseIsOneByte) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"A_b1", {"A_b", "1"}},
      {"int x=10;", {"int", " ", "x", "=", "1", "0", ";"}},
      {"\x82\xA0\x82\xA2_a(b)", {"\x82\xA0\x82\xA2_a", "(", "b", ")"}},
      {"\t\x7F!", {"\t", "\x7F", "!"}},
      // A lead byte at the very end is a token of one byte; nothing past the text is read.
      {std::string("ab\x82", 3), {"ab\x82"}},
      {std::string("\x82", 1), {"\x82"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Tokens(c.text), c.tokens);
  }
}

// A tab runs to the next multiple of 4 and takes a full 4 when it already stands on one, so "abcd"
// and a tab make 8. In the last case the count runs 1, 4, 5, 8, 9.
TEST(TextColumns, TabsDoubleByteCharactersAndSingleBytes) {
  struct Case {
    std::string text;
    int32_t columns;
  } cases[] = {
      {"", 0},         {"abc", 3},          {"\t", 4},          {"abcde\t", 8},
      {"abcd\t", 8},   {"\x82\xA0", 2},     {"a\x82\xA0\t", 4}, {"\x82", 1},
      {"a\tb\tc", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ColumnCount(c.text), c.columns);
  }
}

// A lead byte claims the byte after it, even a line feed, so that case stays one line of 2 + 1 = 3
// columns. A final line feed adds no empty line, and carriage returns leave the lines but stay in
// rawCopy.
TEST(TextMemory, SplitLinesEndsEveryLineAndKeepsTheRawBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    int32_t maxColumns;
  } cases[] = {
      {"empty", "", {}, 0},
      {"no final line feed", "ab\ncde", {"ab", "cde"}, 3},
      {"final line feed", "ab\ncde\n", {"ab", "cde"}, 3},
      {"carriage returns", "ab\r\n\r\nx\r", {"ab", "", "x"}, 2},
      {"lone line feed", "\n", {""}, 0},
      {"second byte 0x0A", "\x82\x0A" "b\nc", {"\x82\x0A" "b", "c"}, 3},
      {"lead byte at the end", std::string("ab\n\x82", 4), {"ab", "\x82"}, 2},
      {"lead byte before a line feed", "\x82\nx", {"\x82\nx"}, 3},
      {"tabs", "a\tb\n\t\t", {"a\tb", "\t\t"}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextMemory memory;
    memory.text.assign(c.text.begin(), c.text.end());
    EXPECT_TRUE(memory.SplitLines());
    ASSERT_EQ(memory.GetLineCount(), int32_t(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(memory.GetLine(int32_t(i)), c.lines[i]);
    EXPECT_EQ(memory.maxColumns, c.maxColumns);
    EXPECT_EQ(std::string(memory.rawCopy.begin(), memory.rawCopy.end()), c.text);
    EXPECT_EQ(memory.GetLine(-1), "");
    EXPECT_EQ(memory.GetLine(memory.GetLineCount()), "");
  }
}

// A view over lines of text, with "int" as its keyword and "//" starting a comment.
class ScriptView : public CTextChildWnd {
 public:
  explicit ScriptView(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  int32_t GetLineCount() override { return int32_t(lines_.size()); }
  int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) override {
    current_ = &lines_[size_t(line)];
    return DrawHighlightedText(canvas, x, y, *current_);
  }
  bool IsKeyword(std::string_view token) override { return token == "int"; }
  // This compares addresses, so the pointer has to lie in the very string current_ refers to, not
  // in a copy. DrawLine sets current_ first and then draws that same string.
  bool IsCommentAt(const char* at) override {
    const size_t comment = current_->find("//");
    return comment != std::string::npos && at >= current_->data() + comment;
  }
  // Calls the size handler directly with a null window, so layout and painting can be tested
  // without creating one.
  void Size(int32_t width, int32_t height) {
    OnSize(nullptr, 0, platform::MAKELPARAM(width, height));
  }
  void SetLineGap(int32_t gap) { lineGap_ = gap; }

 private:
  std::vector<std::string> lines_;
  const std::string* current_ = nullptr;
};

// A row is the font size plus 1 and a cell is half of it: at 16, 170 / 17 = 10 rows and 400 / 8 =
// 50 columns, with the left margin not taken off. Sizes 0 and -5 act as 1, giving 50 / 2 = 25
// rows. Large sizes are capped, or 100000 could not leave 6 columns.
TEST(TextView, RowsAndColumnsPerClientSize) {
  struct Case {
    int32_t fontSize, width, height, rows, columns;
  } cases[] = {
      {16, 400, 170, 10, 50},
      {16, 400, 169, 9, 50},
      {12, 300, 130, 10, 50},
      // A font size of 0 from the settings: row height and column width stay at least 1.
      {0, 100, 50, 25, 100},
      {-5, 100, 50, 25, 100},
      {100000, 400, 170, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontSize);
    ScriptView view({"a", "b"});
    view.SetFontSize(c.fontSize);
    view.Size(c.width, c.height);
    EXPECT_EQ(view.RowsPerPage(), c.rows);
    EXPECT_EQ(view.ColumnsPerPage(), c.columns);
    EXPECT_GE(view.RowHeight(), 1);
    EXPECT_GE(view.CellWidth(), 1);
    EXPECT_EQ(view.RowAt(0), 0);
    EXPECT_EQ(view.ColumnAt(view.LeftMargin()), 0);
  }
}

TEST(TextView, ScrollRequestsAndTheWheelAreClamped) {
  std::vector<std::string> lines(100, "x");
  ScriptView view(lines);
  view.Size(400, 170);  // 10 rows
  // The max is the last line's index, and the furthest position is 99 - 10 + 1 = 90, which keeps
  // the last page full. Each step below starts where the one before ended.
  EXPECT_EQ(view.VerticalBar().max, 99);
  EXPECT_EQ(view.VerticalBar().page, 10);
  EXPECT_EQ(view.HorizontalBar().max, 79);
  const HWND none = nullptr;
  struct Step {
    uint32_t request;
    int32_t track;
    int32_t pos;
  } steps[] = {
      {SB_LINEUP, 0, 0},      {SB_LINEDOWN, 0, 1},    {SB_PAGEDOWN, 0, 11},
      {SB_PAGEUP, 0, 1},      {SB_PAGEUP, 0, 0},      {SB_THUMBTRACK, 50, 50},
      {SB_THUMBTRACK, 95, 90},  // the last page starts at line 90
      {SB_LINEDOWN, 0, 90},   {SB_ENDSCROLL, 0, 90},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.request << " " << s.track);
    view.OnVScroll(none, platform::MAKEWPARAM(s.request, uint32_t(s.track)), 0);
    EXPECT_EQ(view.VerticalBar().pos, s.pos);
  }
  // 80 columns, 50 a page: the position stays at most 30.
  view.OnHScroll(none, SB_PAGEDOWN, 0);
  EXPECT_EQ(view.HorizontalBar().pos, 30);
  view.OnHScroll(none, SB_LINELEFT, 0);
  EXPECT_EQ(view.HorizontalBar().pos, 29);
  view.OnHScroll(none, SB_PAGEDOWN, 0);
  EXPECT_EQ(view.HorizontalBar().pos, 30);
}

TEST(TextView, OneWheelNotchMovesThreeLines) {
  std::vector<std::string> lines(100, "x");
  ScriptView view(lines);
  ASSERT_TRUE(view.Create(nullptr, nullptr));
  platform::SendMessage(view.GetHandle(), platform::WM_SIZE, 0, platform::MAKELPARAM(400, 170));
  EXPECT_EQ(view.RowsPerPage(), 10);
  // A notch is 120, negative towards the end of the text. Of the two notches back, the first takes
  // 3 to 0 and the second, which would reach -3, stays at 0.
  platform::SendMessage(view.GetHandle(), platform::WM_MOUSEWHEEL,
                        platform::MAKEWPARAM(0, uint32_t(-120)), 0);
  EXPECT_EQ(view.VerticalBar().pos, 3);
  platform::SendMessage(view.GetHandle(), platform::WM_MOUSEWHEEL, platform::MAKEWPARAM(0, 120),
                        0);
  platform::SendMessage(view.GetHandle(), platform::WM_MOUSEWHEEL, platform::MAKEWPARAM(0, 120),
                        0);
  EXPECT_EQ(view.VerticalBar().pos, 0);
  EXPECT_TRUE(view.Param().className.starts_with("XvAnalysis_TextChildWnd"));
  view.Destroy();
  frameworktest::DrainQueue();
}

// Each character is a run of its own. The comment rule wins over the keyword rule, so the second
// int is green; the first slash is in column 8, at 4 + 8 * 8 = 68.
TEST(TextView, HighlightedTextDrawsKeywordsCommentsAndTabsAtTheirCells) {
  ScriptView view({"int a_1\t// int"});
  view.Size(400, 170);
  RecordingCanvas canvas;
  view.Paint(canvas);
  struct Run {
    int32_t x;
    std::string text;
    CColour colour;
  };
  // Cells of 8 pixels from the left margin of 4.
  const std::vector<Run> expected = {
      {4, "i", kKeywordBlue},    {12, "n", kKeywordBlue},    {20, "t", kKeywordBlue},
      {28, " ", kTextBlack},     {36, "a", kTextBlack},      {44, "_", kTextBlack},
      {52, "1", kTextBlack},     {60, " ", kTextBlack},  // the tab at column 7 takes one cell
      {68, "/", kCommentGreen},  {76, "/", kCommentGreen},   {84, " ", kCommentGreen},
      {92, "i", kCommentGreen},  {100, "n", kCommentGreen},  {108, "t", kCommentGreen},
  };
  ASSERT_EQ(canvas.texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(canvas.texts[i].x, expected[i].x);
    EXPECT_EQ(canvas.texts[i].y, 0);
    EXPECT_EQ(canvas.texts[i].text, expected[i].text);
    EXPECT_EQ(canvas.texts[i].colour, expected[i].colour);
  }
}

TEST(TextView, ATabAtColumnFiveDrawsThreeSpaces) {
  ScriptView view({"abcde\tZ", "\x82\xA0x"});
  view.Size(400, 170);
  RecordingCanvas canvas;
  view.Paint(canvas);
  std::vector<int32_t> spaceX;
  for (const auto& t : canvas.texts) {
    if (t.y == 0 && t.text == " ") spaceX.push_back(t.x);
  }
  EXPECT_EQ(spaceX, (std::vector<int32_t>{44, 52, 60}));
  // Five letters and three spaces come first, so Z is run 8 and the second line starts at run 9.
  // Its x lands at 4 + 2 * 8 = 20.
  EXPECT_EQ(canvas.texts[8].text, "Z");
  EXPECT_EQ(canvas.texts[8].x, 68);
  // A double-byte character takes a full cell pair; the next row starts 17 pixels down.
  EXPECT_EQ(canvas.texts[9].text, "\x82\xA0");
  EXPECT_EQ(canvas.texts[9].y, 17);
  EXPECT_EQ(canvas.texts[10].x, 20);
}

TEST(TextView, PaintFillsMarginsLineEndsGapsAndTheRestWhite) {
  ScriptView view({"ab", "c"});
  view.Size(100, 60);
  RecordingCanvas canvas;
  view.Paint(canvas);
  // Fills are compared in paint order, right and bottom exclusive. A line gets its left margin,
  // the space after its text ("ab" ends at 4 + 2 * 8 = 20) and the one-pixel gap under it; the
  // rest starts at 2 * 17 = 34.
  const std::vector<std::vector<int32_t>> expected = {
      {0, 0, 4, 17},   {20, 0, 100, 17},  {0, 16, 100, 17},  // line 0
      {0, 17, 4, 34},  {12, 17, 100, 34}, {0, 33, 100, 34},  // line 1
      {0, 34, 100, 60},                                       // below the text
  };
  ASSERT_EQ(canvas.fills.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& f = canvas.fills[i];
    EXPECT_EQ((std::vector<int32_t>{f.left, f.top, f.right, f.bottom}), expected[i]);
    EXPECT_EQ(f.colour, kWhite);
  }
  // Without lines the view is white from the top.
  ScriptView empty({});
  empty.Size(100, 60);
  // With no lines the max is 0 - 1 = -1, and the position has to stay at 0 instead of following
  // it.
  EXPECT_EQ(empty.VerticalBar().max, -1);
  EXPECT_EQ(empty.VerticalBar().pos, 0);
  RecordingCanvas blank;
  empty.Paint(blank);
  ASSERT_EQ(blank.fills.size(), 1u);
  EXPECT_EQ(blank.fills[0].top, 0);
  EXPECT_TRUE(blank.texts.empty());
}

}  // namespace
