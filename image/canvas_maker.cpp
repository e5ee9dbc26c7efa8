// The memory surface and the canvas maker.
#include "image/canvas_maker.h"

#include <exception>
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

bool CSurface::Allocate(int32_t width, int32_t height, bool hasPixel, bool hasAlpha) {
  if (width < 1 || height < 1) return false;
  const int64_t pitch = (int64_t(width) * kBytesPerPixel + 15) & ~int64_t(15);
  if (pitch > INT32_MAX) return false;
  // Room for moving the base up to the next multiple of 16 on top of the spare bytes, so the
  // full spare run still follows the last row.
  const uint64_t bytes = uint64_t(pitch) * uint64_t(height) + kSpareBytes + (kBaseAlignment - 1);
  try {
    storage_.assign(bytes, 0);
  } catch (const std::exception&) {
    storage_.clear();
    return false;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(storage_.data());
  base_ = storage_.data() + ((kBaseAlignment - start % kBaseAlignment) % kBaseAlignment);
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
  return Allocate(width, height, true, true);
}

bool CSurface::CreatePixel(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (bitsPerPixel != kBitsPerPixel) return false;
  return Allocate(width, height, true, false);
}

bool CSurface::CreateAlpha(int32_t width, int32_t height) {
  return Allocate(width, height, false, true);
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
