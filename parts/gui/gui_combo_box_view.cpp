// The combo box's view: building its box, text and drop button from the model, and the per-frame
// layout.
#include "parts/gui/gui_combo_box_view.h"

#include <algorithm>

#include "image/cg_manager.h"
#include "parts/core/component_set.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"

namespace partsengine {

namespace {

// The drop button's base colour and the box's tint while it holds the focus.
constexpr int32_t kComboArrowGrey = 200;
constexpr int32_t kComboFocusTint[3] = {200, 200, 255};
constexpr int32_t kComboNoTint[3] = {255, 255, 255};

// Takes 64-bit coordinates because callers add an origin offset, a margin or a width, and such
// sums could wrap in 32 bits. The comparison happens after the conversion to float, the form the
// model stores, so a layout that has not moved writes nothing.
void ComboPlace(CGUIComponent* part, int64_t x, int64_t y) {
  const float fx = float(x), fy = float(y);
  if (part->GetPositionX() != fx || part->GetPositionY() != fy) part->SetPosition(fx, fy);
}

// Carries the strings of states 2 and 3 from the owner to a part, so that the part under the
// cursor answers with the owner's sounds. It runs on each shown frame; the comparison leaves the
// part's model alone until the owner's string really changes.
void ComboCopyStateSounds(const CGUIComponent& owner, CGUIComponent* part) {
  for (int32_t s = 2; s <= 3; ++s) {
    const std::string sound = owner.GetStateString(s);
    if (part->GetStateString(s) != sound) part->model().SetStateString(s, sound);
  }
}

}  // namespace

CGUIComboBoxView::CGUIComboBoxView(CLLPartsFactory* factory, CGUIComponentList* list,
                                   CGUIComponent* component)
    : CGUIControlView(factory, list, component),
      arrowLooks_{
          CGUIPlainCG(&CGUIPlainCG::DownArrowNormal, kComboArrowGrey, kComboArrowGrey,
                      kComboArrowGrey),
          CGUIPlainCG(&CGUIPlainCG::DownArrowCursorOn, kComboArrowGrey, kComboArrowGrey,
                      kComboArrowGrey),
          CGUIPlainCG(&CGUIPlainCG::DownArrowKeyDown, kComboArrowGrey, kComboArrowGrey,
                      kComboArrowGrey),
      } {
  // Events 23 to 26, both ends included, are muted, so they are not among those passed on to the
  // owning component.
  for (int32_t e = 23; e <= 26; ++e) subject.muted[e] = true;
  // Each of the three pointers may end up null, when no component is made or the cast fails. The
  // build methods and Update test for that instead of relying on this constructor.
  box_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  text_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  button_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  if (button_ != nullptr) buttonView_ = dynamic_cast<CGUIButtonView*>(button_->GetButtonView());
  Attach();
}

CGUIComboBoxView::~CGUIComboBoxView() {
  // The button's looks live here; it must not reach them once the view is gone.
  if (buttonView_ != nullptr) {
    for (int32_t look = kButtonNormal; look <= kButtonKeyDown; ++look) {
      buttonView_->model().defaultLooks[look] = nullptr;
    }
  }
}

void CGUIComboBoxView::OnUpdate() {
  if (!hold_.Admit()) return;
  ++rebuildCount_;
  // A freshly made part has to be marked as changed here, because BuildText writes nothing when
  // the area and text already match. Clearing the flag makes this happen once per new view.
  for (CGUIComponent* part : {box_, text_}) {
    CGUIPartsView* view = part != nullptr ? part->GetPartsView() : nullptr;
    if (view == nullptr || !view->IsNewlyCreated()) continue;
    view->ClearNewlyCreated();
    if (view->GetParts() != nullptr) view->GetParts()->SetChanged();
  }
  BuildBox();
  BuildText();
  BuildButton();
}

void CGUIComboBoxView::BuildBox() {
  CGUIPartsView* view = box_ != nullptr ? box_->GetPartsView() : nullptr;
  if (view == nullptr || view->GetParts() == nullptr) return;
  auto* sprite = view->GetParts()->GetSpriteAs<CConstructionSprite>(1);
  if (sprite == nullptr) return;
  // An existing CG wins over the white fill, and the model's width and height play no part in this
  // branch.
  if (cgmanager::ExistCG(model_.cgName.c_str())) {
    sprite->AddCreateCGSurface(model_.cgName);
    sprite->Build();
    return;
  }
  // The box leaves the button's 16 pixels free; a size that comes out empty builds no surface,
  // and the box shows nothing rather than what it showed before.
  const int32_t w = ClampToInt32(std::max<int64_t>(0, int64_t(model_.width) - kButtonWidth));
  const int32_t h = std::max(0, model_.height);
  // A width of 100 gives a box of 84. A width of 10 gives -6, raised to 0, and ends in this
  // branch.
  if (w == 0 || h == 0) {
    // No Build follows on this path, so the recorded steps, the surface and the change mark are
    // all dealt with by hand.
    sprite->GetProcessList().Clear();
    sprite->holder().Release();
    view->GetParts()->SetChanged();
    return;
  }
  // The fill is pure white so that the multiply colour set in Update shows unaltered: with the
  // focus, 255, 255, 255 turns into 200, 200, 255.
  sprite->AddCreatePixelSurface(w, h);
  sprite->AddBlendFill(w, h, 255, 255, 255);
  sprite->Build();
}

void CGUIComboBoxView::BuildText() {
  CGUIPartsView* view = text_ != nullptr ? text_->GetPartsView() : nullptr;
  if (view == nullptr || view->GetParts() == nullptr) return;
  auto* sprite = view->GetParts()->GetSpriteAs<CTextSprite>(1);
  if (sprite == nullptr) return;
  // The font fills the height between the two margins; never a size below 0.
  const int64_t textHeight = int64_t(model_.height) - 2 * int64_t(model_.marginY);
  // Works on a copy: the model keeps the size it was given, so repeated rebuilds start from the
  // same value and do not drift.
  CCharSpriteProperty font = model_.charProperty;
  // Shifts the size by the gap between the room and the font's metric. With a height of 30 and
  // margins of 4 the room is 22; a font of size 16 whose metric is 20 becomes 16 + 22 - 20 = 18.
  font.size = ClampToInt32(
      std::max<int64_t>(0, int64_t(font.size) + textHeight - int64_t(font.ComputeMetric())));
  view->SetTextProperty(font, 1);
  const int64_t textWidth = int64_t(model_.width) - kButtonWidth;
  if (textWidth >= 0 && textHeight >= 0) {
    const int32_t w = ClampToInt32(textWidth), h = ClampToInt32(textHeight);
    const common::CRect& area = sprite->GetSurfaceArea();
    if (area.x != 0 || area.y != 0 || area.width != w || area.height != h) {
      sprite->SetSurfaceArea(0, 0, w, h);
    }
  }
  if (sprite->GetText() != model_.text) sprite->SetText(model_.text);
}

void CGUIComboBoxView::BuildButton() {
  if (buttonView_ == nullptr) return;
  // The button rebuilds once for the size and the three looks together.
  buttonView_->SuspendUpdate();
  CGUIButtonModel& button = buttonView_->model();
  // Compared first, so that an unchanged size does not ask the button for an update of its own.
  if (button.width != kButtonWidth || button.height != model_.height) {
    button.width = kButtonWidth;
    button.height = model_.height;
    button.NotifyUpdate();
  }
  // The look constants index arrowLooks_ directly, so they must stay within its three entries. The
  // button receives addresses inside this view, not copies, which is why the destructor takes them
  // back.
  for (int32_t look = kButtonNormal; look <= kButtonKeyDown; ++look) {
    button.defaultLooks[look] = &arrowLooks_[look];
    button.NotifyUpdate();
  }
  // Pairs with SuspendUpdate above; a return added between the two would leave the button
  // suspended.
  buttonView_->ResumeUpdate();
}

void CGUIComboBoxView::Update(int32_t elapsed, bool skipScaled,
                              const CPartsProjection& projection) {
  if (box_ == nullptr || text_ == nullptr || button_ == nullptr) return;
  // A hidden combo box skips the layout, but its parts still get their update below.
  if (projection.show && component_ != nullptr) {
    const CGUIModel& owner = component_->model();
    for (CGUIComponent* part : {box_, text_, button_}) {
      CGUIModel& mine = part->model();
      if (mine.mipmap != owner.mipmap) mine.mipmap = owner.mipmap;
      if (mine.skipRate != owner.skipRate) mine.skipRate = owner.skipRate;
      if (mine.passCursor != owner.passCursor) mine.passCursor = owner.passCursor;
      if (mine.swipe != owner.swipe) mine.swipe = owner.swipe;
    }
    int32_t ox = 0, oy = 0;
    // The origin is worked out from the outer size, button included, and all three parts are then
    // placed relative to it.
    CGUIComponent::OriginOffset(owner.originMode, GetWidth(1), GetHeight(1), ox, oy);

    ComboPlace(box_, ox, oy);
    CGUIModel& box = box_->model();
    if (box.clickable != 1) box.clickable = 1;
    ComboCopyStateSounds(*component_, box_);
    const int32_t* tint = HasFocus() ? kComboFocusTint : kComboNoTint;
    if (!std::equal(tint, tint + 3, box.mulColor)) box.SetMulColor(tint[0], tint[1], tint[2]);

    ComboPlace(text_, int64_t(ox) + model_.marginX, int64_t(oy) + model_.marginY);
    // Has to follow the loop above, which gives the text the owner's passCursor like the other
    // parts.
    if (text_->model().passCursor != 1) text_->model().passCursor = 1;

    // With an offset of 0 and a width of 100 the button starts at 84, where the box ends.
    ComboPlace(button_, int64_t(ox) + model_.width - kButtonWidth, oy);
    ComboCopyStateSounds(*component_, button_);
  }
  // Runs after the layout, since each part's projection is computed from the position and colours
  // just written.
  for (CGUIComponent* part : {box_, text_, button_}) {
    part->UpdateTree(elapsed, skipScaled, projection);
  }
  // The mouse comes last, when the parts already have this frame's projection.
  set_->UpdateMouse();
  SendFirstUpdateOnce();
}

}  // namespace partsengine
