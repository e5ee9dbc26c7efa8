// Feeds arbitrary bytes to the sound volume settings file ("Volume.sav" in the save folder),
// loaded from a scratch save folder as at start-up. Whatever loads keeps every volume in 0 to
// 100; a file that loads whole saves one that loads back to the same volumes and mutes and saves
// the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/startup_ini.h"
#include "fuzz/fuzz_support.h"
#include "media/sound/volume_manager.h"
#include "platform/host_path.h"
#include "foundation/host_interfaces.h"

namespace {

class ScratchPaths : public IDorvPath {
 public:
  const char* GetGameFolder() override { return root.c_str(); }
  const char* GetSecondFolder() override { return root.c_str(); }
  const char* GetSaveRoot() override { return root.c_str(); }
  std::string root;
};

// Only the save folder is asked for.
class ScratchIni : public ITarnIni {
 public:
  int32_t GetIniFileVersion() override { return 0; }
  const char* GetGameName() override { return ""; }
  const char* GetRegName() override { return ""; }
  const char* GetCodeName() override { return ""; }
  const char* GetDLLFolder() override { return ""; }
  const char* GetLoadDLL(int32_t) override { return ""; }
  const char* GetSaveFolder() override { return "SaveData"; }
};

struct Setup {
  ScratchPaths paths;
  ScratchIni ini;
};

Setup& Scratch() {
  static Setup setup = [] {
    Setup s;
    s.paths.root = platform::HostToEnginePath(fuzzsupport::ScratchFolder()) + "\\";
    filesystem::CreateFolderRecursive(s.paths.root + "SaveData");
    return s;
  }();
  return setup;
}

// The volumes and mutes of the groups a save writes.
std::vector<uint8_t> Snapshot(vosk::CSoundVolumeManager& m) {
  std::vector<uint8_t> state;
  for (uint32_t g = 0; g < m.GetGroupCount(); ++g) {
    state.push_back(uint8_t(m.GetVolume(g)));
    state.push_back(m.GetMute(g) ? 1 : 0);
  }
  return state;
}

// As written: a zero byte, the group count, then volume, mute and a zero byte per group.
std::vector<std::vector<uint8_t>> Seeds() {
  return {
      {0, 3, 100, 0, 0, 50, 1, 0, 0, 0, 0},
      {0, 1, 75, 1, 0},
      {0, 0},
      {0, 2, 200, 7, 9, 1},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds(Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& scratch = Scratch();
  vosk::CSoundVolumeManager manager;
  manager.Bind(&scratch.paths, &scratch.ini, nullptr);
  const std::string host = platform::EngineToHostPath(manager.GetPath());
  if (!fuzzsupport::WriteScratchFile(host, data, size)) __builtin_trap();
  const bool loaded = manager.Load();
  for (uint32_t g = 0; g < 300; ++g) {
    const int32_t volume = manager.GetVolume(g);
    if (volume < 0 || volume > 100) __builtin_trap();
  }
  if (!loaded || size < 2) return 0;
  // The group count comes from the start-up data, not the file: save as many as it held (at
  // most the 64 groups there are).
  manager.SetGroupCount(data[1]);
  const std::vector<uint8_t> state = Snapshot(manager);
  if (!manager.Save()) __builtin_trap();
  std::vector<uint8_t> saved;
  if (!filesystem::LoadFile(manager.GetPath(), saved)) __builtin_trap();
  vosk::CSoundVolumeManager reread;
  reread.Bind(&scratch.paths, &scratch.ini, nullptr);
  reread.SetGroupCount(manager.GetGroupCount());
  if (!reread.Load() || Snapshot(reread) != state || !reread.Save()) __builtin_trap();
  std::vector<uint8_t> again;
  if (!filesystem::LoadFile(reread.GetPath(), again) || again != saved) __builtin_trap();
  return 0;
}
