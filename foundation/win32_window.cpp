// Window records, the shared window procedure and the dialog routing.

#include "foundation/win32_window.h"

#include <map>
#include <set>

#include "platform/menu.h"
#include "platform/window.h"

namespace win32only {
namespace {

std::set<std::string>& RegisteredClasses() {
  // Built on the first call, so a global object that registers a class during start-up finds the
  // set ready.
  static std::set<std::string> classes;
  return classes;
}

// HWND -> the record of a window made by CWindow, from WM_NCCREATE to WM_DESTROY.
std::map<HWND, CWindowParam*>& WindowMap() {
  static std::map<HWND, CWindowParam*> map;
  return map;
}

// Dialog window -> its object (the dialog's user data).
std::map<HWND, CDialog*>& DialogMap() {
  static std::map<HWND, CDialog*> map;
  return map;
}

}  // namespace

bool RegisterWindowClass(const std::string& name) {
  if (name.empty()) return false;
  // `insert` reports false in `second` when the name is already in the set, which leaves the first
  // registration in place.
  return RegisteredClasses().insert(name).second;
}

bool UnregisterWindowClass(const std::string& name) {
  return RegisteredClasses().erase(name) == 1;
}

bool IsWindowClassRegistered(const std::string& name) {
  return RegisteredClasses().count(name) == 1;
}

LRESULT SharedWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto& map = WindowMap();
  if (message == platform::WM_NCCREATE) {
    const auto* create = reinterpret_cast<const platform::CREATESTRUCT*>(lParam);
    auto* record = create != nullptr ? static_cast<CWindowParam*>(create->createParam) : nullptr;
    if (record == nullptr) return platform::DefWindowProc(hwnd, message, wParam, lParam);
    // Entered before the lookup below, so the callback receives WM_NCCREATE itself as well.
    map[hwnd] = record;
  }
  const auto it = map.find(hwnd);
  if (it != map.end()) {
    CWindowParam* record = it->second;
    if (message == platform::WM_DESTROY) {
      // `record` was copied out beforehand because erasing invalidates `it`. The callback still
      // gets WM_DESTROY, but whatever arrives for this window later goes to the default procedure.
      map.erase(it);
      record->hwnd = nullptr;
    }
    if (record->callback != nullptr)
      return record->callback->WindowProc(hwnd, message, wParam, lParam);
  }
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

CWindow::CWindow() : param_(std::make_unique<CWindowParam>()) {}

CWindow::~CWindow() {
  // The window must go while `param_` is still alive: the map holds a raw pointer to the record,
  // and handling WM_DESTROY writes to it.
  if (param_->hwnd != nullptr) platform::DestroyWindow(param_->hwnd);
  if (param_->registered) UnregisterWindowClass(param_->className);
}

bool CWindow::Create() {
  CWindowParam& p = *param_;
  if (p.hwnd != nullptr && platform::DestroyWindow(p.hwnd)) p.hwnd = nullptr;
  // The class is looked up by the current `className`, so the name must not change while
  // registered. If the name is not found, `registered` stays true and the check below makes Create
  // fail.
  if (p.registered && UnregisterWindowClass(p.className)) p.registered = false;

  p.classInstance = p.instance;
  // Valid until `className` is next modified, so it is taken afresh on each Create.
  p.classNamePointer = p.className.c_str();
  if (p.registered || !RegisterWindowClass(p.className)) return false;
  p.registered = true;

  platform::WindowCreateParams create;
  create.title = p.title;
  create.titleCodePage = p.titleCodePage;
  create.style = p.style;
  create.exStyle = p.exStyle;
  create.x = p.x;
  create.y = p.y;
  create.width = p.width;
  create.height = p.height;
  create.proc = p.windowProc;
  // SharedWindowProc picks this pointer up at WM_NCCREATE; without it the window would never be
  // mapped to its callback.
  create.createParam = &p;
  HWND hwnd = platform::CreateWindowEx(create);
  if (hwnd == nullptr) {
    // Frees the name again so that a later Create can register it.
    if (UnregisterWindowClass(p.className)) p.registered = false;
    return false;
  }
  // Set only after creation returns, so callbacks that run during it see a null `hwnd` in the
  // record and must use their own argument.
  p.hwnd = hwnd;
  if (p.menu != nullptr) platform::SetMenu(hwnd, p.menu);
  return true;
}

LRESULT CDialog::OnInitDialog(HWND, WPARAM, LPARAM) {
  return 1;
}
LRESULT CDialog::OnActivate(HWND, WPARAM, LPARAM) {
  return 0;
}
LRESULT CDialog::OnCommand(HWND, WPARAM, LPARAM) {
  return 0;
}
LRESULT CDialog::OnNotify(HWND, WPARAM, LPARAM) {
  return 0;
}
LRESULT CDialog::OnTimer(HWND, WPARAM, LPARAM) {
  return 0;
}
LRESULT CDialog::OnClose(HWND, WPARAM, LPARAM) {
  return 0;
}

CDialog::~CDialog() {
  auto& map = DialogMap();
  // A dialog does not store its window, so the map is searched by object. `erase` returns the next
  // entry, which keeps the loop valid while removing.
  for (auto it = map.begin(); it != map.end();) {
    it = it->second == this ? map.erase(it) : std::next(it);
  }
}

CDialog* CDialog::FromWindow(HWND hwnd) {
  const auto& map = DialogMap();
  const auto it = map.find(hwnd);
  return it == map.end() ? nullptr : it->second;
}

LRESULT CDialog::DialogProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  if (message == WM_INITDIALOG) {
    // The cast adjusts nothing, so the creator must pass a CDialog pointer, converted from the
    // derived class before it becomes an LPARAM.
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (dialog == nullptr) return 0;
    // Mapped before OnInitDialog runs, so messages that the handler itself triggers already reach
    // the object.
    DialogMap()[hwnd] = dialog;
    return dialog->OnInitDialog(hwnd, wParam, lParam);
  }
  if (message == WM_DESTROY) {
    DialogMap().erase(hwnd);
    return 0;
  }
  CDialog* dialog = FromWindow(hwnd);
  // Covers messages that come before WM_INITDIALOG, after WM_DESTROY or after the object's end; 0
  // reports them as not handled.
  if (dialog == nullptr) return 0;
  switch (message) {
    case WM_ACTIVATE:
      return dialog->OnActivate(hwnd, wParam, lParam);
    case WM_COMMAND:
      return dialog->OnCommand(hwnd, wParam, lParam);
    case WM_NOTIFY:
      return dialog->OnNotify(hwnd, wParam, lParam);
    case WM_TIMER:
      return dialog->OnTimer(hwnd, wParam, lParam);
    case WM_CLOSE:
      return dialog->OnClose(hwnd, wParam, lParam);
    default:
      return 0;
  }
}

}  // namespace win32only
