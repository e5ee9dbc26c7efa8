// The breakpoint condition dialog's window.
#include "debugger/app/dialog_bp_config_wnd.h"

#include "debugger/framework/tool_canvas.h"
#include "foundation/engine_text.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {

// Puts the condition dialog on the screen and runs it modally. RunDialogWindow opens the window
// and dispatches messages until done_ is set; the handlers turn clicks, keys and characters into
// calls on CDialogBPConfig, which holds the control state, and Paint redraws the window from that
// state. Painting and hit testing share kControls through FromUnits, so a control is clicked where
// it is drawn. The first outcome stands: once done_ is set, later buttons, keys, closing or
// destruction no longer touch the model's result.
int32_t g_dialogClassCounter = 0;

struct ControlUnits {
  uint32_t id;
  int32_t x, y, width, height;
};
constexpr ControlUnits kControls[] = {
    {CDialogBPConfigWnd::kOkId, 188, 122, 50, 14},
    {CDialogBPConfigWnd::kCancelId, 246, 122, 50, 14},
    {CDialogBPConfig::kCheckId, 7, 57, 40, 10},
    {CDialogBPConfig::kEditId, 14, 69, 279, 15},
    {CDialogBPConfig::kTrueRadioId, 14, 89, 180, 10},
    {CDialogBPConfig::kChangedRadioId, 14, 104, 180, 10},
};

// Converts the two corners, not the size, with the fractions dropped. The OK button at 188, 122
// sized 50 by 14 becomes left 282, top 198, right 357, bottom 221.
CDialogRect FromUnits(int32_t x, int32_t y, int32_t width, int32_t height) {
  return {x * 3 / 2, y * 13 / 8, (x + width) * 3 / 2, (y + height) * 13 / 8};
}

// The dialog's own labels are Japanese, code page 932; the condition typed in is engine text.
constexpr platform::CodePage kLabelCodePage = platform::CodePage::ShiftJis;

constexpr CColour kFace{240, 240, 240};
constexpr CColour kGrey{160, 160, 160};

void Frame(ITextCanvas& canvas, const CDialogRect& r, CColour colour) {
  canvas.FillRect(r.left, r.top, r.right, r.top + 1, colour);
  canvas.FillRect(r.left, r.bottom - 1, r.right, r.bottom, colour);
  canvas.FillRect(r.left, r.top, r.left + 1, r.bottom, colour);
  canvas.FillRect(r.right - 1, r.top, r.right, r.bottom, colour);
}

}  // namespace

// OnDestroy may still cancel through the dialog_ reference, so the model must outlive this window
// object.
CDialogBPConfigWnd::~CDialogBPConfigWnd() {
  Destroy();
}

// An unknown id gives an empty rectangle, which contains no point.
CDialogRect CDialogBPConfigWnd::ControlRect(uint32_t id) {
  for (const ControlUnits& c : kControls)
    if (c.id == id) return FromUnits(c.x, c.y, c.width, c.height);
  return {};
}

uint32_t CDialogBPConfigWnd::HitTest(int32_t x, int32_t y) {
  for (const ControlUnits& c : kControls)
    if (FromUnits(c.x, c.y, c.width, c.height).Contains(x, y)) return c.id;
  return 0;
}

bool CDialogBPConfigWnd::Open() {
  auto& p = Param();
  p.className = NextClassName("XvAnalysis_BPConfigDialog", g_dialogClassCounter);
  p.title = common::TextFromUtf8Cp932("ﾌﾞﾚｲｸﾎﾟｲﾝﾄの条件");
  p.titleCodePage = kLabelCodePage;
  p.style = platform::WS_OVERLAPPEDWINDOW;
  p.x = 100;
  p.y = 100;
  p.width = Width();
  p.height = Height();
  if (!CreateWindowSteps(nullptr)) return false;
  platform::ShowWindow(handle_, platform::SW_SHOW);
  platform::InvalidateRect(handle_);
  return true;
}

void CDialogBPConfigWnd::Paint(ITextCanvas& canvas) const {
  const CColour enabled = dialog_.controlsEnabled ? kTextBlack : kGrey;
  canvas.FillRect(0, 0, Width(), Height(), kFace);
  auto text = [&](int32_t x, int32_t y, const char* utf8, CColour colour) {
    const CDialogRect at = FromUnits(x, y, 0, 0);
    canvas.DrawTextIn(at.left, at.top, common::TextFromUtf8Cp932(utf8), kLabelCodePage, colour);
  };
  text(7, 7, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄの位置に到達した時に「条件(C)」内の処理が実行され、", kTextBlack);
  text(7, 15, "条件が一致した場合のみ停止します。", kTextBlack);
  text(7, 32, "※定数オブジェクト（constで作られた値）は利用できません。", kTextBlack);
  text(7, 40, "※同じ名前の変数が同じ関数内に２つ以上ある場合、その変数は利用できません。", kTextBlack);
  // The box: a square with a mark when on, and its caption.
  const CDialogRect box = ControlRect(CDialogBPConfig::kCheckId);
  // Only the square is drawn as the box, but HitTest takes the whole control rectangle, so a click
  // on the part of the caption inside it toggles the box too. The radios below work the same way.
  const CDialogRect square{box.left, box.top, box.left + 12, box.top + 12};
  canvas.FillRect(square.left, square.top, square.right, square.bottom, kWhite);
  Frame(canvas, square, kTextBlack);
  if (dialog_.checked) canvas.FillRect(square.left + 3, square.top + 3, square.right - 3, square.bottom - 3, kTextBlack);
  canvas.DrawTextIn(square.right + 4, box.top, common::TextFromUtf8Cp932("条件(&C):"),
                    kLabelCodePage, kTextBlack);
  // The edit field, its text clipped to the field's cells from the end.
  const CDialogRect edit = ControlRect(CDialogBPConfig::kEditId);
  canvas.FillRect(edit.left, edit.top, edit.right, edit.bottom, dialog_.controlsEnabled ? kWhite : kFace);
  Frame(canvas, edit, kGrey);
  // The field is 418 pixels wide, which leaves 414 after a margin of 2 on either side. Each byte
  // counts as one half-width cell, so a double-byte character takes two.
  const size_t cells = size_t((edit.right - edit.left - 4) / (platform::kToolCellPixels / 2));
  std::string shown = dialog_.editText;
  if (shown.size() > cells) {
    // The text is dropped from the front, so the end, where typing happens, stays visible. Whole
    // characters are skipped: one cell too many with a double-byte character in front moves start
    // by 2 and leaves one cell unused, rather than starting on a trail byte.
    size_t start = 0;
    while (shown.size() - start > cells) start += CharacterBytes(shown, start);
    shown = shown.substr(start);
  }
  canvas.DrawText(edit.left + 2, edit.top + 2, shown, enabled);
  // The radios.
  for (uint32_t id : {CDialogBPConfig::kTrueRadioId, CDialogBPConfig::kChangedRadioId}) {
    const CDialogRect r = ControlRect(id);
    const CDialogRect dot{r.left, r.top, r.left + 12, r.top + 12};
    Frame(canvas, dot, enabled);
    if (dialog_.radio == id) canvas.FillRect(dot.left + 3, dot.top + 3, dot.right - 3, dot.bottom - 3, enabled);
    canvas.DrawTextIn(dot.right + 4, r.top,
                      common::TextFromUtf8Cp932(id == CDialogBPConfig::kTrueRadioId
                                                    ? "「条件(C)」の結果が正しい（trueになる）場合(&T)"
                                                    : "「条件(C)」の結果が前回と異なる場合(&A)"),
                      kLabelCodePage, enabled);
  }
  for (uint32_t id : {kOkId, kCancelId}) {
    const CDialogRect r = ControlRect(id);
    Frame(canvas, r, id == kOkId ? kTextBlack : kGrey);
    canvas.DrawTextIn(r.left + 6, r.top + 3,
                      common::TextFromUtf8Cp932(id == kOkId ? "OK" : "キャンセル"), kLabelCodePage,
                      kTextBlack);
  }
}

// Callers test done_ before this as well, because OnOK and OnCancel rewrite the model's fields
// before End could refuse the second result.
void CDialogBPConfigWnd::End(int32_t result) {
  if (done_) return;
  done_ = true;
  result_ = result;
}

// Builds characters from single bytes. A lead byte waits in pendingLead_ until its partner
// arrives, so editText never receives half a character from typing: 0xB0 is only stored, and a
// following 0xA1 appends both at once.
void CDialogBPConfigWnd::OnChar(uint8_t byte) {
  if (!dialog_.controlsEnabled || done_) return;
  // The waiting lead byte is checked first because a trail byte can itself look like a lead byte
  // or a plain letter.
  if (pendingLead_ >= 0) {
    const std::string character{char(pendingLead_), char(byte)};
    pendingLead_ = -1;
    dialog_.SetEditText(dialog_.editText + character);
  } else if (IsLeadByte(byte)) {
    pendingLead_ = byte;
  } else if (byte >= 0x20 && byte != 0x7F) {
    // Control characters are dropped, since Enter, Escape, Backspace and Ctrl+V act through
    // OnKeyDown and must not also land in the text.
    dialog_.SetEditText(dialog_.editText + char(byte));
  }
}

LRESULT CDialogBPConfigWnd::WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == platform::WM_CHAR) {
    // Only the low byte is used; a double-byte character comes as two messages.
    OnChar(uint8_t(wParam));
    platform::InvalidateRect(hwnd);
    return 0;
  }
  return CWindow::WindowProc(hwnd, message, wParam, lParam);
}

LRESULT CDialogBPConfigWnd::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { Paint(canvas); });
  // Marks the window as painted, so the same area does not raise another paint message.
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CDialogBPConfigWnd::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  const uint32_t id = HitTest(platform::LOWORD(uint64_t(lParam)), platform::HIWORD(uint64_t(lParam)));
  switch (id) {
    case CDialogBPConfig::kCheckId: dialog_.OnCheckClicked(); break;
    case CDialogBPConfig::kTrueRadioId:
    case CDialogBPConfig::kChangedRadioId: dialog_.SelectRadio(id); break;
    case kOkId:
      if (!done_) End(dialog_.OnOK());
      break;
    case kCancelId:
      if (!done_) End(dialog_.OnCancel());
      break;
    default: break;
  }
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CDialogBPConfigWnd::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM) {
  switch (uint32_t(wParam)) {
    case platform::VK_RETURN:
      if (!done_) End(dialog_.OnOK());
      break;
    case platform::VK_ESCAPE:
      if (!done_) End(dialog_.OnCancel());
      break;
    case platform::VK_BACK:
      if (dialog_.controlsEnabled && !dialog_.editText.empty()) {
        // The last whole character.
        size_t last = 0;
        // The walk starts at the front because a trail byte cannot be told reliably from a lead
        // byte when going backwards. For one letter followed by a double-byte character, i takes 0
        // and 1 and then ends at 3, so last is 1 and the letter remains.
        for (size_t i = 0; i < dialog_.editText.size(); i += CharacterBytes(dialog_.editText, i))
          last = i;
        dialog_.editText.resize(last);
      }
      break;
    case 'V':
      // A negative key state means Ctrl is held down. The pasted text is appended at the end, and
      // SetEditText cuts the joined text to kMaxText, so a long paste loses its tail.
      if (platform::GetKeyState(platform::VK_CONTROL) < 0 && dialog_.controlsEnabled) {
        if (const auto pasted = platform::GetClipboardText())
          dialog_.SetEditText(dialog_.editText + platform::FromUtf8(*pasted));
      }
      break;
    default: break;
  }
  platform::InvalidateRect(hwnd);
  return 0;
}

// Closing only records the cancel and leaves the window standing; RunDialogWindow destroys it
// after reading the result.
LRESULT CDialogBPConfigWnd::OnClose(HWND, WPARAM, LPARAM) {
  if (!done_) End(dialog_.OnCancel());
  return 0;
}

LRESULT CDialogBPConfigWnd::OnDestroy(HWND, WPARAM, LPARAM) {
  // A window destroyed before OK or Cancel (the program ending) is a cancel; after them the
  // fields stay as the ending button left them.
  if (!done_) End(dialog_.OnCancel());
  return 0;
}

int32_t RunDialogWindow(CDialogBPConfig& dialog, const std::function<void(HWND)>& opened) {
  CDialogBPConfigWnd window(dialog);
  if (!window.Open()) return dialog.OnCancel();
  if (opened) opened(window.GetHandle());
  platform::MSG msg;
  while (!window.IsDone()) {
    if (platform::PeekMessage(&msg, true)) {
      if (msg.message == platform::WM_QUIT) {
        // The program is ending: the dialog ends as cancelled and the quit goes on outward.
        platform::PostQuitMessage(int(msg.wParam));
        // Called directly because the loop is left right after, and no further message would be
        // dispatched to end the dialog.
        window.OnClose(window.GetHandle(), 0, 0);
        break;
      }
      platform::DispatchMessage(msg);
    } else {
      // Reached only with an empty queue, so the loop does not spin while the user is idle.
      platform::WaitMessage(100);
    }
  }
  // Every way out of the loop has set done_, so an OnDestroy caused by the call below finds
  // nothing left to cancel.
  const int32_t result = window.Result();
  window.Destroy();
  return result;
}

}  // namespace xvanalysis
