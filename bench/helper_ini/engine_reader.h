// PlayHost's own start-ini reader behind a plain function, so that the helpers' benchmark can run
// it beside the helpers' reader: the two readers share their names and no file may see both.
#pragma once

#include <cstddef>
#include <string>

namespace helperbench {

struct IniSummary {
  bool ok = false;
  std::string gameName;
  size_t loadDllCount = 0;
  size_t volumeCount = 0;
};

IniSummary LoadWithEngineReader(const std::string& engine_path);

}  // namespace helperbench
