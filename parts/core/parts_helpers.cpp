// The saturating conversions and the small shared helpers the parts engine uses everywhere.
#include "parts/core/parts_helpers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace partsengine {

// Holds out-of-range numbers to the 32-bit range and writes an integer into a name pattern. The
// float overload goes through the double one, and FormatNameWithInt scans its pattern once from
// left to right, leaving the padding of the number to PadInteger. No state is kept between calls.
int32_t SaturateToInt(double value) {
  // NaN compares false with both limits, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t SaturateToInt(float value) {
  return SaturateToInt(static_cast<double>(value));
}

int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

namespace {

// The value in decimal, padded to width (with zeros after the sign or with spaces, or on the
// right when left-aligned).
std::string PadInteger(int32_t value, bool zero, bool left, int width) {
  // Widened first because negating INT32_MIN does not fit in 32 bits. With width 4, -5 becomes
  // "-005" when zero is set and "-5" plus two spaces when left is set; left wins over zero, and a
  // number longer than the width is kept whole.
  const int64_t wide = value;
  const bool negative = wide < 0;
  std::string digits = std::to_string(negative ? -wide : wide);
  std::string out;
  const size_t length = digits.size() + (negative ? 1 : 0);
  const size_t w = static_cast<size_t>(width);
  if (left) {
    out = (negative ? "-" : "") + digits;
    if (length < w) out.append(w - length, ' ');
  } else if (zero) {
    out = negative ? "-" : "";
    if (length < w) out.append(w - length, '0');
    out += digits;
  } else {
    if (length < w) out.append(w - length, ' ');
    out += (negative ? "-" : "") + digits;
  }
  return out;
}

}  // namespace

std::string FormatNameWithInt(const std::string& format, int32_t value) {
  std::string out;
  out.reserve(format.size() + 12);
  bool used = false;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // With value 7, "num%02d" gives "num07": the flag loop takes the 0 and the width loop the 2.
    if (!used) {
      size_t j = i + 1;
      bool zero = false, left = false;
      while (j < format.size() && (format[j] == '0' || format[j] == '-')) {
        if (format[j] == '0') zero = true;
        if (format[j] == '-') left = true;
        ++j;
      }
      int width = 0, widthDigits = 0;
      while (j < format.size() && widthDigits < 2 && format[j] >= '0' && format[j] <= '9') {
        width = width * 10 + (format[j] - '0');
        ++widthDigits;
        ++j;
      }
      if (j < format.size() && (format[j] == 'd' || format[j] == 'i')) {
        out += PadInteger(value, zero, left, width);
        used = true;
        i = j + 1;
        continue;
      }
    }
    // A '%' that starts no usable conversion is copied alone and the scan resumes right behind it.
    // "%100d" thus comes out unchanged: the width stops at 10 and the next character is 0, not d.
    out += c;
    ++i;
  }
  return out;
}

}  // namespace partsengine
