/*
 * Collects typed bytes into whole characters and reports each change of the text to the tab
 * window. Default takes the character and input-method messages. Typed codes go through OnChar,
 * and OnChar and OnKeyDown both finish in Changed, which updates the window text before it sends
 * the command. Composition messages touch only composition_, so they never reach Changed.
 * ShownText trims the text for both CaretRect and OnPaint, which keeps the caret where the drawing
 * ends.
 */
#include "debugger/variables/inc_search_box.h"

#include <algorithm>

#include "debugger/framework/tool_canvas.h"
#include "debugger/variables/viewer_panes.h"
#include "foundation/strings.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace xvvariable {

// The tab window must already have its handle, because it becomes the parent here. It is told of
// the box only after creation succeeds, so a failure leaves it without a dead handle.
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
  // A character may come as one code (lead << 8 | trail) or, from the keyboard, byte by byte.
  std::string character;
  if (code > 0xFF) {
    // A whole code such as 0x82A0 becomes the bytes 0x82 and 0xA0. A lead byte still waiting is
    // dropped, as its trail did not come next.
    pendingLead_ = -1;
    character = {char(uint8_t(code >> 8)), char(uint8_t(code))};
  } else if (pendingLead_ >= 0) {
    // Tested before the lead and control checks: after a lead, any byte is the trail, even one
    // that looks like a lead itself.
    character = {char(pendingLead_), char(uint8_t(code))};
    pendingLead_ = -1;
  } else if (common::IsLeadByte(uint8_t(code))) {
    pendingLead_ = int(code);
    return;
  } else if (code < 0x20 || code == 0x7F) {
    return;  // keys, not text
  } else {
    character = std::string(1, char(uint8_t(code)));
  }
  // Checks the whole character, so half of one is never added: at 1,022 bytes a single byte still
  // fits, a double-byte character does not.
  if (text_.size() + character.size() > kMaxText) return;
  text_ += character;
  Changed();
}

LRESULT CIncSearchWnd::OnKeyDown(HWND, WPARAM wParam, LPARAM) {
  // While the input method composes, its keys edit the composition.
  if (composing_ || wParam != platform::VK_BACK || text_.empty()) return 0;
  // The start of the last character: walk from the front, as a trail byte can look like a lead.
  size_t last = 0;
  for (size_t i = 0; i < text_.size();) {
    last = i;
    // A lead byte with nothing after it counts as one byte, so the walk stays inside the text. For
    // the bytes 41 82 A0, last ends at 1 and the erase leaves 41.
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
  PlaceCandidates();
  if (tabWindow_ != nullptr)
    platform::SendMessage(tabWindow_, platform::WM_COMMAND,
                          platform::MAKEWPARAM(kControlId, CTabWindow::kSearchUpdate),
                          LPARAM(handle_));
}

std::string CIncSearchWnd::ShownText(const std::string& text) const {
  platform::RECT client{};
  if (handle_ != nullptr) platform::GetClientRect(handle_, &client);
  // Each byte takes half the font height, 6 pixels: a client 100 pixels wide holds (100 - 3 - 2) /
  // 6 = 15 bytes. Without a window the width is 0 and nothing is shown.
  const size_t cells = size_t(std::max(client.right - kTextLeft - 2, 0) / (kFontPixels / 2));
  std::string_view shown = text;
  while (shown.size() > cells)
    shown.remove_prefix(common::IsLeadByte(uint8_t(shown[0])) && shown.size() > 1 ? 2 : 1);
  return std::string(shown);
}

platform::RECT CIncSearchWnd::CaretRect() const {
  // Ten shown bytes put the caret at 3 + 10 * 6 = 63.
  const int32_t x = kTextLeft + int32_t(ShownText(text_ + composition_).size()) * (kFontPixels / 2);
  return platform::RECT{x, 1, x + 1, 1 + kFontPixels};
}

void CIncSearchWnd::PlaceCandidates() {
  if (handle_ != nullptr) platform::SetTextInputRect(handle_, CaretRect());
}

LRESULT CIncSearchWnd::OnLButtonDown(HWND hwnd, WPARAM, LPARAM) {
  platform::SetFocus(hwnd);
  platform::SetTextInput(hwnd, true);  // typed text, and an input method's, arrive as WM_CHAR
  PlaceCandidates();
  return 0;
}

LRESULT CIncSearchWnd::OnKillFocus(HWND hwnd, WPARAM, LPARAM) {
  // Stopping text input drops what the input method was composing.
  platform::SetTextInput(hwnd, false);
  composing_ = false;
  composition_.clear();
  // Otherwise the first byte typed after the focus returns would be joined to the old lead.
  pendingLead_ = -1;
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CIncSearchWnd::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  xvanalysis::PaintToolWindow(hwnd, [this, hwnd](xvanalysis::ITextCanvas& canvas) {
    platform::RECT client;
    if (!platform::GetClientRect(hwnd, &client)) return;
    canvas.FillRect(0, 0, client.right, client.bottom, xvanalysis::CColour{0, 0, 0});
    canvas.FillRect(1, 1, client.right - 1, client.bottom - 1, xvanalysis::CColour{255, 255, 255});
    // The text and the composition after it, in the box's own font.
    const std::string shown = ShownText(text_ + composition_);
    // The composition is the tail of the shown text: 15 shown bytes with a composition of 4 leave
    // 11 of the box's own. When the trimming has cut into the composition, own is 0 and everything
    // shown is drawn as composition.
    const size_t own = shown.size() >= composition_.size() ? shown.size() - composition_.size() : 0;
    const int32_t top = std::max((client.bottom - kFontPixels) / 2, 1);
    platform::ToolDrawText(kTextLeft, top, shown.substr(0, own), 0x000000, platform::CodePage::Gbk,
                          kFontPixels);
    if (!composition_.empty()) {
      const int32_t left = kTextLeft + int32_t(own) * (kFontPixels / 2);
      const int32_t right = left + int32_t(shown.size() - own) * (kFontPixels / 2);
      platform::ToolDrawText(left, top, shown.substr(own), 0x000000, platform::CodePage::Gbk,
                            kFontPixels);
      canvas.FillRect(left, top + kFontPixels, right, top + kFontPixels + 1,
                      xvanalysis::CColour{0, 0, 0});
    }
  });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CIncSearchWnd::OnDestroy(HWND hwnd, WPARAM, LPARAM) {
  platform::SetTextInput(hwnd, false);
  // With the handle gone, Changed and PlaceCandidates do nothing.
  handle_ = nullptr;
  return 0;
}

LRESULT CIncSearchWnd::Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case platform::WM_CHAR:
      OnChar(uint32_t(wParam));
      return 0;
    case platform::WM_IME_STARTCOMPOSITION:
      composing_ = true;
      composition_.clear();
      return 0;
    case platform::WM_IME_COMPOSITION:
      // A message without the composition string leaves the drawn composition as it was.
      if ((uint64_t(lParam) & platform::GCS_COMPSTR) != 0) {
        composition_ = platform::GetCompositionText();
        PlaceCandidates();
        platform::InvalidateRect(hwnd);
      }
      return 0;
    case platform::WM_IME_ENDCOMPOSITION:
      composing_ = false;
      composition_.clear();
      PlaceCandidates();
      platform::InvalidateRect(hwnd);
      return 0;
    default:
      break;
  }
  return CWindow::Default(hwnd, message, wParam, lParam);
}

}  // namespace xvvariable
