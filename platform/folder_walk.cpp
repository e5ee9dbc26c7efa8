// The link-free folder walk (openat with O_NOFOLLOW from an opened base) and removal with
// unlinkat relative to the walked folder, so that no component is looked up twice by its path.
#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace platform {
namespace {

// Answers simple questions about host paths, and walks folders through FolderHandle, a move-only
// owner of one directory descriptor. A walk begins with Open and goes down with OpenChild, each
// step resolved from the descriptor already held; RemoveFile then acts in the folder that was
// reached. OpenChild and RemoveFile both check the name first and then let NameOnDisk settle its
// letter case. Failures come back as status values, mostly read from errno straight after the
// failing call.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsPlainComponent(const std::string& name) {
  // A zero byte is refused because c_str() would end there: "a\0b" would pass as one name and then
  // open "a".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Bytes outside A to Z pass unchanged, so accented UTF-8 letters still differ by case.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

bool IsFolder(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeFolder(const std::string& host_path) {
  // The process umask narrows the mode; a folder that already exists gives false.
  return mkdir(host_path.c_str(), 0777) == 0;
}

bool SetCurrentFolder(const std::string& host_path) {
  // The current folder belongs to the whole process, so this changes how relative paths resolve on
  // every thread.
  return chdir(host_path.c_str()) == 0;
}

bool ReadWholeFile(const std::string& host_path, std::vector<uint8_t>& out, size_t max_bytes) {
  out.clear();
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Opening a folder read-only succeeds, so it has to be turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  uint8_t buffer[65536];
  bool ok = true;
  while (out.size() < max_bytes) {
    // Keeps the result within the limit: with max_bytes 70000 and a full first read of 65536, the
    // next asks for 4464. A longer file is cut there and still counts as success.
    const size_t want = std::min(sizeof buffer, max_bytes - out.size());
    const ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    // The bytes read before the error stay in `out`.
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  close(fd);
  return ok;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) {
  // The source gives up the descriptor, otherwise both destructors would close it.
  other.fd_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderHandle::Status FolderHandle::Open(const std::string& host_path, FolderHandle& out) {
  // Closes whatever `out` held, so after a failure it is not open.
  out = FolderHandle();
  if (host_path.empty()) return Status::Refused;
  const int fd = open(host_path.c_str(), kFolderFlags);
  if (fd < 0) {
    if (errno == ENOENT) return Status::Missing;
    return errno == ENOTDIR ? Status::NotAFolder : Status::Failed;
  }
  out = FolderHandle(fd);
  return Status::Ok;
}

std::string FolderHandle::NameOnDisk(const std::string& name) const {
  struct stat st;
  // An exact match wins, and a dangling link counts as one. On errors other than ENOENT the name
  // goes back unchanged, and the caller's own call reports the trouble.
  if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return name;
  // fdopendir takes the descriptor it is given; hand it a copy.
  const int copy = openat(fd_, ".", kFolderFlags);
  if (copy < 0) return name;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return name;
  }
  std::string found;
  bool any = false;
  while (dirent* e = readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == ".." || !EqualsIgnoringAsciiCase(entry, name)) continue;
    // Taking the lowest name makes the choice independent of readdir's order: for "save.dat",
    // "SAVE.dat" wins over "Save.dat" because 'A' sorts before 'a'.
    if (!any || entry < std::string_view(found)) found = std::string(entry);
    any = true;
  }
  closedir(dir);
  return any ? found : name;
}

FolderHandle::Status FolderHandle::OpenChild(const std::string& name, bool create,
                                             FolderHandle& out) const {
  // `out` must not be this same handle: clearing it would close the folder being walked, and the
  // next check would answer Refused.
  out = FolderHandle();
  if (fd_ < 0 || !IsPlainComponent(name)) return Status::Refused;
  const std::string on_disk = NameOnDisk(name);
  // An existing entry is no error here; the open below decides whether it is a real folder.
  if (create && mkdirat(fd_, on_disk.c_str(), 0777) != 0 && errno != EEXIST) {
    return errno == ENOENT ? Status::Missing : Status::Failed;
  }
  const int fd = openat(fd_, on_disk.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) {
    // A link is ELOOP, a file ENOTDIR.
    if (errno == ENOENT) return Status::Missing;
    return (errno == ELOOP || errno == ENOTDIR) ? Status::NotAFolder : Status::Failed;
  }
  out = FolderHandle(fd);
  return Status::Ok;
}

bool FolderHandle::IsSameFolder(const std::string& host_path) const {
  struct stat mine;
  struct stat named;
  // lstat does not follow a link in the last component, so a path ending in one never matches,
  // even when it leads here.
  return fd_ >= 0 && fstat(fd_, &mine) == 0 && lstat(host_path.c_str(), &named) == 0 &&
         S_ISDIR(named.st_mode) && mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

FolderHandle::RemoveResult FolderHandle::RemoveFile(const std::string& name) const {
  if (fd_ < 0 || !IsPlainComponent(name)) return RemoveResult::NotAFile;
  const std::string on_disk = NameOnDisk(name);
  struct stat st;
  if (fstatat(fd_, on_disk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? RemoveResult::Missing : RemoveResult::Failed;
  }
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return RemoveResult::NotAFile;
  // Without AT_REMOVEDIR unlinkat never removes a folder, even one swapped in since the check.
  if (unlinkat(fd_, on_disk.c_str(), 0) != 0) {
    // ENOENT at this point means the entry vanished after the check above.
    return errno == ENOENT ? RemoveResult::Missing : RemoveResult::Failed;
  }
  return RemoveResult::Removed;
}

}  // namespace platform
