// The call profiler: while it is switched on, counts the calls of every script function and every
// library function and the wall-clock time spent inside them, and on stop writes a report sorted
// by time to the developer's output (tool channel, debugger output, engine log).
//
// The VM owns one profiler and tests one flag per call and return; everything here runs only
// while that flag is set. Times are ticks of a monotonic high-resolution clock (nanoseconds by
// default); the tick source can be replaced so that reports can be checked exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win32only {

// One reading of the high-resolution counter.
class CHighResolutionTimer {
 public:
  virtual ~CHighResolutionTimer() = default;
  int64_t ticks = 0;
};

}  // namespace win32only

namespace brelvm {

class CPlbFile;

// Where the profiler's ticks come from: a reading function and its ticks per second.
struct ProfilerClock {
  int64_t (*now)() = nullptr;
  int64_t frequency = 0;
};

// The default clock: std::chrono::steady_clock in nanoseconds.
ProfilerClock MonotonicProfilerClock();

// One measured function.
class CCallFuncCount {
 public:
  CCallFuncCount() = default;
  CCallFuncCount(std::string entry_name, const ProfilerClock* clock)
      : name(std::move(entry_name)), clock_(clock) {}
  virtual ~CCallFuncCount() = default;

  // A call begins: counted, and a timer with the current reading is opened.
  void StartTimer();
  // The newest open call ends: its time is added to the total. Nothing without an open call
  // (a call that began before profiling was switched on).
  void StopTimer();
  void Reset();
  size_t OpenTimerCount() const { return openTimers.size(); }

  std::string name;
  uint32_t calls = 0;
  std::vector<win32only::CHighResolutionTimer> openTimers;
  int64_t total = 0;

 private:
  const ProfilerClock* clock_ = nullptr;
};

class CCallFuncProfiler {
 public:
  CCallFuncProfiler();
  virtual ~CCallFuncProfiler() = default;
  CCallFuncProfiler(const CCallFuncProfiler&) = delete;
  CCallFuncProfiler& operator=(const CCallFuncProfiler&) = delete;

  // Builds the entries again for a loaded script: one per script function (its name), and for
  // each library one per library function ("Library.Function"). Counts start at 0.
  void Setup(const CPlbFile& plb);
  // Drops every entry (a script loaded outside debug mode keeps none).
  void Clear();
  // Calls and totals to 0, open timers dropped.
  void Reset();

  // The hooks. A number without an entry is ignored.
  void OnFunctionCall(int32_t function);
  void OnFunctionReturn(int32_t function);
  void OnLibraryCall(int32_t library, int32_t function);
  void OnLibraryReturn(int32_t library, int32_t function);

  void ReadStartTimer() { startTimer_.ticks = clock_.now(); }
  void ReadEndTimer() { endTimer_.ticks = clock_.now(); }

  // The report lines, each as the text handed to the output (engine text).
  std::vector<std::string> ReportLines() const;
  // Writes the report line by line to the output (DebugOutput unless replaced).
  void Report() const;

  // Ticks in milliseconds, truncating.
  int64_t TicksToMilliseconds(int64_t ticks) const;

  CCallFuncCount* FunctionEntry(int32_t function);
  CCallFuncCount* LibraryEntry(int32_t library, int32_t function);
  size_t FunctionEntryCount() const { return functions_.size(); }

  // Replaces the clock (entries read it through the profiler) and the output.
  void SetClock(ProfilerClock clock) { clock_ = clock; }
  void SetOutput(void (*output)(const std::string& text)) { output_ = output; }

 private:
  std::vector<CCallFuncCount> functions_;
  std::vector<std::vector<CCallFuncCount>> libraries_;
  win32only::CHighResolutionTimer startTimer_;
  win32only::CHighResolutionTimer endTimer_;
  ProfilerClock clock_;
  void (*output_)(const std::string& text) = nullptr;
};

}  // namespace brelvm
