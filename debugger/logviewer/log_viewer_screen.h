// The log viewer's window on the screen: the log's lines in cells (8 pixels a single-byte
// character, 16 a double-byte one, 16-pixel rows, a 4-pixel margin) with both scroll bars, the
// keys and the wheel, menu 160 (save as text, close, automatic scrolling), drawn as a tool
// window. The maker that makes it is installed by the host.
//
// Where it departs from the plain design on purpose:
// - a save folder too long for the chooser's 260-byte initial-folder buffer opens the chooser
//   without an initial folder instead of cutting the path;
// - the save result's message box is the engine's notice with the window's title as caption;
// - the platform's windows have no scroll bars of their own: the window draws both in its client
//   area (the vertical one along the right edge, the horizontal one along the bottom, each
//   kBarThickness pixels) and takes the mouse on them itself: the arrows move a line, the track a
//   page and a dragged thumb sends thumb-track scroll messages. The text view is the client area
//   less the bars, as the client area of a window with standard bars would be;
// - a dragged thumb's tracked position is read from the window, not from the message's 16-bit
//   word, so dragging reaches every line of a log longer than 32,767 lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "debugger/framework/text_view.h"
#include "debugger/logviewer/log_viewer_window.h"
#include "foundation/win32_window.h"

namespace lobrin {

// The parts of a scroll bar along its length, from the low end to the high end.
enum class BarPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// Where a bar's parts lie along its length (pixels from the client's edge): the low arrow is
// begin .. trackBegin, the high arrow trackEnd .. end, the thumb thumbBegin .. thumbEnd inside
// the track. A bar with nothing to scroll has no thumb (thumbBegin == thumbEnd == trackBegin).
struct BarLayout {
  int32_t begin = 0, end = 0;
  int32_t trackBegin = 0, trackEnd = 0;
  int32_t thumbBegin = 0, thumbEnd = 0;

  static constexpr int32_t kArrowLength = 16;
  static constexpr int32_t kMinimumThumb = 8;

  // The layout of `bar` over begin .. end.
  static BarLayout Of(const xvanalysis::CScrollBar& bar, int32_t begin, int32_t end);
  BarPart PartAt(int32_t at) const;
  bool HasThumb() const { return thumbEnd > thumbBegin; }
  // The position that puts the thumb's low edge at `thumbAt`, inside the bar's range.
  int32_t PositionAt(const xvanalysis::CScrollBar& bar, int32_t thumbAt) const;
};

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
  static constexpr int32_t kBarThickness = 16;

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
  // The text view's size: the client area less the bars.
  int32_t ViewWidth() const;
  int32_t ViewHeight() const;
  // The bars as drawn: the vertical one down the right edge, the horizontal one along the bottom.
  BarLayout VerticalLayout() const;
  BarLayout HorizontalLayout() const;
  bool IsDraggingThumb() const { return dragged_ != nullptr; }

 private:
  void UpdateBars();
  void ScrollToEnd();
  void Move(xvanalysis::CScrollBar& bar, int32_t position);
  void SaveAsText();
  bool AutoScrollChecked() const;
  void SetPages();
  void PaintLines(xvanalysis::ITextCanvas& canvas, const CLogList& log);
  void PaintBar(xvanalysis::ITextCanvas& canvas, const BarLayout& layout, bool vertical);
  void OnButtonDown(HWND hwnd, int32_t x, int32_t y);
  void OnDrag(HWND hwnd, int32_t x, int32_t y);
  void EndDrag(HWND hwnd);

  CLogViewerWindow& owner_;
  win32only::CWindow window_;
  platform::HMENU menu_ = nullptr;
  xvanalysis::CScrollBar horizontal_, vertical_;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
  // The bar whose thumb is dragged, where on the thumb it was taken, and the tracked position.
  xvanalysis::CScrollBar* dragged_ = nullptr;
  int32_t grabOffset_ = 0;
  int32_t trackPos_ = 0;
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
