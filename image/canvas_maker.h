// The 32-bit memory surface every picture of the engine lives in, and the canvas maker that
// makes them. One global canvas maker is made at start-up and handed out to the components.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/thread.h"

namespace canvasmaker {

// Pixels are R, G, B, A bytes; rows start on 16-byte boundaries and 40 spare bytes follow the
// last row, so the pixel operations may touch whole 16-byte groups at a row's end.
class CSurface : public common::RefCounted<ISurface> {
 public:
  CSurface() = default;
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;
  ~CSurface() override = default;

  // One per create operation of the canvas maker. False (and the surface stays empty) when the
  // depth is not 32, a side is below 1 or the memory cannot be had.
  bool Create(int32_t width, int32_t height, int32_t bitsPerPixel);
  bool CreatePixel(int32_t width, int32_t height, int32_t bitsPerPixel);
  bool CreateAlpha(int32_t width, int32_t height);
  // A surface of the given content whose pixels are left unset for a caller that writes them
  // all; the bytes past each row's pixels and after the last row are still 0.
  bool CreateToFill(ICanvasMaker::SurfaceContent content, int32_t width, int32_t height);

  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return base_ + x * bytesPerPixel_ + static_cast<intptr_t>(y) * pitch_;
  }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return nullptr; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return bitsPerPixel_; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return hasPixel_; }
  bool HasAlpha() override { return hasAlpha_; }

 private:
  bool Allocate(int32_t width, int32_t height, bool hasPixel, bool hasAlpha, bool clear);

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 0;
  int32_t bytesPerPixel_ = 0;
  int32_t pitch_ = 0;
  bool hasPixel_ = false;
  bool hasAlpha_ = false;
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* base_ = nullptr;
};

// Makes surfaces; keeps no list of them, so a surface may outlive its maker.
class CCanvasMaker : public common::RefCounted<ICanvasMaker> {
 public:
  CCanvasMaker() = default;
  CCanvasMaker(const CCanvasMaker&) = delete;
  CCanvasMaker& operator=(const CCanvasMaker&) = delete;
  ~CCanvasMaker() override = default;

  ISurface* CreateSurface(int32_t width, int32_t height, int32_t bitsPerPixel) override;
  ISurface* CreatePixelSurface(int32_t width, int32_t height, int32_t bitsPerPixel) override;
  ISurface* CreateAlphaSurface(int32_t width, int32_t height) override;
  ISurface* CreateSurfaceToFill(SurfaceContent content, int32_t width, int32_t height) override;
};

// Replaces the global canvas maker with a new one. True even when no maker could be made (the
// global pointer then stays null).
bool CreateCanvasMaker();
// The global canvas maker with a reference added for the caller; null when there is none.
ICanvasMaker* GetCanvasMaker();
// Releases the global canvas maker at shutdown and leaves the pointer null.
void DestroyCanvasMaker();

}  // namespace canvasmaker
