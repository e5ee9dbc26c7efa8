// The base of every window of the variable viewer: it is the window's IWindow, registers its own
// window class and sends each message through one window procedure to a virtual handler. The
// defaults hand nearly everything to the default window procedure; WM_CLOSE destroys the window
// and the default WM_DESTROY ends the message loop (every viewer window overrides it).
//
// FitClientArea gives the window exactly the client size in `clientRect` where the screen has
// room for it, on the screen: a stored placement larger than the screen or off it is brought
// onto the screen.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/common.h"
#include "foundation/window_interfaces.h"
#include "platform/codepage.h"
#include "platform/win_types.h"

namespace xvvariable {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;
using HINSTANCE = void*;

// The window-class record: style, procedure, cursor; instance and name filled in by Create.
struct CWindowClass {
  uint32_t style = platform::CS_HREDRAW | platform::CS_VREDRAW;
  LRESULT (*windowProc)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
  HINSTANCE instance = nullptr;
  const char* className = nullptr;
};

class CWindow : public IWindow {
 public:
  CWindow();
  ~CWindow() override;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  HWND GetHWND() override { return handle_; }

  virtual LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnInitMenu(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcHitTest(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnGetMinMaxInfo(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnRButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnVScroll(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHScroll(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnLButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKillFocus(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDisplayChange(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDropFiles(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnContextMenu(HWND hwnd, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnUserMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDrawItem(HWND hwnd, WPARAM wParam, LPARAM lParam);

  // Registers the class (unregistering an earlier registration first) and makes the window.
  bool Create(HINSTANCE instance);
  // Gives the window the client size of `clientRect` (at most three attempts).
  void FitClientArea();

  // The procedure of every registered class.
  static LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

  std::unique_ptr<CWindowClass> windowClass;
  std::string className;
  std::string windowName;  // engine text, or in the code page below
  platform::CodePage windowNameCodePage = platform::CodePage::Gbk;
  uint32_t exStyle = 0;
  uint32_t style = platform::WS_OVERLAPPEDWINDOW;
  int32_t x = platform::CW_USEDEFAULT, y = platform::CW_USEDEFAULT;
  int32_t width = platform::CW_USEDEFAULT, height = platform::CW_USEDEFAULT;
  HWND parent = nullptr;
  platform::HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  bool classRegistered = false;
  common::CRect clientRect{0, 0, 0, 0};

 protected:
  // The default window procedure, which the defaults call with their own message.
  virtual LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

  HWND handle_ = nullptr;

 private:
  LRESULT Dispatch(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
  std::string registeredName_;
};

}  // namespace xvvariable
