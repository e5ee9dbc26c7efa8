// The debugger's main window for real over a VM in its debug loop: opened the host's way, paused
// by its menu command, a breakpoint set by a click on the source window and 42011, the stop at
// that line with its title, status text and the execution row read back from the frame; the menu
// and toolbar enablement while running and paused; breakpoint conditions of both kinds set
// through 42015 stopping on the passes their rules give; font sizes and placement kept in the
// settings store across windows; the workspace trees on the window and their context menu.
#include "debugger/app/app_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/app/dialog_bp_config.h"
#include "debugger/debug_file.h"
#include "foundation/debug_output.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/tests/debug_file_fixture.h"
#include "foundation/engine_text.h"
#include "platform/codepage.h"
#include "platform/menu.h"
#include "debugger/app/tests/attached_tool.h"
#include "platform/settings_store.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {

namespace {

// Lines of "main.jaf" (0-based), each starting at the label of its number: line 0 stores the
// labels' offsets into the globals of the same names, clears n and pads itself out, so the first
// message pump of the run (after 32 instructions) comes inside it; lines 1 to 3 loop while n < 6,
// line 2 counts n up; line 4 returns.
std::string LoopProgram() {
  std::string text =
      ".global l0 int\n.global l1 int\n.global l2 int\n.global l3 int\n.global l4 int\n"
      ".global n int\n.function main void\nl0:\n";
  for (const char* label : {"l0", "l1", "l2", "l3", "l4"}) {
    text += std::string("  PUSHGLOBALPAGE\n  PUSH global:") + label + "\n  PUSH label:" + label +
            "\n  ASSIGN\n  POP\n";
  }
  text += "  PUSHGLOBALPAGE\n  PUSH global:n\n  PUSH 0\n  ASSIGN\n  POP\n";
  for (int i = 0; i < 40; ++i) text += "  PUSH 0\n  POP\n";
  text +=
      "l1:\n  PUSHGLOBALPAGE\n  PUSH global:n\n  REF\n  PUSH 6\n  LT\n  IFZ l4\n"
      "l2:\n  PUSHGLOBALPAGE\n  PUSH global:n\n  INC\n"
      "l3:\n  JUMP l1\n"
      "l4:\n  RETURN\n";
  return text;
}
constexpr int32_t kLines = 5;
const char* const kSourceLines[] = {"int n = 0;", "while (n < 6)", "  n++;", "again;",
                                    "return;"};

uint32_t Rgb(CColour c) {
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

bool IsGrayed(platform::HMENU menu, uint32_t command) {
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_STATE;
  EXPECT_TRUE(platform::GetMenuItemInfo(menu, command, false, &info)) << command;
  return (info.state & platform::MFS_GRAYED) != 0;
}

bool IsChecked(platform::HMENU menu, uint32_t command) {
  platform::MenuItemInfo info;
  info.mask = platform::MIIM_STATE;
  EXPECT_TRUE(platform::GetMenuItemInfo(menu, command, false, &info)) << command;
  return (info.state & platform::MFS_CHECKED) != 0;
}

// The settings store of the test alone, and window timers on the test clock.
class Isolated {
 public:
  Isolated() : config_("XDG_CONFIG_HOME", dir_.host()) {
    ResetDebuggerState();
    platform::SetToolWindowReadBack(true);
  }
  ~Isolated() {
    platform::SetToolWindowReadBack(false);
    frameworktest::DrainQueue();
    ResetDebuggerState();
  }
  frameworktest::TestClock clock;

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedEnv config_;
};

// The debugger over one run of the loop program, opened through its plug-in face. Each pump of
// the VM's debug loop dispatches the window messages, then tries the next step of the scenario;
// a step that answers false is tried again at the next pump.
class Session : public Isolated {
 public:
  Session() {
    {
      // One harness at a time: each captures the notices.
      brelvm::testing::VMHarness plain;
      scriptasm::Program program = scriptasm::ProgramFromText(LoopProgram());
      EXPECT_TRUE(plain.Run(program));
      for (int32_t i = 0; i < kLines; ++i)
        offsets_.push_back(uint32_t(plain.Int("l" + std::to_string(i))));
    }
    harness_ = std::make_unique<brelvm::testing::VMHarness>();
    testsupport::DebugFileDesc desc;
    std::vector<uint32_t> lines = offsets_;
    lines.push_back(offsets_.back() + 2);  // the end of the RETURN closes line 4
    lines.push_back(debugfile::CAddressMap::kNoCode);
    desc.address_maps = {lines};
    std::string text;
    for (const char* line : kSourceLines) text += std::string(line) + "\n";
    text += "\n\n";
    desc.sources = {{"main.jaf", text}};
    loaded_ = folder_.Load(debug_, testsupport::WriteDebugFile(desc));
    app_.UseMainWindow(nullptr);
  }
  ~Session() { app_.Close(); }

  bool Ready() const {
    if (!loaded_ || offsets_.size() != size_t(kLines)) return false;
    for (size_t i = 1; i < offsets_.size(); ++i)
      if (offsets_[i - 1] >= offsets_[i]) return false;
    return true;
  }

  bool Paused() { return GetDebuggerState().paused && !harness_->vm().IsRunFreely(); }
  CAppWindow& Window() { return *app_.GetMainWindow(); }
  HWND Frame() { return Window().GetHandle(); }
  void Command(uint32_t command) {
    platform::SendMessage(Frame(), platform::WM_COMMAND, WPARAM(command), 0);
  }
  void PostCommand(uint32_t command) {
    platform::PostMessage(Frame(), platform::WM_COMMAND, WPARAM(command), 0);
  }
  // A left click on a row of the source window, as the mouse gives it.
  void ClickRow(int32_t row) {
    CSourceWnd& source = Window().Source();
    const int32_t y = (row - source.VerticalBar().pos) * source.RowHeight() + 2;
    platform::SendMessage(source.GetHandle(), platform::WM_LBUTTONUP, 0,
                          platform::MAKELPARAM(20, y));
  }
  // The line of the next instruction.
  int32_t StoppedLine() {
    int32_t file = -1, line = -1;
    debug_.GetSourcePosition(&file, &line, uint32_t(app_.GetVM().GetDebug()->GetCodeOffset()));
    return file == 0 ? line : -1;
  }

  // Opens the debugger the host's way, then runs the program through the steps. False when the
  // debugger would not open.
  bool Run(std::vector<std::function<bool()>> steps) {
    harness_->host().debugMode = true;
    harness_->host().onPump = [this, steps]() mutable {
      frameworktest::DrainQueue();
      if (next_ < steps.size() && steps[next_]()) ++next_;
      return ++pumps_ < 200000;  // a runaway scenario ends the run
    };
    scriptasm::Program program = scriptasm::ProgramFromText(LoopProgram());
    if (!harness_->Load(program)) return false;
    harness_->host().answer = [this](const InterfaceID& id) -> void* {
      if (IsEqualInterfaceID(id, brelvm::IID_IVM)) return static_cast<brelvm::IVM*>(&harness_->vm());
      if (IsEqualInterfaceID(id, IID_IDebugFile)) return static_cast<IDebugFile*>(&debug_);
      return nullptr;
    };
    if (!app_.Initialize()) return false;
    app_.Open();
    if (!app_.LastOpenSucceeded()) return false;
    harness_->RunLoaded();
    stepsDone_ = next_ == steps.size();
    app_.DetachVM();
    return true;
  }
  bool AllStepsDone() const { return stepsDone_; }

  std::vector<uint32_t> offsets_;
  std::unique_ptr<brelvm::testing::VMHarness> harness_;
  debugfiletest::DebugFolder folder_;
  debugfile::CDebugFile debug_;
  bool loaded_ = false;
  CApp app_;
  size_t next_ = 0;
  int pumps_ = 0;
  bool stepsDone_ = false;
};

// ---- settings ----

std::optional<uint32_t> Stored(const char* name) {
  return platform::settings::ReadDword(platform::settings::Root::CurrentUser,
                                       CAppWindow::kSettingsKey, name);
}

void Store(const char* name, int64_t value) {
  platform::settings::WriteDword(platform::settings::Root::CurrentUser, CAppWindow::kSettingsKey,
                                 name, uint32_t(value));
}

struct Enablement {
  bool pauseGrayed;
  bool othersGrayed;  // 42004 to 42012
};

void ExpectEnablement(CAppWindow& window, const Enablement& e, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(IsGrayed(window.Menu(), 42003), e.pauseGrayed);
  EXPECT_EQ(window.IsButtonEnabled(42003), !e.pauseGrayed);
  for (uint32_t command = 42004; command <= 42012; ++command) {
    EXPECT_EQ(IsGrayed(window.Menu(), command), e.othersGrayed) << command;
    if (command != 42010) {  // not on the toolbar; the set follows the menu all the same
      EXPECT_EQ(window.IsButtonEnabled(command), !e.othersGrayed) << command;
    }
  }
  EXPECT_FALSE(IsGrayed(window.Menu(), 42013));  // never touched
}

TEST(DebuggerMainWindow, AClickAndToggleStopsAtThatLineWithTitleStatusAndTheExecutionRowInView) {
  Session s;
  ASSERT_TRUE(s.Ready());
  // Smaller than the first size of its child windows: an offscreen window's surface keeps the
  // size it was made with, so a child grown past it would be read back cut off.
  Store("WindowWidth", 640);
  Store("WindowHeight", 400);
  std::string title, status, drawnStatus;
  int32_t stopLine = -2;
  uint32_t stopOffset = 0;
  uint32_t rowPixel = 0, otherRowPixel = 0;
  std::vector<std::string> markedTexts;
  const std::string line4 = common::TextFromUtf8Cp932("行");
  bool sawFileTree = false;
  ASSERT_TRUE(s.Run({
      // Running: only Pause (and 42013) is offered; the menu's pause stops the VM.
      [&] {
        ExpectEnablement(s.Window(), {false, true}, "running");
        sawFileTree = s.Window().FileTree().GetCount() == 1 &&
                      s.Window().FileTree().GetText(1) == "main.jaf";
        s.PostCommand(CApp::kPauseCommand);
        return true;
      },
      [&] {
        if (!s.Paused()) return false;
        ExpectEnablement(s.Window(), {true, false}, "paused");
        s.ClickRow(3);
        s.Command(CAppWindow::kToggleBreakPointCommand);
        status = s.Window().StatusBar().GetText();
        // The refresh timer draws the frame again with the new status text.
        s.clock.Advance(CAppWindow::kRefreshTimerMs);
        return true;
      },
      [&] {
        for (const auto& t : platform::LastToolWindowFrame(s.Frame()).texts)
          if (t.text == "4行") drawnStatus = t.text;
        s.Command(CApp::kResumeCommand);
        return true;
      },
      [&] {
        if (!s.Paused()) return false;
        stopLine = s.StoppedLine();
        stopOffset = uint32_t(s.app_.GetVM().GetDebug()->GetCodeOffset());
        title = platform::GetWindowTextUtf8(s.Frame());
        const HWND source = s.Window().Source().GetHandle();
        platform::InvalidateRect(source);
        platform::UpdateWindow(source);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> rgba = platform::ReadToolWindowPixels(source, &width, &height);
        const CSourceWnd& view = s.Window().Source();
        auto pixel = [&](int32_t row) -> uint32_t {
          const int32_t y = (row - view.VerticalBar().pos) * view.RowHeight() + view.RowHeight() / 2;
          if (rgba.empty() || y < 0 || y >= height || width < 2) return 0xFFFFFFFF;
          const uint8_t* p = &rgba[(size_t(y) * size_t(width) + 1) * 4];
          return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        };
        rowPixel = pixel(3);

        otherRowPixel = pixel(1);
        for (const auto& t : platform::LastToolWindowFrame(source).texts)
          if (t.rgb == 0xFFFFFFu) markedTexts.push_back(t.text);
        s.Command(CApp::kDeleteAllCommand);
        s.Command(CApp::kResumeCommand);
        return true;
      },
  }));
  EXPECT_TRUE(s.AllStepsDone());
  EXPECT_TRUE(sawFileTree);
  EXPECT_EQ(status, "4" + line4);
  EXPECT_EQ(drawnStatus, "4行");
  EXPECT_EQ(stopLine, 3);
  EXPECT_EQ(stopOffset, s.offsets_[3]);
  char expected[128];
  std::snprintf(expected, sizeof expected, " [IP = 0x%08X, File = \"main.jaf\"(0), Line = 4]",
                s.offsets_[3]);
  EXPECT_EQ(title, "ﾃﾞﾊﾞｯｶﾞ - PlayHost" + std::string(expected));
  // The execution row (which also holds the breakpoint) in its colour, another row white; the
  // row's characters in the marked colour.
  EXPECT_EQ(rowPixel, Rgb(CSourceWnd::kExecutionBackground));
  EXPECT_EQ(otherRowPixel, Rgb(kWhite));
  EXPECT_EQ(markedTexts, (std::vector<std::string>{"a", "g", "a", "i", "n", ";"}));
  EXPECT_EQ(s.harness_->Int("n"), 6);  // the run went on to its end
}

TEST(DebuggerMainWindow, ConditionsOfBothKindsStopOnThePassesTheirRulesGive) {
  struct Case {
    const char* name;
    int32_t kind;
    const char* text;
    std::vector<int32_t> stops;  // n at each stop on line 2
  } cases[] = {
      {"no condition", 0, "", {0, 1, 2, 3, 4, 5}},
      {"kind 1: while true", 1, "n > 3", {4, 5}},
      {"kind 1: even passes", 1, "n % 2 == 0", {0, 2, 4}},
      {"kind 2: on each change", 2, "n / 2", {0, 2, 4}},
      {"kind 2: a constant stops once", 2, "7", {0}},
      {"kind 1: an unknown name never stops", 1, "missing > 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    ASSERT_TRUE(s.Ready());
    SetDialogRunner([&c](CDialogBPConfig& dialog) {
      dialog.kind = c.kind;
      dialog.text = c.text;
      return 1;
    });
    std::vector<int32_t> stops;
    ASSERT_TRUE(s.Run({
        [&] {
          s.PostCommand(CApp::kPauseCommand);
          return true;
        },
        [&] {
          if (!s.Paused()) return false;
          s.ClickRow(2);
          s.Command(CAppWindow::kToggleBreakPointCommand);
          s.Window().BreakPoints().SetSelected(0);
          s.Command(CApp::kConditionCommand);
          s.Command(CApp::kResumeCommand);
          return true;
        },
        // Every later stop is recorded and resumed until the run ends.
        [&] {
          if (s.Paused()) {
            EXPECT_EQ(s.StoppedLine(), 2);
            stops.push_back(s.harness_->Int("n"));
            s.Command(CApp::kResumeCommand);
          }
          return false;
        },
    }));
    SetDialogRunner(nullptr);
    EXPECT_EQ(s.Window().BreakPoints().GetBreakPoint(0).GetConditionKind(), c.kind);
    EXPECT_EQ(stops, c.stops);
  }
}

class Standalone : public Isolated {
 public:
  Standalone() : window_(&vm_) {}
  ~Standalone() { window_.Destroy(); }
  bool Open(IApp* target = nullptr) {
    if (!window_.CreateAndFill(target)) return false;
    frameworktest::DrainQueue();
    return true;
  }
  CDebugVM vm_;
  CAppWindow window_;
};

// Made without the application, the window shows its own title, code page 932.
TEST(DebuggerMainWindow, TheFirstTitleIsTheDebuggersOwnText) {
  Standalone s;
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(platform::GetWindowTextUtf8(s.window_.GetHandle()), "ﾃﾞﾊﾞｯｶﾞ - PlayHost");
}

TEST(DebuggerMainWindow, FontSizesAreStoredClampedAndMarked) {
  struct Case {
    const char* name;
    std::optional<int64_t> stored;
    int32_t applied;
    uint32_t marked;  // 0: the first mark stays on 42018
  } cases[] = {
      {"nothing stored", std::nullopt, 16, 42018},
      {"small", 12, 12, 42019},
      {"large", 20, 20, 42017},
      {"another size is applied, the mark stays", 14, 14, 42018},
      {"zero", 0, 8, 42018},
      {"one", 1, 8, 42018},
      {"negative", -3, 8, 42018},
      {"huge", 1000, 64, 42018},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Standalone w;
    if (c.stored) Store("FontSize", *c.stored);
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.window_.FontSize(), c.applied);
    EXPECT_EQ(w.window_.Source().FontSize(), c.applied);
    EXPECT_EQ(w.window_.BreakPoints().FontSize(), c.applied);
    EXPECT_GT(w.window_.Source().CellWidth(), 0);
    for (uint32_t item : {42017u, 42018u, 42019u})
      EXPECT_EQ(IsChecked(w.window_.Menu(), item), item == c.marked) << item;
  }
  // The menu's sizes are stored and come back in the next window.
  Standalone w;
  ASSERT_TRUE(w.Open());
  platform::SendMessage(w.window_.GetHandle(), platform::WM_COMMAND, 42019, 0);
  EXPECT_EQ(w.window_.FontSize(), 16);  // no command target: the command goes nowhere
  ASSERT_TRUE(w.window_.OnWindowCommand(42019));
  EXPECT_EQ(Stored("FontSize"), 12u);
  EXPECT_TRUE(IsChecked(w.window_.Menu(), 42019));
  EXPECT_FALSE(IsChecked(w.window_.Menu(), 42018));
  w.window_.Destroy();
  ASSERT_TRUE(w.Open());
  EXPECT_EQ(w.window_.FontSize(), 12);
  EXPECT_TRUE(IsChecked(w.window_.Menu(), 42019));
}

TEST(DebuggerMainWindow, ThePlacementIsStoredAtCloseAndFittedOntoTheScreen) {
  Standalone w;
  ASSERT_TRUE(w.Open());
  platform::RECT rect;
  ASSERT_TRUE(platform::GetWindowRect(w.window_.GetHandle(), &rect));
  EXPECT_EQ(rect.right - rect.left, 800);
  EXPECT_EQ(rect.bottom - rect.top, 600);
  platform::SetWindowPos(w.window_.GetHandle(), nullptr, 30, 40, 700, 500, 0);
  frameworktest::DrainQueue();
  w.window_.Destroy();
  EXPECT_EQ(Stored("WindowX"), 30u);
  EXPECT_EQ(Stored("WindowY"), 40u);
  EXPECT_EQ(Stored("WindowWidth"), 700u);
  EXPECT_EQ(Stored("WindowHeight"), 500u);
  ASSERT_TRUE(w.Open());
  ASSERT_TRUE(platform::GetWindowRect(w.window_.GetHandle(), &rect));
  EXPECT_EQ(rect, (platform::RECT{30, 40, 730, 540}));
  w.window_.Destroy();

  // Edited by hand: off the screen and larger than it.
  const int32_t screenWidth = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const int32_t screenHeight = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  ASSERT_GT(screenWidth, 0);
  Store("WindowX", -5000);
  Store("WindowY", 90000);
  Store("WindowWidth", 100000);
  Store("WindowHeight", 300);
  ASSERT_TRUE(w.Open());
  ASSERT_TRUE(platform::GetWindowRect(w.window_.GetHandle(), &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right - rect.left, screenWidth);
  EXPECT_EQ(rect.bottom - rect.top, 300);
  EXPECT_EQ(rect.bottom, screenHeight);
}

TEST(DebuggerMainWindow, FitPlacementKeepsTheWindowOnTheScreen) {
  using P = CAppWindow::Placement;
  constexpr int32_t D = platform::CW_USEDEFAULT;
  struct Case {
    const char* name;
    P stored, fitted;
  } cases[] = {
      {"inside stays", {10, 20, 300, 200}, {10, 20, 300, 200}},
      {"the system's position stays", {D, D, 800, 600}, {D, D, 800, 600}},
      {"left of the screen", {-50, 20, 300, 200}, {0, 20, 300, 200}},
      {"past the right edge", {900, 700, 300, 200}, {724, 568, 300, 200}},
      {"wider than the screen", {5, 5, 5000, 200}, {0, 5, 1024, 200}},
      {"no size", {5, 5, 0, -7}, {5, 5, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const P got = CAppWindow::FitPlacement(c.stored, 1024, 768);
    EXPECT_EQ(got.x, c.fitted.x);
    EXPECT_EQ(got.y, c.fitted.y);
    EXPECT_EQ(got.width, c.fitted.width);
    EXPECT_EQ(got.height, c.fitted.height);
  }
}

// ---- the workspace ----

// Three sources (one at the top, two in folders), two functions (one a member, not listed) and
// a struct with a constructor, a destructor and a method.
testsupport::DebugFileDesc WorkSpaceFile() {
  testsupport::DebugFileDesc desc;
  desc.sources = {{"main.jaf", "int a;\n"}, {"sys\\box.jaf", "b\n"}, {"sys\\deep\\c.jaf", "c\n"}};
  desc.address_maps = {{0}, {4}, {8}};
  testsupport::DebugFunctionDesc open;
  open.name = "Open";
  open.file = "game\\sys\\box.jaf";
  open.line = 1;
  testsupport::DebugFunctionDesc member = open;
  member.name = "Box@Open";
  testsupport::DebugFunctionDesc start;
  start.name = "Main";
  start.file = "game\\main.jaf";
  start.line = 1;
  desc.functions = {open, member, start};
  testsupport::DebugStructDesc box;
  box.name = "Box";
  box.file = "game\\sys\\box.jaf";
  box.line = 1;
  for (const char* name : {"Open", "~Box", "Box"}) {
    testsupport::DebugFunctionDesc f;
    f.name = name;
    f.file = box.file;
    f.line = 1;
    box.functions.push_back(f);
  }
  desc.structs = {box};
  return desc;
}

std::vector<std::string> Rows(const CWorkSpaceTreeView& tree) {
  std::vector<std::string> rows;
  for (const auto& [item, depth] : tree.Walk())
    rows.push_back(std::string(size_t(depth) * 2, ' ') + tree.GetText(item));
  return rows;
}

TreeItem FindRow(const CWorkSpaceTreeView& tree, const std::string& text) {
  for (const auto& [item, depth] : tree.Walk())
    if (tree.GetText(item) == text) return item;
  return 0;
}

void ClickItem(CWorkSpaceTreeView& tree, TreeItem item, uint32_t message, int32_t dx = 4) {
  const CPaneRect r = tree.ItemRect(item);
  platform::SendMessage(tree.GetHandle(), message, 0, platform::MAKELPARAM(r.x + dx, r.y + 4));
}

// A window with the workspace file, its commands going to a debugger object.
class WorkSpaceWindow : public Standalone {
 public:
  WorkSpaceWindow() {
    loaded = folder.Load(debug, testsupport::WriteDebugFile(WorkSpaceFile()));
    window_.SetDebugFile(&debug);
    app.SetDebugFile(&debug);
    app.SetView(&window_);
  }
  ~WorkSpaceWindow() { app.SetView(nullptr); }
  debugfiletest::DebugFolder folder;
  debugfile::CDebugFile debug;
  bool loaded = false;
  CApp app;
};

TEST(DebuggerMainWindow, TheWorkspaceTreesTheirMenusAndTheSourceTheyShow) {
  WorkSpaceWindow w;
  ASSERT_TRUE(w.loaded);
  ASSERT_TRUE(w.Open(&w.app));
  CWorkSpaceTreeView& files = w.window_.FileTree();
  EXPECT_EQ(Rows(files), (std::vector<std::string>{"main.jaf", "sys", "  box.jaf", "  deep",
                                                   "    c.jaf"}));
  EXPECT_EQ(Rows(w.window_.FunctionTree()),
            (std::vector<std::string>{"sys", "  Open()", "Main()"}));
  EXPECT_EQ(Rows(w.window_.MethodTree()),
            (std::vector<std::string>{"sys", "  Box", "    Box()", "    ~Box()", "    Open()"}));

  // A right click below the rows shows nothing.
  platform::SendMessage(files.GetHandle(), platform::WM_RBUTTONUP, 0, platform::MAKELPARAM(30, 300));
  EXPECT_EQ(w.window_.TreePopup(), nullptr);
  // The folder's mark opens it; a right click on the file shows both commands.
  const TreeItem sys = FindRow(files, "sys");
  const TreeItem box = FindRow(files, "box.jaf");
  EXPECT_EQ(files.ItemRect(box).height, 0);  // folded away
  // The mark lies in the indent left of the item's image: a click on the image only selects.
  const int32_t imageSpace = files.Tree().Items().imageSpace;
  EXPECT_GT(imageSpace, 0);
  ClickItem(files, sys, platform::WM_LBUTTONDOWN, -imageSpace + 6);
  EXPECT_FALSE(files.IsExpanded(sys));
  EXPECT_EQ(files.GetSelected(), sys);
  ClickItem(files, sys, platform::WM_LBUTTONDOWN, -imageSpace - CTreeItems::kIndent + 6);
  ASSERT_TRUE(files.IsExpanded(sys));
  ClickItem(files, box, platform::WM_RBUTTONUP);
  ASSERT_NE(w.window_.TreePopup(), nullptr);
  EXPECT_EQ(platform::GetMenuItemCount(w.window_.TreePopup()), 3);
  EXPECT_EQ(files.GetSelected(), box);
  EXPECT_EQ(GetDebuggerState().ideFile, 1);
  EXPECT_EQ(GetDebuggerState().ideLine, 1);
  // 42020 through the menu hides the file: its item is dimmed; again shows it.
  ASSERT_TRUE(platform::ChooseMenuCommand(w.window_.GetHandle(), CWorkSpace::kToggleShownCommand));
  frameworktest::DrainQueue();
  EXPECT_TRUE(files.IsCut(box));
  EXPECT_FALSE(IsSourceShown(1));
  ClickItem(files, FindRow(files, "main.jaf"), platform::WM_LBUTTONDOWN);  // box.jaf unselected
  frameworktest::DrainQueue();
  bool dimmed = false;
  for (const auto& t : platform::LastToolWindowFrame(files.GetHandle()).texts)
    dimmed = dimmed || (t.text == "box.jaf" && t.rgb == 0x808080u);
  EXPECT_TRUE(dimmed);
  w.window_.OnWindowCommand(CWorkSpace::kToggleShownCommand);
  EXPECT_FALSE(files.IsCut(box));

  // On a function the menu has the tool command only.
  CWorkSpaceTreeView& functions = w.window_.FunctionTree();
  functions.Expand(FindRow(functions, "sys"), true);
  ClickItem(functions, FindRow(functions, "Open()"), platform::WM_RBUTTONUP);
  ASSERT_NE(w.window_.TreePopup(), nullptr);
  EXPECT_EQ(platform::GetMenuItemCount(w.window_.TreePopup()), 1);

  // Choosing a file while the script runs leaves the source window; while it is stopped the
  // choice is shown.
  files.Expand(FindRow(files, "deep"), true);
  const TreeItem c = FindRow(files, "c.jaf");
  GetDebuggerState().paused = false;
  ClickItem(files, c, platform::WM_LBUTTONDOWN);
  EXPECT_EQ(files.GetSelected(), c);
  EXPECT_EQ(GetDebuggerState().shownFile, 0);
  ClickItem(files, FindRow(files, "main.jaf"), platform::WM_LBUTTONDOWN);
  GetDebuggerState().paused = true;
  ClickItem(files, c, platform::WM_LBUTTONDOWN);
  EXPECT_EQ(GetDebuggerState().shownFile, 2);
  // A double click on a function shows its file at its line.
  ClickItem(functions, FindRow(functions, "Main()"), platform::WM_LBUTTONDOWN);
  ClickItem(functions, FindRow(functions, "Main()"), platform::WM_LBUTTONDBLCLK);
  EXPECT_EQ(GetDebuggerState().shownFile, 0);
  EXPECT_EQ(GetDebuggerState().shownLine, 1);
}

// The frame read back: each toolbar button's picture at its place (the disabled ones greyed),
// the raised frame and the tooltip of the button under the mouse, the status text in code page
// 932, and the trees' item images from the frame's image list.
TEST(DebuggerMainWindow, TheFrameDrawsTheToolbarPicturesTheStatusBarAndTheTreeImages) {
  Store("WindowWidth", 640);
  Store("WindowHeight", 400);
  WorkSpaceWindow w;
  ASSERT_TRUE(w.loaded);
  ASSERT_TRUE(w.Open(&w.app));
  CAppWindow& window = w.window_;
  const HWND frame = window.GetHandle();
  // Running: only Pause is offered.
  window.SetBreakState(false);
  auto redraw = [&](HWND hwnd) {
    platform::InvalidateRect(hwnd);
    platform::UpdateWindow(hwnd);
    return platform::LastToolWindowFrame(hwnd);
  };
  platform::ToolFrame drawn = redraw(frame);
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba = platform::ReadToolWindowPixels(frame, &width, &height);
  ASSERT_GT(width, 300);
  auto pixel = [&](int32_t x, int32_t y) -> uint32_t {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  const std::vector<CIconImage>& bitmap = ToolBarBitmap(CToolBarWnd::kBitmapResource);
  const CToolBarModel& model = window.ToolBar().Model();
  int32_t buttons = 0;
  for (size_t i = 0; i < model.Buttons().size(); ++i) {
    const CToolBarButton& button = model.Buttons()[i];
    if (button.separator) continue;
    ++buttons;
    SCOPED_TRACE(button.command);
    const bool enabled = button.command == 42003;
    ASSERT_LT(size_t(button.image), bitmap.size());
    const CIconImage& image = bitmap[size_t(button.image)];
    const std::string name = enabled ? image.name : image.name + " (disabled)";
    const int32_t x = model.ImageLeft(i), y = CToolBarModel::kImageTop;
    bool placed = false;
    for (const auto& run : drawn.images)
      placed |= run.name == name && run.rect.left == x && run.rect.top == y &&
                run.rect.right - run.rect.left == image.width;
    EXPECT_TRUE(placed) << name;
    // Every opaque pixel of the picture as it stands, or grey when the button is disabled.
    int32_t wrong = 0, opaque = 0;
    for (int32_t py = 0; py < image.height; ++py) {
      for (int32_t px = 0; px < image.width; ++px) {
        if (!image.IsOpaque(px, py)) continue;
        ++opaque;
        const uint32_t want = enabled ? image.At(px, py) & 0xFFFFFFu : 0x808080u;
        if (pixel(x + px, y + py) != want) ++wrong;
      }
    }
    EXPECT_GT(opaque, 10);
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(buttons, 9);
  // Paused: Pause greyed, Resume in colour.
  window.SetBreakState(true);
  drawn = redraw(frame);
  auto imageAt = [&](const platform::ToolFrame& f, int32_t x) {
    for (const auto& run : f.images)
      if (run.rect.left == x && run.rect.top == CToolBarModel::kImageTop) return run.name;
    return std::string();
  };
  EXPECT_EQ(imageAt(drawn, model.ImageLeft(1)), bitmap[0].name + " (disabled)");
  EXPECT_EQ(imageAt(drawn, model.ImageLeft(2)), bitmap[1].name);

  // The mouse over Resume: its raised frame (a white top edge) and its tooltip; a greyed button
  // gets no frame; off the buttons nothing.
  auto texts = [](const platform::ToolFrame& f) {
    std::vector<std::string> all;
    for (const auto& t : f.texts) all.push_back(t.text);
    return all;
  };
  auto has = [&](const platform::ToolFrame& f, const std::string& text) {
    const auto all = texts(f);
    return std::find(all.begin(), all.end(), text) != all.end();
  };
  const int32_t resumeLeft = model.ButtonLeft(2);
  platform::SendMessage(frame, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(resumeLeft + 5, 8));
  EXPECT_EQ(window.HotButton(), 2);
  drawn = redraw(frame);
  rgba = platform::ReadToolWindowPixels(frame, &width, &height);
  EXPECT_TRUE(has(drawn, "再開"));
  EXPECT_EQ(pixel(resumeLeft + 2, 0), Rgb(kWhite));
  platform::SendMessage(frame, platform::WM_MOUSEMOVE, 0,
                        platform::MAKELPARAM(model.ButtonLeft(1) + 5, 8));
  drawn = redraw(frame);
  rgba = platform::ReadToolWindowPixels(frame, &width, &height);
  EXPECT_TRUE(has(drawn, "一時停止"));
  EXPECT_FALSE(has(drawn, "再開"));
  EXPECT_EQ(pixel(model.ButtonLeft(1) + 2, 0), Rgb(kButtonFace));
  platform::SendMessage(frame, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(600, 8));
  EXPECT_EQ(window.HotButton(), -1);
  drawn = redraw(frame);
  EXPECT_FALSE(has(drawn, "一時停止"));

  // The status text is code page 932, drawn on the bar at the bottom.
  window.StatusBar().SetText(common::TextFromUtf8Cp932("12行 ｽﾃｯﾌﾟ"));
  drawn = redraw(frame);
  bool status = false;
  for (const auto& t : drawn.texts)
    status |= t.text == "12行 ｽﾃｯﾌﾟ" && t.rect.top >= height - CAppWindow::kStatusBarHeight;
  EXPECT_TRUE(status) << ::testing::PrintToString(texts(drawn));

  // The title and the tab captions are code page 932 texts, drawn as such.
  EXPECT_EQ(platform::GetWindowTextUtf8(frame).rfind("ﾃﾞﾊﾞｯｶﾞ - PlayHost [IP = ", 0), 0u)
      << platform::GetWindowTextUtf8(frame);
  std::vector<std::string> captions;
  for (const auto& t : redraw(window.Tabs().GetHandle()).texts) captions.push_back(t.text);
  EXPECT_EQ(captions, (std::vector<std::string>{"ﾌｧｲﾙ", "関数", "ﾒｿｯﾄﾞ", "関数ｽﾀｯｸ"}));

  // The trees draw their items' images from the frame's list of icons 201 to 211.
  ASSERT_EQ(window.ImageList().Images().size(), 11u);
  CWorkSpaceTreeView& files = window.FileTree();
  files.Expand(FindRow(files, "sys"), true);
  const platform::ToolFrame tree = redraw(files.GetHandle());
  std::vector<std::string> names;
  for (const auto& run : tree.images) names.push_back(run.name);
  ASSERT_NE(IconResource(206), nullptr);
  ASSERT_NE(IconResource(207), nullptr);
  EXPECT_EQ(std::count(names.begin(), names.end(), IconResource(206)->name), 2) << "folders";
  EXPECT_EQ(std::count(names.begin(), names.end(), IconResource(207)->name), 2) << "files";
}

}  // namespace

// The tool receives the file and line that the workspace's context menu chose. Run beside the
// other cases of the tool's one block name, never at the same time.
void WorkSpaceMenuOpensTheFileInTheTool() {
  const uint64_t handle = 0x6400000000ull + uint64_t(getpid());
  AttachedTool ide(handle);
  ASSERT_TRUE(ide.Listening());
  {
    WorkSpaceWindow w;
    w.app.SetIDEWindow(&ide);
    EXPECT_TRUE(w.loaded);
    EXPECT_TRUE(w.Open(&w.app));
    CWorkSpaceTreeView& files = w.window_.FileTree();
    files.Expand(FindRow(files, "sys"), true);
    ClickItem(files, FindRow(files, "box.jaf"), platform::WM_RBUTTONUP);
    EXPECT_TRUE(platform::ChooseMenuCommand(w.window_.GetHandle(), CWorkSpace::kOpenFileCommand));
    frameworktest::DrainQueue();
    w.app.SetIDEWindow(nullptr);
  }
  ide.Join();
  EXPECT_TRUE(ide.served);
  EXPECT_EQ(ide.message.message, CApp::kOpenSourceMessage);
  EXPECT_EQ(ide.message.wparam, 1u);
  EXPECT_EQ(ide.received, "sys\\box.jaf");
}

}  // namespace xvanalysis
