// The folder nodes of the debugger's workspace tree, free of any window: a node knows the tree it
// lives in through the ITreeItems seam (the window's tree control, or a list in a test), its own
// item, its name, its child folders and the leaf items inserted directly under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xvanalysis {

// A tree item handle; 0 is none (the tree's root as a parent).
using TreeItem = uintptr_t;

// What the folder nodes need of a tree control.
class ITreeItems {
 public:
  // Inserts an item under `parent`, last among its siblings, with the text, the image for both the
  // normal and the selected state and `itemData` as its parameter; the new item, 0 on failure.
  virtual TreeItem InsertItem(TreeItem parent, const std::string& text, int32_t image,
                              uintptr_t itemData) = 0;
  virtual void DeleteItem(TreeItem item) = 0;

 protected:
  ~ITreeItems() = default;
};

// The data attached to one workspace item; the kinds and texts are the workspace's.
struct CWorkSpaceItem {
  CWorkSpaceItem(int32_t kind, std::string firstText, std::string secondText, int32_t number)
      : kind(kind),
        firstText(std::move(firstText)),
        secondText(std::move(secondText)),
        number(number) {}
  int32_t kind;
  std::string firstText;
  std::string secondText;
  int32_t number;
};

struct CWorkSpaceFolder {
  struct Leaf {
    ITreeItems* tree = nullptr;
    TreeItem item = 0;
  };

  ITreeItems* tree = nullptr;
  TreeItem item = 0;  // 0 while the node has no item of its own
  std::string name;
  std::vector<std::unique_ptr<CWorkSpaceFolder>> children;
  std::vector<Leaf> leaves;

  // Inserts the node's own item under `parentItem` and takes the text as its name.
  TreeItem InsertItem(const std::string& text, uintptr_t itemData, int32_t image,
                      TreeItem parentItem);
  // Inserts a leaf under the node's own item and keeps it among the leaves.
  TreeItem InsertChildItem(const std::string& text, int32_t image, uintptr_t itemData);

  // Depth first over the descendants (not the node itself): each child is compared before its
  // own children are searched, and one child's subtree is searched before the next child.
  CWorkSpaceFolder* FindFolder(const std::string& name);
  // Only the direct children.
  CWorkSpaceFolder* FindChildFolder(const std::string& name);

  // The folder a source path's file belongs in: for each folder of the path (each part a '\'
  // follows; double-byte characters are kept whole) the child of that name, made when missing.
  // A path is walked one level at a time, so a folder of the same name deeper in another branch
  // is never taken. A new node gets an item under the current node's item with image
  // `folderImage` and the parameter `makeItemData(name)` gives.
  using ItemDataMaker = uintptr_t (*)(const std::string& folderName, void* context);
  CWorkSpaceFolder* WalkFolderPath(const std::string& path, int32_t folderImage,
                                   ItemDataMaker makeItemData, void* context);

  // Removes the subtree from the tree and frees it: the children (each after its own subtree),
  // then the leaves, then the node's own item. Every removed item is appended to `deleted`, so
  // the caller can free the item data it attached. Both vectors end empty.
  void DeleteTree(std::vector<TreeItem>& deleted);
};

}  // namespace xvanalysis
