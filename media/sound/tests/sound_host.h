// A small host for the sound-source and volume tests: a main system that answers the start ini
// (code name "code.plb", save folder "SaveData"), the engine paths (save root = the temporary
// folder), debug mode and the main EX file, with a temporary base folder and the archive factory.
#pragma once

#include <string>
#include <vector>

#include "data/kpa_factory.h"
#include "data/main_ex_file.h"
#include "foundation/ex_reader.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "tests/support/temp_dir.h"

namespace soundtest {

class SoundHost : public IMainSystem, public IDebugMode, public IDorvPath {
 public:
  SoundHost() {
    saveRoot_ = dir.engine() + "\\";
    previousBase_ = filesystem::GetBaseFolderPath();
    filesystem::SetBaseFolderPath(dir.engine());
    mainsystem::CreateRegistry();
    mainsystem::RegisterEntry() = this;
    kpafactory::CreateKPAFactory();
  }
  ~SoundHost() override {
    kpafactory::DestroyKPAFactory();
    mainsystem::DestroyRegistry();
    filesystem::SetBaseFolderPath(previousBase_);
  }
  SoundHost(const SoundHost&) = delete;
  SoundHost& operator=(const SoundHost&) = delete;

  void* QueryInterface(const InterfaceID* id) override {
    for (const InterfaceID& refused : missing) {
      if (IsEqualInterfaceID(*id, refused)) return nullptr;
    }
    if (IsEqualInterfaceID(*id, IID_ITarnIni) || IsEqualInterfaceID(*id, IID_ITarnIni2)) {
      return static_cast<ITarnIni*>(&ini);
    }
    if (IsEqualInterfaceID(*id, IID_IDebugMode)) return static_cast<IDebugMode*>(this);
    if (IsEqualInterfaceID(*id, IID_IDorvPath)) return static_cast<IDorvPath*>(this);
    if (IsEqualInterfaceID(*id, IID_IMainEXFile)) return mainEx;
    return nullptr;
  }
  bool IsDebugMode() override { return debugMode; }
  const char* GetGameFolder() override { return saveRoot_.c_str(); }
  const char* GetSecondFolder() override { return saveRoot_.c_str(); }
  const char* GetSaveRoot() override { return saveRoot_.c_str(); }

  testsupport::TempDir dir;
  startup::CIniFile ini;
  bool debugMode = false;
  IEXReader* mainEx = nullptr;  // not owned
  std::vector<InterfaceID> missing;

 private:
  std::string saveRoot_;
  std::string previousBase_;
};

inline std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace soundtest
