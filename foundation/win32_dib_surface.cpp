// The DIB-shaped memory surface.
#include "foundation/win32_dib_surface.h"

#include <exception>

namespace win32only {

CDIBSurface::~CDIBSurface() {
  Destroy();
}

bool CDIBSurface::Create(int32_t width, int32_t height, int32_t bitsPerPixel, void* owner,
                         int32_t rowAlignment) {
  // Runs before the checks, so a refused or failed call leaves the surface empty instead of
  // keeping the earlier picture.
  Destroy();
  if (width < 1 || height < 1) return false;
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    return false;
  }
  if (rowAlignment < 1 || (rowAlignment & (rowAlignment - 1)) != 0) return false;
  const int32_t bytes = bitsPerPixel / 8;
  // Rounds the row up to a multiple of rowAlignment: 5 pixels at 24 bits take 15 bytes, and (15 +
  // 3) & ~3 gives 16. The mask works only for a power of two, and 64-bit arithmetic keeps a huge
  // width from overflowing before the range check.
  const int64_t rowPitch = (int64_t(width) * bytes + rowAlignment - 1) & ~int64_t(rowAlignment - 1);
  if (rowPitch > INT32_MAX) return false;
  try {
    bitmap.assign(size_t(rowPitch) * size_t(height), 0);
  } catch (const std::exception&) {
    bitmap.clear();
    return false;
  }
  bits = bitmap.data();
  this->width = width;
  this->height = height;
  this->bitsPerPixel = bitsPerPixel;
  bytesPerPixel = bytes;
  pitch = int32_t(rowPitch);
  this->owner = owner;
  created = true;
  return true;
}

void CDIBSurface::Destroy() {
  if (!bitmap.empty()) {
    bitmap.clear();
    bitmap.shrink_to_fit();
    bits = nullptr;
    width = 0;
    height = 0;
    bitsPerPixel = 0;
    pitch = 0;
  }
  created = false;
  owner = nullptr;
}

uint8_t* CDIBSurface::GetPixelAddress(int32_t x, int32_t y) {
  if (bitmap.empty()) return nullptr;
  // x and y are not compared with the size, so callers must stay inside the picture. Widening y
  // first computes the row offset at pointer width.
  return bits + x * bytesPerPixel + static_cast<intptr_t>(y) * pitch;
}

}  // namespace win32only
