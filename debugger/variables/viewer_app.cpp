// The variable viewer plug-in: its frame window, menu, toolbar, timers, settings and the way to one
// variable.
#include "debugger/variables/viewer_app.h"

#include <algorithm>
#include <string>

#include "foundation/win32_window.h"
#include "debugger/app/source_wnd.h"
#include "debugger/framework/menu_items.h"
#include "debugger/framework/tool_canvas.h"
#include "debugger/variables/search_dialog_wnd.h"
#include "debugger/variables/variable_locator.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "platform/menu.h"
#include "platform/notice.h"
#include "platform/settings_store.h"
#include "platform/window.h"
#include "vm/vm_debug.h"

namespace xvvariable {

namespace {

namespace settings = platform::settings;
using xvanalysis::MenuAppend;
using xvanalysis::MenuItem;
using xvanalysis::MenuPopup;
constexpr settings::Root kUser = settings::Root::CurrentUser;

// Holds the reference the viewer has from its construction; ReleaseApp gives it up. Null means
// there is no viewer, which OpenVariable and ShowVariable check.
CApp* g_app = nullptr;

// Menu 301.
platform::HMENU MakeMenu() {
  using C = CApp;
  // An appended popup belongs to its parent menu, so destroying the bar frees the whole tree, as
  // OpenViewer does when the window cannot be made.
  platform::HMENU bar = platform::CreateMenu();
  platform::HMENU file = platform::CreatePopupMenu();
  MenuAppend(file, MenuItem(C::kCloseCommand, "閉じる(&C)"));
  platform::HMENU edit = platform::CreatePopupMenu();
  MenuAppend(edit, MenuItem(C::kSearchCommand, "検索(&F)..."));
  platform::HMENU view = platform::CreatePopupMenu();
  platform::HMENU font = platform::CreatePopupMenu();
  MenuAppend(font, MenuItem(C::kFontLargeCommand, "大(&B)", platform::MFT_RADIOCHECK));
  MenuAppend(font, MenuItem(C::kFontMediumCommand, "中(&N)", platform::MFT_RADIOCHECK));
  MenuAppend(font, MenuItem(C::kFontSmallCommand, "小(&S)", platform::MFT_RADIOCHECK));
  MenuAppend(view, MenuPopup("ﾌｫﾝﾄｻｲｽﾞ(&F)", font));
  platform::HMENU other = platform::CreatePopupMenu();
  MenuAppend(other, MenuItem(C::kResumeCommand, "VMの再開(&R)"));
  MenuAppend(other, MenuItem(C::kPauseCommand, "VMの一時停止(&P)"));
  MenuAppend(other, MenuItem(C::kTypeNamesCommand, "型名の表示on/off(&T)"));
  platform::MenuItemInfo separator;
  separator.mask = platform::MIIM_FTYPE;
  separator.type = platform::MFT_SEPARATOR;
  MenuAppend(other, separator);
  MenuAppend(other, MenuItem(C::kPageCheckCommand, "ページリークの調査(&L)"));
  MenuAppend(bar, MenuPopup("ﾌｧｲﾙ(&F)", file));
  MenuAppend(bar, MenuPopup("編集(&E)", edit));
  MenuAppend(bar, MenuPopup("表示(&V)", view));
  MenuAppend(bar, MenuPopup("その他(&T)", other));
  return bar;
}

// A stored placement value: a signed 32-bit number (CW_USEDEFAULT when missing).
int32_t StoredInt(const char* name, int32_t fallback) {
  const auto stored = settings::ReadDword(kUser, CApp::kPlacementKey, name);
  // OnDestroy stores coordinates as unsigned numbers, and this cast restores the sign: -8 is
  // stored as 4294967288 and comes back as -8.
  return stored ? int32_t(*stored) : fallback;
}

// A stored client size, kept to what a screen can hold (FitClientArea fits it onto the screen).
int32_t StoredSize(const char* name, int32_t fallback) {
  const auto stored = settings::ReadDword(kUser, CApp::kPlacementKey, name);
  if (!stored) return fallback;
  // Clamped while still unsigned: a stored -1 reads as 4294967295 and becomes 16384, and 0 becomes
  // 1, so the result is positive.
  return int32_t(std::clamp<uint32_t>(*stored, 1, 16384));
}

// Takes a rectangle in the owner's client coordinates and converts its corner to the screen, since
// the panes are windows of their own. Negative sizes, which OnSize computes for a very low frame,
// become 0.
void PlaceAt(HWND owner, HWND window, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (owner == nullptr || window == nullptr) return;
  platform::POINT origin{x, y};
  platform::ClientToScreen(owner, &origin);
  platform::SetWindowPos(window, nullptr, origin.x, origin.y, std::max(w, 0), std::max(h, 0), 0);
}

}  // namespace

CApp::CApp() {
  globals_.showTypeNames = true;
}

// The frame goes before its class, because Windows refuses to unregister a class that still has a
// window. The children may already be gone through OnDestroy; DestroyChildren checks each handle.
CApp::~CApp() {
  if (handle_ != nullptr) {
    if (timerRunning_) platform::KillTimer(handle_, kStatusTimerId);
    platform::DestroyWindow(handle_);
  }
  DestroyChildren();
  if (classRegistered) win32only::UnregisterWindowClass(className);
}

bool CApp::Initialize() {
  auto* ini = mainsystem::QueryMain<ITarnIni>(IID_ITarnIni);
  if (ini == nullptr) return false;
  const char* code = ini->GetCodeName();
  // A code name of "game.plb" gives "game.DebugV"; without a code name the result is
  // "code.DebugV".
  groupFileName_ = common::RemoveExtension(code != nullptr ? code : "code.plb") + ".DebugV";
  return document_.Initialize();
}

const char* CApp::GetMenuName(int32_t) {
  return ENGINE_TEXT_932("変数(&V)").c_str();
}

bool CApp::OpenViewer() {
  // An open viewer is only brought to the front: the document is not opened again and no window is
  // rebuilt.
  if (handle_ != nullptr && platform::IsWindow(handle_)) {
    platform::SetForegroundWindow(handle_);
    return true;
  }
  // Every window asks the document, which needs the VM's debug views (Initialize failed or was
  // never called: nothing to show).
  if (document_.VMDebug() == nullptr) return false;
  if (!document_.Open(groupFileName_)) return false;
  // The window's fields, menu included, are filled in before Create, which is handed nothing but
  // the instance.
  windowName = ENGINE_TEXT_932("変数デバッガ");
  windowNameCodePage = platform::CodePage::ShiftJis;
  className = "XvVariableClass";
  parent = nullptr;
  style = platform::WS_OVERLAPPEDWINDOW | platform::WS_CLIPCHILDREN;
  x = StoredInt("WindowX", platform::CW_USEDEFAULT);
  y = StoredInt("WindowY", platform::CW_USEDEFAULT);
  clientRect = common::CRect{0, 0, StoredSize("WindowWidth", kDefaultWidth),
                             StoredSize("WindowHeight", kDefaultHeight)};
  width = clientRect.width;
  height = clientRect.height;
  menu = MakeMenu();
  if (!Create(instance)) {
    platform::DestroyMenu(menu);
    menu = nullptr;
    DestroyChildren();
    return false;
  }
  // Fitted while the frame is still hidden, so a placement saved on another screen layout does not
  // show first and then jump.
  FitClientArea();
  platform::ShowWindow(handle_, platform::SW_SHOW);
  platform::UpdateWindow(handle_);
  platform::SetForegroundWindow(handle_);
  return true;
}

// Destroying the frame saves the placement through OnDestroy; only afterwards can its class be
// unregistered. classRegistered stays set when that fails, so the destructor tries again.
void CApp::Close() {
  if (handle_ != nullptr && platform::IsWindow(handle_)) platform::DestroyWindow(handle_);
  if (classRegistered && win32only::UnregisterWindowClass(className)) classRegistered = false;
}

// Builds the windows from the outside in, as each needs its parent's handle: the split in the
// frame, the tabs in the split, the lists in the tabs. Returning -1 makes Windows abandon the
// frame, and OpenViewer then clears up the children made so far.
LRESULT CApp::OnCreate(HWND hwnd, WPARAM, LPARAM) {
  handle_ = hwnd;
  if (!toolbar_.Create(hwnd, instance)) return -1;
  // The toolbar starts with all its buttons enabled, so resume is switched off here: the viewer
  // starts out taking the VM as running. OnCommand then swaps the two, keeping one of them
  // enabled.
  toolbar_.EnableButton(kResumeCommand, false);
  toolbar_.EnableButton(kPauseCommand, true);
  toolbar_.EnableButton(kTypeNamesCommand, true);
  if (!split_.Create(hwnd, instance)) return -1;
  if (!tabs_.Create(split_.GetHWND(), instance)) return -1;
  CVarWnd* lists[] = {&root_, &globals_, &current_, &stack_};
  for (CVarWnd* list : lists) {
    // Document and page view are linked before Create, so they are in place for messages that
    // arrive while the window is being made.
    list->document = &document_;
    list->pageView = &page_;
    if (!list->Create(tabs_.GetHWND(), instance)) return -1;
  }
  page_.document = &document_;
  page_.pageView = &page_;
  page_.statusBar = &status_;
  if (!page_.Create(split_.GetHWND(), instance)) return -1;
  tabs_.AddTab(&root_, CRootVarWnd::Caption());
  tabs_.AddTab(&globals_, CGlobalVarWnd::Caption());
  tabs_.AddTab(&current_, CCurrentFuncVarWnd::Caption());
  tabs_.AddTab(&stack_, CFuncStackVarWnd::Caption());
  status_.statusWindow.SetText("");
  split_.SetPanes(tabs_.GetHWND(), page_.GetHWND());
  if (!incSearch_.Create(tabs_, instance, &document_)) return -1;
  if (!checkBoxBar_.Create(instance, hwnd, &document_)) return -1;
  CheckFontItem(kDefaultFontSize);
  // This also writes the accepted size back, so a missing or unusable stored value is replaced by
  // 16.
  SetFontSize(StoredFontSize());
  // SetTimer returns 0 on failure; the flag keeps OnDestroy from killing a timer that never
  // started.
  timerRunning_ = platform::SetTimer(hwnd, kStatusTimerId, kStatusTimerMs) != 0;
  return 0;
}

int32_t CApp::StoredFontSize() {
  const auto stored = settings::ReadDword(kUser, kFontKey, "FontSize");
  if (!stored) return kDefaultFontSize;
  // Edited by hand, the value may be 0, negative or absurd: the row height must stay positive.
  const int32_t size = int32_t(*stored);
  // A size out of range is replaced, not clamped: 72 is kept, 73 gives 16.
  return size >= 1 && size <= kMaximumFontSize ? size : kDefaultFontSize;
}

void CApp::CheckFontItem(int32_t size) {
  xvanalysis::MenuCheckFontSize(menu, kFontLargeCommand, size);
}

// Takes the size as given and stores it; the range check is in StoredFontSize, so a new caller
// must pass 1 to 72 itself.
void CApp::SetFontSize(int32_t size) {
  fontSize_ = size;
  CTextChildWnd* views[] = {&root_, &globals_, &current_, &stack_, &page_};
  for (CTextChildWnd* view : views) view->SetFontSize(size);
  settings::WriteDword(kUser, kFontKey, "FontSize", uint32_t(size));
  CheckFontItem(size);
}

void CApp::DrawFrame(ITextCanvas& canvas, int32_t clientWidth, int32_t clientHeight) const {
  toolbar_.Draw(canvas, clientWidth, hot_);
  // In a client area 768 pixels high the status band starts at 748 and its text at 750.
  const int32_t top = clientHeight - kStatusBarHeight;
  canvas.FillRect(0, top, clientWidth, clientHeight, xvanalysis::kButtonFace);
  status_.statusWindow.Draw(canvas, 4, top + 2);
  // The tooltip lies over everything else.
  if (hot_ >= 0) toolbar_.Model().DrawTooltip(canvas, 0, 0, pointerX_, pointerY_);
}

LRESULT CApp::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  platform::RECT client;
  if (platform::GetClientRect(hwnd, &client)) {
    xvanalysis::PaintToolWindow(hwnd, [&](ITextCanvas& canvas) {
      DrawFrame(canvas, client.right, client.bottom);
    });
  }
  // Runs even when GetClientRect failed: an area left invalid would bring WM_PAINT again and
  // again.
  platform::ValidateRect(hwnd);
  return 0;
}

LRESULT CApp::OnSize(HWND hwnd, WPARAM, LPARAM lParam) {
  const int32_t w = platform::LOWORD(uint64_t(lParam));
  const int32_t h = platform::HIWORD(uint64_t(lParam));
  // Two bands of height t, the toolbar and the group bar, lie above the split, and the status bar
  // below it. With h = 700 and t = 30 the split starts at 60 and is 620 high.
  const int32_t t = BandHeight();
  const int32_t s = kStatusBarHeight;
  PlaceAt(hwnd, checkBoxBar_.GetHWND(), 0, t, w, t);
  PlaceAt(hwnd, split_.GetHWND(), 0, 2 * t, w, h - 2 * t - s);
  platform::InvalidateRect(hwnd);
  return 0;
}

LRESULT CApp::OnCommand(HWND hwnd, WPARAM wParam, LPARAM) {
  // Only the low word is the command; the high word can carry a notification code.
  const uint32_t command = platform::LOWORD(uint64_t(wParam));
  IVMDebug* vm = document_.VMDebug();
  switch (command) {
    case kCloseCommand:
      platform::DestroyWindow(hwnd);
      break;
    case kGroupsChangedCommand:
      tabs_.SelectTabByWindow(globals_.GetHWND());
      globals_.Refresh();
      break;
    case kSearchCommand: {
      // The search is given the globals list, so that tab is brought up first. The dialog object
      // lives only for this block.
      tabs_.SelectTabByWindow(globals_.GetHWND());
      CSearchDlg dialog(&document_, &globals_);
      RunSearchDialog(hwnd, instance, dialog);
      break;
    }
    case kFontLargeCommand:
    case kFontMediumCommand:
    case kFontSmallCommand:
      SetFontSize(command == kFontLargeCommand ? 20 : command == kFontMediumCommand ? 16 : 12);
      platform::InvalidateRect(hwnd);
      break;
    case kResumeCommand:
      // Without the VM's debug views nothing is sent, and the buttons keep their state.
      if (vm != nullptr) {
        vm->Continue();
        toolbar_.EnableButton(kResumeCommand, false);
        toolbar_.EnableButton(kPauseCommand, true);
      }
      break;
    case kPauseCommand:
      if (vm != nullptr) {
        vm->Break();
        toolbar_.EnableButton(kResumeCommand, true);
        toolbar_.EnableButton(kPauseCommand, false);
      }
      break;
    case kTypeNamesCommand:
      tabs_.SelectTabByWindow(globals_.GetHWND());
      globals_.showTypeNames = !globals_.showTypeNames;
      globals_.Refresh();
      break;
    case kPageCheckCommand: {
      std::string report;
      const bool clean = document_.CheckPageReferences(report);
      platform::NoticeRequest notice;
      notice.caption_utf8 = "XvVariable";
      // The report is converted to UTF-8 because the notice takes its text in that encoding; the
      // fixed message is passed as it stands.
      notice.text_utf8 = clean ? std::string("エラーは見つかりませんでした") : common::TextToUtf8(report);
      notice.buttons = {platform::NoticeButton::Ok};
      platform::ShowNotice(notice);
      break;
    }
    default:
      break;
  }
  return 0;
}

LRESULT CApp::OnLButtonUp(HWND, WPARAM, LPARAM lParam) {
  // The words are signed: 0xFFFF must read as -1, not 65535, for a point left of or above the
  // client area. The bar starts at the client origin, so the point needs no shift, and an accepted
  // click comes back through OnCommand.
  const int32_t px = int16_t(platform::LOWORD(uint64_t(lParam)));
  const int32_t py = int16_t(platform::HIWORD(uint64_t(lParam)));
  toolbar_.Click(px, py);
  return 0;
}

LRESULT CApp::OnMouseMove(HWND hwnd, WPARAM, LPARAM lParam) {
  const int32_t px = int16_t(platform::LOWORD(uint64_t(lParam)));
  const int32_t py = int16_t(platform::HIWORD(uint64_t(lParam)));
  int32_t hot = toolbar_.Model().HitTest(px, py);
  if (hot >= 0 && toolbar_.Model().Buttons()[size_t(hot)].separator) hot = -1;
  // The tooltip is drawn at the pointer, so a move within one button repaints too. Moves that stay
  // off the buttons return early and cost no repaint.
  const bool moved = hot >= 0 && (px != pointerX_ || py != pointerY_);
  if (hot == hot_ && !moved) return 0;
  hot_ = hot;
  pointerX_ = px;
  pointerY_ = py;
  platform::InvalidateRect(hwnd);
  return 0;
}

void CApp::UpdateStatus() {
  status_.memoryUsed = document_.GetTotalPageMemory();
  std::string function;
  if (!document_.GetCurrentFunctionName(function)) function.clear();
  status_.currentFunction = function;
  status_.object = page_.GetTitlePath();
  status_.Update();
  page_.Refresh();
}

LRESULT CApp::OnTimer(HWND, WPARAM wParam, LPARAM) {
  if (uint32_t(wParam) == kStatusTimerId) UpdateStatus();
  return 0;
}

LRESULT CApp::OnDestroy(HWND hwnd, WPARAM, LPARAM) {
  if (timerRunning_) platform::KillTimer(hwnd, kStatusTimerId);
  timerRunning_ = false;
  // Windows reports a minimised window at an off-screen position, so saving then would overwrite
  // the real placement.
  if (!platform::IsIconic(hwnd)) {
    platform::RECT outer, client;
    if (platform::GetWindowRect(hwnd, &outer) && platform::GetClientRect(hwnd, &client)) {
      settings::WriteDword(kUser, kPlacementKey, "WindowX", uint32_t(outer.left));
      settings::WriteDword(kUser, kPlacementKey, "WindowY", uint32_t(outer.top));
      // The position comes from the outer window but the size from the client area, matching how
      // OpenViewer uses them. Storing the outer size would make the frame grow by its borders at
      // each reopening.
      settings::WriteDword(kUser, kPlacementKey, "WindowWidth", uint32_t(client.right - client.left));
      settings::WriteDword(kUser, kPlacementKey, "WindowHeight",
                           uint32_t(client.bottom - client.top));
    }
  }
  DestroyChildren();
  handle_ = nullptr;
  menu = nullptr;  // destroyed with the window
  return 0;
}

void CApp::DestroyChildren() {
  // The exact reverse of the order in OnCreate, so a window goes before its parent. The IsWindow
  // check lets this run again after OnDestroy or on a half-built viewer.
  CWindow* children[] = {&checkBoxBar_, &incSearch_, &page_, &stack_, &current_,
                         &globals_,     &root_,      &tabs_, &split_};
  for (CWindow* child : children) {
    const HWND window = child->GetHWND();
    if (window != nullptr && platform::IsWindow(window)) platform::DestroyWindow(window);
    // The children's classes go with them, so a later viewer object can register them again.
    if (child->classRegistered && win32only::UnregisterWindowClass(child->className))
      child->classRegistered = false;
  }
}

void CApp::ShowVariable(int32_t page, int32_t slot) {
  const VariableLocation at = LocateVariable(document_, page, slot);
  CVarWnd* list = &stack_;
  switch (at.target) {
    case LocateTarget::kPageList: list = &root_; break;
    case LocateTarget::kGlobals: list = &globals_; break;
    case LocateTarget::kCurrentFunction: list = &current_; break;
    case LocateTarget::kFunctionStack:
    case LocateTarget::kFrameObject: list = &stack_; break;
  }
  // The order matters: the list row decides which page the page view shows, a frame object then
  // replaces it, and only after that does viewRow apply. For {kFrameObject, 2, 5} the stack tab
  // opens at row 2, shows that call's object page and goes to its row 5.
  tabs_.SelectTabByWindow(list->GetHWND());
  list->JumpToRow(at.tabRow);
  if (at.target == LocateTarget::kFrameObject) stack_.ShowFrameObject(at.tabRow);
  page_.JumpToRow(at.viewRow);
}

bool CreateApp(HINSTANCE instance) {
  // Released first, so two viewers never exist side by side and the source windows' opener is set
  // anew for this one.
  ReleaseApp();
  g_app = new CApp();
  g_app->instance = instance;
  xvanalysis::CSourceWnd::SetDefaultVariableOpener(&OpenVariable, nullptr);
  return true;
}

void ReleaseApp() {
  if (g_app == nullptr) return;
  xvanalysis::CSourceWnd::SetDefaultVariableOpener(nullptr, nullptr);
  CApp* app = g_app;
  // Cleared before Release, so a call arriving while the viewer is torn down finds no viewer
  // instead of a dying one.
  g_app = nullptr;
  app->Release();
}

CApp* GetApp() {
  return g_app;
}

bool OpenVariable(void*, int32_t page, int32_t slot) {
  // False tells the caller that nothing was shown: there is no viewer, or it could not be opened.
  if (g_app == nullptr || !g_app->OpenViewer()) return false;
  g_app->ShowVariable(page, slot);
  return true;
}

// Unlike OpenVariable this does not open the viewer; it works on the windows as they are.
void ShowVariable(int32_t page, int32_t slot) {
  if (g_app != nullptr) g_app->ShowVariable(page, slot);
}

}  // namespace xvvariable
