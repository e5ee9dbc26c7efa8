// The debugger's workspace: the tree of source files, the tree of the script's global functions
// and the tree of its structs with their member functions, each ordered by the sources' folders,
// built from the debug-information file and the debugger's source-file list. It answers the
// trees' activation, context menu and selection: an item shows its definition in the source
// window, a file item can be shown or hidden and opened in the attached tool.
//
// The workspace reaches its trees and the source window through two small seams of its own, so
// it is built and tested without either window. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debugger/workspace_folder.h"

class IDebugFile;
class IDebugFileFunction;

namespace xvanalysis {

// What the workspace needs of a tree control beyond inserting and deleting items.
class IWorkSpaceTree : public ITreeItems {
 public:
  // The item is drawn dimmed (a hidden source file) or normally.
  virtual void SetCut(TreeItem item, bool cut) = 0;
  // Orders the direct children of `parent` (0: the top level) by the items' data.
  virtual void SortChildren(TreeItem parent,
                            const std::function<bool(uintptr_t, uintptr_t)>& less) = 0;
  virtual TreeItem GetParent(TreeItem item) = 0;
  virtual bool IsExpanded(TreeItem item) = 0;
  virtual void Select(TreeItem item) = 0;

 protected:
  ~IWorkSpaceTree() = default;
};

// What the workspace asks of the debugger's source window.
class IWorkSpaceSource {
 public:
  // The shown file changed: lay the window out for it.
  virtual void Relayout() = 0;
  // Scrolls so that the 0-based line is in view.
  virtual void EnsureLineVisible(int32_t line) = 0;
  virtual void Repaint() = 0;

 protected:
  ~IWorkSpaceSource() = default;
};

class CWorkSpace {
 public:
  enum Kind : int32_t {
    kFolder = 0,
    kStruct = 1,
    kConstructor = 2,
    kDestructor = 3,
    kFunction = 4,
    kSourceFile = 5,
  };
  // Images of the trees' image list.
  static constexpr int32_t kStructImage = 0;
  static constexpr int32_t kConstructorImage = 3;
  static constexpr int32_t kDestructorImage = 4;
  static constexpr int32_t kFolderImage = 5;
  static constexpr int32_t kFileImage = 6;
  static constexpr int32_t kFunctionImage = 7;
  static constexpr uint32_t kToggleShownCommand = 42020;
  static constexpr uint32_t kOpenFileCommand = 42021;

  CWorkSpace() = default;
  CWorkSpace(const CWorkSpace&) = delete;
  CWorkSpace& operator=(const CWorkSpace&) = delete;
  ~CWorkSpace();

  void SetDebugFile(IDebugFile* file) { debugFile_ = file; }
  void SetSourceWindow(IWorkSpaceSource* source) { source_ = source; }

  // Each fills its tree; false only when the debug file fails to give a function or struct.
  bool BuildFileTree(IWorkSpaceTree& tree);
  bool BuildFunctionTree(IWorkSpaceTree& tree);
  bool BuildStructTree(IWorkSpaceTree& tree);
  // Removes every item from the three trees and frees the items' data.
  void Clear();

  // Flips the shown flag of the file chosen by the last context menu and shows it on its item.
  void ToggleFileShown();
  // Selects a file's item when all its folders are open (a top-level item always).
  void SelectFileItem(int32_t fileIndex);
  // The item of a source file by its full name (first in item order), 0 when none.
  TreeItem FindFileItem(const std::string& name) const;
  // The data of an item the workspace inserted, or null.
  const CWorkSpaceItem* FindItemData(TreeItem item) const;

  // The tree's activation of an item (double click or Enter): shows its definition; false when
  // the item has no data or names no listed source (the control then handles the click).
  bool Activate(TreeItem item);
  // The context menu's items for an item (command, UTF-8 text; 0 a separator), empty when the
  // item shows none. Chooses the item's file for the two commands.
  std::vector<std::pair<uint32_t, const char*>> ContextMenu(TreeItem item);
  // The tree's selection moved to `item`: while the script is stopped a file item becomes the
  // shown file.
  void SelectionChanged(TreeItem item);

  // "Name(type name, ...)" for a function or member.
  static std::string MakeLabel(IDebugFileFunction& function);
  // The tree order: items without data first, then by kind, then by name as unsigned bytes.
  static bool ItemLess(const CWorkSpaceItem* a, const CWorkSpaceItem* b);

 private:
  // Every item goes into its tree through one of these, which hands the item's data to the map.
  class Recorder : public ITreeItems {
   public:
    TreeItem InsertItem(TreeItem parent, const std::string& text, int32_t image,
                        uintptr_t itemData) override;
    void DeleteItem(TreeItem item) override;
    CWorkSpace* owner = nullptr;
    IWorkSpaceTree* tree = nullptr;
  };
  void StartTree(CWorkSpaceFolder& root, Recorder& recorder, IWorkSpaceTree& tree);
  static uintptr_t MakeFolderData(const std::string& name, void* context);
  void SortTree(CWorkSpaceFolder& node);
  // The listed file an item names, -1 when none.
  int32_t FileIndexOf(const CWorkSpaceItem& data) const;
  void ShowCut(TreeItem item, int32_t fileIndex);

  IDebugFile* debugFile_ = nullptr;
  IWorkSpaceSource* source_ = nullptr;
  std::map<TreeItem, std::unique_ptr<CWorkSpaceItem>> items_;
  // The file tree's items by file index (0 when none).
  std::vector<TreeItem> fileItems_;
  Recorder fileRecorder_;
  Recorder functionRecorder_;
  Recorder structRecorder_;
  CWorkSpaceFolder fileRoot_;
  CWorkSpaceFolder functionRoot_;
  CWorkSpaceFolder structRoot_;
  int32_t selectedFile_ = -1;
};

}  // namespace xvanalysis
