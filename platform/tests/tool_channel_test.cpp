// The tool channel: a listener thread in this process, a sender that waits for the handled message,
// and the refusals (nobody listening, no acknowledgement, another user).

#include "platform/tool_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/known_folders.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

uint64_t UniqueHandle(uint64_t n) {
  return (uint64_t(getpid()) << 20) ^ n ^ 0xABC000000000ull;
}

TEST(ToolChannel, SocketPathIsInTheRuntimeFolder) {
  EXPECT_EQ(ToolSocketPath(0x1A2B), RuntimeFolder() + "/playhost-tool-1a2b.sock");
}

TEST(ToolChannel, MessageArrivesWholeAndIsAcknowledgedAfterHandling) {
  const uint64_t handle = UniqueHandle(1);
  ToolListener listener;
  ASSERT_TRUE(listener.Listen(handle));
  struct stat st;
  ASSERT_EQ(stat(ToolSocketPath(handle).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::atomic<bool> handled{false};
  ToolMessage received;
  std::thread tool([&] {
    EXPECT_TRUE(listener.ServeOne(
        [&](const ToolMessage& m) {
          received = m;
          handled = true;
        },
        120000));
  });
  // The limits on both sides only guard against a hang.
  const ToolMessage sent{0x8001u, 0x1122334455667788ull, 0xFFFFFFFF00000001ull};
  EXPECT_TRUE(SendToolMessage(handle, sent, 120000));
  EXPECT_TRUE(handled.load());  // the ack comes only after the handler ran
  tool.join();
  EXPECT_EQ(received.message, sent.message);
  EXPECT_EQ(received.wparam, sent.wparam);
  EXPECT_EQ(received.lparam, sent.lparam);

  listener.Close();
  EXPECT_NE(access(ToolSocketPath(handle).c_str(), F_OK), 0);  // the socket file is removed
}

TEST(ToolChannel, FailsWithoutAListenerOrAnAcknowledgement) {
  EXPECT_FALSE(SendToolMessage(UniqueHandle(2), ToolMessage{1, 2, 3}, 1000));

  ToolListener idle;
  ASSERT_TRUE(idle.Listen(UniqueHandle(3)));
  EXPECT_FALSE(idle.ServeOne([](const ToolMessage&) {}, 0));  // nobody called
  // A connection is queued but never served: the sender gives up when its time runs out.
  EXPECT_FALSE(SendToolMessage(UniqueHandle(3), ToolMessage{1, 2, 3}, 50));
}

TEST(ToolChannel, ListenerReplacesAStaleSocket) {
  const uint64_t handle = UniqueHandle(4);
  {
    // A socket file left behind by a tool that died.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = ToolSocketPath(handle);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  ToolListener listener;
  ASSERT_TRUE(listener.Listen(handle));
}

TEST(ToolChannel, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A runtime folder both users can reach, so that only the credential check stands between them.
  testsupport::TempDir tmp;
  ASSERT_EQ(chmod(tmp.host().c_str(), 0777), 0);
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.host().c_str());
  const uint64_t handle = UniqueHandle(5);
  ToolListener listener;
  ASSERT_TRUE(listener.Listen(handle));
  ASSERT_EQ(chmod(ToolSocketPath(handle).c_str(), 0666), 0);

  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(SendToolMessage(handle, ToolMessage{7, 8, 9}, 5000) ? 1 : 0);
  }
  bool called = false;
  EXPECT_FALSE(listener.ServeOne([&](const ToolMessage&) { called = true; }, 10000));
  EXPECT_FALSE(called);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the sender was not acknowledged
}

TEST(ToolChannel, ListenerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testsupport::TempDir tmp;
  ASSERT_EQ(chmod(tmp.host().c_str(), 0777), 0);
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.host().c_str());
  const uint64_t handle = UniqueHandle(6);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    ToolListener listener;
    if (!listener.Listen(handle) || chmod(ToolSocketPath(handle).c_str(), 0666) != 0) _exit(3);
    const char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(4);
    // Would acknowledge, but it is refused as well: it sees root, not its own user.
    _exit(listener.ServeOne([](const ToolMessage&) {}, 10000) ? 1 : 0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_FALSE(SendToolMessage(handle, ToolMessage{7, 8, 9}, 5000));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
