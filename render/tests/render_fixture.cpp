// The shared renderer test helpers.
#include "render/tests/render_fixture.h"

namespace rendertest {

SurfacePtr MakePicture(int32_t w, int32_t h) {
  SurfacePtr s = MakeSurface(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Red and green stay within a byte up to x or y = 12 (12 * 20 + 10 = 250). At y = 13 the 270
      // would carry a bit into the red byte.
      s->Set(x, y,
             uint32_t(x * 20 + 10) << 24 | uint32_t(y * 20 + 10) << 16 |
                 uint32_t((x + y) * 7 + 3) << 8 | 0xFF);
    }
  }
  // Written after the gradient so the corners replace it; in a picture one pixel wide or high, the
  // later corner wins.
  s->Set(0, 0, 0xFF0000FF);          // red
  s->Set(w - 1, 0, 0x00FF00FF);      // green
  s->Set(0, h - 1, 0x0000FFFF);      // blue
  s->Set(w - 1, h - 1, 0xFFFF0080);  // yellow, half alpha
  return s;
}

std::vector<QuadVertex> MakeQuad(float x, float y, float w, float h, float u1, float v1,
                                 uint32_t rgba) {
  // Split by shifts, so the bytes lie in memory as R, G, B, A whatever the machine's byte order.
  const uint8_t c[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8),
                        uint8_t(rgba)};
  auto vertex = [&](float vx, float vy, float u, float v) {
    return QuadVertex{vx, vy, 0.5f, 1.0f, {c[0], c[1], c[2], c[3]}, u, v};
  };
  return {vertex(x, y, 0, 0), vertex(x + w, y, u1, 0), vertex(x, y + h, 0, v1),
          vertex(x + w, y + h, u1, v1)};
}

bool DrawQuad(IGraphEngine* engine, ITexture* texture, const std::vector<QuadVertex>& quad,
              int32_t filter, bool backBufferSize) {
  IVertexBuffer* buffer = engine->CreateVertexBuffer();
  // The chain stops at the first failing step, and the buffer is released below either way.
  bool ok =
      buffer->CreateWithData(int32_t(quad.size()), kQuadKinds, 3, quad.data()) &&
      texture->Bind(0, filter, 0, true) &&
      engine->SetTransformedSpriteShader(true, false, false, true, backBufferSize, 0xFFFFFFFF) &&
      buffer->Bind() && buffer->DrawTriangleStrip();
  buffer->Release();
  return ok;
}

// A failed ASSERT returns from this function only, so the calling test carries on; TearDown copes
// with whichever members are still null.
void RenderTest::Start(int32_t viewWidth, int32_t viewHeight, int32_t backWidth, int32_t backHeight,
                       IDXOption* options) {
  platform::WindowCreateParams params;
  params.title = "render test";
  params.style = 0;
  params.x = 0;
  params.y = 0;
  params.width = backWidth;
  params.height = backHeight;
  params.proc = platform::DefWindowProc;
  window_ = platform::CreateWindowEx(params);
  ASSERT_NE(window_, nullptr);
  engine_ = new graphengined3d11::CGraphEngine(viewWidth, viewHeight, backWidth, backHeight,
                                               window_, nullptr, options, debugMode_);
  ASSERT_TRUE(engine_->Initialize());
}

bool RunFrame(IGraphEngine* engine) {
  if (!engine->PreparePlugins()) return false;
  engine->ResetRenderState();
  if (!engine->BeginBackBuffer()) return false;
  const bool drawn = engine->DrawPlugins();
  engine->UnbindResources();
  // Present comes first in the condition so that a frame whose drawing failed is still unbound and
  // presented, yet reported as false.
  return engine->Present() && drawn;
}

SurfacePtr FrameDrawnBy(graphengined3d11::CGraphEngine* engine, std::function<bool()> draw,
                        int32_t width, int32_t height) {
  // The plug-in lives on the stack, so it has to be removed before returning. The checks are
  // EXPECTs, which let a failed frame still reach RemovePlugin.
  FunctionPlugin plugin(std::move(draw));
  EXPECT_TRUE(engine->AddPlugin(&plugin));
  EXPECT_TRUE(RunFrame(engine));
  engine->RemovePlugin(&plugin);
  SurfacePtr frame = MakeSurface(width, height);
  EXPECT_TRUE(engine->CopyBackBufferToSurface(frame.get()));
  return frame;
}

void RenderTest::TearDown() {
  // The renderer goes before the window it was created on.
  if (engine_ != nullptr) engine_->Release();
  if (window_ != nullptr) platform::DestroyWindow(window_);
}

}  // namespace rendertest
