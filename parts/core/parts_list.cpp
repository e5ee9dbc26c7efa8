// The parts list of one block of parts numbers: creating, finding, walking and removing its
// components, with the scene's registrations.
#include "parts/core/parts_list.h"

#include <algorithm>
#include <utility>

#include "foundation/common.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/gui_seam.h"

namespace partsengine {

namespace {

// Keeps the components of one number block in an array indexed by number minus base, and builds
// them through a replaceable maker function. CreateParts makes, observes and stores a part,
// reserves its ID and tells the listener; RemoveParts undoes this, and the bulk removals go
// through it so that the registrations are undone for each part. Walks cover only the used range,
// which CoverSlot widens and removal does not narrow. The maker pointer is shared by all lists,
// and until it is set CreateParts can make no new part.
PartsComponentMaker g_partsComponentMaker = nullptr;

}  // namespace

void SetPartsComponentMaker(PartsComponentMaker maker) {
  g_partsComponentMaker = maker;
}

IPartsComponent* MakePartsComponent(int32_t number, CGUIComponentList* owner, uint32_t context,
                                    IPartsComponent* parent) {
  return g_partsComponentMaker != nullptr ? g_partsComponentMaker(number, owner, context, parent)
                                          : nullptr;
}

CPartsList::CPartsList(int32_t base, CGUIComponentList* owner, IEventObserver* observer,
                       uint32_t context, common::CIDManager* idManager)
    : base_(base),
      slots_(new IPartsComponent*[size_t(kBlockSize)]),
      owner_(owner),
      observer_(observer),
      context_(context),
      idManager_(idManager) {}

// The removals still use the observer, the listener and the ID manager, so those that are set must
// outlive the list; DetachListener drops the listener beforehand.
CPartsList::~CPartsList() {
  RemoveAll();
}

bool CPartsList::InBlock(int32_t number) const {
  // Compared in 64 bits because base_ + count_ can pass INT32_MAX for a block near the top of the
  // range.
  return int64_t(number) >= base_ && int64_t(number) < int64_t(base_) + count_;
}

IPartsComponent* CPartsList::Get(int32_t number) const {
  return InBlock(number) ? SlotAt(int32_t(int64_t(number) - base_)) : nullptr;
}

// The entries come uninitialised from new[], so the gap up to the new index must be nulled as
// well. After index 5 the range is [5, 6); index 2 then clears slots 2 to 4 and gives [2, 6), and
// index 8 clears 6 to 8 and gives [2, 9).
void CPartsList::CoverSlot(int32_t index) {
  if (firstUsed_ >= endUsed_) {
    slots_[size_t(index)] = nullptr;
    firstUsed_ = index;
    endUsed_ = index + 1;
  } else if (index < firstUsed_) {
    std::fill(&slots_[size_t(index)], &slots_[size_t(firstUsed_)], nullptr);
    firstUsed_ = index;
  } else if (index >= endUsed_) {
    std::fill(&slots_[size_t(endUsed_)], &slots_[size_t(index)] + 1, nullptr);
    endUsed_ = index + 1;
  }
}

IPartsComponent* CPartsList::CreateParts(int32_t number) {
  if (!InBlock(number)) return nullptr;
  const int32_t index = int32_t(int64_t(number) - base_);
  if (IPartsComponent* existing = SlotAt(index)) return existing;
  // AdoptRef takes over the maker's reference and Detach later passes it to the slot, which
  // becomes its owner.
  auto made = common::AdoptRef(MakePartsComponent(number, owner_, context_, nullptr));
  if (made == nullptr) return nullptr;
  made->AddObserver(observer_);
  IPartsComponent* component = made.get();
  // Must come before the exchange below, which reads the slot: outside the used range that entry
  // is uninitialised and would be released as if it were a part.
  CoverSlot(index);
  // A part the maker put into this slot meanwhile gives way.
  common::AdoptRef(std::exchange(slots_[size_t(index)], made.Detach())).reset();
  if (idManager_ != nullptr) idManager_->ReserveID(number);
  if (listener_ != nullptr) listener_->OnAddParts(component);
  return component;
}

bool CPartsList::RemoveParts(int32_t number) {
  if (!InBlock(number)) return false;
  const int32_t index = int32_t(int64_t(number) - base_);
  IPartsComponent* component = SlotAt(index);
  if (component == nullptr) return false;
  // The listener comes first, while the part is still in its slot and Get still finds it.
  if (listener_ != nullptr) listener_->OnRemoveParts(component);
  component->RemoveObserver(observer_);
  // The slot is emptied before the release, so a destructor that comes back to this list finds
  // no dangling entry.
  slots_[size_t(index)] = nullptr;
  component->Release();
  if (idManager_ != nullptr) idManager_->ReleaseID(number);
  return true;
}

void CPartsList::RemoveAll() {
  for (int32_t i = firstUsed_; i < endUsed_; ++i) {
    if (slots_[size_t(i)] != nullptr) RemoveParts(base_ + i);
  }
}

void CPartsList::RemoveAllWithoutController() {
  for (int32_t i = firstUsed_; i < endUsed_; ++i) {
    IPartsComponent* component = slots_[size_t(i)];
    if (component != nullptr && !component->OwnsController()) RemoveParts(base_ + i);
  }
}

void CPartsList::RemoveAllAndCollectValues(std::vector<int32_t>& values) {
  for (int32_t i = firstUsed_; i < endUsed_; ++i) {
    IPartsComponent* component = slots_[size_t(i)];
    if (component == nullptr) continue;
    // Read before the removal, since the release can destroy the component.
    const int32_t value = component->GetPartsValue();
    if (RemoveParts(base_ + i)) values.push_back(value);
  }
}

void CPartsList::RemovePartsList(const std::vector<int32_t>& numbers) {
  for (int32_t number : numbers) RemoveParts(number);
}

void CPartsList::ForEachParts(const std::function<void(IPartsComponent*)>& function) {
  for (int32_t i = firstUsed_; i < endUsed_; ++i) {
    if (IPartsComponent* component = slots_[size_t(i)]) function(component);
  }
}

void CPartsList::BeginMotion() {
  ForEachParts([](IPartsComponent* c) { c->BeginMotion(); });
}

void CPartsList::EndMotion() {
  ForEachParts([](IPartsComponent* c) { c->EndMotion(); });
}

void CPartsList::UpdateMotion() {
  ForEachParts([](IPartsComponent* c) { c->UpdateMotion(); });
}

void CPartsList::ForEachPartsMotion(bool flag) {
  ForEachParts([flag](IPartsComponent* c) { c->SetTextureFilterFlags(flag); });
}

void CPartsList::CollectNumbers(std::vector<int32_t>& numbers) const {
  for (int32_t i = firstUsed_; i < endUsed_; ++i) {
    if (slots_[size_t(i)] != nullptr) numbers.push_back(base_ + i);
  }
}

CLLPartsFactory::CLLPartsFactory(CSoundManager* soundManager, CFlatEngine* flatEngine)
    : soundManager_(soundManager),
      flatEngine_(flatEngine),
      surfaceMaker_(std::make_unique<CConstructionSurfaceMaker>()) {}

// Defined here, where CConstructionSurfaceMaker is a complete type: the header only declares it,
// and the unique_ptr needs the full type to delete it.
CLLPartsFactory::~CLLPartsFactory() = default;

}  // namespace partsengine
