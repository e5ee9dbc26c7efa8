// The variable viewer's text view.
#include "debugger/variables/viewer_text_view.h"

#include <algorithm>

#include "debugger/framework/tool_canvas.h"
#include "debugger/framework/window_messages.h"
#include "platform/window.h"

namespace xvvariable {

namespace {
// Draws and scrolls rows of fixed-pitch text whose number and content a derived class supplies
// through GetLineCount and DrawLine. OnSize turns the client size into whole rows and columns per
// page and sets both scroll bars. Scroll messages change a bar's position and repaint at once, and
// Paint reads those positions to choose the rows and shift the text. Nothing is painted before the
// first size has arrived or after the window is destroyed.
int32_t g_viewerTextClassCounter = 0;
}  // namespace

CTextChildWnd::CTextChildWnd() {
  // CS_DBLCLKS is what makes the system send double-click messages; the two redraw styles repaint
  // the whole view when its size changes.
  windowClass->style = platform::CS_HREDRAW | platform::CS_VREDRAW | platform::CS_DBLCLKS;
  exStyle = xvanalysis::WS_EX_CLIENTEDGE;
  style = platform::WS_CHILD | platform::WS_VISIBLE;
  x = 0;
  y = 0;
}

CTextChildWnd::~CTextChildWnd() {
  // The window goes with the view; its class with it.
  if (handle_ != nullptr) platform::DestroyWindow(handle_);
  handle_ = nullptr;
}

bool CTextChildWnd::Create(HWND parentWindow, HINSTANCE module) {
  // Derived classes can write fontSize_ directly, so it is brought into range before rows and
  // columns are computed from it.
  SetFontSize(fontSize_);
  parent = parentWindow;
  className = xvanalysis::CWindow::NextClassName("XvVariable_TextChildWnd",
                                                 g_viewerTextClassCounter);
  if (!CWindow::Create(module)) return false;
  // Needs handle_, so it can only follow a successful creation.
  FitClientArea();
  platform::ShowWindow(handle_, platform::SW_SHOW);
  platform::UpdateWindow(handle_);
  return true;
}

void CTextChildWnd::SetFontSize(int32_t size) {
  // 0 becomes 1 and 200 becomes 128.
  fontSize_ = std::clamp(size, 1, kMaximumFontSize);
}

int32_t CTextChildWnd::RowHeight() const {
  // At least 1, because OnSize and Paint divide by it.
  return std::max(fontSize_, 1);
}

int32_t CTextChildWnd::CellWidth() const {
  // Size 16 gives 8; size 1 would give 0 by integer division and is raised to 1.
  return std::max(fontSize_ / 2, 1);
}

int32_t CTextChildWnd::DrawVisibleSpaces(ITextCanvas& canvas, int32_t px, int32_t py,
                                         std::string_view text) {
  // Cells and pixels are counted apart: at size 15 a cell is 7 wide, while a two-byte character
  // counts as 2 columns and moves on by 15.
  int32_t column = 0;
  int32_t pixel = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t bytes = xvanalysis::CharacterBytes(text, i);
    if (bytes == 2) {
      if (uint8_t(text[i]) == 0x81 && uint8_t(text[i + 1]) == 0x40) {
        canvas.DrawText(px + pixel, py, "\x81\xA0", kVisibleSpaceColour);
      } else {
        canvas.DrawText(px + pixel, py, text.substr(i, 2), xvanalysis::kTextBlack);
      }
      pixel += fontSize_;
      column += 2;
    } else if (text[i] == '\t') {
      // Tab stops lie at multiples of 4: from column 5 three blanks lead to 8, and from column 4
      // four do, so a tab is at least one blank wide.
      const int32_t next = (column / 4 + 1) * 4;
      for (; column < next; ++column) {
        canvas.DrawText(px + pixel, py, " ", xvanalysis::kTextBlack);
        pixel += CellWidth();
      }
    } else {
      canvas.DrawText(px + pixel, py, text.substr(i, 1), xvanalysis::kTextBlack);
      pixel += CellWidth();
      column += 1;
    }
    i += bytes;
  }
  return column;
}

void CTextChildWnd::ScrollToLine(int32_t line, bool onlyIfHidden) {
  if (fontSize_ == 0) return;
  if (onlyIfHidden && line >= vertical_.pos && line <= vertical_.pos + rowsPerPage_) return;
  vertical_.Set(0, GetLineCount() - 1, rowsPerPage_, line);
  // Before the window exists only the position is recorded.
  if (handle_ != nullptr) platform::InvalidateRect(handle_);
}

void CTextChildWnd::SetHorizontalPosition(int32_t column) {
  if (fontSize_ == 0) return;
  horizontal_.Set(0, GetMaxColumns() + 1, columnsPerPage_, column);
  if (handle_ != nullptr) platform::InvalidateRect(handle_);
}

void CTextChildWnd::FillLineBackground(int32_t, ITextCanvas& canvas, int32_t left, int32_t right,
                                       int32_t top, int32_t bottom) {
  canvas.FillRect(left, top, right, bottom, xvanalysis::kWhite);
}

LRESULT CTextChildWnd::OnCreate(HWND, WPARAM, LPARAM) {
  // On WM_CREATE only -1 stops the creation, so 1 lets it go on.
  return 1;
}

LRESULT CTextChildWnd::OnSize(HWND, WPARAM, LPARAM lParam) {
  clientWidth_ = platform::LOWORD(uint64_t(lParam));
  clientHeight_ = platform::HIWORD(uint64_t(lParam));
  sized_ = true;
  // Rounds down to whole rows: a height of 410 with rows of 16 gives 25.
  rowsPerPage_ = clientHeight_ / RowHeight();
  columnsPerPage_ = clientWidth_ / CellWidth();
  // The range and page are set anew around the current position, so resizing does not send the
  // view back to the top.
  vertical_.Set(0, GetLineCount() - 1, rowsPerPage_, vertical_.pos);
  horizontal_.Set(0, GetMaxColumns() + 1, columnsPerPage_, horizontal_.pos);
  return 0;
}

void CTextChildWnd::Paint(ITextCanvas& canvas) {
  if (!sized_) return;
  const int32_t rowHeight = RowHeight();
  const int32_t first = vertical_.pos;
  const int32_t xScroll = horizontal_.pos * CellWidth();
  const int32_t last =
      std::max(first, std::min(GetLineCount(), first + clientHeight_ / rowHeight));
  for (int32_t line = first; line < last; ++line) {
    const int32_t top = (line - first) * rowHeight;
    // The text starts further left by the scrolled width and may run into the margin; the margin
    // is filled after it and covers that part.
    const int32_t columns = DrawLine(canvas, line, leftMargin_ - xScroll, top);
    // Each row's background reaches the bottom edge; the next row paints over the rest.
    if (leftMargin_ > 0) FillLineBackground(line, canvas, 0, leftMargin_, top, clientHeight_);
    // Starts where the text ended: 10 columns of 8, scrolled by 16, with a margin of 4, give 68.
    FillLineBackground(line, canvas, columns * CellWidth() - xScroll + leftMargin_, clientWidth_,
                       top, clientHeight_);
  }
  // Clears what lies below the last row, or the whole view when there are no lines.
  canvas.FillRect(0, (last - first) * rowHeight, clientWidth_, clientHeight_, xvanalysis::kWhite);
  AfterPaint(canvas);
}

LRESULT CTextChildWnd::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  // A canvas set with SetCanvas receives the drawing in place of the screen.
  if (canvas_ != nullptr) {
    Paint(*canvas_);
  } else {
    xvanalysis::PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { Paint(canvas); });
  }
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CTextChildWnd::Scroll(HWND hwnd, CScrollBar& bar, WPARAM wParam) {
  int32_t pos = bar.pos;
  switch (platform::LOWORD(wParam)) {
    case xvanalysis::SB_LINEUP: pos -= 1; break;
    case xvanalysis::SB_LINEDOWN: pos += 1; break;
    case xvanalysis::SB_PAGEUP: pos -= bar.page; break;
    case xvanalysis::SB_PAGEDOWN: pos += bar.page; break;
    // The dragged position is read as a signed 16-bit number, so dragging reaches 32767 at most.
    case xvanalysis::SB_THUMBTRACK: pos = int16_t(platform::HIWORD(wParam)); break;
    default: break;
  }
  pos = std::max(pos, bar.min);
  if (pos >= bar.max) pos = bar.max - 1;
  bar.SetPos(pos);
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
  return 0;
}

LRESULT CTextChildWnd::OnVScroll(HWND hwnd, WPARAM wParam, LPARAM) {
  return Scroll(hwnd, vertical_, wParam);
}

LRESULT CTextChildWnd::OnHScroll(HWND hwnd, WPARAM wParam, LPARAM) {
  return Scroll(hwnd, horizontal_, wParam);
}

LRESULT CTextChildWnd::OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM) {
  const WPARAM request = platform::GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? xvanalysis::SB_LINEDOWN
                                                                      : xvanalysis::SB_LINEUP;
  // Three lines for each wheel message, whatever the size of the delta. They are sent as
  // WM_VSCROLL, so an overridden OnVScroll sees them too.
  for (int i = 0; i < 3; ++i) platform::SendMessage(hwnd, xvanalysis::WM_VSCROLL, request, 0);
  return 0;
}

LRESULT CTextChildWnd::OnDestroy(HWND, WPARAM, LPARAM) {
  // Nothing of the screen is held; the end of the window is its owner's.
  sized_ = false;
  return 0;
}

}  // namespace xvvariable
