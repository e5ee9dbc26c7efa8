// The JPEG core of ImageReader over libjpeg-turbo, free of surfaces: the file's size is read,
// the caller makes the rows, and the picture is decoded straight into them in blue-green-red
// order, top row first.
//
// What is refused (null, no message), as the JPEG library the format was made with refuses it:
//   - data libjpeg cannot read a header from (no SOI, cut before the frame header, a damaged
//     marker, a file of tables only);
//   - colour spaces with no three-channel blue-green-red form (CMYK, YCCK, any other count of
//     components than 1 or 3);
//   - damaged or cut picture data: libjpeg-turbo would warn and fill in the rest, which would be
//     reported as a good picture, so every warning fails the decode;
//   - sides outside 1 to 16384 or more than 2^28 pixels, before the rows are made;
//   - a caller that cannot make the rows.
// libjpeg's errors leave through setjmp/longjmp inside this file's C frames only; no exception is
// involved and nothing with a destructor lives in the frame that is jumped to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagereaderdll {

// Makes the rows of a width x height picture of 3-byte pixels: row 0's address and the distance
// between rows (at least width * 3); null when it cannot.
struct JpegRowMaker {
  void* context;
  uint8_t* (*make)(void* context, int32_t width, int32_t height, size_t* pitch);
};

bool DecodeJpeg(const uint8_t* data, size_t size, JpegRowMaker maker);

}  // namespace imagereaderdll
