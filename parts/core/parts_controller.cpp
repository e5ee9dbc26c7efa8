// The parts controller and its key table.
#include "parts/core/parts_controller.h"

#include <cmath>
#include <limits>

#include "media/input/input_engine.h"
#include "parts/core/gui_seam.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_helpers.h"

namespace partsengine {

namespace {

// Clocks add times that come from the GUI and scripts: they stop at the ends of the range.
int32_t AddClockMs(int32_t clock, int32_t elapsed) {
  // The sum is made in 64 bits and then clamped: 2147483640 + 100 gives 2147483647 instead of a
  // negative clock.
  return ClampToInt32(int64_t(clock) + int64_t(elapsed));
}

}  // namespace

// ---- the component tree ----------------------------------------------------------------------

int32_t GetRootPartsNumber(IPartsComponent* component) {
  // Climbs the parents and returns the number of the topmost component, which is the component's
  // own number when it has no parent, and 0 for null. The step limit ends the climb even if the
  // parent links form a ring.
  if (!component) return 0;
  IPartsComponent* top = component;
  for (int steps = 0; steps < 65536; ++steps) {
    IPartsComponent* parent = top->GetParentComponent();
    if (!parent) break;
    top = parent;
  }
  return top->GetPartsNumber();
}

// ---- CKey -------------------------------------------------------------------------------------

const uint32_t CKey::kCodes[CKey::kKeyCount] = {
    1,   2,   4,   8,   9,   13,  16,  17,  27,  32,                 // mouse, editing, Esc
    33,  34,  35,  36,  37,  38,  39,  40,  45,  46,                 // paging, arrows
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,                 // digits
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  // A-M
    78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  // N-Z
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,      // keypad 0-9, *, +
    109, 110, 111,                                                   // keypad -, ., /
    112, 113, 114, 115, 116, 117, 118, 119, 120,                     // F1-F9
};

void CKey::AdvanceClock(int32_t elapsed) {
  repeatClock_ = AddClockMs(repeatClock_, elapsed);
}

// Polls every key of the table and sorts the codes into the four lists by comparing with down_
// from the previous poll. All keys share one repeat clock. With a first delay of 500 and an
// interval of 100, a press repeats at once, again at the first poll with the clock above 500, and
// from then on whenever it is above 100.
void CKey::Update(std::vector<uint32_t>& pressed, std::vector<uint32_t>& released,
                  std::vector<uint32_t>& held, std::vector<uint32_t>& repeat) {
  pressed.clear();
  released.clear();
  held.clear();
  repeat.clear();
  const bool due = threshold_ < repeatClock_;
  // The clock restarts at 0 and does not carry the surplus over, so a late poll gives one repeat
  // and not several.
  if (due) {
    repeatClock_ = 0;
    threshold_ = repeatInterval_;
  }
  for (int i = 0; i < kKeyCount; ++i) {
    const uint32_t code = kCodes[i];
    const bool now = quade::IsKeyDown(static_cast<int32_t>(code));
    const bool was = down_[i];
    down_[i] = now;
    const bool newPress = now && !was;
    if (newPress) pressed.push_back(code);
    if (was && !now) released.push_back(code);
    if (now) {
      held.push_back(code);
      if (due || newPress) repeat.push_back(code);
    }
  }
  // Runs after the loop so that it overrides the interval set above. A new press starts the first
  // delay again for all held keys, and while nothing is held the idle time does not count towards
  // a repeat.
  if (held.empty() || !pressed.empty()) {
    repeatClock_ = 0;
    threshold_ = firstDelay_;
  }
}

// Appends to the list without clearing it. A key that is physically still down counts as a new
// press at the next Update, because its down_ entry is now false.
void CKey::LiftAll(std::vector<uint32_t>& released) {
  for (int i = 0; i < kKeyCount; ++i) {
    if (down_[i]) released.push_back(kCodes[i]);
    down_[i] = false;
  }
}

// ---- CPartsController: mouse ------------------------------------------------------------------

CPartsController::CPartsController(IGUIPartsView* owner) : owner_(owner) {
  subject_.defaultSender = this;
}

IPartsComponent* CPartsController::GetComponent() const {
  return owner_ ? owner_->GetComponent() : nullptr;
}

int32_t CPartsController::GetRootNumber() const {
  return GetRootPartsNumber(GetComponent());
}

bool CPartsController::IsClickable() const {
  IPartsComponent* component = GetComponent();
  return component && component->IsClickable();
}

void CPartsController::SetOwnerState(uint32_t state) {
  if (owner_) owner_->SetState(state);
}

// The key state is made at the first use. The time gathered in keyClock_ until then is handed to
// it, so its repeat clock stands as if it had existed all along.
CPartsController::KeyState& CPartsController::Keys() {
  if (keyState_ == nullptr) {
    keyState_ = std::make_unique<KeyState>();
    keyState_->keys.AdvanceClock(keyClock_);
  }
  return *keyState_;
}

// Time goes to exactly one key clock: the key state's own once that exists, keyClock_ before.
void CPartsController::AdvanceTime(int32_t elapsed) {
  if (keyState_ != nullptr) {
    keyState_->keys.AdvanceClock(elapsed);
  } else {
    keyClock_ = AddClockMs(keyClock_, elapsed);
  }
  hoverTime_ = AddClockMs(hoverTime_, elapsed);
}

void CPartsController::UpdateMouse() {
  int32_t x = 0, y = 0;
  if (quade::GetMousePos(&x, &y)) {
    if (!tracking_) {
      // Enter comes before the first over, and the hover time is reset between them, so that first
      // over reports 0 ms.
      subject_.NotifyMouseEnter(x, y);
      PlayOnCursorSound();
      hoverTime_ = 0;
    }
    // State 3 is the pressed look and 2 the hover look, matching the sounds that PlayPartSound
    // picks for them.
    SetOwnerState(leftHeld_ ? 3 : 2);
    subject_.NotifyMouseOver(x, y, hoverTime_);
    if (x != lastX_ || y != lastY_) subject_.NotifyMouseMove(x, y);
    lastX_ = x;
    lastY_ = y;
  }
  tracking_ = true;
}

void CPartsController::LeaveMouse() {
  // While a press is active the part keeps its state and stays tracked, even if the cursor has
  // moved off it.
  if (pressActive_) return;
  if (tracking_) {
    int32_t x = 0, y = 0;
    if (!quade::GetMousePos(&x, &y)) x = y = 0;
    subject_.NotifyMouseLeave(x, y);
  }
  // leftHeld_ is left alone, so a cursor that returns with the button still down gets state 3
  // again.
  SetOwnerState(1);
  tracking_ = false;
}

void CPartsController::SetPartsPosition(float x, float y) {
  IPartsComponent* component = GetComponent();
  if (!component) return;
  if (x != component->GetPositionX() || y != component->GetPositionY()) {
    component->SetPosition(x, y);
    component->MarkSettingsChanged();
  }
}

// ---- swipe ------------------------------------------------------------------------------------

float CPartsController::GlideDistance(int32_t t) {
  // This is the sum of a speed that starts at 1 and shrinks by the factor 0.997 each millisecond.
  // It gives about 1 at t = 0 and approaches 333.331, so a release at 2 pixels per ms glides at
  // most about 666 pixels. The 64-bit sum keeps t + 1 from overflowing.
  const float exponent = static_cast<float>(int64_t(t) + 1);
  return (std::pow(0.997f, exponent) - 1.0f) * -333.331f;
}

bool CPartsController::BeginSwipe() {
  subject_.NotifySwipeBegin();
  samples_.clear();
  swiping_ = true;
  return true;
}

bool CPartsController::UpdateSwipe(int32_t elapsed, int32_t x, int32_t y, int32_t posX,
                                   int32_t posY, bool held, bool notify) {
  // Returns true while the swipe goes on. It has two phases told apart by glideTime_: below 0 the
  // positions are sampled, from 0 on the glide runs and held is no longer looked at. Swipe modes 0
  // and 4 take no part.
  IPartsComponent* component = GetComponent();
  if (!component) return false;
  const int32_t mode = component->GetSwipeMode();
  if (mode == 0 || mode == 4) return false;
  if (!swiping_) BeginSwipe();
  if (glideTime_ >= 0) return StepSwipeInertia(elapsed, x, y);
  if (notify) subject_.NotifySwipe(x, y, posX, posY, 0);
  samples_.push_back({elapsed, posX, posY});
  if (held) {
    // Dropping the oldest sample keeps a short window, so the release speed comes from the latest
    // movement and not from the start of the swipe.
    if (samples_.size() > kMaxHeldSamples) samples_.erase(samples_.begin());
    return true;
  }
  // Released: the glide runs from here with the fastest velocity between two samples. A sample
  // taken 0 ms (or less) after the previous one gives no velocity, so its pair is skipped.
  glideTime_ = 0;
  glideStartX_ = posX;
  glideStartY_ = posY;
  velocityX_ = velocityY_ = 0;
  float best = 0;
  for (size_t i = 1; i < samples_.size(); ++i) {
    const SwipeSample& a = samples_[i - 1];
    const SwipeSample& b = samples_[i];
    if (b.elapsed <= 0) continue;
    // Speeds are in pixels per ms: from x 100 to x 130 in 10 ms gives 3. The squared length is
    // enough to compare them. With a single sample both velocities stay 0, and the first glide
    // step then reports the end.
    const float r = 1.0f / static_cast<float>(b.elapsed);
    const float vx = static_cast<float>(int64_t(b.x) - a.x) * r;
    const float vy = static_cast<float>(int64_t(b.y) - a.y) * r;
    const float m = vx * vx + vy * vy;
    if (m >= best) {  // of equal speeds the later pair wins
      velocityX_ = vx;
      velocityY_ = vy;
      best = m;
    }
  }
  return true;
}

bool CPartsController::StepSwipeInertia(int32_t elapsed, int32_t x, int32_t y) {
  // Positions are always computed from the glide's start and not added up step by step, so
  // rounding does not build up. With a velocity of 2, a first step of 16 ms gives an offset of 33
  // pixels.
  const float previous = GlideDistance(glideTime_);
  glideTime_ = AddClockMs(glideTime_, elapsed);
  const float current = GlideDistance(glideTime_);
  const int32_t dx = SaturateToInt(velocityX_ * current);
  const int32_t dy = SaturateToInt(velocityY_ * current);
  subject_.NotifySwipe(x, y, ClampToInt32(int64_t(glideStartX_) + dx),
                       ClampToInt32(int64_t(glideStartY_) + dy), 1);
  // The glide is over when this step moved neither axis by a whole pixel; the position has been
  // sent all the same.
  return !(dx == SaturateToInt(velocityX_ * previous) &&
           dy == SaturateToInt(velocityY_ * previous));
}

void CPartsController::EndSwipe() {
  if (!swiping_) return;
  subject_.NotifySwipeEnd();
  samples_.clear();
  glideStartX_ = glideStartY_ = 0;
  // -1 leads UpdateSwipe back to sampling; with 0 or more the next swipe would start in the glide.
  glideTime_ = -1;
  swiping_ = false;
}

// ---- drag and press ---------------------------------------------------------------------------

void CPartsController::SendDrag(int32_t startX, int32_t startY, int32_t x, int32_t y) {
  IPartsComponent* component = GetComponent();
  if (component && component->IsDraggable()) {
    // The begin notice goes out directly before the first drag notice; later calls find
    // dragBeginSent_ set.
    if (!dragBeginSent_) subject_.NotifyDragBegin();
    subject_.NotifyDrag(startX, startY, x, y);
  }
  dragBeginSent_ = true;
}

void CPartsController::UpdatePress(CPartsController* source, int32_t x, int32_t y) {
  if (!pressActive_) {
    if (source) subject_.NotifyPressBegin(source->GetRootNumber());
    // The first call only begins the press and sends no NotifyPress. From here on LeaveMouse does
    // nothing as long as pressActive_ is set.
    pressActive_ = true;
    UpdateMouse();
    return;
  }
  if (!source) return;
  subject_.NotifyPress(source->GetRootNumber(), x, y);
  UpdateMouse();
}

// ---- keys -------------------------------------------------------------------------------------

void CPartsController::UpdateKeys() {
  // The lists are filled by one poll and then handed out in a fixed order: down, held, repeat, up.
  // A freshly pressed key therefore gets its down notice before its held and repeat ones.
  KeyState& state = Keys();
  state.keys.Update(state.pressed, state.released, state.held, state.repeat);
  for (uint32_t key : state.pressed) OnKeyDown(key);
  for (uint32_t key : state.held) OnKeyHeld(key);
  for (uint32_t key : state.repeat) OnKeyRepeat(key);
  for (uint32_t key : state.released) OnKeyUp(key);
}

void CPartsController::LiftAllKeys() {
  // Keys go down only in a poll, which makes the state: without one none is down.
  if (keyState_ == nullptr) return;
  KeyState& state = *keyState_;
  // LiftAll only appends, so the codes released in the last poll must be cleared or they would be
  // sent up twice. The lifted keys pass through OnKeyUp like real releases, clicks included.
  state.released.clear();
  state.keys.LiftAll(state.released);
  for (uint32_t key : state.released) OnKeyUp(key);
}

void CPartsController::OnKeyDown(uint32_t key) {
  // The look changes only for the left button over a clickable part, but the key notice below goes
  // out in every case.
  if (key == 1 && tracking_ && IsClickable()) {
    SetOwnerState(3);
    leftHeld_ = true;
  }
  subject_.NotifyKeyDown(static_cast<int32_t>(key));
}

void CPartsController::OnKeyHeld(uint32_t key) {
  subject_.NotifyKeyHeld(static_cast<int32_t>(key));
}

void CPartsController::OnKeyRepeat(uint32_t key) {
  // Codes 1, 2 and 4 are the mouse buttons; they repeat only while the cursor is on the part,
  // other keys regardless of it.
  const bool button = key == 1 || key == 2 || key == 4;
  if (button && !tracking_) return;
  subject_.NotifyKeyRepeat(static_cast<int32_t>(key));
}

void CPartsController::OnKeyUp(uint32_t key) {
  int32_t x = 0, y = 0;
  const bool valid = quade::GetMousePos(&x, &y);
  if (IsClickable()) {
    if (key == 1) {
      // A release off the part only returns it to state 1 and is no click. On the part, the click
      // notice comes first, then the hover state and the sound.
      leftHeld_ = false;
      if (!tracking_) {
        SetOwnerState(1);
      } else if (valid) {
        subject_.NotifyClick(x, y, 1);
        SetOwnerState(2);
        PlayKeyDownSound();
        clicked_ = true;
      }
    } else if ((key == 2 || key == 4) && tracking_ && valid) {
      subject_.NotifyClick(x, y, static_cast<int32_t>(key));
    }
  }
  // Comes after any click notice and is sent for parts that are not clickable too.
  subject_.NotifyKeyUp(static_cast<int32_t>(key));
}

// ---- sounds -----------------------------------------------------------------------------------

void CPartsController::PlayPartSound(int32_t state) {
  CLLParts* part = owner_ ? owner_->GetParts() : nullptr;
  // A state without a sound name stays silent, and the sound object is not even asked for.
  if (!part || part->GetSoundName(uint32_t(state)).empty()) return;
  ISound* sound = state == 2 ? part->GetCursorOnSound() : part->GetKeyDownSound();
  if (sound) sound->Play();
}

void CPartsController::PlayOnCursorSound() {
  PlayPartSound(2);
}

void CPartsController::PlayKeyDownSound() {
  PlayPartSound(3);
}

}  // namespace partsengine
