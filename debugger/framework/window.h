// The base of every window of the script debugger: one window record of the foundation's window
// wrapper, and one virtual handler per window message, so that a derived window overrides only
// the messages it cares about. The private message range reaches one handler with its number;
// everything else goes to the default window procedure.
//
// The handlers' defaults are the debugger's own: mouse moves, wheel turns, size changes, timer
// ticks, commands, dropped files and context-menu requests are swallowed (result 0); keys, clicks
// and scroll-bar messages reach the default procedure; WM_CLOSE destroys the window and the
// default WM_DESTROY ends the message loop (every child window overrides it).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/framework/window_messages.h"
#include "foundation/win32_window.h"

namespace xvanalysis {

class CWindow : public win32only::CWindowCallback {
 public:
  CWindow();
  ~CWindow() override;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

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
  virtual LRESULT OnSetFocus(HWND hwnd, WPARAM wParam, LPARAM lParam);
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

  // Ends the window: a window the record no longer names but the handle copy still does, then
  // the record's window, then the class this object registered.
  void Destroy();

  HWND GetHandle() const { return handle_; }
  win32only::CWindowParam& Param() { return window_.Param(); }
  const win32only::CWindowParam& Param() const { return window_.Param(); }

  // "Prefix%d" filled with the counter, which then counts on whether the creation succeeds or
  // not.
  static std::string NextClassName(const char* prefix, int32_t& counter);

 protected:
  // The default window procedure, which the handlers' defaults call with their own message.
  virtual LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

  // Steps (2) to (5) of every derived creation, after the parameters are set: the earlier window
  // and its class go, the instance and this object are stored, the window is made and its handle
  // copied. False when registration or creation fails.
  bool CreateWindowSteps(HINSTANCE instance);

  HWND handle_ = nullptr;

 private:
  win32only::CWindow window_;
  std::string registeredClass_;
};

}  // namespace xvanalysis
