// The debugger's main window: its menu, bands, children, settings and the view the application
// drives.
#include "debugger/app/app_window.h"

#include <algorithm>

#include "debugger/debugger_state.h"
#include "debugger/framework/menu_items.h"
#include "debugger/framework/tool_canvas.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "platform/codepage.h"
#include "platform/menu.h"
#include "platform/settings_store.h"
#include "platform/window.h"

namespace xvanalysis {

namespace {

namespace settings = platform::settings;
// The window's placement and font size are kept per user, not per machine.
constexpr settings::Root kUser = settings::Root::CurrentUser;

// Places a window at a rectangle of `owner`'s client area (every window is a top-level one on
// the platform, so the position is a screen position).
void PlaceAt(HWND owner, HWND window, const CPaneRect& rect) {
  // A missing owner or window is passed over, so panes can be laid out before all of them exist.
  // Negative sizes, as a very small frame can produce, become 0.
  if (owner == nullptr || window == nullptr) return;
  platform::POINT origin{rect.x, rect.y};
  platform::ClientToScreen(owner, &origin);
  platform::SetWindowPos(window, nullptr, origin.x, origin.y, std::max(rect.width, 0),
                         std::max(rect.height, 0), 0);
}

// The main menu.
platform::HMENU MakeMainMenu() {
  // The numbers are the commands that CApp::OnCommand receives, so they must stay equal to the
  // constants there and in this window. Once a popup is attached to the bar it is destroyed along
  // with it, so the caller keeps only the bar.
  platform::HMENU bar = platform::CreateMenu();
  platform::HMENU file = platform::CreatePopupMenu();
  MenuAppend(file, MenuItem(42001, "ｿｰｽｺｰﾄﾞを出力(&S)"));
  MenuAppendSeparator(file);
  MenuAppend(file, MenuItem(42002, "閉じる(&C)"));
  platform::HMENU vm = platform::CreatePopupMenu();
  MenuAppend(vm, MenuItem(42003, "一時停止(&P)"));
  MenuAppend(vm, MenuItem(42004, "再開(&R)"));
  MenuAppend(vm, MenuItem(42005, "ｽﾃｯﾌﾟ実行(&S)"));
  MenuAppend(vm, MenuItem(42006, "一行ｽﾃｯﾌﾟ実行(&O)"));
  MenuAppend(vm, MenuItem(42007, "一行ｽﾃｯﾌﾟ実行(System無視)"));
  MenuAppend(vm, MenuItem(42008, "関数終了まで実行(&F)"));
  MenuAppend(vm, MenuItem(42009, "次の行まで実行(&N)"));
  MenuAppend(vm, MenuItem(42010, "次の行まで実行(System無視)"));
  platform::HMENU breakPoints = platform::CreatePopupMenu();
  MenuAppend(breakPoints, MenuItem(42011, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄの挿入/削除(&I)"));
  MenuAppend(breakPoints, MenuItem(42012, "全てのﾌﾞﾚｲｸﾎﾟｲﾝﾄの削除(&A)"));
  MenuAppend(breakPoints, MenuItem(42013, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄを挿入して実行(&R)"));
  platform::HMENU view = platform::CreatePopupMenu();
  platform::HMENU font = platform::CreatePopupMenu();
  MenuAppend(font, MenuItem(42017, "大(&B)", platform::MFT_RADIOCHECK));
  MenuAppend(font, MenuItem(42018, "中(&N)", platform::MFT_RADIOCHECK));
  MenuAppend(font, MenuItem(42019, "小(&S)", platform::MFT_RADIOCHECK));
  MenuAppend(view, MenuPopup("ﾌｫﾝﾄｻｲｽﾞ(&F)", font));
  MenuAppend(bar, MenuPopup("ﾌｧｲﾙ(&F)", file));
  MenuAppend(bar, MenuPopup("VM(&V)", vm));
  MenuAppend(bar, MenuPopup("ﾌﾞﾚｲｸﾎﾟｲﾝﾄ(&B)", breakPoints));
  MenuAppend(bar, MenuPopup("表示(&V)", view));
  return bar;
}

int32_t g_appWindowClassCounter = 0;

}  // namespace

// ---- CFrameSplit ----

void CFrameSplit::SetPanes(HWND left, HWND right, int32_t leftWidth) {
  left_ = left;
  right_ = right;
  CSplitLayout& layout = Layout();
  layout.left.present = left != nullptr;
  layout.right.present = right != nullptr;
  layout.left.rect.width = leftWidth;
  layout.Size(layout.clientWidth, layout.clientHeight);
  PlacePanes();
}

// The layout's rectangles are relative to this splitter's client area; PlaceAt turns them into the
// screen positions the pane windows need.
void CFrameSplit::PlacePanes() {
  const HWND hwnd = GetHandle();
  const CSplitLayout& layout = Layout();
  if (layout.left.present) PlaceAt(hwnd, left_, layout.left.rect);
  if (layout.right.present) PlaceAt(hwnd, right_, layout.right.rect);
}

LRESULT CFrameSplit::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The base class works out the new pane rectangles first; placing the windows before it would
  // use the old size.
  const LRESULT result = CSplitWndLR::OnSize(hwnd, wParam, lParam);
  PlacePanes();
  return result;
}

LRESULT CFrameSplit::OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CSplitWndLR::OnMouseMove(hwnd, wParam, lParam);
  // A plain mouse move changes no rectangle, so the panes are moved only while the bar is being
  // dragged.
  if (IsDragging()) PlacePanes();
  return result;
}

LRESULT CFrameSplit::OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Read before the base class handles the release, because that ends the drag and the question
  // afterwards would come too late.
  const bool dragged = IsDragging();
  const LRESULT result = CSplitWndLR::OnLButtonUp(hwnd, wParam, lParam);
  if (dragged) PlacePanes();
  return result;
}

// ---- CFrameTabs ----

void CFrameTabs::AddPage(HWND page, std::string caption) {
  pages_.push_back(page);
  AddTab(int32_t(pages_.size()) - 1, std::move(caption));
  PlacePages();
}

HWND CFrameTabs::PageWindow(int32_t tab) const {
  return tab >= 0 && size_t(tab) < pages_.size() ? pages_[size_t(tab)] : nullptr;
}

// Selecting a tab only changes the model; PlacePages is what swaps the visible window.
void CFrameTabs::Choose(int32_t tab) {
  SelectTab(tab);
  PlacePages();
}

// All pages share one rectangle, so the selected one is shown there and the others are hidden.
// Null pages keep their tab but are passed over.
void CFrameTabs::PlacePages() {
  const CPaneRect rect = Model().PageRect(ClientWidth(), ClientHeight());
  for (size_t k = 0; k < pages_.size(); ++k) {
    if (pages_[k] == nullptr) continue;
    if (int32_t(k) == Model().selected) {
      PlaceAt(GetHandle(), pages_[k], rect);
      platform::ShowWindow(pages_[k], platform::SW_SHOW);
    } else {
      platform::ShowWindow(pages_[k], platform::SW_HIDE);
    }
  }
}

LRESULT CFrameTabs::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CTabWindow::OnSize(hwnd, wParam, lParam);
  PlacePages();
  return result;
}

LRESULT CFrameTabs::OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The base class may select another tab on this click, so the pages are arranged after it.
  const LRESULT result = CTabWindow::OnLButtonUp(hwnd, wParam, lParam);
  PlacePages();
  return result;
}

// ---- CAppWindow ----

CAppWindow::CAppWindow(CDebugVM* vm) {
  sourceWnd_.SetVM(vm);
  sourceWnd_.SetBreakPointList(&bpWnd_);
  sourceWnd_.SetStatusBar(&status_);
  bpWnd_.SetSourceWindow(&sourceWnd_);
  stackWnd_.SetSourceWindow(&sourceWnd_);
  workspace_.SetSourceWindow(this);
}

CAppWindow::~CAppWindow() {
  Destroy();
  // The tree popup is attached to no window, so destroying the main window does not free it.
  if (treePopup_ != nullptr) platform::DestroyMenu(treePopup_);
}

// Must come before CreateAndFill: OnCreate reads the source list from this file and the trees are
// built from it.
void CAppWindow::SetDebugFile(IDebugFile* file) {
  debugFile_ = file;
  workspace_.SetDebugFile(file);
  stackWnd_.SetDebugFile(file);
  sourceWnd_.SetDebugFile(file);
}

bool CAppWindow::IsCreated() {
  return handle_ != nullptr && platform::IsWindow(handle_);
}

void CAppWindow::Activate() {
  if (IsCreated()) platform::SetForegroundWindow(handle_);
}

// DestroyWindow runs OnDestroy, which stores the placement and already clears the children. The
// calls after it repeat that work for the case in which no main window exists but children may.
void CAppWindow::Destroy() {
  if (IsCreated()) platform::DestroyWindow(handle_);
  DestroyChildren();
  CWindow::Destroy();
  handle_ = nullptr;
}

int32_t CAppWindow::StoredFontSize() {
  const auto stored = settings::ReadDword(kUser, kSettingsKey, "FontSize");
  // A value above the signed range turns negative in the cast and is therefore raised to the
  // minimum.
  if (!stored) return kDefaultFontSize;
  // Edited by hand the value may be 0 or absurd; the cell width and the click column divide by
  // what it gives.
  return std::clamp<int32_t>(int32_t(*stored), kMinimumFontSize, kMaximumFontSize);
}

// Sizes are settled first, because the positions are limited by them. On a 1920 wide screen a
// stored x of 1800 with width 800 becomes 1120, and a width of 3000 becomes 1920 with x 0. An
// unknown screen size of 0 leaves that direction unlimited.
CAppWindow::Placement CAppWindow::FitPlacement(Placement stored, int32_t screenWidth,
                                               int32_t screenHeight) {
  Placement p = stored;
  if (p.width < 1) p.width = kDefaultWidth;
  if (p.height < 1) p.height = kDefaultHeight;
  if (screenWidth > 0) p.width = std::min(p.width, screenWidth);
  if (screenHeight > 0) p.height = std::min(p.height, screenHeight);
  // The default position is a marker for the platform, not a coordinate; clamping it would pin the
  // window to a screen edge.
  if (p.x != platform::CW_USEDEFAULT && screenWidth > 0)
    p.x = std::clamp(p.x, 0, screenWidth - p.width);
  if (p.y != platform::CW_USEDEFAULT && screenHeight > 0)
    p.y = std::clamp(p.y, 0, screenHeight - p.height);
  return p;
}

CAppWindow::Placement CAppWindow::StoredPlacement() {
  // Each value falls back by itself, so a partly filled store still gives a usable placement.
  auto read = [](const char* name, int32_t fallback) {
    const auto stored = settings::ReadDword(kUser, kSettingsKey, name);
    return stored ? int32_t(*stored) : fallback;
  };
  const Placement stored{read("WindowX", platform::CW_USEDEFAULT),
                         read("WindowY", platform::CW_USEDEFAULT),
                         read("WindowWidth", kDefaultWidth), read("WindowHeight", kDefaultHeight)};
  return FitPlacement(stored, platform::GetSystemMetrics(platform::SM_CXSCREEN),
                      platform::GetSystemMetrics(platform::SM_CYSCREEN));
}

bool CAppWindow::CreateMainWindow(HINSTANCE instance) {
  auto& p = Param();
  p.className = NextClassName(kClassName, g_appWindowClassCounter);
  p.title = common::TextFromUtf8Cp932("ﾃﾞﾊﾞｯｶﾞ - PlayHost");
  p.titleCodePage = platform::CodePage::ShiftJis;
  p.style = platform::WS_OVERLAPPEDWINDOW;
  p.exStyle = 0;
  p.parent = nullptr;
  const Placement at = StoredPlacement();
  p.x = at.x;
  p.y = at.y;
  p.width = at.width;
  p.height = at.height;
  // A window this object still has goes first (with its menu).
  Destroy();
  // Made only after Destroy, because OnDestroy sets menu_ and the menu parameter to null and a
  // menu made earlier would be lost.
  menu_ = MakeMainMenu();
  p.menu = menu_;
  // A fresh window starts without a remembered rectangle, so one that fails early cannot store its
  // predecessor's, and the first layout chooses the breakpoint list's width anew.
  haveNormalRect_ = false;
  innerWidthSet_ = false;
  if (!CreateWindowSteps(instance)) {
    DestroyChildren();
    // The failed creation may have destroyed the menu together with the window, so IsMenu is asked
    // before it is destroyed here.
    if (menu_ != nullptr && platform::IsMenu(menu_)) platform::DestroyMenu(menu_);
    menu_ = nullptr;
    p.menu = nullptr;
    handle_ = nullptr;
    return false;
  }
  return true;
}

bool CAppWindow::CreateAndFill(IApp* app) {
  // Set before the window is created, since OnCreate already asks the target for the first
  // refresh.
  target_ = app;
  if (!CreateMainWindow(instance_)) return false;
  workspace_.Clear();
  // The tree windows exist only after OnCreate, so they are filled here. A tree that cannot be
  // built takes the whole window down, and the caller sees the same false as for a failed
  // creation.
  if (!workspace_.BuildFileTree(fileTree_) || !workspace_.BuildFunctionTree(functionTree_) ||
      !workspace_.BuildStructTree(methodTree_)) {
    Destroy();
    return false;
  }
  platform::ShowWindow(handle_, platform::SW_SHOW);
  platform::UpdateWindow(handle_);
  LayoutChildren();
  return true;
}

LRESULT CAppWindow::OnCreate(HWND hwnd, WPARAM, LPARAM) {
  // Creation has not returned yet, but the steps below, such as SetBreakState and SetFontSize,
  // test the window through handle_.
  handle_ = hwnd;
  std::vector<int32_t> icons;
  // Loads the numbers 201 to 211, both included: eleven icons.
  for (int32_t number = 201; number <= 211; ++number) icons.push_back(number);
  imageList_.SetIconNumbers(std::move(icons));
  if (!imageList_.Create(instance_)) return -1;
  // Parents come before children: the outer splitter holds the tabs and the inner splitter, the
  // tabs hold the trees and the call stack, and the inner splitter holds the source and the
  // breakpoint list. Returning -1 from any step makes the platform abandon the main window.
  if (!outer_.Create(hwnd, instance_)) return -1;
  if (!inner_.Create(outer_.GetHandle(), instance_)) return -1;
  if (!tabs_.Create(outer_.GetHandle(), instance_)) return -1;
  const struct {
    CWorkSpaceTreeView* tree;
    int32_t id;
  } trees[] = {{&fileTree_, kFileTreeId}, {&functionTree_, kFunctionTreeId},
               {&methodTree_, kMethodTreeId}};
  for (const auto& t : trees) {
    if (!t.tree->Create(tabs_.GetHandle(), instance_, t.id)) return -1;
    t.tree->SetImageList(&imageList_.Images());
    t.tree->SetWorkSpaceCallback(this);
  }
  if (!stackWnd_.Attach(tabs_.GetHandle(), instance_)) return -1;
  if (!sourceWnd_.Attach(inner_.GetHandle(), instance_)) return -1;
  if (!bpWnd_.Attach(inner_.GetHandle(), instance_)) return -1;
  if (!toolbar_.Create(hwnd, instance_)) return -1;
  status_.SetText("");
  stackWnd_.SetCommandWindow(hwnd);
  sourceWnd_.SetCommandWindow(hwnd);
  bpWnd_.SetCommandWindow(hwnd);

  const int32_t count = debugFile_ != nullptr ? debugFile_->GetNumofSourceFile() : 0;
  // The shared name list and the source window are filled in the same order, so the debug file's
  // number for a source is its index in both. A source without a name gets an empty one instead of
  // being skipped, which would shift the numbers after it.
  ResetSourceNames(count);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = debugFile_->GetSourceFileName(i);
    SetSourceName(i, name != nullptr ? name : "");
    if (!sourceWnd_.AddSource(name != nullptr ? name : "", debugFile_->GetSourceFileText(i)))
      return -1;
  }

  tabs_.AddPage(fileTree_.GetHandle(), common::TextFromUtf8Cp932("ﾌｧｲﾙ"));
  tabs_.AddPage(functionTree_.GetHandle(), common::TextFromUtf8Cp932("関数"));
  tabs_.AddPage(methodTree_.GetHandle(), common::TextFromUtf8Cp932("ﾒｿｯﾄﾞ"));
  tabs_.AddPage(stackWnd_.GetHandle(), common::TextFromUtf8Cp932("関数ｽﾀｯｸ"));
  outer_.SetPanes(tabs_.GetHandle(), inner_.GetHandle(), CTabWindow::StoredWidth());
  // The width 0 is provisional; LayoutChildren sets the real one as soon as the room is known.
  inner_.SetPanes(sourceWnd_.GetHandle(), bpWnd_.GetHandle(), 0);

  SetBreakState(GetDebuggerState().paused);
  platform::SetFocus(sourceWnd_.GetHandle());
  CheckFontItem(kDefaultFontSize);
  // Also writes the size back to the settings, so an out-of-range stored value is replaced by the
  // clamped one.
  SetFontSize(StoredFontSize());
  // Comes after the sources are added, because the title and the execution point look the file up
  // in the list filled above.
  if (target_ != nullptr) target_->UpdateView(hwnd, true);
  // If no timer could be set, the flag stays false and OnDestroy has none to stop.
  timerRunning_ = platform::SetTimer(hwnd, kRefreshTimerId, kRefreshTimerMs) != 0;
  return 0;
}

// Works from the outside in: the inner splitter gets the room that the outer one leaves on its
// right, so the outer layout must be finished first. The toolbar and status bar are drawn by this
// window and merely keep their heights free.
void CAppWindow::LayoutChildren() {
  if (!IsCreated()) return;
  platform::RECT client;
  if (!platform::GetClientRect(handle_, &client)) return;
  const int32_t w = client.right - client.left;
  const int32_t h = client.bottom - client.top;
  const int32_t top = CToolBarModel::kHeight;
  const HWND outer = outer_.GetHandle();
  // The panes are placed by the splitters' own size handling.
  PlaceAt(handle_, outer, {0, top, w, std::max(h - top - kStatusBarHeight, 0)});
  CSplitLayout& outerLayout = outer_.Layout();
  if (outer != nullptr) {
    outerLayout.Size(w, std::max(h - top - kStatusBarHeight, 0));
    outer_.PlacePanes();
  }
  CSplitLayout& innerLayout = inner_.Layout();
  if (inner_.GetHandle() != nullptr) {
    // The breakpoint list starts with a quarter of the room beside the tab window.
    if (!innerWidthSet_ && outerLayout.right.rect.width > 0) {
      // With 800 pixels on the right, the source pane starts at 600. This happens once, and only
      // when there is room, so a first layout at width 0 does not fix a useless value and later
      // drags of the bar are kept.
      innerLayout.left.rect.width = std::max(outerLayout.right.rect.width * 3 / 4, 4);
      innerWidthSet_ = true;
    }
    innerLayout.Size(outerLayout.right.rect.width, outerLayout.right.rect.height);
    inner_.PlacePanes();
  }
  tabs_.PlacePages();
  platform::InvalidateRect(handle_);
}

LRESULT CAppWindow::OnSize(HWND hwnd, WPARAM, LPARAM) {
  StoreNormalRect(hwnd);
  LayoutChildren();
  return 0;
}

LRESULT CAppWindow::OnMove(HWND hwnd, WPARAM, LPARAM) {
  StoreNormalRect(hwnd);
  // The children are top-level windows placed by screen position, so they do not follow a moved
  // frame by themselves.
  LayoutChildren();
  return 0;
}

// Called on every move and size, and once more in OnDestroy, which writes the result to the
// settings.
void CAppWindow::StoreNormalRect(HWND hwnd) {
  // The rectangle a restored window has: a minimised one keeps the last.
  if (platform::IsIconic(hwnd)) return;
  platform::RECT rect;
  if (!platform::GetWindowRect(hwnd, &rect)) return;
  normalRect_ = rect;
  haveNormalRect_ = true;
}

void CAppWindow::DrawFrame(ITextCanvas& canvas, int32_t clientWidth, int32_t clientHeight) const {
  toolbar_.Draw(canvas, 0, 0, clientWidth, hot_);
  const int32_t top = clientHeight - kStatusBarHeight;
  status_.Draw(canvas, 0, top, clientWidth);
  // In a window narrower than the second part, the dividing line stays at the left edge instead of
  // leaving the client area.
  const int32_t split = std::max(clientWidth - kStatusSecondPart, 0);
  canvas.FillRect(split, top, split + 1, clientHeight, kBarColour);
  // The tooltip lies over everything else.
  if (hot_ >= 0) toolbar_.Model().DrawTooltip(canvas, 0, 0, pointer_.x, pointer_.y);
}

LRESULT CAppWindow::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  platform::RECT client;
  if (platform::GetClientRect(hwnd, &client)) {
    // Remembers the text being painted, so that OnTimer can tell when the status has changed
    // since.
    drawnStatus_ = status_.GetText();
    PaintToolWindow(hwnd, [&](ITextCanvas& canvas) {
      DrawFrame(canvas, client.right - client.left, client.bottom - client.top);
    });
  }
  // Done even when nothing could be drawn; an area left invalid would bring the paint message back
  // endlessly.
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CAppWindow::OnLButtonUp(HWND hwnd, WPARAM, LPARAM lParam) {
  const int32_t x = platform::GET_X_LPARAM(lParam);
  const int32_t y = platform::GET_Y_LPARAM(lParam);
  // The toolbar is painted at the client origin, so the mouse position needs no conversion.
  const int32_t button = toolbar_.Model().HitTest(x, y);
  if (button < 0) return 0;
  const CToolBarButton& pressed = toolbar_.Model().Buttons()[size_t(button)];
  // A greyed button does nothing.
  if (pressed.separator || !IsButtonEnabled(uint32_t(pressed.command))) return 0;
  // Sent as WM_COMMAND, so a button takes the same way through OnCommand as the menu item with its
  // number.
  platform::SendMessage(hwnd, platform::WM_COMMAND, WPARAM(uint32_t(pressed.command)), 0);
  return 0;
}

LRESULT CAppWindow::OnMouseMove(HWND hwnd, WPARAM, LPARAM lParam) {
  const platform::POINT at{platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)};
  int32_t hot = toolbar_.Model().HitTest(at.x, at.y);
  if (hot >= 0 && toolbar_.Model().Buttons()[size_t(hot)].separator) hot = -1;
  // The tooltip follows the pointer, so a move within one button also needs a repaint. Moves away
  // from the buttons leave the hot index at -1 and repaint nothing; leaving a button repaints once
  // and removes its tooltip.
  const bool moved = hot >= 0 && (at.x != pointer_.x || at.y != pointer_.y);
  if (hot == hot_ && !moved) return 0;
  hot_ = hot;
  pointer_ = at;
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CAppWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (target_ == nullptr) return 0;
  return target_->OnCommand(hwnd, wParam, lParam);
}

LRESULT CAppWindow::OnTimer(HWND hwnd, WPARAM wParam, LPARAM) {
  if (uint32_t(wParam) != kRefreshTimerId) return 0;
  // While the VM runs, the source view follows the execution point. While it is paused, show is
  // false, so the timer does not pull the user away from a file or line being read.
  if (target_ != nullptr) target_->UpdateView(hwnd, !GetDebuggerState().paused);
  // The source window writes the clicked line into the status bar.
  if (status_.GetText() != drawnStatus_) platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CAppWindow::OnDestroy(HWND hwnd, WPARAM, LPARAM) {
  if (timerRunning_) platform::KillTimer(hwnd, kRefreshTimerId);
  timerRunning_ = false;
  // The workspace lets go of its items while the trees still exist; the rectangle too must be read
  // before the window is gone.
  workspace_.Clear();
  StoreNormalRect(hwnd);
  if (haveNormalRect_) {
    // A store that cannot be written keeps the old placement; nobody is told.
    settings::WriteDword(kUser, kSettingsKey, "WindowX", uint32_t(normalRect_.left));
    settings::WriteDword(kUser, kSettingsKey, "WindowY", uint32_t(normalRect_.top));
    settings::WriteDword(kUser, kSettingsKey, "WindowWidth",
                         uint32_t(normalRect_.right - normalRect_.left));
    settings::WriteDword(kUser, kSettingsKey, "WindowHeight",
                         uint32_t(normalRect_.bottom - normalRect_.top));
  }
  DestroyChildren();
  menu_ = nullptr;  // destroyed with the window
  Param().menu = nullptr;
  CWindow::Destroy();
  handle_ = nullptr;
  return 0;
}

void CAppWindow::DestroyChildren() {
  // Lists the windows inside the panes before the tabs and splitters that contain them.
  CWindow* children[] = {&fileTree_, &functionTree_, &methodTree_, &stackWnd_, &bpWnd_,
                         &sourceWnd_, &tabs_,        &inner_,      &outer_};
  for (CWindow* child : children) child->Destroy();
}

// Keeps the menu item, the set of enabled commands and the toolbar's look in step. Changing one of
// them alone would let a greyed button act or a live one look dead.
void CAppWindow::EnableCommand(uint32_t command, bool enabled) {
  if (menu_ != nullptr) platform::EnableMenuItem(menu_, command, enabled ? 0 : platform::MF_GRAYED);
  if (enabled) {
    enabledButtons_.insert(command);
  } else {
    enabledButtons_.erase(command);
  }
  toolbar_.Model().EnableButton(int32_t(command), enabled);
}

void CAppWindow::SetBreakState(bool paused) {
  // Pausing is offered only to a running VM; commands 42004 to 42012, from resuming to deleting
  // all breakpoints, only to a paused one.
  EnableCommand(42003, !paused);
  for (uint32_t command = 42004; command <= 42012; ++command) EnableCommand(command, paused);
  if (IsCreated()) platform::InvalidateRect(handle_);
}

void CAppWindow::RepaintSource() {
  const HWND source = sourceWnd_.GetHandle();
  if (source == nullptr || !platform::IsWindow(source)) return;
  platform::InvalidateRect(source);
  // Forces the paint at once instead of leaving it to the message queue, so the marker is up to
  // date when this returns.
  platform::UpdateWindow(source);
}

void CAppWindow::ShowExecutionPoint(const CFuncStackInfo& stack, bool show) {
  DebuggerState& state = GetDebuggerState();
  if (show) {
    // Compared before shownFile is overwritten. Another file has other lines, so the source window
    // is laid out again before it scrolls to the line.
    const bool changed = state.shownFile != state.execFile;
    state.shownFile = state.execFile;
    state.shownLine = state.execLine;
    if (sourceWnd_.GetHandle() != nullptr) {
      if (changed) sourceWnd_.Relayout();
      sourceWnd_.EnsureLineVisible(state.shownLine);
      RepaintSource();
    }
    workspace_.SelectFileItem(state.shownFile);
  }
  // The call stack is renewed even when show is false; only the displayed file and line are then
  // left alone.
  stackWnd_.SetStack(stack);
  RepaintSource();
}

void CAppWindow::DeleteSelectedBreakPoint() {
  const int32_t selected = bpWnd_.GetSelected();
  if (selected < 0 || selected >= bpWnd_.GetCount()) return;
  bpWnd_.DeleteSelected();
  RepaintSource();
}

// Works on the file being shown, which need not be the one executing. A row for which the debug
// file gives no code address gets no breakpoint.
void CAppWindow::ToggleBreakPointAtCursor() {
  const int32_t row = sourceWnd_.ClickedRow();
  if (row < 0 || debugFile_ == nullptr) return;
  const int32_t file = GetDebuggerState().shownFile;
  uint32_t address = 0;
  if (!debugFile_->GetCodeAddress(file, row, &address)) return;
  bpWnd_.ToggleBreakPoint(file, row, address);
  RepaintSource();
}

void CAppWindow::RunToCursor() {
  const int32_t row = sourceWnd_.ClickedRow();
  if (row >= 0 && debugFile_ != nullptr) {
    const int32_t file = GetDebuggerState().shownFile;
    uint32_t address = 0;
    // ToggleBreakPoint would remove a breakpoint that is already there, so it is called only when
    // the row has none. The VM is resumed in either case, even with no row clicked, and a
    // breakpoint set here stays in the list.
    if (debugFile_->GetCodeAddress(file, row, &address) && !bpWnd_.HasBreakPoint(file, row))
      bpWnd_.ToggleBreakPoint(file, row, address);
  }
  OnCommand(handle_, WPARAM(CApp::kResumeCommand), 0);
}

void CAppWindow::CheckFontItem(int32_t size) {
  MenuCheckFontSize(menu_, kFontLargeCommand, size);
}

void CAppWindow::SetFontSize(int32_t size) {
  fontSize_ = size;
  sourceWnd_.SetFontSize(size);
  bpWnd_.SetFontSize(size);
  sourceWnd_.Relayout();
  const HWND list = bpWnd_.GetHandle();
  if (list != nullptr) {
    platform::RECT client{};
    platform::GetClientRect(list, &client);
    // The list's own size has not changed, so it is sent a size message by hand to work out its
    // rows again for the new font. The rectangle starts zeroed in case it cannot be read.
    platform::SendMessage(list, platform::WM_SIZE, 0,
                          platform::MAKELPARAM(client.right - client.left, client.bottom - client.top));
    platform::InvalidateRect(list);
  }
  settings::WriteDword(kUser, kSettingsKey, "FontSize", uint32_t(size));
  CheckFontItem(size);
  RepaintSource();
  if (IsCreated()) platform::InvalidateRect(handle_);
}

bool CAppWindow::OnWindowCommand(uint32_t command) {
  switch (command) {
    case kCloseCommand:
      // OnDestroy does the rest of the closing and clears handle_, so a repeated close command
      // finds no window.
      if (IsCreated()) platform::DestroyWindow(handle_);
      return true;
    case kToggleBreakPointCommand:
      ToggleBreakPointAtCursor();
      return true;
    case CApp::kDeleteAllCommand:
      // The application has already emptied the list; what remains for the window is to remove the
      // markers from the source.
      RepaintSource();
      return true;
    case kRunToCursorCommand:
      RunToCursor();
      return true;
    case CApp::kDeleteCommand:
      DeleteSelectedBreakPoint();
      return true;
    case kFontLargeCommand:
      SetFontSize(20);
      return true;
    case kFontMediumCommand:
      SetFontSize(16);
      return true;
    case kFontSmallCommand:
      SetFontSize(12);
      return true;
    case CWorkSpace::kToggleShownCommand:
      workspace_.ToggleFileShown();
      return true;
    default:
      return false;
  }
}

// ---- the workspace's trees ----

CWorkSpaceTreeView* CAppWindow::TreeOf(HWND tree) {
  for (CWorkSpaceTreeView* view : {&fileTree_, &functionTree_, &methodTree_}) {
    // The null test keeps a null handle from matching a tree whose window does not exist.
    if (tree != nullptr && view->GetHandle() == tree) return view;
  }
  return nullptr;
}

bool CAppWindow::OnTreeCommand(HWND, WPARAM, LPARAM) {
  return true;
}

bool CAppWindow::OnTreeActivate(HWND tree, WPARAM, LPARAM) {
  CWorkSpaceTreeView* view = TreeOf(tree);
  return view != nullptr && workspace_.Activate(view->GetSelected());
}

bool CAppWindow::OnTreeDestroy(HWND, WPARAM, LPARAM) {
  return true;
}

LRESULT CAppWindow::OnTreeContextMenu(HWND tree, WPARAM, LPARAM lParam) {
  CWorkSpaceTreeView* view = TreeOf(tree);
  if (view == nullptr) return 0;
  platform::POINT at{platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)};
  platform::POINT client = at;
  // The message gives screen coordinates. The popup needs them as they are, the search for the
  // item under the pointer needs them relative to the tree.
  platform::ScreenToClient(tree, &client);
  const TreeItem item = view->ItemAt(client.y);
  if (item == 0) return 0;
  // The item under the pointer becomes the selected one before its menu opens, so the highlight
  // shows what the menu belongs to.
  view->Select(item);
  const auto items = workspace_.ContextMenu(item);
  if (items.empty()) return 0;
  // One popup is kept at a time: the previous is freed when the next is made, and the last by the
  // destructor.
  if (treePopup_ != nullptr) platform::DestroyMenu(treePopup_);
  treePopup_ = MakePopupMenu(items);
  // The choice reaches the main window as its WM_COMMAND.
  platform::TrackPopupMenu(treePopup_, at.x, at.y, handle_);
  return 0;
}

LRESULT CAppWindow::OnTreeNotify(HWND tree, WPARAM wParam, LPARAM lParam) {
  // The selected item travels in lParam. Notices from a window that is not one of the three trees
  // are ignored.
  if (wParam == CWorkSpaceTreeView::kSelectionChanged && TreeOf(tree) != nullptr)
    workspace_.SelectionChanged(TreeItem(lParam));
  return 0;
}

// This and the two methods below are what the workspace calls on its source window; they pass the
// request on, so the workspace needs no knowledge of the real one.
void CAppWindow::Relayout() {
  sourceWnd_.Relayout();
}

void CAppWindow::EnsureLineVisible(int32_t line) {
  sourceWnd_.EnsureLineVisible(line);
}

void CAppWindow::Repaint() {
  RepaintSource();
}

}  // namespace xvanalysis
