// Files that appear whole or not at all. The bytes go to a temporary file in the target's folder,
// are flushed to the disk and the temporary is renamed over the target, after which the folder is
// flushed too. A reader (or the next run, after a crash or a kill) sees either the old file or the
// new one, never a cut one; a failure at any step leaves the old file as it was.
//
// Where the file system allows it, the temporary has no name while it is written (O_TMPFILE), so a
// writer killed meanwhile leaves nothing behind. It is given a name ".<target>.tmp-<pid>-..." only
// for the moment between linking it into the folder and the rename; such names left by writers
// that are no longer alive are removed before the next write of the same target. Where unnamed
// files are refused, a named temporary is written instead, with the same clean-up.
//
// A target that is a symbolic link is replaced by a regular file; what it pointed to is untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class FileModeRule {
  kKeepExisting,  // an existing regular target's permissions, else `mode` less the umask
  kExact,         // always exactly `mode`
};

enum class TemporaryKind {
  kUnnamedWherePossible,
  kNamed,  // what is used where unnamed files are refused
};

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // an uncommitted file is discarded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts a new file for the host path `path`; its folder must exist. False (and nothing open)
  // when the temporary cannot be made. An open file is discarded first.
  bool Open(const std::string& path, FileModeRule rule = FileModeRule::kKeepExisting,
            unsigned mode = 0666, TemporaryKind kind = TemporaryKind::kUnnamedWherePossible);
  bool IsOpen() const { return fd_ >= 0; }

  // Writes at a byte offset of the new file. A failed write makes Commit fail.
  bool WriteAt(uint64_t offset, const void* data, size_t size);

  // Flushes the new file and puts it in place of the target. False when any write or any step
  // failed; the temporary is then gone and the target as it was. The object is closed either way.
  bool Commit();
  // Drops the new file; the target stays as it was.
  void Discard();

 private:
  int dirFd_ = -1;
  int fd_ = -1;
  bool failed_ = false;
  std::string name_;       // the target's name inside its folder
  std::string tempName_;   // set while a named temporary exists
};

// The whole file in one step (AtomicFile with the default rules).
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         FileModeRule rule = FileModeRule::kKeepExisting, unsigned mode = 0666);

}  // namespace platform
