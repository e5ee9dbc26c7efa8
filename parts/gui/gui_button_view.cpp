// The button's view: its face component, the rebuild of the face's looks from the model, the per-
// frame placement, and the clicks it lets through.
#include "parts/gui/gui_button_view.h"

#include "parts/core/component_set.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"

namespace partsengine {

// Shows a button through one inner face component, painted from the model and kept in line with
// the owning component. A model change reaches OnUpdate, which rebuilds the looks of the face;
// Update then places the face by the owner's origin mode, copies the owner's input settings to it
// and updates its tree. A missing face is tolerated throughout: FaceView returns null, the sizes
// read as 0 and nothing is drawn.
CGUIButtonView::CGUIButtonView(CLLPartsFactory* factory, CGUIComponentList* list,
                               CGUIComponent* component)
    : CGUIControlView(factory, list, component) {
  face_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  for (int32_t e = 23; e <= 26; ++e) subject.muted[e] = true;
  Attach();
}

CGUIPartsView* CGUIButtonView::FaceView() const {
  return face_ != nullptr ? face_->GetPartsView() : nullptr;
}

void CGUIButtonView::OnUpdate() {
  if (!hold_.Admit()) return;
  CGUIPartsView* view = FaceView();
  if (view == nullptr || view->GetParts() == nullptr) return;
  CLLParts& parts = *view->GetParts();
  if (view->IsNewlyCreated()) {
    // Clearing the flag makes the extra SetChanged a one-time step instead of one for each
    // rebuild.
    view->ClearNewlyCreated();
    parts.SetChanged();
  }
  ++rebuildCount_;
  BuildButtonFaceLooks(model_, parts, &MeasureCharWithTextService,
                       factory_ != nullptr ? factory_->GetFlatEngine() : nullptr);
}

void CGUIButtonView::OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) {
  if (!model_.enabled) return;
  CEventObserverBase::OnClick(sender, x, y, key);
}

// Ignores the state asked for, so the button keeps its size while the cursor enters or presses it.
int32_t CGUIButtonView::GetWidth(int32_t) {
  CGUIPartsView* view = FaceView();
  return view != nullptr ? view->GetWidth(1) : 0;
}

int32_t CGUIButtonView::GetHeight(int32_t) {
  CGUIPartsView* view = FaceView();
  return view != nullptr ? view->GetHeight(1) : 0;
}

void CGUIButtonView::Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) {
  set_->UpdateMouse();
  if (face_ == nullptr) return;
  // While hidden, the face keeps its last position and settings; they catch up in the first shown
  // frame, before UpdateTree runs.
  if (projection.show && component_ != nullptr) {
    int32_t ox = 0, oy = 0;
    CGUIComponent::OriginOffset(component_->model().originMode, GetWidth(1), GetHeight(1), ox, oy);
    // Here and below, values are written only when they differ, so a frame without changes leaves
    // the face's position and model untouched.
    if (face_->GetPositionX() != float(ox) || face_->GetPositionY() != float(oy)) {
      face_->SetPosition(float(ox), float(oy));
    }
    const CGUIModel& owner = component_->model();
    CGUIModel& mine = face_->model();
    if (mine.skipRate != owner.skipRate) mine.skipRate = owner.skipRate;
    if (mine.pixelDecide != owner.pixelDecide) mine.pixelDecide = owner.pixelDecide;
    if (mine.passCursor != owner.passCursor) mine.passCursor = owner.passCursor;
    if (mine.swipe != owner.swipe) mine.swipe = owner.swipe;
    for (int32_t s = 2; s <= 3; ++s) {
      const std::string sound = component_->GetStateString(s);
      if (face_->GetStateString(s) != sound) mine.SetStateString(s, sound);
    }
    // The face stays clickable even for a disabled button; OnClick is where such a click is
    // dropped.
    if (mine.clickable != 1) mine.clickable = 1;
  }
  face_->UpdateTree(elapsed, skipScaled, projection);
  SendFirstUpdateOnce();
}

}  // namespace partsengine
