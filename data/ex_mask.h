// Masking of EX names and values while they sit in memory. Every name, string, int, float and key
// of a loaded data set is held masked and unmasked by the accessor that hands it out, so that the
// plain definitions never lie in the process's memory as they stand in the file. Each mask is its
// own inverse.
#pragma once

#include <cstdint>
#include <string>

namespace exfile {

// Masks plain text and unmasks masked text (byte by byte; the length never changes).
std::string MaskString(const std::string& text);
inline std::string UnmaskString(const std::string& masked) {
  return MaskString(masked);
}
// The 32 bits of a float, masked or unmasked.
uint32_t MaskFloat(uint32_t bits);
uint32_t MaskFloatValue(float value);     // plain float -> masked bits
float UnmaskFloatValue(uint32_t masked);  // masked bits -> plain float
int32_t MaskInt(int32_t value);

}  // namespace exfile
