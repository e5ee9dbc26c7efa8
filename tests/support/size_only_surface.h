// A surface with a size and colour and alpha flags but no pixels, for code that reads only those
// (the atlas packer). It can count its own destruction, for references such code is the last to
// hold.
#pragma once

#include <cstdint>

#include "foundation/ref.h"
#include "foundation/surface.h"

namespace testsupport {

class SizeOnlySurface final : public common::RefCounted<ISurface> {
 public:
  SizeOnlySurface(int32_t width, int32_t height, bool colour = true, bool alpha = false,
                  int* destroyed = nullptr)
      : width_(width), height_(height), colour_(colour), alpha_(alpha), destroyed_(destroyed) {}
  uint8_t* GetPixelAddress(int32_t, int32_t) override { return nullptr; }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return 32; }
  int32_t GetPitch() override { return width_ * 4; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return colour_; }
  bool HasAlpha() override { return alpha_; }

 private:
  ~SizeOnlySurface() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }
  int32_t width_, height_;
  bool colour_, alpha_;
  int* destroyed_;
};

}  // namespace testsupport
