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
#include <string>

#include "parts/gui/gui_control_view.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/gui_scrollbar_model.h"

namespace partsengine {

class CGUIButtonView;
class CGUIPartsView;

class CGUIScrollbarView final
    : public CGUIControlView<CGUIScrollbarModel, kViewVScrollbar, IGUIScrollState> {
 public:
  // A vertical scroll bar; the maker of kind 3 turns it horizontal at once.
  CGUIScrollbarView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  int32_t GetViewKind() override { return vertical_ ? kViewVScrollbar : kViewHScrollbar; }
  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  // Vertical: width x length; horizontal: length x width.
  int32_t GetWidth(int32_t state) override;
  int32_t GetHeight(int32_t state) override;

  // The rebuild of the four pieces from the model; deferred while held.
  void OnUpdate() override;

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

  CGUIComponent* track() const { return track_; }
  CGUIComponent* prevButton() const { return prev_; }
  CGUIComponent* nextButton() const { return next_; }
  CGUIComponent* bar() const { return bar_; }
  // The bar length of the last rebuild.
  int32_t barLength() const { return barLength_; }

 private:
  ~CGUIScrollbarView() override = default;
  // The focus goes to the bar.
  CGUIComponent* FocusTarget() override { return bar_; }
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

  bool vertical_ = true;
  CGUIComponent* track_ = nullptr;
  CGUIComponent* prev_ = nullptr;
  CGUIComponent* next_ = nullptr;
  CGUIComponent* bar_ = nullptr;
  int32_t pressCoordinate_ = 0;
  float rateAtPress_ = 0.0f;
  int32_t lastPosition_ = 0;
  float lastRate_ = 0.0f;
  int32_t barLength_ = 0;
  CGUIPlainCG prevLooks_[4];
  CGUIPlainCG nextLooks_[4];
  // Set when the arrow looks changed, so that the next rebuild redraws both buttons.
  bool looksChanged_ = true;
};

}  // namespace partsengine
