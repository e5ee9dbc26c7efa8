/*
 * Shows a row of check boxes that switch groups of variables on and off. A click is turned into a
 * box index and sent to the window itself as a command; the command handler flips the flag, passes
 * it to the document, has the shown variables rebuilt and informs the parent. The flag list is the
 * shared state: its length is the number of boxes for painting, hit testing and commands. The
 * flags are loaded when the window is created and written back when it is destroyed, so the
 * document must outlive the window.
 */
#include "debugger/variables/check_box_bar.h"

#include "debugger/framework/tool_canvas.h"
#include "debugger/variables/var_document.h"
#include "foundation/engine_text.h"
#include "platform/settings_store.h"
#include "platform/window.h"

namespace xvvariable {

namespace {

namespace settings = platform::settings;

// Group names are engine text; the store's value names are UTF-8.
std::string FlagName(const CVarDocument& document, int32_t group) {
  return common::TextToUtf8(document.GetGroupName(group));
}

}  // namespace

bool CCheckBoxWindow::Create(HINSTANCE module, HWND parentWindow, CVarDocument* document) {
  document_ = document;
  // Emptied before the window is made, so messages that arrive during creation do not find boxes
  // of an earlier call.
  checked_.clear();
  parent = parentWindow;
  className = "XvVariable__CCheckBoxWindow__";
  style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN;
  x = 0;
  y = 0;
  width = 1;
  height = kBoxHeight;
  if (!CWindow::Create(module)) return false;
  if (document_ != nullptr) {
    for (int32_t i = 0; i < document_->GetNumofGroup(); ++i) {
      const auto stored =
          settings::ReadDword(settings::Root::CurrentUser, kGroupsKey, FlagName(*document_, i));
      // A missing value counts as shown, and so does any stored number other than 0.
      const bool shown = !stored || *stored != 0;
      document_->SetGroupShown(i, shown ? 1 : 0);
      checked_.push_back(shown);
    }
    // Called once after the loop, so the list is rebuilt with all the flags in place and not once
    // per group.
    document_->SetFilter(nullptr);
  }
  return true;
}

bool CCheckBoxWindow::IsChecked(int32_t box) const {
  return box >= 0 && box < BoxCount() && checked_[size_t(box)];
}

// The negative test must come before the division: -10 / 150 is 0 in C++ and would hit the first
// box. An x of 310 gives box 2.
int32_t CCheckBoxWindow::BoxAt(int32_t clientX, int32_t clientY) const {
  if (clientX < 0 || clientY < 0 || clientY >= height_) return -1;
  const int32_t box = clientX / kBoxWidth;
  return box < BoxCount() ? box : -1;
}

LRESULT CCheckBoxWindow::OnCommand(HWND, WPARAM wParam, LPARAM) {
  // Command 402 is box 2. Identifiers below 400 become negative and are refused by the next test.
  const int32_t box = int32_t(platform::LOWORD(uint64_t(wParam))) - int32_t(kFirstBoxId);
  if (box < 0 || box >= BoxCount() || document_ == nullptr) return 0;
  checked_[size_t(box)] = !checked_[size_t(box)];
  document_->SetGroupShown(box, checked_[size_t(box)] ? 1 : 0);
  document_->SetFilter(nullptr);
  if (handle_ != nullptr) platform::InvalidateRect(handle_);
  // The parent gets the first identifier whichever box changed, so the message tells that
  // something changed but not what.
  if (parent != nullptr)
    platform::SendMessage(parent, platform::WM_COMMAND, platform::MAKEWPARAM(kFirstBoxId, 0), 0);
  return 0;
}

LRESULT CCheckBoxWindow::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  // The cast to int16_t restores the sign of the packed coordinates: 0xFFFF is -1, not 65535.
  const int32_t box = BoxAt(int16_t(platform::LOWORD(uint64_t(lParam))),
                            int16_t(platform::HIWORD(uint64_t(lParam))));
  if (box >= 0)
    platform::SendMessage(hwnd, platform::WM_COMMAND,
                          platform::MAKEWPARAM(kFirstBoxId + uint32_t(box), 0), 0);
  return 0;
}

LRESULT CCheckBoxWindow::OnSize(HWND hwnd, WPARAM, LPARAM lParam) {
  height_ = platform::HIWORD(uint64_t(lParam));
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CCheckBoxWindow::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  xvanalysis::PaintToolWindow(hwnd, [this](xvanalysis::ITextCanvas& canvas) {
    const xvanalysis::CColour face{192, 192, 192}, white{255, 255, 255}, black{0, 0, 0};
    // The extra 4096 pixels paint the background to the right of the last box.
    canvas.FillRect(0, 0, kBoxWidth * std::max(BoxCount(), 1) + 4096, height_, face);
    for (int32_t i = 0; i < BoxCount(); ++i) {
      const int32_t left = kBoxWidth * i + 2;
      // Centres the 13-pixel box: a height of 20 gives a top of 3. A white square inside a black
      // one leaves a frame one pixel wide.
      const int32_t top = (height_ - 13) / 2;
      canvas.FillRect(left, top, left + 13, top + 13, black);
      canvas.FillRect(left + 1, top + 1, left + 12, top + 12, white);
      if (checked_[size_t(i)]) canvas.FillRect(left + 3, top + 3, left + 10, top + 10, black);
      if (document_ != nullptr)
        canvas.DrawText(left + 18, top, document_->GetGroupName(i), black);
    }
  });
  // Windows keeps sending WM_PAINT while an area is invalid, so the window is marked as painted.
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CCheckBoxWindow::OnDestroy(HWND, WPARAM, LPARAM) {
  SaveFlags();
  handle_ = nullptr;
  return 0;
}

void CCheckBoxWindow::SaveFlags() const {
  if (document_ == nullptr) return;
  // Bounded by both counts, because the document's groups may no longer match the boxes made in
  // Create.
  for (int32_t i = 0; i < BoxCount() && i < document_->GetNumofGroup(); ++i) {
    settings::WriteDword(settings::Root::CurrentUser, kGroupsKey, FlagName(*document_, i),
                         checked_[size_t(i)] ? 1 : 0);
  }
}

}  // namespace xvvariable
