// PNG files written by libpng itself, for reader tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct PngDesc {
  int32_t width = 0;
  int32_t height = 0;
  int colourType = 2;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int depth = 8;
  bool interlaced = false;
  // The rows as the file's samples: channels in the file's order (R, G, B, A), 16-bit samples
  // high byte first, no filter byte. Palette pictures get a palette of `paletteSize` entries.
  std::vector<uint8_t> rows;
  int paletteSize = 256;
};

// The whole file; empty when libpng refused the description.
std::vector<uint8_t> PngFile(const PngDesc& desc);

}  // namespace testsupport
