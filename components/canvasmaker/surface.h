// A CanvasMaker surface: pixel and alpha planes with their row tables, built once at creation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "components/canvasmaker/canvasmaker_interfaces.h"

namespace canvasmakerdll {

class CSurface final : public ISurface {
 public:
  // Null for a bit depth other than 8, 16 or 24 (when there is a pixel plane), a width or height
  // of 0 or less, a plane too large to address, or a failed allocation.
  static CSurface* Create(int32_t width, int32_t height, int32_t bitsPerPixel, bool pixelPlane,
                          bool alphaPlane, bool countsReferences) noexcept;

  int32_t AddRef() override;
  int32_t Release() override;
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override;
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override;
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return bitsPerPixel_; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return alphaPitch_; }
  bool HasPixelPlane() override { return hasPixelPlane_; }
  bool HasAlphaPlane() override { return hasAlphaPlane_; }

 private:
  // One plane: a block of pitch * height + 24 bytes whose row 0 starts at the first multiple of 8
  // in it, and the table of its rows.
  struct Plane {
    std::unique_ptr<uint8_t[]> block;
    size_t blockSize = 0;
    std::unique_ptr<uint8_t*[]> rows;
    int32_t rowCount = 0;
    bool Allocate(int32_t pitch, int32_t height) noexcept;
  };

  // Only Release (and a failed Create) ends a surface.
  friend struct std::default_delete<CSurface>;
  CSurface() = default;
  ~CSurface() = default;

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 0;
  int32_t bytesPerPixel_ = 0;
  int32_t pitch_ = 0;
  int32_t alphaPitch_ = 0;
  bool hasPixelPlane_ = false;
  bool hasAlphaPlane_ = false;
  Plane pixels_;
  Plane alpha_;
  bool countsReferences_ = false;
  int32_t refCount_ = 1;
};

}  // namespace canvasmakerdll
