// The workspace's tree view: the item model under handles and its rows.
#include "debugger/app/workspace_tree.h"

#include <algorithm>

#include "debugger/framework/tool_canvas.h"
#include "platform/window.h"

namespace xvanalysis {

// Keeps a tree of items in a map from handle to node, with the order of children held as lists of
// handles, and flattens it into the rows the base view draws. Handle 0 stands for the top level,
// whose list is top_. Inserting, deleting, sorting, folding and selecting change the nodes first
// and then call Sync, which refills the view's items and rowItems_ together, so that index k means
// the same item in both. Hit testing and painting depend on that pairing to get from a row back to
// its node.
std::vector<TreeItem>* CWorkSpaceTreeView::ChildList(TreeItem parent) {
  if (parent == 0) return &top_;
  const auto it = nodes_.find(parent);
  return it == nodes_.end() ? nullptr : &it->second.children;
}

TreeItem CWorkSpaceTreeView::InsertItem(TreeItem parent, const std::string& text, int32_t image,
                                        uintptr_t itemData) {
  std::vector<TreeItem>* siblings = ChildList(parent);
  if (siblings == nullptr) return 0;  // the parent is gone
  // The number is drawn only after the parent check, so a refused insert uses none up. Counting
  // starts at 1, which leaves 0 free to mean no item.
  const TreeItem item = next_++;
  siblings->push_back(item);
  Node node;
  node.parent = parent;
  node.text = text;
  node.image = image;
  node.data = itemData;
  nodes_.emplace(item, std::move(node));
  Sync();
  return item;
}

void CWorkSpaceTreeView::DeleteItem(TreeItem item) {
  const auto it = nodes_.find(item);
  if (it == nodes_.end()) return;
  // The subtree goes with the item.
  const std::vector<TreeItem> children = it->second.children;
  // Runs over a copy, because each recursive call erases its child from this node's own list.
  for (TreeItem child : children) DeleteItem(child);
  const auto again = nodes_.find(item);
  // Children go before their parent, so the parent's list still exists here. The handle must leave
  // both the list and the map before Sync, as Walk looks up every listed handle with at(), which
  // throws on a missing one.
  if (std::vector<TreeItem>* siblings = ChildList(again->second.parent)) std::erase(*siblings, item);
  nodes_.erase(again);
  // The selection drops to none without a notification, unlike in Select.
  if (selected_ == item) selected_ = 0;
  Sync();
}

void CWorkSpaceTreeView::SetCut(TreeItem item, bool cut) {
  const auto it = nodes_.find(item);
  if (it == nodes_.end()) return;
  it->second.cut = cut;
  // The rows don't hold the cut state; DrawTree reads it from the node, so a repaint is enough.
  Redraw();
}

void CWorkSpaceTreeView::SortChildren(TreeItem parent,
                                      const std::function<bool(uintptr_t, uintptr_t)>& less) {
  std::vector<TreeItem>* children = ChildList(parent);
  if (children == nullptr) return;
  // Orders this one level by the items' data, not by handle or text. Being stable, it leaves items
  // that compare equal in their present order; `less` must be a strict ordering.
  std::stable_sort(children->begin(), children->end(), [&](TreeItem a, TreeItem b) {
    return less(nodes_.at(a).data, nodes_.at(b).data);
  });
  Sync();
}

TreeItem CWorkSpaceTreeView::GetParent(TreeItem item) {
  const auto it = nodes_.find(item);
  // 0 comes back both for a top-level item and for an unknown handle.
  return it == nodes_.end() ? 0 : it->second.parent;
}

bool CWorkSpaceTreeView::IsExpanded(TreeItem item) {
  const auto it = nodes_.find(item);
  return it != nodes_.end() && it->second.expanded;
}

void CWorkSpaceTreeView::Expand(TreeItem item, bool expanded) {
  const auto it = nodes_.find(item);
  if (it == nodes_.end()) return;
  it->second.expanded = expanded;
  Sync();
}

void CWorkSpaceTreeView::Select(TreeItem item) {
  // 0 is let through and clears the selection; an unknown handle changes nothing.
  if (item != 0 && nodes_.find(item) == nodes_.end()) return;
  if (selected_ == item) return;
  selected_ = item;
  // The rows are brought up to date before the callback runs, so it already sees the new
  // selection.
  Sync();
  const HWND hwnd = GetHandle();
  if (SelectionCallback() != nullptr && hwnd != nullptr)
    SelectionCallback()->OnTreeNotify(hwnd, kSelectionChanged, LPARAM(item));
}

std::vector<std::pair<TreeItem, int32_t>> CWorkSpaceTreeView::Walk() const {
  std::vector<std::pair<TreeItem, int32_t>> order;
  // A std::function, since the lambda has to call itself by name. An item comes before its
  // children: A with child B, followed by C, gives (A,0), (B,1), (C,0).
  std::function<void(const std::vector<TreeItem>&, int32_t)> visit =
      [&](const std::vector<TreeItem>& items, int32_t depth) {
        for (TreeItem item : items) {
          order.emplace_back(item, depth);
          visit(nodes_.at(item).children, depth + 1);
        }
      };
  visit(top_, 0);
  return order;
}

const std::string& CWorkSpaceTreeView::GetText(TreeItem item) const {
  // Static, so that the reference returned for an unknown item outlives the call.
  static const std::string none;
  const auto it = nodes_.find(item);
  return it == nodes_.end() ? none : it->second.text;
}

bool CWorkSpaceTreeView::IsCut(TreeItem item) const {
  const auto it = nodes_.find(item);
  return it != nodes_.end() && it->second.cut;
}

void CWorkSpaceTreeView::Sync() {
  CTreeItems& view = Tree().Items();
  view.items.clear();
  rowItems_.clear();
  std::map<TreeItem, int32_t> index;
  for (const auto& [item, depth] : Walk()) {
    const Node& node = nodes_.at(item);
    CTreeItems::Item row;
    row.text = node.text;
    // Walk puts parents first, so the parent's row number is already in the index. For A with
    // child B, A gets -1 and B gets 0.
    row.parent = node.parent != 0 ? index.at(node.parent) : -1;
    row.expanded = node.expanded;
    index[item] = int32_t(view.items.size());
    view.items.push_back(std::move(row));
    rowItems_.push_back(item);
  }
  view.selected = selected_ != 0 && index.count(selected_) ? index.at(selected_) : -1;
  view.Layout();
  Redraw();
}

void CWorkSpaceTreeView::Redraw() {
  const HWND hwnd = GetHandle();
  if (hwnd != nullptr) platform::InvalidateRect(hwnd);
}

TreeItem CWorkSpaceTreeView::ItemAt(int32_t y) const {
  const int32_t row = const_cast<CWorkSpaceTreeView*>(this)->Tree().Items().ItemAtRow(y);
  // Rows outside the list, negative ones included, give 0.
  return row >= 0 && size_t(row) < rowItems_.size() ? rowItems_[size_t(row)] : 0;
}

CPaneRect CWorkSpaceTreeView::ItemRect(TreeItem item) const {
  const CTreeItems& view = const_cast<CWorkSpaceTreeView*>(this)->Tree().Items();
  for (size_t k = 0; k < rowItems_.size(); ++k) {
    if (rowItems_[k] == item && view.items[k].visible) return view.items[k].textRect;
  }
  return {};
}

LRESULT CWorkSpaceTreeView::OnLButtonDown(HWND, WPARAM, LPARAM lParam) {
  const int32_t x = platform::GET_X_LPARAM(lParam);
  const int32_t y = platform::GET_Y_LPARAM(lParam);
  const TreeItem item = ItemAt(y);
  if (item == 0) return 0;
  const Node& node = nodes_.at(item);
  const CPaneRect rect = ItemRect(item);
  // The expand mark lies in the indent left of the item's image.
  const int32_t markRight = rect.x - Tree().Items().imageSpace;
  // The mark's strip is one indent wide. With text at x 60, an image space of 20 and an indent of
  // 16, x from 24 to 39 folds. For an item without children the same click selects.
  if (x < markRight && x >= markRight - CTreeItems::kIndent && !node.children.empty()) {
    Expand(item, !node.expanded);
    return 0;
  }
  Select(item);
  return 0;
}

LRESULT CWorkSpaceTreeView::OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  platform::POINT at{platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)};
  platform::ClientToScreen(hwnd, &at);
  // WM_CONTEXTMENU's point: screen coordinates, x in the low word.
  return OnContextMenu(hwnd, wParam, platform::MAKELPARAM(at.x, at.y));
}

void CWorkSpaceTreeView::DrawTree(ITextCanvas& canvas) {
  const CTreeItems& view = Tree().Items();
  const CPaneRect control = ControlRect();
  const std::vector<CIconImage>* images = ImageList();
  canvas.FillRect(0, 0, control.width, control.height, kWhite);
  for (size_t k = 0; k < view.items.size(); ++k) {
    const CTreeItems::Item& row = view.items[k];
    // Folded rows are skipped but still counted by k, which keeps k in line with rowItems_.
    if (!row.visible) continue;
    const CPaneRect& r = row.textRect;
    // Relies on the rows running down the view in item order.
    if (r.y >= control.height) break;
    const Node& node = nodes_.at(rowItems_[k]);
    const int32_t itemLeft = r.x - view.imageSpace;
    if (!node.children.empty())
      canvas.DrawText(itemLeft - CTreeItems::kIndent + 4, r.y + 1, node.expanded ? "-" : "+",
                      kTextBlack);
    // The item's image of the tree's image list left of its text.
    if (images != nullptr && node.image >= 0 && size_t(node.image) < images->size())
      canvas.DrawImage(itemLeft, r.y + (CTreeItems::kRowHeight - kImageSize) / 2,
                       (*images)[size_t(node.image)]);
    const bool selected = int32_t(k) == view.selected;
    if (selected) canvas.FillRect(r.x, r.y, r.x + r.width, r.y + r.height, kSelectionColour);
    // Selection wins over the cut state: a selected cut item is drawn white, not grey.
    const CColour colour = selected ? kWhite : node.cut ? kCutText : kTextBlack;
    canvas.DrawText(r.x + 2, r.y + 1, row.text, colour);
  }
}

LRESULT CWorkSpaceTreeView::OnPaint(HWND hwnd, WPARAM, LPARAM) {
  PaintToolWindow(hwnd, [this](ITextCanvas& canvas) { DrawTree(canvas); });
  // In Win32 a region left invalid brings WM_PAINT again.
  platform::ValidateRect(hwnd);
  return 0;
}

}  // namespace xvanalysis
