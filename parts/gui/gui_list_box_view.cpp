// The list box's view: building its background, bars, scroll bar and rows, the per-frame layout,
// selection by click and script, and wheel scrolling.
#include "parts/gui/gui_list_box_view.h"

#include <algorithm>

#include "image/cg_manager.h"
#include "media/input/input_engine.h"
#include "parts/core/component_set.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/surface_services.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scrollbar_view.h"

namespace partsengine {

namespace {

// The part of an inner component, with a newly made part view marked for its first draw.
CLLParts* ListPieceParts(CGUIComponent* piece) {
  // Null comes back for a missing piece, a piece without a part view or a view without a part, and
  // callers then skip that piece. Clearing the flag here means the change mark is set once per new
  // part.
  CGUIPartsView* view = piece != nullptr ? piece->GetPartsView() : nullptr;
  if (view == nullptr || view->GetParts() == nullptr) return nullptr;
  if (view->IsNewlyCreated()) {
    view->ClearNewlyCreated();
    view->GetParts()->SetChanged();
  }
  return view->GetParts();
}

// The state-1 text sprite of a row, made when the state holds another kind.
CTextSprite* RowTextSprite(CLLParts& parts) {
  CSprite* held = parts.GetSprite(1);
  if (held == nullptr || held->GetType() != kSpriteText) {
    CTextSprite* made = parts.GetSpriteAs<CTextSprite>(1);
    parts.SetChanged();
    return made;
  }
  return static_cast<CTextSprite*>(held);
}

void SetPieceTo(CGUIComponent* piece, float x, float y) {
  // Exact comparison is enough: an unmoved piece gets the same sum at the next frame, and
  // SetPosition is skipped.
  if (piece->GetPositionX() != x || piece->GetPositionY() != y) piece->SetPosition(x, y);
}

}  // namespace

CGUIListBoxView::CGUIListBoxView(CLLPartsFactory* factory, CGUIComponentList* list,
                                 CGUIComponent* component)
    : CGUIControlView(factory, list, component) {
  for (int32_t e : {kEventScrollChange, kEventTextChange, kEventCheckChange}) {
    subject.muted[e] = true;
  }
  background_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  selectionBar_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  hoverBar_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  scroll_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  Attach();
}

CGUIScrollbarView* CGUIListBoxView::scrollbar() const {
  // Null while scroll_ holds no scroll bar view; callers test for it, and ScrollPosition then
  // reports 0.
  return scroll_ != nullptr ? dynamic_cast<CGUIScrollbarView*>(scroll_->view()) : nullptr;
}

int32_t CGUIListBoxView::VisibleRows() const {
  // The line height is kept at 1 or more by every loader and setter; held here as well, since
  // the layout divides by it.
  // No list is taller than the largest surface a part can have: a height from a record does not
  // make more rows than that could show.
  const int64_t lineHeight = std::max(model_.lineHeight, 1);
  const int64_t height = std::clamp<int64_t>(model_.height, 0, kMaxPartsSurfaceSide);
  // Only whole rows count: height 150 and line height 16 give 9 rows with 6 pixels left over; a
  // list of 4 items cuts that to 4.
  return int32_t(std::min<int64_t>(height / lineHeight, model_.GetItemCount()));
}

int32_t CGUIListBoxView::ScrollPosition() const {
  CGUIScrollbarView* bar = scrollbar();
  // The layout follows the bar's position; FrameLayout brings model_.scrollPosition into line with
  // it at its end.
  return bar != nullptr ? bar->model().position : 0;
}

void CGUIListBoxView::OnUpdate() {
  if (!hold_.Admit()) return;
  ++rebuildCount_;
  BuildRows();
  BuildBar(selectionBar_, 255, 100, 100);
  BuildBar(hoverBar_, 255, 200, 200);
  if (selectionBar_ != nullptr) {
    selectionBar_->model().drag = 0;
    selectionBar_->model().passCursor = 1;
  }
  if (hoverBar_ != nullptr) {
    hoverBar_->model().drag = 0;
    hoverBar_->model().clickable = 1;
  }
  BuildScrollbar();
  BuildBackground();
}

void CGUIListBoxView::BuildRows() {
  // The rows' font fills the line less the text inset above and below.
  CCharSpriteProperty font = model_.charProperty;
  // The configured size is corrected by the gap between the room in the line and the font's
  // metric. Size 12, line height 16, inset 2 and a metric of 14 give 12 + 12 - 14 = 10. The 64-bit
  // sums keep extreme values from overflowing before the clamp.
  font.size =
      ClampToInt32(int64_t(font.size) + (int64_t(model_.lineHeight) - 2 * int64_t(model_.marginY)) -
                   font.ComputeMetric());
  const size_t visible = size_t(std::max(VisibleRows(), 0));
  while (rows_.size() < visible) {
    auto* row = dynamic_cast<CGUIComponent*>(set_->AddComponent());
    if (row == nullptr) break;
    row->model().passCursor = 1;
    rows_.push_back(row);
  }
  // Surplus rows go from the end, so the remaining rows keep their pieces and places.
  while (rows_.size() > visible) {
    set_->RemoveComponent(rows_.back());
    rows_.pop_back();
  }
  const int64_t areaWidth = int64_t(model_.width) - model_.marginY - kScrollbarWidth;
  const int64_t areaHeight = int64_t(model_.lineHeight) - 2 * int64_t(model_.marginY);
  for (CGUIComponent* row : rows_) {
    CLLParts* parts = ListPieceParts(row);
    if (parts == nullptr) continue;
    CTextSprite* text = RowTextSprite(*parts);
    if (text == nullptr) continue;
    if (!text->GetFontProperty().Equals(font)) {
      text->SetFontProperty(font);
      text->Rebuild();
      parts->SetChanged();
    }
    // Line height 3 with an inset of 2 leaves -1 pixels; the text then keeps the area it had.
    if (areaWidth >= 0 && areaHeight >= 0) {
      text->SetSurfaceArea(0, 0, ClampToInt32(areaWidth), ClampToInt32(areaHeight));
    }
  }
}

void CGUIListBoxView::BuildBar(CGUIComponent* bar, int32_t red, int32_t green, int32_t blue) {
  CLLParts* parts = ListPieceParts(bar);
  if (parts == nullptr) return;
  const int32_t w = ClampToInt32(int64_t(model_.width) - kScrollbarWidth);
  const int32_t h = model_.lineHeight;
  // An empty bar keeps what it showed rather than making a surface of no size.
  if (w <= 0 || h <= 0) return;
  auto* sprite = parts->GetSpriteAs<CConstructionSprite>(1);
  if (sprite == nullptr) return;
  sprite->AddCreateSurface(w, h);
  sprite->AddFillWithAlpha(w, h, red, green, blue, 200);
  sprite->Build();
}

void CGUIListBoxView::BuildScrollbar() {
  if (scroll_ == nullptr) return;
  auto* view = dynamic_cast<CGUIScrollbarView*>(scroll_->GetVScrollbarView());
  if (view == nullptr) return;
  CGUIScrollbarModel& m = view->model();
  // One rebuild of the scroll bar for all of the values below.
  view->SuspendUpdate();
  // The scroll bar counts in items, not pixels: 9 visible rows of 30 items give display 9 and
  // total 30.
  const int32_t visible = VisibleRows();
  if (m.display != visible) m.SetDisplay(visible);
  m.SetSize(model_.height, kScrollbarWidth);
  m.SetPrevButtonSize(kScrollbarWidth);
  m.SetNextButtonSize(kScrollbarWidth);
  if (m.total != model_.GetItemCount()) m.SetTotal(model_.GetItemCount());
  view->ResumeUpdate();
}

void CGUIListBoxView::BuildBackground() {
  CLLParts* parts = ListPieceParts(background_);
  if (parts == nullptr) return;
  background_->model().drag = 0;
  auto* sprite = parts->GetSpriteAs<CConstructionSprite>(1);
  if (sprite == nullptr) return;
  // An existing CG supplies the surface; otherwise a white panel covers the width left of the
  // scroll bar. With no area to fill, the return comes before Build and the earlier look stays.
  if (cgmanager::ExistCG(model_.cgName.c_str())) {
    sprite->AddCreateCGSurface(model_.cgName);
  } else {
    const int32_t w = ClampToInt32(int64_t(model_.width) - kScrollbarWidth);
    const int32_t h = model_.height;
    if (w <= 0 || h <= 0) return;
    sprite->AddCreatePixelSurface(w, h);
    sprite->AddBlendFill(w, h, 255, 255, 255);
  }
  sprite->Build();
}

int64_t CGUIListBoxView::ItemAt(float x, float y, float x0, float y0) const {
  const float itemWidth = float(int64_t(model_.width) - kScrollbarWidth);
  const float lineHeight = float(std::max(model_.lineHeight, 1));
  const float rowsBottom = y0 + lineHeight * float(rows_.size());
  // The edges are inclusive, so y exactly at rowsBottom gives one past the last row: 4 rows at
  // position 0 give 4, which can equal the item count. Callers compare with the count for that
  // reason.
  if (x < x0 || x > x0 + itemWidth || y < y0 || y > rowsBottom) return -1;
  // With y0 = 100, line height 16 and position 5, y = 140 is 2.5 rows down; 7.5 lies in item 7.
  return SaturateToInt((y - y0) / lineHeight + float(ScrollPosition()));
}

void CGUIListBoxView::FrameLayout() {
  const CGUIModel& owner = component_->model();
  // Read once: a scroll made further down does not alter p, so the bars and texts of this frame
  // agree and the new position shows at the next shown frame. The 64-bit copies keep p + v from
  // overflowing.
  const int64_t p = ScrollPosition();
  const int64_t s = model_.selectedIndex;
  const int64_t n = model_.GetItemCount();
  const int64_t v = VisibleRows();
  const int64_t lineHeight = std::max(model_.lineHeight, 1);
  int32_t ox = 0, oy = 0;
  CGUIComponent::OriginOffset(owner.originMode, GetWidth(1), GetHeight(1), ox, oy);
  float x0 = 0, y0 = 0;
  component_->ProjectPoint(x0, y0, component_->GetCurrentProjection(), 1);

  const bool cursorOn = IsCursorOn();
  if (cursorOn) {
    int32_t mx = 0, my = 0;
    if (!quade::GetMousePos(&mx, &my)) mx = my = 0;
    const int64_t index = ItemAt(float(mx), float(my), x0, y0);
    // A point off the rows clears the hover; one past the last item leaves the previous hover in
    // place.
    if (index < 0) {
      hovered_ = -1;
    } else if (index < n) {
      hovered_ = int32_t(index);
    }
  } else {
    hovered_ = -1;
  }
  // With p = 3 and v = 9 the window is items 3 to 11, so a selection of 12 hides the bar.
  const bool selectionShown = p <= s && s < p + v;
  const bool hoverShown = cursorOn && p <= hovered_ && hovered_ < p + v;

  for (const common::Ref<IPartsComponent>& piece : set_->GetComponents()) {
    CGUIModel& mine = static_cast<CGUIComponent*>(piece.get())->model();
    if (mine.mipmap != owner.mipmap) mine.mipmap = owner.mipmap;
    if (mine.skipRate != owner.skipRate) mine.skipRate = owner.skipRate;
    if (mine.swipe != owner.swipe) mine.swipe = owner.swipe;
  }
  // The rows and the selection bar let the cursor through to the hover bar, which takes clicks.
  for (CGUIComponent* piece : {background_, hoverBar_, scroll_}) {
    if (piece->model().passCursor != owner.passCursor) piece->model().passCursor = owner.passCursor;
  }

  if (selectionShown) {
    // Moved before it is shown: item 7 at position 5 with line height 16 stands 32 pixels below
    // the top.
    SetPieceTo(selectionBar_, float(ox), float(oy + (s - p) * lineHeight));
    if (selectionBar_->model().passCursor != 1) selectionBar_->model().passCursor = 1;
  }
  if (selectionBar_->model().show != uint8_t(selectionShown)) {
    selectionBar_->model().show = selectionShown ? 1 : 0;
  }
  if (hoverShown) SetPieceTo(hoverBar_, float(ox), float(oy + (hovered_ - p) * lineHeight));
  if (hoverBar_->model().show != uint8_t(hoverShown)) hoverBar_->model().show = hoverShown ? 1 : 0;

  SetPieceTo(scroll_, float(int64_t(ox) + model_.width - kScrollbarWidth), float(oy));
  for (int32_t state = 2; state <= 3; ++state) {
    const std::string sound = component_->GetStateString(state);
    if (scroll_->GetStateString(state) != sound) scroll_->model().SetStateString(state, sound);
  }

  // Scrolling needs both a changed index and a script selection. An item above the window becomes
  // the top row, one below it the bottom row: 9 rows and s = 12 give 12 - 9 + 1 = 4, showing items
  // 4 to 12.
  if (s != lastSelected_ && followSelection_) {
    if (CGUIScrollbarView* bar = scrollbar()) {
      if (s < p) {
        bar->model().SetValue(int32_t(s));
      } else if (s >= p + v) {
        bar->model().SetValue(ClampToInt32(s - v + 1));
      }
    }
  }
  // Dropped even when nothing scrolled, so an old request cannot make a later click scroll the
  // list.
  followSelection_ = false;
  lastSelected_ = int32_t(s);

  SetPieceTo(background_, float(ox), float(oy));
  if (n > 0) {
    // Rows stay in place and scrolling changes their texts. GetItem returns an empty string past
    // the end, which blanks such a row.
    for (size_t j = 0; j < rows_.size(); ++j) {
      CLLParts* parts = ListPieceParts(rows_[j]);
      if (parts == nullptr) continue;
      if (CTextSprite* text = RowTextSprite(*parts)) {
        text->SetText(model_.GetItem(ClampToInt32(p + int64_t(j))));
      }
    }
  }
  for (size_t j = 0; j < rows_.size(); ++j) {
    SetPieceTo(rows_[j], float(int64_t(ox) + model_.marginY),
               float(oy + int64_t(j) * lineHeight + model_.marginY));
    if (rows_[j]->model().passCursor != 1) rows_[j]->model().passCursor = 1;
  }
  // Left to the end because the notice can run BuildRows, which may add or remove rows; the loops
  // over rows_ are finished by now.
  if (model_.scrollPosition != p) {
    model_.scrollPosition = int32_t(p);
    model_.Notify();
  }
}

void CGUIListBoxView::Update(int32_t elapsed, bool skipScaled, const CPartsProjection& projection) {
  // The mouse pass goes first, since FrameLayout calls IsCursorOn, which reads the set's results.
  set_->UpdateMouse();
  if (background_ == nullptr || selectionBar_ == nullptr || hoverBar_ == nullptr ||
      scroll_ == nullptr) {
    return;
  }
  // A hidden frame skips the layout, so a pending script selection waits for the next shown one.
  if (projection.show && component_ != nullptr) FrameLayout();
  // Copied, and held: a rebuild during the walk may add or remove rows.
  const std::vector<common::Ref<IPartsComponent>> pieces = set_->GetComponents();
  for (const common::Ref<IPartsComponent>& piece : pieces) {
    static_cast<CGUIComponent*>(piece.get())->UpdateTree(elapsed, skipScaled, projection);
  }
  SendFirstUpdateOnce();
}

// ---- script operations and input ----

void CGUIListBoxView::SetScrollPosition(int32_t position) {
  // The bar is told even when the model already holds this value: the wheel moves the bar alone,
  // and the two can differ until the next layout.
  if (CGUIScrollbarView* bar = scrollbar()) bar->model().SetValue(position);
  if (model_.scrollPosition == position) return;
  model_.scrollPosition = position;
  model_.Notify();
}

void CGUIListBoxView::SelectByScript(int32_t index) {
  // SetSelectedIndex sends no notice, so this flag is what tells the layout to scroll. The event
  // carries the clamped index: 9 on 5 items sends 4, and an empty list sends -1.
  followSelection_ = true;
  model_.SetSelectedIndex(index);
  subject.NotifyItemSelect(model_.selectedIndex, this);
}

void CGUIListBoxView::OnMouseWheel(IEventSender* sender, int32_t forward, int32_t backward) {
  if (CGUIScrollbarView* bar = scrollbar()) {
    const int64_t rows = kWheelRows * (int64_t(backward) - forward);
    bar->model().SetValue(ClampToInt32(bar->model().position + rows));
  }
  CEventObserverBase::OnMouseWheel(sender, forward, backward);
}

void CGUIListBoxView::OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) {
  if ((key == 1 || key == 2) && component_ != nullptr) {
    float x0 = 0, y0 = 0;
    component_->ProjectPoint(x0, y0, component_->GetCurrentProjection(), 1);
    // Uses the same projected origin as FrameLayout, so click and hover agree on the item.
    // Clicking the selected item again sends the event again.
    const int64_t index = ItemAt(float(x), float(y), x0, y0);
    if (index >= 0 && index < model_.GetItemCount()) {
      model_.SetSelectedIndex(int32_t(index));
      subject.NotifyItemSelect(int32_t(index), this);
    }
  }
  CEventObserverBase::OnClick(sender, x, y, key);
}

// ---- loads ----

bool CGUIListBoxView::FinishLoad(bool ok) {
  // Recorded before the next layout, which then sees no new selection. The scroll position goes in
  // after OnUpdate, whose BuildScrollbar gives the bar its item total and row count, the range for
  // that position. A failed load takes the same steps, and its result is passed through.
  lastSelected_ = model_.selectedIndex;
  model_.SetListener(this);
  OnUpdate();
  if (CGUIScrollbarView* bar = scrollbar()) bar->model().SetValue(model_.scrollPosition);
  return ok;
}

// ---- view operations ----

bool CGUIListBoxView::IsCursorOn() {
  for (int32_t result : set_->GetResults()) {
    if (result != -1 && result != -2) return true;
  }
  return false;
}

}  // namespace partsengine
