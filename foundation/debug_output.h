// Diagnostic text for the developer. Each text goes to up to three places, in this order: an
// attached development tool (the shared-memory block "DorvVMOutput" plus a notification), the
// debugger output channel, and the engine log. Each place does nothing when nobody listens.
// Also the locked queue of message objects that the system service owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "foundation/interface.h"
#include "foundation/thread.h"

// The development tool attached to this run, answered by the main system.
class IIDEWnd {
 public:
  // The tool's handle (what it listens on), 0 when no tool is attached.
  virtual uint64_t GetHWND() = 0;
  virtual ~IIDEWnd() = default;
};

constexpr InterfaceID IID_IIDEWnd = MakeInterfaceID("64502E7C-721E-4B2A-B4CC-F2750CAEFEDF");

// Name of the shared-memory block a text travels in, and the notification that announces it.
inline constexpr const char kIDEOutputMappingName[] = "DorvVMOutput";
inline constexpr uint32_t kIDEOutputMessage = 0x400;

// The text (engine text, up to its first NUL) to the attached tool; nothing without one.
void SendTextToIDE(const std::string& text);
// The text, unchanged, to the tool, the debugger channel and the engine log.
void DebugOutput(const std::string& text);
// The same with "\n" appended.
void DebugOutputLine(const std::string& text);

namespace bridgemessage {

// A message object held by the queue; the queue deletes it.
class CMessage {
 public:
  virtual ~CMessage() = default;
};

// A first-in first-out queue of owned message objects, touched only under its lock.
class CBridgeMessageQueue {
 public:
  CBridgeMessageQueue() = default;
  virtual ~CBridgeMessageQueue();
  CBridgeMessageQueue(const CBridgeMessageQueue&) = delete;
  CBridgeMessageQueue& operator=(const CBridgeMessageQueue&) = delete;

  // Takes ownership of `message`.
  void Push(CMessage* message);
  size_t GetCount();
  // Deletes every queued object, front first (null entries are skipped), and empties the queue.
  void Clear();

 private:
  thread::CCriticalSection lock_;
  std::deque<CMessage*> queue_;
};

}  // namespace bridgemessage
