/*
 * Spawns the desktop's opener, or only logs the request, and leaves waiting for the child to a
 * detached thread.
 */
#include "platform/desktop_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "platform/notice.h"

extern char** environ;

namespace platform {

bool OpenWithDesktop(const std::string& target_utf8) {
  if (NoticesGoToSink()) {
    std::fprintf(stderr, "open: %s\n", target_utf8.c_str());
    return true;
  }
  std::string program = "xdg-open";
  // The array must end in null, and `program` must outlive the spawn call.
  std::vector<char*> argv = {program.data(), const_cast<char*>(target_utf8.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Reap it whenever it ends, so that no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  // Only the start is reported: the exit status is dropped, so a target xdg-open rejects still
  // gives true.
  return true;
}

}  // namespace platform
