// The input half of a GUI controller: reading mouse and keys each frame, choosing the pressed,
// hovered and focused parts, and sending the events.
#include "parts/gui/gui_input_controller.h"

#include <cstdlib>

#include "data/main_ex_file.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "foundation/interface_registry.h"
#include "media/input/input_engine.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/core/z_sort_data.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"

namespace partsengine {

namespace {

// Turns mouse and key state into part events each frame. BuildList flattens the sorted components
// into one list of part controllers with the background first, and hit tests run through it from
// the end, so a later part covers an earlier one. Step does the frame: own key and mouse events,
// then a swipe in StepDrag, then press, move and hover in UpdatePressAndHover, which a running
// swipe holds back. The press, drop and drag targets carry over between frames and rest on the
// background's controller when no part has the role. Step does nothing until Start or LoadState
// activates it.
constexpr int32_t kButtonKeys[3] = {1, 2, 4};

CGUIView* InputViewOf(CPartsController* pc) {
  return pc ? dynamic_cast<CGUIView*>(pc->GetOwner()) : nullptr;
}

CGUIComponent* InputComponentOf(CPartsController* pc) {
  return pc ? dynamic_cast<CGUIComponent*>(pc->GetComponent()) : nullptr;
}

bool HoldsFocus(CPartsController* pc) {
  CGUIView* view = InputViewOf(pc);
  return view != nullptr && view->HasFocus();
}

void SetFocusOf(CPartsController* pc, bool focus) {
  if (CGUIView* view = InputViewOf(pc)) view->SetFocus(focus);
}

bool IsPassCursor(CPartsController* pc) {
  CGUIComponent* c = InputComponentOf(pc);
  return c != nullptr && c->model().passCursor != 0;
}

// pc must not be null, unlike in the helpers above. A glide time of 0 already counts as gliding; a
// negative one means none.
bool IsGliding(CPartsController* pc) {
  return pc->GetGlideTime() >= 0;
}

// The number under which a press is reported: the pressed component's, or for an inner part of
// a control its outermost owner's.
int32_t OutermostNumber(CPartsController* pc) {
  CGUIComponent* c = InputComponentOf(pc);
  if (c == nullptr) return 0;
  // Part 5 owned by 12, itself owned by 40, is reported as 40. The step limit ends the climb
  // should the owners ever form a ring.
  for (int32_t steps = 0; c->owner() != nullptr && steps < 65536; ++steps) c = c->owner();
  return c->GetPartsNumber();
}

}  // namespace

CGUIInputController::CGUIInputController(CGUIComponent* background)
    : background_(common::RetainRef(background)) {
  // Only the whole-screen events go out through the own subject.
  for (bool& muted : subject_.muted) muted = true;
  for (EventId passes : {kEventMouseMove, kEventMouseWheel, kEventClick, kEventKeyDown,
                         kEventKeyHeld, kEventKeyRepeat, kEventKeyUp}) {
    subject_.muted[passes] = false;
  }
  // Reset sets the targets before the background's controller is known; InitBackground looks it up
  // and sets them again, so the order matters.
  Reset();
  InitBackground();
}

CGUIInputController::~CGUIInputController() = default;

void CGUIInputController::ClearTargets() {
  pressTarget_ = dropTarget_ = dragTarget_ = background_pc_;
  dragStarted_ = false;
}

void CGUIInputController::Reset() {
  active_ = false;
  ClearTargets();
  clickedNumber_ = 0;
  lastX_ = lastY_ = 0;
  pressX_ = pressY_ = 0;
  dragStartX_ = dragStartY_ = 0;
  cancelled_ = false;
  swipeStartWidth_ = kDefaultSwipeStartWidth;
  if (const auto ex = common::AdoptRef(mainsystem::QueryMain<IEXReader>(IID_IMainEXFile))) {
    const char* name = ENGINE_TEXT("Ｅ＿スワイプ開始幅").c_str();
    if (ex->Exists(name)) swipeStartWidth_ = ex->GetInt(name);
  }
  // A width below 1 would let StepDrag start a swipe on a press without any movement, as a
  // distance of 0 would already pass its test.
  if (swipeStartWidth_ < 1) swipeStartWidth_ = kDefaultSwipeStartWidth;
}

void CGUIInputController::InitBackground() {
  background_pc_ = nullptr;
  if (background_ != nullptr) {
    if (CGUIPartsView* view = background_->GetPartsView()) {
      background_pc_ = view->GetController();
      background_->model().posZ = 0;
      background_->model().clickable = 1;
      if (view->IsNewlyCreated()) {
        view->ClearNewlyCreated();
        if (view->GetParts() != nullptr) view->GetParts()->SetChanged();
      }
      if (CLLParts* parts = view->GetParts()) {
        int32_t width = 0, height = 0;
        GetProjectionScreenSize(width, height);
        // Fits the background's detection area to the projection screen; another sprite type in
        // that place stays as it is.
        if (auto* rect = parts->GetSpriteAs<CRectangleDetectionSprite>(1)) {
          rect->SetRectangle(width, height);
        }
      }
      background_->UpdateTree(0, false, CPartsProjection());
    }
  }
  ClearTargets();
}

void CGUIInputController::Start() {
  if (active_) return;
  active_ = true;
  ClearTargets();
  clickedNumber_ = 0;
  lastX_ = lastY_ = pressX_ = pressY_ = dragStartX_ = dragStartY_ = 0;
  pressStartX_ = pressStartY_ = 0;
  cancelled_ = false;
  int32_t x = 0, y = 0;
  const bool valid = quade::GetMousePos(&x, &y);
  // Buttons already down at the start count as held, so the first Step sees no press for them,
  // only their later release.
  for (int i = 0; i < 3; ++i) held_[i] = valid && quade::IsKeyDown(kButtonKeys[i]);
}

void CGUIInputController::Stop() {
  // Keys still down get their key-up event here. Held mouse buttons are just forgotten: neither a
  // click nor a release is sent for them.
  released_.clear();
  keys_.LiftAll(released_);
  for (uint32_t key : released_) subject_.NotifyKeyUp(int32_t(key));
  held_[0] = held_[1] = held_[2] = false;
  active_ = false;
  ClearTargets();
  lastX_ = lastY_ = pressX_ = pressY_ = dragStartX_ = dragStartY_ = 0;
  pressStartX_ = pressStartY_ = 0;
  clickedNumber_ = 0;
  cancelled_ = false;
}

void CGUIInputController::BuildList(const std::vector<CZSortData*>& sorted) {
  list_.clear();
  if (background_pc_ != nullptr) list_.push_back(background_pc_);
  for (CZSortData* entry : sorted) {
    IPartsComponent* component = entry ? entry->component : nullptr;
    auto* gui = dynamic_cast<CGUIComponent*>(component);
    if (gui != nullptr && gui->view() != nullptr) gui->view()->CollectPartsControllers(list_);
  }
  // A target may belong to a part removed since the last frame, so its pointer is only compared
  // with the new list, never followed, before the background replaces it.
  auto listed = [&](CPartsController* pc) {
    for (CPartsController* at : list_) {
      if (at == pc) return true;
    }
    return false;
  };
  if (!listed(pressTarget_)) pressTarget_ = background_pc_;
  if (!listed(dropTarget_)) dropTarget_ = background_pc_;
  if (!listed(dragTarget_)) dragTarget_ = background_pc_;
}

void CGUIInputController::EndDrag(const std::vector<CZSortData*>& sorted) {
  BuildList(sorted);
  if (IsPart(dragTarget_)) dragTarget_->EndSwipe();
  dragTarget_ = background_pc_;
}

bool CGUIInputController::Accepts(CPartsController* pc, int32_t x, int32_t y) const {
  IPartsComponent* component = pc->GetComponent();
  CGUIView* view = InputViewOf(pc);
  if (component == nullptr || view == nullptr) return false;
  const CPartsProjection& projection = component->GetCurrentProjection();
  if (!projection.show || projection.alpha <= 0) return false;
  return view->HitTest(x, y, view->GetState());
}

// Each controller gets either hit or miss; skipped gets neither. A pass-cursor part that is hit
// lets the walk go on unless it is gliding. With the list background, A, B, where B passes the
// cursor and the cursor lies over all three, B and A are hit and the background is missed.
template <class Hit, class Miss>
void CGUIInputController::Dispatch(const List& list, int32_t x, int32_t y,
                                   CPartsController* skipped, Hit&& hit, Miss&& miss) {
  bool stopped = false;
  for (size_t i = list.size(); i-- > 0;) {
    CPartsController* pc = list[i];
    if (pc == skipped) continue;
    if (!stopped && Accepts(pc, x, y)) {
      hit(pc);
      if (!(IsPassCursor(pc) && !IsGliding(pc))) stopped = true;
    } else {
      miss(pc);
    }
  }
}

int32_t CGUIInputController::DraggedNumber() const {
  return OutermostNumber(pressTarget_);
}

void CGUIInputController::Step(int32_t elapsed, const std::vector<CZSortData*>& sorted) {
  if (!active_) return;
  // 1, 2. The parts list; targets whose parts have gone.
  BuildList(sorted);
  // 3. Timers and clicked flags.
  for (CPartsController* pc : list_) {
    pc->AdvanceTime(elapsed);
    // Cleared before any event of the frame, so the flags step 18 finds were set in this Step.
    pc->ClearClicked();
  }
  // 4. Global keys.
  keys_.AdvanceClock(elapsed);
  keys_.Update(pressed_, released_, heldKeys_, repeat_);
  for (uint32_t key : pressed_) subject_.NotifyKeyDown(int32_t(key));
  for (uint32_t key : heldKeys_) subject_.NotifyKeyHeld(int32_t(key));
  for (uint32_t key : repeat_) subject_.NotifyKeyRepeat(int32_t(key));
  for (uint32_t key : released_) subject_.NotifyKeyUp(int32_t(key));
  // 5.
  clickedNumber_ = 0;
  // 6. Cursor.
  quade::CQuadeInputEngine* engine = quade::GetInputEngine();
  int32_t x = lastX_, y = lastY_;
  bool valid = false;
  if (engine != nullptr) {
    int32_t cx = 0, cy = 0;
    if (quade::GetMousePos(&cx, &cy)) {
      x = cx;
      y = cy;
      valid = true;
    }
  }
  const bool moved = x != lastX_ || y != lastY_;
  // 7. Buttons.
  const bool windowActive = engine != nullptr && quade::IsWindowActive();
  bool pressed[3], released[3], down[3];
  for (int i = 0; i < 3; ++i) {
    // An inactive window or an invalid cursor counts as buttons up, so a button held until then
    // shows as released in that frame. Index 0 is the left button, 1 the right.
    down[i] = windowActive && valid && quade::IsKeyDown(kButtonKeys[i]);
    pressed[i] = down[i] && !held_[i];
    released[i] = held_[i] && !down[i];
    held_[i] = down[i];
  }
  // 8. Wheel.
  int32_t forward = 0, backward = 0;
  if (engine != nullptr && engine->MouseWheel() != nullptr) {
    forward = engine->MouseWheel()->GetUpCount();
    backward = engine->MouseWheel()->GetDownCount();
    if (forward != 0 || backward != 0) subject_.NotifyMouseWheel(forward, backward);
  }
  // 9. Whole-screen mouse events.
  if (valid) {
    if (moved) subject_.NotifyMouseMove(x, y);
    for (int i = 0; i < 3; ++i) {
      if (released[i]) subject_.NotifyClick(x, y, kButtonKeys[i]);
    }
  }
  // 10. The focus at the start of the frame.
  CPartsController* previousFocus = background_pc_;
  for (CPartsController* pc : list_) {
    if (HoldsFocus(pc)) {
      previousFocus = pc;
      break;
    }
  }
  CPartsController* focus = previousFocus;
  // 11, 12. Right-button cancel.
  if (pressed[1] && IsPart(pressTarget_)) CancelPress();
  if (!down[1]) cancelled_ = false;
  // 13. Drag.
  if (StepDrag(list_, elapsed, x, y, down[0], moved) && !HoldsFocus(dragTarget_)) {
    if (HoldsFocus(previousFocus)) SetFocusOf(previousFocus, false);
    SetFocusOf(dragTarget_, true);
    focus = dragTarget_;
  }
  // 14. Press and hover.
  const bool dragRunning =
      IsPart(dragTarget_) && dragTarget_->IsSwiping() && !IsGliding(dragTarget_);
  // A gliding target does not block here, so parts react while a swipe runs out. After a cancel
  // this stays shut until the right button is up.
  if (!cancelled_ && !dragRunning) {
    if (valid) {
      focus = UpdatePressAndHover(list_, x, y, focus, pressed[0] || pressed[1] || pressed[2],
                                  pressed[0], down[0], moved);
    } else if (pressTarget_ == focus && pressTarget_ != nullptr) {
      pressTarget_->LeaveMouse();
    }
  }
  // 15. Keys of the focused part.
  if (focus != nullptr) {
    focus->UpdateKeys();
    if (forward != 0 || backward != 0) focus->GetSubject().NotifyMouseWheel(forward, backward);
  }
  // 16.
  if (focus != previousFocus && previousFocus != nullptr) previousFocus->LiftAllKeys();
  // 17.
  if (valid && lastValid_) {
    lastX_ = x;
    lastY_ = y;
  }
  lastValid_ = valid;
  // 18. Clicked number.
  CPartsController* clicked = background_pc_;
  for (CPartsController* pc : list_) {
    if (pc->IsClicked()) {
      clicked = pc;
      break;
    }
  }
  if (auto* view = dynamic_cast<CGUIPartsView*>(clicked ? clicked->GetOwner() : nullptr)) {
    if (view->IsNewlyCreated()) clickedNumber_ = OutermostNumber(clicked);
  }
}

CPartsController* CGUIInputController::UpdatePressAndHover(const List& list, int32_t x, int32_t y,
                                                           CPartsController* previousFocus,
                                                           bool anyPressed, bool leftPressed,
                                                           bool leftHeld, bool moved) {
  CPartsController* focus = previousFocus;
  // 1, 2. Press target and focus.
  if (!anyPressed) {
    if (!leftHeld) EndPress(x, y);
  } else {
    // Any press gives up the old press target, but only a left press takes a new one; the other
    // buttons just move the focus.
    pressTarget_ = background_pc_;
    CPartsController* found = nullptr;
    for (size_t i = list.size(); i-- > 0 && found == nullptr;) {
      CPartsController* pc = list[i];
      if (!Accepts(pc, x, y)) continue;
      IPartsComponent* c = pc->GetComponent();
      if (IsPassCursor(pc) && !c->IsClickable() && !IsGliding(pc)) continue;
      found = pc;
    }
    if (found != nullptr) {
      if (leftPressed) {
        pressTarget_ = found;
        IPartsComponent* c = found->GetComponent();
        auto* gui = dynamic_cast<CGUIComponent*>(c);
        pressStartX_ = gui ? gui->model().GetPosX() : c->GetPositionX();
        pressStartY_ = gui ? gui->model().GetPosY() : c->GetPositionY();
        pressX_ = x;
        pressY_ = y;
      }
      focus = found;
      if (IsPart(dragTarget_)) {
        dragTarget_->EndSwipe();
        dragTarget_ = background_pc_;
      }
    } else {
      focus = background_pc_;
    }
    if (focus != previousFocus) {
      if (HoldsFocus(previousFocus)) SetFocusOf(previousFocus, false);
      if (!HoldsFocus(focus)) SetFocusOf(focus, true);
    }
  }
  // 3. Drag candidate.
  if (leftPressed) {
    CPartsController* candidate = nullptr;
    Dispatch(
        list, x, y, nullptr,
        [&](CPartsController* pc) {
          // Later hits overwrite earlier ones: with a pass-cursor part over another, both allowing
          // swipes, the lower one becomes the candidate.
          if (pc->GetComponent() != nullptr && pc->GetComponent()->GetSwipeMode() != 0) {
            candidate = pc;
          }
        },
        [](CPartsController*) {});
    if (candidate != nullptr && candidate != dragTarget_) {
      if (IsPart(dragTarget_)) dragTarget_->EndSwipe();
      dragTarget_ = background_pc_;
      if (candidate->GetComponent()->GetSwipeMode() != 4) {
        dragTarget_ = candidate;
        dragStartX_ = x;
        dragStartY_ = y;
      }
    }
  }
  // 4.
  if (!leftPressed && !leftHeld && IsPart(dragTarget_) && !dragTarget_->IsSwiping()) {
    dragTarget_ = background_pc_;
  }
  // 5. Moving the pressed part.
  if (IsPart(pressTarget_) && pressTarget_ == focus && moved &&
      pressTarget_->GetComponent()->IsDraggable()) {
    // Measured from the press, not from the last frame, so no error adds up: a part at 100 pressed
    // at 30 stands at 115 when the cursor is at 45.
    pressTarget_->SetPartsPosition(pressStartX_ + float(x - pressX_),
                                   pressStartY_ + float(y - pressY_));
    pressTarget_->SendDrag(pressX_, pressY_, x, y);
    const int32_t number = DraggedNumber();
    // Found afresh at each move with the moved part skipped, since it would otherwise hide the
    // parts beneath it.
    dropTarget_ = background_pc_;
    Dispatch(
        list, x, y, pressTarget_,
        [&](CPartsController* pc) {
          pc->UpdatePress(pressTarget_, x, y);
          dropTarget_ = pc;
        },
        [&](CPartsController* pc) {
          if (pc->IsPressActive()) pc->GetSubject().NotifyPressEnd(number);
          pc->ClearPressActive();
          pc->LeaveMouse();
        });
  }
  // 6. Hover.
  Dispatch(
      list, x, y, nullptr, [](CPartsController* pc) { pc->UpdateMouse(); },
      [](CPartsController* pc) { pc->LeaveMouse(); });
  return focus;
}

bool CGUIInputController::StepDrag(const List& list, int32_t elapsed, int32_t x, int32_t y,
                                   bool leftHeld, bool moved) {
  if (!IsPart(dragTarget_)) return false;
  if (!dragTarget_->IsSwiping()) {
    const int64_t dx = std::llabs(int64_t(x) - dragStartX_);
    const int64_t dy = std::llabs(int64_t(y) - dragStartY_);
    // Sum of both distances, not the straight line: with a width of 10, a move of 6 across and 4
    // down starts a swipe. It counts as horizontal, since vertical needs dy to be at least dx.
    if (dx + dy < swipeStartWidth_) return false;
    const bool vertical = dy >= dx;
    // The target is chosen again under the present cursor by direction, so it may differ from the
    // part pressed. If none accepts, the drag is over until the next left press.
    dragTarget_ = background_pc_;
    CPartsController* target = nullptr;
    Dispatch(
        list, x, y, nullptr,
        [&](CPartsController* pc) {
          IPartsComponent* c = pc->GetComponent();
          if (c == nullptr) return;
          const int32_t mode = c->GetSwipeMode();
          // 0 refuses, 2 takes vertical and 3 horizontal swipes; any other value takes both.
          const bool accepts = mode == 1 || (mode == 2 && vertical) || (mode == 3 && !vertical) ||
                               (mode != 0 && mode != 2 && mode != 3);
          if (accepts) target = pc;
        },
        [](CPartsController*) {});
    if (target == nullptr || !IsPart(target)) return false;
    dragTarget_ = target;
  }
  if (!dragTarget_->UpdateSwipe(elapsed, pressX_, pressY_, x, y, leftHeld, moved)) {
    dragTarget_->EndSwipe();
    dragTarget_ = background_pc_;
    return false;
  }
  if (!HoldsFocus(dragTarget_) && dragTarget_->IsSwiping() && !IsGliding(dragTarget_)) {
    CPartsController* keep = dragTarget_;
    // Step skips hover during a swipe, so the other parts are told here that the mouse has left
    // them.
    for (CPartsController* pc : list) {
      if (pc != keep) pc->LeaveMouse();
    }
  }
  return true;
}

void CGUIInputController::EndPress(int32_t x, int32_t y) {
  const int32_t number = DraggedNumber();
  if (dropTarget_ != nullptr) {
    if (dropTarget_->IsPressActive()) {
      // The release goes out before the end of the press, and only to a part that saw the press.
      dropTarget_->GetSubject().NotifyRelease(number, x, y);
      dropTarget_->GetSubject().NotifyPressEnd(number);
    }
    dropTarget_->ClearPressActive();
    dropTarget_->LeaveMouse();
  }
  if (IsPart(pressTarget_) && pressTarget_->IsDragBeginSent() &&
      pressTarget_->GetComponent()->IsDraggable()) {
    pressTarget_->GetSubject().NotifyDragEnd();
    pressTarget_->ClearDragBeginSent();
  }
  pressTarget_ = dropTarget_ = background_pc_;
}

void CGUIInputController::CancelPress() {
  const int32_t number = DraggedNumber();
  pressTarget_->SetPartsPosition(pressStartX_, pressStartY_);
  if (pressTarget_->GetComponent()->IsDraggable()) {
    CEventSubject& s = pressTarget_->GetSubject();
    // Supplies a missing begin, so the listener gets begin, drag and end in order; the drag has
    // equal start and end points, a move of zero.
    if (!pressTarget_->IsDragBeginSent()) s.NotifyDragBegin();
    s.NotifyDrag(pressX_, pressY_, pressX_, pressY_);
    s.NotifyDragEnd();
    pressTarget_->ClearDragBeginSent();
  }
  if (dropTarget_ != nullptr) {
    // No release is sent here, unlike in EndPress, so a cancelled drag is not reported as a drop.
    if (dropTarget_->IsPressActive()) dropTarget_->GetSubject().NotifyPressEnd(number);
    dropTarget_->ClearPressActive();
    dropTarget_->LeaveMouse();
  }
  pressTarget_ = dropTarget_ = background_pc_;
  pressX_ = pressY_ = 0;
  pressStartX_ = pressStartY_ = 0;
  cancelled_ = true;
}

bool CGUIInputController::SaveState(fileimage::CFileImageMaker& writer) const {
  // LoadState reads these four in the same order. Targets and held buttons are not stored, so a
  // press or swipe does not survive a load.
  writer.WriteBool(active_);
  writer.WriteBool(lastValid_);
  writer.WriteInt(lastX_);
  writer.WriteInt(lastY_);
  return true;
}

bool CGUIInputController::LoadState(fileimage::CFileImageAnalyser& reader) {
  // Runs before the read, so a short image leaves the controller inactive; the locals keep a
  // partial read out of the members.
  Reset();
  bool active = false, valid = false;
  int32_t x = 0, y = 0;
  if (!reader.ReadBool(active) || !reader.ReadBool(valid) || !reader.ReadInt(x) ||
      !reader.ReadInt(y)) {
    return false;
  }
  active_ = active;
  lastValid_ = valid;
  lastX_ = x;
  lastY_ = y;
  return true;
}

}  // namespace partsengine
