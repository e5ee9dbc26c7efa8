// The library's side of the log viewer window: its life, its place and its position file.
#include "debugger/logviewer/log_viewer_window.h"

#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/window_position.h"

namespace lobrin {

namespace {

ILogViewerWindowMaker*& Maker() {
  static ILogViewerWindowMaker* maker = nullptr;
  return maker;
}

}  // namespace

void SetLogViewerWindowMaker(ILogViewerWindowMaker* maker) {
  Maker() = maker;
}

ILogViewerWindowMaker* GetLogViewerWindowMaker() {
  return Maker();
}

CLogViewerWindow::~CLogViewerWindow() {
  // The position is saved while `screen_` and `saveFolder_` still exist. If the window refuses to
  // go, `screen_` is deleted with the other members all the same.
  Destroy();
}

common::CRect CLogViewerWindow::InitialPlace(const common::CRect& screen) const {
  common::CRect place;
  // With no readable file the default place is returned as it is, without being fitted onto the
  // screen.
  if (!ReadWindowPosition(saveFolder_, place)) return DefaultWindowPlace();
  return FitOntoScreen(place, screen);
}

bool CLogViewerWindow::Create(void* instance, const std::string& title,
                              const std::string& save_folder) {
  if (screen_ != nullptr) return true;
  // Both copies are made before the maker runs, because it receives this object and may ask it for
  // them.
  title_ = title;
  saveFolder_ = save_folder;
  ILogViewerWindowMaker* maker = Maker();
  if (maker == nullptr) return false;
  screen_ = maker->Make(*this, instance, InitialPlace(maker->GetScreenArea()));
  return screen_ != nullptr;
}

bool CLogViewerWindow::Refresh() {
  if (screen_ != nullptr) screen_->Refresh();
  return true;
}

void CLogViewerWindow::SavePosition() {
  if (screen_ == nullptr || saveFolder_.empty()) return;
  WriteWindowPosition(saveFolder_, screen_->GetNormalPlace());
}

bool CLogViewerWindow::Destroy() {
  if (screen_ == nullptr) return true;
  // The place must be read before the window goes. When Destroy then fails, the file is already
  // written and `screen_` is kept.
  SavePosition();
  if (!screen_->Destroy()) return false;
  screen_.reset();
  return true;
}

void CLogViewerWindow::Closed() {
  SavePosition();
  screen_.reset();
}

}  // namespace lobrin
