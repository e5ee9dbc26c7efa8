// The call profiler's counting and its report.
#include "vm/call_profiler.h"

#include <algorithm>
#include <chrono>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/plb_file.h"

namespace brelvm {

namespace {

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void DefaultOutput(const std::string& text) {
  DebugOutput(text);
}

}  // namespace

// The tick unit is one nanosecond, so the frequency is 1000000000 ticks per second; both values
// must change together, or the converted times come out wrong.
ProfilerClock MonotonicProfilerClock() {
  return ProfilerClock{&SteadyNanoseconds, 1000000000};
}

// Each call pushes its own start time, so a recursive function can have several timers open at
// once. The call is counted here, before it returns, so an unfinished call raises the count but
// adds no time yet.
void CCallFuncCount::StartTimer() {
  ++calls;
  win32only::CHighResolutionTimer timer;
  timer.ticks = clock_->now();
  openTimers.push_back(timer);
}

// Closes the most recently opened timer, which matches calls that nest. With recursion the inner
// time counts twice: an outer call from 0 to 100 around an inner one from 10 to 30 gives 20 + 100
// = 120 ticks. A return with no open timer, such as one whose start Reset dropped, is ignored.
void CCallFuncCount::StopTimer() {
  if (openTimers.empty()) return;
  total += clock_->now() - openTimers.back().ticks;
  openTimers.pop_back();
}

void CCallFuncCount::Reset() {
  calls = 0;
  total = 0;
  openTimers.clear();
}

CCallFuncProfiler::CCallFuncProfiler()
    : clock_(MonotonicProfilerClock()), output_(&DefaultOutput) {}

// Builds one entry per function and library function, so that the numbers passed to the call hooks
// index the tables directly. Entries are given the address of this object's clock_ and depend on
// it staying in place.
void CCallFuncProfiler::Setup(const CPlbFile& plb) {
  Clear();
  const int32_t function_count = plb.GetFunctionCount();
  functions_.reserve(size_t(std::max(function_count, 0)));
  for (int32_t i = 0; i < function_count; ++i) {
    const CFunction* function = plb.GetFunction(i);
    // A null function still takes an entry, with an empty name; skipping it would shift the
    // numbers of all later functions.
    functions_.emplace_back(function != nullptr ? function->name : std::string(), &clock_);
  }
  auto& file = const_cast<CPlbFile&>(plb);  // GetLibrary has no const form; nothing is changed
  const int32_t library_count = file.GetLibraryCount();
  libraries_.resize(size_t(std::max(library_count, 0)));
  for (int32_t l = 0; l < library_count; ++l) {
    const LibraryRecord* library = file.GetLibrary(l);
    // The library's list stays empty but keeps its position, so later library numbers still match.
    if (library == nullptr) continue;
    for (const LibraryFunctionRecord& function : library->functions) {
      libraries_[size_t(l)].emplace_back(library->name + "." + function.name, &clock_);
    }
  }
}

void CCallFuncProfiler::Clear() {
  functions_.clear();
  libraries_.clear();
}

void CCallFuncProfiler::Reset() {
  for (CCallFuncCount& entry : functions_) entry.Reset();
  for (auto& library : libraries_) {
    for (CCallFuncCount& entry : library) entry.Reset();
  }
}

// Null for a number outside the table, which includes every number before Setup and after Clear;
// the hooks then do nothing.
CCallFuncCount* CCallFuncProfiler::FunctionEntry(int32_t function) {
  if (function < 0 || size_t(function) >= functions_.size()) return nullptr;
  return &functions_[size_t(function)];
}

CCallFuncCount* CCallFuncProfiler::LibraryEntry(int32_t library, int32_t function) {
  if (library < 0 || size_t(library) >= libraries_.size()) return nullptr;
  auto& entries = libraries_[size_t(library)];
  if (function < 0 || size_t(function) >= entries.size()) return nullptr;
  return &entries[size_t(function)];
}

void CCallFuncProfiler::OnFunctionCall(int32_t function) {
  if (CCallFuncCount* entry = FunctionEntry(function)) entry->StartTimer();
}

void CCallFuncProfiler::OnFunctionReturn(int32_t function) {
  if (CCallFuncCount* entry = FunctionEntry(function)) entry->StopTimer();
}

void CCallFuncProfiler::OnLibraryCall(int32_t library, int32_t function) {
  if (CCallFuncCount* entry = LibraryEntry(library, function)) entry->StartTimer();
}

void CCallFuncProfiler::OnLibraryReturn(int32_t library, int32_t function) {
  if (CCallFuncCount* entry = LibraryEntry(library, function)) entry->StopTimer();
}

int64_t CCallFuncProfiler::TicksToMilliseconds(int64_t ticks) const {
  if (clock_.frequency <= 0) return 0;
  // Multiplying first keeps the precision, and the division drops the fraction: 2500000 ticks at
  // 1000000000 per second give 2 ms.
  return ticks * 1000 / clock_.frequency;
}

std::vector<std::string> CCallFuncProfiler::ReportLines() const {
  std::vector<std::string> lines;
  const int64_t total = TicksToMilliseconds(endTimer_.ticks - startTimer_.ticks);
  lines.push_back(ENGINE_TEXT("総時間リスト\n"));
  lines.push_back(FormatToString(ENGINE_TEXT("総時間 = %d ms\n\n"), int32_t(total)));

  struct Row {
    int64_t ms;
    const CCallFuncCount* entry;
  };
  std::vector<Row> rows;
  auto add = [&](const CCallFuncCount& entry) {
    rows.push_back(Row{TicksToMilliseconds(entry.total), &entry});
  };
  for (const CCallFuncCount& entry : functions_) add(entry);
  for (const auto& library : libraries_) {
    for (const CCallFuncCount& entry : library) add(entry);
  }
  // Longest total first; being stable, the sort leaves equal times in table order, script
  // functions before library functions.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.ms > b.ms; });

  const std::string format = ENGINE_TEXT("%12d ms | %3d%% | %12d μs/回 | %s\n");
  for (const Row& row : rows) {
    const uint32_t calls = row.entry->calls;
    // Leaves out what was never called and also keeps the division by calls below from dividing by
    // zero.
    if (calls == 0) continue;
    const int64_t percent = total > 0 ? row.ms * 100 / total : 0;
    // For a row of 50 ms in 4 calls out of a 200 ms total, percent is 25 and this is 12500 μs.
    const int64_t per_call = row.ms * 1000 / int64_t(calls);
    lines.push_back(FormatToString(format, int32_t(row.ms), int32_t(percent), int32_t(per_call),
                                   row.entry->name));
  }
  return lines;
}

void CCallFuncProfiler::Report() const {
  for (const std::string& line : ReportLines()) output_(line);
}

}  // namespace brelvm
