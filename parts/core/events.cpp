#include "parts/core/events.h"

#include <algorithm>

namespace partsengine {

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

void CEventSubject::NotifyFirstUpdate(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventFirstUpdate, [&](IEventObserver* o) { o->OnFirstUpdate(s); });
}
void CEventSubject::NotifyMouseEnter(int32_t x, int32_t y, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventMouseEnter, [&](IEventObserver* o) { o->OnMouseEnter(s, x, y); });
}
void CEventSubject::NotifyMouseMove(int32_t x, int32_t y, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventMouseMove, [&](IEventObserver* o) { o->OnMouseMove(s, x, y); });
}
void CEventSubject::NotifyMouseLeave(int32_t x, int32_t y, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventMouseLeave, [&](IEventObserver* o) { o->OnMouseLeave(s, x, y); });
}
void CEventSubject::NotifyMouseWheel(int32_t forward, int32_t backward, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventMouseWheel, [&](IEventObserver* o) { o->OnMouseWheel(s, forward, backward); });
}
void CEventSubject::NotifyClick(int32_t x, int32_t y, int32_t key, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventClick, [&](IEventObserver* o) { o->OnClick(s, x, y, key); });
}
void CEventSubject::NotifyMouseOver(int32_t x, int32_t y, int32_t hoverTime, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventMouseOver, [&](IEventObserver* o) { o->OnMouseOver(s, x, y, hoverTime); });
}
void CEventSubject::NotifySwipeBegin(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventSwipeBegin, [&](IEventObserver* o) { o->OnSwipeBegin(s); });
}
void CEventSubject::NotifySwipe(int32_t x, int32_t y, int32_t posX, int32_t posY, int32_t inertia,
                                IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventSwipe, [&](IEventObserver* o) { o->OnSwipe(s, x, y, posX, posY, inertia); });
}
void CEventSubject::NotifySwipeEnd(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventSwipeEnd, [&](IEventObserver* o) { o->OnSwipeEnd(s); });
}
void CEventSubject::NotifyDragBegin(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventDragBegin, [&](IEventObserver* o) { o->OnDragBegin(s); });
}
void CEventSubject::NotifyDrag(int32_t startX, int32_t startY, int32_t x, int32_t y,
                               IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventDrag, [&](IEventObserver* o) { o->OnDrag(s, startX, startY, x, y); });
}
void CEventSubject::NotifyDragEnd(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventDragEnd, [&](IEventObserver* o) { o->OnDragEnd(s); });
}
void CEventSubject::NotifyPressBegin(int32_t partsNumber, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventPressBegin, [&](IEventObserver* o) { o->OnPressBegin(s, partsNumber); });
}
void CEventSubject::NotifyPress(int32_t partsNumber, int32_t x, int32_t y, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventPress, [&](IEventObserver* o) { o->OnPress(s, partsNumber, x, y); });
}
void CEventSubject::NotifyRelease(int32_t partsNumber, int32_t x, int32_t y, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventRelease, [&](IEventObserver* o) { o->OnRelease(s, partsNumber, x, y); });
}
void CEventSubject::NotifyPressEnd(int32_t partsNumber, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventPressEnd, [&](IEventObserver* o) { o->OnPressEnd(s, partsNumber); });
}
void CEventSubject::NotifyKeyDown(int32_t key, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventKeyDown, [&](IEventObserver* o) { o->OnKeyDown(s, key); });
}
void CEventSubject::NotifyKeyHeld(int32_t key, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventKeyHeld, [&](IEventObserver* o) { o->OnKeyHeld(s, key); });
}
void CEventSubject::NotifyKeyRepeat(int32_t key, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventKeyRepeat, [&](IEventObserver* o) { o->OnKeyRepeat(s, key); });
}
void CEventSubject::NotifyKeyUp(int32_t key, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventKeyUp, [&](IEventObserver* o) { o->OnKeyUp(s, key); });
}
void CEventSubject::NotifySelect(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventSelect, [&](IEventObserver* o) { o->OnSelect(s); });
}
void CEventSubject::NotifyUnselect(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventUnselect, [&](IEventObserver* o) { o->OnUnselect(s); });
}
void CEventSubject::NotifyScrollChange(int32_t position, int32_t range, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventScrollChange, [&](IEventObserver* o) { o->OnScrollChange(s, position, range); });
}
void CEventSubject::NotifyTextChange(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventTextChange, [&](IEventObserver* o) { o->OnTextChange(s); });
}
void CEventSubject::NotifyCheckChange(int32_t checked, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventCheckChange, [&](IEventObserver* o) { o->OnCheckChange(s, checked); });
}
void CEventSubject::NotifyItemSelect(int32_t index, IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventItemSelect, [&](IEventObserver* o) { o->OnItemSelect(s, index); });
}
void CEventSubject::NotifyInputEnd(IEventSender* sender) {
  IEventSender* s = GetSender(sender);
  Deliver(kEventInputEnd, [&](IEventObserver* o) { o->OnInputEnd(s); });
}

void CEventObserverBase::SendFirstUpdateOnce() {
  if (firstUpdateSent) return;
  // Set before sending, so that a handler reporting a first update back cannot send it twice.
  firstUpdateSent = true;
  subject.NotifyFirstUpdate();
}

void CEventObserverBase::OnFirstUpdate(IEventSender*) {
  SendFirstUpdateOnce();
}
void CEventObserverBase::OnMouseEnter(IEventSender*, int32_t x, int32_t y) {
  subject.NotifyMouseEnter(x, y);
}
void CEventObserverBase::OnMouseMove(IEventSender*, int32_t x, int32_t y) {
  subject.NotifyMouseMove(x, y);
}
void CEventObserverBase::OnMouseLeave(IEventSender*, int32_t x, int32_t y) {
  subject.NotifyMouseLeave(x, y);
}
void CEventObserverBase::OnMouseWheel(IEventSender*, int32_t forward, int32_t backward) {
  subject.NotifyMouseWheel(forward, backward);
}
void CEventObserverBase::OnClick(IEventSender*, int32_t x, int32_t y, int32_t key) {
  subject.NotifyClick(x, y, key);
}
void CEventObserverBase::OnMouseOver(IEventSender*, int32_t x, int32_t y, int32_t hoverTime) {
  subject.NotifyMouseOver(x, y, hoverTime);
}
void CEventObserverBase::OnSwipeBegin(IEventSender*) {
  subject.NotifySwipeBegin();
}
void CEventObserverBase::OnSwipe(IEventSender*, int32_t x, int32_t y, int32_t posX, int32_t posY,
                                 int32_t inertia) {
  subject.NotifySwipe(x, y, posX, posY, inertia);
}
void CEventObserverBase::OnSwipeEnd(IEventSender*) {
  subject.NotifySwipeEnd();
}
void CEventObserverBase::OnDragBegin(IEventSender*) {
  subject.NotifyDragBegin();
}
void CEventObserverBase::OnDrag(IEventSender*, int32_t startX, int32_t startY, int32_t x,
                                int32_t y) {
  subject.NotifyDrag(startX, startY, x, y);
}
void CEventObserverBase::OnDragEnd(IEventSender*) {
  subject.NotifyDragEnd();
}
void CEventObserverBase::OnPressBegin(IEventSender*, int32_t partsNumber) {
  subject.NotifyPressBegin(partsNumber);
}
void CEventObserverBase::OnPress(IEventSender*, int32_t partsNumber, int32_t x, int32_t y) {
  subject.NotifyPress(partsNumber, x, y);
}
void CEventObserverBase::OnRelease(IEventSender*, int32_t partsNumber, int32_t x, int32_t y) {
  subject.NotifyRelease(partsNumber, x, y);
}
void CEventObserverBase::OnPressEnd(IEventSender*, int32_t partsNumber) {
  subject.NotifyPressEnd(partsNumber);
}
void CEventObserverBase::OnKeyDown(IEventSender*, int32_t key) {
  subject.NotifyKeyDown(key);
}
void CEventObserverBase::OnKeyHeld(IEventSender*, int32_t key) {
  subject.NotifyKeyHeld(key);
}
void CEventObserverBase::OnKeyRepeat(IEventSender*, int32_t key) {
  subject.NotifyKeyRepeat(key);
}
void CEventObserverBase::OnKeyUp(IEventSender*, int32_t key) {
  subject.NotifyKeyUp(key);
}
void CEventObserverBase::OnSelect(IEventSender*) {
  subject.NotifySelect();
}
void CEventObserverBase::OnUnselect(IEventSender*) {
  subject.NotifyUnselect();
}
void CEventObserverBase::OnScrollChange(IEventSender*, int32_t position, int32_t range) {
  subject.NotifyScrollChange(position, range);
}
void CEventObserverBase::OnTextChange(IEventSender*) {
  subject.NotifyTextChange();
}
void CEventObserverBase::OnCheckChange(IEventSender*, int32_t checked) {
  subject.NotifyCheckChange(checked);
}
void CEventObserverBase::OnItemSelect(IEventSender*, int32_t index) {
  subject.NotifyItemSelect(index);
}
void CEventObserverBase::OnInputEnd(IEventSender*) {
  subject.NotifyInputEnd();
}

}  // namespace partsengine
