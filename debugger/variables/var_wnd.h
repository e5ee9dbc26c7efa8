// The base of the variable viewer's five list windows (the four lists of the left pane and the
// page view of the right one): a text view whose rows are drawn on demand from the VM through the
// variable document, never stored. The base holds what all five share: the row protocol each kind
// fills in, the colours, the one-pixel underline of the hovered and the selected row, mouse and
// key handling, and value editing through the small input pop-up `CInputDlg`.
//
// Editing writes only through the document's checked writes (the VM's IVMDebugWrite): an int,
// float or bool slot by its declared type, a string page's text through the VM's own string
// operation. A string is re-checked after the pop-up closes, so that a page freed or replaced
// meanwhile is not written.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/variables/viewer_text_view.h"

namespace xvvariable {

class CVarDocument;
class CFreeVarWnd;

inline constexpr CColour kLinkColour{0, 0, 192};
inline constexpr CColour kEditColour{192, 192, 192};
inline constexpr CColour kSelectionColour{192, 0, 0};
inline constexpr CColour kTypeTextColour{0, 0, 192};

// The value input pop-up: a borderless pop-up with an edit field and a square "×" button at its
// right end, drawn by the tool window (Dear ImGui) at the given screen place and size, run
// modally until Enter, Escape or the button ends it.
class CInputDlg {
 public:
  static constexpr int32_t kResource = 302;
  static constexpr int32_t kEditId = 4001;
  static constexpr int32_t kOk = 1;
  static constexpr int32_t kCancel = 2;
  // What Enter takes from the edit field, in bytes.
  static constexpr size_t kMaxInputBytes = 2047;

  struct CRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool Contains(int32_t px, int32_t py) const {
      return px >= x && px < x + width && py >= y && py < y + height;
    }
  };

  CInputDlg() = default;
  virtual ~CInputDlg();
  CInputDlg(const CInputDlg&) = delete;
  CInputDlg& operator=(const CInputDlg&) = delete;

  // Shows the pop-up with `initial` in its field at screen (x, y), 160 × 24; true when it ended
  // by Enter with a text that is not empty, which is then in `text`.
  bool Run(HWND owner, HINSTANCE module, const std::string& initial, int32_t x, int32_t y);

  // The dialog's handlers: the layout of the field and the button, and the two commands.
  void OnInitDialog();
  void OnCommand(int32_t command);
  // Keys and characters reaching the field; a click on the button cancels.
  void OnChar(uint32_t code);
  void OnKeyDown(uint32_t virtualKey);
  void OnClick(int32_t clientX, int32_t clientY);
  void Draw(ITextCanvas& canvas) const;

  // The first `limit` bytes of the text, never ending inside a double-byte character.
  static std::string CutText(std::string_view text, size_t limit);

  // Tests: called with the dialog and its window once it is on the screen, before the modal loop
  // takes the first message (a test posts its keys there).
  static void SetOpenHook(std::function<void(CInputDlg&, HWND)> hook);

  std::string text;
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::string editText;  // the field's content (engine text)
  CRect editRect, closeRect;
  bool ended = false;
  int32_t result = -1;

 private:
  void End(int32_t code);
  HWND window_ = nullptr;
};

// What a window's column widths were measured from: the raw slots of the page behind its rows,
// the text lengths of the strings some of those slots name, and one more number of the window's
// (a count, a page). Every value text is made from these alone, so the widths are measured again
// only when one of them changed, not on every paint; the check itself is one compare of the bytes.
class CWidthKey {
 public:
  // True (the key then taken) when anything differs from the last call.
  bool Changed(CVarDocument& document, int32_t page, const std::vector<int32_t>& stringSlots,
               int64_t extra);
  void Reset() { valid_ = false; }

 private:
  bool valid_ = false;
  int32_t page_ = -1;
  int64_t extra_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> lengths_;
};

class CVarWnd : public CTextChildWnd {
 public:
  CVarWnd();
  ~CVarWnd() override;

  // The row protocol each kind fills in. The item of the value operations is what the kind hands
  // to EditValue: a row for most kinds, a global's index for the globals window.
  virtual bool SelectRow(int32_t row) = 0;
  virtual bool ActivateRow(HWND window, int32_t row) = 0;
  virtual bool OnRowRightClick(int32_t row) { (void)row; return false; }
  virtual void UpdateColumnWidths() = 0;
  virtual bool GetRowValue(int32_t item, int32_t& type, int32_t& value) = 0;
  virtual bool SetRowValue(int32_t item, int32_t value) = 0;
  virtual void JumpToRow(int32_t row);

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKillFocus(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  // The row under a client y (signed division, so rows above the view are negative).
  int32_t RowAt(int32_t clientY) const;
  void UpdateHover(int32_t clientY);
  // Scroll ranges follow the row and column counts; then the window is drawn again.
  void Refresh();

  // Edits the value behind the item; true when a value was written.
  bool EditValue(HWND window, int32_t item);
  // The current value as text in the pop-up; true with the confirmed text.
  bool PromptValue(std::string& text, HWND window, int32_t type, int32_t value);

  static CColour GetTypeColor(int32_t type);
  static CColour GetPageKindColor(int32_t kind);
  static bool IsNotEditableType(int32_t type);
  // The reads of the pop-up's text: a decimal integer or a float, up to the first character that
  // cannot belong to the number, leading white space skipped; false when none is there.
  static bool ParseInteger(const std::string& text, int32_t& value);
  static bool ParseFloat(const std::string& text, float& value);

  CVarDocument* document = nullptr;
  CFreeVarWnd* pageView = nullptr;
  int32_t hoverRow = -1;
  int32_t selectedRow = -1;
  int32_t lastColumnCount = -1;
  int32_t lastRowCount = -1;

 protected:
  // Row drawing at the pen position x (advanced); each returns the columns drawn.
  int32_t DrawColoured(ITextCanvas& canvas, int32_t& x, int32_t y, std::string_view text,
                       CColour colour);
  int32_t DrawPadded(ITextCanvas& canvas, int32_t& x, int32_t y, std::string_view text,
                     CColour colour, int32_t width);
  int32_t DrawName(ITextCanvas& canvas, int32_t& x, int32_t y, std::string_view name,
                   int32_t width);
  int32_t DrawSeparator(ITextCanvas& canvas, int32_t& x, int32_t y);
  void DrawRowMarker(ITextCanvas& canvas, int32_t x0, int32_t y, int32_t length, int32_t row,
                     int32_t type);
  // The underline of a row whose marker does not depend on a type: selection, else link.
  void DrawPlainMarker(ITextCanvas& canvas, int32_t x0, int32_t y, int32_t length, int32_t row);
};

}  // namespace xvvariable
