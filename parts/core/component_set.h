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

  const std::vector<IPartsComponent*>& GetComponents() const { return components_; }
  const std::vector<int32_t>& GetResults() const { return results_; }
  int32_t GetTotal() const { return total_; }

  void OnFirstUpdate(IEventSender* sender) override;
  void OnMouseEnter(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseMove(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseLeave(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseWheel(IEventSender* sender, int32_t forward, int32_t backward) override;
  void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) override;
  void OnMouseOver(IEventSender* sender, int32_t x, int32_t y, int32_t hoverTime) override;
  void OnDragBegin(IEventSender* sender) override;
  void OnDrag(IEventSender* sender, int32_t startX, int32_t startY, int32_t x, int32_t y) override;
  void OnDragEnd(IEventSender* sender) override;
  void OnPressBegin(IEventSender* sender, int32_t partsNumber) override;
  void OnPress(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) override;
  void OnRelease(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) override;
  void OnPressEnd(IEventSender* sender, int32_t partsNumber) override;
  void OnKeyDown(IEventSender* sender, int32_t key) override;
  void OnKeyHeld(IEventSender* sender, int32_t key) override;
  void OnKeyRepeat(IEventSender* sender, int32_t key) override;
  void OnKeyUp(IEventSender* sender, int32_t key) override;
  void OnSelect(IEventSender* sender) override;
  void OnUnselect(IEventSender* sender) override;
  void OnScrollChange(IEventSender* sender, int32_t position, int32_t range) override;
  void OnTextChange(IEventSender* sender) override;
  void OnCheckChange(IEventSender* sender, int32_t checked) override;
  void OnItemSelect(IEventSender* sender, int32_t index) override;

 private:
  // The index of the component that sent an event; -1 when the sender is not in the set.
  int IndexOfSender(IEventSender* sender) const;

  std::vector<IPartsComponent*> components_;
  int32_t total_ = -1;
  std::vector<int32_t> results_;  // index-aligned with components_
  uint32_t context_;
  CGUIComponentList* componentList_;
  IPartsComponent* owner_;
};

}  // namespace partsengine
