// Events, joinable threads, process waits, the time source and the timer period.
//
// Events share one mutex and one condition variable: an event is a flag, Set raises it and
// wakes every waiter, and a waiter on several events looks at all their flags under the same
// mutex. Waits are rare and short-lived in the engine, so the shared wake-up costs nothing
// that matters and WaitAny stays simple and exact.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/thread.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace thread {

namespace {

std::mutex& EventMutex() {
  static std::mutex mutex;
  return mutex;
}

std::condition_variable& EventCondition() {
  static std::condition_variable condition;
  return condition;
}

}  // namespace

struct CEvent::State {
  bool signalled = false;
};

CEvent::~CEvent() {
  Close();
}

bool CEvent::Create() {
  Close();
  State* state = new (std::nothrow) State;
  if (state == nullptr) return false;
  std::lock_guard<std::mutex> lock(EventMutex());
  state_ = state;
  return true;
}

void CEvent::Close() {
  {
    std::lock_guard<std::mutex> lock(EventMutex());
    if (state_ == nullptr) return;
    delete state_;
    state_ = nullptr;
  }
  // A waiter on this event alone must not sleep on forever.
  EventCondition().notify_all();
}

void CEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(EventMutex());
    if (state_ == nullptr) return;
    state_->signalled = true;
  }
  EventCondition().notify_all();
}

void CEvent::Reset() {
  std::lock_guard<std::mutex> lock(EventMutex());
  if (state_ != nullptr) state_->signalled = false;
}

bool CEvent::Wait(uint32_t timeout_ms) {
  return WaitAny({this}, timeout_ms) == 0;
}

int CEvent::WaitAny(std::initializer_list<CEvent*> events, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(EventMutex());
  // Index of the first signalled event, consumed (auto-reset); -1 when none is signalled.
  // -2 when no event of the list exists: nothing could ever wake the wait.
  auto take = [&events]() {
    int index = 0;
    bool any = false;
    for (CEvent* event : events) {
      if (event != nullptr && event->state_ != nullptr) {
        any = true;
        if (event->state_->signalled) {
          event->state_->signalled = false;
          return index;
        }
      }
      ++index;
    }
    return any ? -1 : -2;
  };
  int found = take();
  if (found >= 0) return found;
  if (found == -2 || timeout_ms == 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (timeout_ms == kInfinite) {
      EventCondition().wait(lock);
    } else if (EventCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
      found = take();
      return found >= 0 ? found : -1;
    }
    found = take();
    if (found >= 0) return found;
    if (found == -2) return -1;  // every event was closed while we waited
  }
}

// The thread object and its end flag live in a shared block so that a thread which outlives
// its CThread (see Join) never touches freed memory.
struct CThread::Handle {
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended_condition;
    bool ended = false;
  };
  std::shared_ptr<Shared> shared;
  std::thread thread;
};

CThread::~CThread() {
  Join();
}

bool CThread::Start(Procedure proc, void* param) {
  Join();
  auto handle = std::make_unique<Handle>();
  handle->shared = std::make_shared<Handle::Shared>();
  try {
    handle->thread = std::thread([proc, param, shared = handle->shared]() {
      proc(param);
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->ended = true;
      }
      shared->ended_condition.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  handle_ = handle.release();
  return true;
}

bool CThread::Exists() const {
  return handle_ != nullptr;
}

bool CThread::WaitEnd(uint32_t timeout_ms) {
  if (handle_ == nullptr) return true;
  Handle::Shared& shared = *handle_->shared;
  std::unique_lock<std::mutex> lock(shared.mutex);
  if (timeout_ms == kInfinite) {
    shared.ended_condition.wait(lock, [&shared] { return shared.ended; });
    return true;
  }
  return shared.ended_condition.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                         [&shared] { return shared.ended; });
}

void CThread::Join() {
  if (handle_ == nullptr) return;
  if (handle_->thread.joinable()) {
    // A thread cannot join itself (that would wait forever); it is let go instead and ends on
    // its own.
    if (handle_->thread.get_id() == std::this_thread::get_id()) {
      handle_->thread.detach();
    } else {
      handle_->thread.join();
    }
  }
  delete handle_;
  handle_ = nullptr;
}

// ---- Worker thread -------------------------------------------------------------------------

CWorkerThreadManager::CWorkerThreadManager() = default;

CWorkerThreadManager::~CWorkerThreadManager() {
  Clear();
}

bool CWorkerThreadManager::Start() {
  StopThread();
  if (!stopEvent_.Create() || !jobEvent_.Create()) return false;
  {
    CCriticalLock lock(lock_);
    running_ = true;
  }
  if (!worker_.Start(&CWorkerThreadManager::ThreadProc, this)) {
    CCriticalLock lock(lock_);
    running_ = false;
    return false;
  }
  return true;
}

uint32_t CWorkerThreadManager::ThreadProc(void* self) {
  static_cast<CWorkerThreadManager*>(self)->ThreadLoop();
  return 0;
}

void CWorkerThreadManager::ThreadLoop() {
  for (;;) {
    bool pending;
    {
      CCriticalLock lock(lock_);
      pending = !jobs_.empty() || busy_;
    }
    if (!pending) {
      // Stop event first: when both are set, stopping wins.
      if (CEvent::WaitAny({&stopEvent_, &jobEvent_}, kInfinite) != 1) return;
    } else if (stopEvent_.Wait(0)) {
      // A stop that arrives while jobs are queued takes effect between jobs: the queued ones
      // stay in the list for Clear to release.
      return;
    }
    CCriticalLock lock(lock_);
    if (jobs_.empty()) continue;
    common::Ref<IWorkerThread> job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.Unlock();
    job->Run();
    job.reset();
    // Cleared under the lock: WaitAll reads the flag under it from another thread.
    CCriticalLock relock(lock_);
    busy_ = false;
  }
}

void CWorkerThreadManager::AddJob(IWorkerThread* job) {
  if (job == nullptr) return;
  {
    CCriticalLock lock(lock_);
    jobs_.push_back(common::Ref<IWorkerThread>::Adopt(job));
  }
  jobEvent_.Set();  // does nothing before Start: the job runs once the worker starts
}

void CWorkerThreadManager::WaitAll() {
  for (;;) {
    {
      CCriticalLock lock(lock_);
      if ((jobs_.empty() && !busy_) || !running_) return;
    }
    platform::SleepMilliseconds(1);
  }
}

void CWorkerThreadManager::RequestStop() {
  stopEvent_.Set();
}

void CWorkerThreadManager::StopThread() {
  if (worker_.Exists() && !worker_.WaitEnd(0)) {
    stopEvent_.Set();
    worker_.WaitEnd(kInfinite);
  }
  worker_.Join();
  {
    CCriticalLock lock(lock_);
    running_ = false;
  }
  stopEvent_.Reset();
  stopEvent_.Close();
  jobEvent_.Reset();
  jobEvent_.Close();
}

void CWorkerThreadManager::Clear() {
  StopThread();
  CCriticalLock lock(lock_);
  jobs_.clear();
}

// ---- Process wait --------------------------------------------------------------------------

namespace {

std::mutex& PumpMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& PumpHook() {
  static std::function<void()> pump;
  return pump;
}

}  // namespace

void SetProcessWaitPump(std::function<void()> pump) {
  std::lock_guard<std::mutex> lock(PumpMutex());
  PumpHook() = std::move(pump);
}

bool WaitForProcessEnd(uint32_t process_id) {
  // IDs outside the host's positive pid range name no process we could wait for.
  if (process_id == 0 || process_id > 0x7FFFFFFFu) return true;
  for (;;) {
    switch (platform::WaitForProcessExit(int32_t(process_id), 50)) {
      case platform::ProcessWait::Ended:
        return true;
      case platform::ProcessWait::Failed:
        return false;
      case platform::ProcessWait::TimedOut:
        break;
    }
    std::function<void()> pump;
    {
      std::lock_guard<std::mutex> lock(PumpMutex());
      pump = PumpHook();
    }
    if (pump) pump();
  }
}

// ---- Time source ---------------------------------------------------------------------------

namespace {

// Constant-initialised, so it is ready before any static initialiser can read the clock.
constinit std::mutex g_time_mutex;
constinit uint32_t g_last_time = 0;
constinit std::atomic<uint64_t (*)()> g_raw_clock{nullptr};

}  // namespace

uint32_t GetMonotonicTime() {
  uint64_t (*raw_clock)() = g_raw_clock.load(std::memory_order_acquire);
  const uint64_t raw = raw_clock != nullptr ? raw_clock() : platform::MillisecondsSinceStart();
  // Past 49.7 days the u32 result stays at its maximum instead of wrapping to a small value.
  const uint32_t now = raw > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(raw);
  std::lock_guard<std::mutex> lock(g_time_mutex);
  if (now >= g_last_time) g_last_time = now;
  return g_last_time;
}

void SetRawClockForTest(uint64_t (*raw_clock)()) {
  std::lock_guard<std::mutex> lock(g_time_mutex);
  g_raw_clock.store(raw_clock, std::memory_order_release);
  g_last_time = 0;
}

}  // namespace thread

// ---- Timer period --------------------------------------------------------------------------

namespace {

// The host's sleeps and clocks already have millisecond (or finer) resolution, so the period is
// only remembered, keeping the set/end pairing the main system relies on.
constexpr uint32_t kTimerPeriodMs = 1;
constinit std::mutex g_timer_mutex;
constinit bool g_timer_period_set = false;
constinit uint32_t g_timer_period_ms = 0;

}  // namespace

uint32_t InitTimerResolution() {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  if (g_timer_period_set) {
    g_timer_period_set = false;
    g_timer_period_ms = 0;
  }
  g_timer_period_ms = kTimerPeriodMs;
  g_timer_period_set = true;
  return 0;
}

void EndTimerResolution() {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  if (!g_timer_period_set) return;
  g_timer_period_set = false;
  g_timer_period_ms = 0;
}

uint32_t GetTimerResolution() {
  std::lock_guard<std::mutex> lock(g_timer_mutex);
  return g_timer_period_set ? g_timer_period_ms : 0;
}
