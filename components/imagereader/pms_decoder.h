// The PMS picture core of ImageReader, free of surfaces: the header and the two run-length
// streams (16-bit 5-6-5 pixels widened to blue, green, red bytes; 8-bit values), written row by
// row into planes the caller provides.
//
// Every header field and command is bounded: the sides must lie in 1 to 16384 with at most 2^28
// pixels (the engine's picture limits, checked in 64 bits), a stream must start inside the file, a
// command may neither run past the end of its row nor read past the end of the data, and a copy
// from a row above needs that row. Any of these fails the decode; nothing outside the data or the
// planes is touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagereaderdll {

// The engine's picture limits, for every format this component reads.
constexpr int32_t kPictureMaxSide = 16384;
constexpr int64_t kPictureMaxPixels = int64_t(1) << 28;

// True when both sides lie in 1 to kPictureMaxSide and their product is at most kPictureMaxPixels.
bool PictureSizeAllowed(int64_t width, int64_t height);

constexpr size_t kPmsHeaderSize = 40;

struct PmsHeader {
  int32_t bitsPerPixel = 0;   // 8 or 16
  uint8_t field8 = 0;         // kept, not used
  uint16_t field10 = 0;       // kept, not used
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t pixelOffset = 0;   // from the start of the file
  uint32_t alphaOffset = 0;   // 16-bit pictures: the alpha stream, 0 for none

  bool HasAlpha() const { return bitsPerPixel == 16 && alphaOffset != 0; }
};

// Reads the 40-byte header. False for a shorter file, a depth other than 8 or 16, a size outside
// the picture limits, or a stream offset (pixel, or alpha when there is one) outside the file.
bool ReadPmsHeader(const uint8_t* data, size_t size, PmsHeader* header);

// A plane the decoders write: row 0 at `row0`, row y at row0 + y * pitch; `pitch` is at least
// width * the bytes a value takes.
struct PlaneRows {
  uint8_t* row0 = nullptr;
  size_t pitch = 0;
};

// The 16-bit stream from `offset` of the file into 3-byte blue-green-red pixels.
bool DecodePms16Stream(const uint8_t* data, size_t size, size_t offset, int32_t width,
                       int32_t height, PlaneRows plane);

// The 8-bit stream from `offset` into one byte a value (the values of an 8-bit picture, or the
// alpha of a 16-bit one).
bool DecodePms8Stream(const uint8_t* data, size_t size, size_t offset, int32_t width,
                      int32_t height, PlaneRows plane);

}  // namespace imagereaderdll
