// The viewer's incremental filter: an edit box in the tab bar. Every change of its text (typed
// characters, including an input method's committed text, and backspace, which removes a whole
// character) goes to the tab window as the search box's update, which makes it the document's
// filter and brings up the globals tab. A click gives the box the keyboard and turns text input
// on; losing the focus turns it off. The text is engine text of at most 1,023 bytes.
//
// The box's font is 12 pixels high (the tool window's fixed-pitch CJK face standing in for "ＭＳ
// ゴシック"); the end of a long text stays in view. A double-byte character typed byte by byte
// changes the text once, when it is whole. While the input method composes, the composed text is
// drawn underlined after the box's text without being part of it, the keys are the input
// method's (Backspace edits the composition, not the filter), and its candidate box is placed at
// the caret; only the committed text filters.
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
  static constexpr int32_t kFontPixels = 12;
  static constexpr int32_t kTextLeft = 3;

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
  bool IsComposing() const { return composing_; }
  const std::string& Composition() const { return composition_; }
  // Where the caret is (client pixels): after the shown text, and after the composition.
  platform::RECT CaretRect() const;

 protected:
  LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

 private:
  // The text changed: the window text follows and the tab window is told.
  void Changed();
  // The text shown: the end of the box's text (and composition) that fits its width.
  std::string ShownText(const std::string& text) const;
  // The input method's candidate box goes to the caret.
  void PlaceCandidates();

  HWND tabWindow_ = nullptr;
  std::string text_;
  std::string composition_;
  bool composing_ = false;
  int pendingLead_ = -1;  // the first byte of a double-byte character still to come
};

}  // namespace xvvariable
