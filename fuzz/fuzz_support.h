// Shared helpers of the fuzz targets: a scratch folder in memory made once per process, the
// seed inputs a target can write for its corpus, and the split of an input whose first byte picks
// the path it feeds.
//
// Seeds: run a target once with PLAYHOST_FUZZ_SEEDS=<folder> and -runs=0; its
// LLVMFuzzerInitialize writes its valid sample inputs there (seed-0, seed-1, ...).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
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

// The set-up of a target whose seeds are text: notices to stderr, then the seeds written (as
// `"..."sv` literals, so that their NUL bytes stay).
inline void InitializeWithTextSeeds(std::initializer_list<std::string_view> seeds) {
  QuietNotices();
  std::vector<std::vector<uint8_t>> bytes;
  for (std::string_view seed : seeds) bytes.emplace_back(seed.begin(), seed.end());
  WriteSeeds(bytes);
}

// An input of a target with two paths: the first byte's lowest bit picks the path, the bytes
// after it are what the path is fed.
struct TwoPathInput {
  bool second = false;
  const uint8_t* data = nullptr;
  size_t size = 0;

  std::string_view Text() const { return {reinterpret_cast<const char*>(data), size}; }
};

// Nothing for an empty input, which feeds neither path.
inline std::optional<TwoPathInput> SplitFirstByte(const uint8_t* data, size_t size) {
  if (size == 0) return std::nullopt;
  return TwoPathInput{(data[0] & 1) != 0, data + 1, size - 1};
}

}  // namespace fuzzsupport
