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

#include "foundation/recycled_memory.h"

// The identity of a sending object. A receiver that needs the sender converts the pointer back
// with dynamic_cast (the virtual destructor is what makes that conversion possible); a null
// sender converts to null.
class IEventSender {
 public:
  virtual ~IEventSender() = default;
};

// The parameter list of an event's operation after its sender (", int32_t x, int32_t y"), and of
// its notification before the sender ("int32_t x, int32_t y, "); nothing for an event without
// values. Used with the lines of events.def: PARTS_EVENT_AFTER_SENDER Params.
#define PARTS_EVENT_AFTER_SENDER(...) __VA_OPT__(, ) __VA_ARGS__
#define PARTS_EVENT_BEFORE_SENDER(...) __VA_ARGS__ __VA_OPT__(, )

// The receiver: one operation per event of events.def, sender first.
class IEventObserver {
 public:
#define PARTS_EVENT(Number, Name, Params, Args) \
  virtual void On##Name(IEventSender* sender PARTS_EVENT_AFTER_SENDER Params) = 0;
#include "parts/core/events.def"
#undef PARTS_EVENT
  virtual ~IEventObserver() = default;
};

// The declarations of every operation of IEventObserver, for a class that handles them all. The
// block that includes events.def goes after the class's inline member functions: clang-format
// loses their layout after a preprocessor line.
#define PARTS_EVENT_OVERRIDE(Number, Name, Params, Args) \
  void On##Name(IEventSender* sender PARTS_EVENT_AFTER_SENDER Params) override;

namespace partsengine {

// Event numbers: the order of IEventObserver's operations and the index of CEventSubject::muted.
enum EventId : int32_t {
#define PARTS_EVENT(Number, Name, Params, Args) kEvent##Name = Number,
#include "parts/core/events.def"
#undef PARTS_EVENT
};
inline constexpr int32_t kEventCount = 28;

// The message type under which the GUI message list hands each event to the script, by event
// number; scripts see these numbers.
inline constexpr int32_t kEventMessageTypes[kEventCount] = {
    23, 1,  2,  3,  4,  5,  6,  26, 27, 28, 7,  8,  9,  10,
    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25,
};

// Most subjects have one or two observers, and parts are made by the thousand.
using ObserverList = std::vector<IEventObserver*, memory::RecycledAllocator<IEventObserver*>>;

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
  const ObserverList& GetObservers() const { return observers_; }

  // Notify<Name>(values..., sender = nullptr) for each event of events.def.
#define PARTS_EVENT(Number, Name, Params, Args) \
  void Notify##Name(PARTS_EVENT_BEFORE_SENDER Params IEventSender* sender = nullptr);
#include "parts/core/events.def"
#undef PARTS_EVENT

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

  ObserverList observers_;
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

  ~CEventObserverBase() override = default;

  virtual void AddObserver(IEventObserver* observer) { subject.AddObserver(observer); }
  virtual void RemoveObserver(IEventObserver* observer) { subject.RemoveObserver(observer); }

  // Sends OnFirstUpdate through the subject unless it has gone out before; a view calls this
  // after its own first update.
  void SendFirstUpdateOnce();

  // Each passes the event on (events.def).
#define PARTS_EVENT PARTS_EVENT_OVERRIDE
#include "parts/core/events.def"
#undef PARTS_EVENT

  CEventSubject subject;
  bool firstUpdateSent = false;
};

}  // namespace partsengine
