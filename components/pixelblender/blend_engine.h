// PixelBlender's blend engine: its byte tables, its scratch surfaces and the drawing primitives
// every effect type is made of. A primitive works on w × h blocks given as views (a surface and
// the block's top-left corner); each row is walked with its own surface's pitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "components/common/blend_tables.h"
#include "components/pixelblender/pixelblender_interfaces.h"

namespace pixelblender {

// Work memory that never throws: null when it cannot be had (every entry value-initialised).
template <class T>
std::unique_ptr<T[]> AllocateWork(size_t count) noexcept {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// A block's top-left corner in a surface; rows and pixels are relative to it.
struct View {
  ISurface* surface = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t* Row(int32_t i) const { return surface->GetPixelAddress(x, y + i); }
  uint8_t* Pixel(int32_t j, int32_t i) const { return surface->GetPixelAddress(x + j, y + i); }
  uint8_t* AlphaRow(int32_t i) const { return surface->GetAlphaAddress(x, y + i); }
};

// A scratch surface: 16 or 24 bits, pitches rounded up to multiples of 8, each plane pitch ·
// height + 16 bytes with row 0 on an 8-byte boundary; not counted, Release ends it.
class CWorkSurface final : public ISurface {
 public:
  // Null for another depth, a size of 0 or less or too large to address, or a failed allocation.
  static CWorkSurface* Create(int32_t width, int32_t height, int32_t bitsPerPixel,
                              bool alphaPlane) noexcept;

  int32_t AddRef() override { return 1; }
  int32_t Release() override;
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return pixelRow0_ + ptrdiff_t(y) * pitch_ + ptrdiff_t(x) * (bitsPerPixel_ / 8);
  }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override {
    return alphaRow0_ + ptrdiff_t(y) * alphaPitch_ + x;
  }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return bitsPerPixel_; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return alphaPitch_; }
  bool HasPixelPlane() override { return true; }
  bool HasAlphaPlane() override { return alphaRow0_ != nullptr; }

 private:
  CWorkSurface() = default;
  ~CWorkSurface() = default;
  friend struct std::default_delete<CWorkSurface>;

  int32_t width_ = 0, height_ = 0, bitsPerPixel_ = 0, pitch_ = 0, alphaPitch_ = 0;
  std::unique_ptr<uint8_t[]> pixelBlock_, alphaBlock_;
  uint8_t* pixelRow0_ = nullptr;
  uint8_t* alphaRow0_ = nullptr;
};

struct WorkSurfaceReleaser {
  void operator()(CWorkSurface* s) const {
    if (s != nullptr) s->Release();
  }
};
using WorkSurfacePtr = std::unique_ptr<CWorkSurface, WorkSurfaceReleaser>;

// One 8-bit fraction position (24.8) from a float: the nearest integer times 256 plus the rest
// times 256 truncated toward zero.
int32_t Fixed8(float value);

class CBlendEngine {
 public:
  static constexpr int32_t kEdgeWeights = componentcommon::kEdgeWeightCount;

  CBlendEngine() noexcept;
  // Every table was built.
  bool Ready() const { return !mulTable_.empty() && !addTable_.empty(); }

  const uint8_t* Mul(int32_t a) const { return mulTable_[a]; }
  uint8_t Add(int32_t i) const { return addTable_[i]; }
  bool useMmx() const { return useMmx_; }
  void SetUseMmx(bool on) { useMmx_ = on; }

  // D = mul[rate][S2] + mul[255 − rate][S1]; the vector path when allowed and on, w > 3, h > 0.
  void CrossFade(const View& d, const View& s1, const View& s2, int32_t w, int32_t h, int32_t rate,
                 bool allowMmx) const;
  // Row i: k = (start ± i) mod 256; D = mul[k][S1] + mul[255 − k][S2].
  void RowGradient(const View& d, const View& s1, const View& s2, int32_t w, int32_t h,
                   int32_t start, bool down) const;
  void Brightness(const View& d, const View& s, int32_t w, int32_t h, int32_t k) const;
  void ColourMix(const View& d, const View& s, int32_t w, int32_t h, int32_t r, int32_t g,
                 int32_t b, int32_t k) const;
  void Mosaic(const View& d, const View& s1, const View& s2, int32_t w, int32_t h, int32_t block,
              int32_t rate) const;
  void ZoomGhost(const View& d, const View& s, int32_t w, int32_t h, float zoom) const;
  void RotoGhost(const View& d, const View& s, int32_t w, int32_t h, int32_t angle,
                 float scale) const;
  // A new masked wipe: the last threshold back to 0 (the weights filled on the first one).
  void BeginMaskWipe();
  void MaskWipe(const View& d, const View& s1, const View& s2, int32_t w, int32_t h,
                int32_t threshold);
  // D = mul[255 − rate][D] + mul[rate][tile], the tile tw × th at the view of S, phase (px, py).
  void TileBlend(const View& d, int32_t w, int32_t h, const View& tile, int32_t tw, int32_t th,
                 int32_t px, int32_t py, int32_t rate) const;
  void CopyBlock(const View& d, const View& s, int32_t w, int32_t h) const;
  void RotateOver(const View& d, const View& s, const View& background, int32_t w, int32_t h,
                  int32_t angle, float scale) const;
  void FillBlock(const View& d, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) const;
  // The float rectangle (fx, fy, fw, fh) of the source sampled into w × h at (x, y) of D.
  void StretchBlock(const View& d, int32_t x, int32_t y, int32_t w, int32_t h, const View& s,
                    int32_t sw, int32_t sh, float fx, float fy, float fw, float fh) const;

  const float* cosTable() const { return cos_; }
  const float* sinTable() const { return sin_; }

 private:
  // A source position of the turned and scaled picture, 16.16, for each destination pixel:
  // f(j, i, sx, sy) with sx, sy the source pixel (inside or not).
  template <class F>
  void ForTurned(int32_t w, int32_t h, int32_t angle, float scale, F f) const;

  componentcommon::CByteTable mulTable_;
  componentcommon::CAddTable addTable_;
  bool useMmx_ = true;
  int32_t edgeWeights_[kEdgeWeights] = {};
  bool edgeWeightsFilled_ = false;
  uint8_t lastThreshold_ = 0;
  float cos_[360] = {};
  float sin_[360] = {};
};

// Degrees into 0 to 359.
inline int32_t WrapDegrees(int64_t angle) {
  const int64_t r = angle % 360;
  return int32_t(r < 0 ? r + 360 : r);
}

}  // namespace pixelblender
