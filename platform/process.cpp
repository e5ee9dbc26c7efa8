// Waiting for another process to end: a pidfd polled for readability, which the kernel signals
// when the process exits. Kernels without pidfd_open get a check every 10 ms instead. Also the
// start of another program from an argument vector.

#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/clock.h"
#include "platform/detail/process_poll.h"

extern char** environ;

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

int32_t StartProcess(const std::vector<std::string>& argv_utf8) {
  if (argv_utf8.empty() || argv_utf8[0].empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(argv_utf8.size() + 1);
  for (const std::string& piece : argv_utf8) argv.push_back(const_cast<char*>(piece.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  // Reaped whenever it ends, so that no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return int32_t(pid);
}

bool IsExecutableFile(const std::string& path_utf8) {
  struct stat info {};
  if (path_utf8.empty() || stat(path_utf8.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && access(path_utf8.c_str(), X_OK) == 0;
}

}  // namespace platform
