// The engine's row-vector matrices reach the renderer's records through CopyMatrixToRecord: a
// hand-placed quad drawn with the 3D shader lands where the hand-worked matrices put it (read back
// from the frame, headless on Mesa).
#include <gtest/gtest.h>

#include "engine3d/core/camera.h"
#include "engine3d/core/math3d.h"
#include "render/render_param.h"
#include "render/scene_shader_param.h"
#include "render/tests/render_fixture.h"
#include "render/transitions/scene_effects.h"

namespace {

constexpr uint32_t kSceneKinds[10] = {kElementPosition3,  kElementNormal,    kElementTangent,
                                      kElementColor0,     kElementColor1,    kElementTexCoord0,
                                      kElementTexCoord1,  kElementTexCoord2, kElementBlendIndices0,
                                      kElementBlendWeight};

class RecordMatrixDraw : public rendertest::RenderTest {};

// A camera at (0, 0, -10) looking along +Z and a 90-degree square projection: the view-space
// depth of the plane z = 0 is 10 and its half width there 10. The quad spans 0..10 in x and y of
// its own space and the world matrix moves it by (-10, 0, 0): it covers x -10..0, y 0..10, the
// upper-left quarter of the screen.
TEST_F(RecordMatrixDraw, AHandPlacedQuadLandsWhereTheMatricesPutIt) {
  constexpr int32_t kSize = 64;
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;

  teskengine::CCamera camera;
  camera.z = -10.0f;
  math::Matrix view;
  camera.GetViewMatrix(&view);
  teskengine::CProjection projection;
  projection.SetParam(kSize, kSize, 1.0f, 100.0f, 90.0f);
  ASSERT_NEAR(projection.matrix.m[0], 1.0f, 1e-6f);
  const math::Vector3 move{-10.0f, 0.0f, 0.0f};
  math::Matrix world;
  teskengine::MatrixTranslation(&world, &move);

  rendertest::SurfacePtr red = rendertest::MakeSurface(4, 4);
  red->Fill(0xFF0000FF);
  ITexture* texture = engine_->CreateTexture();
  ASSERT_TRUE(texture->Create(red.get(), false));

  auto vertex = [](float x, float y, float u, float v) {
    viewtrans::SceneVertex out{};
    out.x = x, out.y = y, out.z = 0.0f;
    out.colour0 = out.colour1 = 0xFFFFFFFFu;
    out.u = u, out.v = v;
    return out;
  };
  const viewtrans::SceneVertex quad[4] = {vertex(0, 10, 0, 0), vertex(10, 10, 1, 0),
                                          vertex(0, 0, 0, 1), vertex(10, 0, 1, 1)};
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  ASSERT_TRUE(buffer->CreateWithData(4, kSceneKinds, 10, quad));

  const rendertest::SurfacePtr frame = rendertest::FrameDrawnBy(
      engine_,
      [&] {
        teskengine::CDrawParam draw;
        draw.texture = texture;
        draw.lighting = false;
        draw.textureAddress = true;
        teskengine::CopyMatrixToRecord(world, draw.worldMatrix);
        teskengine::CRenderParam render;
        render.nearClip = projection.nearClip;
        render.farClip = projection.farClip;
        teskengine::CopyMatrixToRecord(view, render.viewMatrix);
        teskengine::CopyMatrixToRecord(projection.matrix, render.projectionMatrix);
        render.textureFilter = 1;
        render.lighting = 0;
        render.screenWidth = kSize;
        render.screenHeight = kSize;
        teskengine::CRenderConfig config;
        config.ShadingLevel = 2;
        config.BumpTechnique = 0;
        teskengine::CShaderParam shader;
        if (!engine_->ClearColor(0xFF000000u)) return false;
        if (!shader.Setup(draw, render, config, false)) return false;
        if (!engine_->SetShader3D(&render, &draw, &shader)) return false;
        const bool drawn = texture->Bind(0, kFilterPoint, 0, true) && buffer->Bind() &&
                           buffer->DrawTriangleStrip();
        engine_->ResetShaderState();
        return drawn;
      },
      kSize, kSize);

  // Pixel centres well inside and outside the quarter (a pixel's margin at the edges).
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      if (x == 31 || x == 32 || y == 31 || y == 32) continue;
      const bool inside = x < 32 && y < 32;
      const uint32_t pixel = frame->Get(x, y) & 0xFFFFFF00u;  // alpha aside
      ASSERT_EQ(pixel, inside ? 0xFF000000u : 0x00000000u) << "pixel " << x << "," << y;
    }
  }
  buffer->Release();
  texture->Release();
}

}  // namespace
