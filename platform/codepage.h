// Conversion between the engine's 8-bit double-byte text and UTF-8. Engine text stays bytes
// everywhere; these are called only at the edge (file names, notices, clipboard, titles, fonts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class CodePage : int { Gbk = 936, ShiftJis = 932 };

// Bytes in the code page to UTF-8. A byte sequence that is not valid there becomes U+FFFD.
std::string ToUtf8(std::string_view bytes, CodePage cp = CodePage::Gbk);

// UTF-8 to bytes in the code page. A character the code page lacks (or invalid UTF-8) becomes '?'.
std::string FromUtf8(std::string_view utf8, CodePage cp = CodePage::Gbk);

// True for a byte that starts a two-byte character of code page 932 (Shift-JIS): 0x81 to 0x9F
// and 0xE0 to 0xFC. The rule of the code page itself, whatever the C library's locale says.
constexpr bool IsLeadByte932(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace platform
