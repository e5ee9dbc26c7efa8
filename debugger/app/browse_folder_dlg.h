// The folder chooser of the source export: the desktop's chooser opened on the initial folder.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace xvanalysis {

class CBrowseFolderDlg {
 public:
  virtual ~CBrowseFolderDlg() = default;
  // True with the chosen folder (a host path) in `result`; false when nothing was chosen.
  // `displayName` and `title` are engine text (code page 936), cut to 259 bytes as the chooser's
  // buffers hold; the owner is kept for the chooser's placement only.
  bool Browse(std::string& result, platform::HWND owner, const std::string& displayName,
              const std::string& title, const std::string& initialFolder);
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
};

}  // namespace xvanalysis
