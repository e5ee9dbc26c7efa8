// The list box's view (kind 5): inner components in a component set, created in this order: the
// background, the selection bar, the hover bar and a vertical scroll bar 16 pixels wide along the
// right edge, then one text row per visible item (V = min(height / line height, items)), never
// more, however long the list. Row j shows item (scroll position + j). A click on a row selects
// its item and sends event 26; the wheel moves three rows per notch; a selection made by the
// script scrolls it into view at the next frame. The scroll bar's own event 23 and events 24 and
// 25 of the pieces stay inside the list box.
//
// Model changes rebuild the rows and looks at once, or once at the resume while the view is held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/gui/gui_control_view.h"
#include "parts/gui/gui_list_box_model.h"

namespace partsengine {

class CGUIScrollbarView;

class CGUIListBoxView final : public CGUIControlView<CGUIListBoxModel, kViewListBox> {
 public:
  static constexpr int32_t kScrollbarWidth = 16;
  static constexpr int32_t kWheelRows = 3;

  CGUIListBoxView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component);

  void Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) override;
  int32_t GetWidth(int32_t) override { return model_.width; }
  int32_t GetHeight(int32_t) override { return model_.height; }
  // A piece whose result is -2 does not count as under the mouse.
  bool IsCursorOn() override;

  // The rebuild of rows and looks from the model; deferred while held.
  void OnUpdate() override;

  // The script's scroll store: the scroll bar clamps the position; the model keeps the value
  // given until the next shown frame puts the scroll bar's position in its place.
  void SetScrollPosition(int32_t position);
  // The script's selection: selects (clamped) and sends event 26 with the selection; the next
  // shown frame scrolls the selected item into view.
  void SelectByScript(int32_t index);
  // The item under the cursor at the last shown frame (-1 for none) and its text.
  int32_t GetHoveredIndex() const { return hovered_; }
  std::string GetHoveredItem() const { return model_.GetItem(hovered_); }

  // A wheel notch moves three rows (backward down, forward up); passed on afterwards.
  void OnMouseWheel(IEventSender* sender, int32_t forward, int32_t backward) override;
  // A left or right click on a row selects its item and sends event 26; never scrolls. Passed on
  // afterwards.
  void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) override;

  CGUIScrollbarView* scrollbar() const;
  CGUIComponent* background() const { return background_; }
  CGUIComponent* selectionBar() const { return selectionBar_; }
  CGUIComponent* hoverBar() const { return hoverBar_; }
  CGUIComponent* scrollbarPart() const { return scroll_; }
  const std::vector<CGUIComponent*>& rows() const { return rows_; }

 private:
  ~CGUIListBoxView() override = default;
  int32_t VisibleRows() const;
  int32_t ScrollPosition() const;
  void BuildRows();
  void BuildBar(CGUIComponent* bar, int32_t red, int32_t green, int32_t blue);
  void BuildScrollbar();
  void BuildBackground();
  void FrameLayout();
  // The item under a screen point given the list's screen origin; -1 off the rows, and the
  // item count or more below the last item.
  int64_t ItemAt(float x, float y, float x0, float y0) const;
  // The loaded selection is taken as seen (it does not scroll) and the scroll bar takes the
  // loaded scroll position.
  bool FinishLoad(bool ok) override;

  int32_t hovered_ = -1;
  int32_t lastSelected_ = -1;
  CGUIComponent* background_ = nullptr;
  CGUIComponent* selectionBar_ = nullptr;
  CGUIComponent* hoverBar_ = nullptr;
  CGUIComponent* scroll_ = nullptr;
  std::vector<CGUIComponent*> rows_;
  bool followSelection_ = false;
};

}  // namespace partsengine
