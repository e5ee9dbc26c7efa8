// Waiting for another process to end: a pidfd polled for readability, which the kernel signals
// when the process exits. Kernels without pidfd_open get a check every 10 ms instead.

#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/detail/process_poll.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace platform {
namespace detail {

ProcessWait WaitForProcessExitPolling(int32_t pid, int timeout_ms) {
  if (pid <= 0) return ProcessWait::Failed;
  const uint64_t start = MillisecondsSinceStart();
  for (;;) {
    // EPERM: the process is there but belongs to someone else.
    if (kill(pid, 0) != 0 && errno == ESRCH) return ProcessWait::Ended;
    if (timeout_ms >= 0 && MillisecondsSinceStart() - start >= uint64_t(timeout_ms))
      return ProcessWait::TimedOut;
    SleepMilliseconds(10);
  }
}

}  // namespace detail

ProcessWait WaitForProcessExit(int32_t pid, int timeout_ms) {
  if (pid <= 0) return ProcessWait::Failed;
  const long fd = syscall(SYS_pidfd_open, pid_t(pid), 0);
  if (fd < 0) {
    if (errno == ESRCH) return ProcessWait::Ended;
    if (errno == ENOSYS || errno == EPERM)
      return detail::WaitForProcessExitPolling(pid, timeout_ms);
    return ProcessWait::Failed;
  }
  const uint64_t start = MillisecondsSinceStart();
  ProcessWait result = ProcessWait::Failed;
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const uint64_t spent = MillisecondsSinceStart() - start;
      wait_ms = spent >= uint64_t(timeout_ms) ? 0 : int(uint64_t(timeout_ms) - spent);
    }
    pollfd p{int(fd), POLLIN, 0};
    const int r = poll(&p, 1, wait_ms);
    if (r > 0) {
      result = ProcessWait::Ended;
      break;
    }
    if (r == 0) {
      result = ProcessWait::TimedOut;
      break;
    }
    if (errno != EINTR) break;
  }
  close(int(fd));
  return result;
}

}  // namespace platform
