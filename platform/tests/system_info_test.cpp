// Machine descriptions, checked against what the system reports by other roads.

#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <fstream>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "tests/support/scoped_env.h"

namespace platform {
namespace {

// Compares what the platform reports about the machine with independent sources: the compiler's
// own processor checks, /proc/cpuinfo and /proc/meminfo. Where there is no second source, as for
// the system name and the desktop mode, only the form or range of the answer is checked. Two tests
// set an environment variable first, one to do without a real display and one to replace the
// kernel's memory figure.
[[maybe_unused]] std::string CpuinfoModelName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can match only at the start of the line.
    if (line.rfind("model name", 0) == 0) {
      std::string v = line.substr(line.find(':') + 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  }
  // Some kernels, on ARM for instance, list no model name; the expected brand is then empty.
  return std::string();
}

TEST(SystemInfo, CpuMatchesTheSystemsView) {
  const CpuInfo cpu = QueryCpu();
  EXPECT_FALSE(cpu.vendor.empty());
#if defined(__x86_64__)
  // CPUID gives the vendor as three registers of four characters each.
  EXPECT_EQ(cpu.vendor.size(), 12u);
  EXPECT_NE(cpu.signature, 0u);
  EXPECT_EQ(cpu.features & 7u, 7u);  // MMX, SSE and SSE2 are part of x86-64
  __builtin_cpu_init();
  // Bits 3 to 6 follow SSE3, SSSE3, SSE4.1 and SSE4.2 in that order, each compared with the
  // compiler's answer.
  EXPECT_EQ((cpu.features >> 3) & 1, __builtin_cpu_supports("sse3") ? 1u : 0u);
  EXPECT_EQ((cpu.features >> 4) & 1, __builtin_cpu_supports("ssse3") ? 1u : 0u);
  EXPECT_EQ((cpu.features >> 5) & 1, __builtin_cpu_supports("sse4.1") ? 1u : 0u);
  EXPECT_EQ((cpu.features >> 6) & 1, __builtin_cpu_supports("sse4.2") ? 1u : 0u);
  EXPECT_EQ(cpu.features >> 9, 0u);
#endif
#if defined(__x86_64__)
  // The brand is a readable text: no padding and no terminators.
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
    // Must stop the test on failure, because front and back are undefined on an empty string.
    ASSERT_FALSE(cpu.brand.empty());
    EXPECT_EQ(cpu.brand.find('\0'), std::string::npos);
    EXPECT_NE(cpu.brand.front(), ' ');
    EXPECT_NE(cpu.brand.back(), ' ');
  }
#else
  // Off x86 the brand is the kernel's model name.
  EXPECT_EQ(cpu.brand, CpuinfoModelName());
#endif
}

TEST(SystemInfo, OsNameIsReadable) {
  const std::string name = OsName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name.front(), '"');
  EXPECT_EQ(name.find('\n'), std::string::npos);
}

TEST(SystemInfo, DesktopModeFromTheOffscreenDriver) {
  testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  // Starting from zero shows that the call really filled in the values.
  int w = 0, h = 0, bpp = 0;
  ASSERT_TRUE(DesktopMode(w, h, bpp));
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_GE(bpp, 15);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(SystemInfo, AvailableMemoryIsTheKernelsAndATestMayAnswerInstead) {
  uint64_t total_kib = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  while (in >> key) {
    if (key == "MemTotal:") {
      in >> total_kib;
      break;
    }
    // Skips the rest of a line that is not wanted, so the next read starts at a key again.
    in.ignore(1 << 10, '\n');
  }
  ASSERT_GT(total_kib, 0u);
  const uint64_t available = AvailablePhysicalMemory();
  EXPECT_GT(available, 0u);
  // MemTotal is in KiB and the result in bytes, hence the factor of 1024.
  EXPECT_LE(available, total_kib * 1024);
  EXPECT_EQ(available % 1024, 0u);  // the kernel counts in KiB
  {
    testsupport::ScopedEnv shortOfMemory("PLAYHOST_TEST_AVAILABLE_MEMORY", "3145728");
    // The variable is taken as bytes: 3145728 is 3 times 1048576.
    EXPECT_EQ(AvailablePhysicalMemory(), 3u << 20);
  }
  EXPECT_GT(AvailablePhysicalMemory(), 0u);
}

}  // namespace
}  // namespace platform
