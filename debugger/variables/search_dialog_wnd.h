// The search dialog (resource 303) on the screen: a modal tool window laid out in the dialog's
// units (229 by 65; 1.5 pixels across and 1.625 down a unit), drawn through the tool window's
// canvas, over the search model of search_dialog.h. The combo box is its edit field and a
// drop-down button; the history list drops down as a pop-up window of its own below the field, in
// the list's order (sorted after a reopen, the newest find on top while the dialog is up).
//
// Input, as window messages: typed characters into the field (a double-byte character arrives as
// its two bytes and is added whole; text input, and with it the input method, is on while the
// dialog is up), Backspace removing a whole character, clicks on the buttons and the drop-down
// button, a click on a list row taking that text; Enter is the default button "下検索", Escape
// and the close box cancel (which saves the history). Alt+Down or F4 drops the list down.
//
// The canvas draws code page 936, which has no half-width katakana: the cancel button's "ｷｬﾝｾﾙ" is
// drawn in its full-width form.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "debugger/variables/search_dialog.h"
#include "debugger/variables/viewer_text_view.h"
#include "debugger/variables/viewer_window.h"

namespace xvvariable {

class CSearchDlgWnd : public CWindow {
 public:
  static constexpr int32_t kResource = 303;
  static constexpr uint32_t kComboId = 4002;
  // The combo's drop-down button, a part of control 4002 of its own here.
  static constexpr uint32_t kDropButtonId = 4102;
  static constexpr int32_t kListRowPixels = 16;

  struct CRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int32_t x, int32_t y) const {
      return x >= left && x < right && y >= top && y < bottom;
    }
    int32_t CentreX() const { return (left + right) / 2; }
    int32_t CentreY() const { return (top + bottom) / 2; }
  };

  explicit CSearchDlgWnd(CSearchDlg& dialog) : dialog_(dialog) {}
  ~CSearchDlgWnd() override;

  // Pixels of a control of the dialog's table (the static text is -1), and the client size.
  static CRect ControlRect(int32_t id);
  static int32_t Width();
  static int32_t Height();
  // The control under a client point: 4002 (the field), kDropButtonId, 4003, 4004, 2; 0 for none.
  static uint32_t HitTest(int32_t x, int32_t y);

  // Makes the window over the owner (or at the screen's corner), loads the history and turns text
  // input on.
  bool Open(HWND owner, HINSTANCE module);
  bool IsDone() const { return done_; }
  void Paint(ITextCanvas& canvas) const;

  // The history list: whether it is down, its window, and the list's rows in client pixels of the
  // list window.
  bool IsListDropped() const { return list_ != nullptr; }
  HWND ListWindow() const;
  void DropList(bool down);
  // A click on row i of the dropped list: that item's text into the field, the list closed.
  void ChooseListRow(int32_t row);
  CSearchDlg& Dialog() { return dialog_; }

  // Tests: called with the window once it is on the screen and before the modal loop takes its
  // first message (a test posts its input there).
  static void SetOpenHook(std::function<void(CSearchDlgWnd&)> hook);

  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  static void RunOpenHook(CSearchDlgWnd& window);

 protected:
  LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend int32_t RunSearchDialog(HWND, HINSTANCE, CSearchDlg&);
  void Command(uint32_t id);
  void OnChar(uint8_t byte);

  CSearchDlg& dialog_;
  CWindow* list_ = nullptr;  // the dropped list's window, owned
  bool done_ = false;
  int pendingLead_ = -1;  // the first byte of a double-byte character still to come
};

// Runs dialog 303 modally over the owner until it is cancelled (Escape, the cancel button, the
// close box, the owner going away or the program ending); -1, as the dialog ends. Every other
// window keeps taking its messages meanwhile.
int32_t RunSearchDialog(HWND owner, HINSTANCE module, CSearchDlg& dialog);

}  // namespace xvvariable
