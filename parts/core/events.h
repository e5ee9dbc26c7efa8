// The event machinery of parts: IEventObserver receives the 28 kinds of event, IEventSender is
// the identity of whoever sends one, CEventSubject delivers each event to an ordered list of
// observers, and CEventObserverBase is an observer that sends every event it receives on through
// its own subject with itself as sender, so that events climb from the controller that reads the
// mouse and keys to the components and views above it.
//
// Delivery walks the list by index. A handler may add or remove observers of the subject that is
// calling it: a removed observer is not called again, not even later in the same pass, and an
// added one is first called by the next notification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The identity of a sending object. A receiver that needs the sender converts the pointer back
// with dynamic_cast (the virtual destructor is what makes that conversion possible); a null
// sender converts to null.
class IEventSender {
 public:
  virtual ~IEventSender() = default;
};

// The receiver: one operation per event, sender first; numbers are partsengine::EventId.
class IEventObserver {
 public:
  virtual void OnFirstUpdate(IEventSender* sender) = 0;
  virtual void OnMouseEnter(IEventSender* sender, int32_t x, int32_t y) = 0;
  virtual void OnMouseMove(IEventSender* sender, int32_t x, int32_t y) = 0;
  virtual void OnMouseLeave(IEventSender* sender, int32_t x, int32_t y) = 0;
  virtual void OnMouseWheel(IEventSender* sender, int32_t forward, int32_t backward) = 0;
  // key: 1 left, 2 right, 4 middle.
  virtual void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) = 0;
  // hoverTime: milliseconds since the mouse entered the part.
  virtual void OnMouseOver(IEventSender* sender, int32_t x, int32_t y, int32_t hoverTime) = 0;
  virtual void OnSwipeBegin(IEventSender* sender) = 0;
  // inertia: 1 while the part glides on after the release, else 0.
  virtual void OnSwipe(IEventSender* sender, int32_t x, int32_t y, int32_t posX, int32_t posY,
                       int32_t inertia) = 0;
  virtual void OnSwipeEnd(IEventSender* sender) = 0;
  virtual void OnDragBegin(IEventSender* sender) = 0;
  virtual void OnDrag(IEventSender* sender, int32_t startX, int32_t startY, int32_t x,
                      int32_t y) = 0;
  virtual void OnDragEnd(IEventSender* sender) = 0;
  // partsNumber: the number of the top-level part of the pressed part's tree.
  virtual void OnPressBegin(IEventSender* sender, int32_t partsNumber) = 0;
  virtual void OnPress(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) = 0;
  virtual void OnRelease(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) = 0;
  virtual void OnPressEnd(IEventSender* sender, int32_t partsNumber) = 0;
  virtual void OnKeyDown(IEventSender* sender, int32_t key) = 0;
  virtual void OnKeyHeld(IEventSender* sender, int32_t key) = 0;
  virtual void OnKeyRepeat(IEventSender* sender, int32_t key) = 0;
  virtual void OnKeyUp(IEventSender* sender, int32_t key) = 0;
  virtual void OnSelect(IEventSender* sender) = 0;
  virtual void OnUnselect(IEventSender* sender) = 0;
  // range: the scrollable length, never below 0.
  virtual void OnScrollChange(IEventSender* sender, int32_t position, int32_t range) = 0;
  virtual void OnTextChange(IEventSender* sender) = 0;
  virtual void OnCheckChange(IEventSender* sender, int32_t checked) = 0;
  virtual void OnItemSelect(IEventSender* sender, int32_t index) = 0;
  virtual void OnInputEnd(IEventSender* sender) = 0;
  virtual ~IEventObserver() = default;
};

namespace partsengine {

// Event numbers: the order of IEventObserver's operations and the index of CEventSubject::muted.
enum EventId : int32_t {
  kEventFirstUpdate = 0,
  kEventMouseEnter = 1,
  kEventMouseMove = 2,
  kEventMouseLeave = 3,
  kEventMouseWheel = 4,
  kEventClick = 5,
  kEventMouseOver = 6,
  kEventSwipeBegin = 7,
  kEventSwipe = 8,
  kEventSwipeEnd = 9,
  kEventDragBegin = 10,
  kEventDrag = 11,
  kEventDragEnd = 12,
  kEventPressBegin = 13,
  kEventPress = 14,
  kEventRelease = 15,
  kEventPressEnd = 16,
  kEventKeyDown = 17,
  kEventKeyHeld = 18,
  kEventKeyRepeat = 19,
  kEventKeyUp = 20,
  kEventSelect = 21,
  kEventUnselect = 22,
  kEventScrollChange = 23,
  kEventTextChange = 24,
  kEventCheckChange = 25,
  kEventItemSelect = 26,
  kEventInputEnd = 27,
};
inline constexpr int32_t kEventCount = 28;

// The message type under which the GUI message list hands each event to the script, by event
// number; scripts see these numbers.
inline constexpr int32_t kEventMessageTypes[kEventCount] = {
    23, 1,  2,  3,  4,  5,  6,  26, 27, 28, 7,  8,  9,  10,
    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25,
};

class CEventSubject {
 public:
  CEventSubject() = default;
  CEventSubject(const CEventSubject&) = delete;
  CEventSubject& operator=(const CEventSubject&) = delete;
  virtual ~CEventSubject() = default;

  // sender when it is not null, else defaultSender.
  IEventSender* GetSender(IEventSender* sender) const { return sender ? sender : defaultSender; }

  // Appends; a null observer or one already in the list changes nothing.
  void AddObserver(IEventObserver* observer);
  // Removes; a null or absent observer changes nothing. During a notification the observer is
  // not called again by it.
  void RemoveObserver(IEventObserver* observer);
  const std::vector<IEventObserver*>& GetObservers() const { return observers_; }

  void NotifyFirstUpdate(IEventSender* sender = nullptr);
  void NotifyMouseEnter(int32_t x, int32_t y, IEventSender* sender = nullptr);
  void NotifyMouseMove(int32_t x, int32_t y, IEventSender* sender = nullptr);
  void NotifyMouseLeave(int32_t x, int32_t y, IEventSender* sender = nullptr);
  void NotifyMouseWheel(int32_t forward, int32_t backward, IEventSender* sender = nullptr);
  void NotifyClick(int32_t x, int32_t y, int32_t key, IEventSender* sender = nullptr);
  void NotifyMouseOver(int32_t x, int32_t y, int32_t hoverTime, IEventSender* sender = nullptr);
  void NotifySwipeBegin(IEventSender* sender = nullptr);
  void NotifySwipe(int32_t x, int32_t y, int32_t posX, int32_t posY, int32_t inertia,
                   IEventSender* sender = nullptr);
  void NotifySwipeEnd(IEventSender* sender = nullptr);
  void NotifyDragBegin(IEventSender* sender = nullptr);
  void NotifyDrag(int32_t startX, int32_t startY, int32_t x, int32_t y,
                  IEventSender* sender = nullptr);
  void NotifyDragEnd(IEventSender* sender = nullptr);
  void NotifyPressBegin(int32_t partsNumber, IEventSender* sender = nullptr);
  void NotifyPress(int32_t partsNumber, int32_t x, int32_t y, IEventSender* sender = nullptr);
  void NotifyRelease(int32_t partsNumber, int32_t x, int32_t y, IEventSender* sender = nullptr);
  void NotifyPressEnd(int32_t partsNumber, IEventSender* sender = nullptr);
  void NotifyKeyDown(int32_t key, IEventSender* sender = nullptr);
  void NotifyKeyHeld(int32_t key, IEventSender* sender = nullptr);
  void NotifyKeyRepeat(int32_t key, IEventSender* sender = nullptr);
  void NotifyKeyUp(int32_t key, IEventSender* sender = nullptr);
  void NotifySelect(IEventSender* sender = nullptr);
  void NotifyUnselect(IEventSender* sender = nullptr);
  void NotifyScrollChange(int32_t position, int32_t range, IEventSender* sender = nullptr);
  void NotifyTextChange(IEventSender* sender = nullptr);
  void NotifyCheckChange(int32_t checked, IEventSender* sender = nullptr);
  void NotifyItemSelect(int32_t index, IEventSender* sender = nullptr);
  void NotifyInputEnd(IEventSender* sender = nullptr);

  // The identity used when a notification names no sender.
  IEventSender* defaultSender = nullptr;
  // By event number: a muted event reaches no observer. Owners set these directly.
  bool muted[kEventCount] = {};

 private:
  // One pass over the list in progress; passes nest when a handler notifies the same subject.
  // Lives on the stack of the notifying call, so a notification allocates nothing.
  struct Walk {
    size_t next;  // index of the next observer to call
    size_t end;   // one past the last observer that was in the list when the pass began
    Walk* outer;
  };
  template <class Call>
  void Deliver(EventId event, const Call& call);

  std::vector<IEventObserver*> observers_;
  Walk* walks_ = nullptr;
};

// An observer that owns a subject and re-sends every event it receives through it, with itself
// as sender (the sender that came with the event is not passed on). OnFirstUpdate goes out at
// most once in the object's life. Derived classes override single operations.
class CEventObserverBase : public IEventObserver, public IEventSender {
 public:
  CEventObserverBase() { subject.defaultSender = this; }
  CEventObserverBase(const CEventObserverBase&) = delete;
  CEventObserverBase& operator=(const CEventObserverBase&) = delete;

  void OnFirstUpdate(IEventSender* sender) override;
  void OnMouseEnter(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseMove(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseLeave(IEventSender* sender, int32_t x, int32_t y) override;
  void OnMouseWheel(IEventSender* sender, int32_t forward, int32_t backward) override;
  void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) override;
  void OnMouseOver(IEventSender* sender, int32_t x, int32_t y, int32_t hoverTime) override;
  void OnSwipeBegin(IEventSender* sender) override;
  void OnSwipe(IEventSender* sender, int32_t x, int32_t y, int32_t posX, int32_t posY,
               int32_t inertia) override;
  void OnSwipeEnd(IEventSender* sender) override;
  void OnDragBegin(IEventSender* sender) override;
  void OnDrag(IEventSender* sender, int32_t startX, int32_t startY, int32_t x, int32_t y) override;
  void OnDragEnd(IEventSender* sender) override;
  void OnPressBegin(IEventSender* sender, int32_t partsNumber) override;
  void OnPress(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) override;
  void OnRelease(IEventSender* sender, int32_t partsNumber, int32_t x, int32_t y) override;
  void OnPressEnd(IEventSender* sender, int32_t partsNumber) override;
  void OnKeyDown(IEventSender* sender, int32_t key) override;
  void OnKeyHeld(IEventSender* sender, int32_t key) override;
  void OnKeyRepeat(IEventSender* sender, int32_t key) override;
  void OnKeyUp(IEventSender* sender, int32_t key) override;
  void OnSelect(IEventSender* sender) override;
  void OnUnselect(IEventSender* sender) override;
  void OnScrollChange(IEventSender* sender, int32_t position, int32_t range) override;
  void OnTextChange(IEventSender* sender) override;
  void OnCheckChange(IEventSender* sender, int32_t checked) override;
  void OnItemSelect(IEventSender* sender, int32_t index) override;
  void OnInputEnd(IEventSender* sender) override;
  ~CEventObserverBase() override = default;

  virtual void AddObserver(IEventObserver* observer) { subject.AddObserver(observer); }
  virtual void RemoveObserver(IEventObserver* observer) { subject.RemoveObserver(observer); }

  // Sends OnFirstUpdate through the subject unless it has gone out before; a view calls this
  // after its own first update.
  void SendFirstUpdateOnce();

  CEventSubject subject;
  bool firstUpdateSent = false;
};

}  // namespace partsengine
