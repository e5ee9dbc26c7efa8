// Filter pass constants against worked values, and the specular table's texels both as filled and
// as drawn from the texture the renderer makes of it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/canvas_maker.h"
#include "render/pass_constants.h"
#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

using graphengine::FilterPixelConstants;

struct Entry {
  float x, y, z, w;
};
Entry At(const FilterPixelConstants& c, int k) {
  return {c[size_t(4 * k)], c[size_t(4 * k + 1)], c[size_t(4 * k + 2)], c[size_t(4 * k + 3)]};
}

TEST(FilterConstants, VertexFactorsMapPixelsToClipSpace) {
  const auto c = graphengine::MakeFilterVertexConstants(100, 50);
  EXPECT_FLOAT_EQ(c[0], 0.02f);
  EXPECT_FLOAT_EQ(c[1], -0.04f);
  EXPECT_EQ(c[2], -1.0f);
  EXPECT_EQ(c[3], 1.0f);
  // A zero side gives a zero factor, never an infinity in the buffer.
  const auto zero = graphengine::MakeFilterVertexConstants(0, 0);
  EXPECT_EQ(zero[0], 0.0f);
  EXPECT_EQ(zero[1], 0.0f);
}

TEST(FilterConstants, BlurTapsWithAndWithoutPairWeights) {
  struct Case {
    bool w;
    bool horizontal;
    std::vector<Entry> entries;  // component along the blur, z weight
  };
  const Case cases[] = {
      {false,
       true,
       {{-0.02f, 0, 0, 0}, {-0.01f, 0, 0, 0}, {0, 0, 0, 0}, {0.01f, 0, 0, 0}, {0.02f, 0, 0, 0}}},
      // Vertical over height 50: the y component, steps of 0.02.
      {false,
       false,
       {{0, -0.04f, 0, 0}, {0, -0.02f, 0, 0}, {0, 0, 0, 0}, {0, 0.02f, 0, 0}, {0, 0.04f, 0, 0}}},
      {true,
       true,
       {{-0.035f, 0, 2, 0},
        {-0.015f, 0, 2, 0},
        {0, 0, 1, 0},
        {0.015f, 0, 2, 0},
        {0.035f, 0, 2, 0}}},
  };
  for (const Case& c : cases) {
    FilterPixelConstants out;
    out.fill(7.0f);  // stale values from an earlier pass must not survive
    ASSERT_TRUE(graphengine::MakeBlurConstants(false, c.w, 5, c.horizontal, 100, 50, out));
    for (int k = 0; k < 5; ++k) {
      const Entry e = At(out, k);
      SCOPED_TRACE(testing::Message()
                   << "w " << c.w << " horizontal " << c.horizontal << " tap " << k);
      EXPECT_NEAR(e.x, c.entries[size_t(k)].x, 1e-6);
      EXPECT_NEAR(e.y, c.entries[size_t(k)].y, 1e-6);
      EXPECT_EQ(e.z, c.entries[size_t(k)].z);
      EXPECT_EQ(e.w, 0.0f);
    }
    for (size_t f = 20; f < out.size(); ++f) ASSERT_EQ(out[f], 0.0f) << f;
  }
  // Even tap counts: 4 taps without w are -2, -1, 0, 1 steps.
  FilterPixelConstants even;
  ASSERT_TRUE(graphengine::MakeBlurConstants(false, false, 4, true, 10, 10, even));
  EXPECT_FLOAT_EQ(At(even, 0).x, -0.2f);
  EXPECT_FLOAT_EQ(At(even, 3).x, 0.1f);
  // Tap counts that do not fit the 32 entries are refused.
  FilterPixelConstants refused;
  EXPECT_FALSE(graphengine::MakeBlurConstants(false, false, 33, true, 10, 10, refused));
  EXPECT_FALSE(graphengine::MakeBlurConstants(false, true, 0, true, 10, 10, refused));
  EXPECT_TRUE(graphengine::MakeBlurConstants(false, true, 32, true, 10, 10, refused));
  EXPECT_EQ(At(refused, 16).z, 1.0f);
  EXPECT_EQ(At(refused, 31).z, 2.0f);
}

TEST(FilterConstants, DepthOfField) {
  FilterPixelConstants out;
  graphengine::MakeDepthOfFieldConstants(0.25f, 2.0f, 4.0f, 3.0f, 80.0f, out);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_FLOAT_EQ(out[2], 9.0f / 8.0f * 80.0f * 27.777777f);
  EXPECT_EQ(out[3], 0.0f);
  graphengine::MakeDepthOfFieldConstants(0.25f, 0.0f, 4.0f, 3.0f, 80.0f, out);
  EXPECT_EQ(out[2], 0.0f);
}

TEST(FilterConstants, AmbientOcclusion) {
  // fov 90: t = tan(45 degrees) = 1.
  const std::array<float, 8> s = {4, 5, 6, 0.5f, 1, 3, 10, 12};
  FilterPixelConstants out;
  out.fill(9.0f);
  graphengine::MakeSsaoConstants(200, 100, 90.0f, s, out);
  EXPECT_EQ(out[0], 6.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_EQ(out[2], 12.0f);
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[4], 4.0f);
  EXPECT_EQ(out[5], 5.0f);
  EXPECT_FLOAT_EQ(out[8], 1.0f);
  EXPECT_FLOAT_EQ(out[9], 0.5f);
  EXPECT_FLOAT_EQ(out[10], 1.0f);
  EXPECT_FLOAT_EQ(out[11], 2.0f);
  // Sample 0 at radius s8 straight up; sample 12: radius 1 + 12 * 2 / 24 = 2, angle half of
  // s7 = 0.5 turns, so a quarter turn: (2, 0).
  EXPECT_NEAR(At(out, 3).x, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(At(out, 3).y, 1.0f);
  EXPECT_FLOAT_EQ(At(out, 15).x, 2.0f);
  EXPECT_NEAR(At(out, 15).y, 0.0f, 1e-6);
  EXPECT_EQ(out[4 * 27], 0.0f);  // nothing past the 24 samples

  // Zero divisors give 0: equal depth bounds, fov 0 (t = 0), a zero width.
  const std::array<float, 8> flat = {0, 0, 0, 0, 0, 0, 5, 5};
  graphengine::MakeSsaoConstants(0, 100, 0.0f, flat, out);
  for (int f : {1, 9, 10, 11}) EXPECT_EQ(out[size_t(f)], 0.0f) << f;
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST(FilterConstants, BicubicGrid) {
  FilterPixelConstants out;
  graphengine::MakeBicubicConstants(4, 8, out);
  EXPECT_EQ(out[0], 4.0f);
  EXPECT_EQ(out[1], 8.0f);
  // Entry 2 is (k, j) = (-1, -1); entry 17 is (2, 2); entry 7 is (0, 0).
  EXPECT_FLOAT_EQ(At(out, 2).x, -0.25f);
  EXPECT_FLOAT_EQ(At(out, 2).y, -0.125f);
  EXPECT_FLOAT_EQ(At(out, 17).x, 0.5f);
  EXPECT_FLOAT_EQ(At(out, 17).y, 0.25f);
  EXPECT_EQ(At(out, 7).x, 0.0f);
  EXPECT_EQ(At(out, 7).y, 0.0f);
  EXPECT_FLOAT_EQ(At(out, 4).x, 0.25f);  // (1, -1)
  EXPECT_EQ(out[4 * 18], 0.0f);
}

TEST(SpecularTable, TexelsFollowThePowerCurve) {
  SurfacePtr table = MakeSurface(256, 256);  // padded pitch
  ASSERT_TRUE(graphengine::FillSpecularTable(table.get(), 32.0f));
  struct Case {
    int32_t x, y;
    uint8_t level;
  };
  for (const Case& c : {Case{255, 0, 255}, Case{0, 0, 255}, Case{192, 8, 191}, Case{0, 1, 0},
                        Case{128, 8, 127}, Case{255, 255, 225}}) {
    const uint32_t expected = uint32_t(c.level) * 0x01010100u;  // grey, alpha 0
    EXPECT_EQ(table->Get(c.x, c.y), expected) << c.x << ", " << c.y;
  }
  // The padding between rows is left alone.
  EXPECT_EQ(table->GetPixelAddress(255, 0)[4], 0xCD);
}

TEST_F(RenderTest, SpecularTableTextureDrawsTheTable) {
  Start(256, 256, 256, 256);
  graphengine::CSpecularTableTexture table;
  EXPECT_EQ(table.GetPower(), 32.0f);
  EXPECT_FALSE(table.Create(engine_, nullptr));
  EXPECT_EQ(table.GetTexture(), nullptr);
  canvasmaker::CCanvasMaker maker;
  ASSERT_TRUE(table.Create(engine_, &maker));
  ITexture* texture = table.GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 256);
  EXPECT_EQ(texture->GetHeight(), 256);

  SurfacePtr frame = MakeSurface(256, 256);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->SetBlendKind(kBlendOpaque));
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 256, 256, 1, 1)));
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // Drawn opaque: the colour bytes are the table's.
  EXPECT_EQ(frame->Get(192, 8) >> 8, 0xBFBFBFu);
  EXPECT_EQ(frame->Get(255, 0) >> 8, 0xFFFFFFu);
  EXPECT_EQ(frame->Get(0, 1) >> 8, 0u);
}

}  // namespace
}  // namespace rendertest
