// Masking of EX names and values in memory (see ex_mask.h).
#include "data/ex_mask.h"

#include <cstring>

namespace exfile {

namespace {
// Any constant works: nothing outside the store ever sees a masked form.
constexpr uint32_t kMaskKey = 0x9E3779B1u;
}  // namespace

std::string MaskString(const std::string& text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    // The key byte changes with the position, so runs of equal bytes do not show.
    const uint8_t key = uint8_t(kMaskKey >> (8 * (i & 3))) ^ uint8_t(i * 0x3B);
    out[i] = char(uint8_t(out[i]) ^ key);
  }
  return out;
}

uint32_t MaskFloat(uint32_t bits) {
  return bits ^ kMaskKey;
}

uint32_t MaskFloatValue(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return MaskFloat(bits);
}

float UnmaskFloatValue(uint32_t masked) {
  const uint32_t bits = MaskFloat(masked);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int32_t MaskInt(int32_t value) {
  return int32_t(uint32_t(value) ^ kMaskKey);
}

}  // namespace exfile
