// SettingsWiper: after the player confirms, deletes the five settings files the engine writes into
// the save folder, so that the next start uses the defaults. Save data is never touched. All
// interaction is through messages under the program's caption.
#pragma once

#include <string>

#include "tools/common/startup_ini.h"

namespace settingswiper {

// The files deleted, in this order.
extern const char* const kSettingsFiles[5];

// Exit codes: done, cancelled or no start ini (0, as the plain design has it); a settings file
// that could not be deleted, or a save-folder or game name that was refused (1).
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;

class CApp {
 public:
  CApp();

  // The whole pass; true when the settings were reset.
  bool Run();
  int ExitCode() const { return failed_ ? kExitFailed : kExitDone; }

 private:
  // Deletes the files below the save root; false (and the files named) when any could not go.
  bool DeleteSettings(const std::string& gameFolder);

  std::string caption_;
  startup::CIniFile ini_;
  bool failed_ = false;
};

}  // namespace settingswiper
