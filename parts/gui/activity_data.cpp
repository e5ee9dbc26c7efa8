// An activity: reading its file into parts, the part names and numbers it keeps, its intents and
// children, and its record.
#include "parts/gui/activity_data.h"

#include <algorithm>
#include <utility>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "foundation/strings.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_radio_box_view.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

namespace {

// The keys are shared by DumpText and the loaders, so changing one changes both what is written
// and what can be read. This value goes to the LoadFromTree call of the parts, while the one under
// KeyVersion becomes version_.
const std::string& KeyPartsVersion() {
  return ENGINE_TEXT("パーツバージョン");
}
const std::string& KeyVersion() {
  return ENGINE_TEXT("バージョン");
}
const std::string& KeyEndKeys() {
  return ENGINE_TEXT("終了キー");
}
const std::string& KeyActivity() {
  return ENGINE_TEXT("アクティビティ");
}
const std::string& KeyExtension() {
  return ENGINE_TEXT("拡張");
}
// Read as closed when the integer is exactly 1; DumpPart writes 1 or 0 for every part it dumps.
const std::string& KeyClosed() {
  return ENGINE_TEXT("閉じている");
}
// The list gives the names and order of a part's children, and the tree under KeyChildren holds
// their nodes. Create reads the list and looks up each name in that tree, so a name may be listed
// without a node.
const std::string& KeyChildList() {
  return ENGINE_TEXT("子パーツリスト");
}
const std::string& KeyChildren() {
  return ENGINE_TEXT("子パーツ");
}

// Folds a null scene and a scene without a list into one null test. RemoveActivityPart and
// DumpPart dereference the scene directly, so their callers must have made this test or found a
// part through the list first.
CGUIComponentList* ListOf(const ActivityParts* scene) {
  return scene != nullptr ? scene->list : nullptr;
}

// An unset isLocked callback means that no part is locked. The scene must not be null.
bool IsLockedPart(const ActivityParts* scene, int32_t number) {
  return scene->isLocked && scene->isLocked(number);
}

// A locked part stays in the component list, but the callers drop it from the record all the same.
// A number of 0 or below, or one the list does not hold, is ignored.
void RemoveActivityPart(const ActivityParts* scene, int32_t number) {
  if (IsLockedPart(scene, number)) return;
  if (number > 0 && scene->list->Exists(number)) scene->list->RemovePartsList({number});
}

// Links the child under the parent; on success the child moves to the end of the parent's child
// list.
void AttachActivityPart(CGUIComponentList* list, int32_t parent, int32_t child) {
  // Numbers of 0 or below are refused because GetChildNumber gives 0 for an unknown name, so
  // callers can pass its result on untested.
  if (parent <= 0 || child <= 0) return;
  CGUIComponent* owner = list->Get(parent);
  if (owner == nullptr || !owner->tree().AddChild(child)) return;
  // Removing before appending keeps the number from standing twice in the list: with children 4,
  // 5, 6, attaching 5 gives 4, 6, 5.
  owner->model().RemoveChild(child);
  owner->model().children.push_back(child);
}

std::string GetNodeName(IEXTreeReader* tree, int32_t index) {
  common::CStringWrapper name;
  tree->GetGroupName(index, &name);
  return name.str();
}

// Adds to the set without clearing it, and repeated keys collapse into one. ReconcileWithEX
// therefore empties the set before calling this.
void ReadEndKeys(IEXReader* reader, std::set<int32_t>& keys) {
  const int32_t count = reader->GetElementCount(KeyEndKeys().c_str());
  for (int32_t i = 0; i < count; ++i) keys.insert(reader->GetArrayInt(KeyEndKeys().c_str(), i));
}

// Runs the rebuild of a radio button box after its check boxes were loaded.
void UpdateRadioBox(CGUIComponent* component) {
  // A part without a view, or with a view of another kind, is left alone, so the loader can call
  // this for every part it visited.
  CGUIView* view = component->view();
  if (view == nullptr || view->GetViewKind() != kViewRadioButtonBox) return;
  if (auto* update = dynamic_cast<IUpdateEvent*>(view)) update->OnUpdate();
}

// A count read from an image: every element takes at least `least` bytes.
bool CountFits(const fileimage::CFileImageAnalyser& reader, uint32_t count, uint64_t least) {
  // The product is taken in 64 bits, so a huge count cannot wrap round to a small one: 4294967295
  // elements of 11 bytes stay far above what remains. A corrupt count is thus refused before the
  // loop starts.
  return uint64_t(count) * least <= reader.GetRemaining();
}

// The minimum of 1 byte is the NUL of an empty name. On failure the names read so far stay in out,
// and LoadState and LoadFromPackedImage store them before they report the failure.
bool ReadNames(fileimage::CFileImageAnalyser& reader, std::vector<std::string>& out) {
  uint32_t count = 0;
  if (!reader.ReadUInt(count) || !CountFits(reader, count, 1)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!reader.ReadString(name)) return false;
    out.push_back(std::move(name));
  }
  return true;
}

// One entered part waiting for its properties. The node is null for a part that was listed without
// one; it is a bare pointer, so the reader it came from has to stay open until LoadProperties has
// run.
struct PartVisit {
  std::string name;
  IEXTreeReader* node;
};

}  // namespace

// The registered reader id belongs to the record, so it is given back here.
CActivityData::~CActivityData() {
  ReleaseExtension();
}

// The source is left with id -1. Otherwise its destructor would unregister the reader that the new
// record now owns.
CActivityData::CActivityData(CActivityData&& other) noexcept
    : version_(other.version_),
      children_(std::move(other.children_)),
      closed_(std::move(other.closed_)),
      removed_(std::move(other.removed_)),
      intents_(std::move(other.intents_)),
      endKeys_(std::move(other.endKeys_)),
      extensionReader_(std::exchange(other.extensionReader_, -1)),
      extension_(std::move(other.extension_)) {}

// The self test has to come first, as ReleaseExtension would otherwise unregister the very reader
// that is being kept. The old id is released before the new one overwrites it.
CActivityData& CActivityData::operator=(CActivityData&& other) noexcept {
  if (this == &other) return *this;
  ReleaseExtension();
  version_ = other.version_;
  children_ = std::move(other.children_);
  closed_ = std::move(other.closed_);
  removed_ = std::move(other.removed_);
  intents_ = std::move(other.intents_);
  endKeys_ = std::move(other.endKeys_);
  extensionReader_ = std::exchange(other.extensionReader_, -1);
  extension_ = std::move(other.extension_);
  return *this;
}

// ---- children ----

bool CActivityData::AddChild(const std::string& name, int32_t number) {
  // Names and numbers are both unique within a record, which makes GetChildName the reverse of
  // GetChildNumber. The loaders rely on the refusal to detect duplicate names.
  if (ContainsChildNumber(number) || ContainsChildName(name)) return false;
  children_.emplace(name, number);
  return true;
}

// Returns true for an unknown name as well, but notes a name in removed_ only if it was held.
// ReconcileWithEX reads removed_ to keep such parts from being made again. The part itself stays
// in the component list.
bool CActivityData::RemoveChild(const std::string& name) {
  if (children_.erase(name) != 0) removed_.insert(name);
  return true;
}

// Counts as removing every child by hand, so the names go to removed_; DestroyParts and
// DiscardLoadedParts empty the map without that note.
void CActivityData::ClearChildren() {
  for (const auto& [name, number] : children_) removed_.insert(name);
  children_.clear();
}

bool CActivityData::ContainsChildName(const std::string& name) const {
  return children_.count(name) != 0;
}

// The map is keyed by name, so a search by number walks all the children.
bool CActivityData::ContainsChildNumber(int32_t number) const {
  return std::any_of(children_.begin(), children_.end(),
                     [number](const auto& child) { return child.second == number; });
}

// 0 stands for no such child, and the linking code skips it.
int32_t CActivityData::GetChildNumber(const std::string& name) const {
  const auto it = children_.find(name);
  return it != children_.end() ? it->second : 0;
}

std::string CActivityData::GetChildName(int32_t number) const {
  for (const auto& [name, n] : children_) {
    if (n == number) return name;
  }
  return {};
}

// The index follows the map's name order, not the order in which children were added, and shifts
// when a child is added or removed. On false, name and number are left untouched.
bool CActivityData::GetChildAt(int32_t index, std::string& name, int32_t& number) const {
  if (index < 0 || index >= GetChildCount()) return false;
  auto it = children_.begin();
  std::advance(it, index);
  name = it->first;
  number = it->second;
  return true;
}

// Appends in the order of the part's own child list, which is the order the dump keeps. Children
// that do not belong to this activity are skipped, and out is not cleared first.
bool CActivityData::CollectChildNumbers(const ActivityParts* scene, int32_t number,
                                        std::vector<int32_t>& out) const {
  CGUIComponentList* list = ListOf(scene);
  CGUIComponent* part = list != nullptr && number > 0 ? list->Get(number) : nullptr;
  if (part == nullptr) return false;
  for (int32_t child : part->model().children) {
    if (ContainsChildNumber(child)) out.push_back(child);
  }
  return true;
}

// ---- intents and end keys ----

std::vector<std::string> CActivityData::GetIntentTargets(const std::string& name) const {
  const auto it = intents_.find(name);
  return it != intents_.end() ? it->second.targets : std::vector<std::string>{};
}

// Replaces all earlier targets, while AddIntentTarget appends and leaves the method alone. Setting
// target a with method 2 and then adding b gives targets a and b, still with method 2.
void CActivityData::SetIntent(const std::string& name, const std::string& target, int32_t method) {
  CIntentData& intent = intents_[name];
  intent.targets = {target};
  intent.method = method;
}

void CActivityData::AddIntentTarget(const std::string& name, const std::string& target) {
  intents_[name].targets.push_back(target);
}

int32_t CActivityData::GetIntentMethod(const std::string& name) const {
  const auto it = intents_.find(name);
  return it != intents_.end() ? it->second.method : 0;
}

// Keys come in ascending order. The 0 for an index out of range looks the same as a stored key of
// 0, so check against GetEndKeyCount.
int32_t CActivityData::GetEndKeyAt(int32_t index) const {
  if (index < 0 || index >= GetEndKeyCount()) return 0;
  auto it = endKeys_.begin();
  std::advance(it, index);
  return *it;
}

// ---- extension ----

void CActivityData::ReleaseExtension() {
  // Ids from 0 up are registered ones and -1 means none, so a second call does nothing.
  if (extensionReader_ >= 0) mainex::UnregisterEXReader(extensionReader_);
  extensionReader_ = -1;
}

// Expects the previous id to be released already, since it overwrites extensionReader_. If the
// text does not parse or no id is given out, the field stays at -1 while SetExtension still keeps
// the text.
void CActivityData::RegisterExtensionReader(const void* data, size_t size) {
  const auto reader = common::AdoptRef(exfile::CreateEXReaderFromText(data, size));
  if (reader == nullptr) return;
  const int32_t id = mainex::CreateEXReaderID();
  if (id >= 0) {
    mainex::RegisterEXReader(id, reader.get());
    extensionReader_ = id;
  }
}

void CActivityData::SetExtension(const std::string& text) {
  ReleaseExtension();
  extension_ = text;
  RegisterExtensionReader(text.data(), text.size());
}

// ---- whole record ----

void CActivityData::DestroyParts(const ActivityParts* scene, std::vector<int32_t>& values) {
  // Without a component list nothing happens at all, and even the record's children stay.
  if (ListOf(scene) == nullptr) return;
  for (const auto& [name, number] : children_) {
    CGUIComponent* part = number > 0 ? scene->list->Get(number) : nullptr;
    // The value must be read before the part is removed. There is one entry per child in name
    // order, with -1 for a child whose part is gone, so positions still match the children.
    values.push_back(part != nullptr ? part->model().partsValue : -1);
    RemoveActivityPart(scene, number);
  }
  children_.clear();
  closed_.clear();
  removed_.clear();
  ReleaseExtension();
  extension_.clear();
}

// Undoes a load that failed midway: the loaders return false without cleaning up, and the parts
// they made are found through children_. Unlike DestroyParts it empties the child map even without
// a list, and it keeps closed_, removed_ and the extension text.
void CActivityData::DiscardLoadedParts(const ActivityParts* scene) {
  if (ListOf(scene) != nullptr) {
    for (const auto& [name, number] : children_) RemoveActivityPart(scene, number);
  }
  children_.clear();
  ReleaseExtension();
}

// On false, out already holds the first lines, so the caller must discard it. A child without a
// part in the list fails the whole dump.
bool CActivityData::DumpText(std::string& out, const ActivityParts* scene) const {
  CGUIComponentList* list = ListOf(scene);
  out += KeyPartsVersion() + " = " + common::IntToString(kDumpPartsVersion) + "\r\n\r\n";
  out += KeyVersion() + " = " + common::IntToString(kStateVersion) + "\r\n\r\n";
  if (!endKeys_.empty()) {
    std::string keys;
    // Every key is followed by a comma, the last one too: keys 13 and 27 give [13, 27, ].
    for (int32_t key : endKeys_) keys += common::IntToString(key) + ", ";
    out += KeyEndKeys() + " = [" + keys + "]\r\n\r\n";
  }
  std::string parts;
  for (const auto& [name, number] : children_) {
    CGUIComponent* part = list != nullptr && number > 0 ? list->Get(number) : nullptr;
    if (part == nullptr) return false;
    // Only the roots are dumped from here. A part whose parent is also in the activity is written
    // by DumpPart under that parent, and would otherwise appear twice.
    if (ContainsChildNumber(part->model().parentNumber)) continue;
    if (!DumpPart(parts, scene, number, "*\t")) return false;
  }
  // The EX text reader refuses a tree name that no node follows, so an activity without parts
  // leaves the tree out: a missing tree reads back as a tree without parts.
  if (!parts.empty()) out += KeyActivity() + "\r\n" + parts;
  out += "\r\n";
  out += KeyExtension() + " = \"" + EscapeActivityText(extension_) + "\"\r\n\r\n";
  return true;
}

bool CActivityData::DumpPart(std::string& out, const ActivityParts* scene, int32_t number,
                             const std::string& indent) const {
  CGUIComponent* part = number > 0 ? scene->list->Get(number) : nullptr;
  if (part == nullptr) return false;
  // Each level adds two bytes of indent; deeper than the number of children means a loop in
  // the parent links.
  if (indent.size() > 2 * (children_.size() + 1)) return false;
  const std::string name = GetChildName(number);
  out += "\r\n" + indent + "\"" + EscapeActivityText(name) + "\"\r\n";
  const std::string inner = indent + "*\t";
  // Parts get a number-to-name lookup because numbers are handed out afresh at each load, so a
  // link can be kept in the file only by name.
  if (!part->DumpText(inner, out, [this](int32_t n) { return GetChildName(n); })) return false;
  out += inner + KeyClosed() + " = " + (IsClosed(name) ? "1" : "0") + "\r\n";
  const auto intent = intents_.find(name);
  if (intent != intents_.end()) intent->second.DumpText(inner, out);
  // Only children inside the activity are written. A part without any gets neither a child list
  // nor a child tree.
  std::vector<int32_t> childNumbers;
  if (!CollectChildNumbers(scene, number, childNumbers)) return false;
  if (childNumbers.empty()) return true;
  std::string list;
  for (int32_t child : childNumbers)
    list += "\"" + EscapeActivityText(GetChildName(child)) + "\", ";
  out += inner + KeyChildList() + " = [" + list + "]\r\n";
  out += inner + KeyChildren() + "\r\n";
  for (int32_t child : childNumbers) {
    if (!DumpPart(out, scene, child, inner + "*\t")) return false;
  }
  return true;
}

// The order of the sections must match LoadState. The closed flags and the extension text are not
// part of this record; ReconcileWithEX takes the extension from the activity file.
void CActivityData::SaveState(fileimage::CFileImageMaker& writer) const {
  writer.WriteUInt(kStateVersion);
  writer.WriteUInt(uint32_t(children_.size()));
  for (const auto& [name, number] : children_) {
    writer.WriteString(name);
    writer.WriteInt(number);
  }
  writer.WriteUInt(uint32_t(removed_.size()));
  for (const std::string& name : removed_) writer.WriteString(name);
  writer.WriteUInt(uint32_t(intents_.size()));
  for (const auto& [name, intent] : intents_) {
    writer.WriteString(name);
    intent.Save(writer);
  }
  writer.WriteUInt(uint32_t(endKeys_.size()));
  for (int32_t key : endKeys_) writer.WriteInt(key);
}

// Adds to what the record holds instead of replacing it, except for the intents, so a name or
// number already present makes it fail. What was read before a failure stays in the record.
bool CActivityData::LoadState(fileimage::CFileImageAnalyser& reader) {
  int32_t version = 0;
  if (!reader.ReadInt(version)) return false;
  version_ = version;
  uint32_t count = 0;
  // An entry takes at least 5 bytes: the NUL of its name and a 4-byte number.
  if (!reader.ReadUInt(count) || !CountFits(reader, count, 5)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    int32_t number = 0;
    if (!reader.ReadString(name) || !reader.ReadInt(number) || !AddChild(name, number)) {
      return false;
    }
  }
  // Records before version 3 have no list of removed names, so reading one there would consume the
  // intents that follow.
  if (version >= 3) {
    std::vector<std::string> removed;
    const bool ok = ReadNames(reader, removed);
    removed_.insert(removed.begin(), removed.end());
    if (!ok) return false;
  }
  intents_.clear();
  if (!reader.ReadUInt(count) || !CountFits(reader, count, 9)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    CIntentData intent;
    if (!reader.ReadString(name)) return false;
    const bool ok = intent.Load(reader);
    // Stored before the result is tested, so a partly read intent is kept too.
    intents_[name] = std::move(intent);
    if (!ok) return false;
  }
  if (!reader.ReadUInt(count) || !CountFits(reader, count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t key = 0;
    if (!reader.ReadInt(key)) return false;
    endKeys_.insert(key);
  }
  return true;
}

// ---- activity files ----

namespace {

// The three passes over the part trees of an EX-form file.
class ActivityTreeLoader {
 public:
  // Create or Enter must have run for all parts before LoadProperties, because properties name
  // other parts and the names resolve only once every part has its number.
  ActivityTreeLoader(CActivityData& record, CGUIComponentList* list, int32_t partsVersion)
      : record_(record), list_(list), partsVersion_(partsVersion) {}

  // Pass 1 steps 2 to 4 for a name with its number: the child, the part, the closed flag and
  // the intent.
  bool Enter(const std::string& name, int32_t number, IEXTreeReader* node,
             std::map<std::string, CIntentData>& intents) {
    // The child is recorded before its part is made, so that DiscardLoadedParts finds the part if
    // a later step fails. A name entered twice is refused here.
    if (number <= 0 || !record_.AddChild(name, number)) return false;
    if (list_->GetOrCreate(number) == nullptr) return false;
    visits_.push_back({name, node});
    if (node != nullptr && node->GetInt(KeyClosed().c_str()) == 1) record_.SetClosed(name);
    CIntentData intent;
    intent.LoadFromTree(node);
    // An empty intent does not overwrite. During ReconcileWithEX an intent restored from the state
    // record therefore survives when the file defines none for that name.
    if (!intent.IsEmpty()) intents[name] = std::move(intent);
    return true;
  }

  // Pass 1 over a part and the children its list names.
  bool Create(const std::string& name, IEXTreeReader* node,
              std::map<std::string, CIntentData>& intents) {
    // Works depth first, entering a parent before its children. The new number is needed
    // afterwards to attach them.
    const int32_t number = list_->GetNumberAllocator().CreateID();
    if (!Enter(name, number, node, intents)) return false;
    if (node == nullptr) return true;
    IEXTreeReader* subtree = node->FindChild(KeyChildren().c_str());
    const char* listKey = KeyChildList().c_str();
    for (int32_t i = 0; i >= 0 && node->ArrayElementExists(listKey, i); ++i) {
      common::CStringWrapper child;
      node->GetArrayString(listKey, i, &child);
      IEXTreeReader* childNode = subtree != nullptr ? subtree->FindChild(child.GetText()) : nullptr;
      // A part that lists itself or one of its ancestors ends here, since the name is already a
      // child and Enter refuses it. Loops in the file therefore fail the load instead of recursing
      // on.
      if (!Create(child.str(), childNode, intents)) return false;
      AttachActivityPart(list_, number, record_.GetChildNumber(child.str()));
    }
    return true;
  }

  // Passes 2 and 3 over the parts entered so far, in the order they were entered.
  bool LoadProperties() {
    // A name outside the activity resolves to 0.
    const NameToNumber resolve = [this](const std::string& n) { return record_.GetChildNumber(n); };
    for (const PartVisit& visit : visits_) {
      CGUIComponent* part = list_->Get(record_.GetChildNumber(visit.name));
      if (part == nullptr) return false;
      // A part listed without a node of its own keeps the properties it was made with.
      if (visit.node != nullptr && !part->LoadFromTree(partsVersion_, visit.node, resolve)) {
        return false;
      }
    }
    // A loop of its own, because a box is entered before its children and its check boxes would
    // not have their properties yet in the loop above.
    for (const PartVisit& visit : visits_) {
      if (CGUIComponent* part = list_->Get(record_.GetChildNumber(visit.name)))
        UpdateRadioBox(part);
    }
    return true;
  }

 private:
  CActivityData& record_;
  CGUIComponentList* list_;
  int32_t partsVersion_;
  std::vector<PartVisit> visits_;
};

// An EX reader over the file's bytes (text or binary); empty when they do not read.
common::Ref<IEXReader> OpenActivityReader(const std::vector<uint8_t>& bytes) {
  return common::AdoptRef(exfile::CreateEXReaderFromMemory(bytes.data(), bytes.size()));
}

std::string ReadEXString(IEXReader* reader, const std::string& key) {
  common::CStringWrapper text;
  reader->GetString(key.c_str(), &text);
  return text.str();
}

}  // namespace

// A false return can leave parts already made in both the list and the record; the caller has to
// discard them. The extension is set last, so a failed load registers no reader for it.
bool CActivityData::LoadFromEX(const std::vector<uint8_t>& bytes, const ActivityParts* scene) {
  CGUIComponentList* list = ListOf(scene);
  if (list == nullptr) return false;
  const common::Ref<IEXReader> reader = OpenActivityReader(bytes);
  if (reader.get() == nullptr) return false;
  const int32_t partsVersion = reader.get()->GetInt(KeyPartsVersion().c_str());
  version_ = reader.get()->GetInt(KeyVersion().c_str());
  ReadEndKeys(reader.get(), endKeys_);
  intents_.clear();
  ActivityTreeLoader loader(*this, list, partsVersion);
  if (IEXTreeReader* tree = reader.get()->GetTreeReader(KeyActivity().c_str())) {
    const int32_t count = tree->GetGroupCount();
    for (int32_t i = 0; i < count; ++i) {
      if (!loader.Create(GetNodeName(tree, i), tree->GetGroup(i), intents_)) return false;
    }
  }
  if (!loader.LoadProperties()) return false;
  SetExtension(ReadEXString(reader.get(), KeyExtension()));
  return true;
}

// Parts are read first and connected afterwards, since the image refers to parts by name and may
// name one that comes later. Children, links and check-box members wait in the entries map until
// every name has a number.
bool CActivityData::LoadFromPackedImage(int32_t componentVersion,
                                        fileimage::CFileImageAnalyser& reader,
                                        const ActivityParts* scene) {
  CGUIComponentList* list = ListOf(scene);
  // The record must be empty, as the names in the image are resolved through children_.
  if (list == nullptr || !children_.empty()) return false;
  int32_t version = 0;
  uint32_t partCount = 0;
  if (!reader.ReadInt(version)) return false;
  version_ = version;
  // A part entry takes at least its name's NUL, a child count and six link flags.
  if (!reader.ReadUInt(partCount) || !CountFits(reader, partCount, 11)) return false;
  constexpr int kLinkCount = 6;
  struct Entry {
    std::vector<std::string> children;
    std::string links[kLinkCount];
    bool hasCheckBoxes = false;
    std::vector<std::string> checkBoxes;
  };
  std::map<std::string, Entry> entries;
  for (uint32_t i = 0; i < partCount; ++i) {
    const int32_t number = list->GetNumberAllocator().CreateID();
    std::string name;
    Entry entry;
    if (!reader.ReadString(name) || !ReadNames(reader, entry.children)) return false;
    for (std::string& link : entry.links) {
      uint8_t flag = 0;
      if (!reader.ReadU8(flag)) return false;
      // The link's name follows only when the flag is 1; any other flag takes up its single byte.
      if (flag == 1 && !reader.ReadString(link)) return false;
    }
    // Has to be asked before GetOrCreate, which would make the answer true in every case. It
    // limits the cleanup below to a part that was made here.
    const bool existed = number > 0 && list->Exists(number);
    CGUIComponent* part = number > 0 ? list->GetOrCreate(number) : nullptr;
    bool ok = part != nullptr && part->Load(componentVersion, reader, true);
    if (ok && part->view() != nullptr && part->view()->GetViewKind() == kViewRadioButtonBox) {
      entry.hasCheckBoxes = true;
      // The member names directly follow the data of a radio button box, so the part must have
      // loaded its view before the kind can be tested.
      ok = ReadNames(reader, entry.checkBoxes);
    }
    if (!ok || !AddChild(name, number)) {
      // Not a child of the record yet, so the caller's discard would not find it.
      if (part != nullptr && !existed) RemoveActivityPart(scene, number);
      return false;
    }
    entries[name] = std::move(entry);
  }
  // The tree, from the child lists.
  for (const auto& [name, entry] : entries) {
    const int32_t number = GetChildNumber(name);
    CGUIComponent* part = number > 0 ? list->Get(number) : nullptr;
    if (part == nullptr) return false;
    // Clears the links the part holds after its load before the tree is rebuilt from names. Child
    // names that are not in the activity give 0 and are passed over.
    part->tree().RemoveAllChildren();
    for (const std::string& child : entry.children) {
      AttachActivityPart(list, number, GetChildNumber(child));
    }
  }
  // The six links, one pass per link.

  for (int link = 0; link < kLinkCount; ++link) {
    for (const auto& [name, entry] : entries) {
      const int32_t number = GetChildNumber(name);
      if (number == 0) return false;
      // 0 means that the link names no part of this activity, and the part keeps what it has. The
      // case numbers below are the positions of the links in the image.
      const int32_t target = GetChildNumber(entry.links[link]);
      if (target == 0) continue;
      CGUIComponent* part = list->Get(number);
      if (part == nullptr) return false;
      switch (link) {
        case 0:
          part->SetAlphaClipper(target);
          break;
        case 1:
          part->SetOnCursorShowLink(target);
          break;
        case 2:
          part->SetScrollXLink(target);
          break;
        case 3:
          part->SetScrollYLink(target);
          break;
        case 4:
          part->SetScrollAlphaLink(target);
          break;
        default:
          part->SetCheckBoxLink(target);
          break;
      }
    }
  }
  // Check-box lists: the members of a radio button box are the listed names that are parts of
  // the activity (its record's own numbers were dropped by the load).
  for (const auto& [name, entry] : entries) {
    if (!entry.hasCheckBoxes) continue;
    const int32_t number = GetChildNumber(name);
    CGUIComponent* part = number > 0 ? list->Get(number) : nullptr;
    if (part == nullptr) return false;
    auto* box = dynamic_cast<CGUIRadioButtonBoxView*>(part->view());
    if (box == nullptr) continue;
    box->RemoveAllMembers();
    for (const std::string& member : entry.checkBoxes) {
      const int32_t memberNumber = GetChildNumber(member);
      if (memberNumber > 0) box->AddMember(memberNumber);
    }
  }
  std::vector<std::string> closed;
  const bool closedOk = ReadNames(reader, closed);
  closed_.insert(closed.begin(), closed.end());
  if (!closedOk) return false;
  intents_.clear();
  uint32_t count = 0;
  if (!reader.ReadUInt(count) || !CountFits(reader, count, 9)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    CIntentData intent;
    if (!reader.ReadString(name) || !intent.Load(reader)) return false;
    intents_[name] = std::move(intent);
  }
  // The section must still be consumed, because the end keys come after it. The minimum sizes are
  // 5 for a group (NUL and item count), 8 for an item (4 skipped bytes and pair count) and 2 for a
  // pair (two NULs).
  if (version < 2) {
    // An obsolete section: read over, nothing kept.
    uint32_t groups = 0;
    if (!reader.ReadUInt(groups) || !CountFits(reader, groups, 5)) return false;
    for (uint32_t g = 0; g < groups; ++g) {
      std::string name;
      uint32_t items = 0;
      if (!reader.ReadString(name) || !reader.ReadUInt(items) || !CountFits(reader, items, 8)) {
        return false;
      }
      for (uint32_t j = 0; j < items; ++j) {
        uint32_t pairs = 0;
        if (!reader.Skip(4) || !reader.ReadUInt(pairs) || !CountFits(reader, pairs, 2)) {
          return false;
        }
        for (uint32_t k = 0; k < pairs; ++k) {
          std::string first, second;
          if (!reader.ReadString(first) || !reader.ReadString(second)) return false;
        }
      }
    }
  }
  if (!reader.ReadUInt(count) || !CountFits(reader, count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t key = 0;
    if (!reader.ReadInt(key)) return false;
    endKeys_.insert(key);
  }
  return true;
}

// Brings a record restored by LoadState in line with the activity file. Parts in both are kept,
// those the file lacks are dropped, and new ones are made. With a and b in the record and b and c
// in the file, a goes, b stays as it is and c is created.
bool CActivityData::ReconcileWithEX(const std::vector<uint8_t>& bytes, const ActivityParts* scene) {
  CGUIComponentList* list = ListOf(scene);
  if (list == nullptr) return false;
  // The holder must live until the return, since the found map and the loader keep bare node
  // pointers from this reader.
  const common::Ref<IEXReader> holder = OpenActivityReader(bytes);
  IEXReader* reader = holder.get();
  if (reader == nullptr) return false;
  // The extension reader is made from the file's extension text, as a fresh load makes it, so a
  // restored activity exposes the same data as a new one.
  SetExtension(ReadEXString(reader, KeyExtension()));
  // A file without the activity tree is an activity without parts, as a fresh load reads it (the
  // writer leaves the tree out for such an activity): the saved parts go as vanished ones, and
  // what the state record holds beyond its children stays.
  const int32_t partsVersion = reader->GetInt(KeyPartsVersion().c_str());
  version_ = reader->GetInt(KeyVersion().c_str());
  endKeys_.clear();
  ReadEndKeys(reader, endKeys_);

  // Every part node of the file by name (the first one met wins), with its parent's name.
  struct Found {
    // The parent is kept by name because new parts have no number yet; hasParent tells a top-level
    // part from a nested one.
    IEXTreeReader* node;
    std::string parent;
    bool hasParent;
  };
  std::map<std::string, Found> found;
  struct Walk {
    std::map<std::string, Found>& found;
    void operator()(IEXTreeReader* tree, const std::string* parent) {
      if (tree == nullptr) return;
      const int32_t count = tree->GetGroupCount();
      for (int32_t i = 0; i < count; ++i) {
        const std::string name = GetNodeName(tree, i);
        IEXTreeReader* node = tree->GetGroup(i);
        found.emplace(name,
                      Found{node, parent != nullptr ? *parent : std::string(), parent != nullptr});
        (*this)(node != nullptr ? node->FindChild(KeyChildren().c_str()) : nullptr, &name);
      }
    }
  };
  Walk{found}(reader->GetTreeReader(KeyActivity().c_str()), nullptr);

  // Parts the file no longer defines leave the scene (unless locked) and the record.
  const std::map<std::string, int32_t> held = children_;
  for (const auto& [name, number] : held) {
    // The erase does two jobs: it tells whether the file still defines the part, and it strikes
    // the part from found, so that only parts still to be made remain there.
    if (found.erase(name) != 0) continue;
    RemoveActivityPart(scene, number);
    children_.erase(name);
  }
  // Parts the script took out of the activity are not made again.
  for (const std::string& name : removed_) found.erase(name);

  ActivityTreeLoader loader(*this, list, partsVersion);
  for (const auto& [name, part] : found) {
    // All new parts are entered before the next loop attaches them, because found is in name order
    // and a child can come before its parent.
    if (!loader.Enter(name, list->GetNumberAllocator().CreateID(), part.node, intents_)) {
      return false;
    }
  }
  for (const auto& [name, part] : found) {
    const int32_t number = GetChildNumber(name);
    // The parent may be a part that was already held. If it is not in the activity, for example
    // because a script removed it, the new part is left without a parent here.
    if (part.hasParent && ContainsChildName(part.parent)) {
      AttachActivityPart(list, GetChildNumber(part.parent), number);
    }
    if (part.node == nullptr) continue;
    const char* listKey = KeyChildList().c_str();
    for (int32_t i = 0; i >= 0 && part.node->ArrayElementExists(listKey, i); ++i) {
      common::CStringWrapper child;
      part.node->GetArrayString(listKey, i, &child);
      // A new part can list a part that was already held, so names are resolved through the record
      // and not through found.
      AttachActivityPart(list, number, GetChildNumber(child.str()));
    }
  }
  // Covers only the parts entered above; parts that were already held do not get their properties
  // from the file again.
  return loader.LoadProperties();
}

}  // namespace partsengine
