// Events, threads, the worker thread, the time source and the process wait.

#include "foundation/thread.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A log shared by the jobs of one test.
class JobLog {
 public:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A job that logs its run and its final release, optionally signals that it started and waits
// on a gate before finishing, and tracks how many jobs run at once.
class LoggingJob : public common::RefCounted<IWorkerThread> {
 public:
  LoggingJob(JobLog& log, std::string name, thread::CEvent* started = nullptr,
             thread::CEvent* gate = nullptr, std::atomic<int>* running = nullptr,
             std::atomic<int>* max_running = nullptr)
      : log_(log),
        name_(std::move(name)),
        started_(started),
        gate_(gate),
        running_(running),
        maxRunning_(max_running) {}

  // The final release destroys the job.
  ~LoggingJob() override { log_.Add("release " + name_); }

  void Run() override {
    if (running_ != nullptr) {
      const int now = ++*running_;
      int seen = maxRunning_->load();
      while (now > seen && !maxRunning_->compare_exchange_weak(seen, now)) {
      }
    }
    if (started_ != nullptr) started_->Set();
    if (gate_ != nullptr) gate_->Wait(thread::kInfinite);
    log_.Add("run " + name_);
    if (running_ != nullptr) --*running_;
  }

 private:
  JobLog& log_;
  std::string name_;
  thread::CEvent* started_;
  thread::CEvent* gate_;
  std::atomic<int>* running_;
  std::atomic<int>* maxRunning_;
};

using Lines = std::vector<std::string>;

}  // namespace

// ---- CEvent ----------------------------------------------------------------------------------

TEST(CEvent, StartsUnsignalledAndResetsItselfOnWait) {
  thread::CEvent event;
  EXPECT_FALSE(event.IsCreated());
  EXPECT_FALSE(event.Wait(0));  // no event: nothing to wait for
  ASSERT_TRUE(event.Create());
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0)) << "auto-reset: one wait consumes the signal";
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  ASSERT_TRUE(event.Create());  // a second Create replaces the event with a fresh one
  EXPECT_FALSE(event.Wait(0));
}

TEST(CEvent, WaitAnyTakesTheFirstSignalledInListOrder) {
  thread::CEvent a, b;
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create());
  EXPECT_EQ(thread::CEvent::WaitAny({&a, &b}, 1), -1);
  a.Set();
  b.Set();
  EXPECT_EQ(thread::CEvent::WaitAny({&a, &b}, 0), 0);
  EXPECT_EQ(thread::CEvent::WaitAny({&a, &b}, 0), 1);
  EXPECT_EQ(thread::CEvent::WaitAny({&a, &b}, 0), -1);

  // A wait without limit is woken by a set from another thread.
  std::thread setter([&b] { b.Set(); });
  EXPECT_EQ(thread::CEvent::WaitAny({&a, &b}, thread::kInfinite), 1);
  setter.join();
}

// ---- CThread ---------------------------------------------------------------------------------

namespace {

struct Handoff {
  thread::CEvent gate;
  std::atomic<bool> first_done{false};
  std::atomic<bool> second_saw_first_done{false};
};

uint32_t FirstProc(void* p) {
  auto* h = static_cast<Handoff*>(p);
  h->gate.Wait(thread::kInfinite);
  h->first_done = true;
  return 0;
}

uint32_t SecondProc(void* p) {
  auto* h = static_cast<Handoff*>(p);
  h->second_saw_first_done = h->first_done.load();
  return 0;
}

}  // namespace

TEST(CThread, StartJoinsThePreviousThreadAndDestructorJoins) {
  Handoff h;
  ASSERT_TRUE(h.gate.Create());
  {
    thread::CThread t;
    ASSERT_TRUE(t.Start(&FirstProc, &h));
    EXPECT_FALSE(t.WaitEnd(0));  // held at the gate
    // The second Start runs on a helper thread: it must not return before the first ends.
    std::thread starter([&] { EXPECT_TRUE(t.Start(&SecondProc, &h)); });
    h.gate.Set();
    starter.join();
    EXPECT_TRUE(h.first_done);
    EXPECT_TRUE(t.WaitEnd(thread::kInfinite));
    EXPECT_TRUE(h.second_saw_first_done) << "the second thread ran before the first ended";

    ASSERT_TRUE(t.Start(&FirstProc, &h));
    h.first_done = false;
    h.gate.Set();
  }  // destroying the thread object waits for the thread
  EXPECT_TRUE(h.first_done);
}

// ---- CWorkerThreadManager ----------------------------------------------------------------------

TEST(CWorkerThreadManager, RunsJobsInOrderOneAtATimeEachFollowedByRelease) {
  JobLog log;
  std::atomic<int> running{0}, max_running{0};
  thread::CWorkerThreadManager manager;
  ASSERT_TRUE(manager.Start());
  for (const char* name : {"a", "b", "c"}) {
    manager.AddJob(new LoggingJob(log, name, nullptr, nullptr, &running, &max_running));
  }
  manager.WaitAll();
  EXPECT_EQ(log.lines(), (Lines{"run a", "release a", "run b", "release b", "run c", "release c"}));
  EXPECT_EQ(max_running.load(), 1);
}

TEST(CWorkerThreadManager, ClearLetsTheRunningJobFinishAndReleasesQueuedOnesUnrun) {
  JobLog log;
  thread::CEvent started, gate;
  ASSERT_TRUE(started.Create());
  ASSERT_TRUE(gate.Create());
  thread::CWorkerThreadManager manager;
  ASSERT_TRUE(manager.Start());
  manager.AddJob(new LoggingJob(log, "running", &started, &gate));
  ASSERT_TRUE(started.Wait(thread::kInfinite));
  manager.AddJob(new LoggingJob(log, "queued1"));
  manager.AddJob(new LoggingJob(log, "queued2"));

  // The stop is asked for while the first job is still held, so it is in place before that job
  // ends whatever the scheduling; Clear then waits for the job and releases the other two.
  manager.RequestStop();
  std::thread clearer([&manager] { manager.Clear(); });
  gate.Set();
  clearer.join();
  EXPECT_EQ(log.lines(),
            (Lines{"run running", "release running", "release queued1", "release queued2"}));

  // The list is empty: a restarted worker finds nothing left to run.
  ASSERT_TRUE(manager.Start());
  manager.WaitAll();
  EXPECT_EQ(log.lines().size(), 4u);
}

TEST(CWorkerThreadManager, WaitAllReturnsWhenIdleOrWhenNoWorkerRuns) {
  JobLog log;
  thread::CWorkerThreadManager idle;
  ASSERT_TRUE(idle.Start());
  idle.WaitAll();
  idle.WaitAll();

  // Without a worker, nothing would ever empty the list: WaitAll must not hang.
  thread::CWorkerThreadManager unstarted;
  unstarted.AddJob(new LoggingJob(log, "queued"));
  unstarted.WaitAll();
  EXPECT_TRUE(log.lines().empty());
}

TEST(CWorkerThreadManager, StopBeforeStartDoesNothingAndJobsAddedEarlyRunAfterStart) {
  JobLog log;
  thread::CWorkerThreadManager manager;
  manager.StopThread();
  manager.StopThread();
  manager.AddJob(new LoggingJob(log, "early"));
  manager.StopThread();  // the queued job stays queued
  EXPECT_TRUE(log.lines().empty());
  ASSERT_TRUE(manager.Start());
  manager.WaitAll();
  EXPECT_EQ(log.lines(), (Lines{"run early", "release early"}));
}

TEST(CWorkerThreadManager, MemberFunctionJobAndRestart) {
  struct Counter {
    std::atomic<int> calls{0};
    void Bump() { ++calls; }
  } counter;
  thread::CWorkerThreadManager manager;
  ASSERT_TRUE(manager.Start());
  manager.AddJob(new thread::CWorkerThread<Counter>(&counter, &Counter::Bump));
  manager.WaitAll();
  ASSERT_TRUE(manager.Start());  // a second Start stops the first worker and starts anew
  manager.AddJob(new thread::CWorkerThread<Counter>(&counter, &Counter::Bump));
  manager.AddJob(new thread::CWorkerThread<Counter>(&counter, &Counter::Bump));
  manager.WaitAll();
  EXPECT_EQ(counter.calls.load(), 3);
}

// ---- Time source -----------------------------------------------------------------------------

namespace {

std::vector<uint64_t> g_raw_readings;
size_t g_raw_index = 0;
uint64_t TableClock() {
  return g_raw_readings[g_raw_index++];
}

std::atomic<uint64_t> g_zigzag{0};
// Jumps back and forth: +7 then -5 on alternate reads.
uint64_t ZigzagClock() {
  const uint64_t n = g_zigzag.fetch_add(1);
  return 1000 + (n / 2) * 2 + ((n & 1) ? 7 : 0);
}

}  // namespace

TEST(GetMonotonicTime, NeverDecreasesAndClampsInsteadOfWrapping) {
  struct Case {
    uint64_t raw;
    uint32_t expected;
  };
  const Case cases[] = {
      {10, 10},                       // first reading
      {20, 20},                       // increasing
      {20, 20},                       // equal
      {15, 20},                       // backwards: the previous value holds
      {30, 30},                       // forwards again
      {0xFFFFFFF0ull, 0xFFFFFFF0u},   // close to the u32 limit
      {0x100000005ull, 0xFFFFFFFFu},  // past it: clamped, not wrapped to 5
      {3, 0xFFFFFFFFu},               // a clock that wrapped to a small value
      {0x1FFFFFFFFull, 0xFFFFFFFFu},  // stays at the limit
  };
  g_raw_readings.clear();
  for (const Case& c : cases) g_raw_readings.push_back(c.raw);
  g_raw_index = 0;
  thread::SetRawClockForTest(&TableClock);
  for (const Case& c : cases) {
    EXPECT_EQ(thread::GetMonotonicTime(), c.expected) << "raw " << c.raw;
  }
  thread::SetRawClockForTest(nullptr);
}

TEST(GetMonotonicTime, ConcurrentReadersNeverSeeTimeGoBack) {
  g_zigzag = 0;
  thread::SetRawClockForTest(&ZigzagClock);
  std::atomic<bool> went_back{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&went_back] {
      uint32_t last = 0;
      for (int i = 0; i < 20000; ++i) {
        const uint32_t now = thread::GetMonotonicTime();
        if (now < last) went_back = true;
        last = now;
      }
    });
  }
  for (std::thread& r : readers) r.join();
  thread::SetRawClockForTest(nullptr);
  EXPECT_FALSE(went_back);

  // The real clock counts from process start and does not go back either.
  const uint32_t a = thread::GetMonotonicTime();
  const uint32_t b = thread::GetMonotonicTime();
  EXPECT_LE(a, b);
  EXPECT_LT(b, 24u * 3600u * 1000u) << "counted from process start, not from boot";
}

TEST(TimerResolution, SetAndEndArePaired) {
  EXPECT_EQ(InitTimerResolution(), 0u);
  EXPECT_EQ(GetTimerResolution(), 1u);
  EXPECT_EQ(InitTimerResolution(), 0u);  // a second init replaces the period
  EXPECT_EQ(GetTimerResolution(), 1u);
  EndTimerResolution();
  EXPECT_EQ(GetTimerResolution(), 0u);
  EndTimerResolution();
  EXPECT_EQ(GetTimerResolution(), 0u);
}

// ---- WaitForProcessEnd -----------------------------------------------------------------------

TEST(WaitForProcessEnd, ProcessThatIsGoneCountsAsEnded) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);  // reaped: the ID names no process now
  int pumps = 0;
  thread::SetProcessWaitPump([&pumps] { ++pumps; });
  EXPECT_TRUE(thread::WaitForProcessEnd(uint32_t(child)));
  EXPECT_TRUE(thread::WaitForProcessEnd(0));
  EXPECT_TRUE(thread::WaitForProcessEnd(0xFFFFFFF0u));
  thread::SetProcessWaitPump(nullptr);
  EXPECT_EQ(pumps, 0);
}

TEST(WaitForProcessEnd, WaitsForAChildAndPumpsBetweenWaits) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ends once the parent writes a byte (or closes the pipe).
    close(pipe_fds[1]);
    char byte;
    (void)!read(pipe_fds[0], &byte, 1);
    _exit(0);
  }
  close(pipe_fds[0]);
  // The child can only end after the pump ran, so the wait has to pump rather than block.
  int pumps = 0;
  thread::SetProcessWaitPump([&pumps, fd = pipe_fds[1]] {
    if (pumps++ == 0) (void)!write(fd, "x", 1);
  });
  EXPECT_TRUE(thread::WaitForProcessEnd(uint32_t(child)));
  thread::SetProcessWaitPump(nullptr);
  EXPECT_GE(pumps, 1);
  close(pipe_fds[1]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
}
