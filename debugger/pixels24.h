// Two pixel routines of the debugger's window frames over a 24-bit picture: three bytes a pixel,
// rows `pitch` bytes apart. The engine's own surfaces are 32-bit; these take a plain view.
//
// Both keep to the view: the parts of a rectangle or block outside it are left out, so a call
// with coordinates or sizes beyond the picture never writes or reads past its rows.
#pragma once

#include <cstdint>

namespace xvanalysis {

struct PixelView24 {
  uint8_t* pixels = nullptr;  // pixel (0, 0)
  int32_t pitch = 0;          // bytes from one row to the next, at least width * 3
  int32_t width = 0;
  int32_t height = 0;

  uint8_t* At(int32_t x, int32_t y) const { return pixels + int64_t(y) * pitch + int64_t(x) * 3; }
};

// For `height` rows from (x, y), `width` pixels of the three bytes in that memory order; nothing
// when the width or the height is below 1.
void FillRect24(const PixelView24& surface, int32_t x, int32_t y, int32_t width, int32_t height,
                uint8_t byte0, uint8_t byte1, uint8_t byte2);

// `height` rows of `width` pixels from the source's pixel (0, 0) to the destination's pixel
// (2, 1), each picture advancing by its own pitch.
void CopyBlock24(const PixelView24& destination, const PixelView24& source, int32_t width,
                 int32_t height);

}  // namespace xvanalysis
