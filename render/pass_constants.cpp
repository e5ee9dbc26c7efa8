// Filter pass constants and the specular lookup table (see pass_constants.h).
#include "render/pass_constants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/graph_engine.h"

namespace graphengine {
namespace {

// 1 / x, or 0 where the pass's formula would divide by zero.
float PassReciprocal(float x) {
  return x == 0.0f ? 0.0f : 1.0f / x;
}
float PassQuotient(float a, float b) {
  return b == 0.0f ? 0.0f : a / b;
}

}  // namespace

FilterVertexConstants MakeFilterVertexConstants(float width, float height) {
  // A pixel position times the first two factors plus the last two gives clip space. At width
  // 1280, x = 640 becomes 640 * 0.0015625 - 1 = 0; the height factor is negative because pixel
  // rows run downwards.
  return {2.0f * PassReciprocal(width), -2.0f * PassReciprocal(height), -1.0f, 1.0f};
}

bool MakeBlurConstants(bool /*g*/, bool w, int32_t taps, bool horizontal, int32_t width,
                       int32_t height, FilterPixelConstants& out) {
  // Cleared before the tap count is checked, so a refused call still leaves zeros.
  out.fill(0.0f);
  if (taps < 1 || taps > kFilterPixelEntries) return false;
  const float step = PassReciprocal(float(horizontal ? width : height));
  const int component = horizontal ? 0 : 1;
  if (!w) {
    // Whole-texel offsets: 5 taps give -2 to 2 texels, while 4 taps give -2 to 1, one more on the
    // negative side. No weight is written here.
    for (int32_t i = 0; i < taps; ++i) out[size_t(4 * i + component)] = float(i - taps / 2) * step;
    return true;
  }
  // Taps between texel pairs (weight 2) on both sides of the centre texel (weight 1).
  const int32_t half = taps / 2;
  // The integer division matters. For 5 taps p starts at -4 + 0.5 = -3.5, so the left taps sit at
  // -3.5 and -1.5, each halfway between two texels.
  float p = float(-((2 * taps - 1) / 2)) + 0.5f;
  int32_t i = 0;
  for (; i < half; ++i, p += 2.0f) {
    out[size_t(4 * i + component)] = step * p;
    out[size_t(4 * i + 2)] = 2.0f;
  }
  // The centre tap's offset stays at the 0 of the fill. With a single tap both loops are skipped
  // and this is the only value written.
  out[size_t(4 * i + 2)] = 1.0f;
  // For 5 taps p has reached 0.5 and moves to 1.5. The right taps at 1.5 and 3.5 mirror the left
  // ones, and the weights add up to 9.
  p = p - 0.5f + 1.5f;
  for (++i; i < taps; ++i, p += 2.0f) {
    out[size_t(4 * i + component)] = step * p;
    out[size_t(4 * i + 2)] = 2.0f;
  }
  return true;
}

void MakeDepthOfFieldConstants(float f1, float f2, float f3, float f4, float width,
                               FilterPixelConstants& out) {
  out.fill(0.0f);
  out[0] = f1;
  out[1] = f2;
  // Stays 0 when f2 or f3 is 0.
  out[2] = PassQuotient(f4 * f4, f2 * f3) * width * 27.777777f;
}

void MakeSsaoConstants(int32_t w1, int32_t h1, float fov_degrees, const std::array<float, 8>& s,
                       FilterPixelConstants& out) {
  // s[k] is the pass's scalar s(4 + k).
  const float s4 = s[0], s5 = s[1], s6 = s[2], s7 = s[3], s8 = s[4], s9 = s[5], s10 = s[6],
              s11 = s[7];
  out.fill(0.0f);
  // Tangent of half the field of view, converted from degrees: 90 degrees gives 1.
  const float t = std::tan(fov_degrees * 0.5f * std::numbers::pi_v<float> * (1.0f / 180.0f));
  out[0] = s6;
  // Equal depth ends give 0 here.
  out[1] = PassReciprocal(s11 - s10);
  out[2] = s11;
  out[4] = s4;
  out[5] = s5;
  out[8] = t;
  out[9] = PassQuotient(t * float(h1), float(w1));
  out[10] = PassReciprocal(t);
  out[11] = PassQuotient(float(w1), t * float(h1));
  constexpr int32_t kSamples = 24;
  for (int32_t i = 0; i < kSamples; ++i) {
    // The radius grows from s8 towards s9 but stops one step short, as i ends at 23. With s8 = 1,
    // s9 = 3 and s7 = 2, sample 12 has radius 2 after one full turn, which is the offset (0, 2).
    const float r = float(i) * (s9 - s8) * (1.0f / kSamples) + s8;
    const float theta = float(i) * (1.0f / kSamples) * s7 * 2.0f * std::numbers::pi_v<float>;
    out[size_t(4 * (3 + i))] = std::sin(theta) * r;
    out[size_t(4 * (3 + i) + 1)] = std::cos(theta) * r;
  }
}

void MakeBicubicConstants(float source_width, float source_height, FilterPixelConstants& out) {
  out.fill(0.0f);
  out[0] = source_width;
  out[1] = source_height;
  for (int32_t j = -1; j <= 2; ++j) {
    for (int32_t k = -1; k <= 2; ++k) {
      // The 4 x 4 neighbourhood fills entries 2 to 17, with x running fastest; the centre texel, j
      // = k = 0, is entry 7.
      const size_t entry = size_t(2 + 4 * (j + 1) + (k + 1));
      out[4 * entry] = PassQuotient(float(k), source_width);
      out[4 * entry + 1] = PassQuotient(float(j), source_height);
    }
  }
}

bool FillSpecularTable(ISurface* surface, float power) {
  uint8_t* row = surface->GetPixelAddress(0, 0);
  if (row == nullptr) return false;
  const int32_t width = surface->GetWidth();
  const int32_t height = surface->GetHeight();
  const int64_t pitch = surface->GetPitch();
  const float x_scale = 1.0f / float(width);
  const float y_scale = 1.0f / float(height);
  // Rows advance by the surface's pitch, which need not equal width * 4.
  for (int32_t y = 0; y < height; ++y, row += pitch) {
    const float exponent = float(y) * y_scale * power;
    for (int32_t x = 0; x < width; ++x) {
      // Row 0 has exponent 0, so it is 255 throughout, even at x = 0, where pow(0, 0) is 1. For a
      // 256 x 256 table of power 32, row 8 has exponent 1 and its column 128 holds 0.5 * 255,
      // truncated to 127.
      const float v = std::clamp(std::pow(float(x) * x_scale, exponent), 0.0f, 1.0f);
      const auto level = uint8_t(int32_t(v * 255.0f));
      uint8_t* texel = row + int64_t(x) * 4;
      texel[0] = texel[1] = texel[2] = level;
      texel[3] = 0;
    }
  }
  return true;
}

CSpecularTableTexture::~CSpecularTableTexture() {
  Reset();
}

void CSpecularTableTexture::Reset() {
  // The texture was made from the surface, so it is let go first.
  texture_.reset();
  surface_.reset();
}

bool CSpecularTableTexture::Create(IGraphEngine* renderer, ICanvasMaker* canvas_maker) {
  // The old table is dropped before the arguments are checked, so a call with a null argument also
  // leaves GetTexture null.
  Reset();
  if (renderer == nullptr || canvas_maker == nullptr) return false;
  // AdoptRef takes over the reference the maker hands out instead of adding another.
  surface_ = common::AdoptRef(canvas_maker->CreatePixelSurface(kSize, kSize, 32));
  bool made = surface_ != nullptr && FillSpecularTable(surface_.get(), power_);
  if (made) texture_ = common::AdoptRef(renderer->CreateTexture());
  made = made && texture_ != nullptr && texture_->Create(surface_.get(), false);
  // A failure leaves nothing behind, so that the next specular draw tries again.
  if (!made) Reset();
  return made;
}

}  // namespace graphengine
