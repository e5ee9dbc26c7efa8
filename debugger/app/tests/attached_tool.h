// An attached development tool for the tests: it listens under its handle, takes one message on a
// thread of its own and reads the file name the debugger leaves in the shared block meanwhile.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "debugger/app/app.h"
#include "foundation/debug_output.h"
#include "platform/shared_memory.h"
#include "platform/tool_channel.h"

namespace xvanalysis {

class AttachedTool : public IIDEWnd {
 public:
  explicit AttachedTool(uint64_t handle) : handle_(handle) {
    listening_ = listener_.Listen(handle);
    if (!listening_) return;
    thread_ = std::thread([this] {
      served = listener_.ServeOne(
          [this](const platform::ToolMessage& m) {
            message = m;
            platform::SharedMemory block;
            if (!block.Open(CApp::kOpenSourceBlockName)) return;
            const char* bytes = static_cast<const char*>(block.data());
            received = std::string(bytes, strnlen(bytes, block.size()));
          },
          30000);
    });
  }
  ~AttachedTool() override { Join(); }
  AttachedTool(const AttachedTool&) = delete;
  AttachedTool& operator=(const AttachedTool&) = delete;

  bool Listening() const { return listening_; }
  uint64_t GetHWND() override { return handle_; }
  // Until the tool has served its one sender (or given up waiting for one).
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  bool served = false;
  platform::ToolMessage message;
  std::string received;

 private:
  uint64_t handle_;
  platform::ToolListener listener_;
  bool listening_ = false;
  std::thread thread_;
};

}  // namespace xvanalysis
