// The button's view: one inner face component, held in a component set, whose states 1..3 show
// the look the model asks for (CG with the text, or the default look with the text; the disabled
// look in all three when the model is disabled). Clicks of the face go on only while enabled.
// Model changes rebuild the look at once, or once at the resume while the view is held.
#pragma once

#include <cstdint>

#include "parts/gui/gui_button.h"
#include "parts/gui/gui_control_view.h"

namespace partsengine {

class CGUIPartsView;

class CGUIButtonView final : public CGUIControlView<CGUIButtonModel, kViewButton> {
 public:
  CGUIButtonView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  // The face's size in its normal state.
  int32_t GetWidth(int32_t state) override;
  int32_t GetHeight(int32_t state) override;

  // The look rebuild; deferred while held.
  void OnUpdate() override;

  // Face clicks go on only while the model is enabled.
  void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) override;

  CGUIComponent* face() const { return face_; }

 private:
  ~CGUIButtonView() override = default;
  CGUIPartsView* FaceView() const;

  CGUIComponent* face_ = nullptr;
};

}  // namespace partsengine
