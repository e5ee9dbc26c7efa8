// Turns a caller's name into a safe piece of a host name: every byte outside [A-Za-z0-9._-] is
// written as %XX (upper-case hex), so a name can never add a '/' or reach outside its folder.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

inline std::string EscapeName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace platform::detail
