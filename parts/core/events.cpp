// The delivery of parts events to the observers of a subject, and the base observer that passes
// every event on.
#include "parts/core/events.h"

#include <algorithm>
#include <iterator>

namespace partsengine {

namespace {

// events.def numbers its lines 0, 1, 2, ... in their order, one line per event.
constexpr int32_t kDefinedEvents[] = {
#define PARTS_EVENT(Number, Name, Params, Args) Number,
#include "parts/core/events.def"
#undef PARTS_EVENT
};
static_assert(std::size(kDefinedEvents) == size_t(kEventCount));
constexpr bool EventsNumberedInOrder() {
  for (size_t i = 0; i < std::size(kDefinedEvents); ++i) {
    if (kDefinedEvents[i] != int32_t(i)) return false;
  }
  return true;
}
static_assert(EventsNumberedInOrder());

}  // namespace

void CEventSubject::AddObserver(IEventObserver* observer) {
  if (!observer) return;
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
  observers_.push_back(observer);
}

void CEventSubject::RemoveObserver(IEventObserver* observer) {
  if (!observer) return;
  const auto found = std::find(observers_.begin(), observers_.end(), observer);
  if (found == observers_.end()) return;
  const size_t index = static_cast<size_t>(found - observers_.begin());
  observers_.erase(found);
  // Every pass in progress keeps pointing at the same next observer and stops before any
  // observer that was added after it began.
  for (Walk* walk = walks_; walk; walk = walk->outer) {
    if (index < walk->next) --walk->next;
    if (index < walk->end) --walk->end;
  }
}

template <class Call>
void CEventSubject::Deliver(EventId event, const Call& call) {
  if (muted[event]) return;
  struct Scope {
    CEventSubject& subject;
    Walk walk;
    ~Scope() { subject.walks_ = walk.outer; }
  } scope{*this, {0, observers_.size(), walks_}};
  // The pass stays on the subject's list only while it runs: the scope takes it off again however
  // the pass ends, which GCC's dangling-pointer check cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
  walks_ = &scope.walk;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  while (scope.walk.next < scope.walk.end) {
    IEventObserver* observer = observers_[scope.walk.next++];
    call(observer);
  }
}

#define PARTS_EVENT(Number, Name, Params, Args)                                             \
  void CEventSubject::Notify##Name(PARTS_EVENT_BEFORE_SENDER Params IEventSender* sender) { \
    IEventSender* s = GetSender(sender);                                                    \
    Deliver(kEvent##Name,                                                                   \
            [&](IEventObserver* o) { o->On##Name(s PARTS_EVENT_AFTER_SENDER Args); });      \
  }
#include "parts/core/events.def"
#undef PARTS_EVENT

void CEventObserverBase::SendFirstUpdateOnce() {
  if (firstUpdateSent) return;
  // Set before sending, so that a handler reporting a first update back cannot send it twice.
  firstUpdateSent = true;
  subject.NotifyFirstUpdate();
}

// Every event goes on through the subject, with this object as sender; the first update at most
// once.
#define PARTS_EVENT(Number, Name, Params, Args)                                      \
  void CEventObserverBase::On##Name(IEventSender* PARTS_EVENT_AFTER_SENDER Params) { \
    if (kEvent##Name == kEventFirstUpdate) {                                         \
      SendFirstUpdateOnce();                                                         \
      return;                                                                        \
    }                                                                                \
    subject.Notify##Name Args;                                                       \
  }
#include "parts/core/events.def"
#undef PARTS_EVENT

}  // namespace partsengine
