// The combo box's view: three inner components in a component set, the box (a white fill or the
// model's CG, W - 16 wide), the text (a text sprite inset by the margins, its font grown or shrunk
// to fill the height between them) and the 16-pixel drop button (a button whose normal, cursor-on
// and key-down looks are the down-arrow default looks). The combo box keeps no list and handles no
// event: every unmuted event of its parts, clicks on the box or the button among them, goes on to
// the owning component, and the script answers them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/core/events.h"
#include "parts/gui/gui_combo_box_model.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CComponentSet;
class CGUIButtonView;
class CGUIComponent;

class CGUIComboBoxView final : public CGUIView,
                               public CEventObserverBase,
                               public IUpdateEvent,
                               public IGUIViewLoader {
 public:
  // Width of the drop button at the right end of the box.
  static constexpr int32_t kButtonWidth = 16;

  CGUIComboBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);
  CGUIComboBoxView(const CGUIComboBoxView&) = delete;
  CGUIComboBoxView& operator=(const CGUIComboBoxView&) = delete;

  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override;

  int32_t GetComponentType(int32_t) override { return kViewComboBox; }
  int32_t GetViewKind() override { return kViewComboBox; }
  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  void ClearChanged() override {}
  bool HasFocus() override;
  // True selects the box; false takes the focus from every inner part.
  void SetFocus(bool focus) override;
  void SuspendUpdate() override { hold_.Suspend(); }
  void ResumeUpdate() override { hold_.Resume(this); }
  // The model's outer size, button included, for every state.
  int32_t GetWidth(int32_t) override { return model_.width; }
  int32_t GetHeight(int32_t) override { return model_.height; }
  void SetState(int32_t) override {}
  int32_t GetState() override { return IsCursorOn() ? 2 : 1; }
  void OnFocusGained() override {}
  void OnFocusLost() override {}
  void CollectPartsControllers(std::vector<CPartsController*>& controllers) override;
  void PrepareDraw() override;
  bool HitTest(int32_t x, int32_t y, int32_t state) override;
  bool IsCursorOn() override;
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool DumpText(const std::string& indent, std::string& out, const NumberToNameFunction&) override;

  // Rebuilds the box, the text and the button from the model; deferred while held. A width
  // below 16 or a height below 1 leaves the box without a surface; a negative text area leaves
  // the text's visible rectangle as it was.
  void OnUpdate() override;

  // The model's loaders with the view detached. Whatever the result, the view is attached again
  // and rebuilds from what was read, so that the control keeps following its model.
  bool Load(fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(IEXTreeReader* node);
  bool LoadRecord(int32_t, fileimage::CFileImageAnalyser& reader, bool) override {
    return Load(reader);
  }
  bool LoadTree(int32_t, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>&) override {
    return LoadFromTree(node);
  }

  CGUIComboBoxModel& model() { return model_; }
  CGUIComponent* box() const { return box_; }
  CGUIComponent* text() const { return text_; }
  CGUIComponent* button() const { return button_; }
  // The drop button's view (owned by its component); null when it could not be made.
  CGUIButtonView* buttonView() const { return buttonView_; }
  // Rebuilds run so far (for callers that coalesce changes).
  int32_t rebuildCount() const { return rebuildCount_; }

 private:
  ~CGUIComboBoxView() override;
  void BuildBox();
  void BuildText();
  void BuildButton();

  int32_t refCount_ = 1;
  std::unique_ptr<CComponentSet> set_;
  CGUIComponent* box_ = nullptr;
  CGUIComponent* text_ = nullptr;
  CGUIComponent* button_ = nullptr;
  CGUIButtonView* buttonView_ = nullptr;
  CGUIComboBoxModel model_;
  CGUIComponent* component_;
  // The drop button's normal, cursor-on and key-down looks.
  CGUIPlainCG arrowLooks_[3];
  CGUIUpdateHold hold_;
  int32_t rebuildCount_ = 0;
};

}  // namespace partsengine
