// The screenshot command: folder and type files, the proposed name, the dialog, capture and notice.
#include "host/screenshot.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "foundation/win32_file_dialog.h"
#include "host/settings_files.h"
#include "host/surface_updater.h"

namespace tarn {

namespace {

constexpr size_t kMaxPathBytes = 260;

// The player's choice of the file to write, starting in `folder` with `proposedPath`. False when
// the dialog was cancelled or another file type was chosen.
bool ChooseScreenshotFile(platform::HWND owner, const std::string& folder,
                          const std::string& proposedPath, std::string& chosen) {
  win32only::CSaveFileNameDlg dialog;
  dialog.AddBitmapFilter();
  dialog.ofn.filterIndex = 1;
  dialog.ofn.defExt = "bmp";
  dialog.ofn.initialDir = folder.c_str();
  const size_t n =
      std::min(proposedPath.size(), size_t(win32only::CSaveFileNameDlg::kFileSize - 1));
  std::memcpy(dialog.fileName, proposedPath.data(), n);
  dialog.fileName[n] = '\0';
  if (!dialog.Run(owner) || dialog.ofn.filterIndex != 1) return false;
  chosen = dialog.fileName;
  return true;
}

}  // namespace

LocalTime CurrentLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string ProposedScreenshotName(const std::string& gameName, const LocalTime& t) {
  return gameName +
         FormatToString("_%4d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                        t.second) +
         ".bmp";
}

void SaveScreenshot(platform::HWND owner, const std::string& saveFolder,
                    const std::string& gameName, CSurfaceUpdater& presenter) {
  SaveScreenshot(owner, saveFolder, gameName, presenter, CurrentLocalTime);
}

void SaveScreenshot(platform::HWND owner, const std::string& saveFolder,
                    const std::string& gameName, CSurfaceUpdater& presenter,
                    const LocalClock& clock) {
  // A remembered folder that has gone away falls back to the default one without a word.
  CScreenshotFolderPath folderFile;
  std::string folder;
  if (folderFile.Load(saveFolder) && !folderFile.folderPath.empty() &&
      filesystem::IsExistFolder(folderFile.folderPath)) {
    folder = folderFile.folderPath;
  } else {
    folder = saveFolder + "Screenshot";
  }
  filesystem::CreateFolderRecursive(folder);
  folder += '\\';

  // BMP is the only type: whatever the file holds, 0 is what is used and written back.
  CScreenshotSaveType typeFile;
  uint32_t type = CScreenshotSaveType::kBitmap;
  typeFile.Load(saveFolder, type);
  type = CScreenshotSaveType::kBitmap;

  const LocalTime now = clock ? clock() : CurrentLocalTime();
  std::string proposed = folder + ProposedScreenshotName(gameName, now);
  if (proposed.size() > kMaxPathBytes - 1) proposed.resize(kMaxPathBytes - 1);

  std::string chosen;
  if (!ChooseScreenshotFile(owner, folder, proposed, chosen)) return;

  if (!presenter.CaptureToBitmapFile(chosen)) {
    usernotice::ShowInfo(ENGINE_TEXT("スクリーンショットの保存に失敗しました"));
    return;
  }
  usernotice::ShowInfo(
      FormatToString(ENGINE_TEXT("スクリーンショットを保存しました\n【 %s 】"), chosen));
  filesystem::CreateFolderRecursive(filesystem::CFilePath(saveFolder).GetFolderPart());
  typeFile.Save(saveFolder, type);
  folderFile.folderPath = filesystem::CFilePath(chosen).GetFolderPart();
  folderFile.Save(saveFolder);
}

}  // namespace tarn
