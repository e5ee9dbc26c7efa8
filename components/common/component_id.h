// The 16-byte interface ID every component answers in CreateInterface: a GUID laid out as Windows
// keeps one in memory (a little-endian u32, two u16, eight bytes), compared as four 32-bit words.
#pragma once

#include <cstdint>
#include <cstring>

namespace componentcommon {

struct ComponentId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(ComponentId) == 16);

namespace detail {
constexpr uint32_t HexDigit(char c) {
  return c >= '0' && c <= '9'   ? uint32_t(c - '0')
         : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
         : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                                : throw "not a hexadecimal digit";
}
constexpr uint32_t HexField(const char* text, int digits) {
  uint32_t value = 0;
  for (int i = 0; i < digits; ++i) value = value * 16 + HexDigit(text[i]);
  return value;
}
}  // namespace detail

// An ID from its written form "F9B66380-84D4-11D4-BEB2-00C0F6B0E9BE" (checked when compiled).
consteval ComponentId MakeId(const char (&text)[37]) {
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') throw "bad ID";
  ComponentId id{detail::HexField(text, 8),
                 uint16_t(detail::HexField(text + 9, 4)),
                 uint16_t(detail::HexField(text + 14, 4)),
                 {}};
  id.data4[0] = uint8_t(detail::HexField(text + 19, 2));
  id.data4[1] = uint8_t(detail::HexField(text + 21, 2));
  for (int i = 0; i < 6; ++i) id.data4[2 + i] = uint8_t(detail::HexField(text + 24 + 2 * i, 2));
  return id;
}

// Equal when all four 32-bit words are.
inline bool SameId(const ComponentId& a, const ComponentId& b) {
  uint32_t wa[4], wb[4];
  std::memcpy(wa, &a, sizeof wa);
  std::memcpy(wb, &b, sizeof wb);
  return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[3] == wb[3];
}

}  // namespace componentcommon
