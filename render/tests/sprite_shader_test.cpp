// The sprite shaders drawn and read back: each option bit and blend mode against the formulas
// computed here, and the shader numbers and blend kinds the options select.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/slk_writer.h"
#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

// A sprite vertex: clip-space x, y, z; u, v; the position's w and an unused float.
struct SpriteVertex {
  float x, y, z, u, v, w, unused;
};
// The vertices are uploaded as raw bytes, so the seven floats must match the element kinds below
// in order and size: three for the position, two for u and v, two for the w and the unused float.
// Padding or an extra field would shift every vertex after the first.
static_assert(sizeof(SpriteVertex) == 28);
constexpr uint32_t kSpriteKinds[3] = {kElementPosition3, kElementTexCoord0, kElementTexCoord1};

// The whole target as a strip; positions are multiplied by w so that the projective shaders
// divide back to the same place.
std::vector<SpriteVertex> FullTargetQuad(float w) {
  // Strip order: top left, top right, bottom left, bottom right, with v growing downwards. The
  // depth is scaled by w as well, so it divides back to 0.5 for either w.
  return {{-w, w, 0.5f * w, 0, 0, w, 0},
          {w, w, 0.5f * w, 1, 0, w, 0},
          {-w, -w, 0.5f * w, 0, 1, w, 0},
          {w, -w, 0.5f * w, 1, 1, w, 0}};
}

struct Rgba {
  double r, g, b, a;
};
// Surface pixels keep red in the highest byte: 0x4080C0FF gives r = 64/255 and a = 1.
Rgba FromBytes(uint32_t rgba) {
  return {double(rgba >> 24) / 255, double((rgba >> 16) & 255) / 255,
          double((rgba >> 8) & 255) / 255, double(rgba & 255) / 255};
}
// The colour arguments keep alpha in the highest byte instead, so 0x80FFFFFF is white with a =
// 128/255. Mixing up the two readers would swap channels without any error.
Rgba FromArgb(uint32_t argb) {
  return {double((argb >> 16) & 255) / 255, double((argb >> 8) & 255) / 255,
          double(argb & 255) / 255, double(argb >> 24) / 255};
}
double Clamp(double v) {
  return std::min(1.0, std::max(0.0, v));
}

struct SpriteCase {
  const char* name;
  uint32_t texel;  // R, G, B, A bytes of the whole texture
  // 0 to 3; it becomes the low two bits of the shader number.
  int32_t mode;
  bool textureAlpha;
  // mulColor and addColor are alpha-first. A white opaque mulColor, a zero addColor and a zero yuv
  // are neutral and set no bit in the shader number.
  uint32_t mulColor, addColor, yuv;
  bool clipper;
  // A sum of bits: the mode in 1 and 2, then 4 multiply alpha, 8 texture alpha, 16 add colour, 32
  // multiply colour, 64 clipper, 128 YUV. The YUV case with both colours is 128 + 32 + 16 = 176.
  uint32_t shader;  // the pixel shader number the options give
  // Follows from mode and alpha. In the cases below, mode 0 gives 0, or 1 once an alpha option or
  // the clipper is on; mode 1 gives 2, or 3 with alpha; mode 2 gives 5 and mode 3 gives 4.
  int32_t blendKind;
};

// Must stay the same colour as the alpha-first value DrawSprite clears to, since Expected blends
// against this one.
constexpr uint32_t kBackground = 0x4080C0FF;  // R, G, B, A
constexpr int32_t kSize = 8;
// The clipper rectangle and its texture (alpha per texel, 4 x 4 over the rectangle).
constexpr float kClip[4] = {2, 1, 6, 5};
// Sixteen different values from 40 to 220, so a swapped axis or a shift by one texel shows up as a
// wrong alpha.
uint8_t ClipperAlpha(int32_t i, int32_t j) {
  return uint8_t(40 + 50 * i + 10 * j);
}

// What the shader and then the blend state make of one pixel (bytes R, G, B, A), or the
// background where the clipper discards.
uint32_t Expected(const SpriteCase& c, int32_t x, int32_t y) {
  const Rgba t = FromBytes(c.texel);
  const Rgba mul = FromArgb(c.mulColor);
  const Rgba add = FromArgb(c.addColor);
  // Conversion, multiply and add run in this order with no clamp in between. In the YUV case with
  // colours, red converts to about 1.058, then 1.058 * 128/255 + 16/255 gives 151; clamping after
  // the conversion would give 144.
  double r = t.r, g = t.g, b = t.b;
  const uint32_t n = c.shader;
  if (n & 128) {
    const double yy = t.r, cb = t.g, cr = t.b;
    r = 1.16364 * yy - 0.00275 * cb + 1.59907 * cr - 0.87971;
    g = 1.16364 * yy - 0.39128 * cb - 0.81847 * cr + 0.53433;
    b = 1.16364 * yy + 2.02626 * cb + 0.00177 * cr - 1.09726;
  }
  if (n & 32) r *= mul.r, g *= mul.g, b *= mul.b;
  if (n & 16) r += add.r, g += add.g, b += add.b;
  double k = 1.0;
  if (n & 64) {
    // Half open on the right and bottom: x 2 to 5 and y 1 to 4 are inside, one pixel for each
    // clipper texel. Outside, the cleared pixel stays whole, its alpha included.
    if (x < kClip[0] || y < kClip[1] || x >= kClip[2] || y >= kClip[3]) return kBackground;
    k = ClipperAlpha(x - int32_t(kClip[0]), y - int32_t(kClip[1])) / 255.0;
  }
  double a;
  if (n & 12) {
    // An option that is off counts as 1, so without the texture alpha option the texel's own alpha
    // has no effect here.
    a = ((n & 8) ? t.a : 1.0) * ((n & 4) ? mul.a : 1.0) * ((n & 64) ? k : 1.0);
    // Multiply blending ignores source alpha, so the colour fades towards white, which leaves the
    // target unchanged. For the multiply case, red 96/255 at alpha 64/255 becomes 0.8435, and
    // times the background's 64/255 that is 54.
    if ((n & 3) == 2) r = 1 + (r - 1) * a, g = 1 + (g - 1) * a, b = 1 + (b - 1) * a;
    // Screen blending fades towards black for the same reason: s = 0 leaves d.
    if ((n & 3) == 3) r *= a, g *= a, b *= a;
  } else {
    a = (n & 64) ? k : t.a;
  }
  // Clamped before blending too, so a colour above 1 cannot add more than full intensity to the
  // sum.
  const double src[4] = {Clamp(r), Clamp(g), Clamp(b), Clamp(a)};
  const Rgba bg = FromBytes(kBackground);
  const double dst[3] = {bg.r, bg.g, bg.b};
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const double s = src[i], d = dst[i], sa = src[3];
    double v = 0;
    switch (c.blendKind) {
      case 0:
        v = s;
        break;
      case 1:
        v = s * sa + d * (1 - sa);
        break;
      case 2:
        v = s + d;
        break;
      case 3:
        v = s * sa + d;
        break;
      case 4:
        v = s * (1 - d) + d;
        break;
      case 5:
        v = d * s;
        break;
    }
    out = out << 8 | uint32_t(std::lround(Clamp(v) * 255));
  }
  // Alpha bypasses the blend: the target receives the source alpha as it is, even for the additive
  // kinds.
  return out << 8 | uint32_t(std::lround(src[3] * 255));
}

class SpriteShaderTest : public RenderTest {
 protected:
  // One frame: background, then the sprite over the whole target; the frame read back.
  bool DrawSprite(const SpriteCase& c, float w, TestSurface* frame) {
    SurfacePtr texture_surface = MakeSurface(4, 4);
    texture_surface->Fill(c.texel);
    SurfacePtr clipper_surface = MakeSurface(4, 4);
    // Only the low byte is set, so the clipper's colour channels are zero and a shader reading one
    // of them instead of alpha would fail the comparison.
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t i = 0; i < 4; ++i) clipper_surface->Set(i, j, 0x00000000u | ClipperAlpha(i, j));
    ITexture* texture = engine_->CreateTexture();
    ITexture* clipper = engine_->CreateTexture();
    IVertexBuffer* buffer = engine_->CreateVertexBuffer();
    const std::vector<SpriteVertex> quad = FullTargetQuad(w);
    engine_->ResetRenderState();
    // The chain stops at the first failing call, but control still reaches the releases below.
    bool ok = engine_->BeginBackBuffer() && engine_->ClearColor(0xFF4080C0) &&
              texture->Create(texture_surface.get(), false) &&
              clipper->Create(clipper_surface.get(), false) &&
              buffer->CreateWithData(4, kSpriteKinds, 3, quad.data()) &&
              texture->Bind(0, kFilterPoint, 0, true) && clipper->Bind(1, kFilterPoint, 0, true) &&
              engine_->SetSpriteShader(0, true, c.mode, c.textureAlpha, c.mulColor, c.addColor,
                                       c.yuv, c.clipper, kClip[0], kClip[1], kClip[2], kClip[3], 4,
                                       4, kSize, kSize);
    if (ok) {
      // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
      // compile in a bool function, and it would skip the releases.
      EXPECT_EQ(engine_->GetCurrentPixelShader(),
                engine_->GetSpriteShader().FindPixelShader(c.shader));
      EXPECT_EQ(engine_->GetBlendKind(), c.blendKind);
      ok = buffer->Bind() && buffer->DrawTriangleStrip() && engine_->UnbindResources() &&
           engine_->CopyBackBufferToSurface(frame);
    }
    buffer->Release();
    clipper->Release();
    texture->Release();
    engine_->CollectGarbage();
    return ok;
  }
};

TEST_F(SpriteShaderTest, EachOptionDrawsWhatTheFormulasSay) {
  Start(kSize, kSize, kSize, kSize);
  const SpriteCase cases[] = {
      {"opaque normal", 0xC8643280, 0, false, 0xFFFFFFFF, 0, 0, false, 0, 0},
      {"texture alpha", 0xC8643280, 0, true, 0xFFFFFFFF, 0, 0, false, 8, 1},
      {"multiply alpha 128", 0xC86432FF, 0, false, 0x80FFFFFF, 0, 0, false, 4, 1},
      {"multiply colour", 0xC86432FF, 0, false, 0xFF804020, 0, 0, false, 32, 0},
      {"add colour", 0xC86432FF, 0, false, 0xFFFFFFFF, 0x00203040, 0, false, 16, 0},
      {"additive opaque", 0x60402010, 1, false, 0xFFFFFFFF, 0, 0, false, 1, 2},
      {"additive with alpha", 0x60402090, 1, true, 0xFFFFFFFF, 0, 0, false, 9, 3},
      {"multiply blend", 0x60A0E040, 2, true, 0xFFFFFFFF, 0, 0, false, 10, 5},
      {"screen blend", 0x60A0E0B0, 3, true, 0xFFFFFFFF, 0, 0, false, 11, 4},
      {"screen blend, multiply alpha", 0x60A0E0FF, 3, false, 0xA0FFFFFF, 0, 0, false, 7, 4},
      {"clipper", 0xC86432FF, 0, false, 0xFFFFFFFF, 0, 0, true, 64, 1},
      {"clipper, texture and multiply alpha", 0xC86432C0, 0, true, 0xC0FFFFFF, 0, 0, true, 76, 1},
      {"clipper, multiply blend", 0x2040A0C0, 2, true, 0xFFFFFFFF, 0, 0, true, 74, 5},
      {"YUV", 0x9664C8FF, 0, false, 0xFFFFFFFF, 0, 1, false, 128, 0},
      {"YUV, colours", 0x9664C8FF, 0, false, 0xFF808080, 0x00101010, 1, false, 176, 0},
      {"everything", 0x9664C8A0, 1, true, 0x90C0E0FF, 0x00100804, 1, true, 253, 3},
  };
  for (const SpriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graphengined3d11::CSpriteShader::PixelShaderNumber(c.mode, c.textureAlpha, c.mulColor,
                                                                 c.addColor, c.yuv, c.clipper),
              c.shader);
    // Projective (w = 2) and plain vertices land on the same pixels.
    for (float w : {1.0f, 2.0f}) {
      SurfacePtr frame = MakeSurface(kSize, kSize);
      ASSERT_TRUE(DrawSprite(c, w, frame.get()));
      for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
          const uint32_t want = Expected(c, x, y), got = frame->Get(x, y);
          // Channels are compared one by one, as a difference of whole words would carry between
          // bytes. One step of tolerance covers rounding on the GPU.
          for (int shift = 0; shift < 32; shift += 8) {
            const int diff = int((want >> shift) & 255) - int((got >> shift) & 255);
            ASSERT_LE(std::abs(diff), 1) << "at " << x << "," << y << " w " << w << std::hex
                                         << " want " << want << " got " << got;
          }
        }
      }
    }
  }
}

TEST_F(SpriteShaderTest, BlendModeOutsideTheFourFails) {
  Start(kSize, kSize, kSize, kSize);
  for (int32_t mode : {4, -1}) {
    EXPECT_FALSE(engine_->SetSpriteShader(0, true, mode, false, 0xFFFFFFFF, 0, 0, false, 0, 0, 0, 0,
                                          0, 0, kSize, kSize));
  }
  // The same arguments with the highest valid mode succeed, so the refusals above come from the
  // mode alone.
  EXPECT_TRUE(engine_->SetSpriteShader(0, true, 3, false, 0xFFFFFFFF, 0, 0, false, 0, 0, 0, 0, 0, 0,
                                       kSize, kSize));
}

TEST_F(SpriteShaderTest, EveryShaderOfBothFamiliesCompilesAndLinks) {
  Start(kSize, kSize, kSize, kSize);
  for (uint32_t n = 0; n < 256; ++n) {
    SCOPED_TRACE(n);
    // Works back from the number to options that should produce it: n = 36 gives 0x80808080, half
    // alpha for bit 4 and grey for bit 32.
    const uint32_t mul = ((n & 4) ? 0x80000000u : 0xFF000000u) | ((n & 32) ? 0x808080u : 0xFFFFFFu);
    const uint32_t add = (n & 16) ? 0x00102030u : 0;
    ASSERT_EQ(graphengined3d11::CSpriteShader::PixelShaderNumber(int32_t(n & 3), (n & 8) != 0, mul,
                                                                 add, n >> 7, (n & 64) != 0),
              n);
    // The vertex shaders take turns: 256 to 259 by the low bits of the number.
    ASSERT_TRUE(engine_->SetSpriteShader(0, (n & 1) != 0, int32_t(n & 3), (n & 8) != 0, mul, add,
                                         n >> 7, (n & 64) != 0, 0, 0, 8, 8, 8, 8, kSize, kSize));
    ASSERT_TRUE(engine_->ApplyShaderProgram());
  }
  for (uint32_t n = 256; n < 260; ++n) {
    EXPECT_NE(engine_->GetSpriteShader().FindVertexShader(n), nullptr) << n;
  }
  // Here the four flags are bits 16, 8, 4 and 2, and a colour with alpha below 255 is bit 1.
  for (uint32_t n = 0; n < 32; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(engine_->SetTransformedSpriteShader((n & 16) != 0, (n & 8) != 0, (n & 4) != 0,
                                                    (n & 2) != 0, true,
                                                    (n & 1) ? 0x80FFFFFFu : 0xFFFFFFFFu));
    ASSERT_EQ(engine_->GetCurrentPixelShader(),
              engine_->GetTransformedSpriteShader().FindPixelShader(n));
    ASSERT_TRUE(engine_->ApplyShaderProgram());
  }
  // One entry per number requested above; the vertex shaders are not part of this count.
  EXPECT_EQ(engine_->GetSpriteShader().GetCachedPixelShaderCount(), 256u);
  EXPECT_EQ(engine_->GetTransformedSpriteShader().GetCachedPixelShaderCount(), 32u);
}

TEST_F(SpriteShaderTest, TransformedQuadMapsPixelZeroToTheTopLeftCorner) {
  Start(kSize, kSize, kSize, kSize);
  SurfacePtr white = MakeSurface(1, 1);
  white->Fill(0xFFFFFFFF);
  ITexture* texture = engine_->GetSurfaceTexture(white.get(), false);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->ClearColor(0xFF000000));
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 1, 1, 1, 1), kFilterPoint, true));
  // 18 is 16 + 2, the first and fourth flags of the transformed family.
  EXPECT_EQ(engine_->GetCurrentPixelShader(),
            engine_->GetTransformedSpriteShader().FindPixelShader(18));
  // The plain probe: texture, no vertex colour or alpha, white.
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(true, false, false, false, true, 0xFFFFFFFF));
  EXPECT_EQ(engine_->GetCurrentPixelShader(),
            engine_->GetTransformedSpriteShader().FindPixelShader(16));
  EXPECT_EQ(engine_->GetBlendKind(), kBlendOpaque);
  std::vector<uint8_t> to_screen;
  ASSERT_TRUE(engine_->GetTransformedSpriteShader().GetVertexConstants().ReadBack(to_screen));
  float f[4];
  // The first four floats are read as scale x, scale y, offset x, offset y. At pixel 0 the offsets
  // alone decide the result, and an infinite or NaN scale would still fail, because 0 times it is
  // NaN.
  std::memcpy(f, to_screen.data(), 16);
  // Pixel (0, 0) lands on clip (-1, 1).
  EXPECT_EQ(0 * f[0] + f[2], -1.0f);
  EXPECT_EQ(0 * f[1] + f[3], 1.0f);
  engine_->UnbindResources();
  SurfacePtr frame = MakeSurface(kSize, kSize);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  EXPECT_EQ(frame->Get(0, 0), 0xFFFFFFFFu);
  // The right and lower neighbours must keep the clear colour, opaque black with alpha in the low
  // byte. That catches a quad that is too large or shifted.
  EXPECT_EQ(frame->Get(1, 0), 0x000000FFu);
  EXPECT_EQ(frame->Get(0, 1), 0x000000FFu);
  texture->Release();
}

TEST_F(SpriteShaderTest, ArchivesThatAreNotOursGiveNoShader) {
  Start(kSize, kSize, kSize, kSize);
  graphengined3d11::CSpriteShader family;
  // size() is 3, so the terminator that std::string keeps is not passed on.
  const std::string bad = "SLK";  // no NUL, no version
  EXPECT_FALSE(
      family.InitFromArchive(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), engine_));
  // Entry 0 a compiled Direct3D blob, entry 8 of the wrong stage, 256 missing, 259 good.
  const std::string pixel_text = graphengine::MakeShaderEntryText(
      "pixel", 8, "out vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n");
  const std::string vertex_text = graphengine::MakeShaderEntryText(
      "vertex", 259,
      "layout(location = 0) in vec3 Position;\nvoid main() { gl_Position = vec4(Position, 1.0); "
      "}\n");
  std::vector<graphengine::ShaderArchiveEntry> entries = {
      {0, std::vector<uint8_t>{'D', 'X', 'B', 'C', 1, 2, 3, 4}},
      {8, std::vector<uint8_t>(vertex_text.begin(), vertex_text.end())},
      {259, std::vector<uint8_t>(vertex_text.begin(), vertex_text.end())},
      {9, std::vector<uint8_t>(pixel_text.begin(), pixel_text.end())}};
  std::vector<uint8_t> archive;
  ASSERT_TRUE(graphengine::WriteShaderArchive(entries, true, archive));
  // Loading succeeds despite the bad entries; each one is refused only when a shader is asked for.
  ASSERT_TRUE(family.InitFromArchive(archive.data(), archive.size(), engine_));
  // Mode 0 without options asks for entry 0; texture alpha on the next line makes it entry 8.
  EXPECT_FALSE(family.SetPixelShader(0, false, 0xFFFFFFFF, 0, 0, false, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(family.SetPixelShader(0, true, 0xFFFFFFFF, 0, 0, false, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(family.SetVertexShader(false, false, kSize, kSize));
  EXPECT_TRUE(family.SetVertexShader(true, true, kSize, kSize));
  // 1 + 8 selects entry 9, the valid pixel shader.
  EXPECT_TRUE(family.SetPixelShader(1, true, 0xFFFFFFFF, 0, 0, false, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(family.GetCachedPixelShaderCount(), 1u);  // failures are not cached
  family.Release();
  // The same request succeeded before Release, so the family no longer serves its entries
  // afterwards.
  EXPECT_FALSE(family.SetVertexShader(true, true, kSize, kSize));
  engine_->CollectGarbage();
}

}  // namespace
}  // namespace rendertest
