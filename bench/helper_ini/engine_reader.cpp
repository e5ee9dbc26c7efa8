// The engine's reader (foundation/startup_ini.h) for the helpers' start-ini benchmark.
#include "bench/helper_ini/engine_reader.h"

#include "foundation/startup_ini.h"

namespace helperbench {

IniSummary LoadWithEngineReader(const std::string& engine_path) {
  startup::CIniFile ini;
  IniSummary summary;
  summary.ok = ini.Load(engine_path);
  summary.gameName = ini.gameName;
  summary.loadDllCount = ini.loadDll.size();
  summary.volumeCount = ini.volumeInfo.size();
  return summary;
}

}  // namespace helperbench
