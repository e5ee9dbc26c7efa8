// printf-style formatting, type-safe: each argument is printed on its own with the conversion the
// format gives for it. Too few arguments leave the remaining conversions in the text as written;
// extra arguments are dropped. A piece is at most 16383 bytes. The conversion letter decides how a
// value is printed, whatever its C++ type (an int under %f prints as a float, a text under %d as 0),
// so no format can make it read memory it was not given.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace format_detail {

struct FormatArg {
  enum class Kind { Int, UInt, Double, Text } kind;
  int64_t i = 0;
  double d = 0;
  const char* s = nullptr;
};

inline FormatArg MakeArg(const std::string& s) { return {FormatArg::Kind::Text, 0, 0, s.c_str()}; }
inline FormatArg MakeArg(const char* s) { return {FormatArg::Kind::Text, 0, 0, s}; }
inline FormatArg MakeArg(char* s) { return {FormatArg::Kind::Text, 0, 0, s}; }
inline FormatArg MakeArg(float f) { return {FormatArg::Kind::Double, 0, double(f), nullptr}; }
inline FormatArg MakeArg(double f) { return {FormatArg::Kind::Double, 0, f, nullptr}; }
template <std::integral T>
  requires(sizeof(T) <= 4)
FormatArg MakeArg(T v) {
  if constexpr (std::is_signed_v<T>) return {FormatArg::Kind::Int, int64_t(v), 0, nullptr};
  else return {FormatArg::Kind::UInt, int64_t(v), 0, nullptr};
}

std::string FormatArgs(const char* format, const FormatArg* args, size_t count);

}  // namespace format_detail

template <class... Args>
std::string FormatToString(const char* format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return format_detail::FormatArgs(format, nullptr, 0);
  } else {
    const format_detail::FormatArg list[] = {format_detail::MakeArg(args)...};
    return format_detail::FormatArgs(format, list, sizeof...(Args));
  }
}

template <class... Args>
std::string FormatToString(const std::string& format, const Args&... args) {
  return FormatToString(format.c_str(), args...);
}

// True when the next conversion after the cursor (passing "%%") has a '*'.
bool HasStarSpec(const char* cursor);

// Copies text up to the next conversion other than "%%" ("%%" becomes '%'), hands that conversion to
// `print` and appends what it returns; the cursor ends just after the conversion letter.
std::string FormatScan(const char*& cursor, const std::function<std::string(const std::string&)>& print);
