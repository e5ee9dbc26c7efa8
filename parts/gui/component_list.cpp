// A scene's numbered components: the blocks of numbers, finding, creating, walking, removing and
// clearing components, and their record.
#include "parts/gui/component_list.h"

#include <set>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "foundation/interface_registry.h"
#include "foundation/usernotice.h"
#include "parts/gui/gui_component.h"
#include "vm/error_box.h"
#include "vm/pellix_vm.h"

namespace partsengine {

namespace {

// One hook serves the lists of the whole process. While it is null, Load leaves out the relinking
// step.
CGUIComponentList::RelinkHook g_radioRelinkHook = nullptr;

// Block 0 holds the numbers below kBlockSize, and kBlockSize itself opens block 1. The block
// lookups turn away numbers below 1 first, so negative numbers do not reach the division.
int32_t BlockIndexOf(int32_t number) {
  return number / CPartsList::kBlockSize;
}

// The smallest entry: a saved flag of 0.
constexpr int64_t kMinListEntryBytes = 4;

void ShowInVMErrorBox(const std::string& text) {
  auto* vm = mainsystem::QueryMain<brelvm::IVM>(brelvm::IID_IVM);
  if (vm == nullptr) return;
  auto* box = static_cast<IErrorMsgBox*>(vm->GetInterface(&IID_IErrorMsgBox));
  if (box != nullptr) box->Show(text.c_str());
}

}  // namespace

// Passes the blocks' create and remove notices to the list's maker with the GUI component.
class CGUIComponentList::MakerRelay final : public IPartsListListener {
 public:
  // The relay belongs to the list it points back to, so the plain pointer lasts as long as the
  // relay does.
  explicit MakerRelay(CGUIComponentList* list) : list_(list) {}
  void OnRemoveParts(IPartsComponent* component) override {
    // The maker is looked up at each notice, so SetMaker also takes effect for blocks that already
    // exist.
    if (list_->maker_ != nullptr) {
      list_->maker_->OnRemoveComponent(static_cast<CGUIComponent*>(component));
    }
  }
  void OnAddParts(IPartsComponent* component) override {
    if (list_->maker_ != nullptr) {
      list_->maker_->OnCreateComponent(static_cast<CGUIComponent*>(component));
    }
  }

 private:
  CGUIComponentList* list_;
};

CGUIComponentList::CGUIComponentList(IEventObserver* observer, CLLPartsFactory* factory)
    : observer_(observer), factory_(factory), relay_(std::make_unique<MakerRelay>(this)) {
  CGUIComponent::InstallMaker();
}

// Clearing in the destructor body matters: removals send notices through relay_ and look numbers
// up in blocks_, and both still exist at this point.
CGUIComponentList::~CGUIComponentList() {
  Clear();
}

void CGUIComponentList::SetMaker(IMakeGUIComponent* maker) {
  maker_ = maker;
}

CPartsList* CGUIComponentList::GetOrCreateBlock(int32_t number) {
  if (number < 1) return nullptr;
  const int32_t index = BlockIndexOf(number);
  // Repeated calls for one block skip the map. The cached pointer stays good while blocks are
  // added, because each block is held by its own unique_ptr.
  if (lastBlock_ != nullptr && lastIndex_ == index) return lastBlock_;
  std::unique_ptr<CPartsList>& block = blocks_[index];
  if (!block) {
    block =
        std::make_unique<CPartsList>(index * CPartsList::kBlockSize, this, observer_, 0, &numbers_);
    block->SetListener(relay_.get());
  }
  lastIndex_ = index;
  lastBlock_ = block.get();
  return lastBlock_;
}

// Makes nothing, but a hit moves the cache, so even const lookups write to the list. A miss leaves
// the cache as it was.
CPartsList* CGUIComponentList::FindBlock(int32_t number) const {
  if (number < 1) return nullptr;
  const int32_t index = BlockIndexOf(number);
  if (lastBlock_ != nullptr && lastIndex_ == index) return lastBlock_;
  const auto found = blocks_.find(index);
  if (found == blocks_.end()) return nullptr;
  lastIndex_ = index;
  lastBlock_ = found->second.get();
  return lastBlock_;
}

bool CGUIComponentList::Exists(int32_t number) const {
  return Get(number) != nullptr;
}

CGUIComponent* CGUIComponentList::Get(int32_t number) const {
  CPartsList* block = FindBlock(number);
  return block != nullptr ? static_cast<CGUIComponent*>(block->Get(number)) : nullptr;
}

CGUIComponent* CGUIComponentList::GetOrCreate(int32_t number) {
  CPartsList* block = GetOrCreateBlock(number);
  return block != nullptr ? static_cast<CGUIComponent*>(block->CreateParts(number)) : nullptr;
}

// The one number check here that tells the user. The block lookups just give null for a number
// below 1.
bool CGUIComponentList::ValidatePartsNumber(int32_t number) {
  if (number > 0) return true;
  ShowInVMErrorBox(FormatToString(ENGINE_TEXT("無効なパーツ番号【 %d 】です\n"), number));
  return false;
}

void CGUIComponentList::Clear() {
  bool focused = false;
  if (maker_ == nullptr) {
    ForEachComponent([&](CGUIComponent* c) {
      if (c->view() != nullptr && c->view()->HasFocus()) focused = true;
    });
  }
  // Set only when there is no maker to notify and no view has the focus. It holds for the length
  // of the removals and is taken back at the end.
  clearingUnheard_ = maker_ == nullptr && !focused;
  // The first pass goes over every block before the second begins, so what it leaves behind stays
  // until the other blocks have had their first pass too. Joining the two loops would change that
  // order.
  for (auto& [index, block] : blocks_) block->RemoveAllWithoutController();
  for (auto& [index, block] : blocks_) block->RemoveAll();
  // The cache points into blocks_, so it is dropped before the blocks are destroyed. lastIndex_
  // may stay, because lookups test the pointer first.
  lastBlock_ = nullptr;
  blocks_.clear();
  clearingUnheard_ = false;
}

bool CGUIComponentList::HasRunningMotion() const {
  bool running = false;
  ForEachComponent([&](CGUIComponent* c) {
    // A motion that has reached its end time no longer counts, nor does one whose two times are
    // equal.
    if (c->model().motionTime < c->model().motionEndTime) running = true;
  });
  return running;
}

void CGUIComponentList::CollectPartsNumbers(std::vector<int32_t>& out) const {
  for (const auto& [index, block] : blocks_) block->CollectNumbers(out);
}

void CGUIComponentList::RemoveScriptParts(std::vector<int32_t>& values) {
  // Works in whole blocks: the block that holds kFirstSystemNumber and those after it are left
  // alone.
  const int32_t lastScriptBlock = BlockIndexOf(kFirstSystemNumber) - 1;
  for (auto& [index, block] : blocks_) {
    // The map walks in rising index order, so the first block past the limit ends the loop.
    if (index > lastScriptBlock) break;
    block->RemoveAllAndCollectValues(values);
  }
}

void CGUIComponentList::RemovePartsList(const std::vector<int32_t>& numbers) {
  for (auto& [index, block] : blocks_) block->RemovePartsList(numbers);
}

void CGUIComponentList::ForEachComponent(
    const std::function<void(CGUIComponent*)>& function) const {
  // Calling an empty std::function would throw, so nothing is walked. A callback must not call
  // Clear, which would destroy the blocks under the walk.
  if (!function) return;
  for (const auto& [index, block] : blocks_) {
    block->ForEachParts([&](IPartsComponent* c) { function(static_cast<CGUIComponent*>(c)); });
  }
}

void CGUIComponentList::PushMotions(bool push) {
  ForEachComponent([push](CGUIComponent* c) { c->model().PushMotion(push); });
}

bool CGUIComponentList::Save(fileimage::CFileImageMaker& writer, bool filtered) const {
  if (!clippers_.Save(writer)) return false;
  std::vector<CGUIComponent*> components;
  ForEachComponent([&](CGUIComponent* c) { components.push_back(c); });
  // The count includes components that the filter leaves out, since each still writes a flag.
  // Three components with the second left out give: 3, then 1 with number and record, 0, and 1
  // with number and record.
  writer.WriteInt(int32_t(components.size()));
  for (CGUIComponent* c : components) {
    // A filtered save keeps a component only if it is selectable, has a view, and that view's
    // component type in state 1 is not 21.
    const bool saved = !filtered || (c->model().selectable != 0 && c->view() != nullptr &&
                                     c->view()->GetComponentType(1) != 21);
    writer.WriteInt(saved ? 1 : 0);
    if (!saved) continue;
    writer.WriteInt(c->GetPartsNumber());
    if (!c->Save(writer)) return false;
  }
  return true;
}

bool CGUIComponentList::SaveAll(fileimage::CFileImageMaker& writer) const {
  return Save(writer, false);
}

bool CGUIComponentList::SaveFiltered(fileimage::CFileImageMaker& writer) const {
  return Save(writer, true);
}

bool CGUIComponentList::Load(int32_t version, fileimage::CFileImageAnalyser& reader) {
  Clear();
  if (!clippers_.Load(reader)) return false;
  int32_t count = 0;
  if (!reader.ReadInt(count) || count < 0) return false;
  // Checked in 64 bits before the loop: with 10 bytes left at 4 bytes per entry, a count of 2
  // passes and 3 is refused.
  if (int64_t(count) * kMinListEntryBytes > int64_t(reader.GetRemaining())) return false;
  std::vector<CGUIComponent*> loaded;
  for (int32_t i = 0; i < count; ++i) {
    int32_t flag = 0;
    if (!reader.ReadInt(flag)) return false;
    if (flag == 0) continue;
    int32_t number = 0;
    if (!reader.ReadInt(number)) return false;
    // A number met for the first time in this record is a component made just now.
    const bool made = Get(number) == nullptr;
    CGUIComponent* component = GetOrCreate(number);
    // GetOrCreate gives null for a number below 1, so such a record fails the load. Components
    // loaded before the failure stay in the list.
    if (component == nullptr || !component->Load(version, reader, false, made)) return false;
    loaded.push_back(component);
  }
  // Waits until every entry is loaded, so the hook can find components that come later in the
  // record. Only views of type 9 are passed to it.
  if (g_radioRelinkHook != nullptr) {
    for (CGUIComponent* component : loaded) {
      if (Get(component->GetPartsNumber()) == component && component->view() != nullptr &&
          component->view()->GetComponentType(1) == 9) {
        g_radioRelinkHook(component);
      }
    }
  }
  return true;
}

void CGUIComponentList::SetRadioRelinkHook(RelinkHook hook) {
  g_radioRelinkHook = hook;
}

// ---- tree ----

bool CGUIComponentTreeUnit::AddChild(int32_t number) {
  if (!CGUIComponentList::ValidatePartsNumber(number) || list_ == nullptr) return false;
  // A child that does not exist is made here, and it stays even if one of the tests below refuses
  // the link.
  CGUIComponent* child = list_->GetOrCreate(number);
  if (child == nullptr || child->OwnsController() || CheckCycle(child)) return false;
  // Compared before the parent number changes, while the child's controller owner still follows
  // from its old place in the tree.
  if (component_->FindControllerOwner() == child->FindControllerOwner()) child->ReleaseFocus();
  const int32_t oldParent = child->model().parentNumber;
  if (oldParent > 0) {
    // The old parent's list is updated so that it no longer names a child that has moved away.
    if (CGUIComponent* parent = list_->Get(oldParent)) parent->model().RemoveChild(number);
  }
  // Only the child's side of the link is set. The number is not put into this component's
  // children: the caller does that, as RelinkTree shows.
  child->model().parentNumber = component_->GetPartsNumber();
  return true;
}

bool CGUIComponentTreeUnit::CheckCycle(CGUIComponent* child) {
  if (child == nullptr) return false;
  // The set starts with the child, so reaching it on the way up means the new link would close a
  // loop. Putting 5 under 7 when 7 is already under 5 visits 7, then 5, and is refused. A
  // component made its own child is caught at the first step, and a loop already among the
  // ancestors also ends the walk.
  std::set<CGUIComponent*> visited{child};
  std::string path = FormatToString(ENGINE_TEXT("子 %d"), child->GetPartsNumber());
  for (CGUIComponent* at = component_; at != nullptr; at = at->Find(at->model().parentNumber)) {
    path += FormatToString(" -> %d", at->GetPartsNumber());
    if (!visited.insert(at).second) {
      path += ENGINE_TEXT(" 親");
      usernotice::ShowError(
          FormatToString(ENGINE_TEXT("パーツの親子関係に循環が発生しました。\n%s"), path));
      return true;
    }
  }
  return false;
}

void CGUIComponentTreeUnit::RemoveChild(int32_t number) {
  if (!model_->IsChild(number)) return;
  // Children are handed to the controller's owner, so a component that owns the controller itself
  // keeps its children.
  if (component_->OwnsController()) return;
  CGUIComponent* owner = component_->FindControllerOwner();
  if (owner == nullptr || list_ == nullptr) return;
  // A child that no longer exists is not made again (a parent going away during a clear would
  // bring back children already removed): its number just leaves the list.
  CGUIComponent* child = list_->Get(number);
  if (child != nullptr) {
    child->model().parentNumber = owner->GetPartsNumber();
    // Taken out before it is appended, so the owner lists the number once, as its last child.
    owner->model().RemoveChild(number);
    owner->model().children.push_back(number);
  }
  model_->RemoveChild(number);
}

void CGUIComponentTreeUnit::RemoveAllChildren() {
  // A copy is walked because RemoveChild changes model_->children on the way.
  const std::vector<int32_t> children = model_->children;
  for (int32_t number : children) RemoveChild(number);
}

void CGUIComponentTreeUnit::CollectChildren(std::vector<CGUIComponent*>& out) {
  for (int32_t number : model_->children) {
    // Numbers without a component are passed over, so the result can be shorter than the child
    // list.
    if (CGUIComponent* child = component_->Find(number)) out.push_back(child);
  }
}

void CGUIComponentTreeUnit::RelinkTree() {
  // A loop in saved child lists would recurse without end: each component relinks once.
  std::set<CGUIComponent*> done;
  struct Walker {
    std::set<CGUIComponent*>& done;
    void Run(CGUIComponent* at) {
      if (!done.insert(at).second) return;
      CGUIModel& model = at->model();
      // The saved list is emptied and built again from the links that AddChild accepts, so a
      // refused child drops out of it.
      const std::vector<int32_t> copy = model.children;
      model.children.clear();
      for (int32_t number : copy) {
        // This test must come before AddChild, which would create the missing component instead of
        // dropping its number.
        if (at->Find(number) == nullptr) continue;
        if (at->tree().AddChild(number)) {
          // Keeps a number that was saved twice from being listed twice: a saved 3, 4, 3 ends as
          // 4, 3.
          model.RemoveChild(number);
          model.children.push_back(number);
        }
      }
      // The walk needs its own copy, because relinking further down can move a child away from
      // this component and so shorten model.children.
      const std::vector<int32_t> relinked = model.children;
      for (int32_t number : relinked) {
        if (CGUIComponent* child = at->Find(number)) Run(child);
      }
    }
  };
  Walker{done}.Run(component_);
}

// The move RemoveChild makes, but started from the child. Without a parent, or without a
// controller owner to go to, the component stays where it is.
void CGUIComponentTreeUnit::DetachToControllerOwner() {
  if (component_->OwnsController()) return;
  CGUIComponent* parent = component_->Find(model_->parentNumber);
  if (parent == nullptr) return;
  CGUIComponent* owner = component_->FindControllerOwner();
  if (owner == nullptr) return;
  const int32_t number = component_->GetPartsNumber();
  parent->model().RemoveChild(number);
  // The owner may already list the number, or may itself be the parent, so it is taken out before
  // the push to avoid a second entry.
  owner->model().RemoveChild(number);
  owner->model().children.push_back(number);
  model_->parentNumber = owner->GetPartsNumber();
}

}  // namespace partsengine
