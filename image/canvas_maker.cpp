// The memory surface and the canvas maker.
#include "image/canvas_maker.h"

#include <cstring>
#include <new>

namespace canvasmaker {

namespace {

constexpr int32_t kBitsPerPixel = 32;
constexpr int32_t kBytesPerPixel = 4;
// Spare bytes after the last row, for 16-byte group access at the end of a row.
constexpr size_t kSpareBytes = 40;
// Rows start on 16-byte boundaries: the base is aligned to 16 (which is also a multiple of 8)
// and every pitch is a multiple of 16.
constexpr uintptr_t kBaseAlignment = 16;

ICanvasMaker* g_canvasMaker = nullptr;
thread::CCriticalSection& GlobalLock() {
  static thread::CCriticalSection lock;
  return lock;
}

template <class T>
ISurface* MakeSurface(T&& create) {
  auto* surface = new (std::nothrow) CSurface;
  if (surface == nullptr) return nullptr;
  if (!create(*surface)) {
    // Never handed out, so it goes without the count.
    delete surface;
    return nullptr;
  }
  return surface;
}

}  // namespace

// ---- CSurface -------------------------------------------------------------------------------

bool CSurface::Allocate(int32_t width, int32_t height, bool hasPixel, bool hasAlpha, bool clear) {
  if (width < 1 || height < 1) return false;
  const int64_t pitch = (int64_t(width) * kBytesPerPixel + 15) & ~int64_t(15);
  if (pitch > INT32_MAX) return false;
  // Room for moving the base up to the next multiple of 16 on top of the spare bytes, so the
  // full spare run still follows the last row.
  const uint64_t bytes = uint64_t(pitch) * uint64_t(height) + kSpareBytes + (kBaseAlignment - 1);
  if (bytes > SIZE_MAX) return false;
  storage_.reset(clear ? new (std::nothrow) uint8_t[size_t(bytes)]()
                       : new (std::nothrow) uint8_t[size_t(bytes)]);
  if (storage_ == nullptr) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(storage_.get());
  base_ = storage_.get() + ((kBaseAlignment - start % kBaseAlignment) % kBaseAlignment);
  if (!clear) {
    // The caller fills the pixels; what lies past them (the rest of each row, the spare run
    // after the last row) is read by the 16-byte group loops and stays 0 as on a cleared surface.
    const size_t rowPixels = size_t(width) * kBytesPerPixel;
    const size_t rowRest = size_t(pitch) - rowPixels;
    if (rowRest != 0) {
      for (int32_t y = 0; y < height; ++y) {
        std::memset(base_ + size_t(y) * size_t(pitch) + rowPixels, 0, rowRest);
      }
    }
    uint8_t* const end = storage_.get() + size_t(bytes);
    uint8_t* const afterRows = base_ + size_t(pitch) * size_t(height);
    std::memset(afterRows, 0, size_t(end - afterRows));
    std::memset(storage_.get(), 0, size_t(base_ - storage_.get()));
  }
  pitch_ = int32_t(pitch);
  width_ = width;
  height_ = height;
  bitsPerPixel_ = kBitsPerPixel;
  bytesPerPixel_ = kBytesPerPixel;
  hasPixel_ = hasPixel;
  hasAlpha_ = hasAlpha;
  return true;
}

bool CSurface::Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (bitsPerPixel != kBitsPerPixel) return false;
  return Allocate(width, height, true, true, true);
}

bool CSurface::CreatePixel(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (bitsPerPixel != kBitsPerPixel) return false;
  return Allocate(width, height, true, false, true);
}

bool CSurface::CreateAlpha(int32_t width, int32_t height) {
  return Allocate(width, height, false, true, true);
}

bool CSurface::CreateToFill(ICanvasMaker::SurfaceContent content, int32_t width, int32_t height) {
  using Content = ICanvasMaker::SurfaceContent;
  return Allocate(width, height, content != Content::kAlpha, content != Content::kPixel, false);
}

// ---- CCanvasMaker ---------------------------------------------------------------------------

ISurface* CCanvasMaker::CreateSurface(int32_t width, int32_t height, int32_t bitsPerPixel) {
  return MakeSurface([&](CSurface& s) { return s.Create(width, height, bitsPerPixel); });
}

ISurface* CCanvasMaker::CreatePixelSurface(int32_t width, int32_t height, int32_t bitsPerPixel) {
  return MakeSurface([&](CSurface& s) { return s.CreatePixel(width, height, bitsPerPixel); });
}

ISurface* CCanvasMaker::CreateAlphaSurface(int32_t width, int32_t height) {
  return MakeSurface([&](CSurface& s) { return s.CreateAlpha(width, height); });
}

ISurface* CCanvasMaker::CreateSurfaceToFill(SurfaceContent content, int32_t width, int32_t height) {
  return MakeSurface([&](CSurface& s) { return s.CreateToFill(content, width, height); });
}

// ---- the global canvas maker ----------------------------------------------------------------

bool CreateCanvasMaker() {
  thread::CCriticalLock lock(GlobalLock());
  if (g_canvasMaker != nullptr) {
    g_canvasMaker->Release();
    g_canvasMaker = nullptr;
  }
  g_canvasMaker = new (std::nothrow) CCanvasMaker;
  return true;
}

ICanvasMaker* GetCanvasMaker() {
  thread::CCriticalLock lock(GlobalLock());
  if (g_canvasMaker == nullptr) return nullptr;
  g_canvasMaker->AddRef();
  return g_canvasMaker;
}

void DestroyCanvasMaker() {
  thread::CCriticalLock lock(GlobalLock());
  if (g_canvasMaker == nullptr) return;
  g_canvasMaker->Release();
  g_canvasMaker = nullptr;
}

}  // namespace canvasmaker
