// DirLauncher's steps: game folder, start ini, save-folder choice, save root, creation, opening.
//
// Departures from the plain design on purpose: a root that cannot be made, is no plain folder
// (a file, a link on the way) or whose game name is not one folder name is not opened, and the
// program then exits with kExitNotOpened instead of 0, as it does when the opener cannot start.
// The opener is called once: xdg-open has no verb to retry with.
#include "tools/dirlauncher/dir_launcher.h"

#include "platform/desktop_open.h"
#include "platform/folder_walk.h"
#include "tools/common/helper_text.h"
#include "tools/common/save_folder.h"
#include "tools/common/sjis_path.h"
#include "tools/common/startup_ini.h"

namespace dirlauncher {

namespace {

bool IsDriveRoot(const std::string& path) {
  const char c = path.size() == 3 ? path[0] : 0;
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' && path[2] == '\\';
}

}  // namespace

bool CreateFolderLevels(const std::string& path) {
  if (platform::IsFolder(helpers::ToHostPath(path))) return true;
  const std::string parent = helpers::ParentFolder(path);
  if (!parent.empty() && !CreateFolderLevels(parent)) return false;
  if (IsDriveRoot(path)) return true;
  return platform::MakeFolder(helpers::ToHostPath(path));
}

int Run() {
  helpers::SetMessageTitle(std::string());
  const std::string gameFolder = helpers::FindGameFolder(helpers::HelperProgram::DirLauncher);
  startup::CIniFile ini;
  if (!ini.Load(gameFolder + "\\" + helpers::kStartIniName)) return kExitNoStartIni;

  const uint32_t choice = helpers::ReadSaveFolderSetting(gameFolder);
  const helpers::SaveRoot root = helpers::LocateSaveRoot(choice, gameFolder, ini.gameName);
  const bool below = !root.levels.empty();
  // The names are checked before anything is made.
  if (below && !helpers::IsSafeGameName(ini.gameName)) return kExitNotOpened;
  if (below && !CreateFolderLevels(root.base)) return kExitNotOpened;

  platform::FolderHandle folder;
  if (helpers::OpenSaveRoot(root, below, folder) != platform::FolderHandle::Status::Ok)
    return kExitNotOpened;
  // What is handed to the opener must be the folder just walked, not something put there since.
  const std::string target = helpers::ToHostPath(root.Path());
  if (!folder.IsSameFolder(target)) return kExitNotOpened;
  return platform::OpenWithDesktop(target) ? kExitOpened : kExitNotOpened;
}

}  // namespace dirlauncher
