/*
 * Fills three trees from the debugger's source list and the debug file, and turns clicks on their
 * items into changes of the shared DebuggerState and calls to the source window. Each build ties a
 * root folder to a Recorder, which inserts into the real tree and stores the item's data in items_
 * under the tree's handle. Later events arrive with only a handle: FindItemData gives the data,
 * FileIndexOf the source file, and the state then takes file and line. Commands work on the file
 * that ContextMenu stored before. Clear has to run while the trees still exist, and the destructor
 * calls it too.
 */
#include "debugger/framework/workspace.h"

#include <cstdio>
#include <cstring>

#include "debugger/debug_file_records.h"
#include "debugger/debugger_state.h"
#include "debugger/type_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/strings.h"

namespace xvanalysis {

namespace {

// True when the name holds '@' outside double-byte characters (a member function's name).
bool HasMemberMark(const char* name) {
  // The second byte of a double-byte character can have the value of '@', so pairs are skipped
  // whole. A lead byte right before the end stops the loop, which would otherwise step over the
  // terminator.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    if (common::IsLeadByte(*p)) {
      if (p[1] == 0) break;
      ++p;
      continue;
    }
    if (*p == '@') return true;
  }
  return false;
}

// A text shorter than the start does not match, and an empty start matches everything.
bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Building a std::string from a null pointer is undefined, so the debug file's names pass through
// here.
std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

TreeItem CWorkSpace::Recorder::InsertItem(TreeItem parent, const std::string& text, int32_t image,
                                          uintptr_t itemData) {
  // The data is the workspace's from here on, whether the tree took the item or not.
  std::unique_ptr<CWorkSpaceItem> data(reinterpret_cast<CWorkSpaceItem*>(itemData));
  // The tree gets the bare pointer while items_ owns the object. The map entry is made after the
  // insertion, so FindItemData does not know the item yet if the tree reports an event during the
  // call. With handle 0 the data is freed on return.
  const TreeItem item = tree != nullptr ? tree->InsertItem(parent, text, image, itemData) : 0;
  if (item != 0) owner->items_[item] = std::move(data);
  return item;
}

void CWorkSpace::Recorder::DeleteItem(TreeItem item) {
  // Only the tree's item goes; its data stays in items_ until Clear.
  if (tree != nullptr) tree->DeleteItem(item);
}

uintptr_t CWorkSpace::MakeFolderData(const std::string& name, void*) {
  return reinterpret_cast<uintptr_t>(new CWorkSpaceItem(kFolder, name, name, 0));
}

CWorkSpace::~CWorkSpace() {
  Clear();
}

void CWorkSpace::StartTree(CWorkSpaceFolder& root, Recorder& recorder, IWorkSpaceTree& tree) {
  // The recorder keeps the tree's address for later calls such as ShowCut and SelectFileItem, so
  // the tree must outlive its use here. Items of an earlier build are not removed; that is Clear's
  // work.
  recorder.owner = this;
  recorder.tree = &tree;
  root.tree = &recorder;
  root.item = 0;
}

bool CWorkSpace::ItemLess(const CWorkSpaceItem* a, const CWorkSpaceItem* b) {
  // Two nulls count as equal, which keeps this a valid strict order for sorting.
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  // The values of Kind set the order: folders (0) come before structs (1), and inside a struct
  // constructors (2) and destructors (3) come before functions (4), whatever their names.
  if (a->kind != b->kind) return a->kind < b->kind;
  // char_traits<char>::compare orders by unsigned bytes, the shorter first on a common start.
  return a->firstText < b->firstText;
}

std::string CWorkSpace::MakeLabel(IDebugFileFunction& function) {
  std::string label = Text(function.GetName()) + "(";
  for (int32_t i = 0; i < function.GetNumofArgument(); ++i) {
    if (i > 0) label += ", ";
    const int32_t code = function.GetArgumentTypeCode(i);
    const int32_t rank = function.GetArgumentRank(i);
    label += GetTypeText(code, Text(function.GetArgumentTypeName(i)), rank);
    // For these codes a rank of 2 adds "@2" after the type text, while rank 1 adds nothing.
    if (((code >= 22 && code <= 25) || code == 52) && rank > 1) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "@%d", rank);
      label += suffix;
    }
    label += " " + Text(function.GetArgumentName(i));
  }
  return label + ")";
}

bool CWorkSpace::BuildFileTree(IWorkSpaceTree& tree) {
  StartTree(fileRoot_, fileRecorder_, tree);
  const DebuggerState& state = GetDebuggerState();
  // One slot for each source, with the same index as sourceNames; 0 stays where no item was made.
  // The indexes hold only as long as the source list keeps its order.
  fileItems_.assign(state.sourceNames.size(), 0);
  for (size_t i = 0; i < state.sourceNames.size(); ++i) {
    const std::string& full = state.sourceNames[i];
    CWorkSpaceFolder* folder =
        fileRoot_.WalkFolderPath(full, kFolderImage, &CWorkSpace::MakeFolderData, nullptr);
    const std::string name = common::GetFileName(full);
    auto* data = new CWorkSpaceItem(kSourceFile, name, full, 1);
    // This tree is not sorted afterwards, so the files of a folder stay in the order of the source
    // list.
    const TreeItem item = folder->InsertChildItem(name, kFileImage, reinterpret_cast<uintptr_t>(data));
    fileItems_[i] = item;
    if (item != 0 && !IsSourceShown(int32_t(i))) tree.SetCut(item, true);
  }
  return true;
}

bool CWorkSpace::BuildFunctionTree(IWorkSpaceTree& tree) {
  StartTree(functionRoot_, functionRecorder_, tree);
  if (debugFile_ == nullptr) return true;
  for (int32_t i = 0; i < debugFile_->GetNumofFunction(); ++i) {
    IDebugFileFunction* function = debugFile_->GetFunction(i);
    // Leaves early with the items made so far still in the tree, unsorted; Clear removes them.
    if (function == nullptr) return false;
    const std::string name = Text(function->GetName());
    // Names with the member mark belong to structs, whose functions BuildStructTree lists.
    if (HasMemberMark(name.c_str()) || name == "NULL" || name == "0") continue;
    const std::string path = Text(function->GetDefinitionFile());
    CWorkSpaceFolder* folder = functionRoot_.WalkFolderPath(
        common::RemoveFirstFolder(path), kFolderImage, &CWorkSpace::MakeFolderData, nullptr);
    // The data holds the plain name and the full path: sorting goes by the name and not by the
    // label, and FileIndexOf shortens the path itself.
    auto* data = new CWorkSpaceItem(kFunction, name, path, function->GetDefinitionLine());
    folder->InsertChildItem(MakeLabel(*function), kFunctionImage, reinterpret_cast<uintptr_t>(data));
  }
  SortTree(functionRoot_);
  return true;
}

bool CWorkSpace::BuildStructTree(IWorkSpaceTree& tree) {
  StartTree(structRoot_, structRecorder_, tree);
  if (debugFile_ == nullptr) return true;
  for (int32_t i = 0; i < debugFile_->GetNumofStruct(); ++i) {
    IDebugFileStruct* record = debugFile_->GetStruct(i);
    if (record == nullptr) return false;
    const std::string name = Text(record->GetName());
    const std::string path = Text(record->GetDefinitionFile());
    CWorkSpaceFolder* folder = structRoot_.WalkFolderPath(
        common::RemoveFirstFolder(path), kFolderImage, &CWorkSpace::MakeFolderData, nullptr);
    // A struct is a folder node of its own, so that its members can hang below it and SortTree
    // reaches them. It needs its tree before InsertItem.
    auto node = std::make_unique<CWorkSpaceFolder>();
    node->tree = folder->tree;
    auto* data = new CWorkSpaceItem(kStruct, name, path, record->GetDefinitionLine());
    node->InsertItem(name, reinterpret_cast<uintptr_t>(data), kStructImage, folder->item);
    node->name = name;
    // The node stays at the same address when its unique_ptr moves into the children, so this
    // pointer remains good for the members.
    CWorkSpaceFolder* structNode = node.get();
    folder->children.push_back(std::move(node));
    for (int32_t m = 0; m < record->GetNumofFunction(); ++m) {
      IDebugFileFunction* member = record->GetFunction(m);
      if (member == nullptr) return false;
      const std::string label = MakeLabel(*member);
      int32_t kind = kFunction, image = kFunctionImage;
      if (StartsWith(label, name)) {
        kind = kConstructor;
        image = kConstructorImage;
      } else if (StartsWith(label, "~")) {
        kind = kDestructor;
        image = kDestructorImage;
      }
      // Members carry the whole label as their sort text, so overloads are ordered by their
      // arguments too.
      auto* memberData = new CWorkSpaceItem(kind, label, Text(member->GetDefinitionFile()),
                                            member->GetDefinitionLine());
      structNode->InsertChildItem(label, image, reinterpret_cast<uintptr_t>(memberData));
    }
  }
  SortTree(structRoot_);
  return true;
}

void CWorkSpace::SortTree(CWorkSpaceFolder& node) {
  for (auto& child : node.children) SortTree(*child);
  // The cast holds because StartTree gives the roots a Recorder, and the struct nodes copy their
  // folder's pointer.
  Recorder* recorder = static_cast<Recorder*>(node.tree);
  if (recorder == nullptr || recorder->tree == nullptr) return;
  recorder->tree->SortChildren(node.item, [](uintptr_t a, uintptr_t b) {
    return ItemLess(reinterpret_cast<const CWorkSpaceItem*>(a),
                    reinterpret_cast<const CWorkSpaceItem*>(b));
  });
}

void CWorkSpace::Clear() {
  std::vector<TreeItem> deleted;
  // The tree items go before items_ is emptied, because until then the trees hold pointers to that
  // data.
  fileRoot_.DeleteTree(deleted);
  functionRoot_.DeleteTree(deleted);
  structRoot_.DeleteTree(deleted);
  items_.clear();
  fileItems_.clear();
}

const CWorkSpaceItem* CWorkSpace::FindItemData(TreeItem item) const {
  const auto it = items_.find(item);
  return it == items_.end() ? nullptr : it->second.get();
}

TreeItem CWorkSpace::FindFileItem(const std::string& name) const {
  for (const auto& [item, data] : items_) {
    if (data->kind == kSourceFile && data->secondText == name) return item;
  }
  return 0;
}

int32_t CWorkSpace::FileIndexOf(const CWorkSpaceItem& data) const {
  const std::string name =
      data.kind == kSourceFile ? data.secondText : common::RemoveFirstFolder(data.secondText);
  return FindSourceFile(name);
}

void CWorkSpace::ShowCut(TreeItem item, int32_t fileIndex) {
  if (item == 0 || fileRecorder_.tree == nullptr) return;
  fileRecorder_.tree->SetCut(item, !IsSourceShown(fileIndex));
}

void CWorkSpace::ToggleFileShown() {
  const int32_t file = GetDebuggerState().workspaceFile;
  ToggleSourceShown(file);
  // The flag and the repaint do not depend on the tree; only the dimming needs an item, and after
  // Clear there is none.
  if (file >= 0 && size_t(file) < fileItems_.size()) ShowCut(fileItems_[size_t(file)], file);
  if (source_ != nullptr) source_->Repaint();
}

void CWorkSpace::SelectFileItem(int32_t fileIndex) {
  if (fileIndex < 0 || size_t(fileIndex) >= fileItems_.size()) return;
  const TreeItem item = fileItems_[size_t(fileIndex)];
  IWorkSpaceTree* tree = fileRecorder_.tree;
  if (item == 0 || tree == nullptr) return;
  // A closed folder on the way up ends the search without selecting, since a Win32 tree view would
  // open the folders to show the item.
  for (TreeItem up = tree->GetParent(item); up != 0; up = tree->GetParent(up)) {
    if (!tree->IsExpanded(up)) return;
  }
  tree->Select(item);
}

bool CWorkSpace::Activate(TreeItem item) {
  const CWorkSpaceItem* data = FindItemData(item);
  if (data == nullptr) return false;
  const int32_t file = FileIndexOf(*data);
  if (file < 0) return false;
  DebuggerState& state = GetDebuggerState();
  // Compared before the state is overwritten. A new file needs its layout before a line can be
  // scrolled into view; the same file only scrolls and repaints.
  const bool changed = state.shownFile != file;
  state.shownFile = file;
  state.shownLine = data->number;
  if (source_ != nullptr) {
    if (changed) source_->Relayout();
    source_->EnsureLineVisible(data->number);
    source_->Repaint();
  }
  return true;
}

std::vector<std::pair<uint32_t, const char*>> CWorkSpace::ContextMenu(TreeItem item) {
  const CWorkSpaceItem* data = FindItemData(item);
  if (data == nullptr) return {};
  const int32_t file = FileIndexOf(*data);
  if (file < 0) return {};
  DebuggerState& state = GetDebuggerState();
  // Asking for the menu has this side effect: ToggleFileShown later reads workspaceFile. An item
  // without a menu leaves the earlier choice in place.
  state.workspaceFile = file;
  state.ideFile = file;
  state.ideLine = data->number;
  std::vector<std::pair<uint32_t, const char*>> menu;
  if (data->kind == kSourceFile) {
    menu.emplace_back(kToggleShownCommand, "ｿｰｽ表示/非表示(&S)");
    menu.emplace_back(0, nullptr);
  }
  menu.emplace_back(kOpenFileCommand, "ｿｰｽﾌｧｲﾙを開く(&F)");
  return menu;
}

void CWorkSpace::SelectionChanged(TreeItem item) {
  DebuggerState& state = GetDebuggerState();
  if (!state.paused) return;
  const CWorkSpaceItem* data = FindItemData(item);
  if (data == nullptr || data->kind != kSourceFile) return;
  const int32_t file = FindSourceFile(data->secondText);
  // Selecting the file already shown changes nothing, which saves a new layout. Unlike Activate,
  // this leaves shownLine as it was.
  if (file < 0 || file == state.shownFile) return;
  state.shownFile = file;
  if (source_ != nullptr) source_->Relayout();
}

}  // namespace xvanalysis
