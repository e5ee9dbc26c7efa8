// The 3D engine's error log (error_log.h). The queue, the once-set and the main thread's id are
// guarded by one critical section; the notice is shown outside it.
#include "engine3d/core/error_log.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "foundation/thread.h"
#include "foundation/usernotice.h"

namespace teskengine {
namespace {

// Routes each failure to an immediate notice or to a shared queue, which ShowQueuedErrors or
// TakeQueuedErrors later empties. The set of texts already reported is separate from the queue:
// emptying the queue does not let a text through ReportErrorOnce again, only ForgetReportedOnce
// does.
struct ErrorLog {
  thread::CCriticalSection lock;
  std::vector<std::string> queue;
  std::set<std::string> reportedOnce;
  std::thread::id mainThread;  // none until SetErrorLogMainThread
  std::atomic<bool> showAtOnce{true};
};

ErrorLog& Log() {
  static ErrorLog log;
  return log;
}

bool OnMainThread(ErrorLog& log) {
  thread::CCriticalLock lock(log.lock);
  return log.mainThread != std::thread::id() && log.mainThread == std::this_thread::get_id();
}

}  // namespace

bool ReportError(const std::string& message) {
  ErrorLog& log = Log();
  if (OnMainThread(log) && log.showAtOnce.load()) return usernotice::ShowError(message);
  thread::CCriticalLock lock(log.lock);
  log.queue.push_back(message);
  return false;
}

bool ReportErrorOnce(const std::string& message) {
  ErrorLog& log = Log();
  {
    thread::CCriticalLock lock(log.lock);
    // The insert both tests and records the text under one lock, so of two threads reporting the
    // same text at once only one goes on. The lock ends with this block, before ReportError takes
    // it again or shows a notice.
    if (!log.reportedOnce.insert(message).second) return false;
  }
  return ReportError(message);
}

void ForgetReportedOnce() {
  ErrorLog& log = Log();
  thread::CCriticalLock lock(log.lock);
  log.reportedOnce.clear();
}

void ShowQueuedErrors() {
  ErrorLog& log = Log();
  std::string text;
  {
    thread::CCriticalLock lock(log.lock);
    for (const std::string& message : log.queue) text += message + "\n";
    log.queue.clear();
  }
  // Shown after the lock is released, so other threads can keep reporting meanwhile; what they add
  // stays queued for the next call.
  if (!text.empty()) usernotice::ShowError(text);
}

void SetErrorLogMainThread() {
  ErrorLog& log = Log();
  thread::CCriticalLock lock(log.lock);
  log.mainThread = std::this_thread::get_id();
}

void ResetErrorLogMainThread() {
  ErrorLog& log = Log();
  thread::CCriticalLock lock(log.lock);
  log.mainThread = std::thread::id();
}

void SetShowErrorsAtOnce(bool atOnce) {
  Log().showAtOnce.store(atOnce);
}

int QueuedErrorCount() {
  ErrorLog& log = Log();
  thread::CCriticalLock lock(log.lock);
  return int(log.queue.size());
}

}  // namespace teskengine

namespace teskengine {

std::vector<std::string> TakeQueuedErrors() {
  ErrorLog& log = Log();
  thread::CCriticalLock lock(log.lock);
  std::vector<std::string> taken;
  // The swap empties the queue without copying its strings.
  taken.swap(log.queue);
  return taken;
}

}  // namespace teskengine
