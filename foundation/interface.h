// The root of every component interface and 16-byte interface IDs. Implementations count their
// references with common::RefCounted (foundation/ref.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/ref.h"

struct InterfaceID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

namespace detail {
constexpr uint32_t HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? uint32_t(c - '0')
         : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
         : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
                                  : throw "bad hex digit in interface ID";
}
constexpr uint32_t HexField(const char* s, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | HexDigit(s[i]);
  return v;
}
}  // namespace detail

// An ID from its usual text, e.g. MakeInterfaceID("EDC55CD4-613C-43B9-A515-EC5472F5690C").
constexpr InterfaceID MakeInterfaceID(const char (&t)[37]) {
  if (t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') throw "malformed interface ID";
  InterfaceID id{detail::HexField(t, 8), uint16_t(detail::HexField(t + 9, 4)),
                 uint16_t(detail::HexField(t + 14, 4)), {}};
  id.data4[0] = uint8_t(detail::HexField(t + 19, 2));
  id.data4[1] = uint8_t(detail::HexField(t + 21, 2));
  for (int i = 0; i < 6; ++i) id.data4[2 + i] = uint8_t(detail::HexField(t + 24 + 2 * i, 2));
  return id;
}

// True when all 16 bytes are equal: the one comparison every interface lookup uses.
inline bool IsEqualInterfaceID(const InterfaceID& a, const InterfaceID& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, 8) == 0;
}

class IInterface {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual ~IInterface() = default;
};
