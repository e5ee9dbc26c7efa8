// The debugger's scrolling text view: fixed-pitch rows of engine text with a left margin and a
// line gap, two scroll bars, keyword and comment colours, and the source text split into lines.
//
// Units are the view's own: a row is font size + line gap pixels high, a column is font size / 2
// pixels wide; single-byte characters take one column, double-byte characters (lead bytes 0x81
// to 0xFE) two, and a tab advances to the next multiple of 4. Row height and column width are at
// least 1, so a font size of 0 from the settings never divides by zero.
//
// The view draws onto an ITextCanvas: the tool window's draw list on the screen, a recorder in
// the tests. Text reaches the canvas as engine bytes; the canvas converts only what it draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/framework/window.h"
#include "platform/codepage.h"

namespace xvanalysis {

struct CIconImage;

struct CColour {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const CColour&, const CColour&) = default;
};
inline constexpr CColour kTextBlack{0, 0, 0};
inline constexpr CColour kKeywordBlue{0, 0, 255};
inline constexpr CColour kCommentGreen{0, 128, 0};
inline constexpr CColour kWhite{255, 255, 255};
// The button-face scheme's face and shadow.
inline constexpr CColour kButtonFace{240, 240, 240};
inline constexpr CColour kButtonShadow{160, 160, 160};

class ITextCanvas {
 public:
  virtual ~ITextCanvas() = default;
  // Engine bytes drawn with their top-left corner at (x, y), each cell painting its own
  // background white.
  virtual void DrawText(int32_t x, int32_t y, std::string_view engineText, CColour colour) = 0;
  // Fills left <= x < right, top <= y < bottom.
  virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                        CColour colour) = 0;
  // Bytes of a named code page: the debugger's own Japanese texts (tooltips, dialog labels, tab
  // captions) are code page 932. A canvas that keeps bytes takes them as DrawText does.
  virtual void DrawTextIn(int32_t x, int32_t y, std::string_view text, platform::CodePage codePage,
                          CColour colour) {
    (void)codePage;
    DrawText(x, y, text, colour);
  }
  // A picture with its top-left corner at (x, y); by default each run of equal opaque pixels of a
  // row is one filled rectangle.
  virtual void DrawImage(int32_t x, int32_t y, const CIconImage& image);
};

inline bool IsLeadByte(uint8_t b) {
  return b >= 0x81 && b <= 0xFE;
}
// Bytes of the character at text[i]: 2 for a lead byte with a byte after it, else 1.
inline size_t CharacterBytes(std::string_view text, size_t i) {
  return IsLeadByte(uint8_t(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// The same in a named code page, whose own lead bytes count (932: 0x81 to 0x9F and 0xE0 to 0xFC,
// so a half-width katakana byte is one character); and the cells of such a text, one a byte of a
// single-byte character, two a double-byte one.
size_t CharacterBytesIn(std::string_view text, size_t i, platform::CodePage codePage);
int32_t CellCount(std::string_view text, platform::CodePage codePage);

// The column width of a text: tabs to multiples of 4, double-byte characters 2, others 1.
int32_t ColumnCount(std::string_view text);

// The tokens keyword tests see: a run of double-byte characters, letters and '_' (digits end
// it), or one other byte.
struct CTextToken {
  size_t begin = 0, length = 0;
};
std::vector<CTextToken> SplitTokens(std::string_view text);

struct CScrollBar {
  int32_t min = 0, max = 0, page = 0, pos = 0;
  // The position a scroll bar keeps: inside min .. max − page + 1 (never below min).
  void Set(int32_t newMin, int32_t newMax, int32_t newPage, int32_t newPos);
  void SetPos(int32_t newPos) { Set(min, max, page, newPos); }
};

class CTextMemory {
 public:
  virtual ~CTextMemory() = default;

  // Splits `text` in place into NUL-ended lines (CR bytes become NUL, LF bytes end a line, a
  // double-byte character is stepped over whole, the end of the text ends the last line) and
  // records the widest line. The raw copy keeps the bytes as they were. Returns true.
  bool SplitLines();

  int32_t GetLineCount() const { return int32_t(lines.size()); }
  // Line i up to its NUL.
  std::string_view GetLine(int32_t i) const;

  std::vector<const char*> lines;
  int32_t maxColumns = 0;
  std::string name;
  std::vector<char> text;
  std::vector<char> rawCopy;
};

class CTextChildWnd : public CWindow {
 public:
  static constexpr int32_t kMaximumFontSize = 128;

  CTextChildWnd();
  ~CTextChildWnd() override;

  bool Create(HWND parent, HINSTANCE instance);
  // Font sizes outside 1 .. kMaximumFontSize are brought inside.
  void SetFontSize(int32_t size);
  void SetTextColorCached(ITextCanvas& canvas, CColour colour);
  // Draws one line of script text with keyword and comment colours; returns the columns drawn.
  int32_t DrawHighlightedText(ITextCanvas& canvas, int32_t x, int32_t y, std::string_view text);

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnVScroll(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnHScroll(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  virtual void PreCreate();
  virtual int32_t GetLineCount() = 0;
  virtual int32_t GetMaxColumns() { return 80; }
  virtual int32_t DrawLine(ITextCanvas& canvas, int32_t line, int32_t x, int32_t y) = 0;
  virtual void AfterPaint(ITextCanvas& canvas) { (void)canvas; }
  virtual void FillLineBackground(int32_t line, ITextCanvas& canvas, int32_t left, int32_t right,
                                  int32_t top, int32_t bottom);
  virtual bool IsKeyword(std::string_view token) {
    (void)token;
    return false;
  }
  // `at` points into the text being drawn.
  virtual bool IsCommentAt(const char* at) {
    (void)at;
    return false;
  }

  // The paint loop over the client size of the last size change.
  void Paint(ITextCanvas& canvas);
  // Where OnPaint draws instead of the window's tool-window frame (tests).
  void SetCanvas(ITextCanvas* canvas) { canvas_ = canvas; }

  int32_t FontSize() const { return fontSize_; }
  int32_t RowHeight() const;
  int32_t CellWidth() const;
  int32_t RowsPerPage() const { return rowsPerPage_; }
  int32_t ColumnsPerPage() const { return columnsPerPage_; }
  const CScrollBar& VerticalBar() const { return vertical_; }
  const CScrollBar& HorizontalBar() const { return horizontal_; }
  int32_t LeftMargin() const { return leftMargin_; }
  // The row and column under a client point (columns counted from the text's left edge).
  int32_t RowAt(int32_t y) const;
  int32_t ColumnAt(int32_t x) const;

 protected:
  CScrollBar vertical_, horizontal_;
  int32_t fontSize_ = 16;
  int32_t lineGap_ = 1;
  int32_t leftMargin_ = 4;
  int32_t clientWidth_ = 0, clientHeight_ = 0;

 private:
  LRESULT Scroll(HWND hwnd, CScrollBar& bar, WPARAM wParam);

  CColour textColour_{};
  bool textColourSet_ = false;
  bool sized_ = false;
  int32_t rowsPerPage_ = 0, columnsPerPage_ = 0;
  ITextCanvas* canvas_ = nullptr;
};

}  // namespace xvanalysis
