// The bit reader over one picture payload: bits most significant first within each byte, 32-bit
// peeks for the code tables (bytes past the payload read as zero), and the aligned little-endian
// word that opens every picture. The position is 64-bit and never leaves the payload's bytes when
// reading; a position past the end only ever peeks zeros.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidra {

class CBitReader {
 public:
  CBitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The 32 bits that start at the current position.
  uint32_t Peek32() const {
    const uint64_t byte = position_ >> 3;
    uint64_t word;
    if (byte + 8 <= size_) {
      const uint8_t* p = data_ + byte;
      word = uint64_t(p[0]) << 56 | uint64_t(p[1]) << 48 | uint64_t(p[2]) << 40 |
             uint64_t(p[3]) << 32 | uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 |
             uint64_t(p[6]) << 8 | uint64_t(p[7]);
    } else {
      word = 0;
      for (uint64_t i = 0; i < 8; ++i) {
        word <<= 8;
        if (byte + i < size_) word |= data_[byte + i];
      }
    }
    return uint32_t(word << (position_ & 7) >> 32);
  }
  void Skip(uint32_t bits) { position_ += bits; }
  // n from 1 to 24.
  uint32_t ReadBits(uint32_t n) {
    const uint32_t value = Peek32() >> (32 - n);
    position_ += n;
    return value;
  }
  uint32_t ReadBit() { return ReadBits(1); }

  // Moves to the next byte boundary, then takes up to 4 bytes little-endian (the missing high
  // bytes are zero when fewer remain) and moves past them.
  uint32_t ReadAlignedU32() {
    position_ = (position_ + 7) & ~uint64_t(7);
    uint64_t byte = position_ >> 3;
    uint32_t value = 0;
    for (int i = 0; i < 4 && byte < size_; ++i, ++byte) value |= uint32_t(data_[byte]) << (8 * i);
    position_ = byte << 3;
    return value;
  }

  uint64_t GetBitPosition() const { return position_; }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t position_ = 0;
};

}  // namespace vidra
