// Threading primitives: a recursive critical section with its scoped lock, an auto-reset event,
// a locked reference counter, a joinable thread, the worker thread that runs queued jobs in order,
// and the time source (milliseconds that never go backwards).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>

#include "foundation/interface.h"

namespace thread {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Recursive, like the critical sections the engine was designed around.
class CCriticalSection {
 public:
  class CImpl;
  CCriticalSection();
  virtual ~CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter();
  void Leave();

 private:
  CImpl* impl_;
};

class CCriticalLock {
 public:
  explicit CCriticalLock(CCriticalSection& section) : section_(&section) {
    section_->Enter();
    locked_ = true;
  }
  virtual ~CCriticalLock() {
    if (locked_) section_->Leave();
  }
  CCriticalLock(const CCriticalLock&) = delete;
  CCriticalLock& operator=(const CCriticalLock&) = delete;

  void Unlock() {
    if (locked_) {
      section_->Leave();
      locked_ = false;
    }
  }

 private:
  bool locked_ = false;
  CCriticalSection* section_;
};

// An unnamed auto-reset event that starts non-signalled. Waiting on several events at once is
// WaitAny.
class CEvent {
 public:
  struct State;
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  bool Create();  // replaces an earlier event
  void Close();
  bool IsCreated() const { return state_ != nullptr; }
  void Set();
  void Reset();
  // True when the event was signalled within timeout_ms (kInfinite: no limit); consumes it.
  bool Wait(uint32_t timeout_ms);
  // Index of the first signalled event of the list (consumed), or -1 after timeout_ms.
  static int WaitAny(std::initializer_list<CEvent*> events, uint32_t timeout_ms);

 private:
  State* state_ = nullptr;
};

// A joinable thread; destroying it waits for the thread to end.
class CThread {
 public:
  using Procedure = uint32_t (*)(void* param);
  CThread() = default;
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Joins a previous thread first, then starts `proc(param)`.
  bool Start(Procedure proc, void* param);
  bool Exists() const;
  // True when the thread has ended (or none exists) within timeout_ms.
  bool WaitEnd(uint32_t timeout_ms);
  // Waits without limit and forgets the thread.
  void Join();

 private:
  struct Handle;
  Handle* handle_ = nullptr;
};

}  // namespace thread

class IWorkerThread : public IInterface {
 public:
  virtual void Run() = 0;
};

namespace thread {

// A job that calls one member function of one object.
template <class T>
class CWorkerThread : public common::RefCounted<IWorkerThread> {
 public:
  CWorkerThread(T* object, void (T::*method)()) : object_(object), method_(method) {}
  void Run() override { (object_->*method_)(); }

 private:
  T* object_;
  void (T::*method_)();
};

// One background thread that runs queued jobs one at a time, in the order they were added.
class CWorkerThreadManager {
 public:
  CWorkerThreadManager();
  virtual ~CWorkerThreadManager();

  bool Start();
  // Takes over the caller's reference.
  void AddJob(IWorkerThread* job);
  // Returns once the list is empty and no job runs, or at once when the worker is not running
  // (nothing could empty the list then).
  void WaitAll();
  // Asks the worker to end once the running job (if any) has finished, without waiting for
  // it; jobs still queued then stay queued. Does nothing before Start.
  void RequestStop();
  // Lets a running job finish and stops the thread; jobs still queued stay queued, not run.
  void StopThread();
  // StopThread, then releases every queued job without running it.
  void Clear();

 private:
  static uint32_t ThreadProc(void* self);
  void ThreadLoop();

  CCriticalSection lock_;
  std::list<common::Ref<IWorkerThread>> jobs_;
  CEvent stopEvent_;
  CEvent jobEvent_;
  CThread worker_;
  bool busy_ = false;
  // True from a successful Start to the end of StopThread (guarded by lock_). WaitAll stops
  // waiting when no worker is there to empty the list.
  bool running_ = false;
};

// Waits until the process ends (the command line's P option). A process that cannot be found is
// taken as gone. Between waits of at most 50 ms the message pump hook, when set, runs once.
bool WaitForProcessEnd(uint32_t process_id);
void SetProcessWaitPump(std::function<void()> pump);

// Milliseconds that never go backwards, counted from process start, shared by every reader.
uint32_t GetMonotonicTime();

// For tests: replaces the raw clock (milliseconds; null restores the real one) and forgets the
// last returned value. Readings above 0xFFFFFFFF count as 0xFFFFFFFF.
void SetRawClockForTest(uint64_t (*raw_clock)());

}  // namespace thread

// The finest timer period: nothing to set on this platform; returns 0 (success) and remembers it.
uint32_t InitTimerResolution();
// Ends the period set by InitTimerResolution, when one is set.
void EndTimerResolution();
// The period in milliseconds while one is set, else 0.
uint32_t GetTimerResolution();
