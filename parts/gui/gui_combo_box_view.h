// The combo box's view: three inner components in a component set, the box (a white fill or the
// model's CG, W - 16 wide), the text (a text sprite inset by the margins, its font grown or shrunk
// to fill the height between them) and the 16-pixel drop button (a button whose normal, cursor-on
// and key-down looks are the down-arrow default looks). The combo box keeps no list and handles no
// event: every unmuted event of its parts, clicks on the box or the button among them, goes on to
// the owning component, and the script answers them.
#pragma once

#include <cstdint>

#include "parts/gui/gui_combo_box_model.h"
#include "parts/gui/gui_control_view.h"
#include "parts/gui/gui_plain_cg.h"

namespace partsengine {

class CGUIButtonView;

class CGUIComboBoxView final : public CGUIControlView<CGUIComboBoxModel, kViewComboBox> {
 public:
  // Width of the drop button at the right end of the box.
  static constexpr int32_t kButtonWidth = 16;

  CGUIComboBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  // The model's outer size, button included, for every state.
  int32_t GetWidth(int32_t) override { return model_.width; }
  int32_t GetHeight(int32_t) override { return model_.height; }

  // Rebuilds the box, the text and the button from the model; deferred while held. A width
  // below 16 or a height below 1 leaves the box without a surface; a negative text area leaves
  // the text's visible rectangle as it was.
  void OnUpdate() override;

  CGUIComponent* box() const { return box_; }
  CGUIComponent* text() const { return text_; }
  CGUIComponent* button() const { return button_; }
  // The drop button's view (owned by its component); null when it could not be made.
  CGUIButtonView* buttonView() const { return buttonView_; }

 private:
  ~CGUIComboBoxView() override;
  void BuildBox();
  void BuildText();
  void BuildButton();

  CGUIComponent* box_ = nullptr;
  CGUIComponent* text_ = nullptr;
  CGUIComponent* button_ = nullptr;
  CGUIButtonView* buttonView_ = nullptr;
  // The drop button's normal, cursor-on and key-down looks.
  CGUIPlainCG arrowLooks_[3];
};

}  // namespace partsengine
