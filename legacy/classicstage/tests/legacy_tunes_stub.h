// The test-only LegacyTunes: three fake music channels with a position and a length, recording
// every call the library makes, read by the tests through its state export.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace legacytunesstub {

struct StubState {
  // Every call, in order: "host", "exists 5", "2: load 7", "2: volume 1000 80", "2: play", ...
  std::vector<std::string> log;
  // The musics there are, with their lengths in milliseconds.
  std::map<int32_t, int32_t> musics;
  // Per channel: whether it plays (set by play, cleared by stop and unload, or by the test) and
  // its position.
  bool playing[3] = {};
  int32_t position[3] = {};
  int32_t live = 0;  // references handed out and not released
  bool hostGiven = false;
};

using StateFunction = StubState* (*)();
inline constexpr const char* kStateExport = "LegacyTunesStubState";

}  // namespace legacytunesstub
