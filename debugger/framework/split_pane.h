// The debugger's two-pane splitter: a left and a right pane with a 2-pixel divider between them
// that the user drags with the left mouse button.
//
// The panes are regions of the frame's drawing here, not windows of their own: the owner marks a
// pane as there once it has made it, and draws each pane in the rectangle the splitter gives it.
// A drag clamps the left width to at least 4 and to at most the client width − 6. The sizing
// cursor shows while the mouse is over the divider and while a drag is on.
#pragma once

#include <cstdint>

#include "debugger/framework/text_view.h"
#include "debugger/framework/window.h"

namespace xvanalysis {

struct CPaneRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CPaneRect&, const CPaneRect&) = default;
};

// One pane as the splitter places it.
struct CPane {
  bool present = false;
  CPaneRect rect;
};

// The splitter's layout, free of any window.
class CSplitLayout {
 public:
  static constexpr int32_t kMinimumLeftWidth = 4;
  static constexpr int32_t kDividerWidth = 2;
  // Room the drag keeps right of the divider.
  static constexpr int32_t kRightReserve = 6;

  // The split window's client size changed.
  void Size(int32_t width, int32_t height);
  // The divider dragged to client x.
  void DragTo(int32_t x);
  // The point lies on the splitter's own area: the divider, or wherever no pane is placed.
  bool OnDivider(int32_t x, int32_t y) const;

  CPane left, right;
  int32_t clientWidth = 0, clientHeight = 0;
};

class CSplitWndLR : public CWindow {
 public:
  CSplitWndLR() = default;
  ~CSplitWndLR() override;

  bool Create(HWND parent, HINSTANCE instance);

  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  // Fills the creation parameters.
  virtual void PreCreate();

  // The splitter's own drawing: the divider's colour under the panes.
  void Draw(ITextCanvas& canvas) const;

  CSplitLayout& Layout() { return layout_; }
  const CSplitLayout& Layout() const { return layout_; }
  bool IsDragging() const { return dragging_; }

 private:
  void DragTo(HWND hwnd, int32_t x);

  CSplitLayout layout_;
  bool dragging_ = false;
};

}  // namespace xvanalysis
