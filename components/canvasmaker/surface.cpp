// CanvasMaker surfaces: pitch rules, row tables and the two lifetimes (counted or one owner).
#include "components/canvasmaker/surface.h"

#include <cassert>
#include <new>

namespace canvasmakerdll {
namespace {

constexpr int64_t RoundUp(int64_t value, int64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// The room a plane block has beyond its rows (row 0 moves up to 7 bytes to its 8-byte boundary).
constexpr size_t kBlockSlack = 24;

}  // namespace

bool CSurface::Plane::Allocate(int32_t pitch, int32_t height) noexcept {
  blockSize = size_t(pitch) * size_t(height) + kBlockSlack;
  block.reset(new (std::nothrow) uint8_t[blockSize]);
  if (!block) return false;
  rows.reset(new (std::nothrow) uint8_t*[size_t(height)]);
  if (!rows) return false;
  rowCount = height;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block.get());
  uint8_t* row0 = block.get() + (RoundUp(int64_t(start), 8) - int64_t(start));
  for (int32_t y = 0; y < height; ++y) rows[y] = row0 + size_t(y) * size_t(pitch);
  return true;
}

CSurface* CSurface::Create(int32_t width, int32_t height, int32_t bitsPerPixel, bool pixelPlane,
                           bool alphaPlane, bool countsReferences) noexcept {
  if (width <= 0 || height <= 0) return nullptr;
  if (pixelPlane && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24) return nullptr;
  const int32_t bytesPerPixel = pixelPlane ? bitsPerPixel / 8 : 0;
  const int64_t pitch = pixelPlane ? RoundUp(int64_t(width) * bytesPerPixel, 16) : 0;
  // An alpha-only surface rounds its rows to 8 bytes, one with both planes to 16.
  const int64_t alphaPitch = !alphaPlane ? 0 : RoundUp(width, pixelPlane ? 16 : 8);
  // A pitch is an int32 field and every address is row + x: a wider row cannot be addressed.
  if (pitch > INT32_MAX || alphaPitch > INT32_MAX) return nullptr;

  std::unique_ptr<CSurface> surface(new (std::nothrow) CSurface);
  if (!surface) return nullptr;
  if (pixelPlane && !surface->pixels_.Allocate(int32_t(pitch), height)) return nullptr;
  if (alphaPlane && !surface->alpha_.Allocate(int32_t(alphaPitch), height)) return nullptr;
  surface->width_ = width;
  surface->height_ = height;
  surface->bitsPerPixel_ = pixelPlane ? bitsPerPixel : 0;
  surface->bytesPerPixel_ = bytesPerPixel;
  surface->pitch_ = int32_t(pitch);
  surface->alphaPitch_ = int32_t(alphaPitch);
  surface->hasPixelPlane_ = pixelPlane;
  surface->hasAlphaPlane_ = alphaPlane;
  surface->countsReferences_ = countsReferences;
  surface->refCount_ = 1;
  return surface.release();
}

int32_t CSurface::AddRef() {
  if (countsReferences_) ++refCount_;
  return refCount_;
}

int32_t CSurface::Release() {
  if (refCount_ <= 0) return 0;
  if (countsReferences_ && --refCount_ > 0) return refCount_;
  // The last reference (or the one owner's): the surface ends itself, as its users expect of it.
  delete this;
  return 0;
}

uint8_t* CSurface::GetPixelAddress(int32_t x, int32_t y) {
  assert(hasPixelPlane_ && x >= 0 && x <= width_ && y >= 0 && y < height_);
  return pixels_.rows[y] + ptrdiff_t(x) * bytesPerPixel_;
}

uint8_t* CSurface::GetAlphaAddress(int32_t x, int32_t y) {
  assert(hasAlphaPlane_ && x >= 0 && x <= width_ && y >= 0 && y < height_);
  return alpha_.rows[y] + x;
}

}  // namespace canvasmakerdll
