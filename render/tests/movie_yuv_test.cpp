// A movie frame as the player converts it, drawn through the sprite shader's YUV variant and read
// back: the colours must be the YUV formulas applied to the clamped samples, so the converted
// layout (byte 0 luma, bytes 1 and 2 the half-size chroma in the top-left quarter) and what the
// shader samples agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "media/movie/frame_buffer.h"
#include "media/movie/vidra_player.h"
#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

// Sprite vertex: clip-space x, y, z; u, v; the position's w and an unused float.
struct MovieQuadVertex {
  float x, y, z, u, v, w, unused;
};
constexpr uint32_t kMovieQuadKinds[3] = {kElementPosition3, kElementTexCoord0, kElementTexCoord1};

int MovieClampSample(int v, int lo, int hi) {
  return std::min(hi, std::max(lo, v));
}

// The colour the shader makes of one pixel (bytes R, G, B), from the decoded samples.
void MovieExpectedRgb(const vidra::CFrameBuffer& frame, int x, int y, int out[3]) {
  const double yy = MovieClampSample(frame.y_plane[size_t(y) * frame.width + x], 16, 235) / 255.0;
  const size_t c = size_t(y / 2) * (frame.width / 2) + size_t(x / 2);
  const double cb = MovieClampSample(frame.cb_plane[c], 16, 240) / 255.0;
  const double cr = MovieClampSample(frame.cr_plane[c], 16, 240) / 255.0;
  const double rgb[3] = {1.16364 * yy - 0.00275 * cb + 1.59907 * cr - 0.87971,
                         1.16364 * yy - 0.39128 * cb - 0.81847 * cr + 0.53433,
                         1.16364 * yy + 2.02626 * cb + 0.00177 * cr - 1.09726};
  for (int i = 0; i < 3; ++i) out[i] = int(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255));
}

class MovieYuvTest : public RenderTest {};

// A 24 x 20 movie (aligned 32 x 32) converted into a 24 x 20 surface with a padded pitch, drawn
// pixel for pixel with point sampling. Samples run past both clamping ranges, and every chroma
// sample differs from its neighbours, so a swapped channel, a chroma read from the wrong quarter
// or at full resolution, or a missing clamp shows.
TEST_F(MovieYuvTest, ConvertedFrameDrawsAsTheYuvFormulasSay) {
  constexpr int kW = 24, kH = 20;
  vidra::CFrameBuffer frame;
  frame.Resize(32, 32);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      frame.y_plane[size_t(y) * frame.width + x] = int16_t(-20 + 9 * x + 5 * y);
    }
  }
  for (int j = 0; j < frame.height / 2; ++j) {
    for (int i = 0; i < frame.width / 2; ++i) {
      const size_t c = size_t(j) * (frame.width / 2) + i;
      frame.cb_plane[c] = int16_t(-10 + 23 * i + 7 * j);
      frame.cr_plane[c] = int16_t(270 - 19 * j - 6 * i);
    }
  }

  Start(kW, kH, kW, kH);
  SurfacePtr movie = MakeSurface(kW, kH);
  vidra::ConvertFrame(frame, movie->GetPixelAddress(0, 0), movie->GetPitch(), movie->GetWidth(),
                      movie->GetHeight());
  ITexture* texture = engine_->CreateTexture();
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  const std::vector<MovieQuadVertex> quad = {{-1, 1, 0.5f, 0, 0, 1, 0},
                                             {1, 1, 0.5f, 1, 0, 1, 0},
                                             {-1, -1, 0.5f, 0, 1, 1, 0},
                                             {1, -1, 0.5f, 1, 1, 1, 0}};
  SurfacePtr shown = MakeSurface(kW, kH);
  engine_->ResetRenderState();
  bool drawn = engine_->BeginBackBuffer() && engine_->ClearColor(0xFF000000) &&
               texture->Create(movie.get(), false) &&
               buffer->CreateWithData(4, kMovieQuadKinds, 3, quad.data()) &&
               texture->Bind(0, kFilterPoint, 0, true) &&
               engine_->SetSpriteShader(0, true, 0, false, 0xFFFFFFFF, 0, 1, false, 0, 0, 0, 0, 0,
                                        0, kW, kH);
  if (drawn) {
    EXPECT_EQ(engine_->GetCurrentPixelShader(), engine_->GetSpriteShader().FindPixelShader(128));
    drawn = buffer->Bind() && buffer->DrawTriangleStrip() && engine_->UnbindResources() &&
            engine_->CopyBackBufferToSurface(shown.get());
  }
  buffer->Release();
  texture->Release();
  engine_->CollectGarbage();
  ASSERT_TRUE(drawn);

  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int want[3];
      MovieExpectedRgb(frame, x, y, want);
      const uint32_t got = shown->Get(x, y);
      const int have[3] = {int(got >> 24), int((got >> 16) & 255), int((got >> 8) & 255)};
      for (int i = 0; i < 3; ++i) {
        const int diff = std::abs(want[i] - have[i]);
        ASSERT_LE(diff, 2) << "pixel " << x << "," << y << " channel " << i << " want " << want[i]
                           << " got " << have[i];
      }
    }
  }
}

}  // namespace
}  // namespace rendertest
