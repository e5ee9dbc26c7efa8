// Where the windows send the source window: a call-stack row to its function's line (or nowhere
// for a function the debug file does not know or whose file is not a source), a breakpoint row
// to its line; the double click on a variable, which opens the viewer only for a value that
// evaluates and is not a plain one; and the folder chooser's headless answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/app/bp_wnd.h"
#include "debugger/app/browse_folder_dlg.h"
#include "debugger/app/func_stack_wnd.h"
#include "debugger/app/source_wnd.h"
#include "debugger/debug_file.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/variable_resolver.h"
#include "debugger/tests/debug_file_fixture.h"
#include "platform/menu.h"
#include "tests/support/assembler/program.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {
namespace {

// The debugger state and source file list are global, so each test starts from a reset state with
// two registered names. Their indices, 0 for main.jaf and 1 for box.jaf, are the file numbers that
// the jumps are checked against.
class Jumps : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDebuggerState();
    InitSourceFileList(2);
    SetSourceFileName(0, "main.jaf");
    SetSourceFileName(1, "box.jaf");
  }
  void TearDown() override {
    // Messages still queued by a test's windows are drained here, so none of them reaches the next
    // test.
    frameworktest::DrainQueue();
    ResetDebuggerState();
  }
};

TEST_F(Jumps, CallStackRowsJumpToTheirFunctionsLine) {
  testsupport::DebugFileDesc desc;
  desc.address_maps = {{0}, {0}};
  desc.sources = {{"main.jaf", "a\n"}, {"box.jaf", "b\n"}};
  testsupport::DebugFunctionDesc main;
  main.name = "main";
  main.file = "src\\main.jaf";
  main.line = 12;
  testsupport::DebugFunctionDesc peek;
  peek.name = "Box@Peek";
  peek.file = "src\\box.jaf";
  peek.line = 30;
  testsupport::DebugFunctionDesc lost;
  lost.name = "lost";
  lost.file = "src\\other.jaf";  // not among the sources
  lost.line = 4;
  desc.functions = {main, peek, lost};
  debugfiletest::DebugFolder folder;
  debugfile::CDebugFile debug;
  ASSERT_TRUE(folder.Load(debug, testsupport::WriteDebugFile(desc)));

  CSourceWnd source;
  CFuncStackWnd stack;
  stack.SetDebugFile(&debug);
  stack.SetSourceWindow(&source);
  ASSERT_TRUE(stack.Attach(nullptr, nullptr));
  const HWND hwnd = stack.GetHandle();
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(200, 100));
  // Expected rows, outermost call first, as pairs of script name and display name. "unknown" is
  // left out of the debug file's functions on purpose, while "lost" is described there but names a
  // file outside the source list, so the two rows fail to jump for different reasons.
  std::vector<std::pair<std::string, std::string>> rows = {
      {"main", "main"}, {"Box@Peek", "Box::Peek"}, {"unknown", "unknown"}, {"lost", "lost"}};
  const int32_t h = stack.RowHeight();
  // Gives a point two pixels below the top edge of a row. With a row height of 17, row 3 would
  // give y = 53.
  auto rowAt = [&](int32_t row) { return platform::MAKELPARAM(5, row * h + 2); };

  // The rows come from a program stopped four calls deep with the debug file's names.
  scriptasm::Program p;
  using scriptasm::kTypeInt;
  using scriptasm::kTypeVoid;
  p.Struct("Box");
  // The call chain is main, Box@Peek, unknown, lost. The innermost function calls PumpMessages,
  // which hands control to onPump below while all four frames are still on the stack.
  p.Function("lost", kTypeVoid).Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  p.Function("unknown", kTypeVoid).Emit("CALLFUNC", "lost").Emit("RETURN");
  p.Function("Box@Peek", kTypeVoid).Emit("CALLFUNC", "unknown").Emit("RETURN");
  p.Function("main", kTypeInt).Emit("CALLFUNC", "Box@Peek").Emit("PUSH", 0).Emit("RETURN");
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  ASSERT_TRUE(vm.Load(p));
  CFuncStackInfo info;
  ASSERT_TRUE(info.Bind(&vm.vm()));
  // The stack has to be read inside this callback, because the four frames are gone once the
  // program returns. The line count check keeps the first snapshot if the pump is called again.
  vm.host().onPump = [&]() {
    if (stack.GetLineCount() == 0) {
      info.Update();
      stack.SetStack(info);
    }
    return true;
  };
  // The run goes to its end here. The clicks that follow work on the rows the window kept from the
  // snapshot, with the paused flag set by hand.
  vm.RunLoaded();
  ASSERT_EQ(stack.Rows(), rows);

  DebuggerState& state = GetDebuggerState();
  // Running: a click only clears the selection.
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, rowAt(1));
  EXPECT_EQ(stack.GetSelected(), -1);
  state.paused = true;
  // Rows 0 and 1 have a known source, rows 2 and 3 have none, and row 7 lies below the last of the
  // four rows.
  struct Case {
    int32_t row;
    int32_t shownFile;  // -1: no jump
    int32_t line;       // 1-based
  } cases[] = {{0, 0, 12}, {1, 1, 30}, {2, -1, 0}, {3, -1, 0}, {7, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // 5 is not the index of either registered file, so finding it unchanged after the click proves
    // that no jump took place.
    state.shownFile = 5;
    state.shownLine = 0;
    platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, rowAt(c.row));
    // A row without a source is still selected by the click; a click below the rows clears the
    // selection to -1.
    EXPECT_EQ(stack.GetSelected(), c.row < 4 ? c.row : -1);
    if (c.shownFile >= 0) {
      EXPECT_EQ(state.shownFile, c.shownFile);
      EXPECT_EQ(state.shownLine, c.line);
      EXPECT_EQ(source.HighlightedLine(), c.line - 1);
    } else {
      EXPECT_EQ(state.shownFile, 5);
    }
    // The right click: the IDE target and a one-item menu only for a known source.
    state.ideFile = -1;
    // An overlay left open by the previous case is closed first. The old menu handle is then
    // remembered, because a right click on a row without a source must leave that handle as it
    // was.
    if (stack.PopupMenu() != nullptr) platform::SetMenuOverlayOpen(hwnd, false);
    const platform::HMENU before = stack.PopupMenu();
    platform::SendMessage(hwnd, platform::WM_RBUTTONUP, 0, rowAt(c.row));
    if (c.shownFile >= 0) {
      EXPECT_EQ(state.ideFile, c.shownFile);
      EXPECT_EQ(state.ideLine, c.line);
      ASSERT_NE(stack.PopupMenu(), nullptr);
      EXPECT_EQ(platform::GetMenuItemCount(stack.PopupMenu()), 1);
      EXPECT_TRUE(platform::IsMenuOverlayOpen(hwnd));
    } else {
      EXPECT_EQ(state.ideFile, -1);
      EXPECT_EQ(stack.PopupMenu(), before);
    }
  }
  stack.Destroy();
}

TEST_F(Jumps, ABreakPointRowShowsItsLine) {
  CSourceWnd source;
  CBPWnd list;
  list.SetSourceWindow(&source);
  ASSERT_TRUE(list.Attach(nullptr, nullptr));
  const HWND hwnd = list.GetHandle();
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(200, 100));
  list.ToggleBreakPoint(1, 6, 40);
  GetDebuggerState().paused = true;
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(5, 2));
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_EQ(GetDebuggerState().shownFile, 1);
  EXPECT_EQ(GetDebuggerState().shownLine, 7);
  list.Destroy();
}

// Looks a global up by name and returns its number in the loaded program, or -1 if there is none.
int32_t GlobalIndexOf(IVMDebugPlbFile* file, const std::string& name) {
  for (int32_t g = 0; g < file->GetGlobalCount(); ++g)
    if (name == file->GetGlobalName(g)) return g;
  return -1;
}

// The plain kinds are the condition language's own values, which only constants evaluate to; a
// script variable carries its VM type and opens the viewer.
TEST_F(Jumps, DoubleClickOpensTheViewerOnlyForAValueThatIsNotPlain) {
  using scriptasm::kTypeInt;
  using scriptasm::kTypeStruct;
  scriptasm::Program p;
  p.Struct("Box").Member("v", kTypeInt);
  p.Global("gBox", kTypeStruct, "Box");
  p.Global("gCount", kTypeInt).Init(3);
  p.Function("main", kTypeInt).Emit("CALLSYS", "system.PumpMessages").Emit("PUSH", 0).Emit("RETURN");
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  ASSERT_TRUE(vm.Load(p));
  CDebugVM view;
  ASSERT_TRUE(view.Open(&vm.vm()));
  const int32_t box = GlobalIndexOf(view.GetFile(), "gBox");
  const int32_t count = GlobalIndexOf(view.GetFile(), "gCount");
  ASSERT_GE(box, 0);
  ASSERT_GE(count, 0);

  testsupport::DebugFileDesc desc;
  desc.address_maps = {{0, 4, 8, 12}};
  desc.sources = {{"main.jaf", "gBox;\nK;\ngone;\ngCount;\n"}};
  using testsupport::DebugTypeDesc;
  using testsupport::MakeVarSource;
  desc.var_source_lists = {{MakeVarSource("gBox", DebugTypeDesc{13, 0, "Box"}, {0, box, -1, 0, 0, 4, 0}),
                            MakeVarSource("K", DebugTypeDesc{10, 0, ""}, {2, 0, -1, 1, 0, 1}),
                            MakeVarSource("gone", DebugTypeDesc{13, 0, "Box"}, {0, 1 << 20, -1, 2, 0, 4, 0}),
                            MakeVarSource("gCount", DebugTypeDesc{10, 0, ""}, {0, count, -1, 3, 0, 6})}};
  desc.var_source_lists[0][1].int_value = 5;
  debugfiletest::DebugFolder folder;
  debugfile::CDebugFile debug;
  ASSERT_TRUE(folder.Load(debug, testsupport::WriteDebugFile(desc)));

  CSourceWnd wnd;
  wnd.SetDebugFile(&debug);
  wnd.SetVM(&view);
  ASSERT_TRUE(wnd.Attach(nullptr, nullptr));
  // Attach empties the source list, so the text is added after it.
  ASSERT_TRUE(wnd.AddSource(debug.GetSourceFileName(0), debug.GetSourceFileText(0)));
  const HWND hwnd = wnd.GetHandle();
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(300, 100));
  struct Opened {
    std::vector<std::pair<int32_t, int32_t>> calls;
  } opened;
  // The opener records each page and slot through the context pointer instead of opening a viewer.
  wnd.SetVariableOpener(
      [](void* context, int32_t page, int32_t slot) {
        static_cast<Opened*>(context)->calls.emplace_back(page, slot);
        return true;
      },
      &opened);
  bool stopped = false;
  // The double clicks are sent from inside the pump, while the program is stopped and its
  // variables can be evaluated. The flag makes later pumps do nothing.
  vm.host().onPump = [&]() {
    if (stopped) return true;
    stopped = true;
    GetDebuggerState().paused = true;
    const int32_t h = wnd.RowHeight();
    auto at = [&](int32_t row) { return platform::MAKELPARAM(wnd.UnderlineX(0) + 4, row * h + 2); };
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, at(1));  // a constant: plain
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, at(2));  // fails to evaluate
    // x = 250 lies right of the short text on row 0, where there is no variable.
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, platform::MAKELPARAM(250, 2));
    EXPECT_TRUE(opened.calls.empty());
    EXPECT_EQ(wnd.ClickedRow(), 0);  // the click is stored all the same
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, at(0));  // a struct
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, at(3));  // a script int
    EXPECT_EQ(opened.calls.size(), 2u);
    // EXPECT_EQ does not end the callback, and ASSERT macros cannot be used in a lambda that
    // returns a value, so this return protects the indexing below.
    if (opened.calls.size() != 2u) return true;
    CTokenResult boxValue, countValue;
    // The expected page and slot come from evaluating the same variable sources directly: entry 0
    // is gBox and entry 3 is gCount, in the order they were clicked.
    EXPECT_TRUE(EvaluateVarSource(debug.GetVarSource(0, 0), &view, boxValue));
    EXPECT_TRUE(EvaluateVarSource(debug.GetVarSource(0, 3), &view, countValue));
    EXPECT_EQ(opened.calls[0], std::make_pair(boxValue.page, boxValue.slot));
    EXPECT_EQ(opened.calls[1], std::make_pair(countValue.page, countValue.slot));
    // While the VM runs nothing happens.
    GetDebuggerState().paused = false;
    // This repeats the click on gBox that opened the viewer before, so the paused flag is the one
    // thing that differs.
    platform::SendMessage(hwnd, platform::WM_LBUTTONDBLCLK, 0, at(0));
    EXPECT_EQ(opened.calls.size(), 2u);
    return true;
  };
  vm.RunLoaded();
  // Without this check the test would pass if the pump were never called, since the click checks
  // sit inside it.
  ASSERT_TRUE(stopped);
  wnd.Destroy();
}

TEST(BrowseFolder, HeadlessAnswersTheInitialFolder) {
  testsupport::ScopedEnv sink("PLAYHOST_NOTICE", "stderr");
  CBrowseFolderDlg dialog;
  std::string result = "unchanged";
  EXPECT_TRUE(dialog.Browse(result, nullptr, "export", "Export sources", "/home/me/src"));
  EXPECT_EQ(result, "/home/me/src");
  EXPECT_EQ(dialog.GetPath(), "/home/me/src");
  std::string none = "unchanged";
  // With an empty initial folder there is nothing to answer, so Browse returns false and leaves
  // the caller's string untouched.
  EXPECT_FALSE(dialog.Browse(none, nullptr, "export", "", ""));
  EXPECT_EQ(none, "unchanged");
}

}  // namespace
}  // namespace xvanalysis
