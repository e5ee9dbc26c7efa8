// Small pictures for the CG manager and DCF tests, laid down as TGA files (the simplest format
// the reader decodes), and the engine of components those tests start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/picture_bytes.h"

namespace imagetest {

// The R, G, B, A bytes a test picture holds at (x, y).
inline std::vector<uint8_t> CgTestPixel(int32_t x, int32_t y, uint8_t salt) {
  return {uint8_t(x * 7 + salt), uint8_t(y * 13 + salt), uint8_t(salt), uint8_t(x + y + salt)};
}

// A 32-bit (or 24-bit, alpha 255) uncompressed TGA of CgTestPixel values.
inline std::vector<uint8_t> CgTestTga(int32_t width, int32_t height, uint8_t salt,
                                      uint8_t depth = 32) {
  testsupport::TgaDesc d;
  d.width = width;
  d.height = height;
  d.depth = depth;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t y = height - 1 - row;  // stored bottom up
    for (int32_t x = 0; x < width; ++x) {
      const std::vector<uint8_t> p = CgTestPixel(x, y, salt);
      d.data.insert(d.data.end(), {p[2], p[1], p[0]});
      if (depth == 32) d.data.push_back(p[3]);
    }
  }
  return testsupport::TgaFile(d);
}

// A one-colour 24-bit TGA in runs of 128, small however large the picture.
inline std::vector<uint8_t> CgSolidTga(int32_t width, int32_t height, uint8_t r, uint8_t g,
                                       uint8_t b) {
  testsupport::TgaDesc d;
  d.type = 10;
  d.width = width;
  d.height = height;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t left = width; left > 0; left -= 128) {
      const int32_t n = left < 128 ? left : 128;
      d.data.insert(d.data.end(), {uint8_t(0x80 | (n - 1)), b, g, r});
    }
  }
  return testsupport::TgaFile(d);
}

inline std::string CgAsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace imagetest
