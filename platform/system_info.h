// What the machine is, in words the player can read.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct CpuInfo {
  std::string vendor;      // CPUID leaf 0 vendor text, or the architecture name off x86
  uint32_t signature = 0;  // CPUID leaf 1 EAX
  uint32_t features = 0;   // bit 0 MMX, 1 SSE, 2 SSE2, 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2, 7 AVX, 8 AVX2
  std::string brand;       // the brand text, or /proc/cpuinfo's model name off x86
};

CpuInfo QueryCpu();

// PRETTY_NAME of /etc/os-release (else "Linux <release>").
std::string OsName();

// The physical memory the kernel could give without swapping (MemAvailable of /proc/meminfo),
// in bytes; 0 when it cannot be read. PLAYHOST_TEST_AVAILABLE_MEMORY (a byte count) answers in
// its place, for tests of what runs short of memory, in any module of the process.
uint64_t AvailablePhysicalMemory();

// The desktop's display mode of the first display; false when there is no display.
bool DesktopMode(int& width, int& height, int& bits_per_pixel);

}  // namespace platform
