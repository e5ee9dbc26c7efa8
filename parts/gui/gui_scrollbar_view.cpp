// The scroll bar's view: building its track, arrow buttons and bar, the per-frame layout and event
// 23, and dragging, jumping and stepping.
#include "parts/gui/gui_scrollbar_view.h"

#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "image/cg_manager.h"
#include "media/input/input_engine.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/component_set.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_state_looks.h"

namespace partsengine {

namespace {

// Builds a scroll bar from four child components and turns mouse input into changes of its model.
// A model change calls OnUpdate, which recomputes barLength_ and rebuilds the buttons, bar and
// track; layout and input use that stored length until the next rebuild. The input handlers do not
// move the pieces: they set position or rate in the model, and the next Update with a shown
// projection places the pieces and reports the scroll to the observers. A press stores its
// coordinate and the rate, and every held event works out the drag from these two.
constexpr int32_t kScrollLeftButton = 1;

// Two rates are the same when equal, or both not a number (a record may hold one), so that a
// stored rate that is not a number does not count as a change every frame.
bool SameScrollRate(float a, float b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// The part of a flat's parts size along the axis; 0 when the flat cannot be had.
int32_t FlatPartsExtent(CFlatEngine* engine, const std::string& name, bool vertical) {
  const auto data = common::AdoptRef(engine->GetFlatData(name));
  if (data == nullptr) return 0;
  const uint32_t extent = vertical ? data->PartsHeight : data->PartsWidth;
  // A size above the 32-bit signed range would turn negative in the conversion, so it is limited.
  return extent > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(extent);
}

}  // namespace

CGUIScrollbarView::CGUIScrollbarView(CLLPartsFactory* factory, CGUIComponentList* list,
                                     CGUIComponent* component)
    : CGUIControlView(factory, list, component) {
  // A child of another type leaves a null pointer here; Update and the build methods test for it.
  track_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  prev_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  next_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  bar_ = dynamic_cast<CGUIComponent*>(set_->AddComponent());
  // Before the view listens to its model, so that the first build is Attach's.
  SetVertical();
  Attach();
}

void CGUIScrollbarView::SetVertical() {
  SetOrientation(true);
}

void CGUIScrollbarView::SetHorizontal() {
  SetOrientation(false);
}

void CGUIScrollbarView::SetOrientation(bool vertical) {
  // Stored before the model's names change, because those setters can run OnUpdate, which reads
  // the axis.
  vertical_ = vertical;
  using B = CGUIPlainCG::Builder;
  static constexpr B kUp[4] = {&CGUIPlainCG::UpArrowNormal, &CGUIPlainCG::UpArrowCursorOn,
                               &CGUIPlainCG::UpArrowKeyDown, &CGUIPlainCG::UpArrowDisabled};
  static constexpr B kDown[4] = {&CGUIPlainCG::DownArrowNormal, &CGUIPlainCG::DownArrowCursorOn,
                                 &CGUIPlainCG::DownArrowKeyDown, &CGUIPlainCG::DownArrowDisabled};
  static constexpr B kLeft[4] = {&CGUIPlainCG::LeftArrowNormal, &CGUIPlainCG::LeftArrowCursorOn,
                                 &CGUIPlainCG::LeftArrowKeyDown, &CGUIPlainCG::LeftArrowDisabled};
  static constexpr B kRight[4] = {&CGUIPlainCG::RightArrowNormal, &CGUIPlainCG::RightArrowCursorOn,
                                  &CGUIPlainCG::RightArrowKeyDown,
                                  &CGUIPlainCG::RightArrowDisabled};
  const B* prev = vertical_ ? kUp : kLeft;
  const B* next = vertical_ ? kDown : kRight;
  for (int32_t i = 0; i < 4; ++i) {
    // Only a look with a different builder is replaced, so setting the same orientation again
    // causes no rebuild.
    if (prevLooks_[i].GetBuilder() != prev[i]) {
      prevLooks_[i] = CGUIPlainCG(prev[i], 200, 200, 200);
      looksChanged_ = true;
    }
    if (nextLooks_[i].GetBuilder() != next[i]) {
      nextLooks_[i] = CGUIPlainCG(next[i], 200, 200, 200);
      looksChanged_ = true;
    }
  }
  model_.SetPrevButtonName(vertical_ ? ENGINE_TEXT("上ボタン") : ENGINE_TEXT("左ボタン"));
  model_.SetNextButtonName(vertical_ ? ENGINE_TEXT("下ボタン") : ENGINE_TEXT("右ボタン"));
  // Once the view listens, the name setters above can already have rebuilt everything and cleared
  // the flag; this call serves looks that are still pending. Before Attach the listener is not
  // this view, so the flag stays set for the first build.
  if (looksChanged_ && model_.listener == this) OnUpdate();
}

int32_t CGUIScrollbarView::ComputeBarLength() const {
  // The bar's length comes from its flat, then from its CG, and only then from the share of the
  // amounts. A bar with a picture thus keeps the picture's length whatever the display amount is.
  // Only the normal look is measured, so hovering or pressing does not change the length.
  if (model_.GetMaxPosition() == 0) return 0;
  CFlatEngine* flats = factory_ != nullptr ? factory_->GetFlatEngine() : nullptr;
  const std::string flat = ButtonStateName(model_.barFlatName, kButtonNormal);
  if (flats != nullptr && flats->ExistsFlat(flat)) return FlatPartsExtent(flats, flat, vertical_);
  const std::string cg = ButtonStateName(model_.barCGName, kButtonNormal);
  if (cgmanager::ExistCG(cg.c_str())) {
    return vertical_ ? cgmanager::GetCGHeight(cg.c_str()) : cgmanager::GetCGWidth(cg.c_str());
  }
  return model_.ComputeDefaultBarLength();
}

void CGUIScrollbarView::OnUpdate() {
  if (!hold_.Admit()) return;
  ++rebuildCount_;
  // Recomputed before the fit test below, which needs the current bar, and kept for LayOut and the
  // press and drag arithmetic.
  barLength_ = ComputeBarLength();
  // The pieces must fit: a shorter length grows to hold both buttons and the bar; the nested
  // rebuild runs with the new length, then this one goes on.
  const int32_t needed =
      ClampToInt32(int64_t(model_.prevButtonSize) + model_.nextButtonSize + barLength_);
  // Two buttons of 24 and a bar of 16 need 64, so a length of 40 becomes 64. The nested rebuild
  // finds that the pieces fit and does not grow the length again: a computed bar is either the
  // minimum or a share of the track. It also refreshes barLength_, which the rest of this pass
  // then uses.
  if (model_.length < needed) {
    model_.length = needed;
    model_.Notify();
  }
  BuildButton(prev_, model_.prevButtonSize, model_.prevButtonCGName, model_.prevButtonFlatName,
              prevLooks_);
  BuildButton(next_, model_.nextButtonSize, model_.nextButtonCGName, model_.nextButtonFlatName,
              nextLooks_);
  // Cleared only after both buttons are built, since each BuildButton call reads it.
  looksChanged_ = false;
  BuildBar();
  BuildTrack();
}

void CGUIScrollbarView::BuildButton(CGUIComponent* part, int32_t size, const std::string& cgName,
                                    const std::string& flatName, CGUIPlainCG (&looks)[4]) {
  if (part == nullptr) return;
  auto* button = dynamic_cast<CGUIButtonView*>(part->GetButtonView());
  if (button == nullptr) return;
  CGUIButtonModel& m = button->model();
  // One rebuild of the button for everything below.
  button->SuspendUpdate();
  // SetOrientation replaces the looks in place, so their addresses stay the same and the pointer
  // comparison below cannot see the change; the flag carries it here.
  bool changed = looksChanged_;
  // A size of 0 leaves the button's last size alone, as Update hides such a button.
  if (size != 0) {
    // A negative size builds nothing rather than a negative surface.
    const int32_t across = model_.width < 0 ? 0 : model_.width;
    const int32_t along = size < 0 ? 0 : size;
    const int32_t w = vertical_ ? across : along;
    const int32_t h = vertical_ ? along : across;
    if (m.width != w || m.height != h) {
      m.width = w;
      m.height = h;
      changed = true;
    }
  }
  part->model().drag = 0;
  // With nothing to scroll both buttons take their disabled state.
  const bool enabled = model_.GetMaxPosition() > 0;
  if (m.enabled != enabled) {
    m.enabled = enabled;
    changed = true;
  }
  m.SetCGName(cgName);
  m.SetFlatName(flatName);
  for (int32_t i = 0; i < kButtonLookCount; ++i) {
    if (m.defaultLooks[i] != &looks[i]) {
      // The button keeps the address of an element of this view's look array, not a copy, so the
      // array has to stay in place for as long as the button uses it.
      m.defaultLooks[i] = &looks[i];
      changed = true;
    }
  }
  // Has to come before ResumeUpdate, so that it falls into the single rebuild.
  if (changed) m.NotifyUpdate();
  button->ResumeUpdate();
}

void CGUIScrollbarView::BuildBar() {
  CGUIPartsView* view = bar_ != nullptr ? bar_->GetPartsView() : nullptr;
  if (view == nullptr || view->GetParts() == nullptr) return;
  CLLParts& parts = *view->GetParts();
  if (view->IsNewlyCreated()) {
    view->ClearNewlyCreated();
    parts.SetChanged();
  }
  // The bar takes its own presses, so that a press on it drags rather than jumps the track.
  bar_->model().clickable = 1;
  // A length of 0 means that nothing scrolls. The bar is hidden and its looks are left as they
  // were until a later rebuild finds a range.
  if (barLength_ == 0) {
    bar_->model().show = 0;
    return;
  }
  const int32_t across = model_.width < 0 ? 0 : model_.width;
  const int32_t along = barLength_ < 0 ? 0 : barLength_;
  const int32_t w = vertical_ ? across : along;
  const int32_t h = vertical_ ? along : across;
  CFlatEngine* flats = factory_ != nullptr ? factory_->GetFlatEngine() : nullptr;
  std::string flatNames[3], cgNames[3];
  // The bar has three looks and no disabled one, because it is hidden when there is nothing to
  // scroll.
  for (int32_t look = kButtonNormal; look <= kButtonKeyDown; ++look) {
    flatNames[look] = ButtonStateName(model_.barFlatName, look);
    cgNames[look] = ButtonStateName(model_.barCGName, look);
  }
  const StateLookNames names[3] = {
      {flatNames[0], cgNames[0]}, {flatNames[1], cgNames[1]}, {flatNames[2], cgNames[2]}};
  BuildStateLooks(
      flats, parts, names,
      [&](int32_t state, const std::string& cg) {
        if (auto* sprite = parts.GetSpriteAs<CCGSprite>(uint32_t(state))) sprite->SetCG(cg, 0);
      },
      [&](int32_t look, int32_t state) {
        static constexpr CGUIPlainCG::Builder kFrames[3] = {
            &CGUIPlainCG::FrameNormal, &CGUIPlainCG::FrameCursorOn, &CGUIPlainCG::FrameKeyDown};
        // An empty bar keeps what it showed rather than making a surface of no size.
        if (w <= 0 || h <= 0) return;
        auto* sprite = parts.GetSpriteAs<CConstructionSprite>(uint32_t(state));
        if (sprite == nullptr) return;
        // The steps of the previous build are dropped first; otherwise each rebuild would add its
        // own to them.
        sprite->GetProcessList().Clear();
        sprite->AddCreatePixelSurface(w, h);
        CGUIPlainCG plain(kFrames[look], 150, 150, 150);
        plain.AddProcess(parts, w, h, state);
        // Re-fetched: the look may have turned the state's sprite into another kind.
        sprite = parts.GetSpriteAs<CConstructionSprite>(uint32_t(state));
        if (sprite != nullptr) sprite->Build();
      },
      // A flat the bar's state cannot show leaves the state to its CG or default look.
      UnshowableFlat::kTryCG);
}

void CGUIScrollbarView::BuildTrack() {
  CGUIPartsView* view = track_ != nullptr ? track_->GetPartsView() : nullptr;
  if (view == nullptr || view->GetParts() == nullptr) return;
  CLLParts& parts = *view->GetParts();
  if (view->IsNewlyCreated()) {
    view->ClearNewlyCreated();
    parts.SetChanged();
  }
  CFlatEngine* flats = factory_ != nullptr ? factory_->GetFlatEngine() : nullptr;
  const std::string& flat = model_.trackFlatName;
  const std::string& cg = model_.trackCGName;
  // The track has a single look, in state 1, chosen in the order flat, CG, plain fill. The fill
  // covers only the stretch between the two buttons.
  if (ShowFlatLook(flats, parts, flat, 1, UnshowableFlat::kTryCG)) {
    // shown
  } else if (cgmanager::ExistCG(cg.c_str())) {
    if (auto* sprite = parts.GetSpriteAs<CCGSprite>(1)) sprite->SetCG(cg, 0);
  } else {
    const int32_t trackLength = model_.GetTrackLength();
    const int32_t across = model_.width < 0 ? 0 : model_.width;
    const int32_t along = trackLength < 0 ? 0 : trackLength;
    const int32_t w = vertical_ ? across : along;
    const int32_t h = vertical_ ? along : across;
    // With buttons that use up the whole length, or a width of 0, no surface is made.
    if (w > 0 && h > 0) {
      if (auto* sprite = parts.GetSpriteAs<CConstructionSprite>(1)) {
        sprite->GetProcessList().Clear();
        sprite->AddCreatePixelSurface(w, h);
        sprite->AddBlendFill(w, h, 200, 200, 200);
        sprite->Build();
      }
    }
  }
  track_->model().clickable = 1;
}

// ---- input ----

bool CGUIScrollbarView::IsBarOrTrack(IEventSender* sender) const {
  return sender != nullptr && ((bar_ != nullptr && sender == bar_->GetEventSender()) ||
                               (track_ != nullptr && sender == track_->GetEventSender()));
}

int32_t CGUIScrollbarView::CursorOnAxis() const {
  int32_t x = 0, y = 0;
  if (!quade::GetMousePos(&x, &y)) x = y = 0;
  return vertical_ ? y : x;
}

void CGUIScrollbarView::OnKeyDown(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyDown(sender, key);
  if (key != kScrollLeftButton || model_.GetMaxPosition() <= 0 || !IsBarOrTrack(sender)) return;
  // The bar takes the pressed state even when the press landed on the track, and the lock holds
  // until OnKeyUp clears it.
  if (CGUIPartsView* barView = bar_->GetPartsView()) barView->SetState(3);
  bar_->model().stateLock = 1;
  pressCoordinate_ = CursorOnAxis();
  if (sender == track_->GetEventSender()) {
    const float origin = vertical_ ? track_->GetProjectedOriginY() : track_->GetProjectedOriginX();
    float rate = 0.0f;
    // A press on the track centres the bar under the cursor. When the bar fills the track there is
    // no rate to compute and the scroll stays.
    if (model_.RateForTrackPress(pressCoordinate_, origin, barLength_, rate)) model_.SetRange(rate);
  }
  // Taken after the jump, so that a drag continuing from a press on the track starts at the new
  // rate. With the earlier rate, the first held event would throw the bar back to where it was.
  rateAtPress_ = model_.rate;
}

void CGUIScrollbarView::OnKeyHeld(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyHeld(sender, key);
  if (key != kScrollLeftButton || model_.GetMaxPosition() <= 0 || !IsBarOrTrack(sender)) return;
  float rate = 0.0f;
  // The rate is worked out from the press each time, not from the last event. A cursor far past
  // the end may give 1.3, which SetRange limits to 1; the bar then waits at the end until the
  // cursor has come back as far.
  if (model_.RateForDrag(CursorOnAxis(), pressCoordinate_, rateAtPress_, barLength_, rate)) {
    model_.SetRange(rate);
  }
}

void CGUIScrollbarView::OnKeyRepeat(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyRepeat(sender, key);
  if (key != kScrollLeftButton || sender == nullptr) return;
  // The sum is made in 64 bits, because position and step are both free 32-bit values. SetValue
  // does the limiting: position 97 with step 5 and a maximum of 99 ends at 99.
  const int64_t step = model_.buttonStep;
  if (prev_ != nullptr && sender == prev_->GetEventSender()) {
    model_.SetValue(ClampToInt32(int64_t(model_.position) - step));
  } else if (next_ != nullptr && sender == next_->GetEventSender()) {
    model_.SetValue(ClampToInt32(int64_t(model_.position) + step));
  }
}

void CGUIScrollbarView::OnKeyUp(IEventSender* sender, int32_t key) {
  CEventObserverBase::OnKeyUp(sender, key);
  // Unlike the press, the release does not ask for a scroll range, so the lock is also cleared
  // when the range vanished during the drag.
  if (key != kScrollLeftButton || !IsBarOrTrack(sender)) return;
  bar_->model().stateLock = 0;
}

// ---- view operations ----

int32_t CGUIScrollbarView::GetWidth(int32_t) {
  // The length runs along the scroll axis, so width and height swap their sources with the
  // orientation.
  return vertical_ ? model_.width : model_.length;
}

int32_t CGUIScrollbarView::GetHeight(int32_t) {
  return vertical_ ? model_.length : model_.width;
}

void CGUIScrollbarView::LayOut() {
  int32_t ox = 0, oy = 0;
  // The origin offset is computed from the size of the whole scroll bar and added to every piece,
  // so the four move as one.
  CGUIComponent::OriginOffset(component_->model().originMode, GetWidth(1), GetHeight(1), ox, oy);
  const int64_t offset = model_.ComputeBarOffset(barLength_);
  const int64_t prevSize = model_.prevButtonSize;
  struct Place {
    CGUIComponent* part;
    int64_t along;
  };
  // With length 256, buttons of 24 and a bar offset of 78, the previous button sits at 0, the next
  // at 232, the bar at 102 and the track at 24.
  const Place places[] = {
      {prev_, 0},
      {next_, int64_t(model_.length) - model_.nextButtonSize},
      {bar_, prevSize + offset},
      {track_, prevSize},
  };
  for (const Place& p : places) {
    const float x = vertical_ ? float(ox) : float(p.along + ox);
    const float y = vertical_ ? float(p.along + oy) : float(oy);
    // SetPosition is called only for a piece that really moves, as this runs on each shown frame.
    if (p.part->GetPositionX() != x || p.part->GetPositionY() != y) p.part->SetPosition(x, y);
  }
}

void CGUIScrollbarView::Update(int32_t elapsed, bool skipScaled,
                               const CPartsProjection& projection) {
  set_->UpdateMouse();
  // LayOut and the loops below use the four pieces without testing them, so this check has to stay
  // ahead of them.
  if (track_ == nullptr || prev_ == nullptr || next_ == nullptr || bar_ == nullptr) return;
  prev_->model().show = model_.prevButtonSize != 0 ? 1 : 0;
  next_->model().show = model_.nextButtonSize != 0 ? 1 : 0;
  bar_->model().show = model_.GetMaxPosition() > 0 ? 1 : 0;
  // A hidden scroll bar skips layout, copied settings and the scroll report. A change made
  // meanwhile is reported on the first shown frame, and several changes between two frames give
  // one report.
  if (projection.show && component_ != nullptr) {
    LayOut();
    const CGUIModel& owner = component_->model();
    const std::string cursorSound = component_->GetStateString(2);
    const std::string pressSound = component_->GetStateString(3);
    for (CGUIComponent* part : {track_, prev_, next_, bar_}) {
      CGUIModel& mine = part->model();
      if (mine.mipmap != owner.mipmap) mine.mipmap = owner.mipmap;
      if (mine.skipRate != owner.skipRate) mine.skipRate = owner.skipRate;
      if (part->GetStateString(2) != cursorSound) mine.SetStateString(2, cursorSound);
      if (mine.passCursor != owner.passCursor) mine.passCursor = owner.passCursor;
      if (mine.swipe != owner.swipe) mine.swipe = owner.swipe;
    }
    // The press sound goes to the arrow buttons only, while the cursor sound above goes to all
    // four pieces.
    for (CGUIComponent* button : {prev_, next_}) {
      if (button->GetStateString(3) != pressSound) button->model().SetStateString(3, pressSound);
    }
    if (model_.position != lastPosition_ || !SameScrollRate(model_.rate, lastRate_)) {
      // Remembered before the observers run. If one of them scrolls again from inside the report,
      // the new value differs from the remembered one and is reported on the next shown frame.
      lastPosition_ = model_.position;
      lastRate_ = model_.rate;
      subject.NotifyScrollChange(model_.position, model_.GetMaxPosition(), this);
    }
  }
  // Runs last, so that the pieces are updated with this frame's visibility, places and settings,
  // and also runs when the projection is hidden.
  for (CGUIComponent* part : {track_, prev_, next_, bar_}) {
    part->UpdateTree(elapsed, skipScaled, projection);
  }
  SendFirstUpdateOnce();
}

}  // namespace partsengine
