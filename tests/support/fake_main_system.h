// The fake main system the VM runs behind in the tests and the fuzz targets: every interface the
// VM asks for, each answer a field a caller sets. A start ini (code name "code.plb", save folder
// "SaveData"), the game folder and save root as set, a debug-information file and a game version
// that accept, a timer, shutdown and reset that count their calls, debug mode off unless set, and
// a message pump that answers `pumpResult` (false) or `onPump`. `missing` refuses chosen IDs;
// `answer` answers chosen IDs in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"

namespace brelvm::testing {

// Every interface the VM asks of the main system, as one small fake.
class FakeMainSystem : public IMainSystem,
                       public IInitMainSystem,
                       public IWinMsg,
                       public IShutdown,
                       public IReset,
                       public IDorvPath,
                       public ITimer,
                       public IDebugMode,
                       public IDebugFile,
                       public IGameVersion {
 public:
  FakeMainSystem() {
    ini.codeName = "code.plb";
    ini.saveFolder = "SaveData";
    ini.gameName = "VMTest";
  }

  // IMainSystem
  void* QueryInterface(const InterfaceID* id) override {
    for (const InterfaceID& refused : missing) {
      if (IsEqualInterfaceID(*id, refused)) return nullptr;
    }
    if (answer) {
      if (void* answered = answer(*id)) return answered;
    }
    if (IsEqualInterfaceID(*id, IID_IWinMsg)) return static_cast<IWinMsg*>(this);
    if (IsEqualInterfaceID(*id, IID_IShutdown)) return static_cast<IShutdown*>(this);
    if (IsEqualInterfaceID(*id, IID_IReset)) return static_cast<IReset*>(this);
    if (IsEqualInterfaceID(*id, IID_IDorvPath)) return static_cast<IDorvPath*>(this);
    if (IsEqualInterfaceID(*id, IID_ITarnIni) || IsEqualInterfaceID(*id, IID_ITarnIni2)) {
      return static_cast<ITarnIni*>(&ini);
    }
    if (IsEqualInterfaceID(*id, IID_ITimer)) return static_cast<ITimer*>(this);
    if (IsEqualInterfaceID(*id, IID_IDebugMode)) return static_cast<IDebugMode*>(this);
    if (IsEqualInterfaceID(*id, IID_IDebugFile)) return static_cast<IDebugFile*>(this);
    if (IsEqualInterfaceID(*id, IID_IGameVersion)) return static_cast<IGameVersion*>(this);
    return nullptr;
  }

  // IInitMainSystem
  bool InitSubsystems() override {
    ++initSubsystemsCalls;
    return initSubsystemsResult;
  }

  // IWinMsg
  bool PumpMessages() override {
    ++pumpCalls;
    if (onPump) return onPump();
    return pumpResult;
  }
  // IShutdown
  void Shutdown() override { ++shutdownCalls; }
  // IReset
  void Reset() override { resetRequested = true; }
  bool IsResetRequested() override { return resetRequested; }
  // IDorvPath
  const char* GetGameFolder() override { return gameFolder.c_str(); }
  const char* GetSecondFolder() override { return gameFolder.c_str(); }
  const char* GetSaveRoot() override { return saveRoot.c_str(); }
  // ITimer
  uint32_t GetTime() override { return time; }
  // IDebugMode
  bool IsDebugMode() override { return debugMode; }
  // IDebugFile: only the function count matters to the VM.
  void GetSourcePosition(int32_t* file_index, int32_t* line, uint32_t) override {
    if (file_index != nullptr) *file_index = -1;
    if (line != nullptr) *line = -1;
  }
  bool GetCodeAddress(int32_t, int32_t, uint32_t*) override { return false; }
  int32_t GetNumofStruct() override { return 0; }
  IDebugFileStruct* FindStruct(const char*) override { return nullptr; }
  IDebugFileStruct* GetStruct(int32_t) override { return nullptr; }
  int32_t GetNumofFunction() override { return debugFunctionCount; }
  IDebugFileFunction* FindFunction(const char*) override { return nullptr; }
  IDebugFileFunction* GetFunction(int32_t) override { return nullptr; }
  int32_t GetNumofSourceFile() override { return 0; }
  const char* GetSourceFileName(int32_t) override { return nullptr; }
  IMemory* GetSourceFileText(int32_t) override { return nullptr; }
  int32_t GetNumofVarSourceList() override { return 0; }
  int32_t GetNumofVarSource(int32_t) override { return 0; }
  IDebugFileVarSource* GetVarSource(int32_t, int32_t) override { return nullptr; }
  int32_t GetNumofConstVariable() override { return 0; }
  IDebugFileConstVariable* FindConstVariable(const char*) override { return nullptr; }
  IDebugFileConstVariable* GetConstVariable(int32_t) override { return nullptr; }
  // IGameVersion
  int32_t SetGameVersion(int32_t version) override { return gameVersion = version; }
  int32_t GetGameVersion() override { return gameVersion; }

  startup::CIniFile ini;
  std::vector<InterfaceID> missing;  // IDs answered with null
  // Asked first for every ID not refused (the VM, a tool link, a debug file of the test's own); a
  // null answer leaves the ID to the fake.
  std::function<void*(const InterfaceID&)> answer;
  std::string gameFolder;
  std::string saveRoot;
  bool initSubsystemsResult = true;
  bool pumpResult = false;
  // Runs in place of the answer above: a test looks at the VM while the script pumps messages.
  std::function<bool()> onPump;
  bool debugMode = false;
  bool resetRequested = false;
  int32_t debugFunctionCount = 0;
  int32_t gameVersion = 0;
  uint32_t time = 0;
  int initSubsystemsCalls = 0;
  int pumpCalls = 0;
  int shutdownCalls = 0;
};

}  // namespace brelvm::testing
