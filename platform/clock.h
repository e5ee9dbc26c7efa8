// Time. Milliseconds counted from process start on CLOCK_MONOTONIC: never wraps in practice and
// never goes backwards.
#pragma once

#include <cstdint>

namespace platform {

uint64_t MillisecondsSinceStart();
void SleepMilliseconds(uint32_t ms);

}  // namespace platform
