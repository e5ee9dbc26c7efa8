// The viewer's incremental filter: an edit box in the tab bar. Every change of its text (typed
// characters, including an input method's committed text, and backspace, which removes a whole
// character) goes to the tab window as the search box's update, which makes it the document's
// filter and brings up the globals tab. A click gives the box the keyboard and turns text input
// on; losing the focus turns it off. The text is engine text of at most 1,023 bytes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/variables/viewer_window.h"

namespace xvvariable {

class CTabWindow;
class CVarDocument;

class CIncSearchWnd : public CWindow {
 public:
  static constexpr uint32_t kControlId = 201;
  static constexpr size_t kMaxText = 1023;

  // Makes the box beside the tab window and tells the tab window about it.
  bool Create(CTabWindow& tabs, HINSTANCE module, CVarDocument* document);

  // A typed character: a byte, or a double-byte character as lead << 8 | trail.
  void OnChar(uint32_t code);
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKillFocus(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  const std::string& Text() const { return text_; }

 protected:
  LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

 private:
  // The text changed: the window text follows and the tab window is told.
  void Changed();

  HWND tabWindow_ = nullptr;
  std::string text_;
};

}  // namespace xvvariable
