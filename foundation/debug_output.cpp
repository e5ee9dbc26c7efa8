// Diagnostic text to the development tool, the debugger channel and the engine log.
//
// The tool channel: the text and one NUL are written into the shared-memory block
// "DorvVMOutput" (per-user, mode 0600), then message 0x400 with both parameters 0 goes to the
// tool, and the block is released only after the tool has acknowledged it, so the tool reads it
// while it handles the message.
#include "foundation/debug_output.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "foundation/engine_log.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "foundation/system_helpers.h"
#include "platform/debugger_output.h"
#include "platform/tool_channel.h"

namespace {

// One block name serves every sender of this process: one text at a time.
std::mutex g_ide_channel_lock;

}  // namespace

void SendTextToIDE(const std::string& text) {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return;
  auto* ide = static_cast<IIDEWnd*>(main->QueryInterface(&IID_IIDEWnd));
  if (ide == nullptr) return;
  const uint64_t handle = ide->GetHWND();
  if (handle == 0) return;

  const size_t length = std::strlen(text.c_str());
  if (length >= std::numeric_limits<uint32_t>::max()) return;

  std::lock_guard<std::mutex> hold(g_ide_channel_lock);
  win32only::CFileMapping mapping;
  if (!mapping.Create(kIDEOutputMappingName, uint32_t(length + 1))) return;
  auto* view = static_cast<char*>(mapping.GetView());
  const uint32_t capacity = mapping.GetSize();
  if (view == nullptr || capacity == 0) return;
  // A block the tool already holds may be smaller than this text: fill what fits and end it
  // with a NUL inside the block.
  const size_t copied = std::min<size_t>(length, capacity - 1);
  std::memcpy(view, text.data(), copied);
  view[copied] = '\0';
  platform::SendToolMessage(handle, platform::ToolMessage{kIDEOutputMessage, 0, 0});
  mapping.Close();
}

void DebugOutput(const std::string& text) {
  SendTextToIDE(text);
  platform::WriteDebuggerOutput(common::TextToUtf8(std::string_view(text.c_str())));
  OutputLog_Write(text);
}

void DebugOutputLine(const std::string& text) {
  DebugOutput(std::string(text.c_str()) + "\n");
}

namespace bridgemessage {

CBridgeMessageQueue::~CBridgeMessageQueue() {
  Clear();
}

void CBridgeMessageQueue::Push(CMessage* message) {
  thread::CCriticalLock hold(lock_);
  queue_.push_back(message);
}

size_t CBridgeMessageQueue::GetCount() {
  thread::CCriticalLock hold(lock_);
  return queue_.size();
}

void CBridgeMessageQueue::Clear() {
  thread::CCriticalLock hold(lock_);
  while (!queue_.empty()) {
    CMessage* message = queue_.front();
    queue_.pop_front();
    delete message;  // null entries need nothing
  }
}

}  // namespace bridgemessage
