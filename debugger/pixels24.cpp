// The 24-bit fill and copy, clipped to their views.
#include "debugger/pixels24.h"

#include <algorithm>
#include <cstring>

namespace xvanalysis {

namespace {

// Besides null and empty views, this refuses a pitch shorter than a row of pixels, negative ones
// included. The product is made in 64 bits so that a huge width cannot wrap.
bool Usable(const PixelView24& view) {
  return view.pixels != nullptr && view.width > 0 && view.height > 0 &&
         int64_t(view.pitch) >= int64_t(view.width) * 3;
}

}  // namespace

void FillRect24(const PixelView24& surface, int32_t x, int32_t y, int32_t width, int32_t height,
                uint8_t byte0, uint8_t byte1, uint8_t byte2) {
  if (width < 1 || height < 1 || !Usable(surface)) return;
  // Clips to half-open ranges, in 64 bits because x + width can pass INT32_MAX. With x = -2 and
  // width = 5 the columns 0 to 2 are filled; a rectangle wholly outside leaves an empty range and
  // writes nothing.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + width, surface.width);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + height, surface.height);
  for (int64_t row = top; row < bottom; ++row) {
    uint8_t* p = surface.At(int32_t(left), int32_t(row));
    for (int64_t column = left; column < right; ++column) {
      *p++ = byte0;
      *p++ = byte1;
      *p++ = byte2;
    }
  }
}

void CopyBlock24(const PixelView24& destination, const PixelView24& source, int32_t width,
                 int32_t height) {
  constexpr int32_t kLeft = 2, kTop = 1;
  if (width < 1 || height < 1 || !Usable(destination) || !Usable(source)) return;
  // The destination loses the offset from its room: a picture 10 pixels wide takes at most 8
  // columns.
  const int32_t columns = std::min({width, source.width, destination.width - kLeft});
  const int32_t rows = std::min({height, source.height, destination.height - kTop});
  if (columns < 1 || rows < 1) return;
  for (int32_t row = 0; row < rows; ++row) {
    // Copies only the pixel bytes, so any padding at the end of a destination row keeps its
    // content.
    std::memmove(destination.At(kLeft, kTop + row), source.At(0, row), size_t(columns) * 3);
  }
}

}  // namespace xvanalysis
