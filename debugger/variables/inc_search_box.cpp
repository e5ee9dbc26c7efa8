#include "debugger/variables/inc_search_box.h"

#include "debugger/framework/tool_canvas.h"
#include "debugger/variables/viewer_panes.h"
#include "foundation/strings.h"
#include "platform/window.h"

namespace xvvariable {

bool CIncSearchWnd::Create(CTabWindow& tabs, HINSTANCE module, CVarDocument* document) {
  tabWindow_ = tabs.GetHWND();
  text_.clear();
  parent = tabWindow_;
  className = "XvVariable_IncSearchWnd";
  style = platform::WS_CHILD | platform::WS_VISIBLE;
  x = 0;
  y = 0;
  width = 1;
  height = 1;
  if (!CWindow::Create(module)) return false;
  platform::SetWindowText(handle_, "");
  platform::ShowWindow(handle_, platform::SW_SHOW);
  tabs.SetSearchBox(handle_, document);
  return true;
}

void CIncSearchWnd::OnChar(uint32_t code) {
  if (code < 0x20 || code == 0x7F) return;  // keys, not text
  const size_t size = code > 0xFF ? 2 : 1;
  if (text_.size() + size > kMaxText) return;
  if (code > 0xFF) text_.push_back(char(uint8_t(code >> 8)));
  text_.push_back(char(uint8_t(code)));
  Changed();
}

LRESULT CIncSearchWnd::OnKeyDown(HWND, WPARAM wParam, LPARAM) {
  if (wParam != platform::VK_BACK || text_.empty()) return 0;
  // The start of the last character: walk from the front, as a trail byte can look like a lead.
  size_t last = 0;
  for (size_t i = 0; i < text_.size();) {
    last = i;
    i += common::IsLeadByte(uint8_t(text_[i])) && i + 1 < text_.size() ? 2 : 1;
  }
  text_.erase(last);
  Changed();
  return 0;
}

void CIncSearchWnd::Changed() {
  if (handle_ == nullptr) return;
  platform::SetWindowText(handle_, text_);
  platform::InvalidateRect(handle_);
  if (tabWindow_ != nullptr)
    platform::SendMessage(tabWindow_, platform::WM_COMMAND,
                          platform::MAKEWPARAM(kControlId, CTabWindow::kSearchUpdate),
                          LPARAM(handle_));
}

LRESULT CIncSearchWnd::OnLButtonDown(HWND hwnd, WPARAM, LPARAM) {
  platform::SetFocus(hwnd);
  platform::SetTextInput(hwnd, true);  // typed text, and an input method's, arrive as WM_CHAR
  return 0;
}

LRESULT CIncSearchWnd::OnKillFocus(HWND hwnd, WPARAM, LPARAM) {
  platform::SetTextInput(hwnd, false);
  return 0;
}

LRESULT CIncSearchWnd::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  xvanalysis::PaintToolWindow(hwnd, [this, hwnd](xvanalysis::ITextCanvas& canvas) {
    platform::RECT client;
    if (!platform::GetClientRect(hwnd, &client)) return;
    canvas.FillRect(0, 0, client.right, client.bottom, xvanalysis::CColour{0, 0, 0});
    canvas.FillRect(1, 1, client.right - 1, client.bottom - 1, xvanalysis::CColour{255, 255, 255});
    canvas.DrawText(3, 1, text_, xvanalysis::CColour{0, 0, 0});
  });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CIncSearchWnd::OnDestroy(HWND hwnd, WPARAM, LPARAM) {
  platform::SetTextInput(hwnd, false);
  handle_ = nullptr;
  return 0;
}

LRESULT CIncSearchWnd::Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == platform::WM_CHAR) {
    OnChar(uint32_t(wParam));
    return 0;
  }
  return CWindow::Default(hwnd, message, wParam, lParam);
}

}  // namespace xvvariable
