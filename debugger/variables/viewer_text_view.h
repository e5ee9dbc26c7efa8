// The variable viewer's scrolling text view, on the viewer's window base: fixed-pitch rows
// without a line gap, a left margin of 4, two scroll bars, and the drawing of a line with the
// full-width spaces made visible. The variable list windows are built on it.
//
// Units as in the debugger's view: a row is font size pixels high, a column font size / 2 wide,
// each at least 1 pixel.
#pragma once

#include <cstdint>
#include <string_view>

#include "debugger/framework/text_view.h"
#include "debugger/variables/viewer_window.h"

namespace xvvariable {

using xvanalysis::CColour;
using xvanalysis::CScrollBar;
using xvanalysis::ITextCanvas;

inline constexpr CColour kVisibleSpaceColour{192, 192, 255};

class CTextChildWnd : public CWindow {
 public:
  static constexpr int32_t kMaximumFontSize = 128;

  CTextChildWnd();
  ~CTextChildWnd() override;

  // Makes the view as a child of `parentWindow` with the client size in `clientRect`.
  bool Create(HWND parentWindow, HINSTANCE module);
  void SetFontSize(int32_t size);
  // Draws the text as it stands, a full-width space (0x81 0x40) as a light-blue square
  // (0x81 0xA0); returns the columns drawn.
  int32_t DrawVisibleSpaces(ITextCanvas& canvas, int32_t x, int32_t y, std::string_view text);
  // Shows the line at the top: always, or only when it is not among the visible rows.
  void ScrollToLine(int32_t line, bool onlyIfHidden);
  void SetHorizontalPosition(int32_t column);

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnVScroll(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnHScroll(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  virtual int32_t GetLineCount() = 0;
  virtual int32_t GetMaxColumns() { return 80; }
  virtual int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) = 0;
  virtual void AfterPaint(ITextCanvas& canvas) { (void)canvas; }
  virtual void FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left, int32_t right,
                                  int32_t top, int32_t bottom);

  void Paint(ITextCanvas& canvas);
  void SetCanvas(ITextCanvas* canvas) { canvas_ = canvas; }

  int32_t RowHeight() const;
  int32_t CellWidth() const;
  int32_t RowsPerPage() const { return rowsPerPage_; }
  int32_t ColumnsPerPage() const { return columnsPerPage_; }
  const CScrollBar& VerticalBar() const { return vertical_; }
  const CScrollBar& HorizontalBar() const { return horizontal_; }
  int32_t ClientWidth() const { return clientWidth_; }
  int32_t ClientHeight() const { return clientHeight_; }

 protected:
  CScrollBar vertical_, horizontal_;
  int32_t fontSize_ = 16;
  int32_t leftMargin_ = 4;
  int32_t clientWidth_ = 0, clientHeight_ = 0;

 private:
  LRESULT Scroll(HWND hwnd, CScrollBar& bar, WPARAM wParam);

  bool sized_ = false;
  int32_t rowsPerPage_ = 0, columnsPerPage_ = 0;
  ITextCanvas* canvas_ = nullptr;
};

}  // namespace xvvariable
