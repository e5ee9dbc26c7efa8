// What the machine is: the processor (CPUID on x86, /proc/cpuinfo elsewhere), the system's name
// and the desktop's display mode.

#include "platform/system_info.h"

#include <SDL.h>
#include <sys/utsname.h>

#include <fstream>

#include "platform/sdl_video.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Set only on x86, where it selects the CPUID branch of QueryCpu and leaves out CpuinfoValue,
// which only the other branch calls.
#define PLAYHOST_HAVE_CPUID 1
#endif

namespace platform {
namespace {

// Strips spaces and tabs only. A blank text must return early, because substr with a start of npos
// would throw.
std::string Trim(std::string s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

#ifndef PLAYHOST_HAVE_CPUID
// The value of the first "key : value" line of /proc/cpuinfo, or empty.
std::string CpuinfoValue(const std::string& key) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Keys in /proc/cpuinfo are padded with tabs before the colon, so both sides are trimmed. The
    // split is at the first colon, so a value may hold further ones.
    if (Trim(line.substr(0, colon)) == key) return Trim(line.substr(colon + 1));
  }
  return std::string();
}
#endif

// A value of os-release, with its quotes and backslash escapes removed.
std::string OsReleaseValue(const std::string& text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front()) {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      // A backslash is dropped only when another character stands before the closing quote: "a\"b"
      // gives a"b, while in "a\" the backslash is the last inner character and stays.
      if (text[i] == '\\' && i + 2 < text.size()) ++i;
      out.push_back(text[i]);
    }
    return out;
  }
  return text;
}

}  // namespace

CpuInfo QueryCpu() {
  CpuInfo info;
#ifdef PLAYHOST_HAVE_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned max_leaf = __get_cpuid_max(0, nullptr);
  // Without CPUID the caller gets the defaults: empty texts and zero bits.
  if (max_leaf == 0) return info;
  __cpuid(0, a, b, c, d);
  char vendor[13] = {};
  // The vendor text lies in EBX, EDX, ECX in that order, lowest byte first: "Genu", "ineI",
  // "ntel". The thirteenth byte stays zero and ends the text.
  for (int i = 0; i < 4; ++i) {
    vendor[i] = char(b >> (8 * i));
    vendor[4 + i] = char(d >> (8 * i));
    vendor[8 + i] = char(c >> (8 * i));
  }
  info.vendor = vendor;
  __cpuid(1, a, b, c, d);
  info.signature = a;
  // Gathers scattered CPUID bits into the layout documented at CpuInfo::features. Leaf 1's
  // registers must be used up here, since the leaf 7 query overwrites them.
  uint32_t f = 0;
  if (d & (1u << 23)) f |= 1u << 0;  // MMX
  if (d & (1u << 25)) f |= 1u << 1;  // SSE
  if (d & (1u << 26)) f |= 1u << 2;  // SSE2
  if (c & (1u << 0)) f |= 1u << 3;   // SSE3
  if (c & (1u << 9)) f |= 1u << 4;   // SSSE3
  if (c & (1u << 19)) f |= 1u << 5;  // SSE4.1
  if (c & (1u << 20)) f |= 1u << 6;  // SSE4.2
  if (c & (1u << 28)) f |= 1u << 7;  // AVX
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    if (b & (1u << 5)) f |= 1u << 8;  // AVX2
  }
  info.features = f;
  // The brand needs three extended leaves of 16 bytes each, 48 characters plus a terminator. Leaf
  // 1, register 2, byte 3 lands at 16 + 8 + 3 = 27.
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      __cpuid(0x80000002u + leaf, a, b, c, d);
      const unsigned regs[4] = {a, b, c, d};
      for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i) brand[leaf * 16 + r * 4 + i] = char(regs[r] >> (8 * i));
    }
    info.brand = Trim(brand);
  }
#else
  utsname u{};
  if (uname(&u) == 0) info.vendor = u.machine;
  info.brand = CpuinfoValue("model name");
  if (info.brand.empty()) info.brand = CpuinfoValue("Model");
#endif
  return info;
}

std::string OsName() {
  // The second path is tried when the first is missing or has no PRETTY_NAME with a non-empty
  // value.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // A search backwards from position 0 can match only at the start of the line; the prefix is
      // 12 characters long.
      if (line.rfind("PRETTY_NAME=", 0) == 0) {
        const std::string value = OsReleaseValue(line.substr(12));
        if (!value.empty()) return value;
      }
    }
  }
  utsname u{};
  if (uname(&u) == 0) return std::string("Linux ") + u.release;
  return "Linux";
}

bool DesktopMode(int& width, int& height, int& bits_per_pixel) {
  if (!detail::EnsureSdlVideo()) return false;
  if (SDL_GetNumVideoDisplays() < 1) return false;
  SDL_DisplayMode mode{};
  // The outputs are written only past this point, so a false return leaves the caller's values
  // untouched.
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  width = mode.w;
  height = mode.h;
  bits_per_pixel = int(SDL_BITSPERPIXEL(mode.format));
  // Formats of 24 bits stored in 32 (the usual desktop) report 24; the desktop depth is 32.
  if (SDL_BYTESPERPIXEL(mode.format) == 4) bits_per_pixel = 32;
  // An unknown pixel format reports 0 bits, which is also answered as 32.
  if (bits_per_pixel == 0) bits_per_pixel = 32;
  return true;
}

}  // namespace platform
