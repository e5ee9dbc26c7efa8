// The fall-back wait used where pidfd_open is missing; exposed so that tests can run it.
#pragma once

#include <cstdint>

#include "platform/process.h"

namespace platform::detail {

// Checks every 10 ms whether the process still exists; a negative timeout waits without end.
ProcessWait WaitForProcessExitPolling(int32_t pid, int timeout_ms);

}  // namespace platform::detail
