// The button's view: one inner face component, held in a component set, whose states 1..3 show
// the look the model asks for (CG with the text, or the default look with the text; the disabled
// look in all three when the model is disabled). Clicks of the face go on only while enabled.
// Model changes rebuild the look at once, or once at the resume while the view is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/core/events.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CComponentSet;
class CGUIComponent;
class CGUIPartsView;

class CGUIButtonView final : public CGUIView,
                             public CEventObserverBase,
                             public IUpdateEvent,
                             public IGUIViewLoader {
 public:
  CGUIButtonView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);
  CGUIButtonView(const CGUIButtonView&) = delete;
  CGUIButtonView& operator=(const CGUIButtonView&) = delete;

  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override;

  int32_t GetComponentType(int32_t) override { return kViewButton; }
  int32_t GetViewKind() override { return kViewButton; }
  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  void ClearChanged() override {}
  bool HasFocus() override;
  void SetFocus(bool focus) override;
  void SuspendUpdate() override { hold_.Suspend(); }
  void ResumeUpdate() override { hold_.Resume(this); }
  int32_t GetWidth(int32_t state) override;
  int32_t GetHeight(int32_t state) override;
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

  // The look rebuild; deferred while held.
  void OnUpdate() override;

  // The model's loaders with the view detached. Whatever the result, the view is attached again
  // and rebuilds from what was read, so that the control keeps following its model.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(int32_t partsVersion, IEXTreeReader* node);
  bool LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader, bool) override {
    return Load(version, reader);
  }
  bool LoadTree(int32_t partsVersion, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>&) override {
    return LoadFromTree(partsVersion, node);
  }

  // Face clicks go on only while the model is enabled.
  void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) override;

  CGUIButtonModel& model() { return model_; }
  CGUIComponent* face() const { return face_; }
  // Rebuilds run so far (for callers that coalesce changes).
  int32_t rebuildCount() const { return rebuildCount_; }

 private:
  ~CGUIButtonView() override;
  CGUIPartsView* FaceView() const;

  int32_t refCount_ = 1;
  std::unique_ptr<CComponentSet> set_;
  CGUIComponent* face_ = nullptr;
  CGUIButtonModel model_;
  CGUIComponent* component_;
  CLLPartsFactory* factory_;
  CGUIUpdateHold hold_;
  int32_t rebuildCount_ = 0;
};

}  // namespace partsengine
