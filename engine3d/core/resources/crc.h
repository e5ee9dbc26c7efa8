// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320, start and final value all ones),
// computed with one 256-entry table; game textures keep the CRC of their picture's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace teskengine {

class CCRC {
 public:
  static uint32_t Compute(const void* data, size_t size);
  static uint32_t Compute(const std::string& text) { return Compute(text.data(), text.size()); }
  // The table entry of byte i (for tests).
  static uint32_t TableEntry(uint8_t i);
};

}  // namespace teskengine
