// Folders walked one component at a time from an opened base folder, never through a symbolic
// link, and files removed relative to the folder that holds them. The helper programs reach and
// clean their save folders this way, so that a name from a game's ini or a link planted on the way
// cannot lead them outside the folder they mean. Also the few plain host-path questions they ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace platform {

// Host paths (UTF-8). Links are followed, as a program that names the path expects.
bool IsFolder(const std::string& host_path);
bool IsRegularFile(const std::string& host_path);
bool MakeFolder(const std::string& host_path);  // one level; false when it cannot be made
bool SetCurrentFolder(const std::string& host_path);
// At most `max_bytes` bytes of the file; false when it cannot be opened or read, or is a folder.
bool ReadWholeFile(const std::string& host_path, std::vector<uint8_t>& out,
                   size_t max_bytes = std::numeric_limits<size_t>::max());

// An open folder. Children are named by one component (UTF-8): the empty name, ".", ".." and any
// name holding '/' are refused. A child whose exact name is missing is looked for among the
// entries ignoring ASCII case (saves made on Windows do not match case).
class FolderHandle {
 public:
  enum class Status {
    Ok,
    Missing,     // no entry of that name
    NotAFolder,  // a file, a symbolic link or anything else that is no plain folder
    Refused,     // a name that is not one plain component
    Failed,      // the entry exists but cannot be opened or made (rights, for one)
  };
  enum class RemoveResult {
    Removed,
    Missing,
    NotAFile,  // a folder or a special file: left alone
    Failed,    // could not be removed (a write-protected folder, for one)
  };

  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // Opens a base folder by host path. Links on that path are followed: the user's own folders
  // (documents, application data) may be links of the user's making.
  static Status Open(const std::string& host_path, FolderHandle& out);

  bool IsOpen() const { return fd_ >= 0; }

  // Opens the child folder `name`, creating it first when `create` is set and it is missing.
  // A symbolic link is never followed, even to a folder.
  Status OpenChild(const std::string& name, bool create, FolderHandle& out) const;

  // True when the host path names this very folder (the same file on the same device), so that a
  // path handed to another program can be checked against the folder that was walked.
  bool IsSameFolder(const std::string& host_path) const;

  // Removes the entry `name` when it is a regular file or a symbolic link (the link itself: its
  // target is never touched). A folder is never removed.
  RemoveResult RemoveFile(const std::string& name) const;

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  // The entry's name on disk: `name` when it exists, else the first entry (in byte order) that
  // matches it ignoring ASCII case, else `name`.
  std::string NameOnDisk(const std::string& name) const;

  int fd_ = -1;
};

}  // namespace platform
