// The scrolling text view, its tokens and the text split into lines.
#include "debugger/framework/text_view.h"

#include <algorithm>
#include <cstring>

#include "debugger/framework/tool_canvas.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {

// Splits text into lines and paints the visible part on a grid of half-width cells, with tab stops
// and keyword and comment colours. WM_SIZE stores the client size and sets both scroll ranges;
// until then Paint draws nothing. Scrolling only moves a position and invalidates the window, and
// the following WM_PAINT draws from there. Font size, line gap and scroll positions are shared by
// painting and by the conversion of mouse points to rows and columns, so these must use the same
// cell sizes.
int32_t g_textClassCounter = 0;

bool IsNameByte(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

// Moves on even from a stop: columns 0 to 3 give 4, and column 4 gives 8.
int32_t NextTabColumn(int32_t column) {
  return (column / 4 + 1) * 4;
}

}  // namespace

// Needs i inside the text. A lead byte at the very end counts as one byte, so stepping by the
// result never passes the end.
size_t CharacterBytesIn(std::string_view text, size_t i, platform::CodePage codePage) {
  const uint8_t b = uint8_t(text[i]);
  const bool lead =
      codePage == platform::CodePage::ShiftJis ? platform::IsLeadByte932(b) : IsLeadByte(b);
  return lead && i + 1 < text.size() ? 2 : 1;
}

// A tab counts as one cell here; ColumnCount is the one that expands tabs.
int32_t CellCount(std::string_view text, platform::CodePage codePage) {
  int32_t cells = 0;
  for (size_t i = 0; i < text.size(); i += CharacterBytesIn(text, i, codePage))
    cells += int32_t(CharacterBytesIn(text, i, codePage));
  return cells;
}

// For "a", tab, "b" the count goes 1, 4, 5.
int32_t ColumnCount(std::string_view text) {
  int32_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t bytes = CharacterBytes(text, i);
    if (bytes == 2) {
      columns += 2;
    } else if (text[i] == '\t') {
      columns = NextTabColumn(columns);
    } else {
      columns += 1;
    }
    i += bytes;
  }
  return columns;
}

// The tokens cover the text without gaps or overlaps, which lets the drawing code visit every
// character through them. Digits and punctuation stand alone: "ab1(" gives "ab", "1" and "(".
std::vector<CTextToken> SplitTokens(std::string_view text) {
  std::vector<CTextToken> tokens;
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = uint8_t(text[i]);
    size_t end = i + 1;
    if (IsLeadByte(b) || IsNameByte(b)) {
      // Starts again at the first character so that a two-byte one is stepped over whole; the loop
      // then always takes at least one character.
      end = i;
      while (end < text.size()) {
        const uint8_t c = uint8_t(text[end]);
        if (IsLeadByte(c)) {
          end += CharacterBytes(text, end);
        } else if (IsNameByte(c)) {
          ++end;
        } else {
          break;
        }
      }
    }
    tokens.push_back({i, end - i});
    i = end;
  }
  return tokens;
}

// The last position puts the final page at the end of the range: 0 to 99 with a page of 10 stops
// at 90. A page of 0 counts as 1, and an empty range (max below min) pins the position to min. The
// 64-bit sum avoids overflow.
void CScrollBar::Set(int32_t newMin, int32_t newMax, int32_t newPage, int32_t newPos) {
  min = newMin;
  max = newMax;
  page = std::max(newPage, 0);
  const int64_t last = std::max<int64_t>(min, int64_t(max) - std::max(page, 1) + 1);
  pos = int32_t(std::clamp<int64_t>(newPos, min, last));
}

bool CTextMemory::SplitLines() {
  // Taken before line ends are overwritten with NULs below.
  rawCopy = text;
  maxColumns = 0;
  lines.clear();
  // Measured before the extra NUL is added, so the terminator is not read as text. Empty text
  // gives no lines, and a final newline adds no empty line.
  const size_t size = text.size();
  // Every line, the last one included, ends with a NUL inside the buffer; the buffer does not
  // move after this.
  text.push_back('\0');
  char* bytes = text.data();
  size_t i = 0;
  while (i < size) {
    const size_t start = i;
    lines.push_back(bytes + start);
    while (i < size) {
      const uint8_t b = uint8_t(bytes[i]);
      if (IsLeadByte(b)) {
        // The second byte of a character is never a line end; a lead byte at the very end has
        // none.
        i += i + 1 < size ? 2 : 1;
      } else if (b == '\r') {
        bytes[i++] = '\0';
      } else if (b == '\n') {
        bytes[i++] = '\0';
        break;
      } else {
        ++i;
      }
    }
    maxColumns = std::max(maxColumns, ColumnCount(GetLine(int32_t(lines.size()) - 1)));
  }
  return true;
}

// The result points into the buffer and is valid only while text is not changed. An index out of
// range gives an empty view.
std::string_view CTextMemory::GetLine(int32_t i) const {
  if (i < 0 || size_t(i) >= lines.size()) return {};
  return std::string_view(lines[size_t(i)]);
}

CTextChildWnd::CTextChildWnd() = default;

CTextChildWnd::~CTextChildWnd() {
  // Done here, while WM_DESTROY can still reach this class's OnDestroy instead of the base default
  // that ends the message loop.
  Destroy();
}

void CTextChildWnd::PreCreate() {
  auto& p = Param();
  // A fresh name per creation, because a class name held by another window makes creation fail.
  p.className = NextClassName("XvAnalysis_TextChildWnd", g_textClassCounter);
  p.title.clear();
  p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_BORDER |
            platform::WS_THICKFRAME;
}

bool CTextChildWnd::Create(HWND parent, HINSTANCE instance) {
  SetFontSize(fontSize_);
  Param().parent = parent;
  PreCreate();
  if (!CreateWindowSteps(instance)) return false;
  platform::ShowWindow(handle_, platform::SW_SHOW);
  platform::UpdateWindow(handle_);
  return true;
}

void CTextChildWnd::SetFontSize(int32_t size) {
  fontSize_ = std::clamp(size, 1, kMaximumFontSize);
}

// At least 1, since it is used as a divisor.
int32_t CTextChildWnd::RowHeight() const {
  return std::max(fontSize_ + lineGap_, 1);
}

int32_t CTextChildWnd::CellWidth() const {
  return std::max(fontSize_ / 2, 1);
}

int32_t CTextChildWnd::RowAt(int32_t y) const {
  return vertical_.pos + y / RowHeight();
}

// With position 5, margin 20 and cell width 8, x = 44 gives 5 + 24 / 8 = 8.
int32_t CTextChildWnd::ColumnAt(int32_t x) const {
  return horizontal_.pos + (x - leftMargin_) / CellWidth();
}

void CTextChildWnd::SetTextColorCached(ITextCanvas&, CColour colour) {
  // The canvas takes its colour with every run; the cache keeps the run colour the view tracks.
  if (textColourSet_ && textColour_ == colour) return;
  textColour_ = colour;
  textColourSet_ = true;
}

// Returns the columns used, with tabs expanded.
int32_t CTextChildWnd::DrawHighlightedText(ITextCanvas& canvas, int32_t x, int32_t y,
                                           std::string_view text) {
  const CColour defaultColour = textColourSet_ ? textColour_ : kTextBlack;
  int32_t column = 0;
  int32_t pixel = 0;
  const int32_t full = fontSize_;
  const int32_t half = CellWidth();
  for (const CTextToken& token : SplitTokens(text)) {
    const std::string_view word = text.substr(token.begin, token.length);
    const CColour tokenColour = IsKeyword(word) ? kKeywordBlue : defaultColour;
    for (size_t i = token.begin; i < token.begin + token.length;) {
      const size_t bytes = CharacterBytes(text, i);
      // Asked for each character, so a comment may start inside a token, and its colour wins over
      // the keyword colour.
      const CColour colour = IsCommentAt(text.data() + i) ? kCommentGreen : tokenColour;
      SetTextColorCached(canvas, colour);
      if (bytes == 2) {
        canvas.DrawText(x + pixel, y, text.substr(i, 2), textColour_);
        pixel += full;
        column += 2;
      } else if (text[i] == '\t') {
        const int32_t next = NextTabColumn(column);
        for (; column < next; ++column) {
          canvas.DrawText(x + pixel, y, " ", textColour_);
          pixel += half;
        }
      } else {
        canvas.DrawText(x + pixel, y, text.substr(i, 1), textColour_);
        pixel += half;
        column += 1;
      }
      i += bytes;
    }
    // The next call reads the cached colour as its default; without this reset a keyword's blue
    // would carry over.
    SetTextColorCached(canvas, defaultColour);
  }
  return column;
}

void CTextChildWnd::FillLineBackground(int32_t, ITextCanvas& canvas, int32_t left, int32_t right,
                                       int32_t top, int32_t bottom) {
  canvas.FillRect(left, top, right, bottom, kWhite);
}

LRESULT CTextChildWnd::OnCreate(HWND, WPARAM, LPARAM) {
  // WM_CREATE fails only on -1, so 1 lets creation continue.
  return 1;
}

LRESULT CTextChildWnd::OnSize(HWND, WPARAM, LPARAM lParam) {
  clientWidth_ = platform::LOWORD(uint64_t(lParam));
  clientHeight_ = platform::HIWORD(uint64_t(lParam));
  sized_ = true;
  rowsPerPage_ = clientHeight_ / RowHeight();
  columnsPerPage_ = clientWidth_ / CellWidth();
  // Set clamps the old position again: with 100 lines at position 90, growing the page from 10 to
  // 20 rows moves it to 80.
  vertical_.Set(0, GetLineCount() - 1, rowsPerPage_, vertical_.pos);
  horizontal_.Set(0, GetMaxColumns() - 1, columnsPerPage_, horizontal_.pos);
  return 0;
}

void CTextChildWnd::Paint(ITextCanvas& canvas) {
  if (!sized_) return;
  SetTextColorCached(canvas, kTextBlack);
  const int32_t rowHeight = RowHeight();
  const int32_t visibleRows = clientHeight_ / rowHeight;
  const int32_t first = vertical_.pos;
  const int32_t xScroll = horizontal_.pos * CellWidth();
  // Never below first, so a position past the end draws no rows and the final fill starts at the
  // top.
  const int32_t last = std::max(first, std::min(GetLineCount(), first + visibleRows));
  for (int32_t line = first; line < last; ++line) {
    const int32_t top = (line - first) * rowHeight;
    const int32_t columns = DrawLine(canvas, line, leftMargin_ - xScroll, top);
    // Follows the text because a horizontally scrolled line starts left of the margin and must be
    // covered there.
    if (leftMargin_ > 0) FillLineBackground(line, canvas, 0, leftMargin_, top, top + rowHeight);
    FillLineBackground(line, canvas, columns * CellWidth() - xScroll + leftMargin_, clientWidth_,
                       top, top + rowHeight);
    if (lineGap_ > 0)
      FillLineBackground(line, canvas, 0, clientWidth_, top + fontSize_,
                         top + fontSize_ + lineGap_);
  }
  canvas.FillRect(0, (last - first) * rowHeight, clientWidth_, clientHeight_, kWhite);
  AfterPaint(canvas);
}

LRESULT CTextChildWnd::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  if (canvas_ != nullptr) {
    Paint(*canvas_);
  } else {
    PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { Paint(canvas); });
  }
  // Windows keeps sending WM_PAINT until the region is validated.
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CTextChildWnd::Scroll(HWND hwnd, CScrollBar& bar, WPARAM wParam) {
  int32_t pos = bar.pos;
  switch (platform::LOWORD(wParam)) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= bar.page; break;
    case SB_PAGEDOWN: pos += bar.page; break;
    case SB_THUMBTRACK: pos = int16_t(platform::HIWORD(wParam)); break;
    default: break;
  }
  pos = std::max(pos, bar.min);
  if (pos >= bar.max) pos = bar.max - 1;
  bar.SetPos(pos);
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CTextChildWnd::OnVScroll(HWND hwnd, WPARAM wParam, LPARAM) {
  return Scroll(hwnd, vertical_, wParam);
}

LRESULT CTextChildWnd::OnHScroll(HWND hwnd, WPARAM wParam, LPARAM) {
  return Scroll(hwnd, horizontal_, wParam);
}

LRESULT CTextChildWnd::OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM) {
  const WPARAM request = platform::GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP;
  // Sent as scroll messages so the wheel shares OnVScroll's limits; each wheel message moves three
  // lines whatever its delta.
  for (int i = 0; i < 3; ++i) platform::SendMessage(hwnd, WM_VSCROLL, request, 0);
  return 0;
}

LRESULT CTextChildWnd::OnDestroy(HWND, WPARAM, LPARAM) {
  // A window created later on this object must wait for its own WM_SIZE before painting.
  sized_ = false;
  Destroy();
  return 0;
}

}  // namespace xvanalysis
