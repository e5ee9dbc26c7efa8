// The debugger's shared state: the reset values, the source-file list and its seam, the stop in a
// hidden file; the VM view over the real VM: binding, the call-depth mapping at both ends of the
// stack, and the answers without a VM.
#include "debugger/debugger_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/debug_vm.h"
#include "tests/support/assembler/program.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {
namespace {

class DebuggerStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDebuggerState(); }
  void TearDown() override { ResetDebuggerState(); }
};

TEST_F(DebuggerStateTest, ResetRestoresEveryField) {
  DebuggerState& s = GetDebuggerState();
  s.shownFile = 3;
  s.shownLine = 40;
  s.paused = true;
  s.execFile = 2;
  s.execLine = 17;
  s.ideFile = 1;
  s.ideLine = 9;
  s.workspaceFile = 5;
  s.sourceNames = {"a.jaf"};
  s.sourceShown = {0};
  ResetDebuggerState();
  EXPECT_EQ(s.shownFile, 0);
  EXPECT_EQ(s.shownLine, 0);
  EXPECT_FALSE(s.paused);
  EXPECT_EQ(s.execFile, -1);
  EXPECT_EQ(s.execLine, -1);
  EXPECT_EQ(s.ideFile, -1);
  EXPECT_EQ(s.ideLine, 0);
  EXPECT_EQ(s.workspaceFile, 0);
  EXPECT_TRUE(s.sourceNames.empty());
  EXPECT_TRUE(s.sourceShown.empty());
  // The framework's name resets the same set.
  s.execFile = 4;
  ResetDebugState();
  EXPECT_EQ(s.execFile, -1);
}

TEST_F(DebuggerStateTest, SourceFileList) {
  EXPECT_EQ(FindSourceFile("a.plx"), -1);  // empty list
  EXPECT_EQ(GetSourceFileName(0), "");

  ASSERT_TRUE(InitSourceFileList(3));
  EXPECT_EQ(GetDebuggerState().sourceShown, (std::vector<int32_t>{1, 1, 1}));
  SetSourceFileName(0, "a.plx");
  SetSourceFileName(1, "b.plx");
  SetSourceFileName(2, "a.plx");
  SetSourceFileName(3, "c.plx");   // outside: ignored
  SetSourceFileName(-1, "c.plx");  // outside: ignored
  EXPECT_EQ(GetDebuggerState().sourceNames, (std::vector<std::string>{"a.plx", "b.plx", "a.plx"}));

  struct Case {
    const char* name;
    int32_t index;
  } finds[] = {{"a.plx", 0}, {"b.plx", 1}, {"c.plx", -1}, {"a.pl", -1}, {"a.plxx", -1}, {"", -1}};
  for (const Case& c : finds) {
    EXPECT_EQ(FindSourceFile(c.name), c.index) << c.name;
    EXPECT_EQ(FindSourceIndex(c.name), c.index) << c.name;
  }
  struct Name {
    int32_t index;
    const char* name;
  } names[] = {{-1, ""}, {0, "a.plx"}, {1, "b.plx"}, {2, "a.plx"}, {3, ""}, {1 << 30, ""}};
  for (const Name& n : names) {
    EXPECT_EQ(GetSourceFileName(n.index), n.name) << n.index;
    EXPECT_EQ(GetSourceName(n.index), n.name) << n.index;
  }
  // The breakpoints' seam reads the same list.
  CDebuggerSourceNames seam;
  EXPECT_EQ(seam.GetSourceName(1), "b.plx");
  EXPECT_EQ(seam.GetSourceName(3), "");
  CBreakPoint point(&seam, 1, 4, 0x20);
  EXPECT_NE(point.GetDisplayText().find("b.plx(5)"), std::string::npos);

  // Setting the list up again empties it first; a zero or negative count leaves it empty.
  ASSERT_TRUE(ResetSourceNames(1));
  EXPECT_EQ(GetSourceFileName(0), "");
  EXPECT_EQ(FindSourceFile("a.plx"), -1);
  ASSERT_TRUE(InitSourceFileList(-4));
  EXPECT_TRUE(GetDebuggerState().sourceNames.empty());
  EXPECT_TRUE(GetDebuggerState().sourceShown.empty());
}

TEST_F(DebuggerStateTest, ShownFlags) {
  ASSERT_TRUE(InitSourceFileList(2));
  EXPECT_TRUE(IsSourceShown(0));
  EXPECT_TRUE(ToggleSourceShown(0));
  EXPECT_FALSE(IsSourceShown(0));
  EXPECT_TRUE(IsSourceShown(1));
  EXPECT_TRUE(ToggleSourceShown(0));
  EXPECT_TRUE(IsSourceShown(0));
  EXPECT_FALSE(ToggleSourceShown(2));
  EXPECT_FALSE(ToggleSourceShown(-1));
  EXPECT_FALSE(IsSourceShown(2));
  EXPECT_FALSE(IsSourceShown(-1));
}

TEST_F(DebuggerStateTest, StopInShownAndHiddenFiles) {
  ASSERT_TRUE(InitSourceFileList(3));
  ASSERT_TRUE(ToggleSourceShown(1));  // file 1 hidden
  DebuggerState& s = GetDebuggerState();
  int32_t lastShown = -1;
  struct Step {
    int32_t file, line;
    bool taken;
    int32_t execFile, execLine, lastShown;
  } steps[] = {
      {1, 5, true, -1, -1, -1},  // hidden before any shown stop: no file, no line
      {0, 7, true, 0, 7, 0},     // shown: the point itself
      {1, 9, true, 0, -1, 0},    // hidden: the last shown file, no line
      {2, 3, true, 2, 3, 2},     // shown
      {7, 3, true, 2, -1, 2},    // outside the list: as hidden
      {-1, 4, false, 2, -1, 2},  // no file: nothing changes
  };
  for (const Step& step : steps) {
    EXPECT_EQ(SetExecutionPoint(step.file, step.line, lastShown), step.taken) << step.file;
    EXPECT_EQ(s.execFile, step.execFile) << step.file;
    EXPECT_EQ(s.execLine, step.execLine) << step.file;
    EXPECT_EQ(lastShown, step.lastShown) << step.file;
  }
}

TEST(DebugVM, AnswersWithoutVM) {
  CDebugVM view;
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(view.GetVM(), nullptr);
  EXPECT_EQ(view.GetDebug(), nullptr);
  EXPECT_EQ(view.GetTraceSetter(), nullptr);
  EXPECT_EQ(view.GetPages(), nullptr);
  EXPECT_EQ(view.GetFile(), nullptr);
  EXPECT_EQ(view.GetCallDepth(), -1);
  for (int32_t level : {-1, 0, 1}) EXPECT_EQ(view.GetStackPage(level), -1);
  EXPECT_FALSE(view.Open(nullptr));
  EXPECT_FALSE(view.IsOpen());
  EXPECT_FALSE(view.Attach(nullptr, nullptr));
  EXPECT_FALSE(view.IsOpen());
}

scriptasm::Program ThreeFrames() {
  scriptasm::Program p;
  auto& inner = p.Function("inner", scriptasm::kTypeVoid).Arg("depth", scriptasm::kTypeInt);
  inner.Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  auto& outer = p.Function("outer", scriptasm::kTypeVoid).Arg("count", scriptasm::kTypeInt);
  outer.Emit("PUSH", 2).Emit("CALLFUNC", "inner").Emit("RETURN");
  auto& main = p.Function("main", scriptasm::kTypeInt);
  main.Emit("PUSH", 7).Emit("CALLFUNC", "outer").Emit("PUSH", 0).Emit("RETURN");
  return p;
}

TEST(DebugVM, CallDepthOverTheRealVM) {
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  scriptasm::Program program = ThreeFrames();
  ASSERT_TRUE(vm.Load(program));
  CDebugVM view;
  ASSERT_TRUE(view.Open(&vm.vm()));
  EXPECT_EQ(view.GetVM(), &vm.vm());
  EXPECT_NE(view.GetDebug(), nullptr);
  EXPECT_NE(view.GetTraceSetter(), nullptr);
  ASSERT_NE(view.GetPages(), nullptr);
  ASSERT_NE(view.GetFile(), nullptr);

  bool stopped = false;
  std::vector<std::string> frames;
  int32_t depth = 0;
  int32_t beyond = 0;
  int32_t below = 0;
  vm.host().onPump = [&]() {
    if (stopped) return true;
    stopped = true;
    depth = view.GetCallDepth();
    for (int32_t k = 0; k <= depth - 2; ++k) {
      int32_t page = view.GetStackPage(k);
      int32_t function = view.GetPages()->GetPageOwnerIndex(page);
      const char* name = view.GetFile()->GetFunctionName(function);
      frames.push_back(name != nullptr ? name : "?");
    }
    beyond = view.GetStackPage(depth - 1);  // the root has no page
    below = view.GetStackPage(-1);
    return true;
  };
  vm.RunLoaded();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(depth, 4);  // three functions and the root entry below them
  // Innermost first; the outermost function is the last level with a page.
  EXPECT_EQ(frames, (std::vector<std::string>{"inner", "outer", "main"}));
  EXPECT_EQ(beyond, -1);
  EXPECT_EQ(below, -1);
  view.Close();
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(view.GetCallDepth(), -1);
}

TEST(DebugVM, RefusesAVMOutsideDebugMode) {
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = false;
  scriptasm::Program program = ThreeFrames();
  ASSERT_TRUE(vm.Load(program));
  CDebugVM view;
  EXPECT_FALSE(view.Open(&vm.vm()));
  EXPECT_EQ(view.GetPages(), nullptr);
  EXPECT_EQ(view.GetCallDepth(), -1);
}

}  // namespace
}  // namespace xvanalysis
