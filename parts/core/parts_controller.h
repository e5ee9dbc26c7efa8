// The parts controller and its key table. Every parts view owns one CPartsController, which
// turns the input that concerns its part into parts events: the mouse entering, moving over,
// leaving and clicking the part, presses, drags, swipes with their glide after the release, and
// the 80 watched keys with key repeat. It moves the part between normal (1), cursor on (2) and
// key down (3) through its owner view and plays the part's cursor-on and key-down sounds. The GUI
// input controller decides which part is under the mouse and calls these operations once per
// update; the controller itself only reads the input engine (quade::IsKeyDown, GetMousePos).
//
// Times come from the GUI and from scripts (skip-scaled), so every clock saturates instead of
// overflowing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/recycled_memory.h"
#include "parts/core/events.h"

namespace partsengine {

class IGUIPartsView;
class IPartsComponent;

// The 80 watched keys and the repeat clock. Key codes are never used as indexes: the table is
// walked in order.
class CKey {
 public:
  static constexpr int kKeyCount = 80;
  // The watched Windows virtual-key codes, in table order.
  static const uint32_t kCodes[kKeyCount];

  CKey() = default;
  CKey(int32_t repeatInterval, int32_t firstDelay)
      : repeatInterval_(repeatInterval), firstDelay_(firstDelay) {}
  CKey(const CKey&) = delete;
  CKey& operator=(const CKey&) = delete;
  virtual ~CKey() = default;

  // Polls every watched key. The lists are cleared first and then filled in table order:
  // pressed (up at the last update, down now), released, held (down now) and repeat (held keys
  // at their press or at a repeat tick). A repeat tick is due when the clock has passed the
  // threshold: the first delay after a new press or while no key is held, the repeat interval
  // after a tick; a new press restarts the delay for all keys.
  void Update(std::vector<uint32_t>& pressed, std::vector<uint32_t>& released,
              std::vector<uint32_t>& held, std::vector<uint32_t>& repeat);
  // Appends the code of every key marked down, in table order, and marks all keys up.
  void LiftAll(std::vector<uint32_t>& released);

  // The GUI input controller adds each update's elapsed time; the sum saturates.
  void AdvanceClock(int32_t elapsed);
  int32_t GetRepeatClock() const { return repeatClock_; }
  int32_t GetThreshold() const { return threshold_; }
  void SetRepeatInterval(int32_t ms) { repeatInterval_ = ms; }
  void SetFirstDelay(int32_t ms) { firstDelay_ = ms; }
  bool IsDown(int index) const { return index >= 0 && index < kKeyCount && down_[index]; }

 private:
  bool down_[kKeyCount] = {};
  int32_t repeatClock_ = 0;
  int32_t threshold_ = 0;
  int32_t repeatInterval_ = 80;
  int32_t firstDelay_ = 500;
};

class CPartsController : public IEventSender, public memory::RecycledMemory {
 public:
  // A swipe sample: the time since the previous update and the position.
  struct SwipeSample {
    int32_t elapsed;
    int32_t x;
    int32_t y;
  };
  static constexpr size_t kMaxHeldSamples = 5;

  explicit CPartsController(IGUIPartsView* owner);
  CPartsController(const CPartsController&) = delete;
  CPartsController& operator=(const CPartsController&) = delete;
  ~CPartsController() override = default;

  // Adds an update's elapsed time to the key repeat clock and the hover time (both saturate).
  void AdvanceTime(int32_t elapsed);

  // The mouse over the part: enter on the first update, the state, over on every update, move
  // when the position changed. Without a mouse position nothing is sent, but the part still
  // counts as tracked.
  void UpdateMouse();
  // The mouse is no longer over the part; ignored while a press is active.
  void LeaveMouse();
  // Stores the position in the component when it differs and marks its settings changed.
  void SetPartsPosition(float x, float y);

  // One swipe update: (x, y) is passed on unchanged in every OnSwipe, (posX, posY) is the current
  // position, held whether the button is still down, notify whether to send a swipe step now.
  // False when the swipe is over (the caller then calls EndSwipe).
  bool UpdateSwipe(int32_t elapsed, int32_t x, int32_t y, int32_t posX, int32_t posY, bool held,
                   bool notify);
  bool BeginSwipe();
  // One step of the glide after the release; false once the glide no longer moves.
  bool StepSwipeInertia(int32_t elapsed, int32_t x, int32_t y);
  void EndSwipe();
  // The glide distance factor after t milliseconds, in 32-bit float as the glide uses it.
  static float GlideDistance(int32_t t);

  // One drag step of a part whose drag flag is set; the drag begin goes out once.
  void SendDrag(int32_t startX, int32_t startY, int32_t x, int32_t y);
  // A press held over this part by the part of source: the press begin once, then press steps.
  void UpdatePress(CPartsController* source, int32_t x, int32_t y);

  // Polls the key table and sends its key events (down, held, repeat, up; table order in each).
  void UpdateKeys();
  // Releases every key still down, with an OnKeyUp for each in table order.
  void LiftAllKeys();
  void OnKeyDown(uint32_t key);
  void OnKeyHeld(uint32_t key);
  void OnKeyRepeat(uint32_t key);
  void OnKeyUp(uint32_t key);

  void PlayOnCursorSound();
  void PlayKeyDownSound();

  CEventSubject& GetSubject() { return subject_; }
  IGUIPartsView* GetOwner() const { return owner_; }
  // The owner's component; null without an owner.
  IPartsComponent* GetComponent() const;
  // The parts number of the top component of this controller's component tree.
  int32_t GetRootNumber() const;
  // Made at the first use: most parts never take the keyboard focus.
  CKey& GetKeys() { return Keys().keys; }

  bool IsLeftHeld() const { return leftHeld_; }
  bool IsClicked() const { return clicked_; }
  void ClearClicked() { clicked_ = false; }
  bool IsTracking() const { return tracking_; }
  int32_t GetHoverTime() const { return hoverTime_; }
  bool IsSwiping() const { return swiping_; }
  int32_t GetGlideTime() const { return glideTime_; }
  float GetVelocityX() const { return velocityX_; }
  float GetVelocityY() const { return velocityY_; }
  const std::vector<SwipeSample>& GetSamples() const { return samples_; }
  // Cleared by the GUI input controller when it ends the drag or the press.
  bool IsDragBeginSent() const { return dragBeginSent_; }
  void ClearDragBeginSent() { dragBeginSent_ = false; }
  bool IsPressActive() const { return pressActive_; }
  void ClearPressActive() { pressActive_ = false; }

 private:
  // The key table and the lists one poll fills.
  struct KeyState : public memory::RecycledMemory {
    CKey keys{80, 500};
    std::vector<uint32_t> pressed, released, held, repeat;
  };

  // The key state, made on first use with the repeat clock counted so far.
  KeyState& Keys();
  void SetOwnerState(uint32_t state);
  bool IsClickable() const;
  void PlayPartSound(int32_t state);

  IGUIPartsView* owner_;
  bool leftHeld_ = false;
  bool clicked_ = false;
  std::unique_ptr<KeyState> keyState_;
  // The key repeat clock while there is no key state.
  int32_t keyClock_ = 0;
  bool tracking_ = false;
  int32_t hoverTime_ = 0;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  bool swiping_ = false;
  int32_t glideStartX_ = 0;
  int32_t glideStartY_ = 0;
  std::vector<SwipeSample> samples_;
  float velocityX_ = 0;
  float velocityY_ = 0;
  int32_t glideTime_ = -1;
  bool dragBeginSent_ = false;
  bool pressActive_ = false;
  CEventSubject subject_;
  // Reused by every UpdateKeys, so a frame allocates nothing once they have grown.
};

}  // namespace partsengine
