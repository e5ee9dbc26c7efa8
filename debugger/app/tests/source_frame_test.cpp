// The source window drawn for real and driven by messages: row colours read back from its tool
// window's frame, the captured text runs of a marked row, the click's line and status text, the
// popup of a right click, and the balloon of the variable under the mouse in a stopped program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "debugger/app/bp_wnd.h"
#include "debugger/app/source_wnd.h"
#include "debugger/debug_file.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/tests/debug_file_fixture.h"
#include "debugger/value_text.h"
#include "debugger/variable_resolver.h"
#include "foundation/engine_text.h"
#include "platform/codepage.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/tool_window.h"
#include "tests/support/assembler/program.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {
namespace {

struct Pixels {
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  CColour At(int32_t x, int32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

class SourceFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDebuggerState();
    InitSourceFileList(1);
    SetSourceFileName(0, "main.jaf");
    platform::SetToolWindowReadBack(true);
    wnd_.SetBreakPointList(&bps_);
  }
  void TearDown() override {
    wnd_.Destroy();
    platform::SetToolWindowReadBack(false);
    frameworktest::DrainQueue();
    ResetDebuggerState();
  }
  HWND Open(const std::string& text) {
    EXPECT_TRUE(wnd_.Attach(nullptr, nullptr));
    EXPECT_TRUE(wnd_.AddSource("main.jaf", text));
    const HWND hwnd = wnd_.GetHandle();
    platform::SetWindowPos(hwnd, nullptr, 10, 10, 320, 5 * 17, 0);
    frameworktest::DrainQueue();
    return hwnd;
  }
  Pixels Frame(HWND hwnd) {
    platform::InvalidateRect(hwnd);
    platform::UpdateWindow(hwnd);
    Pixels frame;
    frame.rgba = platform::ReadToolWindowPixels(hwnd, &frame.width, &frame.height);
    return frame;
  }
  CBPWnd bps_;
  CSourceWnd wnd_;
};

TEST_F(SourceFrame, RowColoursReadBack) {
  const HWND hwnd = Open("a = 1;\nb = 2;\nc = 3;\nd = 4;\n");
  DebuggerState& state = GetDebuggerState();
  state.execFile = 0;
  state.execLine = 0;
  bps_.ToggleBreakPoint(0, 0, 0);  // both: execution wins
  bps_.ToggleBreakPoint(0, 1, 4);
  bps_.ToggleBreakPoint(0, 2, 8);
  bps_.SetSelected(2);
  ASSERT_TRUE(bps_.ToggleSelectedEnabled());  // disabled, still marks
  const Pixels frame = Frame(hwnd);
  ASSERT_EQ(frame.width, 320);
  struct Case {
    int32_t row;
    CColour colour;
  } cases[] = {
      {0, CSourceWnd::kExecutionBackground},
      {1, CSourceWnd::kBreakPointBackground},
      {2, CSourceWnd::kBreakPointBackground},
      {3, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Right of the text and in the left margin, away from glyphs.
    EXPECT_EQ(frame.At(300, c.row * 17 + 8), c.colour);
    EXPECT_EQ(frame.At(1, c.row * 17 + 8), c.colour);
  }
  // The marked rows' letters are white, the plain row's black, as the captured runs say.
  const platform::ToolFrame runs = platform::LastToolWindowFrame(hwnd);
  for (const auto& t : runs.texts) {
    if (t.text == "a" || t.text == "b" || t.text == "c") {
      EXPECT_EQ(t.rgb, 0xFFFFFFu) << t.text;
    } else if (t.text == "d") {
      EXPECT_EQ(t.rgb, 0x000000u);
    }
  }
}

TEST_F(SourceFrame, ClicksOnlyWhilePausedAndTheRightClickMenu) {
  const HWND hwnd = Open("int a;\nint b;\nint c;\n");
  CStatusWnd status;
  wnd_.SetStatusBar(&status);
  const int32_t row = wnd_.RowHeight();
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(20, row + 2));
  EXPECT_EQ(wnd_.ClickedRow(), -1);  // running: ignored
  GetDebuggerState().paused = true;
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(20, row + 2));
  EXPECT_EQ(wnd_.ClickedRow(), 1);
  EXPECT_EQ(wnd_.ClickedColumn(), 20 / wnd_.CellWidth());
  EXPECT_EQ(status.GetText(), "2" + common::TextFromUtf8Cp932("行"));
  // The line under the clicked row.
  const Pixels frame = Frame(hwnd);
  EXPECT_EQ(frame.At(310, 2 * row - 2), kTextBlack);
  EXPECT_EQ(frame.At(310, 2 * row - 3), kWhite);

  // A right click on the third row: the IDE target and the menu of three commands and a
  // separator; its command reaches the command window.
  platform::SendMessage(hwnd, platform::WM_RBUTTONUP, 0, platform::MAKELPARAM(20, 2 * row + 2));
  EXPECT_EQ(GetDebuggerState().ideLine, 3);
  EXPECT_EQ(GetDebuggerState().ideFile, 0);
  ASSERT_NE(wnd_.PopupMenu(), nullptr);
  EXPECT_EQ(platform::GetMenuItemCount(wnd_.PopupMenu()), 4);
  ASSERT_TRUE(platform::ChooseMenuCommand(hwnd, CSourceWnd::kToggleBreakPointCommand));
  platform::MSG msg;
  bool command = false;
  while (platform::PeekMessage(&msg, true)) {
    if (msg.message == platform::WM_COMMAND && platform::LOWORD(msg.wParam) == 42011) {
      command = true;
    } else if (msg.message != platform::WM_QUIT) {
      platform::DispatchMessage(msg);  // paints validate the window
    }
  }
  EXPECT_TRUE(command);
  // What the main window does with it: the toggle at the IDE target's line sets and removes.
  bps_.ToggleBreakPoint(0, GetDebuggerState().ideLine - 1, 8);
  EXPECT_TRUE(bps_.HasBreakPoint(0, 2));
  bool marked = false;
  EXPECT_EQ(wnd_.RowBackground(2, &marked), CSourceWnd::kBreakPointBackground);
  bps_.ToggleBreakPoint(0, GetDebuggerState().ideLine - 1, 8);
  EXPECT_FALSE(bps_.HasBreakPoint(0, 2));
  // Every mouse move sets the arrow.
  platform::SetSystemCursor(platform::SystemCursor::IBeam);
  platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(1, 1));
  EXPECT_EQ(platform::GetSystemCursor(), platform::SystemCursor::Arrow);
}

TEST_F(SourceFrame, ShowLineRelayoutsForAnotherFileAndScrollsTheLineIntoView) {
  const HWND hwnd = Open("only\n");
  InitSourceFileList(2);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "line " + std::to_string(i + 1) + "\n";
  ASSERT_TRUE(wnd_.AddSource("long.jaf", hundred));
  EXPECT_EQ(wnd_.VerticalBar().max, 0);  // sized for the one-line file
  wnd_.ShowLine(1, 41);                   // another file: its ranges, then line 41 in view
  EXPECT_EQ(GetDebuggerState().shownFile, 1);
  EXPECT_EQ(wnd_.VerticalBar().max, 99);
  const int32_t k = wnd_.RowsPerPage();
  EXPECT_EQ(wnd_.VerticalBar().pos, 41 - k / 2);
  // The highlighted row (line 41, row 40) is drawn in the highlight colour.
  const platform::ToolFrame runs = platform::LastToolWindowFrame(hwnd);
  bool highlighted = false;
  for (const auto& r : runs.rects) highlighted = highlighted || r.rgb == 0xC0C0FFu;
  EXPECT_TRUE(highlighted);
  wnd_.ShowLine(1, 42);  // already in view: no scroll
  EXPECT_EQ(wnd_.VerticalBar().pos, 41 - k / 2);
}

int32_t GlobalNumber(IVMDebugPlbFile* file, const std::string& name) {
  for (int32_t g = 0; g < file->GetGlobalCount(); ++g)
    if (name == file->GetGlobalName(g)) return g;
  return -1;
}

TEST_F(SourceFrame, HoveringAVariableOfTheStoppedProgramShowsItsBalloon) {
  using scriptasm::kTypeInt;
  scriptasm::Program p;
  p.Global("gCount", kTypeInt).Init(41);
  auto& main = p.Function("main", kTypeInt);
  main.Emit("CALLSYS", "system.PumpMessages").Emit("PUSH", 0).Emit("RETURN");
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  ASSERT_TRUE(vm.Load(p));
  CDebugVM view;
  ASSERT_TRUE(view.Open(&vm.vm()));
  const int32_t global = GlobalNumber(view.GetFile(), "gCount");
  ASSERT_GE(global, 0);

  testsupport::DebugFileDesc desc;
  desc.address_maps = {{0, 4}};
  desc.sources = {{"main.jaf", "int gCount;\n\x82\xA0 = gCount;\n"}};
  desc.var_source_lists = {{testsupport::MakeVarSource(
      "gCount", testsupport::DebugTypeDesc{10, 0, ""}, {0, global, -1, 1, 5, 11})}};
  debugfiletest::DebugFolder folder;
  debugfile::CDebugFile debug;
  ASSERT_TRUE(folder.Load(debug, testsupport::WriteDebugFile(desc)));
  wnd_.SetDebugFile(&debug);
  wnd_.SetVM(&view);
  ASSERT_TRUE(wnd_.AddSource(debug.GetSourceFileName(0), debug.GetSourceFileText(0)));
  ASSERT_TRUE(wnd_.Attach(nullptr, nullptr));  // Attach empties the list: load again after it
  ASSERT_EQ(wnd_.GetSourceCount(), 0);
  ASSERT_TRUE(wnd_.AddSource(debug.GetSourceFileName(0), debug.GetSourceFileText(0)));
  const HWND hwnd = wnd_.GetHandle();
  platform::SetWindowPos(hwnd, nullptr, 10, 10, 320, 5 * 17, 0);
  frameworktest::DrainQueue();

  std::string expected;
  bool stopped = false;
  vm.host().onPump = [&]() {
    if (stopped) return true;
    stopped = true;
    CTokenResult value;
    EXPECT_TRUE(EvaluateVarSource(debug.GetVarSource(0, 0), &view, value));
    expected = FormatValueText(value);
    // Over the occurrence: cells 5 .. 11 of line 1.
    const int32_t x = wnd_.UnderlineX(5) + 1;
    const int32_t y = wnd_.RowHeight() + 3;
    platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(x, y));
    EXPECT_TRUE(wnd_.Balloon().IsShown());
    EXPECT_EQ(wnd_.Balloon().GetText(), expected);
    EXPECT_EQ(wnd_.Balloon().colourIndex, 1);
    EXPECT_EQ(wnd_.Balloon().Left(), x + 20);
    frameworktest::DrainQueue();
    const platform::ToolFrame runs = platform::LastToolWindowFrame(hwnd);
    std::string all;
    for (const auto& t : runs.texts) all += t.text;
    // The frame holds the text as the tool window converts engine text.
    EXPECT_NE(all.find(platform::ToUtf8(expected)), std::string::npos) << all;
    // Away from it the balloon goes.
    platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(x, 3));
    EXPECT_FALSE(wnd_.Balloon().IsShown());
    return true;
  };
  vm.RunLoaded();
  ASSERT_TRUE(stopped);
  EXPECT_NE(expected.find("gCount = 41"), std::string::npos) << expected;
}

}  // namespace
}  // namespace xvanalysis
