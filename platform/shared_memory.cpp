// Named shared memory on POSIX shm. Names are per user and escaped; objects are made 0600, and one
// that another user made under our name is refused (it could be read or changed by them).
// A block is only ever grown (posix_fallocate never shrinks), so a process that already maps an
// object can never lose pages under its feet.

#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detail/name_escape.h"

namespace platform {

SharedMemory::~SharedMemory() {
  Close(false);
}

std::string SharedMemory::HostName(std::string_view name) {
  return "/playhost." + std::to_string(geteuid()) + "." + detail::EscapeName(name);
}

bool SharedMemory::Create(std::string_view name, size_t size_bytes) {
  Close(false);
  if (size_bytes == 0) return false;
  const std::string host = HostName(name);
  bool created = true;
  int fd = shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = shm_open(host.c_str(), O_RDWR | O_CLOEXEC, 0);
  }
  if (fd < 0) return false;
  hostName_ = host;
  const bool ok = MapFd(fd, size_bytes, created);
  close(fd);
  if (!ok) {
    if (created) shm_unlink(host.c_str());
    hostName_.clear();
  }
  return ok;
}

bool SharedMemory::Open(std::string_view name) {
  Close(false);
  const std::string host = HostName(name);
  const int fd = shm_open(host.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  hostName_ = host;
  const bool ok = MapFd(fd, 0, false);
  close(fd);
  if (!ok) hostName_.clear();
  return ok;
}

bool SharedMemory::MapFd(int fd, size_t size_bytes, bool created) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) return false;
  // Ours, so it may be narrowed: whatever made it, only this user gets at it from now on.
  if ((created || (st.st_mode & 077) != 0) && fchmod(fd, 0600) != 0) return false;
  if (size_bytes > 0 && size_t(st.st_size) < size_bytes) {
    // Grow only. posix_fallocate keeps a larger size that another process set meanwhile;
    // ftruncate is the fall-back where the file system cannot allocate, after a fresh look.
    int err = posix_fallocate(fd, 0, off_t(size_bytes));
    if (err == EOPNOTSUPP || err == EINVAL) {
      if (fstat(fd, &st) != 0) return false;
      err = size_t(st.st_size) < size_bytes && ftruncate(fd, off_t(size_bytes)) != 0 ? errno : 0;
    }
    if (err != 0) return false;
    if (fstat(fd, &st) != 0) return false;
  }
  const size_t mapped = size_t(st.st_size);
  if (mapped == 0 || mapped < size_bytes) return false;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  data_ = p;
  size_ = mapped;
  return true;
}

void SharedMemory::Close(bool unlink) {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  if (unlink && !hostName_.empty()) shm_unlink(hostName_.c_str());
  hostName_.clear();
}

}  // namespace platform
