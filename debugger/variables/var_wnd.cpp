// The variable list window base: mouse and keys, the underline, the colours and value editing,
// and the input pop-up.
#include "debugger/variables/var_wnd.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger/framework/tool_canvas.h"
#include "debugger/framework/window_messages.h"
#include "debugger/variables/var_document.h"
#include "foundation/engine_text.h"
#include "platform/window.h"

namespace xvvariable {

namespace {

constexpr uint32_t kKeyUp = 0x26;
constexpr uint32_t kKeyDown = 0x28;
// Values longer than this are not offered for editing (the pop-up's text buffer).
constexpr size_t kValueBufferBytes = 1024;
// PromptValue puts the pop-up at the cursor minus 80 and minus 12, half of these two sizes, so it
// opens centred on the mouse. A change here needs the same change there.
constexpr int32_t kDialogWidth = 160;
constexpr int32_t kDialogHeight = 24;

// The one hook is shared by every dialog. It is built on first use and starts empty, which Run
// tests before calling it.
std::function<void(CInputDlg&, HWND)>& OpenHook() {
  static std::function<void(CInputDlg&, HWND)> hook;
  return hook;
}

int32_t g_inputDialogCounter = 0;

// The pop-up's window: its keys, characters, clicks and frames go to the dialog.
class CInputPopup : public CWindow {
 public:
  explicit CInputPopup(CInputDlg& dialog) : dialog_(dialog) {}
  // The popup is a local of CInputDlg::Run, so this closes the window on each way out of Run. The
  // null test covers a Create that failed.
  ~CInputPopup() override {
    if (handle_ != nullptr) platform::DestroyWindow(handle_);
    handle_ = nullptr;
  }
  LRESULT OnPaint(HWND hwnd, WPARAM, LPARAM) override {
    xvanalysis::PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { dialog_.Draw(canvas); });
    // Without this the area would stay marked as needing paint and paint messages would keep
    // coming.
    platform::ValidateRect(hwnd);
    return 0;
  }
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM) override {
    dialog_.OnKeyDown(uint32_t(wParam));
    platform::InvalidateRect(hwnd);
    return 0;
  }
  LRESULT OnLButtonUp(HWND, WPARAM, LPARAM lParam) override {
    // The casts to int16_t keep the sign of the packed coordinates: 0xFFFF is read as -1, not
    // 65535.
    dialog_.OnClick(int16_t(platform::LOWORD(uint64_t(lParam))),
                    int16_t(platform::HIWORD(uint64_t(lParam))));
    return 0;
  }
  LRESULT OnClose(HWND, WPARAM, LPARAM) override {
    // The window is not destroyed here. Cancelling ends the modal loop, and the destructor then
    // closes the window.
    dialog_.OnCommand(CInputDlg::kCancel);
    return 0;
  }
  LRESULT OnDestroy(HWND, WPARAM, LPARAM) override { return 0; }

 protected:
  LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override {
    if (message == platform::WM_CHAR) {
      dialog_.OnChar(uint32_t(wParam));
      platform::InvalidateRect(hwnd);
      return 0;
    }
    return CWindow::Default(hwnd, message, wParam, lParam);
  }

 private:
  CInputDlg& dialog_;
};

// The range of a double-byte character's first byte. Callers also check that a second byte
// follows, so a lone lead byte at the end of a text counts as one byte.
bool IsLead(uint8_t byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

}  // namespace

// ---- CInputDlg ----

CInputDlg::~CInputDlg() = default;

// The hook stays set for later dialogs too, until another one replaces it; an empty function turns
// it off.
void CInputDlg::SetOpenHook(std::function<void(CInputDlg&, HWND)> hook) {
  OpenHook() = std::move(hook);
}

// Steps whole characters from the start and stops before the one that would pass the limit. With
// one single-byte and two double-byte characters, a limit of 3 keeps 3 bytes, but a limit of 2
// keeps only 1.
std::string CInputDlg::CutText(std::string_view from, size_t limit) {
  size_t at = 0;
  while (at < from.size()) {
    const size_t bytes = IsLead(uint8_t(from[at])) && at + 1 < from.size() ? 2 : 1;
    if (at + bytes > limit) break;
    at += bytes;
  }
  return std::string(from.substr(0, at));
}

bool CInputDlg::Run(HWND owner, HINSTANCE module, const std::string& initial, int32_t px,
                    int32_t py) {
  (void)owner;
  text = initial;
  x = px;
  y = py;
  width = kDialogWidth;
  height = kDialogHeight;
  // Both are reset so that the same dialog object can be run again.
  ended = false;
  result = -1;
  // Must follow the size and text assignments above, since it derives the rectangles and the
  // field's content from them.
  OnInitDialog();

  CInputPopup popup(*this);
  popup.className =
      xvanalysis::CWindow::NextClassName("XvVariable_InputDlg", g_inputDialogCounter);
  popup.style = platform::WS_POPUP | platform::WS_VISIBLE;
  popup.x = x;
  popup.y = y;
  popup.width = width;
  popup.height = height;
  if (!popup.Create(module)) return false;
  window_ = popup.GetHWND();
  platform::ShowWindow(window_, platform::SW_SHOW);
  platform::SetFocus(window_);
  platform::SetTextInput(window_, true);  // typed text arrives as WM_CHAR bytes
  platform::UpdateWindow(window_);
  // A hook that ends the dialog at once is honoured, as the loop below tests `ended` before taking
  // a message.
  if (OpenHook()) OpenHook()(*this, window_);

  // The modal loop: every window keeps working while the pop-up is up; a quit request ends the
  // pop-up as cancelled and stays queued for the loop that owns it.
  while (!ended) {
    platform::MSG msg;
    if (!platform::PeekMessage(&msg, true)) {
      // Reached when no message is there to take; waiting keeps the loop from spinning while the
      // user thinks.
      platform::WaitMessage(1000);
      continue;
    }
    if (msg.message == platform::WM_QUIT) {
      End(-1);
      platform::PostQuitMessage(int(msg.wParam));
      break;
    }
    platform::DispatchMessage(msg);
  }
  platform::SetTextInput(window_, false);
  // The popup's destructor destroys the window right after this, so the dialog must not keep the
  // handle.
  window_ = nullptr;
  return result == 0;
}

// For 160 × 24 the square is 20, the field covers x 2 to 138 and the button x 138 to 158, which
// leaves a border of 2 pixels all round.
void CInputDlg::OnInitDialog() {
  editText = text;
  const int32_t square = height - 4;
  editRect = {2, 2, width - square - 4, square};
  closeRect = {width - square - 2, 2, square, square};
}

// Only records the outcome. The loop in Run notices it once the current message handler has
// returned.
void CInputDlg::End(int32_t code) {
  result = code;
  ended = true;
}

void CInputDlg::OnCommand(int32_t command) {
  if (command == kOk) {
    text = CutText(editText, kMaxInputBytes);
    // An empty field ends the dialog like a cancel, so a caller never receives an empty text as
    // confirmed. On kCancel `text` keeps the initial value.
    End(text.empty() ? -1 : 0);
  } else if (command == kCancel) {
    End(-1);
  }
}

void CInputDlg::OnChar(uint32_t code) {
  if (code == '\r' || code == '\n' || code == 0x1B || code == '\b') return;  // keys, not text
  if (code < 0x20) return;
  // A double-byte character may come as one code, high byte first (0x8140 appends 0x81, then
  // 0x40), or as two calls of one byte each. Both leave the same bytes in the field.
  if (code > 0xFF) {
    editText.push_back(char(uint8_t(code >> 8)));
    editText.push_back(char(uint8_t(code)));
  } else {
    editText.push_back(char(uint8_t(code)));
  }
}

void CInputDlg::OnKeyDown(uint32_t virtualKey) {
  switch (virtualKey) {
    case platform::VK_RETURN: OnCommand(kOk); break;
    case platform::VK_ESCAPE: OnCommand(kCancel); break;
    case platform::VK_BACK: {
      if (editText.empty()) break;
      // Back over one whole character.
      size_t at = 0, last = 0;
      // The walk starts at the front because a trail byte can have the same value as a lead byte,
      // so the last character's start can't be told from the end. For the bytes 41 82 A0, `last`
      // ends at 1 and one byte remains.
      while (at < editText.size()) {
        last = at;
        at += IsLead(uint8_t(editText[at])) && at + 1 < editText.size() ? 2 : 1;
      }
      editText.resize(last);
      break;
    }
    default: break;
  }
}

void CInputDlg::OnClick(int32_t clientX, int32_t clientY) {
  if (closeRect.Contains(clientX, clientY)) OnCommand(kCancel);
}

void CInputDlg::Draw(ITextCanvas& canvas) const {
  canvas.FillRect(0, 0, width, height, CColour{212, 208, 200});
  canvas.FillRect(editRect.x, editRect.y, editRect.x + editRect.width,
                  editRect.y + editRect.height, xvanalysis::kWhite);
  // The end of a long text stays in view, as the field scrolls to its caret.
  const int32_t cell = 8;  // the half-width cell of the tool window's face
  // A field 136 pixels wide gives 136 / 8 - 1 = 16 cells. One byte takes one cell, so the byte
  // count of the text can be compared with it directly.
  const size_t fits = size_t(std::max(editRect.width / cell - 1, 1));
  std::string_view shown = editText;
  while (shown.size() > fits) {
    // Drops a whole character at a time, so the visible part never begins with a trail byte.
    shown.remove_prefix(IsLead(uint8_t(shown[0])) && shown.size() > 1 ? 2 : 1);
  }
  canvas.DrawText(editRect.x + 1, editRect.y + (editRect.height - 16) / 2, shown,
                  xvanalysis::kTextBlack);
  canvas.FillRect(closeRect.x, closeRect.y, closeRect.x + closeRect.width,
                  closeRect.y + closeRect.height, CColour{236, 233, 216});
  const std::string& cross = ENGINE_TEXT("×");
  // The cross is centred as a glyph two cells wide and 16 high; a button of 20 leaves 2 pixels on
  // each side.
  canvas.DrawText(closeRect.x + (closeRect.width - 2 * cell) / 2,
                  closeRect.y + (closeRect.height - 16) / 2, cross, xvanalysis::kTextBlack);
}

// ---- CWidthKey ----

bool CWidthKey::Changed(CVarDocument& document, int32_t page,
                        const std::vector<int32_t>& stringSlots, int64_t extra) {
  size_t size = 0;
  const uint8_t* data = document.GetPageBytes(page, size);
  auto stringLength = [&](int32_t slot) {
    int32_t value = -1;
    // -2 stands for a slot that has no value in the page. Slot 3 needs the page to have at least
    // 16 bytes.
    if (data == nullptr || slot < 0 || (size_t(slot) + 1) * 4 > size) return -2;
    std::memcpy(&value, data + size_t(slot) * 4, 4);
    return document.GetStringTextLength(value);
  };
  // The order matters: the sizes are compared before memcmp, so it stays inside both buffers, and
  // the equal list lengths make the index into `lengths_` below valid.
  bool same = valid_ && page == page_ && extra == extra_ && size == bytes_.size() &&
              lengths_.size() == stringSlots.size() &&
              (size == 0 || std::memcmp(data, bytes_.data(), size) == 0);
  // A string can change its text while the slot still names the same page, which the byte compare
  // can't see. Only lengths are compared, as widths depend on nothing else.
  for (size_t i = 0; same && i < stringSlots.size(); ++i) {
    same = stringLength(stringSlots[i]) == lengths_[i];
  }
  if (same) return false;
  valid_ = true;
  page_ = page;
  extra_ = extra;
  bytes_.assign(data, data + size);
  lengths_.clear();
  for (int32_t slot : stringSlots) lengths_.push_back(stringLength(slot));
  return true;
}

// ---- CVarWnd ----

CVarWnd::CVarWnd() = default;
CVarWnd::~CVarWnd() = default;

// As PromptValue reads them, 10 and 47 hold an integer, 11 the bits of a float and 12 the number
// of a string page.
CColour CVarWnd::GetTypeColor(int32_t type) {
  switch (type) {
    case 10:
    case 11:
    case 47: return xvanalysis::kTextBlack;
    case 12: return CColour{0, 96, 0};
    default: return CColour{128, 64, 192};
  }
}

CColour CVarWnd::GetPageKindColor(int32_t kind) {
  switch (kind) {
    case 0: return xvanalysis::kTextBlack;
    case 1: return CColour{138, 46, 71};
    case 2: return CColour{0, 96, 0};
    case 3: return CColour{128, 0, 128};
    case 4: return CColour{0, 0, 192};
    case 5: return CColour{192, 0, 128};
    default: return CColour{128, 128, 128};
  }
}

// Leaves 10, 11, 12 and 47 as editable. PromptValue, EditValue and DrawRowMarker each spell out
// the same set, so a new editable type has to be added to all of them.
bool CVarWnd::IsNotEditableType(int32_t type) {
  return type < 10 || (type >= 13 && type != 47);
}

bool CVarWnd::ParseInteger(const std::string& text, int32_t& value) {
  size_t at = 0;
  while (at < text.size() && std::isspace(uint8_t(text[at]))) ++at;
  bool negative = false;
  // One sign at most is taken: "+-5" fails on the digit test below, and `value` is then left as it
  // was.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || !std::isdigit(uint8_t(text[at]))) return false;
  // A number beyond the int range keeps the nearest end of it rather than some wrapped value.
  int64_t number = 0;
  for (; at < text.size() && std::isdigit(uint8_t(text[at])); ++at) {
    // The cap is 2147483648, one above INT32_MAX, so that "-2147483648" is still read exactly.
    // Holding the number there also keeps the int64_t from overflowing, however many digits
    // follow.
    number = std::min<int64_t>(number * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
  }
  if (negative) number = -number;
  value = int32_t(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
  return true;
}

bool CVarWnd::ParseFloat(const std::string& text, float& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const float number = std::strtof(begin, &end);
  // strtof leaves `end` at the start when it found no number; "1.5x" gives 1.5 and the rest is
  // ignored.
  if (end == begin) return false;
  value = number;
  return true;
}

// The scroll position counts rows: at position 3 with rows 16 high, y 20 gives (48 + 20) / 16 =
// row 4. The result is not limited to existing rows, so whoever uses it must check the range.
int32_t CVarWnd::RowAt(int32_t clientY) const {
  const int32_t height = RowHeight();
  return (vertical_.pos * height + clientY) / height;
}

void CVarWnd::UpdateHover(int32_t clientY) {
  int32_t row = RowAt(clientY);
  if (row < 0 || row >= GetLineCount()) row = -1;
  // Mouse moves within one row end here and cause no repaint.
  if (row == hoverRow) return;
  hoverRow = row;
  Refresh();
}

// A position past the new end is pulled back to the last row or column: at row 9, a list that
// shrinks to 4 rows goes to row 3, and an empty list to 0.
void CVarWnd::Refresh() {
  const int32_t columns = GetMaxColumns();
  const int32_t rows = GetLineCount();
  if (columns != lastColumnCount) {
    int32_t pos = horizontal_.pos;
    if (pos >= columns) pos = columns - 1 < 1 ? 0 : columns - 1;
    SetHorizontalPosition(pos);
    lastColumnCount = columns;
  }
  if (rows != lastRowCount) {
    int32_t pos = vertical_.pos;
    if (pos >= rows) pos = rows - 1 < 1 ? 0 : rows - 1;
    ScrollToLine(pos, false);
    lastRowCount = rows;
  }
  if (handle_ != nullptr) {
    platform::InvalidateRect(handle_);
    platform::UpdateWindow(handle_);
  }
}

void CVarWnd::JumpToRow(int32_t row) {
  selectedRow = row;
  SelectRow(row);
  // Reads `selectedRow` again instead of `row`, so the view follows whatever row SelectRow settled
  // on.
  ScrollToLine(selectedRow, true);
  if (handle_ != nullptr) {
    platform::InvalidateRect(handle_);
    platform::UpdateWindow(handle_);
  }
}

LRESULT CVarWnd::OnCreate(HWND, WPARAM, LPARAM) {
  UpdateColumnWidths();
  return 0;
}

LRESULT CVarWnd::OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The values are read live and may have grown since the last paint, so the widths are brought up
  // to date before the base class paints.
  UpdateColumnWidths();
  return CTextChildWnd::OnPaint(hwnd, wParam, lParam);
}

LRESULT CVarWnd::OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  return CTextChildWnd::OnDestroy(hwnd, wParam, lParam);
}

LRESULT CVarWnd::OnMouseMove(HWND, WPARAM, LPARAM lParam) {
  UpdateHover(int16_t(platform::HIWORD(uint64_t(lParam))));
  return 0;
}

LRESULT CVarWnd::OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The base scrolls first. The mouse has not moved, yet another row may now be under it, so the
  // hover is then worked out from the cursor's position.
  CTextChildWnd::OnMouseWheel(hwnd, wParam, lParam);
  platform::POINT point{0, 0};
  if (hwnd != nullptr && platform::GetCursorClientPos(hwnd, &point)) UpdateHover(point.y);
  return 0;
}

LRESULT CVarWnd::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  SelectRow(RowAt(int16_t(platform::HIWORD(uint64_t(lParam)))));
  // Takes the keyboard focus so that the arrow keys reach this list after a click.
  if (hwnd != nullptr) platform::SetFocus(hwnd);
  Refresh();
  return 0;
}

LRESULT CVarWnd::OnLButtonDblClk(HWND hwnd, WPARAM, LPARAM lParam) {
  ActivateRow(hwnd, RowAt(int16_t(platform::HIWORD(uint64_t(lParam)))));
  Refresh();
  return 0;
}

LRESULT CVarWnd::OnRButtonUp(HWND, WPARAM, LPARAM lParam) {
  // No Refresh follows, so an override of OnRowRightClick that changes what is shown has to redraw
  // by itself.
  OnRowRightClick(RowAt(int16_t(platform::HIWORD(uint64_t(lParam)))));
  return 0;
}

LRESULT CVarWnd::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (wParam == kKeyUp || wParam == kKeyDown) {
    // The new row is passed on unchecked. With nothing selected (-1), Up asks for row -2 and Down
    // for row 0, so each kind's SelectRow must handle rows outside the list.
    SelectRow(wParam == kKeyUp ? selectedRow - 1 : selectedRow + 1);
    Refresh();
    return 0;
  }
  return platform::DefWindowProc(hwnd, platform::WM_KEYDOWN, wParam, lParam);
}

LRESULT CVarWnd::OnKillFocus(HWND, WPARAM, LPARAM) {
  // Only the hover underline goes; the selection stays.
  hoverRow = -1;
  Refresh();
  return 0;
}

bool CVarWnd::PromptValue(std::string& out, HWND window, int32_t type, int32_t value) {
  if (document == nullptr) return false;
  // The longest "%f" of a finite float has a sign, 39 digits, a point and 6 decimals: 47
  // characters, which fits.
  char buffer[64];
  std::string current;
  switch (type) {
    case 10:
    case 47:
      std::snprintf(buffer, sizeof buffer, "%d", value);
      current = buffer;
      break;
    case 11: {
      float number = 0;
      // The slot holds the float's raw bits, so they are copied, not converted: 0x3FC00000 is
      // shown as "1.500000". EditValue does the reverse before writing.
      std::memcpy(&number, &value, sizeof number);
      std::snprintf(buffer, sizeof buffer, "%f", double(number));
      current = buffer;
      break;
    }
    case 12: {
      std::string pageText;
      if (!document->GetStringPageText(value, pageText)) return false;
      // The longest text offered is 1023 bytes; one of exactly 1024 is already refused.
      if (pageText.size() >= kValueBufferBytes) return false;
      current = pageText;
      break;
    }
    default: return false;
  }
  platform::POINT cursor{0, 0};
  platform::GetCursorPos(&cursor);
  CInputDlg dialog;
  if (!dialog.Run(window, instance, current, cursor.x - 80, cursor.y - 12)) return false;
  out = dialog.text;
  return true;
}

// Reads the row, lets PromptValue show the value, then turns the confirmed text back into the form
// of that type. A cancel or a text that doesn't parse returns false with nothing written.
bool CVarWnd::EditValue(HWND window, int32_t item) {
  int32_t type = 0, value = 0;
  if (!GetRowValue(item, type, value)) return false;
  std::string text;
  if (!PromptValue(text, window, type, value)) return false;
  switch (type) {
    case 10:
    case 47: {
      int32_t number = 0;
      if (!ParseInteger(text, number)) return false;
      return SetRowValue(item, number);
    }
    case 11: {
      float number = 0;
      if (!ParseFloat(text, number)) return false;
      int32_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      return SetRowValue(item, bits);
    }
    case 12: {
      // The row may name another page by now (the script ran while the pop-up was up): only the
      // string page the prompt showed is replaced, and only while it is still a string page.
      int32_t typeNow = 0, pageNow = 0;
      if (!GetRowValue(item, typeNow, pageNow) || typeNow != 12 || pageNow != value) return false;
      // The text goes into the page itself; the row's slot keeps its page number, so SetRowValue
      // is not used here.
      return document != nullptr && document->SetStringText(value, text);
    }
    default: return false;
  }
}

// ---- Row drawing ----

int32_t CVarWnd::DrawColoured(ITextCanvas& canvas, int32_t& px, int32_t py,
                              std::string_view text, CColour colour) {
  int32_t pixel = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t bytes = xvanalysis::CharacterBytes(text, i);
    // This one pair gets a substitute glyph in its own colour so that it can be seen. The
    // substitute is also two bytes, so the characters after it keep their places.
    if (bytes == 2 && uint8_t(text[i]) == 0x81 && uint8_t(text[i + 1]) == 0x40) {
      canvas.DrawText(px + pixel, py, "\x81\xA0", kVisibleSpaceColour);
    } else {
      canvas.DrawText(px + pixel, py, text.substr(i, bytes), colour);
    }
    pixel += int32_t(bytes) * CellWidth();
    i += bytes;
  }
  // The pen moves by half a row height per byte, halved once for the whole text: 3 bytes at height
  // 17 advance 25 pixels, not 3 × 8 = 24. DrawRowMarker uses the same formula.
  px += int32_t((int64_t(text.size()) * RowHeight()) / 2);
  return int32_t(text.size());
}

// A text of 4 columns in a width of 10 gets 6 spaces and returns 10. A text of 12 is not cut and
// returns 12, so the columns after it shift right.
int32_t CVarWnd::DrawPadded(ITextCanvas& canvas, int32_t& px, int32_t py, std::string_view text,
                            CColour colour, int32_t width) {
  int32_t length = DrawColoured(canvas, px, py, text, colour);
  const int32_t spaces = width - length;
  for (int32_t i = 0; i < spaces; ++i) {
    canvas.DrawText(px, py, " ", colour);
    px += RowHeight() / 2;
  }
  return length + std::max(spaces, 0);
}

int32_t CVarWnd::DrawName(ITextCanvas& canvas, int32_t& px, int32_t py, std::string_view name,
                          int32_t width) {
  std::string spaced = " ";
  spaced.append(name);
  // The added 1 makes up for the leading space: a name of 5 bytes in a width of 8 takes 6 columns
  // and is padded to 9.
  return DrawPadded(canvas, px, py, spaced, xvanalysis::kTextBlack, width + 1);
}

int32_t CVarWnd::DrawSeparator(ITextCanvas& canvas, int32_t& px, int32_t py) {
  DrawColoured(canvas, px, py, " : ", xvanalysis::kTextBlack);
  // The column count of the " : " above; the two must change together.
  return 3;
}

void CVarWnd::DrawRowMarker(ITextCanvas& canvas, int32_t x0, int32_t py, int32_t length,
                            int32_t row, int32_t type) {
  const int32_t right = x0 + int32_t((int64_t(RowHeight()) * length) / 2);
  const int32_t top = py + RowHeight() - 1;
  // Selection is tested first, so a row that is both selected and hovered shows the selection
  // colour. The line fills the last pixel line of the row.
  if (row == selectedRow) {
    canvas.FillRect(x0, top, right, top + 1, kSelectionColour);
  } else if (row == hoverRow) {
    const bool editable = type == 10 || type == 11 || type == 12 || type == 47;
    canvas.FillRect(x0, top, right, top + 1, editable ? kEditColour : kLinkColour);
  }
}

void CVarWnd::DrawPlainMarker(ITextCanvas& canvas, int32_t x0, int32_t py, int32_t length,
                              int32_t row) {
  // -1 is none of the editable types, so a hovered row gets the link colour.
  DrawRowMarker(canvas, x0, py, length, row, -1);
}

}  // namespace xvvariable
