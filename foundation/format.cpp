// Type-safe printf-style formatting. Every conversion is rebuilt from its parts (flags, width,
// precision, letter; length letters dropped) and printed with an argument of the C type that the
// letter asks for, converted from whatever the caller passed. So "%ld" with an int, "%s" with a
// number or "%n" can never make the print read or write memory it was not given.
#include "foundation/format.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

using format_detail::FormatArg;

constexpr size_t kPieceBuffer = 16384;
constexpr const char* kConversionLetters = "diouxXfeEgGcspn%";

bool IsConversionLetter(char c) { return c != '\0' && std::strchr(kConversionLetters, c) != nullptr; }

// Reads a conversion starting at '%' up to and including its conversion letter (or the end).
std::string CollectSpec(const char*& cursor) {
  std::string spec(1, *cursor++);
  while (*cursor != '\0') {
    const char c = *cursor++;
    spec += c;
    if (IsConversionLetter(c)) break;
  }
  return spec;
}

int32_t AsInt(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Int:
    case FormatArg::Kind::UInt:
      return int32_t(uint32_t(a.i));
    case FormatArg::Kind::Double:
      if (std::isnan(a.d)) return 0;
      if (a.d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
      if (a.d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
      return int32_t(a.d);
    case FormatArg::Kind::Text:
      return 0;
  }
  return 0;
}

double AsDouble(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Int:
    case FormatArg::Kind::UInt:
      return double(a.i);
    case FormatArg::Kind::Double:
      return a.d;
    case FormatArg::Kind::Text:
      return 0.0;
  }
  return 0.0;
}

std::string AsText(const FormatArg& a) {
  char buf[64];
  switch (a.kind) {
    case FormatArg::Kind::Int:
    case FormatArg::Kind::UInt:
      std::snprintf(buf, sizeof buf, "%" PRId64, a.i);
      return buf;
    case FormatArg::Kind::Double:
      std::snprintf(buf, sizeof buf, "%f", a.d);
      return buf;
    case FormatArg::Kind::Text:
      return a.s ? a.s : "(null)";
  }
  return {};
}

// A conversion split into its parts. `clean` is the conversion rebuilt without length letters
// and with at most one '*'; `valid` is false for anything that is not a printf conversion.
struct ParsedSpec {
  bool valid = false;
  bool star = false;
  char letter = 0;
  std::string clean;
};

ParsedSpec Parse(const std::string& spec) {
  ParsedSpec p;
  if (spec.size() < 2 || spec[0] != '%' || !IsConversionLetter(spec.back())) return p;
  p.letter = spec.back();
  std::string body = spec.substr(1, spec.size() - 2);
  std::string clean = "%";
  size_t i = 0;
  while (i < body.size() && std::strchr("-+ #0'", body[i])) clean += body[i++];
  auto take_number = [&](void) {
    if (i < body.size() && body[i] == '*') {
      if (!p.star) clean += '*';  // a second '*' is not supported: it is dropped
      p.star = true;
      ++i;
      return;
    }
    // A piece never exceeds the buffer, so larger widths and precisions are cut to its size.
    int64_t n = 0;
    bool any = false;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      n = std::min<int64_t>(n * 10 + (body[i++] - '0'), int64_t(kPieceBuffer - 1));
      any = true;
    }
    if (any) clean += std::to_string(n);
  };
  take_number();
  if (i < body.size() && body[i] == '.') {
    clean += body[i++];
    take_number();
  }
  while (i < body.size() && std::strchr("hlLqjzt", body[i])) ++i;
  if (i != body.size()) return p;
  p.clean = clean + p.letter;
  p.valid = true;
  return p;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <class T>
std::string Print(const std::string& spec, bool star, int32_t width, T value) {
  char buf[kPieceBuffer];
  int n = star ? std::snprintf(buf, sizeof buf, spec.c_str(), int(width), value)
               : std::snprintf(buf, sizeof buf, spec.c_str(), value);
  if (n < 0) return {};
  return std::string(buf, std::strlen(buf));
}
#pragma GCC diagnostic pop

// Prints one argument (with its width when the conversion has a '*').
std::string PrintPiece(const std::string& spec, const FormatArg* width, const FormatArg& value) {
  ParsedSpec p = Parse(spec);
  if (!p.valid) return spec;  // not a conversion printf knows: shown as written
  const int32_t limit = int32_t(kPieceBuffer - 1);
  const int32_t w = width ? std::clamp(AsInt(*width), -limit, limit) : 0;
  const bool star = p.star && width != nullptr;
  if (p.star && !width) return spec;
  switch (p.letter) {
    case 'd':
    case 'i':
    case 'c':
      return Print(p.clean, star, w, int(AsInt(value)));
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return Print(p.clean, star, w, unsigned(uint32_t(AsInt(value))));
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      return Print(p.clean, star, w, AsDouble(value));
    case 's': {
      const std::string text = AsText(value);
      return Print(p.clean, star, w, text.c_str());
    }
    case 'p':
      return Print(p.clean, star, w,
                   value.kind == FormatArg::Kind::Text
                       ? static_cast<const void*>(value.s)
                       : reinterpret_cast<const void*>(uintptr_t(uint32_t(AsInt(value)))));
    case 'n':
      return {};  // stores nothing
    case '%':
      return "%";
  }
  return spec;
}

}  // namespace

bool HasStarSpec(const char* cursor) {
  while (*cursor != '\0') {
    if (*cursor != '%') {
      ++cursor;
      continue;
    }
    if (cursor[1] == '%') {
      cursor += 2;
      continue;
    }
    const std::string spec = CollectSpec(cursor);
    return spec.find('*') != std::string::npos;
  }
  return false;
}

std::string FormatScan(const char*& cursor,
                       const std::function<std::string(const std::string&)>& print) {
  std::string out;
  while (*cursor != '\0') {
    if (*cursor != '%') {
      out += *cursor++;
      continue;
    }
    const std::string spec = CollectSpec(cursor);
    if (spec == "%%") {
      out += '%';
      continue;
    }
    out += print(spec);
    return out;
  }
  return out;
}

namespace format_detail {

std::string FormatArgs(const char* format, const FormatArg* args, size_t count) {
  if (format == nullptr) return {};
  const char* cursor = format;
  std::string result;
  size_t i = 0;
  while (i < count) {
    if (HasStarSpec(cursor) && i + 1 < count) {
      const FormatArg& width = args[i];
      const FormatArg& value = args[i + 1];
      result += FormatScan(cursor, [&](const std::string& spec) {
        return PrintPiece(spec, &width, value);
      });
      i += 2;
    } else {
      const FormatArg& value = args[i];
      result += FormatScan(cursor, [&](const std::string& spec) {
        return PrintPiece(spec, nullptr, value);
      });
      i += 1;
    }
  }
  result += cursor;
  return result;
}

}  // namespace format_detail
