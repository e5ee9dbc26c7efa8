// The call profiler: counting, timing with a stepped clock, the report's exact lines, and the
// VM's hooks on calls (function, method, delegate) and returns in a program with known counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/assembler/program.h"
#include "vm/call_profiler.h"
#include "vm/plb_file.h"
#include "tests/support/vm_harness.h"

namespace brelvm::testing {
namespace {

using scriptasm::DelegateTypeNumber;
using scriptasm::FunctionBuilder;
using scriptasm::FunctionNumber;
using scriptasm::LabelOffset;
using scriptasm::Program;

// A clock in microseconds that the test moves by hand.
int64_t g_now = 0;
// Returns the same value until a test changes g_now, so the time between two hooks is exactly what
// the test added between them.
int64_t StepClock() {
  return g_now;
}
constexpr ProfilerClock kMicroseconds{&StepClock, 1000000};

// Collect receives nothing but the text, so its destination has to travel through this global.
// Point it at a live vector before the profiler writes.
std::vector<std::string>* g_sink = nullptr;
void Collect(const std::string& text) {
  g_sink->push_back(text);
}

// Two script functions and one library of two functions, loaded through the script file.
class ProfilerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Program p;
    p.Function("main", kTypeVoid).Emit("RETURN");
    p.Function("draw", kTypeVoid).Emit("RETURN");
    p.Library("Math").Function("Abs", kTypeInt).Function("Sin", kTypeFloat);
    const std::vector<uint8_t> bytes = p.FileBytes();
    ASSERT_TRUE(plb_.ParseImage(bytes.data(), bytes.size(), "code.plb"));
    profiler_.SetClock(kMicroseconds);
    // Setup takes the names from plb_, so the image must be parsed first.
    profiler_.Setup(plb_);
    // The clock is global and keeps its value from one test to the next; the tests count on
    // starting at 0.
    g_now = 0;
  }

  // n calls of function `number`, each `each_us` long.
  void Calls(int32_t number, int n, int64_t each_us) {
    for (int i = 0; i < n; ++i) {
      profiler_.OnFunctionCall(number);
      g_now += each_us;
      profiler_.OnFunctionReturn(number);
    }
  }

  // Converts the report to UTF-8 so that it can be compared with the literals in the tests.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const std::string& line : profiler_.ReportLines()) out.push_back(common::TextToUtf8(line));
    return out;
  }

  CPlbFile plb_;
  CCallFuncProfiler profiler_;
};

TEST_F(ProfilerFixture, SetupNamesEveryEntry) {
  // Library functions are kept apart: of the four functions declared, just the two script
  // functions count here.
  ASSERT_EQ(profiler_.FunctionEntryCount(), 2u);
  EXPECT_EQ(profiler_.FunctionEntry(0)->name, "main");
  EXPECT_EQ(profiler_.FunctionEntry(1)->name, "draw");
  EXPECT_EQ(profiler_.LibraryEntry(0, 0)->name, "Math.Abs");
  EXPECT_EQ(profiler_.LibraryEntry(0, 1)->name, "Math.Sin");
  // Numbers without an entry are left alone.
  EXPECT_EQ(profiler_.FunctionEntry(2), nullptr);
  // The first index is the library and the second the function within it, so this goes past Math's
  // two functions and the next line past the single library.
  EXPECT_EQ(profiler_.LibraryEntry(0, 2), nullptr);
  EXPECT_EQ(profiler_.LibraryEntry(1, 0), nullptr);
  // These four hooks have no result to check; the test passes if they return without touching a
  // missing entry.
  profiler_.OnFunctionCall(-1);
  profiler_.OnFunctionReturn(7);
  profiler_.OnLibraryCall(3, 0);
  profiler_.OnLibraryReturn(0, 9);
}

TEST_F(ProfilerFixture, ReportWithoutCallsHasOnlyTheHeaders) {
  profiler_.ReadStartTimer();
  g_now = 2500;
  profiler_.ReadEndTimer();
  // The 2500 us are cut to 2 ms, not rounded. main and draw have entries but no calls, so they get
  // no line.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"総時間リスト\n", "総時間 = 2 ms\n\n"}));
}

TEST_F(ProfilerFixture, ReportSortsByTimeAndTruncatesToMilliseconds) {
  profiler_.ReadStartTimer();
  Calls(1, 3, 500);  // draw: 1.5 ms in 3 calls -> 1 ms, 333 us per call
  profiler_.OnLibraryCall(0, 1);
  g_now += 4200;  // Math.Sin: 4.2 ms in 1 call
  profiler_.OnLibraryReturn(0, 1);
  Calls(0, 2, 100);  // main: 0.2 ms -> 0 ms
  // The work above ends at 5900 us; moving the clock on to 10000 gives a round total for the
  // percentages.
  g_now = 10000;
  profiler_.ReadEndTimer();
  // Percent and time per call are worked out from the truncated milliseconds. draw's 1500 us
  // become 1 ms, hence 10% and not 15%, and 1000 / 3 = 333 us and not 500. main was called, so it
  // is listed even at 0 ms.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "総時間リスト\n",
                         "総時間 = 10 ms\n\n",
                         "           4 ms |  40% |         4000 μs/回 | Math.Sin\n",
                         "           1 ms |  10% |          333 μs/回 | draw\n",
                         "           0 ms |   0% |            0 μs/回 | main\n",
                     }));
  // Truncation belongs to the report alone: the entry keeps the full 3 * 500 us.
  EXPECT_EQ(profiler_.FunctionEntry(1)->calls, 3u);
  EXPECT_EQ(profiler_.FunctionEntry(1)->total, 1500);
}

TEST_F(ProfilerFixture, ZeroTotalGivesZeroPercent) {
  profiler_.ReadStartTimer();
  Calls(1, 1, 2000);
  // draw's 2 ms were added when it returned, so turning the clock back affects the total alone,
  // which becomes 0 and must not be divided by.
  g_now = 0;  // the end reads the same as the start
  profiler_.ReadEndTimer();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "           2 ms |   0% |         2000 μs/回 | draw\n");
}

TEST_F(ProfilerFixture, RecursionAddsEveryLevel) {
  profiler_.ReadStartTimer();
  profiler_.OnFunctionCall(1);
  g_now += 1000;
  // Opens a second timer on the same entry. Returns close the newest one first: inner runs from
  // 1000 to 3000, outer from 0 to 4000.
  profiler_.OnFunctionCall(1);
  g_now += 2000;
  profiler_.OnFunctionReturn(1);  // inner: 2 ms
  g_now += 1000;
  profiler_.OnFunctionReturn(1);  // outer: 4 ms
  profiler_.ReadEndTimer();
  EXPECT_EQ(profiler_.FunctionEntry(1)->total, 6000);
  // The inner time is counted in both levels, so 6 ms stand against a total of 4 ms and the share
  // passes 100%.
  EXPECT_EQ(Lines()[2], "           6 ms | 150% |         3000 μs/回 | draw\n");
}

TEST_F(ProfilerFixture, ReturnWithoutAnOpenCallAddsNothingAndResetClears) {
  profiler_.OnFunctionReturn(1);
  EXPECT_EQ(profiler_.FunctionEntry(1)->total, 0);
  profiler_.OnFunctionCall(1);
  g_now += 50;
  // Reset must drop the open timer along with the counts; otherwise the return below would add 50
  // us.
  profiler_.Reset();
  EXPECT_EQ(profiler_.FunctionEntry(1)->calls, 0u);
  EXPECT_EQ(profiler_.FunctionEntry(1)->OpenTimerCount(), 0u);
  profiler_.OnFunctionReturn(1);  // the call began before the reset
  EXPECT_EQ(profiler_.FunctionEntry(1)->total, 0);
}

// fib(5) (15 calls through CALLFUNC), a method called twice (CALLMETHOD), and a delegate with two
// targets called once (one call of each through DG_CALL; the last target's result is kept).
Program CountingProgram() {
  Program p;
  p.Struct("Box").Member("v", kTypeInt);
  p.DelegateType("T", kTypeInt).Arg("a", kTypeInt);
  p.Global("box", kTypeStruct, "Box");
  p.Global("d", kTypeDelegate);
  p.Global("result", kTypeInt);
  p.Global("dg", kTypeInt);
  auto& fib = p.Function("fib", kTypeInt).Arg("n", kTypeInt);
  // LT leaves 0 for n >= 2 and IFZ then jumps to rec; smaller n are returned as they are. Calls
  // add up as 1 + calls(n-1) + calls(n-2): 1, 1, 3, 5, 9, 15 for n = 0 to 5.
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("LT").Emit("IFZ", LabelOffset("rec"));
  fib.PushLocal("n").Emit("REF").Emit("RETURN");
  fib.Label("rec");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS").Emit("CALLFUNC", "fib");
  fib.PushLocal("n").Emit("REF").Emit("PUSH", 2).Emit("MINUS").Emit("CALLFUNC", "fib");
  fib.Emit("PLUS").Emit("RETURN");
  p.Function("Box@Bump", kTypeVoid)
      .PushMember("Box", "v")
      .Emit("PUSH", 1)
      .Emit("PLUSA")
      .Emit("POP")
      .Emit("RETURN");
  for (const auto& [name, factor] : {std::pair<const char*, int>{"twice", 2}, {"thrice", 3}}) {
    p.Function(name, kTypeInt).Arg("a", kTypeInt).PushLocal("a").Emit("REF");
    p.FindFunction(name)->Emit("PUSH", factor).Emit("MUL").Emit("RETURN");
  }
  auto& f = p.Function("main", kTypeVoid);
  f.PushGlobal("result").Emit("PUSH", 5).Emit("CALLFUNC", "fib").Emit("ASSIGN").Emit("POP");
  f.PushGlobal("box").Emit("REF").Emit("CALLMETHOD", "Box@Bump");
  f.PushGlobal("box").Emit("REF").Emit("CALLMETHOD", "Box@Bump");
  // The order matters: thrice is added last, so dg ends as 21 * 3 = 63 and not 42.
  for (const char* target : {"twice", "thrice"}) {
    f.PushGlobal("d")
        .Emit("REF")
        .Emit("PUSH", -1)
        .Emit("PUSH", FunctionNumber(target))
        .Emit("DG_ADD");
  }
  f.PushGlobal("dg").Emit("PUSH", 21).PushGlobal("d").Emit("REF");
  // Each DG_CALL runs one target, and the JUMP returns for the next until none is left and it
  // leaves for done. The address of dg, pushed first, waits on the stack for ASSIGN.
  f.Emit("DG_CALLBEGIN", DelegateTypeNumber("T"))
      .Label("loop")
      .Emit("DG_CALL", DelegateTypeNumber("T"), LabelOffset("done"))
      .Emit("JUMP", LabelOffset("loop"))
      .Label("done")
      .Emit("ASSIGN")
      .Emit("POP");
  f.Emit("RETURN");
  return p;
}

TEST(CallProfilerHooks, CountCallsOfEveryKindWhileOn) {
  Program p = CountingProgram();
  VMHarness h;
  h.host().debugMode = true;
  ASSERT_TRUE(h.Load(p));
  std::vector<std::string> report;
  g_sink = &report;
  h.vm().Profiler().SetOutput(&Collect);
  EXPECT_FALSE(h.vm().StopProfiling()) << "off: nothing to stop";
  ASSERT_TRUE(h.vm().StartProfiling(false));
  EXPECT_FALSE(h.vm().StartProfiling(true)) << "already on";
  // The refused second start asked for true; the mode of the running session must stay as the
  // first start set it.
  EXPECT_FALSE(h.vm().IsProfilingStoppedOnKeyRelease());
  h.RunLoaded();
  EXPECT_EQ(h.Int("result"), 5);
  EXPECT_EQ(h.Int("dg"), 63);
  ASSERT_TRUE(h.vm().StopProfiling());
  EXPECT_FALSE(h.vm().IsProfiling());

  auto calls = [&](const char* name) {
    int32_t number = -1;
    EXPECT_TRUE(h.vm().Plb().FindFunction(name, number)) << name;
    const CCallFuncCount* entry = h.vm().Profiler().FunctionEntry(number);
    // A missing entry gives a value no expected count equals, so it can't pass for an entry with 0
    // calls.
    return entry != nullptr ? entry->calls : 0xFFFFFFFFu;
  };
  EXPECT_EQ(calls("fib"), 15u);
  EXPECT_EQ(calls("Box@Bump"), 2u);
  EXPECT_EQ(calls("twice"), 1u);
  EXPECT_EQ(calls("thrice"), 1u);
  EXPECT_EQ(calls("main"), 0u) << "the entry call is not an instruction";
  int32_t fib = -1;
  h.vm().Plb().FindFunction("fib", fib);
  EXPECT_EQ(h.vm().Profiler().FunctionEntry(fib)->OpenTimerCount(), 0u) << "every return closed";

  // Two headers, then one line per called function; each line ends with the entry's name.
  ASSERT_EQ(report.size(), 6u);
  std::vector<std::string> names;
  for (size_t i = 2; i < report.size(); ++i) {
    const std::string& line = report[i];
    // The columns are split by bars too, so the last one is searched for. The length leaves out
    // the bar, the space and the closing newline.
    const size_t bar = line.rfind("| ");
    ASSERT_NE(bar, std::string::npos);
    names.push_back(line.substr(bar + 2, line.size() - bar - 3));
  }
  // No stepped clock is set here, so the order by time can differ between runs; sorting makes the
  // comparison stable.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Box@Bump", "fib", "thrice", "twice"}));
}

TEST(CallProfilerHooks, OutsideDebugModeThereAreNoEntries) {
  Program p = CountingProgram();
  VMHarness h;
  ASSERT_TRUE(h.Load(p));
  std::vector<std::string> report;
  g_sink = &report;
  h.vm().Profiler().SetOutput(&Collect);
  ASSERT_TRUE(h.vm().StartProfiling(false));
  h.RunLoaded();
  EXPECT_EQ(h.Int("result"), 5) << "calls run normally with nothing to count in";
  ASSERT_TRUE(h.vm().StopProfiling());
  EXPECT_EQ(h.vm().Profiler().FunctionEntryCount(), 0u);
  // Just the two headers: without entries no function can have a line.
  EXPECT_EQ(report.size(), 2u);
}

}  // namespace
}  // namespace brelvm::testing
