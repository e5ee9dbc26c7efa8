// The search dialog's window and its history list.
#include "debugger/variables/search_dialog_wnd.h"

#include <algorithm>

#include "debugger/framework/tab_bar.h"
#include "debugger/framework/tool_canvas.h"
#include "debugger/variables/var_wnd.h"
#include "foundation/engine_text.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace xvvariable {

namespace {

int32_t g_searchDialogCounter = 0;
int32_t g_searchListCounter = 0;

// The hook is a static inside the function, so it is constructed at first use and can be set at
// any time, even during static initialisation.
std::function<void(CSearchDlgWnd&)>& OpenHook() {
  static std::function<void(CSearchDlgWnd&)> hook;
  return hook;
}

struct ControlUnits {
  int32_t id;
  int32_t x, y, width, height;
};
// Dialog 303's controls in dialog units. The combo's own height is its list's; closed it is an
// edit field 12 units high.
constexpr int32_t kDialogUnitsWidth = 229;
constexpr int32_t kDialogUnitsHeight = 65;
constexpr int32_t kComboFieldUnits = 12;
// Drawing and hit testing both read this table, so a control moved here moves in both. The label
// has id -1, which HitTest passes over.
constexpr ControlUnits kControls[] = {
    {-1, 5, 10, 46, 8},
    {int32_t(CSearchDlgWnd::kComboId), 55, 5, 110, kComboFieldUnits},
    {int32_t(CSearchDlg::kUpCommand), 175, 5, 50, 14},
    {int32_t(CSearchDlg::kDownCommand), 175, 25, 50, 14},
    {int32_t(CSearchDlg::kCancelCommand), 175, 45, 50, 14},
};
constexpr int32_t kDropButtonPixels = 16;
// The function keys have consecutive codes, so F4 is three after F1.
constexpr uint32_t kKeyF4 = platform::VK_F1 + 3;

// Scales the edges, not the sizes, so controls that touch in dialog units still touch in pixels.
// The combo field (55, 5, 110, 12) becomes left 82, top 8, right 247, bottom 27, each division
// rounding down.
CSearchDlgWnd::CRect FromUnits(int32_t x, int32_t y, int32_t width, int32_t height) {
  return {x * 3 / 2, y * 13 / 8, (x + width) * 3 / 2, (y + height) * 13 / 8};
}

constexpr CColour kFace{240, 240, 240};
constexpr CColour kGrey{160, 160, 160};
constexpr CColour kListSelection{0, 120, 215};

// Draws a one-pixel border inside the rectangle, whose right and bottom edges are exclusive.
void Frame(ITextCanvas& canvas, const CSearchDlgWnd::CRect& r, CColour colour) {
  canvas.FillRect(r.left, r.top, r.right, r.top + 1, colour);
  canvas.FillRect(r.left, r.bottom - 1, r.right, r.bottom, colour);
  canvas.FillRect(r.left, r.top, r.left + 1, r.bottom, colour);
  canvas.FillRect(r.right - 1, r.top, r.right, r.bottom, colour);
}

// The end of a text that fits `cells` half-width cells (a field scrolls to its caret).
std::string_view Tail(std::string_view text, size_t cells) {
  while (text.size() > cells) text.remove_prefix(xvanalysis::CharacterBytes(text, 0));
  return text;
}

// The dropped history: one row per list item, a click takes the row's text.
class CHistoryList : public CWindow {
 public:
  explicit CHistoryList(CSearchDlgWnd& owner) : owner_(owner) {}
  // The window is destroyed here, while the object is still a CHistoryList and its own OnDestroy
  // can run. The class is unregistered last, since that fails while a window of it exists.
  ~CHistoryList() override {
    if (handle_ != nullptr) platform::DestroyWindow(handle_);
    handle_ = nullptr;
    if (classRegistered) win32only::UnregisterWindowClass(className);
  }
  LRESULT OnPaint(HWND hwnd, WPARAM, LPARAM) override {
    xvanalysis::PaintToolWindow(hwnd, [this, hwnd](ITextCanvas& canvas) {
      platform::RECT client;
      if (!platform::GetClientRect(hwnd, &client)) return;
      canvas.FillRect(0, 0, client.right, client.bottom, xvanalysis::kWhite);
      Frame(canvas, {0, 0, client.right, client.bottom}, xvanalysis::kTextBlack);
      const auto& items = owner_.Dialog().Items();
      const size_t cells = size_t(std::max(client.right - 4, 0) / (platform::kToolCellPixels / 2));
      for (size_t i = 0; i < items.size(); ++i) {
        const int32_t top = 1 + int32_t(i) * CSearchDlgWnd::kListRowPixels;
        // The row is marked by comparing texts, so the mark follows the edit field and no row is
        // marked when the field holds something not in the history.
        const bool current = items[i] == owner_.Dialog().EditText();
        if (current)
          canvas.FillRect(1, top, client.right - 1, top + CSearchDlgWnd::kListRowPixels,
                          kListSelection);
        // Shows the start of a long item, where the edit field shows the end.
        canvas.DrawText(2, top, CInputDlg::CutText(items[i], cells),
                        current ? xvanalysis::kWhite : xvanalysis::kTextBlack);
      }
    });
    platform::ValidateRect(hwnd);
    return 0;
  }
  LRESULT OnLButtonUp(HWND, WPARAM, LPARAM lParam) override {
    // The cast to a signed 16-bit value keeps a position above the window negative.
    const int32_t py = int16_t(platform::HIWORD(uint64_t(lParam)));
    // The rows begin below the one-pixel frame. Position 0 is tested apart, as (0 - 1) divided by
    // the row height rounds to 0 and would pick the first row; -1 picks none. The call deletes
    // this list, so no member may be used after it.
    owner_.ChooseListRow(py < 1 ? -1 : (py - 1) / CSearchDlgWnd::kListRowPixels);
    return 0;
  }
  LRESULT OnClose(HWND, WPARAM, LPARAM) override {
    // Deletes this object too; only the return may follow.
    owner_.DropList(false);
    return 0;
  }
  LRESULT OnDestroy(HWND, WPARAM, LPARAM) override {
    handle_ = nullptr;
    return 0;
  }

 private:
  CSearchDlgWnd& owner_;
};

}  // namespace

// The list goes first because it refers back to this window. Destroying the window from the body
// lets OnDestroy run with the members alive; it may still save the history through dialog_, so
// that must outlive this object.
CSearchDlgWnd::~CSearchDlgWnd() {
  DropList(false);
  if (handle_ != nullptr) platform::DestroyWindow(handle_);
  handle_ = nullptr;
  if (classRegistered) win32only::UnregisterWindowClass(className);
}

void CSearchDlgWnd::SetOpenHook(std::function<void(CSearchDlgWnd&)> hook) {
  OpenHook() = std::move(hook);
}

// Called by RunSearchDialog after Open has succeeded and before the message loop, so the hook gets
// a visible window with the history loaded. Without a hook it does nothing.
void CSearchDlgWnd::RunOpenHook(CSearchDlgWnd& window) {
  if (OpenHook()) OpenHook()(window);
}

// The right edge of a rectangle starting at 0 is the width: 229 * 3 / 2 = 343 pixels.
int32_t CSearchDlgWnd::Width() {
  return FromUnits(0, 0, kDialogUnitsWidth, kDialogUnitsHeight).right;
}

int32_t CSearchDlgWnd::Height() {
  // 65 * 13 / 8 = 105 pixels.
  return FromUnits(0, 0, kDialogUnitsWidth, kDialogUnitsHeight).bottom;
}

CSearchDlgWnd::CRect CSearchDlgWnd::ControlRect(int32_t id) {
  // The drop button is not in the table; it is the last 16 pixels of the combo field, 231 to 247
  // across.
  if (id == int32_t(kDropButtonId)) {
    const CRect field = ControlRect(int32_t(kComboId));
    return {field.right - kDropButtonPixels, field.top, field.right, field.bottom};
  }
  for (const ControlUnits& c : kControls)
    if (c.id == id) return FromUnits(c.x, c.y, c.width, c.height);
  return {};
}

uint32_t CSearchDlgWnd::HitTest(int32_t x, int32_t y) {
  // Tested before the table, because the button lies within the combo field and the combo's id
  // would be found instead.
  if (ControlRect(int32_t(kDropButtonId)).Contains(x, y)) return kDropButtonId;
  for (const ControlUnits& c : kControls)
    if (c.id >= 0 && FromUnits(c.x, c.y, c.width, c.height).Contains(x, y)) return uint32_t(c.id);
  return 0;
}

bool CSearchDlgWnd::Open(HWND owner, HINSTANCE module) {
  className = xvanalysis::CWindow::NextClassName("XvVariable_SearchDlg", g_searchDialogCounter);
  windowName = ENGINE_TEXT("検索");
  style = platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU;
  // Centred over the owner, as a dialog is.
  x = 0;
  y = 0;
  platform::RECT ownerRect;
  if (owner != nullptr && platform::GetWindowRect(owner, &ownerRect)) {
    // An owner from 100 to 900 across gives (1000 - 343) / 2 = 328. The lower limit of 0 keeps the
    // caption reachable when the owner is smaller than the dialog near the screen's edge.
    x = std::max((ownerRect.left + ownerRect.right - Width()) / 2, 0);
    y = std::max((ownerRect.top + ownerRect.bottom - Height()) / 2, 0);
  }
  width = Width();
  height = Height();
  clientRect = common::CRect{0, 0, Width(), Height()};
  // A failure returns before the history is read or text input is turned on.
  if (!Create(module)) return false;
  FitClientArea();
  // The input method's status comes up with the dialog: text input is on while it is there.
  platform::SetTextInput(handle_, true);
  dialog_.LoadHistory();
  platform::ShowWindow(handle_, platform::SW_SHOW);
  platform::SetFocus(handle_);
  platform::InvalidateRect(handle_);
  return true;
}

HWND CSearchDlgWnd::ListWindow() const {
  return list_ != nullptr ? list_->GetHWND() : nullptr;
}

// Opens or closes the history list. Closing is allowed at any time, also with no list; opening
// does nothing when the list is down or the dialog has no window.
void CSearchDlgWnd::DropList(bool down) {
  if (!down) {
    // The list's destructor destroys its window.
    delete list_;
    list_ = nullptr;
    if (handle_ != nullptr) platform::InvalidateRect(handle_);
    return;
  }
  if (list_ != nullptr || handle_ == nullptr) return;
  const CRect field = ControlRect(int32_t(kComboId));
  platform::POINT below{field.left, field.bottom};
  // The list is a popup, placed in screen coordinates and not in the dialog's.
  platform::ClientToScreen(handle_, &below);
  auto* list = new CHistoryList(*this);
  list->className =
      xvanalysis::CWindow::NextClassName("XvVariable_SearchList", g_searchListCounter);
  list->style = platform::WS_POPUP | platform::WS_VISIBLE;
  list->x = below.x;
  list->y = below.y;
  list->width = field.right - field.left;
  // Every item a row; an empty history still shows one empty row.
  list->height = 2 + kListRowPixels * std::max<int32_t>(int32_t(dialog_.Items().size()), 1);
  // list_ is set only after the window exists, so a failed creation leaves the dialog as if the
  // list had not been opened.
  if (!list->Create(instance)) {
    delete list;
    return;
  }
  list_ = list;
  platform::ShowWindow(list_->GetHWND(), platform::SW_SHOW);
  platform::InvalidateRect(list_->GetHWND());
  platform::InvalidateRect(handle_);
}

// A row outside the history leaves the edit text alone, but the list closes either way. When the
// list itself makes this call, it no longer exists on return.
void CSearchDlgWnd::ChooseListRow(int32_t row) {
  std::string text;
  if (dialog_.GetItemText(row, text)) dialog_.SetEditText(text);
  DropList(false);
}

void CSearchDlgWnd::Paint(ITextCanvas& canvas) const {
  canvas.FillRect(0, 0, Width(), Height(), kFace);
  const CRect label = ControlRect(-1);
  canvas.DrawText(label.left, label.top - 4, ENGINE_TEXT("検索文字列(&N):"),
                  xvanalysis::kTextBlack);
  // The combo's field with the end of its text in view, and its drop-down button.
  const CRect field = ControlRect(int32_t(kComboId));
  const CRect drop = ControlRect(int32_t(kDropButtonId));
  canvas.FillRect(field.left, field.top, drop.left, field.bottom, xvanalysis::kWhite);
  Frame(canvas, field, kGrey);
  // The width left of the drop button, less two pixels on each side, in half-width cells.
  const size_t cells = size_t((drop.left - field.left - 4) / (platform::kToolCellPixels / 2));
  canvas.DrawText(field.left + 2,
                  field.top + (field.bottom - field.top - platform::kToolCellPixels) / 2,
                  std::string(Tail(dialog_.EditText(), cells)), xvanalysis::kTextBlack);
  canvas.FillRect(drop.left, drop.top + 1, drop.right - 1, drop.bottom - 1,
                  IsListDropped() ? kGrey : CColour{225, 225, 225});
  // The arrow: three shrinking rows.
  const int32_t ax = drop.CentreX(), ay = drop.CentreY() - 1;
  // The rows are 7, 5 and 3 pixels wide, centred on ax.
  for (int32_t row = 0; row < 3; ++row)
    canvas.FillRect(ax - 3 + row, ay + row, ax + 4 - row, ay + row + 1, xvanalysis::kTextBlack);
  // The buttons; the default one ("下検索") has the dark frame.
  const struct {
    uint32_t id;
    const char* caption;
  } buttons[] = {{CSearchDlg::kUpCommand, "上検索"},
                 {CSearchDlg::kDownCommand, "下検索"},
                 {CSearchDlg::kCancelCommand, "キャンセル"}};
  for (const auto& b : buttons) {
    const CRect r = ControlRect(int32_t(b.id));
    canvas.FillRect(r.left, r.top, r.right, r.bottom, CColour{225, 225, 225});
    Frame(canvas, r, b.id == CSearchDlg::kDownCommand ? kListSelection : kGrey);
    // The captions are UTF-8 literals, converted to engine text before they are measured and
    // drawn.
    const std::string caption = common::TextFromUtf8(b.caption);
    const int32_t textWidth = xvanalysis::CTabBarModel::CaptionWidth(caption, platform::CodePage::Gbk);
    canvas.DrawText(r.CentreX() - textWidth / 2, r.CentreY() - platform::kToolCellPixels / 2,
                    caption, xvanalysis::kTextBlack);
  }
}

// Runs a button's command. After a cancel done_ is set and later commands are ignored, so the
// history is saved once however many ways the dialog is closed. The window is not destroyed here;
// RunSearchDialog sees done_ and does that.
void CSearchDlgWnd::Command(uint32_t id) {
  if (done_) return;
  // Closed first, because a successful search reorders the items the list draws.
  DropList(false);
  if (!dialog_.OnCommand(id)) done_ = true;
  if (handle_ != nullptr) platform::InvalidateRect(handle_);
}

void CSearchDlgWnd::OnChar(uint8_t byte) {
  if (done_) return;
  std::string text = dialog_.EditText();
  // The byte after a lead is taken whatever its value, so this comes before the lead and control
  // tests.
  if (pendingLead_ >= 0) {
    text += char(pendingLead_);
    text += char(byte);
    pendingLead_ = -1;
  } else if (xvanalysis::IsLeadByte(byte)) {
    // The edit text stays unchanged until the trail byte arrives.
    pendingLead_ = byte;
    return;
  } else if (byte >= 0x20 && byte != 0x7F) {
    text += char(byte);
  } else {
    return;  // keys, not text
  }
  // Beyond the field's size nothing more is taken (the cut is at a character boundary).
  const std::string before = dialog_.EditText();
  dialog_.SetEditText(text);
  if (dialog_.EditText().size() < text.size()) dialog_.SetEditText(before);
}

LRESULT CSearchDlgWnd::Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == platform::WM_CHAR) {
    // A character may come as one code (lead << 8 | trail) or, from the keyboard, byte by byte.
    const uint32_t code = uint32_t(wParam);
    if (code > 0xFF) {
      // The code is split and sent through the byte path: 0x82A0 arrives as 0x82, which is held,
      // then 0xA0, which completes the character.
      OnChar(uint8_t(code >> 8));
      OnChar(uint8_t(code));
    } else {
      OnChar(uint8_t(code));
    }
    platform::InvalidateRect(hwnd);
    return 0;
  }
  return CWindow::Default(hwnd, message, wParam, lParam);
}

LRESULT CSearchDlgWnd::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  xvanalysis::PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { Paint(canvas); });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CSearchDlgWnd::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  // Signed 16-bit casts keep positions left of or above the client area negative, so they hit
  // nothing.
  const uint32_t id = HitTest(int16_t(platform::LOWORD(uint64_t(lParam))),
                              int16_t(platform::HIWORD(uint64_t(lParam))));
  switch (id) {
    case kDropButtonId:
      DropList(!IsListDropped());
      break;
    case CSearchDlg::kUpCommand:
    case CSearchDlg::kDownCommand:
    case CSearchDlg::kCancelCommand:
      Command(id);
      break;
    default:
      DropList(false);
      break;  // a click elsewhere closes the list
  }
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CSearchDlgWnd::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM) {
  switch (uint32_t(wParam)) {
    case platform::VK_RETURN:
      // Enter searches downward, matching the button drawn with the default frame.
      Command(CSearchDlg::kDownCommand);
      break;
    case platform::VK_ESCAPE:
      // Escape closes a dropped list first, as a combo box does.
      if (IsListDropped()) {
        DropList(false);
      } else {
        Command(CSearchDlg::kCancelCommand);
      }
      break;
    case kKeyF4:
      DropList(!IsListDropped());
      break;
    case platform::VK_DOWN:
      // A negative key state means Alt is held. This only opens the list, while F4 also closes it.
      if (platform::GetKeyState(platform::VK_MENU) < 0) DropList(true);
      break;
    case platform::VK_BACK: {
      const std::string& text = dialog_.EditText();
      if (text.empty()) break;
      size_t last = 0;
      // Finds the start of the last character by walking from the front: for the bytes 41 82 A0
      // last ends at 1, and one Backspace removes both bytes.
      for (size_t i = 0; i < text.size(); i += xvanalysis::CharacterBytes(text, i)) last = i;
      // substr makes its copy first, as text refers to the very edit text being replaced.
      dialog_.SetEditText(text.substr(0, last));
      break;
    }
    default:
      break;
  }
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CSearchDlgWnd::OnClose(HWND, WPARAM, LPARAM) {
  // Closing counts as cancelling; the window stays until the message loop has ended.
  Command(CSearchDlg::kCancelCommand);
  return 0;
}

LRESULT CSearchDlgWnd::OnDestroy(HWND hwnd, WPARAM, LPARAM) {
  platform::SetTextInput(hwnd, false);
  // A window destroyed before it was cancelled (its owner or the program ending) still keeps the
  // history, as a cancel would.
  if (!done_) Command(CSearchDlg::kCancelCommand);
  // Cleared last, so that RunSearchDialog and the destructor do not destroy the window again.
  handle_ = nullptr;
  return 0;
}

// Runs the dialog with its own message loop until it is done. The result is -1 on every path; what
// the user did is left in dialog, as its edit text and history, and in the globals window's
// selection.
int32_t RunSearchDialog(HWND owner, HINSTANCE module, CSearchDlg& dialog) {
  CSearchDlgWnd window(dialog);
  if (!window.Open(owner, module)) return -1;
  CSearchDlgWnd::RunOpenHook(window);
  platform::MSG msg;
  while (!window.IsDone()) {
    // Any dispatched message may have destroyed the owner, so this is tested on each turn. The
    // cancel saves the history if that has not happened yet.
    if (owner != nullptr && !platform::IsWindow(owner)) {
      window.Command(CSearchDlg::kCancelCommand);
      break;
    }
    if (platform::PeekMessage(&msg, true)) {
      if (msg.message == platform::WM_QUIT) {
        // The program is ending: the dialog ends as cancelled and the quit goes on outward.
        platform::PostQuitMessage(int(msg.wParam));
        window.Command(CSearchDlg::kCancelCommand);
        break;
      }
      platform::DispatchMessage(msg);
    } else {
      // Waits only when the queue is empty, so the loop does not spin; the owner and done_ are
      // tested again after each wait.
      platform::WaitMessage(100);
    }
  }
  window.DropList(false);
  // The handle is already null when the window went down during the loop. Every way out of the
  // loop has set done_, so OnDestroy does not save a second time.
  if (window.GetHWND() != nullptr) platform::DestroyWindow(window.GetHWND());
  return -1;
}

}  // namespace xvvariable
