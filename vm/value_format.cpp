// The int, float and string format steps (see value_format.h for the directives they handle).
#include "vm/value_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/strings.h"

namespace brelvm {

namespace {

enum class Step { kInt, kFloat, kString };

bool IsAsciiLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HandlesLetter(Step step, unsigned char c) {
  switch (step) {
    case Step::kInt:
      return c == 'd' || c == 'D' || c == 'x' || c == 'X' || c == 'c' || c == 'b';
    case Step::kFloat:
      return c == 'f' || c == 'F';
    case Step::kString:
      return c == 's';
  }
  return false;
}

// Widths and precisions above this give the same first 16383 bytes as any larger value, so they
// are cut here: printing a width of two billion would only cost time.
constexpr unsigned kMaxFieldNumber = 16400;

// Rebuilds the bytes between '%' and the conversion letter as a printf directive for one value:
// flags, width and precision. Anything else makes the directive the bare conversion.
std::string BuildDirective(const char* middle, size_t length, char letter) {
  std::string flags;
  size_t i = 0;
  while (i < length && std::strchr("-+ #0", middle[i]) != nullptr) flags += middle[i++];
  auto read_number = [&](bool& present) {
    unsigned value = 0;
    present = false;
    while (i < length && middle[i] >= '0' && middle[i] <= '9') {
      present = true;
      value = value * 10 + unsigned(middle[i] - '0');
      if (value > kMaxFieldNumber) value = kMaxFieldNumber;
      ++i;
    }
    return value;
  };
  bool has_width = false;
  const unsigned width = read_number(has_width);
  bool has_precision = false;
  unsigned precision = 0;
  if (i < length && middle[i] == '.') {
    ++i;
    bool digits = false;
    precision = read_number(digits);
    has_precision = true;
  }
  std::string directive = "%";
  if (i != length) {
    directive += letter;
    return directive;
  }
  // '#' is defined only for the hexadecimal and float forms, '0' not for texts; such flags are
  // dropped rather than handed to the formatter.
  for (char flag : flags) {
    if (flag == '#' && letter != 'x' && letter != 'X' && letter != 'f') continue;
    if (flag == '0' && letter == 's') continue;
    directive += flag;
  }
  if (has_width) directive += std::to_string(width);
  if (has_precision) {
    directive += '.';
    directive += std::to_string(precision);
  }
  directive += letter;
  return directive;
}

// One value printed with a directive into a 16384-byte buffer.
template <class T>
std::string Print(const std::string& directive, T value) {
  char buffer[kFormatBufferSize];
  const int n = std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
  if (n < 0) return std::string();
  return std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

struct Value {
  int32_t i = 0;
  float f = 0;
  const char* s = nullptr;
};

std::string FormatDirective(const char* middle, size_t length, unsigned char letter,
                            const Value& value) {
  switch (letter) {
    case 'b':
      return value.i != 0 ? "true" : "false";
    case 'c': {
      std::string text;
      const uint8_t low = uint8_t(value.i);
      if (low == 0) return text;
      text += char(low);
      const uint8_t high = uint8_t(uint32_t(value.i) >> 8);
      if (value.i > 255 && high != 0) text += char(high);
      return text;
    }
    case 'd':
      return Print(BuildDirective(middle, length, 'd'), value.i);
    case 'D':
      return MakeFullWidth(Print(BuildDirective(middle, length, 'd'), value.i));
    case 'x':
    case 'X':
      return Print(BuildDirective(middle, length, char(letter)), uint32_t(value.i));
    case 'f':
      return Print(BuildDirective(middle, length, 'f'), double(value.f));
    case 'F':
      return MakeFullWidth(Print(BuildDirective(middle, length, 'f'), double(value.f)));
    case 's':
      return Print(BuildDirective(middle, length, 's'), value.s);
  }
  return std::string();
}

void FormatStep(Step step, const char* format, const Value& value, std::string& out) {
  std::string result;
  const auto* f = reinterpret_cast<const unsigned char*>(format != nullptr ? format : "");
  size_t i = 0;
  while (f[i] != 0) {
    const unsigned char c = f[i];
    if (common::IsLeadByte(c)) {
      result += char(c);
      ++i;
      // A lead byte at the very end stands alone: the walk never steps over the terminator.
      if (f[i] != 0) result += char(f[i++]);
      continue;
    }
    if (c != '%') {
      result += char(c);
      ++i;
      continue;
    }
    if (f[i + 1] == '%') {
      result += '%';
      i += 2;
      continue;
    }
    if (step == Step::kInt && (f[i + 1] == '*' || (f[i + 1] != 0 && f[i + 2] == '*'))) {
      // The value becomes the width (or precision) of the directive, which stays for the next
      // argument: %-*d with 12 gives %-12d.
      const size_t star = f[i + 1] == '*' ? i + 1 : i + 2;
      result += '%';
      if (star == i + 2) result += char(f[i + 1]);
      result += std::to_string(value.i);
      result += reinterpret_cast<const char*>(f + star + 1);
      out = std::move(result);
      return;
    }
    size_t end = i + 1;
    while (f[end] != 0 && !IsAsciiLetter(f[end]) && !common::IsLeadByte(f[end])) ++end;
    if (f[end] != 0 && HandlesLetter(step, f[end])) {
      result +=
          FormatDirective(reinterpret_cast<const char*>(f + i + 1), end - i - 1, f[end], value);
      result += reinterpret_cast<const char*>(f + end + 1);
      out = std::move(result);
      return;
    }
    // Not this step's directive: the '%' is copied and the walk goes on behind it, so the
    // directive stays in the text for a later step.
    result += '%';
    ++i;
  }
  out = std::move(result);
}

// Full-width characters are written as their Shift-JIS byte pairs.
void AppendPair(std::string& text, uint8_t lead, uint8_t trail) {
  text += char(lead);
  text += char(trail);
}

}  // namespace

std::string MakeFullWidth(const std::string& text) {
  std::string wide;
  wide.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = uint8_t(text[i]);
    if (common::IsLeadByte(c) && i + 1 < text.size()) {
      wide += text[i];
      wide += text[++i];
    } else if (c == '-') {
      AppendPair(wide, 0x81, 0x7C);  // full-width hyphen-minus
    } else if (c == '.') {
      AppendPair(wide, 0x81, 0x44);  // full-width full stop
    } else if (c == ' ') {
      AppendPair(wide, 0x81, 0x40);  // full-width space
    } else if (c >= '0' && c <= '9') {
      AppendPair(wide, 0x82, uint8_t(0x4F + (c - '0')));  // full-width digits 0x824F..0x8258
    } else {
      wide += char(c);
    }
  }
  return wide;
}

bool FormatIntArgument(const char* format, int32_t value, std::string& out) {
  Value v;
  v.i = value;
  FormatStep(Step::kInt, format, v, out);
  return true;
}

bool FormatFloatArgument(const char* format, float value, std::string& out) {
  Value v;
  v.f = value;
  FormatStep(Step::kFloat, format, v, out);
  return true;
}

bool FormatStringArgument(const char* format, const char* text, std::string& out) {
  if (text == nullptr) text = "";
  if (std::strlen(text) >= kFormatBufferSize) return false;
  Value v;
  v.s = text;
  FormatStep(Step::kString, format, v, out);
  return true;
}

}  // namespace brelvm
