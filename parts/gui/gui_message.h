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

  // Each event becomes one message (events.def).
#define PARTS_EVENT PARTS_EVENT_OVERRIDE
#include "parts/core/events.def"
#undef PARTS_EVENT

 private:
  void Post(IEventSender* sender, EventId event, std::vector<CGUIMessageVariable> variables);

  MessageQueue queue_;
  MessageQueue incoming_;
};

// Deletes every message of a queue and empties it.
void DeleteAllAndClear(MessageQueue& messages);

}  // namespace partsengine
