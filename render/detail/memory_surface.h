// A plain 32-bit surface in memory (R, G, B, A bytes, rows top-down), used by the renderer for the
// mip levels it computes and for read-backs.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/surface.h"

namespace graphengined3d11 {

class CSurface final : public common::RefCounted<ISurface> {
 public:
  // Each false when a side is below 1. Pitch = width * 4 rounded up to 16; memory zero-filled.
  bool CreatePixelAlpha(int32_t width, int32_t height) { return Make(width, height, true, true); }
  bool CreatePixel(int32_t width, int32_t height) { return Make(width, height, true, false); }
  bool CreateAlpha(int32_t width, int32_t height) { return Make(width, height, false, true); }
  // The size and the flags of the source; false when it has neither flag.
  bool CreateLike(ISurface* source);

  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return data_ + size_t(x) * 4 + size_t(y) * size_t(pitch_);
  }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return 32; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return hasPixel_; }
  bool HasAlpha() override { return hasAlpha_; }

 private:
  bool Make(int32_t width, int32_t height, bool pixel, bool alpha);

  int32_t width_ = 0, height_ = 0, pitch_ = 0;
  bool hasPixel_ = false, hasAlpha_ = false;
  std::vector<uint8_t> memory_;
  uint8_t* data_ = nullptr;
};

// Each destination pixel gets, byte by byte, the truncated mean of its 2 x 2 source block. False
// unless the source is exactly twice the destination on both sides.
bool ReduceHalf(ISurface* destination, ISurface* source);

}  // namespace graphengined3d11
