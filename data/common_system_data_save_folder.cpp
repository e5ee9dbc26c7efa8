// The save folder of the script stores and the check of the names scripts give them.
#include "data/common_system_data_save_folder.h"

#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "vm/host_interfaces.h"

namespace commonsystemdata {

std::string GetSaveFolderPath() {
  auto* paths = mainsystem::QueryMain<IDorvPath>(IID_IDorvPath);
  ITarnIni* ini = mainsystem::QueryMain<ITarnIni2>(IID_ITarnIni2);
  if (paths == nullptr || ini == nullptr) return std::string();
  const char* root = paths->GetSaveRoot();
  const char* folder = ini->GetSaveFolder();
  return std::string(root ? root : "") + common::AddSeparator(folder ? folder : "");
}

bool IsNameInsideFolder(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '\\' || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':' && !common::IsLeadByte(uint8_t(name[0]))) return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && common::IsLeadByte(uint8_t(name[i])) && i + 1 < name.size()) {
      ++i;  // the pair is one character; its second byte never separates
      continue;
    }
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (name.compare(start, i - start, "..") == 0) return false;
      start = i + 1;
    }
  }
  return true;
}

std::string GetSaveFilePath(const std::string& name) {
  if (name.empty()) return std::string();
  const std::string folder = GetSaveFolderPath();
  if (folder.empty()) return std::string();
  return folder + name;
}

}  // namespace commonsystemdata
