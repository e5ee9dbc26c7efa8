// The debugger's tree view: a host window whose whole client area is one tree of items, and the
// object that owns the tree, follows the Enter key and reports the user's actions to a callback.
//
// Only an Enter pressed and released while the tree has the focus activates the selected item:
// an Enter already held when the tree got the focus (the one that closed a dialog) does not. A
// double click activates only on the selected item's text, or anywhere when nothing is
// selected. Commands forwarded to the tree with a notification code are swallowed.
//
// The items keep their own layout (fixed-height rows, one indent a level, the item's image of the
// tree's image list before its text, captions in cells of 8 pixels) so that the drawing and the
// hit tests agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/framework/split_pane.h"
#include "debugger/framework/text_view.h"
#include "debugger/framework/window.h"

namespace xvanalysis {

inline constexpr CColour kSelectionColour{0, 120, 215};

class CTreeViewCallback {
 public:
  virtual bool OnTreeCommand(HWND tree, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool OnTreeActivate(HWND tree, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool OnTreeDestroy(HWND tree, WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT OnTreeContextMenu(HWND tree, WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT OnTreeNotify(HWND tree, WPARAM wParam, LPARAM lParam) = 0;
  virtual ~CTreeViewCallback() = default;
};

// The items of a tree and where their texts lie.
class CTreeItems {
 public:
  static constexpr int32_t kRowHeight = 18;
  static constexpr int32_t kIndent = 19;
  static constexpr int32_t kCellWidth = 8;

  struct Item {
    std::string text;  // engine text
    int32_t image = -1;  // in the tree's image list; -1 none
    int32_t parent = -1;
    bool expanded = false;
    bool visible = false;
    CPaneRect textRect;
  };

  int32_t Add(int32_t parent, std::string text, int32_t image = -1);
  void Expand(int32_t item, bool expanded);
  // Rows for the visible items (every ancestor expanded), in tree order.
  void Layout();
  // The item whose row holds y, or -1.
  int32_t ItemAtRow(int32_t y) const;

  // The point lies on the selected item: yes without a selection (its rectangle cannot be read);
  // else parent's left edge (0 at the top level) <= x < the item's right edge and
  // top <= y < bottom.
  bool PointOnSelected(int32_t x, int32_t y) const;

  std::vector<Item> items;
  int32_t selected = -1;
  // Pixels left of every text for the item's image: 0 without an image list.
  int32_t imageSpace = 0;
};

class CTreeView {
 public:
  virtual ~CTreeView() = default;

  bool Create(HWND parent, HINSTANCE instance, int32_t controlId);
  void SetCallback(CTreeViewCallback* callback) { callback_ = callback; }

  // The tree's handling of a message that reaches its control. `passOn` says whether the
  // control's own handling follows; the result counts when it does not.
  LRESULT ControlProc(uint32_t message, WPARAM wParam, LPARAM lParam, bool& passOn);

  HWND Tree() const { return tree_; }
  CTreeItems& Items() { return items_; }
  bool EnterPressed() const { return enterPressed_; }
  bool EnterHeld() const { return enterHeld_; }

 private:
  HWND tree_ = nullptr;
  CTreeViewCallback* callback_ = nullptr;
  bool enterPressed_ = false;
  bool enterHeld_ = false;
  CTreeItems items_;
};

class CTreeViewWnd : public CWindow {
 public:
  ~CTreeViewWnd() override;

  bool Create(HWND parent, HINSTANCE instance, int32_t controlId);

  LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnContextMenu(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  // What reaches the tree control: focus, keys, double clicks and commands.
  LRESULT OnSetFocus(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

  static constexpr int32_t kImageSize = 16;
  // The tree's normal image list (the frame's, which outlives the tree); null for none.
  void SetImageList(const std::vector<CIconImage>* images);
  const std::vector<CIconImage>* ImageList() const { return images_; }
  // The items' rows: an expand mark left of an item with children, its image, the selection
  // highlighted.
  void Draw(ITextCanvas& canvas);

  CTreeView& Tree() { return tree_; }
  void SetCallback(CTreeViewCallback* callback) {
    callback_ = callback;
    tree_.SetCallback(callback);
  }
  CPaneRect ControlRect() const { return controlRect_; }

 private:
  CTreeView tree_;
  CTreeViewCallback* callback_ = nullptr;
  const std::vector<CIconImage>* images_ = nullptr;
  HINSTANCE instance_ = nullptr;
  int32_t controlId_ = 0;
  CPaneRect controlRect_;
};

}  // namespace xvanalysis
