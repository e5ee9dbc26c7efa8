// The tree view: its items' layout, the Enter and double-click rules and the host window.
#include "debugger/framework/tree_view.h"

#include <functional>

#include "debugger/framework/icon_image.h"
#include "debugger/framework/tab_bar.h"
#include "debugger/framework/tool_canvas.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {
// Lays out, draws and hit-tests a tree of items in a host window and reports the user's actions to
// a callback. CTreeItems is a flat list whose entries name their parent; Add and Expand lay it out
// again, and drawing and hit tests read the resulting rectangles. CTreeViewWnd passes focus, keys,
// double clicks, commands and destruction to CTreeView::ControlProc, whose passOn decides, except
// for destruction, whether the base class handles the message too. The tree's handle is the host
// window's own.
int32_t g_treeClassCounter = 0;
}  // namespace

int32_t CTreeItems::Add(int32_t parent, std::string text, int32_t image) {
  Item item;
  item.text = std::move(text);
  item.image = image;
  // Only an earlier item can be the parent, since the new one is not in the list yet; this keeps
  // Layout's recursion finite. A parent outside the list puts the item at the top level.
  item.parent = parent >= 0 && size_t(parent) < items.size() ? parent : -1;
  items.push_back(std::move(item));
  Layout();
  return int32_t(items.size()) - 1;
}

void CTreeItems::Expand(int32_t item, bool expanded) {
  if (item < 0 || size_t(item) >= items.size()) return;
  // The flags of the items below stay as they are, so an inner branch left open shows open again
  // when this one reopens. The selection stays too, even on an item that is now hidden.
  items[size_t(item)].expanded = expanded;
  Layout();
}

void CTreeItems::Layout() {
  int32_t row = 0;
  // Tree order: an item's children follow it, in the order added.
  std::function<void(int32_t, int32_t, bool)> place = [&](int32_t parent, int32_t depth,
                                                          bool shown) {
    for (size_t k = 0; k < items.size(); ++k) {
      Item& item = items[k];
      if (item.parent != parent) continue;
      item.visible = shown;
      if (shown) {
        // Without images a top-level text starts at 19 and its child's at 38; an image list adds
        // 18 to both.
        const int32_t left = (depth + 1) * kIndent + imageSpace;
        item.textRect = {left, row * kRowHeight,
                         CTabBarModel::CaptionWidth(item.text, platform::CodePage::Gbk) + 4,
                         kRowHeight};
        ++row;
      }
      // Hidden branches are walked too, to clear visible on the items in them; their rectangles
      // keep the old values.
      place(int32_t(k), depth + 1, shown && item.expanded);
    }
  };
  place(-1, 0, true);
}

int32_t CTreeItems::ItemAtRow(int32_t y) const {
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    // The visible test is needed because a hidden item's rectangle may be out of date. The x
    // position plays no part.
    if (item.visible && y >= item.textRect.y && y < item.textRect.y + item.textRect.height)
      return int32_t(k);
  }
  return -1;
}

bool CTreeItems::PointOnSelected(int32_t x, int32_t y) const {
  if (selected < 0 || size_t(selected) >= items.size() || !items[size_t(selected)].visible)
    return true;
  const Item& item = items[size_t(selected)];
  // A visible item's parent is visible as well, so this rectangle is current. Space left of the
  // text counts too: without images a child's text starts at 38, but points from x = 19 on are
  // accepted.
  const int32_t parentLeft = item.parent >= 0 ? items[size_t(item.parent)].textRect.x : 0;
  const CPaneRect& r = item.textRect;
  return x >= parentLeft && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

bool CTreeView::Create(HWND parent, HINSTANCE, int32_t) {
  if (parent == nullptr) return false;
  tree_ = parent;
  return true;
}

LRESULT CTreeView::ControlProc(uint32_t message, WPARAM wParam, LPARAM lParam, bool& passOn) {
  using namespace platform;
  passOn = true;
  switch (message) {
    case WM_SETFOCUS:
      enterPressed_ = false;
      // The high bit says the key is down now. An Enter held since before the focus came is
      // ignored, its repeats included, until its release clears the flag.
      enterHeld_ = (uint16_t(GetAsyncKeyState(VK_RETURN)) & 0x8000) != 0;
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN && !enterHeld_) enterPressed_ = true;
      break;
    case WM_KEYUP:
      if (wParam == VK_RETURN) {
        if (enterPressed_ && !enterHeld_) {
          // Cleared before the call, so that another release handled while the callback runs does
          // not activate twice. The flags are written again afterwards, so the callback must not
          // delete this object.
          enterPressed_ = false;
          if (callback_ != nullptr) callback_->OnTreeActivate(tree_, VK_RETURN, lParam);
        }
        enterPressed_ = false;
        enterHeld_ = false;
      }
      break;
    case WM_DESTROY:
      if (callback_ != nullptr && !callback_->OnTreeDestroy(tree_, wParam, lParam)) {
        passOn = false;
        return 0;
      }
      break;
    case WM_COMMAND:
      // The callback sees only commands whose high word is 0, and its true lets the base class
      // handle them as well.
      if (HIWORD(wParam) != 0 || callback_ == nullptr ||
          !callback_->OnTreeCommand(tree_, wParam, lParam)) {
        passOn = false;
        return 0;
      }
      break;
    case WM_LBUTTONDBLCLK:
      // Here the callback's true stops the message, the reverse of the command and destroy cases.
      if (items_.PointOnSelected(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) &&
          callback_ != nullptr && callback_->OnTreeActivate(tree_, wParam, lParam)) {
        passOn = false;
        return 0;
      }
      break;
    default: break;
  }
  return 0;
}

CTreeViewWnd::~CTreeViewWnd() {
  // Done here while tree_ and callback_ still exist; once the base destructor runs, virtual calls
  // no longer reach this class's handlers.
  Destroy();
}

bool CTreeViewWnd::Create(HWND parent, HINSTANCE instance, int32_t controlId) {
  // Stored before the window is made, because OnCreate reads both while the window is being
  // created.
  instance_ = instance;
  controlId_ = controlId;
  auto& p = Param();
  p.parent = parent;
  p.className = NextClassName("XvAnalysis_TreeViewWnd", g_treeClassCounter);
  p.exStyle = 0;
  p.style = platform::WS_CHILD | platform::WS_VISIBLE;
  p.x = 0;
  p.y = 0;
  p.width = platform::CW_USEDEFAULT;
  p.height = platform::CW_USEDEFAULT;
  return CreateWindowSteps(instance);
}

void CTreeViewWnd::SetImageList(const std::vector<CIconImage>* images) {
  images_ = images;
  CTreeItems& items = tree_.Items();
  items.imageSpace = images != nullptr ? kImageSize + 2 : 0;
  items.Layout();
  if (GetHandle() != nullptr) platform::InvalidateRect(GetHandle());
}

void CTreeViewWnd::Draw(ITextCanvas& canvas) {
  CTreeItems& items = tree_.Items();
  canvas.FillRect(0, 0, controlRect_.width, controlRect_.height, kWhite);
  for (size_t k = 0; k < items.items.size(); ++k) {
    const CTreeItems::Item& item = items.items[k];
    if (!item.visible) continue;
    const CPaneRect& r = item.textRect;
    if (r.y >= controlRect_.height) break;  // rows below the client area are not drawn
    bool hasChildren = false;
    for (const CTreeItems::Item& other : items.items) hasChildren |= other.parent == int32_t(k);
    // Takes the image space off again: with images a top-level text lies at 37, its image at 19
    // and its expand mark at 4.
    const int32_t itemLeft = r.x - items.imageSpace;
    if (hasChildren)
      canvas.DrawText(itemLeft - CTreeItems::kIndent + 4, r.y + 1, item.expanded ? "-" : "+",
                      kTextBlack);
    // The item's image left of its text; the same for the selected state.
    if (images_ != nullptr && item.image >= 0 && size_t(item.image) < images_->size())
      canvas.DrawImage(itemLeft, r.y + (CTreeItems::kRowHeight - kImageSize) / 2,
                       (*images_)[size_t(item.image)]);
    const bool selected = int32_t(k) == items.selected;
    if (selected) canvas.FillRect(r.x, r.y, r.x + r.width, r.y + r.height, kSelectionColour);
    canvas.DrawText(r.x + 2, r.y + 1, item.text, selected ? kWhite : kTextBlack);
  }
}

LRESULT CTreeViewWnd::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { Draw(canvas); });
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CTreeViewWnd::OnCreate(HWND hwnd, WPARAM, LPARAM) {
  return tree_.Create(hwnd, instance_, controlId_) ? 0 : -1;
}

LRESULT CTreeViewWnd::OnSize(HWND hwnd, WPARAM, LPARAM lParam) {
  controlRect_ = {0, 0, platform::LOWORD(uint64_t(lParam)), platform::HIWORD(uint64_t(lParam))};
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CTreeViewWnd::OnContextMenu(HWND, WPARAM wParam, LPARAM lParam) {
  return callback_ ? callback_->OnTreeContextMenu(tree_.Tree(), wParam, lParam) : 0;
}

LRESULT CTreeViewWnd::OnNotify(HWND, WPARAM wParam, LPARAM lParam) {
  return callback_ ? callback_->OnTreeNotify(tree_.Tree(), wParam, lParam) : 0;
}

LRESULT CTreeViewWnd::OnClose(HWND, WPARAM, LPARAM) {
  Destroy();
  return 0;
}

LRESULT CTreeViewWnd::OnDestroy(HWND, WPARAM wParam, LPARAM lParam) {
  bool passOn = true;
  // The callback hears of the end before Destroy runs. Its answer in passOn is not looked at, so
  // it cannot keep the window.
  tree_.ControlProc(platform::WM_DESTROY, wParam, lParam, passOn);
  Destroy();
  return 0;
}

LRESULT CTreeViewWnd::OnSetFocus(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  bool passOn = true;
  const LRESULT result = tree_.ControlProc(platform::WM_SETFOCUS, wParam, lParam, passOn);
  return passOn ? CWindow::OnSetFocus(hwnd, wParam, lParam) : result;
}

LRESULT CTreeViewWnd::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  bool passOn = true;
  const LRESULT result = tree_.ControlProc(platform::WM_KEYDOWN, wParam, lParam, passOn);
  return passOn ? CWindow::OnKeyDown(hwnd, wParam, lParam) : result;
}

LRESULT CTreeViewWnd::OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  bool passOn = true;
  const LRESULT result = tree_.ControlProc(platform::WM_KEYUP, wParam, lParam, passOn);
  return passOn ? CWindow::OnKeyUp(hwnd, wParam, lParam) : result;
}

LRESULT CTreeViewWnd::OnLButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  bool passOn = true;
  const LRESULT result = tree_.ControlProc(platform::WM_LBUTTONDBLCLK, wParam, lParam, passOn);
  return passOn ? CWindow::OnLButtonDblClk(hwnd, wParam, lParam) : result;
}

LRESULT CTreeViewWnd::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  bool passOn = true;
  // A command that is swallowed gives 0 and never reaches CWindow::OnCommand.
  const LRESULT result = tree_.ControlProc(platform::WM_COMMAND, wParam, lParam, passOn);
  return passOn ? CWindow::OnCommand(hwnd, wParam, lParam) : result;
}

}  // namespace xvanalysis
