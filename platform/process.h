// Other processes.
#pragma once

#include <cstdint>

namespace platform {

enum class ProcessWait { Ended, TimedOut, Failed };

// Waits until the process ends, at most timeout_ms (pidfd + poll, no busy loop).
// A process that does not exist counts as ended.
ProcessWait WaitForProcessExit(int32_t pid, int timeout_ms);

}  // namespace platform
