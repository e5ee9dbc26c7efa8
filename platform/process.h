// Other processes.
#pragma once

#include <cstdint>

namespace platform {

enum class ProcessWait { Ended, TimedOut, Failed };

// Waits until the process ends, at most timeout_ms (pidfd + poll, no busy loop); a negative
// timeout waits without limit. A process that does not exist counts as ended; a pid of 0 or less
// (no single process) is Failed.
ProcessWait WaitForProcessExit(int32_t pid, int timeout_ms);

}  // namespace platform
