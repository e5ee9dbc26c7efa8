// The variable list windows and the page view over the described heap: rows, selection, the
// history, value editing through the input pop-up (keys posted to it as a person would type),
// and a frame of the globals list read back from its tool window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/variables/free_var_wnd.h"
#include "debugger/variables/tests/doc_fixture.h"
#include "debugger/variables/var_list_windows.h"
#include "debugger/variables/viewer_bars.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace xvvariable {
namespace {

using testing::FakeDocument;

// Globals: int 7, float 1.5, bool 1, string page 1, struct page 2, array page 9 of structs,
// string page 4 (filled with a long text by the tests). Struct Point: a, r (ref int, with its
// hidden extra entry), b, self (page 2 refers to itself). main's local page 5 and the method
// Point@Run's local page 6 (on struct page 2) are on the function stack; page 7 is a delegate.
constexpr const char* kViewerHeap = R"(
global gInt 10
global gFloat 11
global gBool 47
global gStr 12
global gPt 13
global gArr 17
global gLong 12
struct 0 Point
member 0 a 10
member 0 r 18
member 0 r_at 10
member 0 b 10
member 0 self 13
function 0 main
var 0 count 10
function 1 Point@Run
var 1 n 10
var 1 other 13
page 0 global : 7 f1.5 1 1 2 9 4
page 1 string text="hi"
page 2 struct struct=0 : 1 2 0 3 2
page 3 string text="x"
page 4 string text="long"
page 5 local fn=0 : 4
page 6 local fn=1 obj=2 : 5 2
page 7 delegate : 2 1 0
page 8 struct struct=0 : 10 -1 0 11 -1
page 9 array type=17 astruct=0 rank=0 : 8 10
page 10 struct struct=0 : 20 -1 0 21 -1
pages 12
funcstack -1 5 6
)";

struct Viewer {
  FakeDocument fake{kViewerHeap};
  CFreeVarWnd page;
  CStatusBar status;
  CRootVarWnd root;
  CGlobalVarWnd globals;
  CCurrentFuncVarWnd current;
  CFuncStackVarWnd stack;

  Viewer() {
    fake.WriteGroups({{"gInt", "a\\b\\c.plx"}, {"gFloat", "a\\b\\c.plx"},
                      {"gBool", "a\\b\\c.plx"}, {"gStr", "a\\b\\c.plx"},
                      {"gPt", "a\\b\\c.plx"}, {"gArr", "a\\b\\c.plx"},
                      {"gLong", "a\\b\\c.plx"}});
    EXPECT_TRUE(fake.Open());
    page.statusBar = &status;
    for (CVarWnd* w : std::initializer_list<CVarWnd*>{&page, &root, &globals, &current, &stack}) {
      w->document = &fake.doc;
      w->pageView = &page;
    }
  }
  std::vector<int32_t> HistoryPages() const {
    std::vector<int32_t> pages;
    for (const auto& e : page.History()) pages.push_back(e.page);
    return pages;
  }
  int32_t Slot(int32_t p, int32_t slot) {
    int32_t value = 0;
    EXPECT_TRUE(fake.doc.GetPageValue(p, slot, value));
    return value;
  }
};

std::string RowText(CVarWnd& window, int32_t row, int32_t* columns = nullptr) {
  frameworktest::RecordingCanvas canvas;
  const int32_t drawn = window.DrawLine(canvas, row, 4, 0);
  if (columns != nullptr) *columns = drawn;
  std::string text;
  for (const auto& t : canvas.texts) text += t.text;
  return text;
}

TEST(PageView, HistoryStructRowsAndPagesNeverShown) {
  Viewer v;
  // A struct: a, r, b, self; r's extra entry is not a row.
  v.page.ShowPage(2, "gPt", true);
  v.page.ShowPage(2, "gPt", true);
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2}));
  v.page.UpdateColumnWidths();
  ASSERT_EQ(v.page.GetLineCount(), 6);
  EXPECT_NE(RowText(v.page, 2).find(" a"), std::string::npos);
  EXPECT_NE(RowText(v.page, 3).find(" r"), std::string::npos);
  EXPECT_NE(RowText(v.page, 4).find(" b"), std::string::npos);
  EXPECT_NE(RowText(v.page, 5).find(" self"), std::string::npos);
  EXPECT_EQ(RowText(v.page, 0), "gPt");
  EXPECT_NE(v.status.statusWindow.GetText().find("gPt"), std::string::npos);
  // The member that refers to its own page opens nothing; an int member only selects.
  EXPECT_TRUE(v.page.SelectRow(5));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2}));
  EXPECT_TRUE(v.page.SelectRow(4));
  EXPECT_EQ(v.page.selectedRow, 4);
  EXPECT_FALSE(v.page.SelectRow(6));  // below the last row
  EXPECT_FALSE(v.page.SelectRow(1));  // the separator
  // One entry: a right click does nothing.
  EXPECT_FALSE(v.page.OnRowRightClick(3));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2}));

  // The global page, a string page, an empty entry and a number past the table are never shown:
  // the history stays, the selection goes.
  for (int32_t never : {0, 1, 11, 40, -1}) {
    v.page.selectedRow = 4;
    v.page.ShowPage(never, "x", true);
    EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2})) << never;
    EXPECT_EQ(v.page.selectedRow, -1) << never;
  }

  // A delegate page is 20 columns wide whatever its texts.
  v.page.ShowPage(7, "d", true);
  EXPECT_EQ(v.page.GetMaxColumns(), CFreeVarWnd::kDelegateColumns);
  EXPECT_EQ(v.page.GetLineCount(), 3);
  EXPECT_TRUE(v.page.SelectRow(2));  // opens the entry's object page
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{7, 2}));
}

TEST(PageView, ArrayElementsStepAndRightClickGoesBack) {
  Viewer v;
  v.page.ShowPage(9, "gArr", true);
  ASSERT_EQ(v.page.GetLineCount(), 4);
  v.page.ScrollToLine(0, false);
  EXPECT_TRUE(v.page.SelectRow(2));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9, 8}));
  EXPECT_EQ(v.page.GetTitlePath(), "gArr[0]");
  struct Step {
    int32_t delta;
    int32_t page;
  } steps[] = {{+1, 10}, {+1, 10}, {-1, 8}, {-1, 8}, {+1, 10}};  // the ends open the same one
  for (const Step& s : steps) {
    EXPECT_TRUE(v.page.StepSibling(s.delta));
    EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9, s.page})) << s.delta;
  }
  // The keys step; they never move the selection of the element page.
  v.page.OnKeyDown(nullptr, 0x26, 0);
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9, 8}));
  // Back with a right click: the array again, with the row that was selected there.
  EXPECT_TRUE(v.page.OnRowRightClick(2));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9}));
  EXPECT_EQ(v.page.selectedRow, 2);
  EXPECT_FALSE(v.page.StepSibling(1));  // the newest page is no element of an array
}

TEST(VarLists, RowsSelectionAndThePageView) {
  Viewer v;
  // Function stack: main and the method, oldest first; depth 1 gives no rows.
  ASSERT_EQ(v.stack.GetLineCount(), 2);
  EXPECT_TRUE(v.stack.SelectRow(0));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{5}));
  EXPECT_EQ(v.page.GetTitlePath(), "main()");
  EXPECT_TRUE(v.stack.OnRowRightClick(1));  // the method's object page
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2}));
  EXPECT_FALSE(v.stack.SelectRow(2));
  {
    FakeDocument shallow{"function 0 main\npage 0 local fn=0 :\nfuncstack -1\n"};
    CFuncStackVarWnd empty;
    empty.document = &shallow.doc;
    EXPECT_EQ(empty.GetLineCount(), 0);
    EXPECT_FALSE(empty.SelectRow(0));
  }

  // Globals: an int row empties a one-page view and steps a deeper one back.
  ASSERT_EQ(v.globals.GetLineCount(), 7);
  EXPECT_TRUE(v.globals.SelectRow(4));  // gPt
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2}));
  EXPECT_TRUE(v.globals.SelectRow(0));  // gInt
  EXPECT_TRUE(v.page.History().empty());
  EXPECT_TRUE(v.globals.SelectRow(5));  // gArr
  EXPECT_TRUE(v.page.SelectRow(3));     // its element 1
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9, 10}));
  EXPECT_TRUE(v.globals.SelectRow(1));  // gFloat
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9}));
  EXPECT_FALSE(v.globals.SelectRow(7));
  EXPECT_EQ(v.globals.selectedRow, 1);

  // Current function (the method): an int leaves the page view alone, a struct opens it.
  ASSERT_EQ(v.current.GetLineCount(), 2);
  EXPECT_TRUE(v.current.SelectRow(0));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9}));
  EXPECT_TRUE(v.current.SelectRow(1));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2}));
  EXPECT_EQ(v.page.GetTitlePath(), "other");

  // Page list: every entry; a string page opens nothing.
  EXPECT_EQ(v.root.GetLineCount(), 12);
  EXPECT_TRUE(v.root.SelectRow(1));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{2}));
  EXPECT_TRUE(v.root.SelectRow(9));
  EXPECT_EQ(v.HistoryPages(), (std::vector<int32_t>{9}));
  EXPECT_FALSE(v.root.SelectRow(12));

  // Hidden type names shorten every row and the scroll range by the global type width.
  v.globals.UpdateColumnWidths();
  const int32_t typeWidth = v.fake.doc.GetStoredGlobalTypeWidth();
  ASSERT_GT(typeWidth, 0);
  int32_t shown = 0, hidden = 0;
  const int32_t shownMax = v.globals.GetMaxColumns();
  RowText(v.globals, 0, &shown);
  v.globals.showTypeNames = false;
  RowText(v.globals, 0, &hidden);
  EXPECT_EQ(shown - hidden, typeWidth);
  EXPECT_EQ(shownMax - v.globals.GetMaxColumns(), typeWidth);
}

// The widths are measured again only when what they are made of changed: a slot's value, a
// string's text behind an unchanged slot, an array's elements.
TEST(VarLists, WidthsFollowEveryChangeOfTheirValues) {
  Viewer v;
  v.globals.UpdateColumnWidths();
  EXPECT_EQ(v.globals.valueWidth, 9);  // "<      2>"
  v.fake.heap.SetSlots(0, {-1234567890, 0, 1, 1, 2, 9, 4});
  v.globals.UpdateColumnWidths();
  EXPECT_EQ(v.globals.valueWidth, 11);
  v.fake.heap.SetBytes(4, std::string(20, 'w') + '\0');  // gLong's text, its slot unchanged
  v.globals.UpdateColumnWidths();
  EXPECT_EQ(v.globals.valueWidth, 22);
  ASSERT_TRUE(v.fake.doc.SetStringText(4, "s"));
  v.globals.UpdateColumnWidths();
  EXPECT_EQ(v.globals.valueWidth, 11);

  FakeDocument ints{"global a 14\npage 0 global : 1\npage 1 array type=14 rank=0 : 5 -30 7\n"};
  CFreeVarWnd page;
  page.document = &ints.doc;
  page.ShowPage(1, "a", true);
  EXPECT_EQ(page.arrayValueWidth, 3);
  ints.heap.SetSlots(1, {5, 100000, 7});
  page.UpdateColumnWidths();
  EXPECT_EQ(page.arrayValueWidth, 6);
  ints.heap.SetSlots(1, {5, 1, 7, -99999});  // grown
  page.UpdateColumnWidths();
  EXPECT_EQ(page.arrayValueWidth, 6);
  EXPECT_EQ(page.GetLineCount(), 6);
  FakeDocument bools{"global a 50\npage 0 global : 1\npage 1 array type=50 rank=0 : 1 2\n"};
  EXPECT_EQ(bools.doc.GetArrayValueWidth(1), 4);
  bools.heap.SetSlots(1, {1, 0});
  EXPECT_EQ(bools.doc.GetArrayValueWidth(1), 5);
}

TEST(VarLists, AGlobalThatCannotBeReadGivesNoColumns) {
  FakeDocument fake{"global a 10\nglobal b 10\npage 0 global : 1\n"};
  fake.WriteGroups({{"a", "x\\y\\z.plx"}, {"b", "x\\y\\z.plx"}});
  ASSERT_TRUE(fake.Open());
  CGlobalVarWnd globals;
  globals.document = &fake.doc;
  int32_t columns = -1;
  EXPECT_EQ(RowText(globals, 1, &columns), "");
  EXPECT_EQ(columns, 0);
  globals.showTypeNames = false;
  EXPECT_EQ(RowText(globals, 1, &columns), " b : ");
  EXPECT_EQ(columns, 0);
}

TEST(VarLists, ClicksBelowTheRowsAndTheUpKeyOnTheFirstRow) {
  Viewer v;
  v.globals.OnSize(nullptr, 0, platform::MAKELPARAM(400, 320));
  v.globals.SelectRow(0);
  v.globals.OnMouseMove(nullptr, 0, platform::MAKELPARAM(10, 20));  // row 1
  EXPECT_EQ(v.globals.hoverRow, 1);
  v.globals.OnMouseMove(nullptr, 0, platform::MAKELPARAM(10, 16 * 7 + 3));  // below the last
  EXPECT_EQ(v.globals.hoverRow, -1);
  v.globals.OnLButtonUp(nullptr, 0, platform::MAKELPARAM(10, 16 * 9));
  EXPECT_EQ(v.globals.selectedRow, 0);
  v.globals.OnKeyDown(nullptr, 0x26, 0);
  EXPECT_EQ(v.globals.selectedRow, 0);
  v.globals.OnKeyDown(nullptr, 0x28, 0);
  EXPECT_EQ(v.globals.selectedRow, 1);
}

// The pop-up as a person uses it: the field cleared with backspace, the text typed, then Enter
// (or Escape).
struct Typing {
  std::string input;
  bool escape = false;
  bool opened = false;
};

void TypeInto(Typing& typing) {
  CInputDlg::SetOpenHook([&typing](CInputDlg& dialog, HWND hwnd) {
    typing.opened = true;
    for (size_t i = 0; i < dialog.editText.size(); ++i) {
      platform::PostMessage(hwnd, platform::WM_KEYDOWN, platform::VK_BACK, 0);
    }
    for (char c : typing.input) platform::PostMessage(hwnd, platform::WM_CHAR, uint8_t(c), 0);
    platform::PostMessage(hwnd, platform::WM_KEYDOWN,
                          typing.escape ? platform::VK_ESCAPE : platform::VK_RETURN, 0);
  });
}

TEST(VarLists, EditsThroughThePopUp) {
  float f25 = 2.5f;
  int32_t f25bits = 0;
  std::memcpy(&f25bits, &f25, 4);
  int32_t f15bits = 0;
  const float f15 = 1.5f;
  std::memcpy(&f15bits, &f15, 4);
  struct Case {
    const char* what;
    int32_t global;
    std::string input;
    bool escape;
    int32_t expected;  // the global's slot afterwards
  } cases[] = {
      {"int with trailing text", 0, "12abc", false, 12},
      {"int without a number", 0, "abc", false, 7},
      {"int with a sign after blanks", 0, "  -3", false, -3},
      {"int beyond the range", 0, "99999999999", false, INT32_MAX},
      {"empty input", 0, "", false, 7},
      {"escape", 0, "55", true, 7},
      {"bool set to 5", 2, "5", false, 5},
      {"float", 1, "2.5x", false, f25bits},
      {"float without a number", 1, "x2", false, f15bits},
  };
  for (const Case& c : cases) {
    Viewer v;
    Typing typing{c.input, c.escape};
    TypeInto(typing);
    v.globals.EditValue(nullptr, c.global);
    EXPECT_TRUE(typing.opened) << c.what;
    EXPECT_EQ(v.Slot(0, c.global), c.expected) << c.what;
    frameworktest::DrainQueue();
  }

  // A string: the page's text is replaced through the write view.
  {
    Viewer v;
    Typing typing{"new text"};
    TypeInto(typing);
    EXPECT_TRUE(v.globals.EditValue(nullptr, 3));
    std::string text;
    ASSERT_TRUE(v.fake.doc.GetStringPageText(1, text));
    EXPECT_EQ(text, "new text");
    EXPECT_EQ(v.fake.heap.writes, 1);
  }
  // A string of 1024 bytes or more: the pop-up does not open.
  {
    Viewer v;
    v.fake.heap.SetBytes(4, std::string(1024, 'q') + '\0');
    Typing typing{"x"};
    TypeInto(typing);
    EXPECT_FALSE(v.globals.EditValue(nullptr, 6));
    EXPECT_FALSE(typing.opened);
    EXPECT_EQ(v.fake.heap.writes, 0);
  }
  // The string page is freed (or given to another string) while the pop-up is up: nothing is
  // written, to neither page.
  for (bool reused : {false, true}) {
    Viewer v;
    CInputDlg::SetOpenHook([&](CInputDlg&, HWND hwnd) {
      if (reused) {
        v.fake.heap.SetSlots(0, {7, 0, 1, 3, 2, 9, 4});  // gStr now names page 3
      } else {
        v.fake.heap.pages[1].reset();
      }
      for (char c : std::string("lost")) {
        platform::PostMessage(hwnd, platform::WM_CHAR, uint8_t(c), 0);
      }
      platform::PostMessage(hwnd, platform::WM_KEYDOWN, platform::VK_RETURN, 0);
    });
    EXPECT_FALSE(v.globals.EditValue(nullptr, 3)) << reused;
    EXPECT_EQ(v.fake.heap.writes, 0) << reused;
    std::string text;
    EXPECT_TRUE(v.fake.doc.GetStringPageText(3, text));
    EXPECT_EQ(text, "x");
  }
  // Struct and array rows are not edited; a page-view int member is.
  {
    Viewer v;
    Typing typing{"41"};
    TypeInto(typing);
    EXPECT_FALSE(v.globals.ActivateRow(nullptr, 4));
    EXPECT_FALSE(typing.opened);
    v.page.ShowPage(2, "gPt", true);
    EXPECT_TRUE(v.page.ActivateRow(nullptr, 4));  // b
    EXPECT_EQ(v.Slot(2, 3), 41);
    EXPECT_TRUE(v.current.ActivateRow(nullptr, 0));  // n of the method
    EXPECT_EQ(v.Slot(6, 0), 41);
  }
  CInputDlg::SetOpenHook(nullptr);
  frameworktest::DrainQueue();
}

TEST(InputDialog, LayoutAndTheCutAtTheLimit) {
  CInputDlg dialog;
  dialog.width = 160;
  dialog.height = 24;
  dialog.text = "abc";
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.editText, "abc");
  EXPECT_EQ(dialog.editRect.x, 2);
  EXPECT_EQ(dialog.editRect.width, 160 - 20 - 4);
  EXPECT_EQ(dialog.editRect.height, 20);
  EXPECT_EQ(dialog.closeRect.x, 160 - 20 - 2);
  EXPECT_EQ(dialog.closeRect.width, 20);
  // Enter takes at most 2047 bytes and never half a double-byte character.
  dialog.editText = std::string(2046, 'a') + "\x82\xA0" + "b";
  dialog.OnCommand(CInputDlg::kOk);
  EXPECT_EQ(dialog.text, std::string(2046, 'a'));
  EXPECT_EQ(dialog.result, 0);
  dialog.editText = std::string(2047, 'a') + "zz";
  dialog.OnCommand(CInputDlg::kOk);
  EXPECT_EQ(dialog.text.size(), 2047u);
  dialog.editText.clear();
  dialog.OnCommand(CInputDlg::kOk);
  EXPECT_EQ(dialog.result, -1);
  // The button cancels.
  dialog.result = 0;
  dialog.OnClick(dialog.closeRect.x + 1, dialog.closeRect.y + 1);
  EXPECT_EQ(dialog.result, -1);
  EXPECT_EQ(CInputDlg::CutText("\x82\xA0\x82\xA0", 3), "\x82\xA0");
  // Typed bytes (a double-byte character arrives as its two bytes) and backspace over a whole
  // character; control characters are keys, not text.
  dialog.editText = "a";
  for (uint32_t code : {0xC4u, 0xE3u, 0x09u, 0x62u}) dialog.OnChar(code);
  EXPECT_EQ(dialog.editText, "a\xC4\xE3" "b");
  dialog.OnKeyDown(platform::VK_BACK);
  dialog.OnKeyDown(platform::VK_BACK);
  EXPECT_EQ(dialog.editText, "a");
}

// Whether some pixel of the rectangle is near the colour (glyph edges blend with white).
bool AreaHas(const std::vector<uint8_t>& rgba, int32_t width, int32_t left, int32_t top,
             int32_t right, int32_t bottom, CColour c) {
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      if (std::abs(p[0] - c.r) < 48 && std::abs(p[1] - c.g) < 48 && std::abs(p[2] - c.b) < 48)
        return true;
    }
  }
  return false;
}

// The pop-up on the screen: at the mouse, 160 x 24, the current value in its field and the
// square button at the right end; Escape ends it with nothing confirmed.
TEST(InputDialog, ThePopUpShowsTheValueAndItsButton) {
  platform::ToolFrame frame;
  platform::RECT placed{};
  CInputDlg::SetOpenHook([&](CInputDlg&, HWND hwnd) {
    frame = platform::LastToolWindowFrame(hwnd);
    platform::GetWindowRect(hwnd, &placed);
    platform::PostMessage(hwnd, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  });
  CInputDlg dialog;
  EXPECT_FALSE(dialog.Run(nullptr, nullptr, "1.50000", 300, 200));
  CInputDlg::SetOpenHook(nullptr);
  EXPECT_EQ(placed.right - placed.left, 160);
  EXPECT_EQ(placed.bottom - placed.top, 24);
  std::string texts;
  for (const auto& t : frame.texts) texts += t.text;
  EXPECT_EQ(texts, "1.50000\u00d7");
  ASSERT_FALSE(frame.texts.empty());
  EXPECT_GE(frame.texts.back().rect.left, dialog.closeRect.x);
  frameworktest::DrainQueue();
}

TEST(VarListsFrame, TheGlobalsTabShowsNamesTypesAndValuesInTheirColumns) {
  Viewer v;
  platform::SetToolWindowReadBack(true);
  ASSERT_TRUE(v.globals.Create(nullptr, nullptr));
  const HWND hwnd = v.globals.GetHWND();
  platform::SetWindowPos(hwnd, nullptr, 10, 10, 480, 200, 0);
  frameworktest::DrainQueue();
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
  const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd);
  ASSERT_FALSE(frame.texts.empty());
  // Row 0: "int" padded to the type width, " gInt", " : ", "7".
  const int32_t typeWidth = v.fake.doc.GetStoredGlobalTypeWidth();
  const int32_t nameWidth = v.fake.doc.GetStoredGlobalNameWidth();
  auto textAt = [&](int32_t column, int32_t top) {
    for (const auto& t : frame.texts) {
      if (t.rect.left == 4 + column * 8 && t.rect.top == top) return t;
    }
    return platform::ToolTextRun{};
  };
  EXPECT_EQ(textAt(0, 0).text, "i");
  EXPECT_EQ(textAt(0, 0).rgb, 0x0000C0u);
  EXPECT_EQ(textAt(typeWidth + 1, 0).text, "g");
  EXPECT_EQ(textAt(typeWidth + 1, 0).rgb, 0x000000u);
  EXPECT_EQ(textAt(typeWidth + nameWidth + 4, 0).text, "7");
  EXPECT_EQ(textAt(typeWidth + nameWidth + 4, 16).text, "1");  // gFloat 1.50000
  // The string's value in its green.
  EXPECT_EQ(textAt(typeWidth + nameWidth + 4, 48).rgb, 0x006000u);

  // The picture read back: the type column in blue, the names in black, the string in green,
  // each in its own cells of its row.
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = platform::ReadToolWindowPixels(hwnd, &width, &height);
  platform::SetToolWindowReadBack(false);
  ASSERT_FALSE(rgba.empty());
  ASSERT_GE(height, 64);
  auto cellX = [](int32_t column) { return 4 + column * 8; };
  const CColour blue{0, 0, 192}, green{0, 96, 0};
  EXPECT_TRUE(AreaHas(rgba, width, cellX(0), 0, cellX(3), 16, blue));                // int
  EXPECT_FALSE(AreaHas(rgba, width, cellX(0), 0, cellX(3), 16, green));
  EXPECT_TRUE(AreaHas(rgba, width, cellX(typeWidth + 1), 0, cellX(typeWidth + 5), 16,
                      xvanalysis::kTextBlack));                                       // gInt
  EXPECT_FALSE(AreaHas(rgba, width, cellX(typeWidth + 1), 0, cellX(typeWidth + 5), 16, blue));
  const int32_t value = typeWidth + nameWidth + 4;
  EXPECT_TRUE(AreaHas(rgba, width, cellX(value), 48, cellX(value + 4), 64, green));  // "hi"
  EXPECT_FALSE(AreaHas(rgba, width, cellX(value), 0, cellX(value + 4), 16, green));  // 7
}

}  // namespace
}  // namespace xvvariable
