// Workspace folder nodes: inserting, finding, walking a path and deleting a subtree.
#include "debugger/workspace_folder.h"

#include "foundation/strings.h"

namespace xvanalysis {

// Without a tree it returns 0 and leaves both item and name as they were. With one, name is taken
// even when the tree reports failure and item becomes 0.
TreeItem CWorkSpaceFolder::InsertItem(const std::string& text, uintptr_t itemData, int32_t image,
                                      TreeItem parentItem) {
  if (tree == nullptr) return 0;
  item = tree->InsertItem(parentItem, text, image, itemData);
  name = text;
  return item;
}

// While the node's own item is 0, the leaf lands at the tree's root. A failed insert is still
// recorded as a leaf with item 0, which DeleteTree skips.
TreeItem CWorkSpaceFolder::InsertChildItem(const std::string& text, int32_t image,
                                           uintptr_t itemData) {
  if (tree == nullptr) return 0;
  TreeItem leaf = tree->InsertItem(item, text, image, itemData);
  leaves.push_back({tree, leaf});
  return leaf;
}

CWorkSpaceFolder* CWorkSpaceFolder::FindFolder(const std::string& wanted) {
  for (const auto& child : children) {
    if (child->name == wanted) return child.get();
    if (CWorkSpaceFolder* found = child->FindFolder(wanted)) return found;
  }
  return nullptr;
}

CWorkSpaceFolder* CWorkSpaceFolder::FindChildFolder(const std::string& wanted) {
  for (const auto& child : children) {
    if (child->name == wanted) return child.get();
  }
  return nullptr;
}

CWorkSpaceFolder* CWorkSpaceFolder::WalkFolderPath(const std::string& path, int32_t folderImage,
                                                   ItemDataMaker makeItemData, void* context) {
  CWorkSpaceFolder* current = this;
  std::string rest = path;
  for (;;) {
    std::string after = common::RemoveFirstFolder(rest);
    if (after.size() == rest.size()) break;  // no separator left: the file name
    const std::string folder = common::GetFirstFolder(rest);
    rest = std::move(after);
    CWorkSpaceFolder* next = current->FindChildFolder(folder);
    if (next == nullptr) {
      auto made = std::make_unique<CWorkSpaceFolder>();
      made->tree = current->tree;
      uintptr_t data = makeItemData != nullptr ? makeItemData(folder, context) : 0;
      made->InsertItem(folder, data, folderImage, current->item);
      // InsertItem returns before setting the name when there is no tree, so it is set here too;
      // otherwise the next walk would miss this node and add a duplicate.
      made->name = folder;
      next = made.get();
      current->children.push_back(std::move(made));
    }
    current = next;
  }
  return current;
}

void CWorkSpaceFolder::DeleteTree(std::vector<TreeItem>& deleted) {
  for (auto& child : children) child->DeleteTree(deleted);
  // Destroying a node does not remove its tree items, so the recursion above has to come first.
  children.clear();
  for (Leaf& leaf : leaves) {
    if (leaf.item == 0) continue;
    deleted.push_back(leaf.item);
    if (leaf.tree != nullptr) leaf.tree->DeleteItem(leaf.item);
    leaf.item = 0;
  }
  leaves.clear();
  if (item != 0) {
    deleted.push_back(item);
    if (tree != nullptr) tree->DeleteItem(item);
    // Zeroing the handle keeps a second call from deleting or reporting the item again.
    item = 0;
  }
}

}  // namespace xvanalysis
