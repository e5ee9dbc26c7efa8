// The three format steps that put one script value into a printf-like format text. Each step
// replaces at most one directive: the first whose conversion letter it handles. Directives of
// other steps stay in place (a later step fills them), and "%%" pairs are reduced to "%" on the
// way. The format is 8-bit double-byte text: a byte from 0x81 to 0xFE and the byte after it are
// copied together and never read as part of a directive.
//
//   step    letters      output
//   int     d            the value in decimal with the directive's flags, width, precision
//           D            the same, made full-width (Shift-JIS bytes)
//           x, X         hexadecimal, lower or upper case
//           c            the value's low byte, then bits 8-15 when the value is above 255;
//                        flags and width ignored; a zero low byte gives nothing
//           b            "true" or "false"; flags and width ignored
//           (star rule)  "%*" or "%?*" takes the value as the width: %-*d with 12 gives %-12d
//   float   f, F         the value printed as a double; F made full-width
//   string  s            the text printed with the directive
//
// A directive is formatted into at most 16383 bytes. Only flags (-+ #0), a width and a precision
// are honoured between "%" and the letter; a directive holding anything else (such as a '*' that
// the star rule did not take) is printed as the bare conversion, so no directive can make the
// formatter read a value it was not given.
#pragma once

#include <cstdint>
#include <string>

namespace brelvm {

// Formatted pieces and accepted string values are shorter than this.
constexpr size_t kFormatBufferSize = 16384;

// Always true.
bool FormatIntArgument(const char* format, int32_t value, std::string& out);
// Always true.
bool FormatFloatArgument(const char* format, float value, std::string& out);
// False, leaving `out` unchanged, when the text is 16384 bytes or longer.
bool FormatStringArgument(const char* format, const char* text, std::string& out);

// The full-width form of a formatted number: digits, '-', '.' and ' ' become their two-byte
// Shift-JIS characters; two-byte characters and other bytes are copied.
std::string MakeFullWidth(const std::string& text);

}  // namespace brelvm
