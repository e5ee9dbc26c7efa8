// The scroll bar's view, vertical (kind 2) or horizontal (kind 3): four inner components in a
// component set, created in this order: the track, the previous button (up or left), the next
// button (down or right) and the bar. The buttons are button views with arrow looks; the track
// and the bar are plain parts drawn from a flat, a CG or the default look. A left press on the
// track jumps the bar's centre to the press, holding the left button on the bar or the track
// drags it, and the repeats of an arrow button step the position. Whenever the position or the
// rate has changed since it was last told, the per-frame update sends event 23 (position,
// maximum position) to the view's observers.
//
// Model changes rebuild the pieces at once, or once at the resume while the view is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/core/events.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/gui_scrollbar_model.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

class CComponentSet;
class CGUIButtonView;
class CGUIComponent;
class CGUIPartsView;

class CGUIScrollbarView final : public CGUIView,
                                public CEventObserverBase,
                                public IUpdateEvent,
                                public IGUIViewLoader,
                                public IGUIScrollState {
 public:
  // A vertical scroll bar; the maker of kind 3 turns it horizontal at once.
  CGUIScrollbarView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);
  CGUIScrollbarView(const CGUIScrollbarView&) = delete;
  CGUIScrollbarView& operator=(const CGUIScrollbarView&) = delete;

  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override;

  int32_t GetComponentType(int32_t) override { return GetViewKind(); }
  int32_t GetViewKind() override { return vertical_ ? kViewVScrollbar : kViewHScrollbar; }
  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  void ClearChanged() override {}
  bool HasFocus() override;
  void SetFocus(bool focus) override;
  void SuspendUpdate() override { hold_.Suspend(); }
  void ResumeUpdate() override { hold_.Resume(this); }
  // Vertical: width x length; horizontal: length x width.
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

  // The rebuild of the four pieces from the model; deferred while held.
  void OnUpdate() override;

  // The model's loaders with the view detached. Whatever the result, the view is attached again
  // and rebuilds from what was read, so that the control keeps following its model.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool LoadFromTree(IEXTreeReader* node);
  bool LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader, bool) override {
    return Load(version, reader);
  }
  bool LoadTree(int32_t, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>&) override {
    return LoadFromTree(node);
  }

  // Orientation: the arrow looks of both buttons and their names ("上ボタン"/"下ボタン" or
  // "左ボタン"/"右ボタン"), then a rebuild.
  void SetVertical();
  void SetHorizontal();
  bool IsVertical() const { return vertical_; }

  // IGUIScrollState, for the scroll and alpha links of other components.
  int32_t GetScrollPosition() override { return model_.position; }
  float GetScrollRate() override { return model_.rate; }

  // Each passes the event on first. Key 1 (the left button) from the bar or the track: a press
  // locks the bar in its key-down state and records the cursor (the track jumps the bar's centre
  // there), held moves the bar with the cursor, the release unlocks the bar. Repeats of key 1
  // from the arrow buttons step the position by the button step.
  void OnKeyDown(IEventSender* sender, int32_t key) override;
  void OnKeyHeld(IEventSender* sender, int32_t key) override;
  void OnKeyRepeat(IEventSender* sender, int32_t key) override;
  void OnKeyUp(IEventSender* sender, int32_t key) override;

  CGUIScrollbarModel& model() { return model_; }
  CGUIComponent* track() const { return track_; }
  CGUIComponent* prevButton() const { return prev_; }
  CGUIComponent* nextButton() const { return next_; }
  CGUIComponent* bar() const { return bar_; }
  // The bar length of the last rebuild.
  int32_t barLength() const { return barLength_; }
  // Rebuilds run so far (for callers that coalesce changes).
  int32_t rebuildCount() const { return rebuildCount_; }

 private:
  ~CGUIScrollbarView() override;
  // The axis: the buttons' arrow looks and names, then a rebuild when a look changed while the
  // view listens to its model.
  void SetOrientation(bool vertical);
  int32_t ComputeBarLength() const;
  void BuildButton(CGUIComponent* part, int32_t size, const std::string& cgName,
                   const std::string& flatName, CGUIPlainCG (&looks)[4]);
  void BuildBar();
  void BuildTrack();
  bool IsBarOrTrack(IEventSender* sender) const;
  int32_t CursorOnAxis() const;
  void LayOut();

  int32_t refCount_ = 1;
  bool vertical_ = true;
  std::unique_ptr<CComponentSet> set_;
  CGUIComponent* track_ = nullptr;
  CGUIComponent* prev_ = nullptr;
  CGUIComponent* next_ = nullptr;
  CGUIComponent* bar_ = nullptr;
  int32_t pressCoordinate_ = 0;
  float rateAtPress_ = 0.0f;
  int32_t lastPosition_ = 0;
  float lastRate_ = 0.0f;
  CGUIScrollbarModel model_;
  CGUIComponent* component_;
  CLLPartsFactory* factory_;
  int32_t barLength_ = 0;
  CGUIPlainCG prevLooks_[4];
  CGUIPlainCG nextLooks_[4];
  // Set when the arrow looks changed, so that the next rebuild redraws both buttons.
  bool looksChanged_ = true;
  CGUIUpdateHold hold_;
  int32_t rebuildCount_ = 0;
};

}  // namespace partsengine
