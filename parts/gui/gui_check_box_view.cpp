// The check box's view: its box and label, the rebuild of their looks, toggling on a release over
// them, and the per-frame layout.
#include "parts/gui/gui_check_box_view.h"

#include <algorithm>

#include "parts/core/component_set.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"

namespace partsengine {

namespace {
// Runs a check box as two inner components, a box and a label, that act as one control. Mouse and
// key events set the same state on both, and a left release with the cursor on them flips the flag
// through SetChecked. That stores the flag and notifies the model, whose listener call leads to
// OnUpdate, where the looks are rebuilt. Update then runs for each frame, copying the owner's
// settings to the parts, placing them and updating their trees.
constexpr int32_t kLeftButton = 1;
}  // namespace

CGUICheckBoxView::CGUICheckBoxView(CLLPartsFactory* factory, CGUIComponentList* list,
                                   CGUIComponent* component)
    : CGUIControlView(factory, list, component) {
  // Either cast can give null, so later code reaches the parts through ViewOf or tests them first.
  box_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  label_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  // Event 25, the check change, is left unmuted here, as SetChecked sends it on this subject.
  subject.muted[23] = subject.muted[24] = subject.muted[26] = true;
  checkSubject_.defaultSender = this;
  Attach();
}

CGUIPartsView* CGUICheckBoxView::ViewOf(CGUIComponent* part) const {
  return part != nullptr ? part->GetPartsView() : nullptr;
}

void CGUICheckBoxView::OnUpdate() {
  // While updates are held, nothing below runs and the rebuild count doesn't move.
  if (!hold_.Admit()) return;
  ++rebuildCount_;
  for (CGUIComponent* part : {box_, label_}) {
    CGUIPartsView* view = ViewOf(part);
    if (view == nullptr) continue;
    // The newly created mark is cleared as it is used, so the parts are marked changed for it once
    // and not on each rebuild.
    if (view->IsNewlyCreated()) {
      view->ClearNewlyCreated();
      if (view->GetParts() != nullptr) view->GetParts()->SetChanged();
    }
    if (part->model().clickable != 1) part->model().clickable = 1;
  }
  CGUIPartsView* boxView = ViewOf(box_);
  if (boxView != nullptr && boxView->GetParts() != nullptr) {
    // A CG look may store a new size and run the whole rebuild again through the listener.
    const int32_t before = rebuildCount_;
    BuildCheckBoxLooks(model_, *boxView->GetParts(), &MeasureCharWithTextService,
                       factory_ != nullptr ? factory_->GetFlatEngine() : nullptr);
    // A moved count means that a nested OnUpdate has already built the label with the new size. If
    // it was 5 before and is 6 now, this outer run has nothing left to do.
    if (rebuildCount_ != before) return;
  }
  CGUIPartsView* labelView = ViewOf(label_);
  if (labelView != nullptr && labelView->GetParts() != nullptr) {
    BuildCheckBoxLabel(model_, *labelView->GetParts(), &MeasureCharWithTextService);
  }
}

void CGUICheckBoxView::SetChecked(bool checked) {
  if (model_.checked == checked) return;
  const bool old = model_.checked;
  // The flag is stored before the notification because the rebuild chooses its looks from it.
  model_.checked = checked;
  model_.NotifyUpdate();
  checkSubject_.NotifyCheckChange(checked ? 1 : 0, this);
  // A check observer may have set the flag back (the radio box re-checks its member); the
  // view's observers then hear nothing, so that the last event they get matches the flag.
  if (model_.checked != old) subject.NotifyCheckChange(model_.checked ? 1 : 0, this);
}

void CGUICheckBoxView::ShowState(int32_t state) {
  // Both parts change together, so hovering over the label also lights the box.
  for (CGUIComponent* part : {box_, label_}) {
    if (CGUIPartsView* view = ViewOf(part)) view->SetState(state);
  }
}

void CGUICheckBoxView::OnMouseEnter(IEventSender* sender, int32_t x, int32_t y) {
  ShowState(2);
  CEventObserverBase::OnMouseEnter(sender, x, y);
}

void CGUICheckBoxView::OnMouseLeave(IEventSender* sender, int32_t x, int32_t y) {
  ShowState(1);
  CEventObserverBase::OnMouseLeave(sender, x, y);
}

void CGUICheckBoxView::OnMouseOver(IEventSender* sender, int32_t x, int32_t y, int32_t hoverTime) {
  // While pressed, the key-down look must stay, so the hover neither sets state 2 nor reaches the
  // base class.
  if (pressed_) return;
  ShowState(2);
  CEventObserverBase::OnMouseOver(sender, x, y, hoverTime);
}

void CGUICheckBoxView::OnKeyHeld(IEventSender* sender, int32_t key) {
  if (key == kLeftButton && IsCursorOn()) {
    ShowState(3);
    pressed_ = true;
  }
  CEventObserverBase::OnKeyHeld(sender, key);
}

void CGUICheckBoxView::OnKeyUp(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyUp(sender, key);
  if (key != kLeftButton) return;
  // Cleared even when the cursor has left, or OnMouseOver would go on ignoring hovers.
  pressed_ = false;
  if (IsCursorOn()) SetChecked(!model_.checked);
}

int32_t CGUICheckBoxView::GetWidth(int32_t) {
  CGUIPartsView* box = ViewOf(box_);
  CGUIPartsView* label = ViewOf(label_);
  const int64_t wb = box != nullptr ? box->GetWidth(1) : 0;
  if (!model_.IsLabelShown() || label == nullptr) return int32_t(wb);
  // The sum is made in 64 bits and clamped, so two large widths can't overflow. A box of 16 and a
  // label of 80 give 96.
  return int32_t(std::clamp<int64_t>(wb + label->GetWidth(1), INT32_MIN, INT32_MAX));
}

int32_t CGUICheckBoxView::GetHeight(int32_t) {
  CGUIPartsView* box = ViewOf(box_);
  CGUIPartsView* label = ViewOf(label_);
  const int32_t hb = box != nullptr ? box->GetHeight(1) : 0;
  if (!model_.IsLabelShown() || label == nullptr) return hb;
  return std::max(hb, label->GetHeight(1));
}

void CGUICheckBoxView::Update(int32_t elapsed, bool skipScaled,
                              const CPartsProjection& projection) {
  set_->UpdateMouse();
  if (box_ == nullptr || label_ == nullptr) return;
  const uint8_t labelShown = model_.IsLabelShown() ? 1 : 0;
  // Set outside the block below, so the label's visibility follows the model even when the
  // projection isn't shown.
  if (label_->model().show != labelShown) label_->model().show = labelShown;
  if (projection.show && component_ != nullptr) {
    const CGUIModel& owner = component_->model();
    // Half the height of the taller part is the centre line on which both are placed.
    const int32_t hh = GetHeight(1) / 2;
    for (CGUIComponent* part : {box_, label_}) {
      // The label is hidden in button mode and needs none of the owner's settings.
      if (part == label_ && model_.buttonMode) continue;
      CGUIModel& mine = part->model();
      if (mine.mipmap != owner.mipmap) mine.mipmap = owner.mipmap;
      if (mine.skipRate != owner.skipRate) mine.skipRate = owner.skipRate;
      if (mine.passCursor != owner.passCursor) mine.passCursor = owner.passCursor;
      if (mine.swipe != owner.swipe) mine.swipe = owner.swipe;
      for (int32_t s = 2; s <= 3; ++s) {
        const std::string sound = component_->GetStateString(s);
        if (part->GetStateString(s) != sound) mine.SetStateString(s, sound);
      }
    }
    int32_t ox = 0, oy = 0;
    // The origin is taken from the combined size, so the pair moves as one piece.
    CGUIComponent::OriginOffset(owner.originMode, GetWidth(1), GetHeight(1), ox, oy);
    if (box_->model().pixelDecide != owner.pixelDecide)
      box_->model().pixelDecide = owner.pixelDecide;
    CGUIPartsView* boxView = ViewOf(box_);
    CGUIPartsView* labelView = ViewOf(label_);
    const int32_t wb = boxView != nullptr ? boxView->GetWidth(1) : 0;
    const int32_t hb = boxView != nullptr ? boxView->GetHeight(1) : 0;
    const int32_t hl = labelView != nullptr ? labelView->GetHeight(1) : 0;
    // With a box 16 high, a label 24 high and no offset, the centre is 12: the box goes to y = 12
    // - 8 = 4 and the label to 12 - 12 = 0.
    const float bx = float(ox), by = float(int64_t(hh) - hb / 2 + oy);
    if (box_->GetPositionX() != bx || box_->GetPositionY() != by) box_->SetPosition(bx, by);
    // The label starts at the box's right edge, with no gap added.
    const float lx = float(int64_t(wb) + ox), ly = float(int64_t(hh) - hl / 2 + oy);
    if (label_->GetPositionX() != lx || label_->GetPositionY() != ly) label_->SetPosition(lx, ly);
  }
  // The trees are updated after the layout, so they work with this frame's positions. This happens
  // even when the projection isn't shown.
  box_->UpdateTree(elapsed, skipScaled, projection);
  label_->UpdateTree(elapsed, skipScaled, projection);
  SendFirstUpdateOnce();
}

}  // namespace partsengine
