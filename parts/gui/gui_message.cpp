// The GUI message list: turning each event into a message for the script, and the queue the script
// polls.
#include "parts/gui/gui_message.h"

#include <utility>

#include "parts/core/gui_seam.h"

namespace partsengine {

// Turns GUI events into messages and holds them until they are polled. Each handler packs its
// arguments into typed variables, in the order a reader will index them, and hands them to Post,
// which builds one message and appends it to queue_, or to incoming_ for mouse enter. Polling sees
// queue_ alone, so FlushIncoming must run before a held-back message can be read. The two
// containers own their messages, so a pointer got from Front or FrontVariable is good only until
// PopFront or Clear destroys the message.
CGUIMessageVariable CGUIMessageVariable::Int(int32_t value) {
  CGUIMessageVariable v;
  v.kind = kInt;
  v.intValue = value;
  return v;
}

// The kind tells a reader which field counts: here intValue stays 0 even when the value is true.
CGUIMessageVariable CGUIMessageVariable::Bool(bool value) {
  CGUIMessageVariable v;
  v.kind = kBool;
  v.boolValue = value;
  return v;
}

namespace {
using V = CGUIMessageVariable;
}  // namespace

// The event is used directly as an index into kEventMessageTypes, so a new event needs an entry
// there.
void CGUIMessageList::Post(IEventSender* sender, EventId event,
                           std::vector<CGUIMessageVariable> variables) {
  auto message = std::make_unique<CGUIMessage>();
  // A component's subject always names the component; an input controller sends without one.
  if (auto* component = dynamic_cast<IPartsComponent*>(sender)) {
    // When the cast yields null, as it also does for a null sender, the message keeps its
    // defaults: number 0 and value -1.
    message->senderNumber = component->GetPartsNumber();
    message->senderValue = component->GetPartsValue();
  }
  message->type = kEventMessageTypes[event];
  message->variables = std::move(variables);
  (event == kEventMouseEnter ? incoming_ : queue_).push_back(std::move(message));
}

void CGUIMessageList::OnFirstUpdate(IEventSender* s) {
  Post(s, kEventFirstUpdate, {});
}
void CGUIMessageList::OnMouseEnter(IEventSender* s, int32_t x, int32_t y) {
  Post(s, kEventMouseEnter, {V::Int(x), V::Int(y)});
}
void CGUIMessageList::OnMouseMove(IEventSender* s, int32_t x, int32_t y) {
  Post(s, kEventMouseMove, {V::Int(x), V::Int(y)});
}
void CGUIMessageList::OnMouseLeave(IEventSender* s, int32_t x, int32_t y) {
  Post(s, kEventMouseLeave, {V::Int(x), V::Int(y)});
}
void CGUIMessageList::OnMouseWheel(IEventSender* s, int32_t forward, int32_t backward) {
  Post(s, kEventMouseWheel, {V::Int(forward), V::Int(backward)});
}
void CGUIMessageList::OnClick(IEventSender* s, int32_t x, int32_t y, int32_t key) {
  Post(s, kEventClick, {V::Int(x), V::Int(y), V::Int(key)});
}
void CGUIMessageList::OnMouseOver(IEventSender* s, int32_t x, int32_t y, int32_t hoverTime) {
  Post(s, kEventMouseOver, {V::Int(x), V::Int(y), V::Int(hoverTime)});
}
void CGUIMessageList::OnSwipeBegin(IEventSender* s) {
  Post(s, kEventSwipeBegin, {});
}
void CGUIMessageList::OnSwipe(IEventSender* s, int32_t x, int32_t y, int32_t posX, int32_t posY,
                              int32_t inertia) {
  // The inertia flag becomes a Bool, so 2 and 1 both read as true, and it sits at index 4, after
  // the four coordinates.
  Post(s, kEventSwipe, {V::Int(x), V::Int(y), V::Int(posX), V::Int(posY), V::Bool(inertia != 0)});
}
void CGUIMessageList::OnSwipeEnd(IEventSender* s) {
  Post(s, kEventSwipeEnd, {});
}
void CGUIMessageList::OnDragBegin(IEventSender* s) {
  Post(s, kEventDragBegin, {});
}
void CGUIMessageList::OnDrag(IEventSender* s, int32_t startX, int32_t startY, int32_t x,
                             int32_t y) {
  Post(s, kEventDrag, {V::Int(startX), V::Int(startY), V::Int(x), V::Int(y)});
}
void CGUIMessageList::OnDragEnd(IEventSender* s) {
  Post(s, kEventDragEnd, {});
}
void CGUIMessageList::OnPressBegin(IEventSender* s, int32_t n) {
  Post(s, kEventPressBegin, {V::Int(n)});
}
void CGUIMessageList::OnPress(IEventSender* s, int32_t n, int32_t x, int32_t y) {
  Post(s, kEventPress, {V::Int(n), V::Int(x), V::Int(y)});
}
void CGUIMessageList::OnRelease(IEventSender* s, int32_t n, int32_t x, int32_t y) {
  Post(s, kEventRelease, {V::Int(n), V::Int(x), V::Int(y)});
}
void CGUIMessageList::OnPressEnd(IEventSender* s, int32_t n) {
  Post(s, kEventPressEnd, {V::Int(n)});
}
void CGUIMessageList::OnKeyDown(IEventSender* s, int32_t key) {
  Post(s, kEventKeyDown, {V::Int(key)});
}
void CGUIMessageList::OnKeyHeld(IEventSender* s, int32_t key) {
  Post(s, kEventKeyHeld, {V::Int(key)});
}
void CGUIMessageList::OnKeyRepeat(IEventSender* s, int32_t key) {
  Post(s, kEventKeyRepeat, {V::Int(key)});
}
void CGUIMessageList::OnKeyUp(IEventSender* s, int32_t key) {
  Post(s, kEventKeyUp, {V::Int(key)});
}
void CGUIMessageList::OnSelect(IEventSender* s) {
  Post(s, kEventSelect, {});
}
void CGUIMessageList::OnUnselect(IEventSender* s) {
  Post(s, kEventUnselect, {});
}
void CGUIMessageList::OnScrollChange(IEventSender* s, int32_t position, int32_t range) {
  Post(s, kEventScrollChange, {V::Int(position), V::Int(range)});
}
void CGUIMessageList::OnTextChange(IEventSender* s) {
  Post(s, kEventTextChange, {});
}
void CGUIMessageList::OnCheckChange(IEventSender* s, int32_t checked) {
  Post(s, kEventCheckChange, {V::Bool(checked != 0)});
}
void CGUIMessageList::OnItemSelect(IEventSender* s, int32_t index) {
  Post(s, kEventItemSelect, {V::Int(index)});
}
void CGUIMessageList::OnInputEnd(IEventSender* s) {
  Post(s, kEventInputEnd, {});
}

// The moved-from entries left in incoming_ are null pointers, so the clear is essential: without
// it the next flush would append nulls to the queue.
void CGUIMessageList::FlushIncoming() {
  for (auto& message : incoming_) queue_.push_back(std::move(message));
  incoming_.clear();
}

// Held-back messages go too; otherwise the next flush would deliver events from before the clear.
void CGUIMessageList::Clear() {
  DeleteAllAndClear(queue_);
  DeleteAllAndClear(incoming_);
}

// Destroys the oldest message together with its variables; on an empty queue it does nothing.
void CGUIMessageList::PopFront() {
  if (!queue_.empty()) queue_.pop_front();
}

// An empty queue, a negative index and an index past the end all give null. For a swipe message 0
// to 4 are valid and 5 gives null.
const CGUIMessageVariable* CGUIMessageList::FrontVariable(int32_t index) const {
  const CGUIMessage* front = Front();
  if (!front || index < 0 || size_t(index) >= front->variables.size()) return nullptr;
  return &front->variables[size_t(index)];
}

// The unique_ptr elements delete their messages as the deque is cleared.
void DeleteAllAndClear(MessageQueue& messages) {
  messages.clear();
}

}  // namespace partsengine
