// Workspace folder nodes over a recording tree: items inserted where they belong, the depth-first
// FindFolder, paths walked one level at a time (a folder name met again deeper in another branch
// is not taken), double-byte folder names, and the order and reach of DeleteTree.
#include "debugger/workspace_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace xvanalysis {
namespace {

class RecordingTree : public ITreeItems {
 public:
  struct Item {
    TreeItem parent;
    std::string text;
    int32_t image;
    uintptr_t data;
  };
  TreeItem InsertItem(TreeItem parent, const std::string& text, int32_t image,
                      uintptr_t itemData) override {
    TreeItem item = next_++;
    items[item] = {parent, text, image, itemData};
    return item;
  }
  void DeleteItem(TreeItem item) override {
    deletedOrder.push_back(items.count(item) != 0 ? items[item].text : "?");
    items.erase(item);
  }
  // The texts from the root down to an item, joined by '/'.
  std::string PathOf(TreeItem item) const {
    std::string path;
    while (item != 0) {
      const Item& it = items.at(item);
      path = path.empty() ? it.text : it.text + "/" + path;
      item = it.parent;
    }
    return path;
  }

  std::map<TreeItem, Item> items;
  std::vector<std::string> deletedOrder;

 private:
  TreeItem next_ = 100;
};

uintptr_t DataFor(const std::string& name, void* context) {
  auto* made = static_cast<std::vector<std::string>*>(context);
  made->push_back(name);
  return uintptr_t(made->size());
}

CWorkSpaceFolder& AddChild(CWorkSpaceFolder& parent, const std::string& name) {
  auto child = std::make_unique<CWorkSpaceFolder>();
  child->tree = parent.tree;
  child->InsertItem(name, 0, 5, parent.item);
  parent.children.push_back(std::move(child));
  return *parent.children.back();
}

TEST(WorkSpaceFolder, InsertsItsItemAndLeaves) {
  RecordingTree tree;
  CWorkSpaceFolder folder;
  EXPECT_EQ(folder.item, 0u);
  EXPECT_TRUE(folder.name.empty());
  folder.tree = &tree;
  TreeItem own = folder.InsertItem("scripts", 7, 5, 0);
  EXPECT_EQ(folder.item, own);
  EXPECT_EQ(folder.name, "scripts");
  TreeItem leaf = folder.InsertChildItem("a.jaf", 2, 9);
  ASSERT_EQ(folder.leaves.size(), 1u);
  EXPECT_EQ(folder.leaves[0].item, leaf);
  EXPECT_EQ(folder.leaves[0].tree, &tree);
  EXPECT_EQ(tree.items[own].parent, 0u);
  EXPECT_EQ(tree.items[own].data, 7u);
  EXPECT_EQ(tree.items[own].image, 5);
  EXPECT_EQ(tree.items[leaf].parent, own);
  EXPECT_EQ(tree.items[leaf].image, 2);
  EXPECT_EQ(tree.items[leaf].data, 9u);
}

TEST(WorkSpaceFolder, FindFolderSearchesDepthFirst) {
  RecordingTree tree;
  CWorkSpaceFolder root;
  root.tree = &tree;
  root.name = "x";  // the node itself is never compared
  CWorkSpaceFolder& first = AddChild(root, "first");
  CWorkSpaceFolder& deep = AddChild(first, "x");
  CWorkSpaceFolder& later = AddChild(root, "x");
  CWorkSpaceFolder& second = AddChild(root, "second");
  CWorkSpaceFolder& under = AddChild(second, "leafy");
  struct Case {
    const char* name;
    CWorkSpaceFolder* found;
    CWorkSpaceFolder* child;
  } cases[] = {
      {"x", &deep, &later},  // the grandchild under the earlier child comes first
      {"first", &first, &first},    {"leafy", &under, nullptr}, {"lea", nullptr, nullptr},
      {"leafy2", nullptr, nullptr}, {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(root.FindFolder(c.name), c.found) << c.name;
    EXPECT_EQ(root.FindChildFolder(c.name), c.child) << c.name;
  }
  EXPECT_EQ(deep.FindFolder("x"), nullptr);
}

TEST(WorkSpaceFolder, PathsSharingAFolderNameLandInTheirOwnFolders) {
  RecordingTree tree;
  CWorkSpaceFolder root;
  root.tree = &tree;
  root.InsertItem("Files", 0, 1, 0);
  std::vector<std::string> made;
  struct Case {
    const char* path;
    const char* folder;  // the tree path of the folder the file goes in
  } cases[] = {
      {"b\\a\\y.plx", "Files/b/a"},
      {"a\\x.plx", "Files/a"},  // not b\a, where a depth-first search would find "a"
      {"b\\z.plx", "Files/b"},
      {"b\\a\\w.plx", "Files/b/a"},
      {"top.plx", "Files"},
      {"\x95\x5c\\d.plx", "Files/\x95\x5c"},  // a trail byte 0x5C is no separator
      {"a\\b\\a\\v.plx", "Files/a/b/a"},
  };
  for (const Case& c : cases) {
    CWorkSpaceFolder* folder = root.WalkFolderPath(c.path, 5, &DataFor, &made);
    ASSERT_NE(folder, nullptr) << c.path;
    EXPECT_EQ(tree.PathOf(folder->item), c.folder) << c.path;
  }
  // Each folder was made once, in the order first met, with the folder image.
  EXPECT_EQ(made, (std::vector<std::string>{"b", "a", "a", "\x95\x5c", "b", "a"}));
  size_t folders = 0;
  for (const auto& [item, it] : tree.items) {
    if (it.image == 5) ++folders;
  }
  EXPECT_EQ(folders, made.size());
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0]->name, "b");
  EXPECT_EQ(root.children[1]->name, "a");
}

TEST(WorkSpaceFolder, DeleteTreeRemovesChildrenThenLeavesThenItself) {
  RecordingTree tree;
  CWorkSpaceFolder root;
  root.tree = &tree;
  root.InsertItem("root", 0, 5, 0);
  CWorkSpaceFolder& a = AddChild(root, "a");
  a.InsertChildItem("a1", 2, 0);
  AddChild(a, "aa").InsertChildItem("aa1", 2, 0);
  root.InsertChildItem("r1", 2, 0);
  root.leaves.push_back({&tree, 0});  // a leaf that has lost its item is skipped
  CWorkSpaceFolder& b = AddChild(root, "b");
  b.InsertChildItem("b1", 2, 0);

  std::vector<TreeItem> deleted;
  root.DeleteTree(deleted);
  EXPECT_EQ(tree.deletedOrder,
            (std::vector<std::string>{"aa1", "aa", "a1", "a", "b1", "b", "r1", "root"}));
  EXPECT_EQ(deleted.size(), tree.deletedOrder.size());
  EXPECT_TRUE(tree.items.empty());
  EXPECT_TRUE(root.children.empty());
  EXPECT_TRUE(root.leaves.empty());
  EXPECT_EQ(root.item, 0u);
  for (TreeItem item : deleted) EXPECT_NE(item, 0u);
}

TEST(WorkSpaceFolder, DeleteTreeWithoutAnItemOfItsOwn) {
  RecordingTree tree;
  CWorkSpaceFolder holder;  // a root with no item: only its descendants' items go
  holder.tree = &tree;
  TreeItem outside = tree.InsertItem(0, "outside", 1, 0);
  AddChild(holder, "c").InsertChildItem("c1", 2, 0);
  std::vector<TreeItem> deleted;
  holder.DeleteTree(deleted);
  EXPECT_EQ(tree.deletedOrder, (std::vector<std::string>{"c1", "c"}));
  EXPECT_EQ(deleted.size(), 2u);
  ASSERT_EQ(tree.items.size(), 1u);
  EXPECT_EQ(tree.items.begin()->first, outside);
  // Deleting again finds nothing left.
  deleted.clear();
  holder.DeleteTree(deleted);
  EXPECT_TRUE(deleted.empty());
}

}  // namespace
}  // namespace xvanalysis
