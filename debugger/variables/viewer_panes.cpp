// The variable viewer's split pane and tab window.
#include "debugger/variables/viewer_panes.h"

#include <algorithm>

#include "debugger/framework/tool_canvas.h"
#include "debugger/variables/var_document.h"
#include "debugger/variables/var_wnd.h"
#include "platform/window.h"

namespace xvvariable {

namespace {

// Arranges windows of their own as the panes of a splitter and the pages of a tab bar. In both
// classes a WM_SIZE records the client size, a layout model turns it into rectangles, and PlaceAt
// moves the windows there. The split window goes through the same steps while the mouse is
// captured for a drag. The tab window goes through them when a tab is added or selected or the
// search box is set, and its timer keeps the hover mark and the page contents current. Pane, page
// and search box windows are only referred to here, never destroyed.
int32_t g_viewerSplitClassCounter = 0;

// Places a window at a rectangle of `owner`'s client area.
void PlaceAt(HWND owner, HWND window, const CPaneRect& rect) {
  // Covers layouts that run before the owner exists: handle_ is set only once CreateWindowEx has
  // returned, so a WM_SIZE during creation records sizes and moves nothing.
  if (owner == nullptr || window == nullptr) return;
  platform::POINT origin{rect.x, rect.y};
  platform::ClientToScreen(owner, &origin);
  // A rectangle can come out negative in a narrow window; it collapses to zero size instead.
  platform::SetWindowPos(window, nullptr, origin.x, origin.y, std::max(rect.width, 0),
                         std::max(rect.height, 0), 0);
}

}  // namespace

// ---- CSplitWndLR ----

CSplitWndLR::~CSplitWndLR() {
  if (dragging_) platform::ReleaseCapture();
  // The window has to go while the object is still a CSplitWndLR, so that WM_DESTROY reaches this
  // class's OnDestroy. The base destructor only unlinks the window and would leave it standing.
  if (handle_ != nullptr) platform::DestroyWindow(handle_);
  handle_ = nullptr;
}

void CSplitWndLR::PreCreate() {
  style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN;
  x = 0;
  y = 0;
  width = platform::CW_USEDEFAULT;
  height = platform::CW_USEDEFAULT;
}

bool CSplitWndLR::Create(HWND parentWindow, HINSTANCE module) {
  parent = parentWindow;
  // CWindow::Create needs a class name that is not registered yet, hence the running counter
  // passed in here.
  className = xvanalysis::CWindow::NextClassName("XvVariable_SplitWndLRClass",
                                                 g_viewerSplitClassCounter);
  // Must precede CWindow::Create, which reads style, position and size from the fields. An
  // override can still change them, and className too, at this point.
  PreCreate();
  return CWindow::Create(module);
}

void CSplitWndLR::SetPanes(HWND left, HWND right) {
  leftPane_ = left;
  rightPane_ = right;
  layout_.left.present = left != nullptr;
  layout_.right.present = right != nullptr;
  platform::RECT rect;
  // This is the outer width, frame included: a pane from 100 to 340 on the screen gives 240.
  if (left != nullptr && platform::GetWindowRect(left, &rect)) {
    layout_.left.rect.width = rect.right - rect.left;
  }
  // Presence and left width both feed the rectangles, so they are computed again for the last
  // known client size before anything is moved.
  layout_.Size(layout_.clientWidth, layout_.clientHeight);
  PlacePanes();
}

void CSplitWndLR::PlacePanes() {
  if (layout_.left.present) PlaceAt(handle_, leftPane_, layout_.left.rect);
  if (layout_.right.present) PlaceAt(handle_, rightPane_, layout_.right.rect);
}

LRESULT CSplitWndLR::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  xvanalysis::PaintToolWindow(hwnd, [this](xvanalysis::ITextCanvas& canvas) {
    canvas.FillRect(0, 0, layout_.clientWidth, layout_.clientHeight, xvanalysis::kButtonFace);
  });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CSplitWndLR::OnSize(HWND hwnd, WPARAM, LPARAM lParam) {
  // The low word is the width and the high word the height: 0x01900258 gives 600 by 400.
  layout_.Size(platform::LOWORD(uint64_t(lParam)), platform::HIWORD(uint64_t(lParam)));
  PlacePanes();
  platform::InvalidateRect(hwnd);
  return 0;
}

void CSplitWndLR::DragTo(HWND hwnd, int32_t px) {
  platform::RECT client;
  // The layout works out the drag against its stored client width, so that is brought up to date
  // first.
  if (platform::GetClientRect(hwnd, &client)) layout_.clientWidth = client.right - client.left;
  layout_.DragTo(px);
  PlacePanes();
  platform::InvalidateRect(hwnd);
}

LRESULT CSplitWndLR::OnLButtonDown(HWND hwnd, WPARAM, LPARAM) {
  if (!dragging_) {
    // With the capture, moves and the release still arrive after the pointer has left this window,
    // for instance over a pane.
    platform::SetCapture(hwnd);
    dragging_ = true;
  }
  return 0;
}

LRESULT CSplitWndLR::OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The comparison is exact: wParam also carries bits for Shift, Ctrl and the other buttons, and a
  // move with one of those held is passed over.
  if (wParam == platform::MK_LBUTTON && dragging_) DragTo(hwnd, platform::GET_X_LPARAM(lParam));
  return 0;
}

LRESULT CSplitWndLR::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  if (dragging_) {
    platform::ReleaseCapture();
    dragging_ = false;
    // The release applies its own position, so the divider ends where the button went up even if
    // no move message came before it.
    DragTo(hwnd, platform::GET_X_LPARAM(lParam));
  }
  return 0;
}

// Replaces the base handler, which posts the quit message; losing a split pane must not end the
// message loop.
LRESULT CSplitWndLR::OnDestroy(HWND, WPARAM, LPARAM) {
  if (dragging_) {
    platform::ReleaseCapture();
    dragging_ = false;
  }
  return 0;
}

// ---- CTabWindow ----

int32_t CTabWindow::StoredWidth() {
  return CTabBarModel::StoredWidth(kSettingsKey, kDefaultWidth);
}

CTabWindow::~CTabWindow() {
  // Destroyed here so that this class's OnDestroy still runs and stores the width. A window that
  // is already gone has cleared handle_ in WindowProc and is not destroyed twice.
  if (handle_ != nullptr) platform::DestroyWindow(handle_);
  handle_ = nullptr;
}

bool CTabWindow::Create(HWND parentWindow, HINSTANCE module) {
  // Model and pages are emptied together, because a tab's number is its index in pages_.
  model_ = CTabBarModel{};
  pages_.clear();
  parent = parentWindow;
  className = "XvVariable_TabWindow";
  exStyle = 0;
  style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN;
  x = 0;
  y = 0;
  width = StoredWidth();
  height = 400;
  return CWindow::Create(module);
}

void CTabWindow::AddTab(CVarWnd* page, std::string caption) {
  pages_.push_back(page);
  // The number handed to the model is the page's index, so the third page gets 2. The page is kept
  // as a plain pointer and must stay valid while layouts and timer ticks can reach it.
  model_.AddTab(int32_t(pages_.size() - 1), std::move(caption));
  Layout();
}

void CTabWindow::SelectTab(int32_t i) {
  if (!model_.SelectTab(i)) return;
  Layout();
}

void CTabWindow::SelectTabByWindow(HWND window) {
  for (size_t k = 0; k < pages_.size(); ++k) {
    // A page without a window has a null handle; the last test keeps a null argument from matching
    // it.
    if (pages_[k] != nullptr && pages_[k]->GetHWND() == window && window != nullptr) {
      SelectTab(int32_t(k));
      return;
    }
  }
}

void CTabWindow::SetSearchBox(HWND box, CVarDocument* document) {
  searchBox_ = box;
  searchDocument_ = document;
  Layout();
}

CPaneRect CTabWindow::SearchBoxRect() const {
  const int32_t left = model_.RowWidth() + CTabBarModel::kInset;
  // With left at 210 and a client width of 600 the box is 389 wide, which leaves one pixel free at
  // the right edge. Tabs wider than the window make the width negative, which PlaceAt turns into
  // 0.
  return {left, 2, clientWidth_ - left - 1, CTabBarModel::kTabHeight - 3};
}

void CTabWindow::Layout() {
  barHeight_ = CTabBarModel::kBarHeight;
  pageHeight_ = clientHeight_ - barHeight_;
  for (size_t k = 0; k < pages_.size(); ++k) {
    // A skipped page still keeps its index, so the numbers of the others do not shift.
    if (pages_[k] == nullptr || pages_[k]->GetHWND() == nullptr) continue;
    const HWND page = pages_[k]->GetHWND();
    if (int32_t(k) == model_.selected) {
      // Until a size has arrived there is no rectangle to use; the page is then shown where it
      // stands.
      if (handle_ != nullptr && clientWidth_ > 0) {
        PlaceAt(handle_, page, model_.PageRect(clientWidth_, clientHeight_));
      }
      platform::ShowWindow(page, platform::SW_SHOW);
    } else {
      platform::ShowWindow(page, platform::SW_HIDE);
    }
  }
  if (searchBox_ != nullptr && handle_ != nullptr) {
    PlaceAt(handle_, searchBox_, SearchBoxRect());
    platform::ShowWindow(searchBox_, platform::SW_SHOW);
  }
  if (handle_ != nullptr) {
    platform::InvalidateRect(handle_);
    // Paints at once instead of waiting for the queue to run empty.
    platform::UpdateWindow(handle_);
  }
}

LRESULT CTabWindow::OnCreate(HWND hwnd, WPARAM, LPARAM) {
  platform::SetTimer(hwnd, kHoverTimerId, kHoverTimerMs);
  return 0;
}

void CTabWindow::Draw(xvanalysis::ITextCanvas& canvas) const {
  xvanalysis::DrawTabBar(canvas, model_, clientWidth_);
}

LRESULT CTabWindow::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  xvanalysis::PaintToolWindow(hwnd, [this](xvanalysis::ITextCanvas& canvas) { Draw(canvas); });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CTabWindow::OnSize(HWND, WPARAM, LPARAM lParam) {
  const int32_t w = platform::LOWORD(uint64_t(lParam));
  const int32_t h = platform::HIWORD(uint64_t(lParam));
  // A minimized window reports 0 by 0; the last real size is kept for the layout.
  if (w == 0 || h == 0) return 0;
  clientWidth_ = w;
  clientHeight_ = h;
  Layout();
  return 0;
}

void CTabWindow::Hover(HWND hwnd, int32_t tab) {
  // Called for each mouse move and each timer tick, so it repaints only when the hovered tab has
  // changed.
  if (!model_.SetHovered(tab)) return;
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
}

LRESULT CTabWindow::OnMouseMove(HWND hwnd, WPARAM, LPARAM lParam) {
  Hover(hwnd, model_.HitTest(platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)));
  return 0;
}

LRESULT CTabWindow::OnTimer(HWND hwnd, WPARAM, LPARAM) {
  // No move message arrives once the pointer is outside the window, so the tick looks at the
  // cursor itself and can clear a stale hover mark.
  Hover(hwnd, model_.TabUnderCursor(hwnd));
  // Four ticks only check the hover; the fifth resets the count and refreshes the pages, hidden
  // ones included.
  if (++ticks_ >= kRefreshTicks) {
    ticks_ = 0;
    for (CVarWnd* page : pages_) {
      if (page != nullptr) page->Refresh();
    }
  }
  return 0;
}

LRESULT CTabWindow::OnLButtonUp(HWND, WPARAM, LPARAM lParam) {
  const int32_t tab =
      model_.HitTest(platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam));
  if (tab >= 0) SelectTab(tab);
  return 0;
}

LRESULT CTabWindow::OnCommand(HWND, WPARAM wParam, LPARAM lParam) {
  const HWND from = reinterpret_cast<HWND>(lParam);
  // lParam names the sending control and the high word of wParam its notification: 0x04000001
  // carries 0x0400 and passes.
  if (searchBox_ == nullptr || from != searchBox_ ||
      platform::HIWORD(uint64_t(wParam)) != kSearchUpdate) {
    return 0;
  }
  std::string text = platform::GetWindowText(searchBox_);
  if (text.size() > kMaxSearchText) text = CInputDlg::CutText(text, kMaxSearchText);
  if (searchDocument_ != nullptr) searchDocument_->SetFilter(text.c_str());
  // Index 1 is the second page added, so the order of the AddTab calls decides which list a search
  // brings up.
  SelectTab(1);
  return 0;
}

LRESULT CTabWindow::OnDestroy(HWND hwnd, WPARAM, LPARAM) {
  // Uses hwnd because WindowProc has already cleared handle_; during WM_DESTROY the window still
  // exists and can be measured.
  CTabBarModel::StoreWidth(kSettingsKey, hwnd);
  platform::KillTimer(hwnd, kHoverTimerId);
  searchBox_ = nullptr;
  searchDocument_ = nullptr;
  return 0;
}

}  // namespace xvvariable
