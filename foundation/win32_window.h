// The engine's window wrappers: an object that receives a window's messages, the record that
// describes a window and its class, the window that owns that record, the shared window procedure
// with its HWND map, and the routing base of modal dialogs.
//
// Window classes are a process-wide set of registered names: registering a name that is already
// registered fails, as the window system does. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/win_types.h"

namespace win32only {

using platform::HMENU;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

// Handles of the window-class record that nothing here draws with; kept for the record's shape.
using HINSTANCE = void*;
using HICON = void*;
using HCURSOR = void*;
using HBRUSH = void*;
using WNDPROC = LRESULT (*)(HWND, uint32_t, WPARAM, LPARAM);

// The standard arrow cursor's resource number, as a handle.
inline const HCURSOR kArrowCursor = reinterpret_cast<HCURSOR>(uintptr_t(32512));

class CWindowCallback {
 public:
  virtual LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
  virtual ~CWindowCallback() = default;
};

// The shared window procedure: WM_NCCREATE enters the record given as the creation parameter
// into the HWND map; a mapped window's messages go to its record's callback (WM_DESTROY removes
// the entry and clears the record's hwnd first); everything else goes to the default procedure.
LRESULT SharedWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

struct CWindowParam {
  HWND hwnd = nullptr;
  // The window class, in the order of the class record.
  uint32_t classStyle = platform::CS_HREDRAW | platform::CS_VREDRAW;
  WNDPROC windowProc = &SharedWindowProc;
  int32_t classExtraBytes = 0;
  int32_t windowExtraBytes = 0;
  HINSTANCE classInstance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = kArrowCursor;
  HBRUSH background = nullptr;
  const char* menuName = nullptr;
  const char* classNamePointer = nullptr;

  bool registered = false;
  std::string className;
  std::string title;  // engine text
  platform::CodePage titleCodePage = platform::CodePage::Gbk;  // 932 for the debugger's titles
  HINSTANCE instance = nullptr;
  uint32_t exStyle = 0;
  uint32_t style = platform::WS_OVERLAPPEDWINDOW;
  int32_t x = platform::CW_USEDEFAULT;
  int32_t y = platform::CW_USEDEFAULT;
  int32_t width = platform::CW_USEDEFAULT;
  int32_t height = platform::CW_USEDEFAULT;
  HWND parent = nullptr;                // top-level windows only here: kept, not used
  HMENU menu = nullptr;                 // attached right after creation
  CWindowCallback* callback = nullptr;  // not owned; must outlive the window
};

class CWindow {
 public:
  CWindow();
  // Destroys the window and unregisters the class.
  virtual ~CWindow();
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Destroys a window made earlier with this record, registers the class again and creates the
  // window. False (and no class left registered) when registration or creation fails.
  bool Create();

  CWindowParam& Param() { return *param_; }
  const CWindowParam& Param() const { return *param_; }
  HWND GetHwnd() const { return param_->hwnd; }

 private:
  std::unique_ptr<CWindowParam> param_;
};

// The process-wide window-class names.
bool RegisterWindowClass(const std::string& name);  // false for "" or a registered name
bool UnregisterWindowClass(const std::string& name);
bool IsWindowClassRegistered(const std::string& name);

// Modal dialog base: the dialog procedure routes messages to the handlers below. The dialog
// object is found through a map from the dialog window (standing in for its user data), entered
// with WM_INITDIALOG (lParam = the object) and left with WM_DESTROY or the object's end.
class CDialog {
 public:
  virtual LRESULT OnInitDialog(HWND hwnd, WPARAM wParam, LPARAM lParam);  // TRUE
  virtual LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);    // 0
  virtual LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);     // 0
  virtual LRESULT OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam);      // 0
  virtual LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam);       // 0
  // 0: the dialog layer then ends the dialog as cancelled (IDCANCEL).
  virtual LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual ~CDialog();

  static LRESULT DialogProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
  // The object routed for a dialog window, or null.
  static CDialog* FromWindow(HWND hwnd);
};

}  // namespace win32only
