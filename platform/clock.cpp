// Milliseconds on CLOCK_MONOTONIC counted from the start of the process.

#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

uint64_t NowNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The origin is taken on first use; the namespace-scope reference below makes that first use
// happen while the program loads, so the count starts near process start.
uint64_t Origin() {
  static const uint64_t origin = NowNanoseconds();
  return origin;
}
[[maybe_unused]] const uint64_t g_origin_at_load = Origin();

}  // namespace

uint64_t MillisecondsSinceStart() {
  return (NowNanoseconds() - Origin()) / 1000000ull;
}

void SleepMilliseconds(uint32_t ms) {
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
