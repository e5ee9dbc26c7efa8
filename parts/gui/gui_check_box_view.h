// The check box's view: two inner components in a component set, the box (states 1..3 show the
// unchecked or checked look) and the label (the text to the right of the box, hidden in button
// mode). A left release over either toggles the checked flag; the change goes to the check
// observers (the radio button box) first and then, as event 25, to the view's own observers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/core/events.h"
#include "parts/gui/gui_check_box.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CComponentSet;
class CGUIComponent;
class CGUIPartsView;

class CGUICheckBoxView final : public CGUIView,
                               public CEventObserverBase,
                               public IUpdateEvent,
                               public IGUIViewLoader,
                               public IGUICheckState {
 public:
  CGUICheckBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);
  CGUICheckBoxView(const CGUICheckBoxView&) = delete;
  CGUICheckBoxView& operator=(const CGUICheckBoxView&) = delete;

  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override;

  int32_t GetComponentType(int32_t) override { return kViewCheckBox; }
  int32_t GetViewKind() override { return kViewCheckBox; }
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

  // As the button's: the view is attached again and rebuilds whatever the result.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(int32_t partsVersion, IEXTreeReader* node);
  bool LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader, bool) override {
    return Load(version, reader);
  }
  bool LoadTree(int32_t partsVersion, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>&) override {
    return LoadFromTree(partsVersion, node);
  }

  // Nothing for the flag already held. Otherwise stores it, rebuilds, tells the check observers
  // and then, only when the stored flag still differs from the old one (a check observer may have
  // set it back), sends event 25 on the view's own subject.
  void SetChecked(bool checked);
  bool IsChecked() override { return model_.checked; }
  void AddCheckObserver(IEventObserver* observer) { checkSubject_.AddObserver(observer); }
  void RemoveCheckObserver(IEventObserver* observer) { checkSubject_.RemoveObserver(observer); }
  const std::vector<IEventObserver*>& GetCheckObservers() const {
    return checkSubject_.GetObservers();
  }

  void OnMouseEnter(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseLeave(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseOver(IEventSender* sender, int32_t x, int32_t y, int32_t hoverTime) override;
  void OnKeyHeld(IEventSender* sender, int32_t key) override;
  void OnKeyUp(IEventSender* sender, int32_t key) override;

  CGUICheckBoxModel& model() { return model_; }
  CGUIComponent* box() const { return box_; }
  CGUIComponent* label() const { return label_; }
  int32_t rebuildCount() const { return rebuildCount_; }

 private:
  ~CGUICheckBoxView() override;
  CGUIPartsView* ViewOf(CGUIComponent* part) const;
  void ShowState(int32_t state);

  int32_t refCount_ = 1;
  std::unique_ptr<CComponentSet> set_;
  CGUIComponent* box_ = nullptr;
  CGUIComponent* label_ = nullptr;
  bool pressed_ = false;
  CGUICheckBoxModel model_;
  CGUIComponent* component_;
  CEventSubject checkSubject_;
  CLLPartsFactory* factory_;
  CGUIUpdateHold hold_;
  int32_t rebuildCount_ = 0;
};

}  // namespace partsengine
