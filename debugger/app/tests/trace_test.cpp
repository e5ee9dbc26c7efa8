// The trace state machine over a real VM in its debug loop: a program whose lines are known
// addresses, run to a breakpoint and walked with the step commands. Each command is given while
// the VM's paused loop pumps messages, as the debugger window's commands arrive.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debugger/app/app.h"
#include "debugger/app/bp_wnd.h"
#include "debugger/debug_file.h"
#include "debugger/debugger_state.h"
#include "debugger/tests/debug_file_fixture.h"
#include "foundation/engine_text.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {
namespace {

// Lines of "main.jaf" (0-based), each starting at a label whose offset the program stores in the
// global of the same name: 0 m0 .. 4 m4 in main, 5 f0 .. 7 f2 in f. The labels' stores sit in line
// 0 and line 5, so a first run gives every offset.
const char* const kProgram = R"(
.global m0 int
.global m1 int
.global m2 int
.global m3 int
.global m4 int
.global f0 int
.global f1 int
.global f2 int
.global n int
.function main void
m0:
  PUSHGLOBALPAGE
  PUSH global:m0
  PUSH label:m0
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:m1
  PUSH label:m1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:m2
  PUSH label:m2
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:m3
  PUSH label:m3
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:m4
  PUSH label:m4
  ASSIGN
  POP
m1:
  PUSHGLOBALPAGE
  PUSH global:n
  PUSH 1
  ASSIGN
  POP
m2:
  CALLFUNC f
m3:
  PUSHGLOBALPAGE
  PUSH global:n
  INC
m4:
  RETURN
.function f void
f0:
  PUSHGLOBALPAGE
  PUSH global:f0
  PUSH label:f0
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:f1
  PUSH label:f1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:f2
  PUSH label:f2
  ASSIGN
  POP
f1:
  PUSHGLOBALPAGE
  PUSH global:n
  INC
f2:
  RETURN
)";

const char* const kLabels[] = {"m0", "m1", "m2", "m3", "m4", "f0", "f1", "f2"};
constexpr int32_t kLineCount = 8;

// The label offsets of one plain run.
std::vector<uint32_t> LabelOffsets() {
  brelvm::testing::VMHarness harness;
  scriptasm::Program program = scriptasm::ProgramFromText(kProgram);
  EXPECT_TRUE(harness.Run(program));
  std::vector<uint32_t> offsets;
  for (const char* label : kLabels) offsets.push_back(uint32_t(harness.Int(label)));
  return offsets;
}

class RecordingView : public IAppView {
 public:
  void SetDebugFile(IDebugFile* file) override { debugFile = file; }
  bool IsCreated() override { return created; }
  void Activate() override { ++activations; }
  bool CreateAndFill(IApp* app) override {
    target = app;
    created = createResult;
    return createResult;
  }
  void Destroy() override { created = false; }
  void SetBreakState(bool paused) override { breakStates.push_back(paused); }
  void ShowExecutionPoint(const CFuncStackInfo&, bool) override { ++shown; }
  HWND GetWindow() override { return nullptr; }
  CBPWnd* GetBreakPoints() override { return &points; }
  bool OnWindowCommand(uint32_t command) override {
    windowCommands.push_back(command);
    return true;
  }

  CBPWnd points;
  IDebugFile* debugFile = nullptr;
  IApp* target = nullptr;
  bool created = false;
  bool createResult = true;
  int activations = 0;
  std::vector<bool> breakStates;
  std::vector<uint32_t> windowCommands;
  int shown = 0;
};

// Where the VM was paused: the line of the next instruction (-1 unmapped), its offset and depth.
struct StopAt {
  int32_t line;
  uint32_t offset;
  int32_t depth;
};

// One debugger session over one run of the program.
class Walk {
 public:
  // `name`: the source's name, engine text.
  explicit Walk(const std::string& name = "main.jaf") : offsets_(LabelOffsets()) {
    harness_ = std::make_unique<brelvm::testing::VMHarness>();
    ResetDebuggerState();
    InitSourceFileList(1);
    SetSourceFileName(0, name);
    testsupport::DebugFileDesc desc;
    std::vector<uint32_t> lines = offsets_;
    lines.push_back(offsets_.back() + 2);  // the end of f's RETURN closes line 7
    lines.push_back(debugfile::CAddressMap::kNoCode);
    desc.address_maps = {lines};
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += "line\n";
    desc.sources = {{name, text}};
    loaded_ = folder_.Load(debug_, testsupport::WriteDebugFile(desc));
    app_.SetDebugFile(&debug_);
    app_.SetView(&view_);
  }
  ~Walk() { ResetDebuggerState(); }

  // The labels are in ascending order and the debug file loaded.
  bool Ready() const {
    if (!loaded_ || offsets_.size() != size_t(kLineCount)) return false;
    for (size_t i = 1; i < offsets_.size(); ++i)
      if (offsets_[i - 1] >= offsets_[i]) return false;
    return true;
  }
  uint32_t Offset(int32_t line) const { return offsets_[size_t(line)]; }
  void BreakAt(int32_t line) { view_.points.ToggleBreakPoint(0, line, Offset(line)); }

  // Runs the program; at each pause the stop is recorded and the next command given, 42004 once
  // the list is used up. False when the program did not load or the VM would not attach.
  bool Run(std::vector<uint32_t> commands) {
    harness_->host().debugMode = true;
    harness_->host().onPump = [this, commands]() mutable {
      brelvm::CPellixVM& vm = harness_->vm();
      if (!GetDebuggerState().paused || vm.IsRunFreely()) return true;
      if (idlePumps_ > 0) {  // the paused loop goes round without a command
        --idlePumps_;
        return true;
      }
      int32_t file = -1, line = -1;
      const uint32_t offset = uint32_t(app_.GetVM().GetDebug()->GetCodeOffset());
      debug_.GetSourcePosition(&file, &line, offset);
      stops_.push_back({line, offset, app_.GetVM().GetCallDepth()});
      titles_.push_back(app_.GetTitle());
      if (onStop_) onStop_(stops_.size() - 1);
      uint32_t next = CApp::kResumeCommand;
      if (!commands.empty()) {
        next = commands.front();
        commands.erase(commands.begin());
      }
      app_.OnCommand(nullptr, next, 0);
      return stops_.size() < 20;  // a runaway walk ends the run
    };
    scriptasm::Program program = scriptasm::ProgramFromText(kProgram);
    if (!harness_->Load(program)) return false;
    if (beforeRun_) {
      if (!beforeRun_()) return false;
    } else if (!app_.AttachVM(&harness_->vm())) {
      return false;
    }
    harness_->RunLoaded();
    app_.DetachVM();
    return true;
  }

  // The main system answers the VM, and the debugger is set up the host's way before the run:
  // Initialize and Open, each of which must succeed.
  void ThroughThePlugin() {
    beforeRun_ = [this]() {
      // Answered once the program is loaded: the VM compares the program with the host's debug
      // file as it loads.
      harness_->host().answer = [this](const InterfaceID& id) -> void* {
        if (IsEqualInterfaceID(id, brelvm::IID_IVM)) return static_cast<brelvm::IVM*>(&harness_->vm());
        if (IsEqualInterfaceID(id, IID_IDebugFile)) return static_cast<IDebugFile*>(&debug_);
        return nullptr;
      };
      if (!app_.Initialize()) return false;
      app_.Open();
      return app_.LastOpenSucceeded();
    };
  }
  std::function<bool()> beforeRun_;
  // Called at each pause with its number before the pause's command.
  std::function<void(size_t)> onStop_;
  int idlePumps_ = 0;

  std::vector<int32_t> StopLines() const {
    std::vector<int32_t> lines;
    for (const StopAt& stop : stops_) lines.push_back(stop.line);
    return lines;
  }

  std::vector<uint32_t> offsets_;
  std::unique_ptr<brelvm::testing::VMHarness> harness_;
  debugfiletest::DebugFolder folder_;
  debugfile::CDebugFile debug_;
  bool loaded_ = false;
  RecordingView view_;
  CApp app_;
  std::vector<StopAt> stops_;
  std::vector<std::string> titles_;
};

TEST(Trace, BreakpointStopsAtItsLineAndTheTitleNamesIt) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.BreakAt(1);
  ASSERT_TRUE(w.Run({}));
  ASSERT_EQ(w.StopLines(), std::vector<int32_t>({1}));
  EXPECT_EQ(w.stops_[0].offset, w.Offset(1));
  char expected[128];
  std::snprintf(expected, sizeof expected, " [IP = 0x%08X, File = \"main.jaf\"(0), Line = 2]",
                w.Offset(1));
  EXPECT_EQ(w.titles_[0], "ﾃﾞﾊﾞｯｶﾞ - PlayHost" + std::string(expected));
  EXPECT_EQ(GetDebuggerState().execFile, 0);
  EXPECT_EQ(GetDebuggerState().execLine, 1);
  // Stopped, then resumed by 42004.
  EXPECT_EQ(w.view_.breakStates, std::vector<bool>({true, false}));
  EXPECT_EQ(w.app_.GetStepMode(), CApp::kStepRun);
  EXPECT_EQ(w.harness_->Int("n"), 3);  // the run went on to the end
}

// The title's prefix is code page 932, a source name the engine's 936 (here one with characters
// 932 lacks): each piece shows as its own text in the one UTF-8 title.
TEST(Trace, TheTitleShowsThePrefixAndASourceNameOfTheEngineCodePage) {
  Walk w("\xBD\xC5\xB1\xBE.jaf");  // "脚本.jaf" in code page 936
  ASSERT_TRUE(w.Ready());
  w.BreakAt(1);
  ASSERT_TRUE(w.Run({}));
  ASSERT_EQ(w.StopLines(), std::vector<int32_t>({1}));
  char expected[128];
  std::snprintf(expected, sizeof expected, " [IP = 0x%08X, File = \"脚本.jaf\"(0), Line = 2]",
                w.Offset(1));
  EXPECT_EQ(w.titles_[0], "ﾃﾞﾊﾞｯｶﾞ - PlayHost" + std::string(expected));
}

TEST(Trace, BreakpointHitLeavesRunModeSoResumeRunsToTheNextOne) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.BreakAt(1);
  w.BreakAt(6);
  w.BreakAt(3);
  ASSERT_TRUE(w.Run({CApp::kResumeCommand, CApp::kResumeCommand}));
  EXPECT_EQ(w.StopLines(), std::vector<int32_t>({1, 6, 3}));
}

TEST(Trace, DisabledOrDeletedBreakpointsStopNothing) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.BreakAt(1);
  w.BreakAt(3);
  w.view_.points.SetSelected(1);
  ASSERT_TRUE(w.view_.points.ToggleSelectedEnabled());
  ASSERT_TRUE(w.Run({CApp::kDeleteAllCommand}));
  // Line 3's breakpoint is disabled; after 42012 at line 1 nothing is left, so the stop at line 1
  // took 42012 and the VM is still paused: the next pump resumes it.
  EXPECT_EQ(w.StopLines(), std::vector<int32_t>({1, 1}));
  EXPECT_EQ(w.view_.points.GetCount(), 0);
}

// Breakpoints set and removed at a pause count from the next instruction on, also when a step
// ran in between.
TEST(Trace, BreakpointsChangedAtAPauseApplyToTheRestOfTheRun) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.BreakAt(1);
  w.BreakAt(3);
  w.onStop_ = [&w](size_t stop) {
    if (stop == 0) {
      w.BreakAt(1);  // removed
      w.BreakAt(3);  // removed
      w.BreakAt(6);
    } else if (stop == 2) {
      w.BreakAt(4);
    }
  };
  // 1 (breakpoint), 2 (a line step), 6 in f (set at the first pause; 3 is gone), 4 (set at 6).
  ASSERT_TRUE(w.Run({CApp::kStepLineCommand, CApp::kResumeCommand, CApp::kResumeCommand}));
  EXPECT_EQ(w.StopLines(), std::vector<int32_t>({1, 2, 6, 4}));
}

struct StepCase {
  const char* name;
  int32_t breakLine;
  std::vector<uint32_t> commands;
  std::vector<int32_t> stops;  // lines of the pauses, the breakpoint's first
};

TEST(Trace, StepCommandsStopWhereTheirRulesSay) {
  const StepCase cases[] = {
      {"a line step walks the lines into a call", 1, {CApp::kStepLineCommand, CApp::kStepLineCommand},
       {1, 2, 5}},
      {"a line step enters a call at its first line", 2, {CApp::kStepLineCommand}, {2, 5}},
      {"a line step out of a call stops at the caller's next line", 7, {CApp::kStepLineCommand},
       {7, 3}},
      {"mode 2 steps as mode 1", 2, {CApp::kStepLineSkipSystemCommand}, {2, 5}},
      {"to the function's end stops in the caller", 6, {CApp::kStepToReturnCommand}, {6, 3}},
      {"to the next line runs over a call", 2, {CApp::kStepNextLineCommand}, {2, 3}},
      {"to the next line within a function", 6, {CApp::kStepNextLineCommand}, {6, 7}},
      {"to the next line at a return stops in the caller at once", 7,
       {CApp::kStepNextLineCommand}, {7, 3}},
      {"mode 5 steps as mode 4", 2, {CApp::kStepNextLineSkipSystemCommand}, {2, 3}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Walk w;
    ASSERT_TRUE(w.Ready());
    w.BreakAt(c.breakLine);
    ASSERT_TRUE(w.Run(c.commands));
    EXPECT_EQ(w.StopLines(), c.stops);
    EXPECT_EQ(w.app_.GetStepMode(), CApp::kStepRun);
  }
}

}  // namespace
}  // namespace xvanalysis

namespace xvanalysis {
namespace {

TEST(Trace, OneInstructionStepRefreshesBeforeItRunsAndKeepsTheMode) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.BreakAt(1);
  ASSERT_TRUE(w.Run({CApp::kStepInstructionCommand}));
  ASSERT_EQ(w.StopLines(), std::vector<int32_t>({1, 1}));
  EXPECT_GT(w.stops_[1].offset, w.Offset(1));
  EXPECT_LT(w.stops_[1].offset, w.Offset(2));
  // The title of the second pause is the one 42005 built: the address before the step.
  char before[32];
  std::snprintf(before, sizeof before, "IP = 0x%08X,", w.Offset(1));
  EXPECT_NE(w.titles_[1].find(before), std::string::npos) << w.titles_[1];
  // 42005 changed neither the pause state nor the mode: one stop, one resume.
  EXPECT_EQ(w.view_.breakStates, std::vector<bool>({true, false}));
}

TEST(Trace, AnUnmappedAddressNamesNoFileAndLeavesTheExecutionPoint) {
  ResetDebuggerState();
  InitSourceFileList(1);
  SetSourceFileName(0, "main.jaf");
  GetDebuggerState().execFile = 0;
  GetDebuggerState().execLine = 4;
  RecordingView view;
  CApp app;  // no VM: the address is -1
  app.SetView(&view);
  app.UpdateView(nullptr, true);
  EXPECT_EQ(app.GetTitle(), "ﾃﾞﾊﾞｯｶﾞ - PlayHost"
                            " [IP = 0xFFFFFFFF, File = \"NULL\"(-1), Line = 0]");
  EXPECT_EQ(GetDebuggerState().execFile, 0);
  EXPECT_EQ(GetDebuggerState().execLine, 4);
  EXPECT_EQ(view.shown, 0);
  ResetDebuggerState();
}

TEST(Trace, CommandsOutsideTheDebuggersRangeAreIgnored) {
  ResetDebuggerState();
  RecordingView view;
  CApp app;
  app.SetView(&view);
  for (uintptr_t command : {uintptr_t(42000), uintptr_t(42022), uintptr_t(40120)})
    EXPECT_EQ(app.OnCommand(nullptr, command, 0), 0);
  EXPECT_TRUE(view.windowCommands.empty());
  EXPECT_TRUE(view.breakStates.empty());
  // The high word of WPARAM (the notification code) does not matter.
  app.OnCommand(nullptr, (uintptr_t(1) << 16) | CApp::kPauseCommand, 0);
  EXPECT_TRUE(GetDebuggerState().paused);
  EXPECT_EQ(view.breakStates, std::vector<bool>({true}));
  // Commands the window carries out go to it.
  app.OnCommand(nullptr, 42017, 0);
  EXPECT_EQ(view.windowCommands, std::vector<uint32_t>({42017}));
  ResetDebuggerState();
}

}  // namespace
}  // namespace xvanalysis

namespace xvanalysis {
namespace {

TEST(DebuggerPlugin, OpenedTheHostsWayItStopsAtABreakpoint) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.ThroughThePlugin();
  w.BreakAt(2);
  ASSERT_TRUE(w.Run({CApp::kStepLineCommand}));
  EXPECT_EQ(w.StopLines(), std::vector<int32_t>({2, 5}));
  EXPECT_TRUE(w.view_.created);
  EXPECT_EQ(w.view_.target, static_cast<IApp*>(&w.app_));
  EXPECT_EQ(w.view_.debugFile, static_cast<IDebugFile*>(&w.debug_));
  EXPECT_EQ(w.app_.GetIDEWindow(), nullptr);  // no tool attached
  // A second Open only activates the window.
  w.app_.Open();
  EXPECT_TRUE(w.app_.LastOpenSucceeded());
  EXPECT_EQ(w.view_.activations, 1);
}

TEST(DebuggerPlugin, AfterCloseTheBreakpointsStillStopTheVM) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.ThroughThePlugin();
  w.BreakAt(3);
  w.beforeRun_ = [&w, open = w.beforeRun_]() {
    if (!open()) return false;
    w.app_.Close();
    return true;
  };
  ASSERT_TRUE(w.Run({}));
  EXPECT_FALSE(w.view_.created);
  EXPECT_EQ(w.StopLines(), std::vector<int32_t>({3}));
}

TEST(DebuggerPlugin, InitializeAndOpenFailWithoutWhatTheyNeed) {
  ResetDebuggerState();
  {
    CApp app;  // no main system at all
    EXPECT_FALSE(app.Initialize());
  }
  struct Case {
    const char* name;
    std::vector<InterfaceID> missing;
    bool answerVM;
    bool initialized;
  };
  const Case cases[] = {
      {"no start-up settings", {IID_ITarnIni}, true, false},
      {"no debug file", {IID_IDebugFile}, true, false},
      {"no VM for the call stack", {}, false, false},
      {"everything there", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    brelvm::testing::VMHarness harness;
    harness.host().debugMode = true;  // the host initialises its debugger in debug mode only
    scriptasm::Program program = scriptasm::ProgramFromText(kProgram);
    ASSERT_TRUE(harness.Load(program));
    harness.host().missing = c.missing;
    if (c.answerVM) {
      harness.host().answer = [&harness](const InterfaceID& id) -> void* {
        return IsEqualInterfaceID(id, brelvm::IID_IVM) ? static_cast<brelvm::IVM*>(&harness.vm())
                                                      : nullptr;
      };
    }
    CApp app;
    EXPECT_EQ(app.Initialize(), c.initialized);
  }
  // Outside debug mode the VM hands out no debug views: Open fails and makes no window.
  brelvm::testing::VMHarness harness;
  harness.host().debugMode = true;
  scriptasm::Program program = scriptasm::ProgramFromText(kProgram);
  ASSERT_TRUE(harness.Load(program));
  harness.host().answer = [&harness](const InterfaceID& id) -> void* {
    return IsEqualInterfaceID(id, brelvm::IID_IVM) ? static_cast<brelvm::IVM*>(&harness.vm())
                                                  : nullptr;
  };
  RecordingView view;
  CApp app;
  app.SetView(&view);
  ASSERT_TRUE(app.Initialize());
  harness.host().debugMode = false;
  app.Open();
  EXPECT_FALSE(app.LastOpenSucceeded());
  EXPECT_FALSE(view.created);
  // A window that cannot be made fails Open too.
  harness.host().debugMode = true;
  view.createResult = false;
  app.Open();
  EXPECT_FALSE(app.LastOpenSucceeded());
}

TEST(DebuggerPlugin, OpenResetsTheSharedStateAndNamesItsMenuItem) {
  brelvm::testing::VMHarness harness;
  harness.host().debugMode = true;
  scriptasm::Program program = scriptasm::ProgramFromText(kProgram);
  ASSERT_TRUE(harness.Load(program));
  harness.host().answer = [&harness](const InterfaceID& id) -> void* {
    return IsEqualInterfaceID(id, brelvm::IID_IVM) ? static_cast<brelvm::IVM*>(&harness.vm())
                                                  : nullptr;
  };
  DebuggerState& state = GetDebuggerState();
  state.paused = true;
  state.ideFile = 3;
  state.execFile = 2;
  RecordingView view;
  CApp app;
  app.SetView(&view);
  ASSERT_TRUE(app.Initialize());
  app.Open();
  ASSERT_TRUE(app.LastOpenSucceeded());
  EXPECT_FALSE(state.paused);
  EXPECT_EQ(state.ideFile, -1);
  EXPECT_EQ(state.execFile, -1);
  EXPECT_EQ(std::string(app.GetMenuName(0)), common::TextFromUtf8Cp932("ﾃﾞﾊﾞｯｶﾞ(&D)"));
  EXPECT_EQ(app.QueryInterface(&IID_IDebugFile), nullptr);
  app.DetachVM();
  ResetDebuggerState();
}

TEST(DebuggerPlugin, TheProcesssDebuggerIsMadeOnceAndReleased) {
  ASSERT_EQ(GetApp(), nullptr);
  ASSERT_TRUE(CreateApp(nullptr));
  CApp* app = GetApp();
  ASSERT_NE(app, nullptr);
  EXPECT_FALSE(CreateApp(nullptr));
  EXPECT_EQ(GetApp(), app);
  EXPECT_EQ(common::RefCountOf(static_cast<IPellixDebugPlugin*>(app)), 1);
  ReleaseApp();
  EXPECT_EQ(GetApp(), nullptr);
  ReleaseApp();  // nothing left to release
}

}  // namespace
}  // namespace xvanalysis

#include "foundation/filesystem.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace xvanalysis {
namespace {

std::string ReadHostFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<none>";
  std::string text;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

struct ExportCase {
  const char* name;
  std::vector<testsupport::DebugSourceDesc> sources;
  bool succeeds;
  std::vector<std::pair<std::string, std::string>> written;  // host path under the folder, text
  std::vector<std::string> absent;
};

TEST(SourceExport, WritesTheSourcesInTheirFoldersAndRefusesNamesThatLeave) {
  const ExportCase cases[] = {
      {"files in sub-folders", {{"main.jaf", "int a;\n"}, {"sys\\box.jaf", "box\n"},
                                 {"sys/deep/u.jaf", "u\n"}},
       true, {{"main.jaf", "int a;\n"}, {"sys/box.jaf", "box\n"}, {"sys/deep/u.jaf", "u\n"}}, {}},
      {"no sources", {}, true, {}, {}},
      {"a parent part stops the export", {{"a.jaf", "a\n"}, {"..\\evil.jaf", "x\n"},
                                           {"b.jaf", "b\n"}},
       false, {{"a.jaf", "a\n"}}, {"b.jaf"}},
      {"an absolute name", {{"\\etc\\evil.jaf", "x\n"}}, false, {}, {}},
      {"a drive", {{"C:evil.jaf", "x\n"}}, false, {}, {}},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir out;
    testsupport::DebugFileDesc desc;
    desc.sources = c.sources;
    for (size_t i = 0; i < c.sources.size(); ++i) desc.address_maps.push_back({0});
    debugfiletest::DebugFolder folder;
    debugfile::CDebugFile debug;
    ASSERT_TRUE(folder.Load(debug, testsupport::WriteDebugFile(desc)));
    CApp app;
    app.SetDebugFile(&debug);
    const std::string root = out.HostPath("export");
    EXPECT_EQ(app.ExportSources(root), c.succeeds);
    for (const auto& [path, text] : c.written) EXPECT_EQ(ReadHostFile(root + "/" + path), text);
    for (const std::string& path : c.absent) EXPECT_EQ(ReadHostFile(root + "/" + path), "<none>");
    // Nothing lands beside the chosen folder.
    EXPECT_EQ(ReadHostFile(out.HostPath("evil.jaf")), "<none>");
  }
}

TEST(SourceExport, TheCommandReportsItsResult) {
  // Headless the folder chooser answers its proposal, and there is none: the export fails.
  testsupport::NoticeCapture capture;
  CApp app;
  app.OnCommand(nullptr, CApp::kExportCommand, 0);
  EXPECT_EQ(capture.Notices(), std::vector<std::string>({"ソースコードの出力に失敗しました"}));
}

}  // namespace
}  // namespace xvanalysis

#include <thread>
#include <unistd.h>

#include "foundation/debug_output.h"
#include "debugger/app/tests/attached_tool.h"

namespace xvanalysis {
namespace {

class FixedIDE : public IIDEWnd {
 public:
  explicit FixedIDE(uint64_t handle) : handle_(handle) {}
  uint64_t GetHWND() override { return handle_; }

 private:
  uint64_t handle_;
};

void TheToolReceivesTheFileAndLine() {
  const uint64_t handle = 0x6200000000ull + uint64_t(getpid());
  AttachedTool ide(handle);
  ASSERT_TRUE(ide.Listening());
  ResetDebuggerState();
  InitSourceFileList(2);
  SetSourceFileName(0, "main.jaf");
  SetSourceFileName(1, "sys\\box.jaf");
  GetDebuggerState().ideFile = 1;
  GetDebuggerState().ideLine = 12;
  CApp app;
  app.SetIDEWindow(&ide);
  app.OnCommand(nullptr, CApp::kOpenInIDECommand, 0);
  ide.Join();
  EXPECT_TRUE(ide.served);
  EXPECT_EQ(ide.message.message, 0x401u);
  EXPECT_EQ(ide.message.wparam, 12u);
  EXPECT_EQ(ide.message.lparam, 0u);
  EXPECT_EQ(ide.received, "sys\\box.jaf");
  ResetDebuggerState();
}

// The cases below share the one block name with the test above (the tool looks for that name),
// so they run in the same process after it, never beside it.
void NothingIsSentWithoutAToolOrAListedFile() {
  ResetDebuggerState();
  InitSourceFileList(2);
  SetSourceFileName(0, "main.jaf");  // file 1 keeps an empty name
  FixedIDE none(0);
  FixedIDE absent(0x6300000000ull + uint64_t(getpid()));  // nobody listens there
  struct Case {
    const char* name;
    IIDEWnd* ide;
    int32_t file;
  };
  const Case cases[] = {
      {"no tool link", nullptr, 0},
      {"no tool attached", &none, 0},
      {"before any context menu", &absent, -1},
      {"a file outside the list", &absent, 2},
      {"an empty name", &absent, 1},
      {"nobody listening", &absent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetDebuggerState().ideFile = c.file;
    CApp app;
    app.SetIDEWindow(c.ide);
    EXPECT_FALSE(app.OpenInIDE());
  }
  ResetDebuggerState();
}

}  // namespace

// In app_window_test.cpp: the same through the main window's workspace menu.
void WorkSpaceMenuOpensTheFileInTheTool();

namespace {

TEST(OpenInIDE, TheToolReceivesTheFileAndLineAndNothingElseIsSent) {
  TheToolReceivesTheFileAndLine();
  NothingIsSentWithoutAToolOrAListedFile();
  WorkSpaceMenuOpensTheFileInTheTool();
}

}  // namespace
}  // namespace xvanalysis

#include "platform/window.h"

namespace xvanalysis {
namespace {

TEST(Trace, APausedRunWaitsForMessagesBetweenPumpsAndStillTakesACommand) {
  Walk w;
  ASSERT_TRUE(w.Ready());
  w.BreakAt(3);
  w.idlePumps_ = 3;
  const uint64_t before = platform::WaitMessageCount();
  ASSERT_TRUE(w.Run({CApp::kStepLineCommand}));
  // Three pumps without a command, each followed by a wait; then 42006 and 42004 were taken.
  EXPECT_GE(platform::WaitMessageCount() - before, 3u);
  EXPECT_EQ(w.StopLines(), std::vector<int32_t>({3, 4}));
}

}  // namespace
}  // namespace xvanalysis
