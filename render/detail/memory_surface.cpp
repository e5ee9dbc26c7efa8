// The renderer's own memory surface and the two pixel loops its mip levels need.
#include "render/detail/memory_surface.h"

namespace graphengined3d11 {

bool CSurface::Make(int32_t width, int32_t height, bool pixel, bool alpha) {
  if (width < 1 || height < 1) return false;
  width_ = width;
  height_ = height;
  // The mask clears the low four bits after adding 15, so each row starts a multiple of 16 bytes
  // after the one before: width 5 needs 20 bytes and gets 32, width 4 stays at 16.
  pitch_ = (width * 4 + 15) & ~15;
  hasPixel_ = pixel;
  hasAlpha_ = alpha;
  memory_.assign(size_t(pitch_) * size_t(height) + 40, 0);
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory_.data());
  // Moves the start up to the next multiple of 8, by 7 bytes at most, which the 40 spare bytes
  // cover: an address ending in 3 moves by 5, an aligned one by 0.
  data_ = memory_.data() + ((8 - (start & 7)) & 7);
  return true;
}

bool CSurface::CreateLike(ISurface* source) {
  const bool pixel = source->HasPixel();
  const bool alpha = source->HasAlpha();
  if (!pixel && !alpha) return false;
  return Make(source->GetWidth(), source->GetHeight(), pixel, alpha);
}

bool ReduceHalf(ISurface* destination, ISurface* source) {
  const int32_t w = destination->GetWidth();
  const int32_t h = destination->GetHeight();
  if (source->GetWidth() != w * 2 || source->GetHeight() != h * 2) return false;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* top = source->GetPixelAddress(0, 2 * y);
    const uint8_t* bottom = source->GetPixelAddress(0, 2 * y + 1);
    uint8_t* out = destination->GetPixelAddress(0, y);
    for (int32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Four bytes add up to 1020 at most; 1, 2, 2 and 2 give 7, stored as 1.
        const unsigned sum =
            top[8 * x + c] + top[8 * x + 4 + c] + bottom[8 * x + c] + bottom[8 * x + 4 + c];
        out[4 * x + c] = uint8_t(sum >> 2);
      }
    }
  }
  return true;
}

}  // namespace graphengined3d11
