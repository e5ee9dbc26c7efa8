// SettingsWiper's pass: caption, game folder, start ini, confirmation, deletion, report.
//
// The save path is the save root + SaveFolder + a fixed name, and both the game name in the root
// and SaveFolder come from an ini that may sit in any folder. So, on purpose:
// - a SaveFolder that is absolute, names a drive or has a "." or ".." component, and a game name
//   that is not one folder name, are refused with a message, and nothing is deleted;
// - the folders are walked from the base folder (documents, application data or the game folder)
//   one component at a time without following a link, and each file is removed relative to the
//   walked folder only when it is a regular file or a link (the link itself), never a folder;
// - a file that is missing is no failure, any other failure is named in the final message and
//   makes the exit code kExitFailed, where the plain design ignores it and reports success.
#include "tools/settingswiper/settings_wiper.h"

#include <vector>

#include "platform/folder_walk.h"
#include "tools/common/helper_text.h"
#include "tools/common/save_folder.h"
#include "tools/common/sjis_path.h"

namespace settingswiper {

const char* const kSettingsFiles[5] = {"3DConfig.vsf", "RtConfig.tsd", "MouseCursorSetting.sav",
                                       "Volume.sav", "WindowSetting.sav"};

namespace {

using Status = platform::FolderHandle::Status;
using Removed = platform::FolderHandle::RemoveResult;

void ShowRefused(const char* what, const std::string& value) {
  helpers::ShowMessage(helpers::FormatMessageText(
      HELPER_TEXT("%s【 %s 】は使用できません\n何も削除されていません").c_str(), what,
      value.c_str()));
}

}  // namespace

CApp::CApp() : caption_(HELPER_TEXT("コンフィグ設定初期化")) {}

bool CApp::Run() {
  helpers::SetMessageTitle(caption_);
  const std::string gameFolder = helpers::FindGameFolder(helpers::HelperProgram::SettingsWiper);
  if (!ini_.Load(gameFolder + "\\" + helpers::kStartIniName)) return false;

  const bool ok = helpers::AskOkCancel(helpers::FormatMessageText(
      HELPER_TEXT("このプログラムは、『%s』のコンフィグ設定を初期化するものです。\n"
                  "初期化してもよろしいですか？\n\n※その他のセーブデータは削除されません")
          .c_str(),
      ini_.gameName.c_str()));
  if (!ok) {
    helpers::ShowMessage(HELPER_TEXT("中止しました"));
    return false;
  }
  if (!DeleteSettings(gameFolder)) {
    failed_ = true;
    return false;
  }
  helpers::ShowMessage(HELPER_TEXT("初期化しました"));
  return true;
}

bool CApp::DeleteSettings(const std::string& gameFolder) {
  const uint32_t choice = helpers::ReadSaveFolderSetting(gameFolder);
  const helpers::SaveRoot root = helpers::LocateSaveRoot(choice, gameFolder, ini_.gameName);
  if (!root.levels.empty() && !helpers::IsSafeGameName(ini_.gameName)) {
    ShowRefused("GameName", ini_.gameName);
    return false;
  }
  if (!helpers::IsSafeSaveFolder(ini_.saveFolder)) {
    ShowRefused("SaveFolder", ini_.saveFolder);
    return false;
  }
  const std::string folderPath =
      helpers::AppendSeparator(helpers::AppendSeparator(root.Path()) + ini_.saveFolder);

  // A save folder that does not exist holds no settings: every file counts as missing.
  platform::FolderHandle rootFolder;
  Status status = helpers::OpenSaveRoot(root, false, rootFolder);
  platform::FolderHandle saveFolder;
  if (status == Status::Ok) {
    status = helpers::OpenBelow(std::move(rootFolder), helpers::SplitPath(ini_.saveFolder), false,
                                saveFolder);
  }
  if (status == Status::Missing) return true;

  std::string failures;
  for (const char* name : kSettingsFiles) {
    const Removed result = status == Status::Ok ? saveFolder.RemoveFile(name) : Removed::Failed;
    if (result == Removed::Removed || result == Removed::Missing) continue;
    failures += "\n" + folderPath + name;
  }
  if (failures.empty()) return true;
  helpers::ShowMessage(helpers::FormatMessageText(
      HELPER_TEXT("次のファイルを削除できませんでした%s").c_str(), failures.c_str()));
  return false;
}

}  // namespace settingswiper
