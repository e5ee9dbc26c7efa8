// The debugger window base: the dispatch and the handlers' defaults.
#include "debugger/framework/window.h"

#include <cstdio>

#include "platform/window.h"

namespace xvanalysis {

// Being virtual, this lets a derived window change the fallback in one place: the end of
// WindowProc and the handlers below that pass their message on all come through here.
LRESULT CWindow::Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

CWindow::CWindow() {
  // window_ is already built when this body runs, so its record can take defaults.
  // CreateWindowSteps leaves both styles alone, so a derived window may replace them at any time
  // before it calls that.
  Param().exStyle = 0;
  Param().style = platform::WS_OVERLAPPEDWINDOW;
}

// window_ is destroyed after this body, so a window still open by then no longer reaches OnDestroy
// here. A derived class that needs its own OnDestroy to run must call Destroy() while it is still
// whole.
CWindow::~CWindow() {
  // The wrapper destroys a window still there and unregisters its class; the record must not
  // call back into this object, which is half gone already.
  Param().callback = nullptr;
}

std::string CWindow::NextClassName(const char* prefix, int32_t& counter) {
  char name[128];
  // Prefix "Pane" with counter 3 gives "Pane3" and leaves the counter at 4. The result is cut at
  // 127 characters and the number stands last, so the prefix must be short enough to leave room
  // for the digits that keep the names apart.
  std::snprintf(name, sizeof name, "%s%d", prefix, counter);
  ++counter;
  return name;
}

bool CWindow::CreateWindowSteps(HINSTANCE instance) {
  // This must come first: Destroy works on the record and the class name of the previous creation,
  // which the steps below overwrite.
  Destroy();
  Param().instance = instance;
  // Set before Create, because Windows sends messages such as WM_CREATE while the window is still
  // being made. During those, handle_ does not hold the new window yet, so handlers must use the
  // hwnd they are given.
  Param().callback = this;
  if (!window_.Create()) return false;
  // Kept as a copy because the caller puts the next name into the record before it calls this
  // method again. With "Pane3" registered and "Pane4" in the record, Destroy must still unregister
  // "Pane3".
  registeredClass_ = Param().className;
  handle_ = window_.GetHwnd();
  return true;
}

// Repeated calls do no harm: each step checks that its window or class is still there. The class
// comes last because Windows refuses to unregister a class while a window of it exists.
void CWindow::Destroy() {
  win32only::CWindowParam& p = Param();
  // handle_ can outlive its window, since only this branch clears it; IsWindow keeps an ended
  // handle from being destroyed again.
  if (p.hwnd == nullptr && handle_ != nullptr && platform::IsWindow(handle_)) {
    // Inside this window's own WM_DESTROY the platform is destroying it already.
    platform::DestroyWindow(handle_);
    handle_ = nullptr;
  }
  // The record lets go of the handle only when the platform reports success, so after a failure a
  // later call tries again.
  if (p.hwnd != nullptr && platform::DestroyWindow(p.hwnd)) p.hwnd = nullptr;
  // The class registered last, also when the parameters already name the next one.
  if (p.registered && win32only::UnregisterWindowClass(registeredClass_)) p.registered = false;
}

LRESULT CWindow::WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  // Labels with xvanalysis:: are the constants of window_messages.h, the others are the
  // platform's. Each case returns its handler's result unchanged, so an override decides alone
  // whether the default procedure sees the message.
  switch (message) {
    case WM_CREATE: return OnCreate(hwnd, wParam, lParam);
    case WM_PAINT: return OnPaint(hwnd, wParam, lParam);
    case xvanalysis::WM_INITMENU: return OnInitMenu(hwnd, wParam, lParam);
    case WM_ACTIVATE: return OnActivate(hwnd, wParam, lParam);
    case xvanalysis::WM_NCHITTEST: return OnNcHitTest(hwnd, wParam, lParam);
    case WM_GETMINMAXINFO: return OnGetMinMaxInfo(hwnd, wParam, lParam);
    case WM_SYSCOMMAND: return OnSysCommand(hwnd, wParam, lParam);
    case WM_KEYDOWN: return OnKeyDown(hwnd, wParam, lParam);
    case WM_KEYUP: return OnKeyUp(hwnd, wParam, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, wParam, lParam);
    case WM_LBUTTONUP: return OnLButtonUp(hwnd, wParam, lParam);
    case WM_RBUTTONDOWN: return OnRButtonDown(hwnd, wParam, lParam);
    case WM_RBUTTONUP: return OnRButtonUp(hwnd, wParam, lParam);
    case xvanalysis::WM_MOVE: return OnMove(hwnd, wParam, lParam);
    case WM_MOUSEMOVE: return OnMouseMove(hwnd, wParam, lParam);
    case xvanalysis::WM_NCMOUSEMOVE: return OnNcMouseMove(hwnd, wParam, lParam);
    case WM_MOUSEWHEEL: return OnMouseWheel(hwnd, wParam, lParam);
    case xvanalysis::WM_VSCROLL: return OnVScroll(hwnd, wParam, lParam);
    case xvanalysis::WM_HSCROLL: return OnHScroll(hwnd, wParam, lParam);
    case WM_LBUTTONDBLCLK: return OnLButtonDblClk(hwnd, wParam, lParam);
    case WM_NOTIFY: return OnNotify(hwnd, wParam, lParam);
    case WM_SETFOCUS: return OnSetFocus(hwnd, wParam, lParam);
    case WM_KILLFOCUS: return OnKillFocus(hwnd, wParam, lParam);
    case WM_SIZE: return OnSize(hwnd, wParam, lParam);
    case WM_COMMAND: return OnCommand(hwnd, wParam, lParam);
    case xvanalysis::WM_DISPLAYCHANGE: return OnDisplayChange(hwnd, wParam, lParam);
    case WM_TIMER: return OnTimer(hwnd, wParam, lParam);
    case WM_CLOSE: return OnClose(hwnd, wParam, lParam);
    case WM_DESTROY: return OnDestroy(hwnd, wParam, lParam);
    case xvanalysis::WM_DROPFILES: return OnDropFiles(hwnd, wParam, lParam);
    case xvanalysis::WM_CONTEXTMENU: return OnContextMenu(hwnd, wParam, lParam);
    case xvanalysis::WM_DRAWITEM: return OnDrawItem(hwnd, wParam, lParam);
    default: break;
  }
  // Both ends belong to the range: 0x0400 and 0x7FFE reach OnUserMessage, while 0x7FFF goes to
  // Default.
  if (message >= kFirstUserMessage && message <= kLastUserMessage)
    return OnUserMessage(hwnd, message, wParam, lParam);
  return Default(hwnd, message, wParam, lParam);
}

// By the Win32 convention 0 lets the creation go on; an override that returns -1 makes it fail.
LRESULT CWindow::OnCreate(HWND, WPARAM, LPARAM) { return 0; }
// An override must validate the window as well, or Windows keeps sending WM_PAINT for the same
// area.
LRESULT CWindow::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  // Begin and end painting: the window is valid again.
  platform::ValidateRect(hwnd);
  return 0;
}
// The handlers' signature drops the message number, so each default that passes its message on has
// to name it again.
LRESULT CWindow::OnInitMenu(HWND h, WPARAM w, LPARAM l) { return Default(h, WM_INITMENU, w, l); }
LRESULT CWindow::OnActivate(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_ACTIVATE, w, l);
}
// The result matters here: the default procedure tells which part of the window lies under the
// point, and Windows uses that for moving and sizing.
LRESULT CWindow::OnNcHitTest(HWND h, WPARAM w, LPARAM l) { return Default(h, WM_NCHITTEST, w, l); }
LRESULT CWindow::OnGetMinMaxInfo(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_GETMINMAXINFO, w, l);
}
// The default procedure carries out moving, sizing and closing from the system menu, so an
// override should pass on the commands it does not handle.
LRESULT CWindow::OnSysCommand(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_SYSCOMMAND, w, l);
}
LRESULT CWindow::OnKeyDown(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_KEYDOWN, w, l);
}
LRESULT CWindow::OnKeyUp(HWND h, WPARAM w, LPARAM l) { return Default(h, platform::WM_KEYUP, w, l); }
LRESULT CWindow::OnLButtonDown(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_LBUTTONDOWN, w, l);
}
LRESULT CWindow::OnLButtonUp(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_LBUTTONUP, w, l);
}
LRESULT CWindow::OnRButtonDown(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_RBUTTONDOWN, w, l);
}
LRESULT CWindow::OnRButtonUp(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_RBUTTONUP, w, l);
}
LRESULT CWindow::OnMove(HWND h, WPARAM w, LPARAM l) { return Default(h, WM_MOVE, w, l); }
LRESULT CWindow::OnMouseMove(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CWindow::OnNcMouseMove(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CWindow::OnMouseWheel(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CWindow::OnVScroll(HWND h, WPARAM w, LPARAM l) { return Default(h, WM_VSCROLL, w, l); }
LRESULT CWindow::OnHScroll(HWND h, WPARAM w, LPARAM l) { return Default(h, WM_HSCROLL, w, l); }
LRESULT CWindow::OnLButtonDblClk(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_LBUTTONDBLCLK, w, l);
}
LRESULT CWindow::OnNotify(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_NOTIFY, w, l);
}
LRESULT CWindow::OnSetFocus(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_SETFOCUS, w, l);
}
LRESULT CWindow::OnKillFocus(HWND h, WPARAM w, LPARAM l) {
  return Default(h, platform::WM_KILLFOCUS, w, l);
}
LRESULT CWindow::OnSize(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CWindow::OnCommand(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CWindow::OnDisplayChange(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CWindow::OnTimer(HWND, WPARAM, LPARAM) { return 0; }
// Destroying the window makes Windows send WM_DESTROY before DestroyWindow returns, so OnDestroy
// runs inside this call.
LRESULT CWindow::OnClose(HWND, WPARAM, LPARAM) {
  Destroy();
  return 0;
}
// This also runs when CreateWindowSteps replaces an open window, so a window that can be made
// again while the program goes on needs an override.
LRESULT CWindow::OnDestroy(HWND, WPARAM, LPARAM) {
  platform::PostQuitMessage(0);
  return 0;
}
LRESULT CWindow::OnDropFiles(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CWindow::OnContextMenu(HWND, WPARAM, LPARAM) { return 0; }
// The only handler that is given the number, because it serves a whole range of messages.
LRESULT CWindow::OnUserMessage(HWND h, uint32_t message, WPARAM w, LPARAM l) {
  return Default(h, message, w, l);
}
LRESULT CWindow::OnDrawItem(HWND h, WPARAM w, LPARAM l) { return Default(h, WM_DRAWITEM, w, l); }

}  // namespace xvanalysis
