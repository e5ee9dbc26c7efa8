// The machine's free physical memory, apart from the rest of the system description so that a
// component shared object can take it without the display parts.
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/system_info.h"

namespace platform {
namespace {

uint64_t MeminfoAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  while (in >> key) {
    if (key == "MemAvailable:") {
      uint64_t kib = 0;
      if (!(in >> kib)) return 0;
      return kib > UINT64_MAX / 1024 ? UINT64_MAX : kib * 1024;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

}  // namespace

uint64_t AvailablePhysicalMemory() {
  if (const char* test = std::getenv("PLAYHOST_TEST_AVAILABLE_MEMORY")) {
    return std::strtoull(test, nullptr, 10);
  }
  return MeminfoAvailable();
}

}  // namespace platform
