// A group of inner GUI components that a composite view (button, list box, scroll bar...) draws
// and drives as one object. The set listens to its components and turns their mouse events into
// the events of one object: the mouse enters the set when it comes over the first component,
// stays over it while it moves from one component to another (the hover time keeps growing), and
// leaves when it is over none. Every other event of a component passes on to the set's observers
// with the component as sender; swipes and the input end go on with the set as sender.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/events.h"

namespace partsengine {

class CGUIComponentList;
class IPartsComponent;

class CComponentSet : public CEventObserverBase {
 public:
  // The three values its owner view was created with; the set passes them to the components it
  // makes. The owner is not owned.
  CComponentSet(uint32_t context, CGUIComponentList* componentList, IPartsComponent* owner);
  ~CComponentSet() override;

  // Makes a component (parts number 1, the component list, the context, the owner) with the
  // registered component maker, appends it, observes it and returns it (the set keeps the
  // reference of creation). Null when none was made.
  IPartsComponent* AddComponent();
  // A null or absent component changes nothing; otherwise its entry and its result go, the set
  // stops observing it and releases it.
  void RemoveComponent(IPartsComponent* component);
  // The sum of the results that are 1 or more (saturating).
  int32_t SumPositiveResults() const;
  // Selects the view of the given component and unselects every other, in order.
  void SetSelected(IPartsComponent* selected);
  // True at the first component whose view is hit at (x, y) in the given state.
  bool DispatchToViews(int32_t x, int32_t y, int32_t state);
  // Calls fn once per component, in order (nothing for an empty callable).
  void ForEachComponent(const std::function<void(IPartsComponent*)>& fn);
  // Once per update of the owner view: the enter, over and leave of the whole set.
  void UpdateMouse();

  const std::vector<common::Ref<IPartsComponent>>& GetComponents() const { return components_; }
  const std::vector<int32_t>& GetResults() const { return results_; }
  int32_t GetTotal() const { return total_; }

  // Every event of a component (events.def); component_set.cpp says where each goes.
#define PARTS_EVENT PARTS_EVENT_OVERRIDE
#include "parts/core/events.def"
#undef PARTS_EVENT

 private:
  // The index of the component that sent an event; -1 when the sender is not in the set.
  int IndexOfSender(IEventSender* sender) const;

  std::vector<common::Ref<IPartsComponent>> components_;
  int32_t total_ = -1;
  std::vector<int32_t> results_;  // index-aligned with components_
  uint32_t context_;
  CGUIComponentList* componentList_;
  IPartsComponent* owner_;
};

}  // namespace partsengine
