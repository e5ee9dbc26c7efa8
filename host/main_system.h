// The spine of PlayHost: the main system reads the start-up configuration, guards against a second
// copy, opens the game window, creates the engine components and the VM, runs the script from its
// entry to its end, resets on request and tears everything down again. It is also the hub through
// which every component finds the others (QueryInterface by interface ID).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debugger/debug_file.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/system_helpers.h"
#include "host/command_line.h"
#include "host/components.h"
#include "host/debug_plugins.h"
#include "host/load_dll.h"
#include "host/main_window.h"
#include "host/service_objects.h"
#include "host/settings_files.h"

class IComponentSupplier;

namespace tarn {

// The view size of the game window; the start ini's ViewWidth / ViewHeight do not size it.
constexpr int32_t kViewWidth = 1024;
constexpr int32_t kViewHeight = 768;

class CMainSystem : public IMainSystem, public IInitMainSystem, private IMainWindowOwner {
 public:
  CMainSystem();
  ~CMainSystem() override;
  CMainSystem(const CMainSystem&) = delete;
  CMainSystem& operator=(const CMainSystem&) = delete;

  bool Init(void* instance, const std::string& commandLine);
  int Run();
  void Shutdown();
  void* QueryInterface(const InterfaceID* id) override;
  bool InitSubsystems() override;
  // Step 6 of the subsystem initialisation.
  bool InitReadMessageFlags();

  std::string GetGameNameString() const { return ini_.gameName; }
  std::string GetVersionString() override;

  // What the run needs to see from outside (tests).
  CMainWindow& MainWindow() { return mainWindow_; }
  bool IsDebugMode() { return debugFile_.IsDebugMode(); }
  startup::CIniFile& Ini() { return ini_; }
  CDorvPath& Paths() { return paths_; }
  // The save-data folder: the save root, the ini's SaveFolder and a separator.
  std::string SaveDataFolder() const;

  // One step of the subsystem initialisation: a function (null while its subsystem is not built)
  // and the notice shown when it fails (empty: no notice).
  struct SubsystemStep {
    const char* name;
    std::function<bool(CMainSystem&)> run;
    std::string failureNotice;
  };
  static std::vector<SubsystemStep>& SubsystemSteps();

 private:
  // IMainWindowOwner
  IMainSystem* GetMainSystem() override { return this; }
  bool IsResetPending() override { return resetRequested_; }
  void SetResetPending() override { resetRequested_ = true; }
  void ReleaseFinalizers() override { setCallback_.ReleaseAll(); }
  void SaveSubsystemData() override;
  std::string GetGameName() override { return ini_.gameName; }
  std::vector<std::string> GetDebugPluginMenuNames() override;
  void OpenDebugPlugin(int index) override;

  bool InitComponents(bool firstTime);
  bool CreateComponents();
  void UnloadComponents();

  tarn::CDualBoot dualBoot_;
  bool initialised_ = false;
  void* instance_ = nullptr;
  startup::CIniFile ini_;
  debugfile::CDebugFile debugFile_;
  CMainWindow mainWindow_;
  LTimer timer_;
  LOpenWeb openWeb_;
  CDorvPath paths_;
  CIDEWnd ideWnd_;
  CLoadDLL loadDll_;
  std::string dllOverrideFolder_;
  CEXFile exFile_;
  CComponentManager componentManager_;
  common::Ref<IComponentSupplier> supplier_;
  CVM vm_;
  CSetCallback setCallback_;
  CGameVersion gameVersion_;
  CDebugPlugin debugPlugins_;
  bool resetRequested_ = false;
  bool timerPeriodSet_ = false;
};

// The exit status of a headless run whose script stopped on an error (a fatal VM error, a
// warning answered with "停止", a failed resume load).
constexpr int kExitScriptStoppedOnError = 2;

// The program entry's work after the base folder is known: start-up, run, exit code. A failed
// start-up gives 1 (so that scripts and launchers see it), a second copy 1 as well; a headless
// run whose script stopped on an error gives kExitScriptStoppedOnError.
int RunPlayHost(const std::string& commandLine);

// Where the program looks for its start ini: the current directory, else the program's own folder
// (which then becomes the current directory). Sets the base folder.
void ChooseBaseFolder(const std::string& programFolder);

}  // namespace tarn
