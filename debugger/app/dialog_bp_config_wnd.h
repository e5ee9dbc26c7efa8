// The breakpoint condition dialog on the screen: a modal tool window laid out in the dialog's
// units (300 by 140, 1.5 pixels across and 1.625 down a unit), drawn through the tool window's
// canvas, and driven by window messages: clicks on the box, the radios and the buttons, typed
// characters and backspace into the edit field, Ctrl+V pasting the clipboard, Enter for OK and
// Escape (or closing the window) for Cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "debugger/app/dialog_bp_config.h"
#include "debugger/framework/window.h"
#include "debugger/framework/text_view.h"

namespace xvanalysis {

struct CDialogRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  int32_t CentreX() const { return (left + right) / 2; }
  int32_t CentreY() const { return (top + bottom) / 2; }
};

class CDialogBPConfigWnd : public CWindow {
 public:
  static constexpr uint32_t kOkId = 1;
  static constexpr uint32_t kCancelId = 2;

  explicit CDialogBPConfigWnd(CDialogBPConfig& dialog) : dialog_(dialog) {}
  ~CDialogBPConfigWnd() override;

  // Pixels of a control (ids 1, 2, 3001 to 3004), from the dialog's units.
  static CDialogRect ControlRect(uint32_t id);
  static int32_t Width() { return 450; }
  static int32_t Height() { return 227; }
  // The control under a client point, 0 for none.
  static uint32_t HitTest(int32_t x, int32_t y);

  bool Open();
  bool IsDone() const { return done_; }
  int32_t Result() const { return result_; }
  void Paint(ITextCanvas& canvas) const;

  LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

 private:
  void End(int32_t result);
  void OnChar(uint8_t byte);

  CDialogBPConfig& dialog_;
  bool done_ = false;
  int32_t result_ = 0;
  int pendingLead_ = -1;  // the first byte of a double-byte character still to come
};

// Opens the dialog window over the screen and runs its messages until OK or Cancel; `opened`
// sees the window first (tests put their input into the queue there). Cancel when the window
// cannot open.
int32_t RunDialogWindow(CDialogBPConfig& dialog, const std::function<void(HWND)>& opened = {});

}  // namespace xvanalysis
