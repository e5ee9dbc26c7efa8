// The folder chooser.
#include "debugger/app/browse_folder_dlg.h"

#include "debugger/app/dialog_bp_config.h"
#include "platform/codepage.h"
#include "platform/file_chooser.h"

namespace xvanalysis {

// Shows the desktop's folder chooser and hands the chosen host path back both through result and
// GetPath; when nothing is chosen it returns false and leaves both unchanged.
bool CBrowseFolderDlg::Browse(std::string& result, platform::HWND, const std::string& displayName,
                              const std::string& title, const std::string& initialFolder) {
  constexpr size_t kBuffer = 259;  // 260-byte buffers with their NUL
  platform::FolderRequest request;
  // Cutting by whole characters before the conversion keeps half a double-byte character out of
  // ToUtf8.
  const std::string caption = CutAtCharacter(title.empty() ? displayName : title, kBuffer);
  request.title = platform::ToUtf8(caption);
  request.initialFolder = initialFolder;
  const auto chosen = platform::ChooseFolder(request);
  if (!chosen) return false;
  path_ = *chosen;
  result = path_;
  return true;
}

}  // namespace xvanalysis
