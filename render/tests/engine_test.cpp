// The renderer object: start-up, plug-in list rules, depth clears and device resets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

using graphengined3d11::CGraphEngine;

// Exercises the renderer from a failed start through to resets of a live device. The plain
// GraphEngine tests create the engine by hand, because they need it without a window or with a
// context that fails, and so they release it themselves. The EngineTest cases call the fixture's
// Start first and then use its engine_ and window_. Most drawing checks follow one path: clear,
// select state and shader, draw a quad, copy the back buffer to a surface and compare pixels.
// Clear colours are written as ARGB, while surfaces read back as RGBA.
TEST(GraphEngine, InitializeWithoutWindowFailsAndMakesNothing) {
  IGraphEngine* engine =
      graphengined3d11::CreateGraphEngine(640, 480, 800, 600, nullptr, nullptr, nullptr, false);
  EXPECT_FALSE(engine->Initialize());
  EXPECT_FALSE(engine->IsInitialized());
  EXPECT_FALSE(engine->IsDeviceLost());
  EXPECT_FALSE(engine->BeginBackBuffer());
  EXPECT_FALSE(engine->Present());
  EXPECT_FALSE(engine->ClearColor(0));
  // Before any successful start a reset has nothing to bring back.
  EXPECT_TRUE(engine->ReleaseDeviceObjects());
  // True here means only that nothing went wrong. The next check shows that a restore does not
  // start an engine that never ran.
  EXPECT_TRUE(engine->RestoreDeviceObjects());
  EXPECT_FALSE(engine->IsInitialized());
  // Resources can be had, but not made.
  ITexture* texture = engine->CreateTexture();
  SurfacePtr picture = MakePicture(4, 4);
  EXPECT_FALSE(texture->Create(picture.get(), false));
  texture->Release();
  // The first size pair given at creation is the view and the second the back buffer: 640 comes
  // from 640x480, 600 from 800x600. Both can be read without a device.
  EXPECT_EQ(engine->GetViewWidth(), 640);
  EXPECT_EQ(engine->GetBackBufferHeight(), 600);
  EXPECT_EQ(engine->GetMultisampleLevel(), 0);
  // Release returns the references left, so 0 shows that the test held the last one.
  EXPECT_EQ(engine->Release(), 0);
}

// A plug-in that detaches itself from the renderer, as drawing subsystems do.
class SelfRemovingPlugin final : public common::RefCounted<IDXPlugin> {
 public:
  // Holds a plain pointer without taking a reference, so the engine has to outlive any call to
  // Detach.
  explicit SelfRemovingPlugin(IGraphEngine* engine) : engine_(engine) {}
  bool Prepare() override { return true; }
  bool Draw() override { return true; }
  bool Detach() override {
    ++detached;
    // Runs while DetachAllPlugins is still at work, so the list shrinks in the middle of that
    // call.
    return engine_->RemovePlugin(this);
  }
  bool IsDrawing() override { return false; }
  int detached = 0;

 private:
  IGraphEngine* engine_;
};

// Covers duplicates, early stops, removal and detaching. No device is needed, since the list works
// on an engine that was never initialised.
TEST(GraphEngine, PluginListRules) {
  IGraphEngine* engine =
      graphengined3d11::CreateGraphEngine(8, 8, 8, 8, nullptr, nullptr, nullptr, false);
  FunctionPlugin a([] { return true; }), b([] { return true; });
  EXPECT_FALSE(engine->IsAnyPluginDrawing());
  EXPECT_TRUE(engine->AddPlugin(&a));
  EXPECT_FALSE(engine->AddPlugin(&a));
  EXPECT_TRUE(engine->AddPlugin(&b));
  EXPECT_TRUE(engine->PreparePlugins());
  EXPECT_EQ(a.prepared, 1);  // one entry despite the second add
  EXPECT_FALSE(engine->IsAnyPluginDrawing());
  b.drawing = true;
  EXPECT_TRUE(engine->IsAnyPluginDrawing());
  // A false Prepare stops the walk.
  a.prepare_result = false;
  EXPECT_FALSE(engine->PreparePlugins());
  // Still 1 from the successful walk above: a comes first in the list and failed, so b was not
  // asked a second time.
  EXPECT_EQ(b.prepared, 1);
  EXPECT_TRUE(engine->RemovePlugin(&a));
  // A second removal finds no entry and says so, which also confirms that the refused duplicate
  // add left nothing behind.
  EXPECT_FALSE(engine->RemovePlugin(&a));
  engine->ClearPlugins();
  // b.drawing is still true, so a false answer can only come from the list being empty.
  EXPECT_FALSE(engine->IsAnyPluginDrawing());

  SelfRemovingPlugin first(engine), second(engine);
  engine->AddPlugin(&first);
  engine->AddPlugin(&second);
  engine->DetachAllPlugins();
  // Exactly one call each: the removal of the first entry during the walk neither skips the second
  // nor repeats one.
  EXPECT_EQ(first.detached, 1);
  EXPECT_EQ(second.detached, 1);
  EXPECT_FALSE(engine->RemovePlugin(&first));
  EXPECT_FALSE(engine->RemovePlugin(&second));
  engine->Release();
}

class EngineTest : public RenderTest {};

TEST_F(EngineTest, FailedContextAttemptIsRetriedWithTheSoftwareRasteriser) {
  // Has to come before Start, which is where the context is made. One failure uses up the normal
  // attempt and leaves the software one to succeed.
  platform::FailNextGLContextAttempts(1);
  Start(8, 8, 8, 8);
  EXPECT_TRUE(platform::IsGLContextSoftware(window_));
  EXPECT_EQ(std::getenv("LIBGL_ALWAYS_SOFTWARE"), nullptr);  // only for that attempt
  SurfacePtr picture = MakePicture(8, 8);
  ITexture* texture = engine_->GetSurfaceTexture(picture.get(), false);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 8, 8, 1, 1)));
  texture->Release();
  SurfacePtr frame = MakeSurface(8, 8);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // A drawn pixel is compared as well, to show that the fallback context renders and not merely
  // that it exists.
  EXPECT_EQ(frame->Get(0, 0), picture->Get(0, 0));
}

TEST(GraphEngine, NoContextFromEitherAttemptFailsTheStart) {
  platform::WindowCreateParams params;
  params.title = "render test";
  params.style = 0;
  params.x = params.y = 0;
  params.width = params.height = 8;
  params.proc = platform::DefWindowProc;
  platform::HWND window = platform::CreateWindowEx(params);
  ASSERT_NE(window, nullptr);
  IGraphEngine* engine =
      graphengined3d11::CreateGraphEngine(8, 8, 8, 8, window, nullptr, nullptr, false);
  // One start makes two attempts, the normal and the software one, so two failures are needed to
  // defeat it.
  platform::FailNextGLContextAttempts(2);
  EXPECT_FALSE(engine->Initialize());
  EXPECT_FALSE(engine->IsInitialized());
  // The next start asks the driver again.
  EXPECT_TRUE(engine->Initialize());
  // Both forced failures are spent, so the normal attempt succeeds at once and the software
  // fallback is not used.
  EXPECT_FALSE(platform::IsGLContextSoftware(window));
  engine->Release();
  platform::DestroyWindow(window);
}

TEST_F(EngineTest, InitializeTwiceKeepsTheDeviceUntilReset) {
  Start(8, 6, 8, 6);
  EXPECT_TRUE(engine_->IsInitialized());
  EXPECT_TRUE(engine_->SetBackBufferSize(10, 4));
  // On a running engine this succeeds without rebuilding anything, so the 10x4 size set above is
  // stored but not yet in use.
  EXPECT_TRUE(engine_->Initialize());
  SurfacePtr old_size = MakeSurface(8, 6);
  // The copy wants a surface of the back buffer's exact size, which makes it a probe for the
  // current size: 8x6 passes here and is refused after the restore.
  EXPECT_TRUE(engine_->CopyBackBufferToSurface(old_size.get()));
  // The new size applies at the next restore.
  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  EXPECT_FALSE(engine_->IsInitialized());
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  SurfacePtr new_size = MakeSurface(10, 4);
  EXPECT_FALSE(engine_->CopyBackBufferToSurface(old_size.get()));
  EXPECT_TRUE(engine_->CopyBackBufferToSurface(new_size.get()));
}

TEST_F(EngineTest, ClearWithoutDepthBufferClearsColourAndFails) {
  Start(4, 4, 4, 4);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->Clear(0xFF0000FF, 1.0f));
  const graphengined3d11::TargetBinding back = engine_->GetRenderTarget();
  // Binds the same framebuffer again but declares it to have no depth buffer, so the combined
  // clear cannot do its depth half.
  ASSERT_TRUE(engine_->SetRenderTarget({back.framebuffer, false}));
  EXPECT_FALSE(engine_->Clear(0xFFFF0000, 1.0f));
  SurfacePtr frame = MakeSurface(4, 4);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // Red in RGBA order, from the ARGB value 0xFFFF0000 of the failed clear. The earlier blue clear
  // has the same digits in ARGB but would read back as 0x0000FFFF.
  EXPECT_EQ(frame->Get(2, 2), 0xFF0000FFu);
  // Colour writes off do not stop a clear, and stay off after it.
  ASSERT_TRUE(engine_->SetRenderTarget(back));
  ASSERT_TRUE(engine_->SetColorWrite(false));
  ASSERT_TRUE(engine_->ClearColor(0xFF00FF00));
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  EXPECT_EQ(frame->Get(0, 0), 0x00FF00FFu);
  const auto quad = MakeQuad(0, 0, 4, 4, 0, 0);
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  ASSERT_TRUE(buffer->CreateWithData(4, kQuadKinds, 3, quad.data()));
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(false, false, false, false, false, 0xFFFFFFFF));
  // Set again after the shader is selected, so that the draw runs with colour writes off whatever
  // the selection does to that state.
  ASSERT_TRUE(engine_->SetColorWrite(false));
  ASSERT_TRUE(buffer->Bind());
  ASSERT_TRUE(buffer->DrawTriangleStrip());
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // Still the green of the clear: the white quad covers the whole target but may not write colour.
  EXPECT_EQ(frame->Get(0, 0), 0x00FF00FFu);
  buffer->Release();
}

TEST_F(EngineTest, StateSelectionLimits) {
  Start(4, 4, 4, 4);
  EXPECT_FALSE(engine_->SetBlendKind(7));
  EXPECT_TRUE(engine_->SetBlendKind(6));
  EXPECT_FALSE(engine_->SetCullMode(3));
  EXPECT_TRUE(engine_->SetCullMode(2));
  EXPECT_TRUE(engine_->SetCullMode(0));
  EXPECT_TRUE(engine_->SetAlphaTest(true, 255));
  // The reference is given as a byte and read back as a fraction: 255 / 255 = 1.0.
  EXPECT_FLOAT_EQ(engine_->GetAlphaReference(), 1.0f);
  EXPECT_TRUE(engine_->SetDepthTest(true));
  EXPECT_TRUE(engine_->SetDepthWrite(true));
  EXPECT_TRUE(engine_->BeginBackBuffer());  // puts the defaults back
  // Blend kind 6 and the alpha test were both set above, so these two reads show a real change
  // back.
  EXPECT_EQ(engine_->GetBlendKind(), 0);
  EXPECT_FALSE(engine_->GetAlphaTest());
}

TEST_F(EngineTest, CullModeOneDropsScreenClockwiseBackFaces) {
  Start(4, 4, 4, 4);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  // Strip order top-left, top-right, bottom-left turns clockwise on the screen: the front face
  // for the default state, a back face for mode 1.
  const auto quad = MakeQuad(0, 0, 4, 4, 0, 0);
  IVertexBuffer* buffer = engine_->CreateVertexBuffer();
  ASSERT_TRUE(buffer->CreateWithData(4, kQuadKinds, 3, quad.data()));
  SurfacePtr frame = MakeSurface(4, 4);
  struct Case {
    int32_t mode;
    bool drawn;
  };
  for (const Case& c : {Case{2, true}, Case{0, true}, Case{1, false}}) {
    // Cleared for each case, otherwise the white left by mode 2 or 0 would make the undrawn mode 1
    // case look drawn.
    ASSERT_TRUE(engine_->ClearColor(0xFF000000));
    ASSERT_TRUE(engine_->SetCullMode(c.mode));
    ASSERT_TRUE(engine_->SetTransformedSpriteShader(false, false, false, false, false, 0xFFFFFFFF));
    ASSERT_TRUE(buffer->Bind());
    ASSERT_TRUE(buffer->DrawTriangleStrip());
    ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
    EXPECT_EQ(frame->Get(1, 1), c.drawn ? 0xFFFFFFFFu : 0x000000FFu) << "mode " << c.mode;
  }
  buffer->Release();
}

// Three resources go through one reset: a texture made from a surface, a buffer made with data and
// a buffer filled through Lock. The first two come back with their contents, the third comes back
// empty.
TEST_F(EngineTest, DeviceResetKeepsTexturesAndFixedVertices) {
  Start(8, 8, 8, 8);
  SurfacePtr picture = MakePicture(4, 4);
  ITexture* texture = engine_->CreateTexture();
  ASSERT_TRUE(texture->Create(picture.get(), false));
  const auto quad = MakeQuad(2, 2, 4, 4, 1, 1);
  IVertexBuffer* fixed = engine_->CreateVertexBuffer();
  ASSERT_TRUE(fixed->CreateWithData(4, kQuadKinds, 3, quad.data()));
  IVertexBuffer* written = engine_->CreateVertexBuffer();
  ASSERT_TRUE(written->Create(4, kQuadKinds, 3, false));
  // Creation only reserves the memory. The buffer counts as having data once it has been locked,
  // written and unlocked.
  EXPECT_FALSE(written->HasData());
  void* memory = written->Lock();
  ASSERT_NE(memory, nullptr);
  std::memcpy(memory, quad.data(), sizeof(QuadVertex) * 4);
  ASSERT_TRUE(written->Unlock());
  EXPECT_TRUE(written->HasData());
  EXPECT_EQ(fixed->Lock(), nullptr);  // made with data: fixed

  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  EXPECT_FALSE(texture->IsCreated());
  EXPECT_FALSE(fixed->IsCreated());
  EXPECT_EQ(texture->GetWidth(), 4);  // the description stays
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  EXPECT_TRUE(texture->IsCreated());
  EXPECT_TRUE(fixed->HasData());
  EXPECT_TRUE(written->IsCreated());
  // Nothing kept a copy of what was written through Lock, so the holder must fill the buffer again
  // after a reset.
  EXPECT_FALSE(written->HasData());

  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->ClearColor(0xFF102030));
  ASSERT_TRUE(texture->Bind(0, kFilterPoint, 0, true));
  ASSERT_TRUE(engine_->SetTransformedSpriteShader(true, false, false, true, false, 0xFFFFFFFF));
  ASSERT_TRUE(fixed->Bind());
  ASSERT_TRUE(fixed->DrawTriangleStrip());
  SurfacePtr frame = MakeSurface(8, 8);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // The fixed quad sits at (2, 2), so picture pixel (0, 0) is expected at frame pixel (2, 2) and
  // (3, 3) at (5, 5).
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(frame->Get(x + 2, y + 2), picture->Get(x, y));
  EXPECT_EQ(frame->Get(0, 0), 0x102030FFu);
  texture->Release();
  fixed->Release();
  written->Release();
}

TEST_F(EngineTest, MultisampledBackBufferFromTheOption) {
  FixedOptions options(2, 0);
  Start(6, 4, 6, 4, &options);
  EXPECT_EQ(engine_->GetMultisampleLevel(), 2);
  // Level 2 asks for 4 samples, but a driver may offer fewer, so the count is checked only where 4
  // are possible.
  if (engine_->GetMaxSamples() >= 4) {
    EXPECT_EQ(engine_->GetBackBufferSamples(), 4);
  }
  SurfacePtr picture = MakePicture(6, 4);
  ITexture* texture = engine_->GetSurfaceTexture(picture.get(), false);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 6, 4, 1, 1)));
  SurfacePtr frame = MakeSurface(6, 4);
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  // The quad's edges lie on pixel borders, so all samples of a pixel agree and resolving them
  // changes no value.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(frame->Get(x, y), picture->Get(x, y));
  EXPECT_TRUE(engine_->Present());
  // An option outside 1 to 4 asks for no multisampling.
  options.SetOption(0, 5);
  // The level follows the option at once, while the sample count belongs to the existing buffer
  // and changes only with the release and restore below.
  EXPECT_EQ(engine_->GetMultisampleLevel(), 0);
  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  EXPECT_EQ(engine_->GetBackBufferSamples(), 1);
  texture->Release();
}

}  // namespace
}  // namespace rendertest
