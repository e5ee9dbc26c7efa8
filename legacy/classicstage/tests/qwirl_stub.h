// The test-only Qwirl: an archive of numbered pictures in a file format of ours, which the tests
// write with ArchiveFile: "QWRL", the entry count (uint32), then per entry its number (int32) and
// byte count (uint32), then the entries' bytes in the same order; all little-endian. Every call
// the library makes lands in the state the tests read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qwirlstub {

struct StubState {
  // "create", "open ClassicStageEFAM.RLD ok", "entry 3", "release entry 3", "release archive".
  std::vector<std::string> log;
  int32_t live = 0;  // archive and entry references handed out and not released
};

using StateFunction = StubState* (*)();
inline constexpr const char* kStateExport = "QwirlStubState";

inline std::vector<uint8_t> ArchiveFile(const std::map<int32_t, std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> out = {'Q', 'W', 'R', 'L'};
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  put(uint32_t(entries.size()));
  for (const auto& [number, bytes] : entries) {
    put(uint32_t(number));
    put(uint32_t(bytes.size()));
  }
  for (const auto& [number, bytes] : entries) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace qwirlstub
