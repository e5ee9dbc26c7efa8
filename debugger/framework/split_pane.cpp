// The splitter's layout and its mouse handling.
#include "debugger/framework/split_pane.h"

#include <algorithm>

#include "debugger/framework/tool_canvas.h"
#include "platform/cursor.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {
int32_t g_splitClassCounter = 0;
}  // namespace

void CSplitLayout::Size(int32_t width, int32_t height) {
  clientWidth = width;
  clientHeight = height;
  if (!left.present) return;
  const int32_t leftWidth = std::max(left.rect.width, kMinimumLeftWidth);
  left.rect = {0, 0, leftWidth, height};
  if (right.present)
    right.rect = {leftWidth + kDividerWidth, 0, width - leftWidth - kDividerWidth, height};
}

void CSplitLayout::DragTo(int32_t x) {
  // A drag needs both panes.
  if (!left.present || !right.present) return;
  int32_t leftWidth = std::max(x, kMinimumLeftWidth);
  leftWidth = std::min(leftWidth, clientWidth - kRightReserve);
  left.rect.width = leftWidth;
  right.rect.x = leftWidth + kDividerWidth;
  right.rect.width = clientWidth - leftWidth - kDividerWidth;
}

CSplitWndLR::~CSplitWndLR() {
  if (dragging_) platform::ReleaseCapture();
  Destroy();
}

void CSplitWndLR::PreCreate() {
  auto& p = Param();
  p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN;
  p.x = 0;
  p.y = 0;
  p.width = platform::CW_USEDEFAULT;
  p.height = platform::CW_USEDEFAULT;
}

bool CSplitWndLR::Create(HWND parent, HINSTANCE instance) {
  Param().parent = parent;
  Param().className = NextClassName("XvAnalysis_SplitWndLRClass", g_splitClassCounter);
  PreCreate();
  return CreateWindowSteps(instance);
}

void CSplitWndLR::Draw(ITextCanvas& canvas) const {
  // The whole window in the button-face colour; the panes draw over their own rectangles, so
  // the 2 pixels between them stay as the divider.
  canvas.FillRect(0, 0, layout_.clientWidth, layout_.clientHeight, kButtonFace);
}

LRESULT CSplitWndLR::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { Draw(canvas); });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CSplitWndLR::OnSize(HWND hwnd, WPARAM, LPARAM lParam) {
  if (handle_ == nullptr) return 0;
  layout_.Size(platform::LOWORD(uint64_t(lParam)), platform::HIWORD(uint64_t(lParam)));
  platform::InvalidateRect(hwnd);
  return 0;
}

void CSplitWndLR::DragTo(HWND hwnd, int32_t x) {
  platform::RECT client;
  if (platform::GetClientRect(hwnd, &client)) layout_.clientWidth = client.right - client.left;
  layout_.DragTo(x);
  platform::InvalidateRect(hwnd);
}

LRESULT CSplitWndLR::OnLButtonDown(HWND hwnd, WPARAM, LPARAM) {
  if (!dragging_) {
    platform::SetCapture(hwnd);
    dragging_ = true;
    platform::SetSystemCursor(platform::SystemCursor::SizeWestEast);
  }
  return 0;
}

bool CSplitLayout::OnDivider(int32_t x, int32_t y) const {
  auto inside = [x, y](const CPane& pane) {
    return pane.present && x >= pane.rect.x && x < pane.rect.x + pane.rect.width &&
           y >= pane.rect.y && y < pane.rect.y + pane.rect.height;
  };
  return !inside(left) && !inside(right);
}

LRESULT CSplitWndLR::OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The sizing cursor on every move that reaches the splitter itself: over the divider, and
  // anywhere while a drag holds the mouse. Over a pane the arrow comes back.
  const int32_t x = platform::GET_X_LPARAM(lParam), y = platform::GET_Y_LPARAM(lParam);
  platform::SetSystemCursor(dragging_ || layout_.OnDivider(x, y)
                                ? platform::SystemCursor::SizeWestEast
                                : platform::SystemCursor::Arrow);
  // Only the left button alone drags: with Shift or Ctrl held as well it does not.
  if (wParam == platform::MK_LBUTTON && dragging_) {
    DragTo(hwnd, platform::GET_X_LPARAM(lParam));
  }
  return 0;
}

LRESULT CSplitWndLR::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  if (dragging_) {
    platform::ReleaseCapture();
    dragging_ = false;
    DragTo(hwnd, platform::GET_X_LPARAM(lParam));
  }
  return 0;
}

LRESULT CSplitWndLR::OnDestroy(HWND, WPARAM, LPARAM) {
  if (dragging_) {
    platform::ReleaseCapture();
    dragging_ = false;
  }
  Destroy();
  return 0;
}

}  // namespace xvanalysis
