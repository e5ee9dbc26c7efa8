// Shared helpers of the fuzz targets: a scratch folder in memory made once per process, and the
// seed inputs a target can write for its corpus.
//
// Seeds: run a target once with PLAYHOST_FUZZ_SEEDS=<folder> and -runs=0; its
// LLVMFuzzerInitialize writes its valid sample inputs there (seed-0, seed-1, ...).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzsupport {

// Notices go to stderr instead of a dialog.
inline void QuietNotices() {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
}

// A fresh folder under /dev/shm (or /tmp when that is missing), as a host path.
inline std::string ScratchFolder() {
  static const std::string folder = [] {
    char in_memory[] = "/dev/shm/playhost-fuzz-XXXXXX";
    if (const char* made = mkdtemp(in_memory)) return std::string(made);
    char on_disk[] = "/tmp/playhost-fuzz-XXXXXX";
    const char* made = mkdtemp(on_disk);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return folder;
}

// Writes the bytes to a host path with plain writes (no sync: the file is scratch).
inline bool WriteScratchFile(const std::string& path, const void* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, p + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return close(fd) == 0 && done == size;
}

// Writes the seeds into $PLAYHOST_FUZZ_SEEDS when that is set.
inline void WriteSeeds(const std::vector<std::vector<uint8_t>>& seeds) {
  const char* folder = getenv("PLAYHOST_FUZZ_SEEDS");
  if (folder == nullptr || folder[0] == '\0') return;
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(folder) + "/seed-" + std::to_string(i);
    if (!WriteScratchFile(path, seeds[i].data(), seeds[i].size())) std::abort();
  }
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace fuzzsupport
