// The constants of the renderer's full-screen filter passes (blur, depth of field, ambient
// occlusion, bicubic scaling) and the specular lookup table that meshes with the specular option
// read on texture stage 7. Pure computations: the shader manager uploads the results unchanged
// as uniform buffers (std140, so float k sits at byte 4k).
#pragma once

#include <array>
#include <cstdint>

#include "foundation/ref.h"

class ICanvasMaker;
class IGraphEngine;
class ISurface;
class ITexture;

namespace graphengine {

// Filter vertex constants: (2 / width, -2 / height, -1, 1), the factors from pixel coordinates
// to clip space. A side of 0 gives a factor of 0 rather than an infinity.
using FilterVertexConstants = std::array<float, 4>;
// Filter pixel constants: 32 entries of four floats, zero before a filter writes its values.
using FilterPixelConstants = std::array<float, 128>;
inline constexpr int32_t kFilterPixelEntries = 32;

FilterVertexConstants MakeFilterVertexConstants(float width, float height);

// Blur taps along x (horizontal) or y, one entry per tap. With the `w` flag the taps sit between
// texel pairs and z holds the weight (2 for a pair, 1 for the centre). The `g` flag selects
// another shader only. False (constants left zero) for a tap count below 1 or above 32.
bool MakeBlurConstants(bool g, bool w, int32_t taps, bool horizontal, int32_t width, int32_t height,
                       FilterPixelConstants& out);

void MakeDepthOfFieldConstants(float f1, float f2, float f3, float f4, float width,
                               FilterPixelConstants& out);

// s[0] to s[7] are the scalars s4 to s11 of the ambient-occlusion pass: s6 strength, s7 turns
// of the sample spiral, s8/s9 inner and outer radius, s10/s11 depth range, s4/s5 passed through.
void MakeSsaoConstants(int32_t w1, int32_t h1, float fov_degrees, const std::array<float, 8>& s,
                       FilterPixelConstants& out);

void MakeBicubicConstants(float source_width, float source_height, FilterPixelConstants& out);

// The specular lookup table: texel (x, y) = powf(x / width, y / height * power) clamped to 0..1,
// times 255 truncated, in the three colour bytes; alpha 0. False when the surface has no pixels.
bool FillSpecularTable(ISurface* surface, float power);

// Built once, on the first mesh draw that asks for specular lighting; a failed creation is
// tried again on the next such draw.
class CSpecularTableTexture {
 public:
  static constexpr int32_t kSize = 256;
  static constexpr float kDefaultPower = 32.0f;

  CSpecularTableTexture() = default;
  CSpecularTableTexture(const CSpecularTableTexture&) = delete;
  CSpecularTableTexture& operator=(const CSpecularTableTexture&) = delete;
  ~CSpecularTableTexture();

  // Drops what is held, makes a 256 x 256 colour surface with the canvas maker, fills it and
  // makes a texture without mipmaps from it through the renderer.
  bool Create(IGraphEngine* renderer, ICanvasMaker* canvas_maker);
  ITexture* GetTexture() const { return texture_.get(); }
  // Lets go of the texture, then the surface.
  void Release() { Reset(); }
  float GetPower() const { return power_; }

 private:
  void Reset();

  common::Ref<ISurface> surface_;
  common::Ref<ITexture> texture_;
  float power_ = kDefaultPower;
};

}  // namespace graphengine
