// The log viewer's window as the library sees it: created by Open with the title and save folder
// of that moment, refreshed by AddText and Clear, destroyed by Close, the end of a run or the
// viewer. Its place comes from the window-position file (fitted onto the screen) or is the
// default, and is written back whenever the window goes while a save folder is set.
//
// The window on the screen (menu, text cells, scroll bars, saving through the file chooser) is
// made by a window maker that the tool-window framework installs. Until one is installed,
// creation fails: Open answers false and nothing is shown, while the log keeps taking text.
#pragma once

#include <memory>
#include <string>

#include "foundation/common.h"

namespace lobrin {

class CLogList;
class CLobrinSetting;
class CLogViewerWindow;

// One window on the screen, owned by CLogViewerWindow while it exists.
class ILogViewerScreenWindow {
 public:
  virtual ~ILogViewerScreenWindow() = default;
  // The window's normal (restored) rectangle in screen coordinates.
  virtual common::CRect GetNormalPlace() = 0;
  // The log or the auto-scroll setting changed: take the counts again and repaint.
  virtual void Refresh() = 0;
  // Takes the window off the screen; false when that fails (the window then stays).
  virtual bool Destroy() = 0;
};

// Makes the screen windows; installed by the window framework.
class ILogViewerWindowMaker {
 public:
  virtual ~ILogViewerWindowMaker() = default;
  // The area a window may take (the desktop's work area).
  virtual common::CRect GetScreenArea() = 0;
  // A window for `owner` at `place`; null when it cannot be made.
  virtual std::unique_ptr<ILogViewerScreenWindow> Make(CLogViewerWindow& owner, void* instance,
                                                       const common::CRect& place) = 0;
};

// Installs the maker every later creation uses (null: none, the default). Not owned.
void SetLogViewerWindowMaker(ILogViewerWindowMaker* maker);
ILogViewerWindowMaker* GetLogViewerWindowMaker();

class CLogViewerWindow {
 public:
  CLogViewerWindow() = default;
  virtual ~CLogViewerWindow();
  CLogViewerWindow(const CLogViewerWindow&) = delete;
  CLogViewerWindow& operator=(const CLogViewerWindow&) = delete;

  // What the window shows and switches; not owned.
  void SetLog(CLogList* log) { log_ = log; }
  void SetSettings(CLobrinSetting* settings) { settings_ = settings; }

  // True at once when the window exists. Otherwise copies the title and the save folder, takes the
  // place and makes the window; false when no maker is installed or it makes none.
  bool Create(void* instance, const std::string& title, const std::string& save_folder);
  // True also when no window exists.
  bool Refresh();
  // Writes the position file (when a save folder is set) and destroys the window; true when none
  // exists, false when destroying fails.
  bool Destroy();
  bool IsOpen() const { return screen_ != nullptr; }

  // The place a new window takes: the stored one fitted onto `screen`, else the default.
  common::CRect InitialPlace(const common::CRect& screen) const;

  // For the screen window.
  const std::string& GetTitle() const { return title_; }
  const std::string& GetSaveFolder() const { return saveFolder_; }
  CLogList* GetLog() const { return log_; }
  CLobrinSetting* GetSettings() const { return settings_; }
  // The window went by itself (its menu or close box): the position is written as at Destroy and
  // the screen window deleted, so it is the screen window's last call.
  void Closed();

 private:
  void SavePosition();

  std::unique_ptr<ILogViewerScreenWindow> screen_;
  CLogList* log_ = nullptr;
  CLobrinSetting* settings_ = nullptr;
  std::string title_;
  std::string saveFolder_;
};

}  // namespace lobrin
