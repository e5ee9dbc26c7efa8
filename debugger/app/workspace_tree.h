// The workspace's trees on the framework's tree view: a tree view window that keeps the items the
// workspace inserts under their handles (parents, order, images, data, the dimmed state), lays
// them out as the view's rows, and turns clicks into selection, folding and the context menu.
//
// Handles are numbers of the process, never reused and never shared between trees (the
// workspace keeps the items of its three trees in one map), so a handle the workspace still
// holds after a delete names nothing. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "debugger/framework/tree_view.h"
#include "debugger/framework/workspace.h"

namespace xvanalysis {

class CWorkSpaceTreeView : public CTreeViewWnd, public IWorkSpaceTree {
 public:
  // The notification code of a selection change (WM_NOTIFY's wParam to the callback; lParam is
  // the newly selected item).
  static constexpr WPARAM kSelectionChanged = 1;
  static constexpr CColour kCutText{128, 128, 128};

  // IWorkSpaceTree
  TreeItem InsertItem(TreeItem parent, const std::string& text, int32_t image,
                      uintptr_t itemData) override;
  void DeleteItem(TreeItem item) override;
  void SetCut(TreeItem item, bool cut) override;
  void SortChildren(TreeItem parent,
                    const std::function<bool(uintptr_t, uintptr_t)>& less) override;
  TreeItem GetParent(TreeItem item) override;
  bool IsExpanded(TreeItem item) override;
  void Select(TreeItem item) override;

  // The callback of the tree control (activation, context menu, selection changes).
  void SetWorkSpaceCallback(CTreeViewCallback* callback) {
    callback_ = callback;
    SetCallback(callback);
  }
  CTreeViewCallback* SelectionCallback() const { return callback_; }

  void Expand(TreeItem item, bool expanded);
  TreeItem GetSelected() const { return selected_; }
  // The item drawn on the row under a client y, 0 when none.
  TreeItem ItemAt(int32_t y) const;
  // The items in drawing order (every item, shown or folded away), with their depth.
  std::vector<std::pair<TreeItem, int32_t>> Walk() const;
  const std::string& GetText(TreeItem item) const;
  bool IsCut(TreeItem item) const;
  int32_t GetCount() const { return int32_t(nodes_.size()); }
  // The row rectangle of an item, empty when it is folded away.
  CPaneRect ItemRect(TreeItem item) const;

  // A click on an item's mark folds or unfolds it, elsewhere on its row selects it.
  LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  // The context menu at the click, through the callback (the point goes in screen coordinates).
  LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
  void DrawTree(ITextCanvas& canvas);

 private:
  struct Node {
    TreeItem parent = 0;
    std::string text;
    int32_t image = 0;
    uintptr_t data = 0;
    bool cut = false;
    bool expanded = false;
    std::vector<TreeItem> children;
  };
  std::vector<TreeItem>* ChildList(TreeItem parent);
  // The view's rows from the nodes.
  void Sync();
  void Redraw();

  std::map<TreeItem, Node> nodes_;
  std::vector<TreeItem> top_;
  // The handle of each of the view's items.
  std::vector<TreeItem> rowItems_;
  static inline TreeItem next_ = 1;
  TreeItem selected_ = 0;
  CTreeViewCallback* callback_ = nullptr;
};

}  // namespace xvanalysis
