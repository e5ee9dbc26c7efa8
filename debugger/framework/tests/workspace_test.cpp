// The workspace's three trees from a debug-information file written by hand, in a tree that keeps
// its items in a list: labels, folders, order, hidden files, and what activation, the context menu
// and the selection do with the shared debugger state.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "debugger/debug_file.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/workspace.h"
#include "debugger/tests/debug_file_fixture.h"
#include "tests/support/debug_file_writer.h"

namespace xvanalysis {
namespace {

// A tree control as lists: items by handle, each parent's children in order.
class ListTree : public IWorkSpaceTree {
 public:
  struct Item {
    TreeItem parent = 0;
    std::string text;
    int32_t image = 0;
    uintptr_t data = 0;
    bool cut = false;
    bool expanded = false;
  };
  TreeItem InsertItem(TreeItem parent, const std::string& text, int32_t image,
                      uintptr_t itemData) override {
    const TreeItem item = NextHandle();
    items[item] = {parent, text, image, itemData};
    children[parent].push_back(item);
    return item;
  }
  void DeleteItem(TreeItem item) override {
    auto& list = children[items[item].parent];
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    items.erase(item);
  }
  void SetCut(TreeItem item, bool cut) override { items[item].cut = cut; }
  void SortChildren(TreeItem parent,
                    const std::function<bool(uintptr_t, uintptr_t)>& less) override {
    auto& list = children[parent];
    std::stable_sort(list.begin(), list.end(),
                     [&](TreeItem a, TreeItem b) { return less(items[a].data, items[b].data); });
  }
  TreeItem GetParent(TreeItem item) override { return items[item].parent; }
  bool IsExpanded(TreeItem item) override { return items[item].expanded; }
  void Select(TreeItem item) override { selected = item; }

  // "text" per item in tree order, indented by two blanks a level.
  std::vector<std::string> Outline(TreeItem parent = 0, int depth = 0) {
    std::vector<std::string> lines;
    for (TreeItem item : children[parent]) {
      lines.push_back(std::string(size_t(depth) * 2, ' ') + items[item].text);
      for (const std::string& line : Outline(item, depth + 1)) lines.push_back(line);
    }
    return lines;
  }
  TreeItem Find(const std::string& text) const {
    for (const auto& [item, it] : items)
      if (it.text == text) return item;
    return 0;
  }

  std::map<TreeItem, Item> items;
  std::map<TreeItem, std::vector<TreeItem>> children;
  TreeItem selected = 0;

 private:
  // Handles are unique among all trees, as a real control's are.
  static TreeItem NextHandle() {
    static TreeItem next = 1;
    return next++;
  }
};

class RecordingSource : public IWorkSpaceSource {
 public:
  void Relayout() override { calls.push_back("relayout"); }
  void EnsureLineVisible(int32_t line) override { calls.push_back("line " + std::to_string(line)); }
  void Repaint() override { calls.push_back("repaint"); }
  std::vector<std::string> calls;
};

testsupport::DebugFunctionDesc Function(const std::string& name, const std::string& file,
                                        int32_t line,
                                        std::vector<testsupport::DebugArgumentDesc> args = {}) {
  testsupport::DebugFunctionDesc f;
  f.name = name;
  f.file = file;
  f.line = line;
  f.arguments = std::move(args);
  return f;
}

testsupport::DebugArgumentDesc Arg(int32_t code, int32_t rank, const std::string& name,
                                   const std::string& typeName = "") {
  testsupport::DebugArgumentDesc a;
  a.type.code = code;
  a.type.rank = rank;
  a.type.name = typeName;
  a.name = name;
  return a;
}

class WorkSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDebuggerState();
    InitSourceFileList(3);
    SetSourceFileName(0, "main.jaf");
    SetSourceFileName(1, "sys\\box.jaf");
    SetSourceFileName(2, "sys\\deep\\util.jaf");
    testsupport::DebugFileDesc desc;
    desc.address_maps = {{0}, {0}, {0}};
    desc.sources = {{"main.jaf", "a\n"}, {"sys\\box.jaf", "b\n"}, {"sys\\deep\\util.jaf", "c\n"}};
    desc.functions = {
        Function("zeta", "src\\main.jaf", 30, {Arg(10, 0, "n"), Arg(12, 0, "s")}),
        Function("Main", "src\\main.jaf", 3),
        Function("Box@Peek", "src\\sys\\box.jaf", 9),
        Function("NULL", "src\\main.jaf", 1),
        Function("0", "src\\main.jaf", 1),
        Function("alpha", "src\\sys\\deep\\util.jaf", 5),
    };
    testsupport::DebugStructDesc box;
    box.name = "Box";
    box.file = "src\\sys\\box.jaf";
    box.line = 2;
    box.functions = {Function("Peek", "src\\sys\\box.jaf", 9),
                     Function("~Box", "src\\sys\\box.jaf", 7), Function("Box", "src\\sys\\box.jaf", 4),
                     Function("Add", "src\\sys\\box.jaf", 12)};
    desc.structs = {box};
    ASSERT_TRUE(folder_.Load(debug_, testsupport::WriteDebugFile(desc)));
    ws_.SetDebugFile(&debug_);
    ws_.SetSourceWindow(&source_);
  }
  void TearDown() override {
    ws_.Clear();
    ResetDebuggerState();
  }

  debugfiletest::DebugFolder folder_;
  debugfile::CDebugFile debug_;
  RecordingSource source_;
  ListTree files_, functions_, structs_;
  CWorkSpace ws_;
};

TEST_F(WorkSpace, TheThreeTreesHoldTheirItemsInOrder) {
  ToggleSourceShown(1);  // box.jaf hidden: drawn dimmed
  ASSERT_TRUE(ws_.BuildFileTree(files_));
  ASSERT_TRUE(ws_.BuildFunctionTree(functions_));
  ASSERT_TRUE(ws_.BuildStructTree(structs_));
  // The file tree keeps the list's order, each file under its folders.
  EXPECT_EQ(files_.Outline(), std::vector<std::string>({"main.jaf", "sys", "  box.jaf", "  deep",
                                                        "    util.jaf"}));
  EXPECT_TRUE(files_.items[files_.Find("box.jaf")].cut);
  EXPECT_FALSE(files_.items[files_.Find("main.jaf")].cut);
  EXPECT_EQ(files_.items[files_.Find("box.jaf")].image, CWorkSpace::kFileImage);
  EXPECT_EQ(files_.items[files_.Find("sys")].image, CWorkSpace::kFolderImage);
  // Functions: members, "NULL" and "0" left out; folders first, then by name; the first folder
  // of the path is dropped.
  EXPECT_EQ(functions_.Outline(),
            std::vector<std::string>({"sys", "  deep", "    alpha()", "Main()",
                                      "zeta(int n, string s)"}));
  // Structs: the struct's folders before it, constructors, destructors, then methods.
  EXPECT_EQ(structs_.Outline(), std::vector<std::string>({"sys", "  Box", "    Box()", "    ~Box()",
                                                          "    Add()", "    Peek()"}));
  EXPECT_EQ(structs_.items[structs_.Find("Box()")].image, CWorkSpace::kConstructorImage);
  EXPECT_EQ(structs_.items[structs_.Find("~Box()")].image, CWorkSpace::kDestructorImage);
  EXPECT_EQ(structs_.items[structs_.Find("Box")].image, CWorkSpace::kStructImage);
  // Every item carries its data; the file items are found by their full names.
  const CWorkSpaceItem* util = ws_.FindItemData(ws_.FindFileItem("sys\\deep\\util.jaf"));
  ASSERT_NE(util, nullptr);
  EXPECT_EQ(util->kind, CWorkSpace::kSourceFile);
  EXPECT_EQ(util->firstText, "util.jaf");
  EXPECT_EQ(ws_.FindFileItem("util.jaf"), TreeItem(0));
  // Clear takes every item out of the trees.
  ws_.Clear();
  EXPECT_TRUE(files_.items.empty());
  EXPECT_TRUE(functions_.items.empty());
  EXPECT_TRUE(structs_.items.empty());
  EXPECT_EQ(ws_.FindItemData(1), nullptr);
}

TEST_F(WorkSpace, ActivationShowsTheDefinitionOfAListedSource) {
  ASSERT_TRUE(ws_.BuildFunctionTree(functions_));
  ASSERT_TRUE(ws_.BuildStructTree(structs_));
  EXPECT_TRUE(ws_.Activate(functions_.Find("alpha()")));
  EXPECT_EQ(GetDebuggerState().shownFile, 2);
  EXPECT_EQ(GetDebuggerState().shownLine, 5);
  EXPECT_EQ(source_.calls, std::vector<std::string>({"relayout", "line 5", "repaint"}));
  source_.calls.clear();
  // The same file again: no new layout.
  EXPECT_TRUE(ws_.Activate(functions_.Find("alpha()")));
  EXPECT_EQ(source_.calls, std::vector<std::string>({"line 5", "repaint"}));
  // A folder names no listed source: the control handles the click itself.
  source_.calls.clear();
  EXPECT_FALSE(ws_.Activate(functions_.Find("sys")));
  EXPECT_FALSE(ws_.Activate(0));
  EXPECT_TRUE(source_.calls.empty());
}

TEST_F(WorkSpace, TheContextMenuChoosesTheFileAndOffersItsCommands) {
  ASSERT_TRUE(ws_.BuildFileTree(files_));
  ASSERT_TRUE(ws_.BuildFunctionTree(functions_));
  using Menu = std::vector<std::pair<uint32_t, std::string>>;
  auto menu = [](const std::vector<std::pair<uint32_t, const char*>>& items) {
    Menu out;
    for (const auto& [id, text] : items) out.emplace_back(id, text != nullptr ? text : "");
    return out;
  };
  EXPECT_EQ(menu(ws_.ContextMenu(files_.Find("box.jaf"))),
            Menu({{42020, "ｿｰｽ表示/非表示(&S)"}, {0, ""}, {42021, "ｿｰｽﾌｧｲﾙを開く(&F)"}}));
  EXPECT_EQ(GetDebuggerState().workspaceFile, 1);
  EXPECT_EQ(GetDebuggerState().ideFile, 1);
  EXPECT_EQ(GetDebuggerState().ideLine, 1);
  EXPECT_EQ(menu(ws_.ContextMenu(functions_.Find("zeta(int n, string s)"))),
            Menu({{42021, "ｿｰｽﾌｧｲﾙを開く(&F)"}}));
  EXPECT_EQ(GetDebuggerState().ideFile, 0);
  EXPECT_EQ(GetDebuggerState().ideLine, 30);
  EXPECT_TRUE(ws_.ContextMenu(0).empty());  // empty space
  EXPECT_TRUE(ws_.ContextMenu(functions_.Find("sys")).empty());
  // 42020 on the chosen file hides it and dims its item; again shows it.
  ws_.ContextMenu(files_.Find("box.jaf"));
  ws_.ToggleFileShown();
  EXPECT_FALSE(IsSourceShown(1));
  EXPECT_TRUE(files_.items[files_.Find("box.jaf")].cut);
  ws_.ToggleFileShown();
  EXPECT_TRUE(IsSourceShown(1));
  EXPECT_FALSE(files_.items[files_.Find("box.jaf")].cut);
}

TEST_F(WorkSpace, SelectionSwitchesTheSourceOnlyWhileStopped) {
  ASSERT_TRUE(ws_.BuildFileTree(files_));
  const TreeItem box = files_.Find("box.jaf");
  ws_.SelectionChanged(box);  // running
  EXPECT_EQ(GetDebuggerState().shownFile, 0);
  EXPECT_TRUE(source_.calls.empty());
  GetDebuggerState().paused = true;
  ws_.SelectionChanged(box);
  EXPECT_EQ(GetDebuggerState().shownFile, 1);
  EXPECT_EQ(source_.calls, std::vector<std::string>({"relayout"}));
  ws_.SelectionChanged(files_.Find("sys"));  // a folder changes nothing
  EXPECT_EQ(GetDebuggerState().shownFile, 1);
  // A file item is selected only when its folders are open.
  ws_.SelectFileItem(2);
  EXPECT_EQ(files_.selected, TreeItem(0));
  files_.items[files_.Find("sys")].expanded = true;
  files_.items[files_.Find("deep")].expanded = true;
  ws_.SelectFileItem(2);
  EXPECT_EQ(files_.selected, files_.Find("util.jaf"));
  ws_.SelectFileItem(0);  // top level: always
  EXPECT_EQ(files_.selected, files_.Find("main.jaf"));
  ws_.SelectFileItem(7);
  EXPECT_EQ(files_.selected, files_.Find("main.jaf"));
}

}  // namespace
}  // namespace xvanalysis
