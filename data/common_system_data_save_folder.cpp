// The save folder of the script stores and the check of the names scripts give them.
#include "data/common_system_data_save_folder.h"

#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"

namespace commonsystemdata {

std::string GetSaveFolderPath() {
  auto* paths = mainsystem::QueryMain<IDorvPath>(IID_IDorvPath);
  ITarnIni* ini = mainsystem::QueryMain<ITarnIni2>(IID_ITarnIni2);
  if (paths == nullptr || ini == nullptr) return std::string();
  const char* root = paths->GetSaveRoot();
  const char* folder = ini->GetSaveFolder();
  return std::string(root ? root : "") + common::AddSeparator(folder ? folder : "");
}

std::string GetSaveFilePath(const std::string& name) {
  if (name.empty()) return std::string();
  const std::string folder = GetSaveFolderPath();
  if (folder.empty()) return std::string();
  return folder + name;
}

}  // namespace commonsystemdata
