// Folder searches, listings, existence tests, and creating and deleting folder trees.
//
// Entries are read from the host folder and named in the engine's code page; an entry whose host
// name the code page cannot spell is left out, since the engine could never open it again. A
// "hidden or system" entry is one whose name starts with '.'. Recursive walks go from directory
// descriptor to directory descriptor and never pass through a symbolic link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/strings.h"
#include "platform/codepage.h"
#include "platform/host_path.h"

namespace filesystem {

namespace {

struct Entry {
  std::string name;       // engine text (code page 936)
  std::string host_name;  // the name on disk (UTF-8)
  bool folder = false;    // a folder, or a link to one
  bool file = false;      // a regular file, or a link to one
  bool link = false;      // a symbolic link
  bool hidden = false;
};

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "X:" or "X:\".
bool IsDrive(const std::string& path) {
  return (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) && IsAsciiLetter(path[0]) &&
         path[1] == ':';
}

size_t CharLength(const std::string& text, size_t i) {
  return common::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// '*' matches any run of characters, '?' one character (a double-byte character counts as one);
// ASCII letters match either case, as the names of a Windows folder do.
bool MatchPattern(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  size_t p = 0, n = 0;
  size_t star_p = std::string::npos, star_n = 0;
  while (n < name.size()) {
    const size_t nlen = CharLength(name, n);
    if (p < pattern.size()) {
      const size_t plen = CharLength(pattern, p);
      if (plen == 1 && pattern[p] == '*') {
        star_p = p++;
        star_n = n;
        continue;
      }
      if (plen == 1 && pattern[p] == '?') {
        ++p;
        n += nlen;
        continue;
      }
      bool same = plen == nlen;
      if (same && plen == 1) same = FoldAscii(pattern[p]) == FoldAscii(name[n]);
      if (same && plen == 2) same = pattern.compare(p, 2, name, n, 2) == 0;
      if (same) {
        p += plen;
        n += nlen;
        continue;
      }
    }
    if (star_p == std::string::npos) return false;
    p = star_p + 1;
    star_n += CharLength(name, star_n);
    n = star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The engine spelling of a host name, or false when the code page cannot spell it exactly.
bool EngineName(const std::string& host_name, std::string& out) {
  const bool ascii = std::all_of(host_name.begin(), host_name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    out = host_name;
    return true;
  }
  out = platform::FromUtf8(host_name, platform::CodePage::Gbk);
  return platform::ToUtf8(out, platform::CodePage::Gbk) == host_name;
}

// Reads the entries of an open folder (the descriptor stays open and its offset untouched),
// sorted by the byte value of their engine names.
bool ReadEntries(int dir_fd, std::vector<Entry>& out) {
  out.clear();
  const int own = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return false;
  DIR* dir = fdopendir(own);
  if (dir == nullptr) {
    close(own);
    return false;
  }
  while (const dirent* d = readdir(dir)) {
    const std::string host_name = d->d_name;
    if (host_name == "." || host_name == "..") continue;
    Entry e;
    if (!EngineName(host_name, e.name)) continue;
    e.host_name = host_name;
    struct stat st {};
    if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      e.link = true;
      if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0) st.st_mode = 0;  // a dangling link
    }
    e.folder = S_ISDIR(st.st_mode);
    e.file = S_ISREG(st.st_mode);
    e.hidden = e.name[0] == '.';
    out.push_back(std::move(e));
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

// The host path of an engine folder given with or without its trailing separator.
std::string ResolveFolder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '\\' && !IsDrive(folder)) {
    // Only a real separator is dropped, never the trail byte of a double-byte character.
    size_t last = 0;
    for (size_t i = 0; i < folder.size(); i += CharLength(folder, i)) last = i;
    if (last != folder.size() - 1) break;
    folder.pop_back();
  }
  if (folder.empty()) return ".";
  if (folder.size() == 2 && IsDrive(folder)) folder += '\\';
  return platform::ResolveHostPath(folder);
}

int OpenFolder(const std::string& engine_folder) {
  const std::string host = ResolveFolder(engine_folder);
  if (host.empty()) return -1;
  return open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool ListEngineFolder(const std::string& engine_folder, std::vector<Entry>& out) {
  out.clear();
  const int fd = OpenFolder(engine_folder);
  if (fd < 0) return false;
  const bool ok = ReadEntries(fd, out);
  close(fd);
  return ok;
}

std::string Join(const std::string& folder, const std::string& name) {
  CFilePath path(folder);
  path.AddSeparator();
  path.Append(name);
  return path.GetPath();
}

// Depth first, each folder before its contents. `files`, when given, gets one list per folder
// added to `folders` (same index): the paths of that folder's visible files; `own_files` gets those
// of `engine_folder` itself. Links are neither listed nor entered.
void Walk(int dir_fd, const std::string& engine_folder, std::vector<std::string>& folders,
          std::vector<std::vector<std::string>>* files, std::vector<std::string>* own_files) {
  std::vector<Entry> entries;
  if (!ReadEntries(dir_fd, entries)) return;
  if (own_files != nullptr) {
    for (const Entry& e : entries) {
      if (e.file && !e.link && !e.hidden) own_files->push_back(Join(engine_folder, e.name));
    }
  }
  for (const Entry& e : entries) {
    if (!e.folder || e.link) continue;
    const std::string path = Join(engine_folder, e.name);
    const size_t slot = folders.size();
    folders.push_back(path);
    if (files != nullptr) files->emplace_back();
    const int child =
        openat(dir_fd, e.host_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    std::vector<std::string> collected;
    Walk(child, path, folders, files, files != nullptr ? &collected : nullptr);
    close(child);
    if (files != nullptr) (*files)[slot] = std::move(collected);
  }
}

bool DeleteContents(int dir_fd) {
  std::vector<std::string> names;
  {
    const int own = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return false;
    DIR* dir = fdopendir(own);
    if (dir == nullptr) {
      close(own);
      return false;
    }
    while (const dirent* d = readdir(dir)) {
      const std::string name = d->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  bool ok = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW: should the folder have been swapped for a link since fstatat, the open fails
      // and the link is removed as a link below.
      const int child =
          openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        if (!DeleteContents(child)) ok = false;
        close(child);
        if (unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        continue;
      }
      if (errno != ELOOP && errno != ENOTDIR) {
        ok = false;
        continue;
      }
    }
    if (unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) ok = false;
  }
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CFindFile

class CFindFile::CImpl {
 public:
  bool open = false;
  std::vector<Entry> entries;
  size_t next = 0;
  Entry last;
};

CFindFile::CFindFile() : impl_(new CImpl) {}

CFindFile::~CFindFile() {
  Close();
  delete impl_;
}

bool CFindFile::FindFirst(const std::string& pattern, std::string& name) {
  if (!Close()) return false;
  const int32_t sep = CFilePath(pattern).FindLastSeparator();
  const std::string folder = sep < 0 ? std::string() : pattern.substr(0, size_t(sep) + 1);
  const std::string name_pattern = sep < 0 ? pattern : pattern.substr(size_t(sep) + 1);
  if (name_pattern.empty()) return false;
  std::vector<Entry> all;
  if (!ListEngineFolder(folder, all)) return false;
  for (Entry& e : all) {
    if (MatchPattern(name_pattern, e.name)) impl_->entries.push_back(std::move(e));
  }
  if (impl_->entries.empty()) return false;
  impl_->open = true;
  impl_->next = 0;
  return FindNext(name);
}

bool CFindFile::FindNext(std::string& name) {
  if (!impl_->open || impl_->next >= impl_->entries.size()) return false;
  impl_->last = impl_->entries[impl_->next++];
  name = impl_->last.name;
  return true;
}

bool CFindFile::IsFolder() const {
  return impl_->open && impl_->last.folder;
}
bool CFindFile::IsHiddenOrSystem() const {
  return impl_->open && impl_->last.hidden;
}
bool CFindFile::IsSymbolicLink() const {
  return impl_->open && impl_->last.link;
}

bool CFindFile::Close() {
  impl_->open = false;
  impl_->entries.clear();
  impl_->next = 0;
  impl_->last = Entry();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Existence tests: the one entry the path names (found case-insensitively where the exact
// spelling is missing). '*' and '?' are ordinary characters here, never a search pattern.

bool IsExistFile(const std::string& path) {
  const std::string host = platform::ResolveHostPath(path);
  struct stat st {};
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExistFolder(const std::string& path) {
  const std::string host = platform::ResolveHostPath(path);
  struct stat st {};
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
  const std::string host = platform::ResolveHostPath(path);
  struct stat st {};
  if (host.empty() || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(host.c_str()) == 0;
}

// ---------------------------------------------------------------------------------------------
// Listings

void GetFileList(const std::string& folder, std::vector<std::string>& out) {
  out.clear();
  std::vector<Entry> entries;
  if (!ListEngineFolder(folder, entries)) return;
  for (const Entry& e : entries) {
    if (e.file && !e.hidden) out.push_back(e.name);
  }
}

void GetFolderList(const std::string& folder, std::vector<std::string>& out) {
  out.clear();
  std::vector<Entry> entries;
  if (!ListEngineFolder(folder, entries)) return;
  for (const Entry& e : entries) {
    if (e.folder) out.push_back(e.name);
  }
}

void GetFolderListRecursive(const std::string& folder, std::vector<std::string>& out) {
  out.clear();
  const int fd = OpenFolder(folder);
  if (fd < 0) return;
  Walk(fd, folder, out, nullptr, nullptr);
  close(fd);
}

void GetFileListRecursive(const std::string& folder, std::vector<std::string>& out) {
  out.clear();
  const int fd = OpenFolder(folder);
  if (fd < 0) return;
  std::vector<std::string> folders;
  std::vector<std::vector<std::string>> files;
  std::vector<std::string> own_files;
  Walk(fd, folder, folders, &files, &own_files);
  close(fd);
  // The files of the sub-folders in folder order, then the folder's own files.
  for (auto& list : files) out.insert(out.end(), list.begin(), list.end());
  out.insert(out.end(), own_files.begin(), own_files.end());
}

// ---------------------------------------------------------------------------------------------
// Creating and deleting folders

bool CreateFolderRecursive(const std::string& path) {
  if (IsDrive(path)) return true;
  if (IsExistFolder(path)) return true;
  const std::string parent = CFilePath(path).GetFolderPart();
  if (!parent.empty() && !CreateFolderRecursive(parent)) return false;
  const std::string host = platform::ResolveHostPath(path);
  if (host.empty()) return false;
  if (mkdir(host.c_str(), 0777) == 0) return true;
  // Made by someone else in the meantime, or the path was given with a trailing separator.
  return errno == EEXIST && IsExistFolder(path);
}

bool DeleteFolderRecursive(const std::string& path) {
  std::string host = platform::ResolveHostPath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty() || host == "/") return false;
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return unlink(host.c_str()) == 0;
  if (!S_ISDIR(st.st_mode)) return false;
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = DeleteContents(fd);
  close(fd);
  if (rmdir(host.c_str()) != 0) ok = false;
  return ok;
}

}  // namespace filesystem
