// The single-instance guard: flock on a file in the per-user runtime folder. flock belongs to the
// open file description, so a second InstanceLock in the same process conflicts as another
// process would; the lock goes away with the last descriptor, also when the process dies.

#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detail/name_escape.h"
#include "platform/known_folders.h"

namespace platform {

InstanceLock::~InstanceLock() {
  Release();
}

std::string InstanceLock::LockPath(std::string_view name) {
  return RuntimeFolder() + "/playhost-" + detail::EscapeName(name) + ".lock";
}

bool InstanceLock::Acquire(std::string_view name) {
  Release();
  const std::string path = LockPath(name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  // The file stays: removing it would let a newcomer lock a fresh file while someone still holds
  // the old one.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace platform
