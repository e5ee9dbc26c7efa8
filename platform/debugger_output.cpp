// The debugger output channel: texts go to the file PLAYHOST_DEBUG_OUTPUT names ("-" for standard
// error), appended as they are; without the variable nothing listens and nothing is written.

#include "platform/debugger_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

void WriteDebuggerOutput(std::string_view utf8) {
  const char* target = std::getenv("PLAYHOST_DEBUG_OUTPUT");
  if (target == nullptr || *target == '\0' || utf8.empty()) return;
  static std::mutex mutex;
  static std::string open_path;
  static int fd = -1;
  std::lock_guard lock(mutex);
  if (std::string_view(target) == "-") {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
    return;
  }
  if (fd < 0 || open_path != target) {
    if (fd >= 0) close(fd);
    fd = open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    open_path = fd >= 0 ? target : "";
    if (fd < 0) return;
  }
  size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t w = write(fd, utf8.data() + done, utf8.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += size_t(w);
  }
}

}  // namespace platform
