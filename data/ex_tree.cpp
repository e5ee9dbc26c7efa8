// Tree nodes of EX data and their IEXTreeReader answers (see ex_tree.h).
#include "data/ex_tree.h"

#include "data/ex_mask.h"
#include "data/ex_store.h"
#include "foundation/engine_text.h"

namespace exfile {

// Keeps each child in two places: a vector that owns the children in order, and a map from masked
// name to child for lookup. Path queries split the path and take one FindChild step per part, and
// the typed getters fall back to a neutral result when nothing is found. Group and entry queries
// filter the vector each time, so groups and entries are numbered separately. Merge moves values
// over from another tree and adds the nodes it lacks.
CDefineDataTree::CDefineDataTree(const std::string& name, CDefineDataTree* parent)
    : name_(MaskString(name)), parent_(parent) {}

CDefineDataTree::~CDefineDataTree() = default;

std::string CDefineDataTree::GetName() const {
  return UnmaskString(name_);
}

// Creating the value turns a group into an entry, which shifts the group and entry numbering of
// the parent. The node keeps ownership.
CDefineData* CDefineDataTree::GetOrCreateValue() {
  if (!value_) value_ = std::make_unique<CDefineData>(GetName());
  return value_.get();
}

// Duplicate names are not refused: a later child of the same name is still reached by GetChild but
// not by FindChild. The returned pointer survives further additions, because the vector holds
// pointers and not nodes.
CDefineDataTree* CDefineDataTree::AddChild(const std::string& name) {
  children_.push_back(std::make_unique<CDefineDataTree>(name, this));
  CDefineDataTree* child = children_.back().get();
  childIndex_.emplace(MaskString(name), child);  // keeps the first child of a name
  return child;
}

// The index is keyed by masked names, so the wanted name is masked too instead of unmasking the
// keys.
CDefineDataTree* CDefineDataTree::FindChild(const std::string& name) const {
  const auto it = childIndex_.find(MaskString(StripQuotes(name)));
  return it == childIndex_.end() ? nullptr : it->second;
}

CDefineDataTree* CDefineDataTree::GetChild(int32_t index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[size_t(index)].get();
}

// A position in this list is the group index that GetGroupName and GetGroup use. With children a
// (entry), b and c (groups), group 0 is b.
std::vector<std::string> CDefineDataTree::CollectGroupNames() const {
  std::vector<std::string> names;
  for (const auto& child : children_) {
    if (!child->value_) names.push_back(child->GetName());
  }
  return names;
}

std::vector<std::string> CDefineDataTree::CollectEntryNames() const {
  std::vector<std::string> names;
  for (const auto& child : children_) {
    if (child->value_) names.push_back(child->GetName());
  }
  return names;
}

// The path starts below this node, whose own name is not part of it: "a.b" takes child a, then its
// child b.
CDefineDataTree* CDefineDataTree::FindNodeByPath(const std::vector<std::string>& parts) const {
  if (parts.empty()) return nullptr;
  const CDefineDataTree* node = this;
  for (const std::string& part : parts) {
    node = node->FindChild(part);
    if (!node) return nullptr;
  }
  return const_cast<CDefineDataTree*>(node);
}

CDefineData* CDefineDataTree::FindValueByPath(const std::string& path) const {
  const CDefineDataTree* node = FindNodeByPath(SplitDefinitionPath(path));
  // A group has no value, so its path gives null just like a missing one, and Exists answers false
  // for it.
  return node ? node->value_.get() : nullptr;
}

// Both nodes must have the same name, which the recursion ensures by pairing each child with a
// target of its name. A value in the source replaces the one here, but a child with a value is
// refused when its name is already taken.
bool CDefineDataTree::Merge(CDefineDataTree& source, std::string& messages) {
  if (GetName() != source.GetName()) {
    messages += ENGINE_TEXT("ノード名が一致していません\n");
    return false;
  }
  if (source.value_) value_ = std::move(source.value_);
  for (const auto& child : source.children_) {
    const std::string name = child->GetName();
    const bool present = HasChild(name);
    CDefineDataTree* target = nullptr;
    // Has to be tested before the recursive call below, which moves the value out of the child.
    if (child->value_) {
      if (!present) target = AddChild(name);
    } else if (!present) {
      target = AddChild(name);
    } else if (!value_) {
      target = FindChild(name);
    }
    if (!target) {
      // "ツリー内に同名の定義名【%s】が存在します\n" with the name.
      messages += ENGINE_TEXT("ツリー内に同名の定義名【") + name + ENGINE_TEXT("】が存在します\n");
      return false;
    }
    if (!target->Merge(*child, messages)) return false;
  }
  return true;
}

// Destroys the whole subtree, so pointers to its nodes and values become invalid. The name and the
// parent link stay.
void CDefineDataTree::Clear() {
  childIndex_.clear();
  children_.clear();
  value_.reset();
}

// ---- IEXTreeReader

CDefineData* CDefineDataTree::ValueAt(const char* path) const {
  return path ? FindValueByPath(path) : nullptr;
}

CDefineData* CDefineDataTree::ArrayElementAt(const char* path, int32_t index) const {
  const CDefineData* value = ValueAt(path);
  // Asking a value that is no array for an element gives null, which the callers treat like a
  // missing element.
  if (!value || value->GetKind() != kEXArray) return nullptr;
  return value->GetArray().GetElement(index);
}

int32_t CDefineDataTree::GetType(const char* path) {
  const CDefineData* value = ValueAt(path);
  return value ? value->GetKind() : kEXNone;
}

int32_t CDefineDataTree::GetArrayElementType(const char* path, int32_t index) {
  const CDefineData* element = ArrayElementAt(path, index);
  return element ? element->GetKind() : kEXNone;
}

bool CDefineDataTree::Exists(const char* path) {
  return ValueAt(path) != nullptr;
}

bool CDefineDataTree::ArrayElementExists(const char* path, int32_t index) {
  return ArrayElementAt(path, index) != nullptr;
}

// A missing value and a stored 0 look the same here; Exists tells them apart.
int32_t CDefineDataTree::GetInt(const char* path) {
  const CDefineData* value = ValueAt(path);
  return value ? value->GetInt() : 0;
}

float CDefineDataTree::GetFloat(const char* path) {
  const CDefineData* value = ValueAt(path);
  return value ? value->GetFloat() : 0.0f;
}

void CDefineDataTree::GetString(const char* path, IString* out) {
  if (!out) return;
  const CDefineData* value = ValueAt(path);
  // Without a value `out` is left untouched and keeps its earlier text.
  if (value) out->Set(value->GetString().c_str());
}

int32_t CDefineDataTree::GetArrayInt(const char* path, int32_t index) {
  const CDefineData* element = ArrayElementAt(path, index);
  return element ? element->GetInt() : 0;
}

float CDefineDataTree::GetArrayFloat(const char* path, int32_t index) {
  const CDefineData* element = ArrayElementAt(path, index);
  return element ? element->GetFloat() : 0.0f;
}

void CDefineDataTree::GetArrayString(const char* path, int32_t index, IString* out) {
  if (!out) return;
  const CDefineData* value = ValueAt(path);
  if (!value) return;
  // Once the path has a value, `out` is set whatever the index is.
  out->Set(value->GetArrayElementString(index).c_str());
}

int32_t CDefineDataTree::GetGroupCount() {
  return int32_t(CollectGroupNames().size());
}

int32_t CDefineDataTree::GetEntryCount() {
  // Each child is either a group or an entry, so 5 children with 2 groups leave 3 entries.
  return GetChildCount() - int32_t(CollectGroupNames().size());
}

namespace {
// On false `out` has not been written.
bool NameAt(const std::vector<std::string>& names, int32_t index, IString* out) {
  if (!out || index < 0 || index >= int32_t(names.size())) return false;
  out->Set(names[size_t(index)].c_str());
  return true;
}
}  // namespace

bool CDefineDataTree::GetGroupName(int32_t index, IString* out) {
  return NameAt(CollectGroupNames(), index, out);
}

bool CDefineDataTree::GetEntryName(int32_t index, IString* out) {
  return NameAt(CollectEntryNames(), index, out);
}

IEXTreeReader* CDefineDataTree::GetGroup(int32_t index) {
  const std::vector<std::string> names = CollectGroupNames();
  const std::string name =
      index >= 0 && index < int32_t(names.size()) ? names[size_t(index)] : std::string();
  return FindChild(name);
}

IEXTreeReader* CDefineDataTree::FindChild(const char* name) {
  // The explicit std::string selects the other overload; passing `name` itself would make this
  // function call itself endlessly.
  return name ? FindChild(std::string(name)) : nullptr;
}

}  // namespace exfile
