// The variable viewer's window base: class registration, the dispatch and FitClientArea.
#include "debugger/variables/viewer_window.h"

#include <algorithm>
#include <map>

#include "foundation/win32_window.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace xvvariable {

namespace {

// Connects platform windows to C++ objects. Create registers a window class and passes the object
// along as the creation parameter; WindowProc files it under the window's handle at WM_NCCREATE
// and from then on looks it up for each message. Dispatch hands the message to the matching
// handler, and handlers that are not overridden mostly fall through to the system's default
// processing. WM_DESTROY ends the link before the object's own OnDestroy runs, so handle_ is
// already null there and handlers have to work with the hwnd they are given.
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_INITMENU = 0x0116;
constexpr uint32_t WM_DROPFILES = 0x0233;

// The window's object, as its user data: entered at WM_NCCREATE, left when the window goes.
std::map<HWND, CWindow*>& UserData() {
  // Built on first use and shared by all viewer windows. It has no lock, so windows must be made,
  // used and destroyed on one thread.
  static std::map<HWND, CWindow*> map;
  return map;
}

}  // namespace

CWindow::CWindow() : windowClass(std::make_unique<CWindowClass>()) {
  // All window classes share this one static procedure; the map, not the class, tells which object
  // a message belongs to.
  windowClass->windowProc = &CWindow::WindowProc;
}

CWindow::~CWindow() {
  // The window and its class stay (the derived window's close ends them); only the link from
  // the window to this object goes.
  auto& map = UserData();
  // Searches by object rather than by handle_, which may be null or name only the latest window.
  // erase returns the next entry, so the loop goes on with a valid iterator. Later messages to
  // such a window get default processing instead of reaching a dead object.
  for (auto it = map.begin(); it != map.end();) {
    it = it->second == this ? map.erase(it) : std::next(it);
  }
}

bool CWindow::Create(HINSTANCE newInstance) {
  // A second Create first gives up the class of the first. The system refuses that while a window
  // of the class exists, and the flag then stays set.
  if (classRegistered) {
    if (win32only::UnregisterWindowClass(registeredName_)) classRegistered = false;
  }
  instance = newInstance;
  windowClass->instance = newInstance;
  windowClass->className = className.c_str();
  // The registration's result is not looked at: a name already registered fails the window.
  if (win32only::RegisterWindowClass(className)) {
    // Kept apart from className, which a caller may change before the next Create; unregistering
    // needs the name that was really registered.
    registeredName_ = className;
    classRegistered = true;
  }
  if (!classRegistered) return false;

  platform::WindowCreateParams params;
  params.title = windowName;
  params.titleCodePage = windowNameCodePage;
  params.style = style;
  params.exStyle = exStyle;
  params.x = x;
  params.y = y;
  params.width = width;
  params.height = height;
  params.proc = windowClass->windowProc;
  // Comes back to WindowProc in the CREATESTRUCT of WM_NCCREATE and is the only way it learns of
  // the object.
  params.createParam = this;
  const HWND hwnd = platform::CreateWindowEx(params);
  if (hwnd == nullptr) return false;
  // Set only now, although WM_CREATE and other messages have already been handled inside
  // CreateWindowEx. Handlers that run during creation see a null handle_.
  handle_ = hwnd;
  if (menu != nullptr) platform::SetMenu(hwnd, menu);
  return true;
}

void CWindow::FitClientArea() {
  if (handle_ == nullptr) return;
  const int32_t screenWidth = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const int32_t screenHeight = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  // The frame can change with the size, for instance when a menu bar wraps onto a second row, so
  // the result is measured and corrected up to three times. The limit also ends the loop when the
  // screen is too small for the wanted client area.
  for (int attempt = 0; attempt < 3; ++attempt) {
    platform::RECT window, client;
    if (!platform::GetWindowRect(handle_, &window) || !platform::GetClientRect(handle_, &client))
      return;
    // Outer size is the wanted client size plus the present frame: for a client width of 600, a
    // window of 416 with a client of 400 has a frame of 16 and becomes 616. The sum is 64-bit, so
    // a huge stored size cannot overflow it.
    int64_t outerWidth = int64_t(clientRect.width) + (window.right - window.left) -
                         (client.right - client.left);
    int64_t outerHeight = int64_t(clientRect.height) + (window.bottom - window.top) -
                          (client.bottom - client.top);
    // A placement from the settings may be larger than the screen or lie off it: the window is
    // kept on the screen, no larger than it.
    if (screenWidth > 0) outerWidth = std::min<int64_t>(outerWidth, screenWidth);
    if (screenHeight > 0) outerHeight = std::min<int64_t>(outerHeight, screenHeight);
    // A negative or zero size from the settings still leaves a window of at least one pixel.
    outerWidth = std::max<int64_t>(outerWidth, 1);
    outerHeight = std::max<int64_t>(outerHeight, 1);
    int64_t left = std::max(window.left, 0);
    int64_t top = std::max(window.top, 0);
    // On a screen 1920 wide a window of 616 at 1500 moves to 1304. The width was limited to the
    // screen before, so the difference cannot be negative and push the window off to the left.
    if (screenWidth > 0) left = std::min<int64_t>(left, screenWidth - outerWidth);
    if (screenHeight > 0) top = std::min<int64_t>(top, screenHeight - outerHeight);
    // SWP_SHOWWINDOW makes the window visible as well, so fitting a hidden window shows it.
    platform::SetWindowPos(handle_, platform::HWND_NOTOPMOST, int32_t(left), int32_t(top),
                           int32_t(outerWidth), int32_t(outerHeight), platform::SWP_SHOWWINDOW);
    if (!platform::GetClientRect(handle_, &client)) return;
    if (client.right - client.left == clientRect.width &&
        client.bottom - client.top == clientRect.height)
      return;
  }
}

LRESULT CWindow::WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto& map = UserData();
  // The first point at which the object is known. The default processing still has to run, since
  // its result decides whether the creation continues.
  if (message == platform::WM_NCCREATE) {
    const auto* create = reinterpret_cast<const platform::CREATESTRUCT*>(lParam);
    if (create != nullptr && create->createParam != nullptr)
      map[hwnd] = static_cast<CWindow*>(create->createParam);
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
  }
  const auto it = map.find(hwnd);
  // Reached by messages that come before WM_NCCREATE, by those after WM_DESTROY, and by windows
  // whose object is gone.
  if (it == map.end()) return platform::DefWindowProc(hwnd, message, wParam, lParam);
  // Copied out of the map because the erase below invalidates the iterator.
  CWindow* object = it->second;
  if (message == platform::WM_DESTROY) {
    map.erase(it);
    // The object may have made another window since; its handle_ must then survive the end of the
    // old one.
    if (object->handle_ == hwnd) object->handle_ = nullptr;
  }
  return object->Dispatch(hwnd, message, wParam, lParam);
}

LRESULT CWindow::Dispatch(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  // Cases qualified with xvvariable use the constants at the top of this file; the others come
  // from the platform's header. A message without a case here reaches its handler only through
  // OnUserMessage or Default.
  switch (message) {
    case WM_CREATE: return OnCreate(hwnd, wParam, lParam);
    case WM_PAINT: return OnPaint(hwnd, wParam, lParam);
    case xvvariable::WM_INITMENU: return OnInitMenu(hwnd, wParam, lParam);
    case WM_ACTIVATE: return OnActivate(hwnd, wParam, lParam);
    case xvvariable::WM_NCHITTEST: return OnNcHitTest(hwnd, wParam, lParam);
    case WM_GETMINMAXINFO: return OnGetMinMaxInfo(hwnd, wParam, lParam);
    case WM_SYSCOMMAND: return OnSysCommand(hwnd, wParam, lParam);
    case WM_KEYDOWN: return OnKeyDown(hwnd, wParam, lParam);
    case WM_KEYUP: return OnKeyUp(hwnd, wParam, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, wParam, lParam);
    case WM_LBUTTONUP: return OnLButtonUp(hwnd, wParam, lParam);
    case WM_RBUTTONDOWN: return OnRButtonDown(hwnd, wParam, lParam);
    case WM_RBUTTONUP: return OnRButtonUp(hwnd, wParam, lParam);
    case xvvariable::WM_MOVE: return OnMove(hwnd, wParam, lParam);
    case WM_MOUSEMOVE: return OnMouseMove(hwnd, wParam, lParam);
    case xvvariable::WM_NCMOUSEMOVE: return OnNcMouseMove(hwnd, wParam, lParam);
    case WM_MOUSEWHEEL: return OnMouseWheel(hwnd, wParam, lParam);
    case xvvariable::WM_VSCROLL: return OnVScroll(hwnd, wParam, lParam);
    case xvvariable::WM_HSCROLL: return OnHScroll(hwnd, wParam, lParam);
    case WM_LBUTTONDBLCLK: return OnLButtonDblClk(hwnd, wParam, lParam);
    case WM_NOTIFY: return OnNotify(hwnd, wParam, lParam);
    case WM_KILLFOCUS: return OnKillFocus(hwnd, wParam, lParam);
    case WM_SIZE: return OnSize(hwnd, wParam, lParam);
    case WM_COMMAND: return OnCommand(hwnd, wParam, lParam);
    case xvvariable::WM_DISPLAYCHANGE: return OnDisplayChange(hwnd, wParam, lParam);
    case WM_TIMER: return OnTimer(hwnd, wParam, lParam);
    case WM_CLOSE: return OnClose(hwnd, wParam, lParam);
    case WM_DESTROY: return OnDestroy(hwnd, wParam, lParam);
    case xvvariable::WM_DROPFILES: return OnDropFiles(hwnd, wParam, lParam);
    case xvvariable::WM_CONTEXTMENU: return OnContextMenu(hwnd, wParam, lParam);
    case xvvariable::WM_DRAWITEM: return OnDrawItem(hwnd, wParam, lParam);
    default: break;
  }
  // 0x0400 is WM_USER, where the numbers for an application's own messages begin; derived windows
  // pick theirs up in OnUserMessage.
  if (message >= 0x0400 && message <= 0x7FFE) return OnUserMessage(hwnd, message, wParam, lParam);
  return Default(hwnd, message, wParam, lParam);
}

LRESULT CWindow::Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CWindow::OnCreate(HWND, WPARAM, LPARAM) { return 0; }
// Draws nothing but still validates: as long as an area is invalid the system keeps sending
// WM_PAINT.
LRESULT CWindow::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  platform::ValidateRect(hwnd);
  return 0;
}
// Handlers do not receive the message number, so each default body has to name its own. The number
// must match the case in Dispatch that calls the handler, or the system would process a different
// message.
#define XV_DEFAULT(Name, Message)                              \
  LRESULT CWindow::Name(HWND hwnd, WPARAM wParam, LPARAM lParam) { \
    return Default(hwnd, Message, wParam, lParam);             \
  }
XV_DEFAULT(OnInitMenu, WM_INITMENU)
XV_DEFAULT(OnActivate, platform::WM_ACTIVATE)
XV_DEFAULT(OnNcHitTest, WM_NCHITTEST)
XV_DEFAULT(OnGetMinMaxInfo, platform::WM_GETMINMAXINFO)
XV_DEFAULT(OnSysCommand, platform::WM_SYSCOMMAND)
XV_DEFAULT(OnKeyDown, platform::WM_KEYDOWN)
XV_DEFAULT(OnKeyUp, platform::WM_KEYUP)
XV_DEFAULT(OnLButtonDown, platform::WM_LBUTTONDOWN)
XV_DEFAULT(OnLButtonUp, platform::WM_LBUTTONUP)
XV_DEFAULT(OnRButtonDown, platform::WM_RBUTTONDOWN)
XV_DEFAULT(OnRButtonUp, platform::WM_RBUTTONUP)
XV_DEFAULT(OnMove, WM_MOVE)
XV_DEFAULT(OnMouseMove, platform::WM_MOUSEMOVE)
XV_DEFAULT(OnNcMouseMove, WM_NCMOUSEMOVE)
XV_DEFAULT(OnMouseWheel, platform::WM_MOUSEWHEEL)
XV_DEFAULT(OnVScroll, WM_VSCROLL)
XV_DEFAULT(OnHScroll, WM_HSCROLL)
XV_DEFAULT(OnLButtonDblClk, platform::WM_LBUTTONDBLCLK)
XV_DEFAULT(OnNotify, platform::WM_NOTIFY)
XV_DEFAULT(OnKillFocus, platform::WM_KILLFOCUS)
XV_DEFAULT(OnSize, platform::WM_SIZE)
XV_DEFAULT(OnCommand, platform::WM_COMMAND)
XV_DEFAULT(OnDisplayChange, WM_DISPLAYCHANGE)
XV_DEFAULT(OnTimer, platform::WM_TIMER)
XV_DEFAULT(OnDropFiles, WM_DROPFILES)
XV_DEFAULT(OnContextMenu, WM_CONTEXTMENU)
XV_DEFAULT(OnDrawItem, WM_DRAWITEM)
#undef XV_DEFAULT

LRESULT CWindow::OnClose(HWND hwnd, WPARAM, LPARAM) {
  // WM_DESTROY is handled inside this call, so handle_ is null and OnDestroy has run by the time
  // it returns.
  platform::DestroyWindow(hwnd);
  return 0;
}
LRESULT CWindow::OnDestroy(HWND, WPARAM, LPARAM) {
  // Ends the thread's message loop, which suits a main window. A window whose end must not close
  // the program has to override this without calling it, as the split, tab and text windows do.
  platform::PostQuitMessage(0);
  return 0;
}
LRESULT CWindow::OnUserMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return Default(hwnd, message, wParam, lParam);
}

}  // namespace xvvariable
