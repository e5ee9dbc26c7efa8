// The name CRC of game textures (crc.h).
#include "engine3d/core/resources/crc.h"

#include <array>

namespace teskengine {
namespace {

// An entry is the byte's value after eight low-bit-first steps, which lets Compute take one lookup
// per byte. Entry 128 shifts down to 1 in seven steps, and the eighth makes it 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t CCRC::Compute(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  // With size 0 the loop is skipped and the two inversions cancel, giving 0.
  return crc ^ 0xFFFFFFFFu;
}

uint32_t CCRC::TableEntry(uint8_t i) {
  return kTable[i];
}

}  // namespace teskengine
