// The log viewer's window on the screen: the log's lines in cells (8 pixels a single-byte
// character, 16 a double-byte one, 16-pixel rows, a 4-pixel margin) with both scroll bars, the
// keys and the wheel, menu 160 (save as text, close, automatic scrolling), drawn as a tool
// window. The maker that makes it is installed by the host.
//
// Where it departs from the plain design on purpose:
// - a save folder too long for the chooser's 260-byte initial-folder buffer opens the chooser
//   without an initial folder instead of cutting the path;
// - the save result's message box is the engine's notice with the window's title as caption.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "debugger/framework/text_view.h"
#include "debugger/logviewer/log_viewer_window.h"
#include "foundation/win32_window.h"

namespace lobrin {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

class CLogViewerScreen : public ILogViewerScreenWindow, public win32only::CWindowCallback {
 public:
  static constexpr uint32_t kSaveCommand = 41001;
  static constexpr uint32_t kCloseCommand = 41002;
  static constexpr uint32_t kAutoScrollCommand = 41003;
  static constexpr int32_t kCellWidth = 8;
  static constexpr int32_t kRowHeight = 16;
  static constexpr int32_t kMargin = 4;
  static constexpr size_t kInitialFolderBytes = 260;

  explicit CLogViewerScreen(CLogViewerWindow& owner);
  ~CLogViewerScreen() override;

  bool Create(void* instance, const common::CRect& place);

  common::CRect GetNormalPlace() override;
  void Refresh() override;
  bool Destroy() override;

  LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

  // The text view as drawn from the scroll positions.
  void Paint(xvanalysis::ITextCanvas& canvas);
  // The save command's file name for a moment: "Log%04d年%02d月%02d日%02d時%02d分.txt".
  static std::string DefaultFileName(int year, int month, int day, int hour, int minute);

  HWND GetHwnd() const { return window_.GetHwnd(); }
  platform::HMENU Menu() const { return menu_; }
  const xvanalysis::CScrollBar& VerticalBar() const { return vertical_; }
  const xvanalysis::CScrollBar& HorizontalBar() const { return horizontal_; }

 private:
  void UpdateBars();
  void ScrollToEnd();
  void Move(xvanalysis::CScrollBar& bar, int32_t position);
  void SaveAsText();
  bool AutoScrollChecked() const;

  CLogViewerWindow& owner_;
  win32only::CWindow window_;
  platform::HMENU menu_ = nullptr;
  xvanalysis::CScrollBar horizontal_, vertical_;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
  bool destroying_ = false;  // the library ends the window: it forgets this object itself
};

// Makes CLogViewerScreen windows.
class CLogViewerScreenMaker : public ILogViewerWindowMaker {
 public:
  common::CRect GetScreenArea() override;
  std::unique_ptr<ILogViewerScreenWindow> Make(CLogViewerWindow& owner, void* instance,
                                               const common::CRect& place) override;
};

// The maker the host installs.
CLogViewerScreenMaker& ScreenWindowMaker();

}  // namespace lobrin
