// The input half of a GUI controller. Once per frame, for the current controller only, it reads
// the mouse and the keys from the input engine, decides which part is pressed, hovered, focused,
// dragged or dropped on, and drives the parts controllers of the parts below the controller's
// owner, which send the per-part events. Mouse move, wheel, click and the key events also go out
// through its own subject without a sender; the scene's message list observes that subject.
//
// The background parts controller (of the controller's full-screen background component) stands
// for "no part" in the press, drop and drag targets.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/events.h"
#include "parts/core/parts_controller.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;
class CZSortData;

class CGUIInputController final : public IEventSender {
 public:
  static constexpr int32_t kDefaultSwipeStartWidth = 10;

  explicit CGUIInputController(CGUIComponent* background);
  CGUIInputController(const CGUIInputController&) = delete;
  CGUIInputController& operator=(const CGUIInputController&) = delete;
  ~CGUIInputController() override;

  // Inactive, targets on the background, positions and clicked number 0; the swipe start width
  // from the main EX file (10 below 1 or without the file).
  void Reset();
  // Makes the background a full-screen clickable rectangle part and points the targets at it.
  void InitBackground();
  // Starts processing; buttons already down do not count as new presses.
  void Start();
  // Lifts every key (key up through the own subject) and stops processing.
  void Stop();
  // The frame step over the controller's components in draw order (later ones on top).
  void Step(int32_t elapsed, const std::vector<CZSortData*>& sorted);

  // The input state record: u8 active, u8 last position valid, i32 last x, i32 last y.
  bool SaveState(fileimage::CFileImageMaker& writer) const;
  // Runs Reset first.
  bool LoadState(fileimage::CFileImageAnalyser& reader);

  // Ends a running drag (drag target back to the background); sorted are the controller's
  // components now, so that a drag target whose part has gone is only forgotten.
  void EndDrag(const std::vector<CZSortData*>& sorted);

  CEventSubject& subject() { return subject_; }
  int32_t GetClickedNumber() const { return clickedNumber_; }
  bool IsActive() const { return active_; }
  int32_t GetSwipeStartWidth() const { return swipeStartWidth_; }
  CPartsController* GetBackgroundController() const { return background_pc_; }
  CPartsController* GetPressTarget() const { return pressTarget_; }
  CPartsController* GetDropTarget() const { return dropTarget_; }
  CPartsController* GetDragTarget() const { return dragTarget_; }
  bool IsCancelled() const { return cancelled_; }

 private:
  using List = std::vector<CPartsController*>;

  CPartsController* UpdatePressAndHover(const List& list, int32_t x, int32_t y,
                                        CPartsController* previousFocus, bool anyPressed,
                                        bool leftPressed, bool leftHeld, bool moved);
  bool StepDrag(const List& list, int32_t elapsed, int32_t x, int32_t y, bool leftHeld, bool moved);
  void EndPress(int32_t x, int32_t y);
  void CancelPress();
  template <class Hit, class Miss>
  void Dispatch(const List& list, int32_t x, int32_t y, CPartsController* skipped, Hit&& hit,
                Miss&& miss);
  bool Accepts(CPartsController* pc, int32_t x, int32_t y) const;
  // The parts list of the sorted components; targets not in it become the background.
  void BuildList(const std::vector<CZSortData*>& sorted);
  bool IsPart(CPartsController* pc) const { return pc && pc != background_pc_; }
  void ClearTargets();
  int32_t DraggedNumber() const;

  common::Ref<CGUIComponent> background_;
  CPartsController* background_pc_ = nullptr;
  int32_t clickedNumber_ = 0;
  int32_t lastX_ = 0, lastY_ = 0;
  int32_t pressX_ = 0, pressY_ = 0;
  int32_t dragStartX_ = 0, dragStartY_ = 0;
  bool held_[3] = {};
  bool lastValid_ = false;
  CKey keys_{80, 500};
  CPartsController* pressTarget_ = nullptr;
  float pressStartX_ = 0, pressStartY_ = 0;
  bool cancelled_ = false;
  CPartsController* dropTarget_ = nullptr;
  CPartsController* dragTarget_ = nullptr;
  int32_t swipeStartWidth_ = kDefaultSwipeStartWidth;
  bool active_ = false;
  CEventSubject subject_;
  // Whether the drag target's drag has started (passed the swipe start width).
  bool dragStarted_ = false;
  // Whether the press target's part move sequence has sent its begin.
  bool moveStarted_ = false;
  // Reused every frame.
  List list_;
  std::vector<uint32_t> pressed_, released_, heldKeys_, repeat_;
};

}  // namespace partsengine
