// Writes a surface as an uncompressed 24-bit BMP file (the screenshot format).
//
// Layout, little-endian:
//    0  2  "BM"
//    2  4  file size = 54 + row size * height
//    6  4  two reserved u16, 0
//   10  4  offset of the pixels, 54
//   14  4  info header size, 40
//   18  4  width
//   22  4  height (positive: rows bottom-up)
//   26  2  planes, 1
//   28  2  bits per pixel, 24
//   30  4  compression, 0
//   34  4  image size = row size * height
//   38 16  resolution and colour counts, 0
//   54 ..  rows, bottom row first; B, G, R per pixel, zero-padded to the row size
// Row size = (width * 3 + 3) rounded down to a multiple of 4.
#pragma once

#include <cstdint>
#include <string>

class ISurface;

namespace tarn {

constexpr uint32_t BitmapRowSize(int32_t width) {
  return (uint32_t(width) * 3 + 3) & ~uint32_t(3);
}

// 32-bit surfaces are read in their R, G, B, x order; 24-bit rows are taken as stored. The file
// goes through a temporary file and a rename, so a failed write leaves an older file intact.
// False for a missing surface, another depth, an empty picture or a failed write.
bool WriteBitmapFile(const std::string& path, ISurface* surface);

}  // namespace tarn
