// The messages through which the script learns what the GUI did. A scene's message list observes
// every component and every controller's input controller; each event becomes one message that
// the script polls from the front of the queue (sender, type, values) and then removes. Mouse
// enter waits in the incoming vector until the scene has finished its update, so that a part
// entered in the same frame another was left reports its enter after that leave.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "parts/core/events.h"

namespace partsengine {

class CGUIMessageVariable {
 public:
  enum Kind : int32_t { kNone = 0, kInt = 1, kFloat = 2, kBool = 3, kString = 4 };

  CGUIMessageVariable() = default;
  static CGUIMessageVariable Int(int32_t value);
  static CGUIMessageVariable Bool(bool value);
  virtual ~CGUIMessageVariable() = default;
  CGUIMessageVariable(const CGUIMessageVariable&) = default;
  CGUIMessageVariable& operator=(const CGUIMessageVariable&) = default;

  int32_t kind = kNone;
  int32_t intValue = 0;
  float floatValue = 0;
  bool boolValue = false;
  std::string stringValue;
};

class CGUIMessage {
 public:
  CGUIMessage() = default;
  virtual ~CGUIMessage() = default;

  int32_t senderNumber = 0;
  int32_t senderValue = -1;
  int32_t type = 0;
  std::vector<CGUIMessageVariable> variables;
};

using MessageQueue = std::deque<std::unique_ptr<CGUIMessage>>;

class CGUIMessageList final : public IEventObserver {
 public:
  CGUIMessageList() = default;
  CGUIMessageList(const CGUIMessageList&) = delete;
  CGUIMessageList& operator=(const CGUIMessageList&) = delete;
  ~CGUIMessageList() override = default;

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

  // End of a scene update: the held-back messages join the queue in order.
  void FlushIncoming();
  // Both vectors emptied.
  void Clear();

  // Script polling; the front is the oldest message. Null when the queue is empty.
  const CGUIMessage* Front() const { return queue_.empty() ? nullptr : queue_.front().get(); }
  void PopFront();
  // The variable of the front message at index; null when there is none.
  const CGUIMessageVariable* FrontVariable(int32_t index) const;

  MessageQueue& queue() { return queue_; }
  MessageQueue& incoming() { return incoming_; }
  const MessageQueue& queue() const { return queue_; }
  const MessageQueue& incoming() const { return incoming_; }

 private:
  void Post(IEventSender* sender, EventId event, std::vector<CGUIMessageVariable> variables);

  MessageQueue queue_;
  MessageQueue incoming_;
};

// Deletes every message of a queue and empties it.
void DeleteAllAndClear(MessageQueue& messages);

}  // namespace partsengine
