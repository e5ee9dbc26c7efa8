// Whole-or-nothing file writes: an unnamed (or, where refused, named) temporary beside the target,
// flushed, then renamed over it.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {

namespace {

constexpr int kNameAttempts = 16;

std::string TemporaryPrefix(const std::string& name) {
  return "." + name + ".tmp-";
}

// ".<name>.tmp-<pid>-<counter>-<random>": the process ID lets a later writer tell a leftover of a
// dead writer from a temporary that is being put in place right now.
std::string TemporaryName(const std::string& name) {
  static std::atomic<uint32_t> counter{0};
  thread_local std::minstd_rand random{std::random_device{}()};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%d-%u-%08x", int(getpid()), unsigned(counter++),
                unsigned(random()));
  return TemporaryPrefix(name) + suffix;
}

// The process ID a temporary of `name` carries, or 0 when `entry` is not one.
pid_t WriterOf(const char* entry, const std::string& prefix) {
  if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* digits = entry + prefix.size();
  if (digits[0] < '0' || digits[0] > '9') return 0;  // strtol would take signs and blanks
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(digits, &end, 10);
  if (*end != '-' || errno != 0 || pid <= 0 || pid > INT32_MAX) return 0;
  return pid_t(pid);
}

// Removes the temporaries of `name` whose writers have ended. A live process (or one we may not
// signal) keeps its temporary, and so does this process: another thread may be writing the target.
void RemoveStaleTemporaries(int dir_fd, const std::string& name) {
  const int list_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* dir = fdopendir(list_fd);
  if (dir == nullptr) {
    close(list_fd);
    return;
  }
  const std::string prefix = TemporaryPrefix(name);
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const pid_t writer = WriterOf(entry->d_name, prefix);
    if (writer == 0 || writer == self) continue;
    if (kill(writer, 0) != 0 && errno == ESRCH) unlinkat(dir_fd, entry->d_name, 0);
  }
  closedir(dir);
}

bool CanLinkUnnamedFiles() {
  static const bool proc = access("/proc/self/fd", X_OK) == 0;
  return proc;
}

}  // namespace

AtomicFile::~AtomicFile() {
  Discard();
}

bool AtomicFile::Open(const std::string& path, FileModeRule rule, unsigned mode,
                      TemporaryKind kind) {
  Discard();
  if (path.empty() || path.back() == '/') return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return false;

  dirFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return false;
  name_ = std::move(name);
  failed_ = false;
  RemoveStaleTemporaries(dirFd_, name_);

  const mode_t create_mode = mode_t(mode & 07777);
  if (kind == TemporaryKind::kUnnamedWherePossible && CanLinkUnnamedFiles()) {
    fd_ = openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, create_mode);
  }
  for (int attempt = 0; fd_ < 0 && attempt < kNameAttempts; ++attempt) {
    std::string temp = TemporaryName(name_);
    fd_ = openat(dirFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                 create_mode);
    if (fd_ >= 0) {
      tempName_ = std::move(temp);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd_ < 0) {
    Discard();
    return false;
  }

  // The permissions of the file being replaced; a link is replaced, so its target's do not count.
  struct stat old {};
  if (rule == FileModeRule::kExact) {
    if (fchmod(fd_, create_mode) != 0) failed_ = true;
  } else if (fstatat(dirFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(old.st_mode)) {
    if (fchmod(fd_, old.st_mode & 07777) != 0) failed_ = true;
  }
  return true;
}

bool AtomicFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  if (offset > uint64_t(INT64_MAX) - size) {
    failed_ = true;
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        pwrite(fd_, static_cast<const char*>(data) + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) {
    Discard();
    return false;
  }
  bool ok = !failed_ && fsync(fd_) == 0;
  if (ok && tempName_.empty()) {
    // Give the unnamed file a name of its own; only from here to the rename can a kill leave it.
    ok = false;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    for (int attempt = 0; !ok && attempt < kNameAttempts; ++attempt) {
      std::string temp = TemporaryName(name_);
      ok = linkat(AT_FDCWD, proc, dirFd_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           (errno != EEXIST && linkat(fd_, "", dirFd_, temp.c_str(), AT_EMPTY_PATH) == 0);
      if (ok) {
        tempName_ = std::move(temp);
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) ok = false;
  ok = ok && renameat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str()) == 0;
  if (!ok) {
    Discard();
    return false;
  }
  tempName_.clear();
  // Make the rename itself durable.
  fsync(dirFd_);
  Discard();
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempName_.empty() && dirFd_ >= 0) unlinkat(dirFd_, tempName_.c_str(), 0);
  tempName_.clear();
  if (dirFd_ >= 0) close(dirFd_);
  dirFd_ = -1;
  name_.clear();
  failed_ = false;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, FileModeRule rule,
                         unsigned mode) {
  if (size > 0 && data == nullptr) return false;
  AtomicFile file;
  if (!file.Open(path, rule, mode)) return false;
  if (size > 0 && !file.WriteAt(0, data, size)) return false;
  return file.Commit();
}

}  // namespace platform
