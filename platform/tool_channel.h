// The one-way notification channel to an attached development tool (what a window message to the
// tool's window is on Windows). The tool listens on a Unix socket in the runtime folder named after
// its handle; a sender connects, is accepted only when both sides are the same user (SO_PEERCRED
// checked on both ends), sends one message and waits for the tool's one-byte acknowledgement.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct ToolMessage {
  uint32_t message = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
};

std::string ToolSocketPath(uint64_t tool_handle);

// Sends one message to the tool and waits (at most timeout_ms) until the tool has handled it.
// False when no tool listens, the peer is another user, or the wait runs out.
bool SendToolMessage(uint64_t tool_handle, const ToolMessage& msg, int timeout_ms = 5000);

// The tool side (the debugger tools, and tests).
class ToolListener {
 public:
  ~ToolListener();
  bool Listen(uint64_t tool_handle);
  // Waits up to timeout_ms for one sender, checks its uid, reads its message, calls `handler`
  // and then acknowledges. False on timeout or a refused peer.
  bool ServeOne(const std::function<void(const ToolMessage&)>& handler, int timeout_ms);
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
