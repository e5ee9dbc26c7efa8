// Pictures through the whole frame: what a plug-in draws comes back pixel for pixel from the back
// buffer, from a capture and from a render texture, the right way up.
#include <gtest/gtest.h>

#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

// Draws small pictures through the renderer's different routes and compares the pixels that come
// back. A quad of the picture's own size with point sampling should copy each texel to one pixel,
// so most tests demand exact equality; only blending and interpolation are checked by range. The
// tests share the fixture's engine, and the order within each is fixed: begin the back buffer,
// begin and end a render texture inside it, then copy to a surface. ScaledPresentTest puts its
// whole sequence in one helper and varies the sizes and the filter.
constexpr uint32_t kClearArgb = 0xFF102030;
// The same colour in the order TestSurface::Get returns: the alpha byte moves from the front to
// the end.
constexpr uint32_t kClearRgba = 0x102030FF;

// Expects `picture` at (left, top) of `frame` and the clear colour everywhere else.
void ExpectPictureAt(TestSurface* frame, TestSurface* picture, int32_t left, int32_t top) {
  // Every pixel of the frame is visited, so a flipped, shifted or spilled picture fails as surely
  // as a wrong colour.
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      // The right and bottom edges are exclusive: a 7x5 picture at (3, 2) covers x 3 to 9 and y 2
      // to 6.
      const bool inside =
          x >= left && y >= top && x < left + picture->GetWidth() && y < top + picture->GetHeight();
      const uint32_t want = inside ? picture->Get(x - left, y - top) : kClearRgba;
      ASSERT_EQ(frame->Get(x, y), want) << "at " << x << "," << y;
    }
  }
}

class FrameTest : public RenderTest {};

TEST_F(FrameTest, PluginPictureComesBackFromBackBufferAndCapture) {
  Start(16, 12, 16, 12);
  SurfacePtr picture = MakePicture(7, 5);
  // The lambda captures by reference and runs later, inside RunFrame, so picture has to stay alive
  // until the plug-in is removed.
  FunctionPlugin plugin([&] {
    ITexture* texture = engine_->GetSurfaceTexture(picture.get(), false);
    if (texture == nullptr) return false;
    const bool ok =
        engine_->ClearColor(kClearArgb) && DrawQuad(engine_, texture, MakeQuad(3, 2, 7, 5, 1, 1));
    // Released whether or not the draw worked, since the result is kept in ok first.
    texture->Release();
    return ok;
  });
  ASSERT_TRUE(engine_->AddPlugin(&plugin));
  ASSERT_TRUE(RunFrame(engine_));

  SurfacePtr frame = MakeSurface(16, 12);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  ExpectPictureAt(frame.get(), picture.get(), 3, 2);

  SurfacePtr capture = MakeSurface(16, 12);
  ASSERT_TRUE(engine_->CaptureToSurface(capture.get()));
  ExpectPictureAt(capture.get(), picture.get(), 3, 2);
  EXPECT_FALSE(engine_->IsDeviceLost());
  engine_->RemovePlugin(&plugin);
}

TEST_F(FrameTest, FailedDrawStillPresentsAndReportsFailure) {
  Start(8, 8, 8, 8);
  FunctionPlugin plugin([] { return false; });
  engine_->AddPlugin(&plugin);
  EXPECT_FALSE(RunFrame(engine_));
  SurfacePtr capture = MakeSurface(8, 8);
  // The failing plug-in makes the capture fail as well, not just the frame.
  EXPECT_FALSE(engine_->CaptureToSurface(capture.get()));
  plugin.prepare_result = false;
  EXPECT_FALSE(engine_->PreparePlugins());
  engine_->RemovePlugin(&plugin);
}

TEST_F(FrameTest, RenderTextureRoundTripAndUseAsTexture) {
  // Transformed sprites are laid out in view pixels (the render texture's size here) or in
  // back-buffer pixels.
  Start(6, 4, 16, 12);
  SurfacePtr picture = MakePicture(6, 4);
  ITexture* texture = engine_->GetSurfaceTexture(picture.get(), false);
  ASSERT_NE(texture, nullptr);
  IRenderTexture* target = engine_->CreateRenderTexture();
  ASSERT_TRUE(target->CreateTarget(6, 4, 1, kRenderTextureRGBA8, 0, true));

  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->ClearColor(kClearArgb));
  ASSERT_TRUE(target->Begin());
  // While the render texture is active it sets the target size: 6 here, and back to the back
  // buffer's 16 after End.
  EXPECT_EQ(engine_->GetTargetWidth(), 6);
  // This clear needs a depth buffer on the render texture to succeed. It leaves the back buffer
  // alone, whose own clear colour is expected around the picture at the end.
  ASSERT_TRUE(engine_->Clear(0xFF000000, 1.0f));
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 6, 4, 1, 1)));
  ASSERT_TRUE(target->End());
  EXPECT_EQ(engine_->GetTargetWidth(), 16);

  SurfacePtr copy = MakeSurface(6, 4);
  ASSERT_TRUE(target->CopyToSurface(copy.get()));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(copy->Get(x, y), picture->Get(x, y));

  // Drawn from as a texture it shows the same way up.
  ASSERT_TRUE(DrawQuad(engine_, target, MakeQuad(5, 6, 6, 4, 1, 1), kFilterPoint, true));
  SurfacePtr frame = MakeSurface(16, 12);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  ExpectPictureAt(frame.get(), picture.get(), 5, 6);
  texture->Release();
  target->Release();
}

TEST_F(FrameTest, MultisampledTargetResolvesToThePicture) {
  Start(5, 3, 8, 8);
  IRenderTexture* target = engine_->CreateRenderTexture();
  ASSERT_TRUE(target->CreateTarget(5, 3, 1, kRenderTextureRGBA8, 2, false));
  auto* impl = static_cast<graphengined3d11::CRenderTarget*>(target);
  // The driver's limit may be below 4. The picture must come out right with any sample count, so
  // only this check is conditional.
  if (engine_->GetMaxSamples() >= 4) {
    EXPECT_EQ(impl->GetSampleCount(), 4);
  }
  SurfacePtr picture = MakePicture(5, 3);
  ITexture* texture = engine_->GetSurfaceTexture(picture.get(), false);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(target->Begin());
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 5, 3, 1, 1)));
  ASSERT_TRUE(target->End());
  SurfacePtr copy = MakeSurface(5, 3);
  // The copy delivers resolved pixels. Each sample inside a pixel has the same colour because the
  // quad ends on pixel borders, so the comparison can be exact.
  ASSERT_TRUE(target->CopyToSurface(copy.get()));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(copy->Get(x, y), picture->Get(x, y));
  texture->Release();
  target->Release();
}

// The host's scaled present: plug-ins into a power-of-two render texture inside a view-sized
// viewport, then stretched onto the back buffer.
class ScaledPresentTest : public RenderTest {
 protected:
  // Draws `picture` (the view) through the stretch; `bicubic` picks the filter pass.
  void Stretch(TestSurface* picture, bool bicubic, TestSurface* frame) {
    const int32_t vw = picture->GetWidth(), vh = picture->GetHeight();
    const int32_t bw = engine_->GetBackBufferWidth(), bh = engine_->GetBackBufferHeight();
    IRenderTexture* target = engine_->CreateRenderTexture();
    // The 8x8 size is fixed, so a view passed to this helper may be at most 8 pixels wide and
    // high.
    ASSERT_TRUE(target->CreateTarget(8, 8, 1, kRenderTextureRGBA8, 0, true));
    IViewport* viewport = engine_->CreateViewport();
    // Confines drawing to the view's corner of the larger texture, so that a quad of vw by vh view
    // pixels maps one to one onto texels.
    viewport->Set(0, 0, vw, vh, 0.0f, 1.0f);
    ITexture* texture = engine_->GetSurfaceTexture(picture, false);

    ASSERT_TRUE(engine_->BeginBackBuffer());
    ASSERT_TRUE(target->Begin());
    ASSERT_TRUE(engine_->Clear(0xFF000000, 1.0f));
    ASSERT_TRUE(viewport->Apply());
    ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, float(vw), float(vh), 1, 1)));
    // Undone in reverse order: the viewport is restored while the render texture is still active,
    // and only then is the target ended.
    ASSERT_TRUE(viewport->Restore());
    ASSERT_TRUE(target->End());

    // Texture coordinates stop where the view ends inside the texture. A 6x5 view uses 6 / 8 =
    // 0.75 across and 5 / 8 = 0.625 down; going to 1 would stretch the unused border into the
    // frame.
    const auto quad = MakeQuad(0, 0, float(bw), float(bh), vw / 8.0f, vh / 8.0f);
    IVertexBuffer* buffer = engine_->CreateVertexBuffer();
    ASSERT_TRUE(buffer->CreateWithData(4, kQuadKinds, 3, quad.data()));
    if (bicubic) {
      ASSERT_TRUE(engine_->IsFilterShaderAvailable());
      // Takes the view size and the texture size separately, because the picture fills only part
      // of the 8x8 texture.
      ASSERT_TRUE(engine_->SetBicubicFilter(vw, vh, 8, 8));
      ASSERT_TRUE(target->Bind(0, kFilterPoint, 0, true));
    } else {
      // The fifth flag lays the quad out in back-buffer pixels, matching its bw by bh size.
      ASSERT_TRUE(engine_->SetTransformedSpriteShader(true, false, false, false, true, 0xFFFFFFFF));
      ASSERT_TRUE(target->Bind(0, kFilterPoint, 0, true));
    }
    ASSERT_TRUE(buffer->Bind());
    ASSERT_TRUE(buffer->DrawTriangleStrip());
    ASSERT_TRUE(engine_->ResetShaderState());
    ASSERT_TRUE(engine_->UnbindResources());
    ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame));
    ASSERT_TRUE(engine_->Present());
    buffer->Release();
    texture->Release();
    viewport->Release();
    target->Release();
  }
};

TEST_F(ScaledPresentTest, PointStretchDoublesEveryPixel) {
  Start(6, 5, 12, 10);
  SurfacePtr picture = MakePicture(6, 5);
  SurfacePtr frame = MakeSurface(12, 10);
  Stretch(picture.get(), false, frame.get());
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      // Alpha is not carried by this pass (no texture alpha): it comes out opaque.
      ASSERT_EQ(frame->Get(x, y), picture->Get(x / 2, y / 2) | 0xFF) << x << "," << y;
    }
  }
}

TEST_F(ScaledPresentTest, BicubicOneToOneIsExact) {
  Start(6, 5, 6, 5);
  SurfacePtr picture = MakePicture(6, 5);
  SurfacePtr frame = MakeSurface(6, 5);
  Stretch(picture.get(), true, frame.get());
  // With equal sizes each output pixel centre falls on a texel centre, where the filter must
  // return that texel unchanged, alpha included.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(frame->Get(x, y), picture->Get(x, y));
}

TEST_F(ScaledPresentTest, BicubicInterpolatesAcrossAnEdge) {
  Start(8, 4, 16, 8);
  SurfacePtr picture = MakeSurface(8, 4);
  // Black on the left half and grey 0xC8 on the right, so the edge lies between columns 3 and 4,
  // which is between frame columns 7 and 8 after doubling.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) picture->Set(x, y, x < 4 ? 0x000000FF : 0xC8C8C8FF);
  SurfacePtr frame = MakeSurface(16, 8);
  Stretch(picture.get(), true, frame.get());
  // Flat areas stay flat; the pixels at the edge take values in between.
  EXPECT_EQ(frame->Get(0, 3), 0x000000FFu);
  EXPECT_EQ(frame->Get(15, 3), 0xC8C8C8FFu);
  // The shift takes the red byte. Pixel 7 samples at 7.5 / 2 = 3.75 and pixel 8 at 4.25, either
  // side of the edge at 4, so both must be mixed and the left one darker.
  const uint32_t left = frame->Get(7, 3) >> 24, right = frame->Get(8, 3) >> 24;
  EXPECT_GT(left, 0u);
  EXPECT_LT(left, 0xC8u);
  EXPECT_GT(right, 0u);
  EXPECT_LT(right, 0xC8u);
  EXPECT_LT(left, right);
}

TEST_F(FrameTest, VertexColourAlphaBlendsAndColourMultiplies) {
  Start(4, 4, 4, 4);
  // Vertex colours are read as RGBA: red 0xFF, green 0x80, blue 0x40, alpha 0x80.
  const auto quad = MakeQuad(0, 0, 4, 2, 0, 0, 0xFF804080);  // top half, half transparent
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  ASSERT_TRUE(buffer->CreateWithData(4, kQuadKinds, 3, quad.data()));
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->ClearColor(0xFF000000));
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(false, true, true, false, false, 0xFFFFFFFF));
  // Selecting the shader also selects the blend kind: alpha blending here, opaque for the second
  // quad, without a call to SetBlendKind.
  EXPECT_EQ(engine_->GetBlendKind(), kBlendAlpha);
  ASSERT_TRUE(buffer->Bind());
  ASSERT_TRUE(buffer->DrawTriangleStrip());
  // Bottom half: an untextured white quad tinted by the colour argument, opaque.
  const auto lower = MakeQuad(0, 2, 4, 2, 0, 0);
  IVertexBuffer* second = engine_->CreateVertexBuffer();
  ASSERT_TRUE(second->CreateWithData(4, kQuadKinds, 3, lower.data()));
  // Unlike the vertex colour, this argument is ARGB: 0xFF00FF00 is opaque green and reads back as
  // 0x00FF00FF.
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(false, false, false, false, false, 0xFF00FF00));
  EXPECT_EQ(engine_->GetBlendKind(), kBlendOpaque);
  ASSERT_TRUE(second->Bind());
  ASSERT_TRUE(second->DrawTriangleStrip());

  SurfacePtr frame = MakeSurface(4, 4);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  const uint8_t* top = frame->GetPixelAddress(1, 1);
  // Over black only the source part remains, colour times alpha: red 255 * 128 / 255 = 128, green
  // 64, blue 32. One step either way is allowed for rounding.
  EXPECT_NEAR(top[0], 0xFF * 0x80 / 255, 1);
  EXPECT_NEAR(top[1], 0x80 * 0x80 / 255, 1);
  EXPECT_NEAR(top[2], 0x40 * 0x80 / 255, 1);
  EXPECT_EQ(frame->Get(2, 3), 0x00FF00FFu);
  buffer->Release();
  second->Release();
}

}  // namespace
}  // namespace rendertest
