// The component set of composite views.
#include "parts/core/component_set.h"

#include <algorithm>
#include <limits>

#include "media/input/input_engine.h"
#include "parts/core/gui_seam.h"
#include "parts/core/parts_helpers.h"

namespace partsengine {

// Keeps one hover state for a list of components and relays other events of theirs to the set's
// own observers. OnMouseOver and OnMouseLeave only record what each component reported, in
// results_, where -1 means the mouse is not over it. UpdateMouse later reads results_ together
// with total_, the hover time carried over from components already left, and sends enter, over or
// leave for the whole set. An index found in components_ is used directly on results_, so adding
// and removing must change both vectors together.
CComponentSet::CComponentSet(uint32_t context, CGUIComponentList* componentList,
                             IPartsComponent* owner)
    : context_(context), componentList_(componentList), owner_(owner) {}

CComponentSet::~CComponentSet() {
  // Taken out first, so that nothing a component does while it goes reaches a half-empty set.
  std::vector<common::Ref<IPartsComponent>> components;
  // With components_ empty, IndexOfSender finds nothing, so a late mouse over or leave from a
  // component cannot index the cleared results_.
  components.swap(components_);
  results_.clear();
  for (common::Ref<IPartsComponent>& component : components) {
    // The observer goes before the reference, since reset may destroy the component.
    component->RemoveObserver(this);
    component.reset();
  }
}

IPartsComponent* CComponentSet::AddComponent() {
  // AdoptRef takes over the reference of creation without adding another, so the set's entry is
  // what keeps the component alive. The returned pointer is borrowed.
  auto component = common::AdoptRef(MakePartsComponent(1, componentList_, context_, owner_));
  if (!component) return nullptr;
  IPartsComponent* added = component.get();
  components_.push_back(std::move(component));
  // Starts as not hovered. Both vectors have their new entry before the set begins to observe, so
  // the first event already finds a matching slot.
  results_.push_back(-1);
  added->AddObserver(this);
  return added;
}

void CComponentSet::RemoveComponent(IPartsComponent* component) {
  if (!component) return;
  const auto found = std::find(components_.begin(), components_.end(), component);
  if (found == components_.end()) return;
  const size_t index = static_cast<size_t>(found - components_.begin());
  // The set's reference goes after the observer is removed.
  const common::Ref<IPartsComponent> removed = std::move(*found);
  // The reference moved to the local above keeps the component alive past this erase, which
  // RemoveObserver below depends on.
  components_.erase(found);
  // The removed component's hover time leaves the sum with its entry. If it was the only one
  // hovered, the next UpdateMouse finds no result other than -1 and sends the leave.
  results_.erase(results_.begin() + static_cast<std::ptrdiff_t>(index));
  component->RemoveObserver(this);
}

int32_t CComponentSet::SumPositiveResults() const {
  // Added in 64 bits and clamped once at the end. Results of -1, 0, 12 and 5 give 17.
  int64_t sum = 0;
  for (int32_t result : results_) {
    if (result >= 1) sum += result;
  }
  return ClampToInt32(sum);
}

void CComponentSet::SetSelected(IPartsComponent* selected) {
  for (size_t i = 0; i < components_.size(); ++i) {
    IPartsComponent* component = components_[i].get();
    if (IGUIView* view = component->GetView()) view->Select(component == selected);
  }
}

bool CComponentSet::DispatchToViews(int32_t x, int32_t y, int32_t state) {
  // List order is priority: after a hit, later components are not asked. A component without a
  // view is passed over.
  for (size_t i = 0; i < components_.size(); ++i) {
    IGUIView* view = components_[i]->GetView();
    if (view && view->HitTest(x, y, state)) return true;
  }
  return false;
}

void CComponentSet::ForEachComponent(const std::function<void(IPartsComponent*)>& fn) {
  if (!fn) return;
  // The size is read again on each pass, so a component that fn appends is visited too.
  for (size_t i = 0; i < components_.size(); ++i) fn(components_[i].get());
}

void CComponentSet::UpdateMouse() {
  // A result of 0 counts as hovered, although it adds nothing to the sum.
  const bool under =
      std::any_of(results_.begin(), results_.end(), [](int32_t result) { return result != -1; });
  int32_t x = 0, y = 0;
  if (!quade::GetMousePos(&x, &y)) x = y = 0;
  if (under) {
    // A total_ of -1 means the set is outside. Setting it to 0 first makes the enter go out once
    // per stay, and the over follows in the same update.
    if (total_ == -1) {
      total_ = 0;
      subject.NotifyMouseEnter(x, y);
    }
    // Time of the components now hovered plus time kept from those left. With 30 carried over and
    // a new component at 5, observers get 35.
    subject.NotifyMouseOver(x, y, ClampToInt32(int64_t(SumPositiveResults()) + total_));
  } else if (total_ != -1) {
    total_ = -1;
    subject.NotifyMouseLeave(x, y);
  }
}

int CComponentSet::IndexOfSender(IEventSender* sender) const {
  if (!sender) return -1;
  for (size_t i = 0; i < components_.size(); ++i) {
    // Compares the component's event sender, not the component pointer. The null check above keeps
    // a component without a sender from matching.
    if (components_[i]->GetEventSender() == sender) return static_cast<int>(i);
  }
  return -1;
}

// The mouse bookkeeping: only results change; the set's own transitions happen in UpdateMouse.
void CComponentSet::OnMouseLeave(IEventSender* sender, int32_t, int32_t) {
  const int index = IndexOfSender(sender);
  if (index < 0) return;
  // Banks the time before the result is wiped, so the set's hover time does not restart when the
  // mouse crosses to a neighbour. A total of 0 and a result of 30 become 30 and -1.
  total_ = ClampToInt32(int64_t(total_) + results_[size_t(index)]);
  results_[size_t(index)] = -1;
}

void CComponentSet::OnMouseOver(IEventSender* sender, int32_t, int32_t, int32_t hoverTime) {
  const int index = IndexOfSender(sender);
  if (index < 0) return;
  // Replaces the value instead of adding to it, because hoverTime is already the component's
  // running time.
  results_[size_t(index)] = hoverTime;
}

// Not passed on: the set sends its own first update, enter and selection.
void CComponentSet::OnFirstUpdate(IEventSender*) {}
void CComponentSet::OnMouseEnter(IEventSender*, int32_t, int32_t) {}
void CComponentSet::OnSelect(IEventSender*) {}
void CComponentSet::OnUnselect(IEventSender*) {}

// Passed on with the component that sent them as sender.
void CComponentSet::OnMouseMove(IEventSender* sender, int32_t x, int32_t y) {
  subject.NotifyMouseMove(x, y, sender);
}
void CComponentSet::OnMouseWheel(IEventSender* sender, int32_t forward, int32_t backward) {
  subject.NotifyMouseWheel(forward, backward, sender);
}
void CComponentSet::OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) {
  subject.NotifyClick(x, y, key, sender);
}
void CComponentSet::OnDragBegin(IEventSender* sender) {
  subject.NotifyDragBegin(sender);
}
void CComponentSet::OnDrag(IEventSender* sender, int32_t startX, int32_t startY, int32_t x,
                           int32_t y) {
  subject.NotifyDrag(startX, startY, x, y, sender);
}
void CComponentSet::OnDragEnd(IEventSender* sender) {
  subject.NotifyDragEnd(sender);
}
void CComponentSet::OnPressBegin(IEventSender* sender, int32_t partsNumber) {
  subject.NotifyPressBegin(partsNumber, sender);
}
void CComponentSet::OnPress(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) {
  subject.NotifyPress(partsNumber, x, y, sender);
}
void CComponentSet::OnRelease(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) {
  subject.NotifyRelease(partsNumber, x, y, sender);
}
void CComponentSet::OnPressEnd(IEventSender* sender, int32_t partsNumber) {
  subject.NotifyPressEnd(partsNumber, sender);
}
void CComponentSet::OnKeyDown(IEventSender* sender, int32_t key) {
  subject.NotifyKeyDown(key, sender);
}
void CComponentSet::OnKeyHeld(IEventSender* sender, int32_t key) {
  subject.NotifyKeyHeld(key, sender);
}
void CComponentSet::OnKeyRepeat(IEventSender* sender, int32_t key) {
  subject.NotifyKeyRepeat(key, sender);
}
void CComponentSet::OnKeyUp(IEventSender* sender, int32_t key) {
  subject.NotifyKeyUp(key, sender);
}
void CComponentSet::OnScrollChange(IEventSender* sender, int32_t position, int32_t range) {
  subject.NotifyScrollChange(position, range, sender);
}
void CComponentSet::OnTextChange(IEventSender* sender) {
  subject.NotifyTextChange(sender);
}
void CComponentSet::OnCheckChange(IEventSender* sender, int32_t checked) {
  subject.NotifyCheckChange(checked, sender);
}
void CComponentSet::OnItemSelect(IEventSender* sender, int32_t index) {
  subject.NotifyItemSelect(index, sender);
}

// Passed on with the set as sender.
void CComponentSet::OnSwipeBegin(IEventSender* sender) {
  CEventObserverBase::OnSwipeBegin(sender);
}
void CComponentSet::OnSwipe(IEventSender* sender, int32_t x, int32_t y, int32_t posX, int32_t posY,
                            int32_t inertia) {
  CEventObserverBase::OnSwipe(sender, x, y, posX, posY, inertia);
}
void CComponentSet::OnSwipeEnd(IEventSender* sender) {
  CEventObserverBase::OnSwipeEnd(sender);
}
void CComponentSet::OnInputEnd(IEventSender* sender) {
  CEventObserverBase::OnInputEnd(sender);
}

}  // namespace partsengine
