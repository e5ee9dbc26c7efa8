// Waiting for another process: a child that ends when its pipe closes.

#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/detail/process_poll.h"

namespace platform {
namespace {

using WaitFunction = ProcessWait (*)(int32_t, int);

// A child that lives until `release` is called.
class Child {
 public:
  Child() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[1]);
      char c;
      while (read(fds[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(fds[0]);
    writeEnd_ = fds[1];
  }
  ~Child() {
    Release();
    Reap();
  }
  void Release() {
    if (writeEnd_ >= 0) close(writeEnd_);
    writeEnd_ = -1;
  }
  void Reap() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int writeEnd_ = -1;
};

class WaitForProcessExitTest : public testing::TestWithParam<WaitFunction> {};

TEST_P(WaitForProcessExitTest, TimesOutWhileRunningAndEndsWhenItEnds) {
  const WaitFunction wait = GetParam();
  Child child;
  ASSERT_GT(child.pid(), 0);
  EXPECT_EQ(wait(child.pid(), 0), ProcessWait::TimedOut);
  EXPECT_EQ(wait(child.pid(), 30), ProcessWait::TimedOut);
  // The polling wait sees a process until it is reaped, so reap it beside the wait.
  const pid_t pid = child.pid();
  std::thread reaper([&] {
    child.Release();
    child.Reap();
  });
  EXPECT_EQ(wait(pid, 60000), ProcessWait::Ended);
  reaper.join();
}

TEST_P(WaitForProcessExitTest, MissingProcessHasEndedAndBadIdsFail) {
  const WaitFunction wait = GetParam();
  pid_t gone;
  {
    Child child;
    gone = child.pid();
  }  // released and reaped: the id names nobody now
  EXPECT_EQ(wait(gone, 1000), ProcessWait::Ended);
  EXPECT_EQ(wait(0, 10), ProcessWait::Failed);
  EXPECT_EQ(wait(-1, 10), ProcessWait::Failed);
}

INSTANTIATE_TEST_SUITE_P(PidfdAndPolling, WaitForProcessExitTest,
                         testing::Values(&WaitForProcessExit, &detail::WaitForProcessExitPolling),
                         [](const testing::TestParamInfo<WaitFunction>& info) {
                           return std::string(info.param == &WaitForProcessExit ? "Pidfd"
                                                                                : "Polling");
                         });

}  // namespace
}  // namespace platform
