// The source window's model: comment areas over the scan's edge cases, loading texts with and
// without their NUL, row colours by execution point, highlight and breakpoints, and the underline
// and hit-test columns at three font sizes, over a debug file written field by field.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "debugger/app/bp_wnd.h"
#include "debugger/app/source_wnd.h"
#include "debugger/debug_file.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/tests/debug_file_fixture.h"
#include "tests/support/debug_file_writer.h"

namespace xvanalysis {
namespace {

using frameworktest::RecordingCanvas;

// Checks the debugger's source view without opening a window: how source text becomes rows and
// comment areas, and how those rows are coloured, underlined, hit-tested and scrolled. The plain
// tests feed bytes straight to the parsing code, while the fixture writes a small debug file,
// loads it and hands its texts, variable occurrences and breakpoints to a CSourceWnd. Which file
// is shown and where execution stands live in the process-wide DebuggerState, so tests reset it
// and set it before asking the window. Painting goes to a RecordingCanvas, whose recorded fills
// and texts are compared with computed pixels. The balloon help's line splitting and layout are
// checked the same way.
struct Area {
  size_t begin, end;
  friend bool operator==(const Area&, const Area&) = default;
};

// Goes through Load, so the scan sees the text as the window keeps it, with line ends turned into
// NULs. EXPECT is used because ASSERT cannot return from a function with a result; a failed load
// is recorded and the areas found so far are still compared.
std::vector<Area> Areas(const std::string& source) {
  CSourceInfo info;
  EXPECT_TRUE(info.Load("a.jaf", reinterpret_cast<const uint8_t*>(source.data()), source.size()));
  std::vector<Area> out;
  for (const CCommentArea& a : info.comments) out.push_back({a.begin, a.end});
  return out;
}

TEST(CommentAreas, EdgeCasesAsATable) {
  struct Case {
    const char* name;
    std::string text;
    // Half-open byte ranges into the loaded text. In "a//b\nc" the slashes start at 1 and the line
    // end is byte 4, so the area is 1 to 5, line end included. For "x//" the end is 4, one past
    // the three given bytes, because the added NUL at 3 counts as the line end.
    std::vector<Area> areas;
  } cases[] = {
      {"line comment to after its line end", "a//b\nc", {{1, 5}}},
      {"block across lines", "x/*a\nb*/y", {{1, 8}}},
      {"// inside a block belongs to it", "/* // */z", {{0, 8}}},
      {"/* inside a line comment opens nothing", "// /* \nq*/", {{0, 7}}},
      {"two areas in text order", "/*a*/ //b\n", {{0, 5}, {6, 10}}},
      {"unclosed block ends the scan", "/* open\n// later\n", {}},
      {"area before an unclosed block stays", "//x\n/* open", {{0, 4}}},
      {"second byte '/' of a character opens nothing", "\x82/* */", {}},
      {"a block after a character", "\x82\xA0/* */", {{2, 7}}},
      {"lead byte then a slash pair", "\x82//\n", {}},
      {"CR LF: the area ends after the first NUL", "//a\r\nb", {{0, 4}}},
      {"a last line comment ends at the text's own NUL", "x//", {{1, 4}}},
      {"a lead byte at the very end", std::string("a\x82", 2), {}},
      {"a lead byte at the end after a comment", std::string("//\n\x82", 4), {{0, 3}}},
      {"a slash at the end", "a/", {}},
      {"*/ without an opening", "*/ a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Areas(c.text), c.areas);
  }
}

TEST(CommentAreas, TheScanNeverReadsPastTheGivenSize) {
  // Scanned bytes end before the "*/" that follows in memory.
  const std::string bytes = "/* a */";
  EXPECT_TRUE(FindCommentAreas(bytes.data(), 5).empty());
  EXPECT_EQ(FindCommentAreas(bytes.data(), 7).size(), 1u);
  // "//" as the last two bytes opens nothing.
  EXPECT_TRUE(FindCommentAreas("a//", 3).empty());
  // A lead byte normally takes the next byte with it, and here that byte would lie beyond the
  // given size.
  const std::string lead = "\x82";
  EXPECT_TRUE(FindCommentAreas(lead.data(), 1).empty());
}

// Both storage forms must give the same rows: a stored NUL ends the last line and does not open
// another one.
TEST(SourceInfo, TextsWithAndWithoutTheirNul) {
  struct Case {
    const char* name;
    std::string stored;
    std::vector<std::string> lines;
  } cases[] = {
      {"stored with its NUL", std::string("int a;\nb\0", 9), {"int a;", "b"}},
      {"stored without one", "int a;\nb", {"int a;", "b"}},
      {"lead byte last, no NUL", std::string("x\n\x82", 3), {"x", "\x82"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSourceInfo info;
    ASSERT_TRUE(info.Load("f.jaf", reinterpret_cast<const uint8_t*>(c.stored.data()),
                          c.stored.size()));
    // Must be an ASSERT, since the loop below indexes rows by the expected count.
    ASSERT_EQ(info.text.GetLineCount(), int32_t(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(info.text.GetLine(int32_t(i)), c.lines[i]);
    EXPECT_EQ(info.text.text.back(), '\0');
  }
  // Empty input is refused at both levels, by Load and by the two AddSource overloads, and a
  // refused source must not take a place in the list, as source indexes have to match the debug
  // file's.
  CSourceInfo empty;
  EXPECT_FALSE(empty.Load("e.jaf", reinterpret_cast<const uint8_t*>(""), 0));
  CSourceWnd wnd;
  EXPECT_FALSE(wnd.AddSource("e.jaf", std::string_view()));
  EXPECT_FALSE(wnd.AddSource("n.jaf", static_cast<IMemory*>(nullptr)));
  EXPECT_EQ(wnd.GetSourceCount(), 0);
}

// Two sources loaded from a debug file: a commented one with double-byte text and variable
// occurrences, and a short second one.
class SourceWindowModel : public ::testing::Test {
 protected:
  // The shared state is reset before the file list is filled, so names from an earlier test cannot
  // remain. Each source line has one address: 0 to 16 for the five lines of file 0, and 20 for the
  // single line of file 1.
  void SetUp() override {
    ResetDebuggerState();
    InitSourceFileList(2);
    SetSourceFileName(0, "main.jaf");
    SetSourceFileName(1, "sub.jaf");
    testsupport::DebugFileDesc desc;
    desc.address_maps = {{0, 4, 8, 12, 16}, {20}};
    desc.sources = {{"main.jaf",
                     "int gCount; // \x82\xA0\x82\xA2\n"
                     "/* block\n"
                     "   end */ gCount = 1;\n"
                     "void f() { }\n"
                     "\tgCount++;\n"},
                    {"sub.jaf", "x\n"}};
    using testsupport::DebugTypeDesc;
    using testsupport::MakeVarSource;
    desc.var_source_lists = {{MakeVarSource("gCount", DebugTypeDesc{10, 0, ""}, {0, 0, -1, 0, 4, 10}),
                              MakeVarSource("gCount", DebugTypeDesc{10, 0, ""}, {0, 0, -1, 2, 10, 16})},
                             {}};
    ASSERT_TRUE(folder_.Load(debug_, testsupport::WriteDebugFile(desc)));
    for (int32_t i = 0; i < debug_.GetNumofSourceFile(); ++i)
      ASSERT_TRUE(wnd_.AddSource(debug_.GetSourceFileName(i), debug_.GetSourceFileText(i)));
    wnd_.SetDebugFile(&debug_);
    wnd_.SetBreakPointList(&bps_);
  }
  // The state outlives the fixture, so it is cleared for whichever test runs next.
  void TearDown() override { ResetDebuggerState(); }

  // Sizes the view as WM_SIZE would, without a window.
  void Size(int32_t width, int32_t height) {
    // Width goes in the low word and height in the high word, as OnSize unpacks them.
    wnd_.OnSize(nullptr, 0, platform::MAKELPARAM(width, height));
  }

  // Members are destroyed in reverse order, so wnd_ goes before the bps_ and debug_ it was given
  // pointers to; keep it declared last.
  debugfiletest::DebugFolder folder_;
  debugfile::CDebugFile debug_;
  CBPWnd bps_;
  CSourceWnd wnd_;
};

TEST_F(SourceWindowModel, RowsCommentsAndKeywords) {
  ASSERT_EQ(wnd_.GetSourceCount(), 2);
  EXPECT_EQ(wnd_.GetLineCount(), 5);
  EXPECT_EQ(wnd_.GetMaxColumns(), 21);
  const CSourceInfo* main = wnd_.GetSource(0);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(main->comments.size(), 2u);
  const char* text = main->text.text.data();
  EXPECT_FALSE(wnd_.IsCommentAt(text + 3));
  EXPECT_TRUE(wnd_.IsCommentAt(text + 12));
  EXPECT_TRUE(wnd_.IsCommentAt(text + 16));  // the double-byte text inside the comment
  // Byte 5 is the "d" of "end", inside the block opened a row earlier; byte 11 is the "C" of
  // gCount, past the block's end at 9. Areas therefore have to carry across rows.
  EXPECT_TRUE(wnd_.IsCommentAt(main->text.lines[2] + 5));
  EXPECT_FALSE(wnd_.IsCommentAt(main->text.lines[2] + 11));
  EXPECT_FALSE(wnd_.IsCommentAt(nullptr));
  EXPECT_TRUE(wnd_.IsKeyword("int"));
  EXPECT_TRUE(wnd_.IsKeyword("objectgroup"));
  EXPECT_FALSE(wnd_.IsKeyword("gCount"));
  EXPECT_FALSE(wnd_.IsKeyword("Int"));

  // A shown file outside the sources shows nothing.
  GetDebuggerState().shownFile = 7;
  EXPECT_EQ(wnd_.GetLineCount(), 0);
  // With no source to measure, the width falls back to 80 columns, while the row count is 0.
  EXPECT_EQ(wnd_.GetMaxColumns(), 80);
  RecordingCanvas canvas;
  EXPECT_EQ(wnd_.DrawLine(canvas, 0, 4, 0), 0);
  EXPECT_TRUE(canvas.texts.empty());
  GetDebuggerState().shownFile = -1;
  EXPECT_EQ(wnd_.GetLineCount(), 0);
}

TEST_F(SourceWindowModel, RowColoursExecutionWinsAndDisabledBreakPointsStillMark) {
  DebuggerState& state = GetDebuggerState();
  state.shownFile = 0;
  state.execFile = 0;
  state.execLine = 1;
  bps_.ToggleBreakPoint(0, 1, 4);  // both execution and breakpoint
  bps_.ToggleBreakPoint(0, 2, 8);
  bps_.ToggleBreakPoint(0, 3, 12);
  // The selection is an index into the breakpoint list, not a row: index 2 is the third one added,
  // on row 3.
  bps_.SetSelected(2);
  ASSERT_TRUE(bps_.ToggleSelectedEnabled());  // line 3 disabled
  EXPECT_FALSE(bps_.GetBreakPoint(2).IsEnabled());
  bps_.ToggleBreakPoint(1, 0, 20);  // another file's line 0
  struct Case {
    int32_t row;
    CColour background;
    bool marked;
  } cases[] = {
      {0, kWhite, false},
      {1, CSourceWnd::kExecutionBackground, true},
      {2, CSourceWnd::kBreakPointBackground, true},
      {3, CSourceWnd::kBreakPointBackground, true},
      {4, kWhite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Starts as the opposite of the expected value, so a RowBackground that leaves it unwritten
    // fails.
    bool marked = !c.marked;
    EXPECT_EQ(wnd_.RowBackground(c.row, &marked), c.background);
    EXPECT_EQ(marked, c.marked);
    RecordingCanvas canvas;
    wnd_.DrawLine(canvas, c.row, 4, 0);
    ASSERT_FALSE(canvas.fills.empty());
    EXPECT_EQ(canvas.fills[0].colour, c.background);
    // Plain letters of the row take the marked colour on marked rows.
    bool sawPlain = false;
    for (const auto& t : canvas.texts) {
      // Letters are recorded one by one, and a capital C occurs only in gCount, on rows 0, 2 and
      // 4. That is why the check after the loop expects it on even rows only.
      if (t.text == "C") {  // of gCount, outside every comment
        EXPECT_EQ(t.colour, c.marked ? CSourceWnd::kMarkedText : kTextBlack) << t.text;
        sawPlain = true;
      }
    }
    EXPECT_EQ(sawPlain, c.row % 2 == 0);
  }
  // The highlight sits between the execution point and breakpoints.
  wnd_.ShowLine(0, 3);  // 1-based: row 2
  EXPECT_EQ(wnd_.HighlightedLine(), 2);
  EXPECT_EQ(state.shownLine, 3);
  bool marked = true;
  // Row 2 also holds a breakpoint, yet the highlight's background wins and the text keeps its
  // unmarked colour.
  EXPECT_EQ(wnd_.RowBackground(2, &marked), CSourceWnd::kHighlightBackground);
  EXPECT_FALSE(marked);
  EXPECT_EQ(wnd_.RowBackground(1, &marked), CSourceWnd::kExecutionBackground);
  // The other file's breakpoint marks only its own file.
  state.shownFile = 1;
  EXPECT_EQ(wnd_.RowBackground(0, &marked), CSourceWnd::kBreakPointBackground);
  state.shownFile = 0;
  EXPECT_EQ(wnd_.RowBackground(0, &marked), kWhite);
}

TEST_F(SourceWindowModel, UnderlineAndHitTestAgreeAtThreeFontSizes) {
  GetDebuggerState().shownFile = 0;
  for (int32_t size : {12, 16, 24}) {
    SCOPED_TRACE(size);
    wnd_.SetFontSize(size);
    // Ten rows fit at each size, so all five lines show unscrolled and pixel rows equal source
    // rows.
    Size(400, 10 * (size + 1));
    RecordingCanvas canvas;
    wnd_.AfterPaint(canvas);
    std::vector<frameworktest::FilledRect> underlines;
    // Row backgrounds are recorded as fills too, so the underlines are picked out by colour.
    for (const auto& f : canvas.fills)
      if (f.colour == CSourceWnd::kUnderline) underlines.push_back(f);
    ASSERT_EQ(underlines.size(), 2u);
    const int32_t rowHeight = size + 1;
    // Occurrence 0: line 0, cells 4 .. 10; occurrence 1: line 2, cells 10 .. 16.
    EXPECT_EQ(underlines[0].left, 4 * size / 2 - 4);
    // A cell is half the font size wide and the text is shifted 4 pixels left. At size 12, cells 4
    // to 10 give x from 20 to 56, with the underline at y 12, the last pixel line of a 13-pixel
    // row.
    EXPECT_EQ(underlines[0].right, 10 * size / 2 - 4);
    EXPECT_EQ(underlines[0].top, size);
    EXPECT_EQ(underlines[0].bottom, size + 1);
    EXPECT_EQ(underlines[1].top, 2 * rowHeight + size);
    for (const auto& u : underlines) {
      const int32_t rowTop = u.top - size;
      // The hit area is half-open like the underline, but spans the whole row height: the left
      // edge and the row's last pixel line hit, the right edge and the next row do not.
      EXPECT_NE(wnd_.HitTestVariable(u.left, rowTop), nullptr);
      EXPECT_NE(wnd_.HitTestVariable(u.right - 1, rowTop + rowHeight - 1), nullptr);
      EXPECT_EQ(wnd_.HitTestVariable(u.right, rowTop), nullptr);
      EXPECT_EQ(wnd_.HitTestVariable(u.left - 1, rowTop), nullptr);
      EXPECT_EQ(wnd_.HitTestVariable(u.left, rowTop + rowHeight), nullptr);
    }
    EXPECT_EQ(wnd_.HitTestVariable(underlines[1].left, 2 * rowHeight), debug_.GetVarSource(0, 1));
  }
  // The other file has no occurrences; a file outside the lists neither.
  GetDebuggerState().shownFile = 1;
  EXPECT_EQ(wnd_.HitTestVariable(16, 0), nullptr);
  GetDebuggerState().shownFile = 9;
  EXPECT_EQ(wnd_.HitTestVariable(16, 0), nullptr);
}

// Occurrence positions come from the file unchecked, and a huge cell number times the font size
// leaves 32 bits. UnderlineX clamps to the int32_t limits, and rows far outside the view are
// neither underlined nor hit.
TEST(SourceWindowHitTest, ExtremeOccurrencesFromTheFileStayInRange) {
  ResetDebuggerState();
  testsupport::DebugFileDesc desc;
  desc.address_maps = {{0}};
  desc.sources = {{"main.jaf", "x\n"}};
  using testsupport::DebugTypeDesc;
  using testsupport::MakeVarSource;
  desc.var_source_lists = {
      {MakeVarSource("a", DebugTypeDesc{10, 0, ""}, {0, 0, -1, INT32_MAX, INT32_MAX - 1, INT32_MAX}),
       MakeVarSource("b", DebugTypeDesc{10, 0, ""}, {0, 0, -1, INT32_MIN, INT32_MIN, INT32_MIN + 1}),
       MakeVarSource("c", DebugTypeDesc{10, 0, ""}, {0, 0, -1, 0, 0, 2})}};
  debugfiletest::DebugFolder folder;
  debugfile::CDebugFile debug;
  ASSERT_TRUE(folder.Load(debug, testsupport::WriteDebugFile(desc)));
  CSourceWnd wnd;
  ASSERT_TRUE(wnd.AddSource("main.jaf", debug.GetSourceFileText(0)));
  wnd.SetDebugFile(&debug);
  wnd.SetFontSize(CTextChildWnd::kMaximumFontSize);
  wnd.OnSize(nullptr, 0, platform::MAKELPARAM(400, 300));
  EXPECT_EQ(wnd.UnderlineX(INT32_MAX), INT32_MAX);
  EXPECT_EQ(wnd.UnderlineX(INT32_MIN), INT32_MIN);
  frameworktest::RecordingCanvas canvas;
  wnd.AfterPaint(canvas);
  int underlines = 0;
  for (const auto& f : canvas.fills) underlines += f.colour == CSourceWnd::kUnderline;
  EXPECT_EQ(underlines, 1);  // only the occurrence on a visible row
  // Cell 0 starts at x = -4, so x = 0 already lies within the occurrence on row 0.
  EXPECT_EQ(wnd.HitTestVariable(0, 5), debug.GetVarSource(0, 2));
  EXPECT_EQ(wnd.HitTestVariable(INT32_MAX - 1, 5), nullptr);
}

TEST_F(SourceWindowModel, EnsureLineVisibleScrollsOnlyWhenOutside) {
  GetDebuggerState().shownFile = 0;
  Size(400, 2 * 17);  // two rows a page
  EXPECT_EQ(wnd_.VerticalBar().pos, 0);
  // With p = 0 and k = 2, row 2 passes the test and nothing moves, although two full rows show
  // only 0 and 1. Row 3 fails it, and position 2 then shows rows 2 and 3.
  wnd_.EnsureLineVisible(2);  // p <= n <= p + k
  EXPECT_EQ(wnd_.VerticalBar().pos, 0);
  wnd_.EnsureLineVisible(3);
  EXPECT_EQ(wnd_.VerticalBar().pos, 2);
  wnd_.EnsureLineVisible(0);
  EXPECT_EQ(wnd_.VerticalBar().pos, 0);
}

TEST(BalloonHelp, LinesSizeAndPlace) {
  EXPECT_EQ(CBalloonHelp::SplitLines("a\nbc\n"), (std::vector<std::string>{"a", "bc"}));
  // The line end after a lead byte is that character's second byte, so it does not split the text.
  // Leading empty lines are kept, but a final line end adds none.
  EXPECT_EQ(CBalloonHelp::SplitLines("\x82\n" "b"), (std::vector<std::string>{"\x82\n" "b"}));
  EXPECT_EQ(CBalloonHelp::SplitLines("\n\nx"), (std::vector<std::string>{"", "", "x"}));
  EXPECT_EQ(CBalloonHelp::SplitLines(std::string("a\x82", 2)), (std::vector<std::string>{"a\x82"}));
  CBalloonHelp balloon;
  balloon.Show(10, 30, "global int g = 1\nxy");
  // The balloon sits 20 pixels right of and below the given point. Its longest line has 16
  // characters of 6 pixels, plus 4 for the border, making it 100 wide; two lines of 12 plus 4 make
  // it 28 high.
  EXPECT_EQ(balloon.Left(), 30);
  EXPECT_EQ(balloon.Top(), 50);
  EXPECT_EQ(balloon.Width(), 16 * 12 / 2 + 4);
  EXPECT_EQ(balloon.Height(), 2 * 12 + 4);
  balloon.colourIndex = 2;
  RecordingCanvas canvas;
  balloon.Draw(canvas);
  ASSERT_FALSE(canvas.fills.empty());
  EXPECT_EQ(canvas.fills[0].colour, (CColour{255, 224, 224}));
  ASSERT_EQ(canvas.texts.size(), 2u);
  EXPECT_EQ(canvas.texts[1].y, 50 + 12 + 2);
  balloon.colourIndex = 9;  // outside the brushes: no fill, the text and the frame still
  RecordingCanvas other;
  balloon.Draw(other);
  // The four remaining fills are the sides of the frame.
  EXPECT_EQ(other.fills.size(), 4u);
  balloon.Hide();
  RecordingCanvas hidden;
  balloon.Draw(hidden);
  EXPECT_TRUE(hidden.fills.empty());
}

}  // namespace
}  // namespace xvanalysis
