// The check box's view: two inner components in a component set, the box (states 1..3 show the
// unchecked or checked look) and the label (the text to the right of the box, hidden in button
// mode). A left release over either toggles the checked flag; the change goes to the check
// observers (the radio button box) first and then, as event 25, to the view's own observers.
#pragma once

#include <cstdint>
#include <vector>

#include "parts/core/events.h"
#include "parts/gui/gui_check_box.h"
#include "parts/gui/gui_control_view.h"

namespace partsengine {

class CGUIPartsView;

class CGUICheckBoxView final
    : public CGUIControlView<CGUICheckBoxModel, kViewCheckBox, IGUICheckState> {
 public:
  CGUICheckBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  // The box's size, widened by the label and as high as the taller of the two while the label
  // shows.
  int32_t GetWidth(int32_t state) override;
  int32_t GetHeight(int32_t state) override;

  // The look rebuild; deferred while held.
  void OnUpdate() override;

  // Nothing for the flag already held. Otherwise stores it, rebuilds, tells the check observers
  // and then, only when the stored flag still differs from the old one (a check observer may have
  // set it back), sends event 25 on the view's own subject.
  void SetChecked(bool checked);
  bool IsChecked() override { return model_.checked; }
  void AddCheckObserver(IEventObserver* observer) { checkSubject_.AddObserver(observer); }
  void RemoveCheckObserver(IEventObserver* observer) { checkSubject_.RemoveObserver(observer); }
  const ObserverList& GetCheckObservers() const { return checkSubject_.GetObservers(); }

  void OnMouseEnter(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseLeave(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseOver(IEventSender* sender, int32_t x, int32_t y, int32_t hoverTime) override;
  void OnKeyHeld(IEventSender* sender, int32_t key) override;
  void OnKeyUp(IEventSender* sender, int32_t key) override;

  CGUIComponent* box() const { return box_; }
  CGUIComponent* label() const { return label_; }

 private:
  ~CGUICheckBoxView() override = default;
  CGUIPartsView* ViewOf(CGUIComponent* part) const;
  void ShowState(int32_t state);

  CGUIComponent* box_ = nullptr;
  CGUIComponent* label_ = nullptr;
  bool pressed_ = false;
  CEventSubject checkSubject_;
};

}  // namespace partsengine
