// The single-instance guard conflicts between objects and between processes.

#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/known_folders.h"

namespace platform {
namespace {

// Removes the lock file a test made, so runs leave nothing in the runtime folder.
class LockFileCleanup {
 public:
  explicit LockFileCleanup(std::string name) : name_(std::move(name)) {}
  ~LockFileCleanup() { unlink(InstanceLock::LockPath(name_).c_str()); }

 private:
  std::string name_;
};

std::string UniqueName() {
  return "TarnMutex test/" + std::to_string(getpid()) + "/" +
         testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Runs Acquire in a forked child; true when the child got the lock.
bool ChildAcquires(const std::string& name) {
  const pid_t pid = fork();
  if (pid == 0) {
    InstanceLock lock;
    _exit(lock.Acquire(name) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(InstanceLock, PathIsEscapedInTheRuntimeFolder) {
  EXPECT_EQ(InstanceLock::LockPath("Tarn Mutex/1"),
            RuntimeFolder() + "/playhost-Tarn%20Mutex%2F1.lock");
  EXPECT_EQ(InstanceLock::LockPath("../.."), RuntimeFolder() + "/playhost-..%2F...lock");
}

TEST(InstanceLock, SecondHolderInTheSameProcessIsRefused) {
  const std::string name = UniqueName();
  LockFileCleanup cleanup(name), cleanup_other(name + "-other");
  InstanceLock first;
  InstanceLock second;
  ASSERT_TRUE(first.Acquire(name));
  EXPECT_TRUE(first.held());
  EXPECT_FALSE(second.Acquire(name));
  EXPECT_FALSE(second.held());
  InstanceLock other;
  EXPECT_TRUE(other.Acquire(name + "-other"));  // another name is another lock
  first.Release();
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(second.Acquire(name));
}

TEST(InstanceLock, AnotherProcessIsRefusedUntilReleased) {
  const std::string name = UniqueName();
  LockFileCleanup cleanup(name);
  {
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(name));
    EXPECT_FALSE(ChildAcquires(name));
  }  // destruction drops the lock
  EXPECT_TRUE(ChildAcquires(name));
  InstanceLock again;
  EXPECT_TRUE(again.Acquire(name));  // the child's lock died with it
}

}  // namespace
}  // namespace platform
