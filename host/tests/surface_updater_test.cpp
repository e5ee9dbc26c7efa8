// The presenter against a recording renderer: the picture's geometry and the client/view mapping,
// the call sequences of the direct and the stretched present, set-up and its failures, device
// loss and rebuild, the options object and the renderer's factory.
#include "host/surface_updater.h"
#include "foundation/ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interface_registry.h"
#include "host/screenshot.h"
#include "host/tests/fake_graph_engine.h"
#include "host/tests/picture_plugin.h"
#include "image/canvas_maker.h"
#include "platform/window.h"
#include "render/graph_engine_gl.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using hosttest::CallLog;
using hosttest::FakeGraphEngine;
using testsupport::NoticeCapture;
using testsupport::ScopedEnv;
using Calls = std::vector<std::string>;

// A fixed non-null handle. The fixture's creator just stores it, so a test can compare it with
// what the presenter passed on; no window stands behind it.
platform::HWND FakeWindow() {
  return reinterpret_cast<platform::HWND>(uintptr_t(0x1000));
}

// Replaces the factory's creator so that renderers are fakes writing their calls to log_. A test
// arranges sizes and a renderer, clears the log, presents and compares the log with an expected
// list. log_ is declared before presenter_ and so outlives it, which matters because letting the
// renderer go still logs DetachAllPlugins. Tests that build their own presenter_ also install a
// shorter creator, and the counters and switches below do not apply to it.
class Presenter : public testing::Test {
 public:
  Presenter() {
    presenter_ = std::make_unique<tarn::CSurfaceUpdater>();
    presenter_->Factory().creator = [this](int32_t vw, int32_t vh, int32_t bw, int32_t bh,
                                           platform::HWND hwnd, void* instance, IDXOption* options,
                                           bool debug) -> IGraphEngine* {
      // Counted ahead of the refusal check, so a refused request counts as well: one refusal
      // followed by one success leaves created_ at 2.
      ++created_;
      createdWith_ = FormatToString("%d %d %d %d %d", vw, vh, bw, bh, int(debug));
      createdHwnd_ = hwnd;
      createdOptions_ = options;
      if (refuseCreation_) return nullptr;
      engine_ = new FakeGraphEngine(log_);
      // The fake reports its own destruction through this flag, so a test can check it without
      // touching engine_, which dangles once the last reference is gone.
      engine_->destroyed = &engineDestroyed_;
      engine_->anyDrawing = newEnginesDraw_;
      return engine_;
    };
  }

  // The renderer as the main window makes it (its IGraphEngine answer), device created.
  FakeGraphEngine* MakeEngine(bool initialized = true) {
    // Reads the sizes as they are now, so a test that cares about them calls Sizes first. The
    // returned reference belongs to the caller and is released at once; engine_ stays usable
    // because the factory holds a reference of its own.
    IGraphEngine* e = presenter_->Factory().GetGraphEngine(
        FakeWindow(), nullptr, presenter_->ViewWidth(), presenter_->ViewHeight(),
        presenter_->ClientWidth(), presenter_->ClientHeight(), false, presenter_->DXOption());
    e->Release();
    engine_->initialized = initialized;
    return engine_;
  }

  // A set-up already made is not touched here; the next present notices the changed size and makes
  // it again.
  void Sizes(int32_t vw, int32_t vh, int32_t cw, int32_t ch) {
    presenter_->SetViewSize(vw, vh);
    presenter_->SetClientSize(cw, ch);
  }

  bool Present(uint32_t mode = 0) {
    return presenter_->Present(FakeWindow(), nullptr, mode, false);
  }

  // Presents once to set the render objects up, then returns the calls of a second present.
  Calls SecondPresent(uint32_t mode, bool* result = nullptr) {
    // Both presents must use the same mode, because a changed mode makes the render objects again
    // and would put set-up calls in front of the frame being compared.
    Present(mode);
    log_.calls.clear();
    const bool r = Present(mode);
    if (result) *result = r;
    return log_.calls;
  }

  ScopedEnv sink_{"PLAYHOST_NOTICE", "stderr"};
  CallLog log_;
  std::unique_ptr<tarn::CSurfaceUpdater> presenter_;
  // Not owned: the factory's reference keeps it alive, and it goes stale when the factory drops
  // the renderer or presenter_ is replaced.
  FakeGraphEngine* engine_ = nullptr;
  bool engineDestroyed_ = false;
  bool refuseCreation_ = false;
  // Copied into a renderer when it is made. To change one that already exists, a test sets
  // engine_->anyDrawing instead.
  bool newEnginesDraw_ = true;
  int created_ = 0;
  std::string createdWith_;
  platform::HWND createdHwnd_ = nullptr;
  IDXOption* createdOptions_ = nullptr;
};

// The frame when the view fills the client: plug-ins draw straight to the back buffer, with no
// render texture, quad or clear by the presenter.
const Calls kDirectFrame = {"PreparePlugins", "ResetRenderState", "BeginBackBuffer",
                            "DrawPlugins",    "UnbindResources",  "Present"};

// The frame that goes through the render texture. The back buffer is cleared first, which leaves
// the borders black; then the plug-ins draw into the texture inside a view-sized viewport, and the
// quad carries the result to the back buffer. The three parameters are the parts that depend on
// the present mode. For mode 0 they hold 1, 1 and 0 calls, so the list has 18 entries.
Calls StretchedFrame(const Calls& shader, const Calls& bind, const Calls& after) {
  Calls c = {"PreparePlugins",       "ResetRenderState", "BeginBackBuffer",
             "ClearColor(00000000)", "rt.Begin",         "vp.Apply",
             "DrawPlugins",          "vp.Restore",       "rt.End"};
  c.insert(c.end(), shader.begin(), shader.end());
  // The states are expected after the shader is chosen and before the texture is bound, whichever
  // shader it is.
  c.insert(c.end(), {"SetBlendKind(0)", "SetDepthTest(0)", "SetDepthWrite(0)"});
  c.insert(c.end(), bind.begin(), bind.end());
  c.insert(c.end(), {"quad.Bind", "quad.DrawTriangleStrip"});
  c.insert(c.end(), after.begin(), after.end());
  c.insert(c.end(), {"UnbindResources", "Present"});
  return c;
}

// Used by modes 0 and 2, and by mode 1 when the renderer has no filter shader.
const Calls kSpriteShader = {"SetTransformedSpriteShader(1,0,0,0,1,FFFFFFFF)"};

// ---------------------------------------------------------------------------------------------
// Geometry

TEST_F(Presenter, DisplaySizeTextureSizeAndOffset) {
  // The display size keeps the view's proportions by taking the smaller of the two ratios. For
  // 1024x768 in 2048x1200 these are 2 and 1.5625, giving 1600x1200 and a left border of (2048 -
  // 1600) / 2 = 224. The texture sides go up to a power of two, so 801 becomes 1024 and 100
  // becomes 128, while 1024 and 1 stay as they are. A ratio of exactly 1 counts as unscaled.
  const struct {
    int32_t vw, vh, cw, ch;
    int32_t dw, dh, tw, th;
    bool scaled;
    float x0, y0;
  } cases[] = {
      {1024, 768, 1224, 768, 1024, 768, 1024, 1024, false, 100, 0},
      {1024, 768, 1280, 960, 1280, 960, 1024, 1024, true, 0, 0},
      {1024, 768, 2048, 1200, 1600, 1200, 1024, 1024, true, 224, 0},
      {1024, 768, 800, 700, 800, 600, 1024, 1024, true, 0, 50},
      {801, 600, 1602, 1200, 1602, 1200, 1024, 1024, true, 0, 0},
      {100, 100, 300, 200, 200, 200, 128, 128, true, 50, 0},
      {1, 1, 3, 3, 3, 3, 1, 1, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatToString("%dx%d in %dx%d", c.vw, c.vh, c.cw, c.ch));
    CallLog log;
    common::Ref<FakeGraphEngine> engine = common::AdoptRef(new FakeGraphEngine(log));
    tarn::CSurfaceD3DUpdater d3d;
    ASSERT_TRUE(d3d.SetUp(c.vw, c.vh, true, c.cw, c.ch, engine.get(), 0));
    EXPECT_EQ(d3d.displayWidth, c.dw);
    EXPECT_EQ(d3d.displayHeight, c.dh);
    EXPECT_EQ(d3d.textureWidth, c.tw);
    EXPECT_EQ(d3d.textureHeight, c.th);
    EXPECT_EQ(d3d.scaled, c.scaled);
    // The quad: top-left, top-right, bottom-left, bottom-right at the centred origin, the
    // display size when stretched, else the view size; texture coordinates over the view part.
    const hosttest::FakeVertexBuffer& q = *engine->vertexBuffer;
    // A vertex is four position floats (16 bytes), four colour bytes at 16 and two texture
    // coordinates at 20 and 24, 28 bytes together. The offsets read below follow from this layout.
    ASSERT_EQ(q.stride, 28);
    const float w = float(c.scaled ? c.dw : c.vw);
    const float h = float(c.scaled ? c.dh : c.vh);
    // The view fills just the top-left part of the texture, so the far corner stops short of 1
    // when the texture is larger: 768 / 1024 = 0.75, or 100 / 128 = 0.78125.
    const float u1 = float(c.vw) / float(c.tw);
    const float v1 = float(c.vh) / float(c.th);
    const float expected[4][4] = {{c.x0, c.y0, 0, 0},
                                  {c.x0 + w, c.y0, u1, 0},
                                  {c.x0, c.y0 + h, 0, v1},
                                  {c.x0 + w, c.y0 + h, u1, v1}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_FLOAT_EQ(q.FloatAt(i, 0), expected[i][0]);
      EXPECT_FLOAT_EQ(q.FloatAt(i, 4), expected[i][1]);
      // The last two position floats do not depend on the sizes: depth 0.5 and a fourth component
      // of 1.
      EXPECT_FLOAT_EQ(q.FloatAt(i, 8), 0.5f);
      EXPECT_FLOAT_EQ(q.FloatAt(i, 12), 1.0f);
      EXPECT_EQ(q.bytes[i * 28 + 16], 0xFF);
      EXPECT_EQ(q.bytes[i * 28 + 19], 0xFF);
      EXPECT_FLOAT_EQ(q.FloatAt(i, 20), expected[i][2]);
      EXPECT_FLOAT_EQ(q.FloatAt(i, 24), expected[i][3]);
    }
    d3d.Clear();
  }
}

// With a renderer that asks for the half-pixel offset, both coordinates move by -0.5: the centred
// origin (100, 0) becomes (99.5, -0.5). The quad is written even though this set-up asks for no
// texture.
TEST_F(Presenter, HalfPixelOffsetMovesTheQuad) {
  CallLog log;
  common::Ref<FakeGraphEngine> engine = common::AdoptRef(new FakeGraphEngine(log));
  engine->halfPixel = true;
  tarn::CSurfaceD3DUpdater d3d;
  ASSERT_TRUE(d3d.SetUp(1024, 768, false, 1224, 768, engine.get(), 0));
  EXPECT_FLOAT_EQ(engine->vertexBuffer->FloatAt(0, 0), 99.5f);
  EXPECT_FLOAT_EQ(engine->vertexBuffer->FloatAt(0, 4), -0.5f);
  d3d.Clear();
}

TEST_F(Presenter, SetUpMakesTheRenderObjects) {
  CallLog log;
  common::Ref<FakeGraphEngine> engine = common::AdoptRef(new FakeGraphEngine(log));
  tarn::CSurfaceD3DUpdater d3d;
  ASSERT_TRUE(d3d.SetUp(1024, 768, true, 1280, 960, engine.get(), 1));
  // The texture is made at its power-of-two size but the viewport at the view size, so plug-ins
  // draw into the top-left 1024x768 of it. The order matters to the failure tests, which stop the
  // set-up at one of these calls.
  EXPECT_EQ(log.calls, (Calls{"CreateRenderTexture", "rt.CreateTarget(1024,1024,1,1)",
                              "CreateViewport", "vp.Set(0,0,1024,768,0,1)", "CreateVertexBuffer",
                              "quad.Create(4,[0,4,6])", "quad.Lock", "quad.Unlock"}));
  EXPECT_EQ(d3d.presentMode, 1u);
  EXPECT_EQ(engine->RefCount(), 2);  // the set-up keeps its own reference
  // Clear gives the renderer reference back and zeroes the sizes, after which the same object can
  // be set up again, as happens below.
  d3d.Clear();
  EXPECT_EQ(engine->RefCount(), 1);
  EXPECT_EQ(d3d.displayWidth, 0);
  EXPECT_EQ(d3d.viewWidth, 0);
  EXPECT_EQ(d3d.engine, nullptr);

  log.calls.clear();
  ASSERT_TRUE(d3d.SetUp(1024, 768, false, 1024, 768, engine.get(), 0));  // no texture needed
  EXPECT_EQ(log.calls,
            (Calls{"CreateVertexBuffer", "quad.Create(4,[0,4,6])", "quad.Lock", "quad.Unlock"}));
  EXPECT_EQ(d3d.renderTexture, nullptr);
  d3d.Clear();
}

// The picture is 200 narrower than the client, so it begins at x 100 and client x 150 is view x
// 50. The right edge is exclusive: 1123 is the last column, view 1023, and 1124 is already border.
TEST_F(Presenter, MapsClicksBesideAnUnstretchedPicture) {
  Sizes(1024, 768, 1224, 768);
  MakeEngine();
  // The mapping uses the render objects' display rectangle once they exist, and the first present
  // is what makes them.
  Present();
  ASSERT_TRUE(presenter_->D3D().IsSetUp());
  EXPECT_EQ(presenter_->GetDisplayWidth(), 1024);
  EXPECT_EQ(presenter_->GetDisplayHeight(), 768);
  // -7 lies outside the view, so a mapping that reports success without writing its results would
  // be caught.
  int32_t vx = -7, vy = -7;
  EXPECT_TRUE(presenter_->ClientToView(150, 10, &vx, &vy));
  EXPECT_EQ(vx, 50);
  EXPECT_EQ(vy, 10);
  vx = vy = -7;
  EXPECT_FALSE(presenter_->ClientToView(50, 10, &vx, &vy));
  EXPECT_FALSE(presenter_->ClientToView(1124, 10, &vx, &vy));  // right border
  EXPECT_TRUE(presenter_->ClientToView(1123, 767, &vx, &vy));
  EXPECT_EQ(vx, 1023);
  int32_t x = 0, y = 0;
  EXPECT_TRUE(presenter_->ViewToClient(50, 10, &x, &y));
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 10);
}

TEST_F(Presenter, MapsThroughAStretchedPicture) {
  Sizes(1024, 768, 2048, 1200);  // display 1600x1200 at x 224
  MakeEngine();
  Present();
  ASSERT_TRUE(presenter_->D3D().IsSetUp());
  // Each step of view is 1.5625 client pixels, and fractions are dropped: client x 225 is 1 /
  // 1.5625 = 0.64, view 0, and 1823 is 1599 / 1.5625 = 1023.36, view 1023. The picture ends before
  // x 1824. The view values of outside clicks are placeholders that are not compared.
  const struct {
    int32_t x, y;
    bool inside;
    int32_t vx, vy;
  } clicks[] = {
      {224, 0, true, 0, 0},     {223, 0, false, 0, 0},       {1823, 1199, true, 1023, 767},
      {1824, 600, false, 0, 0}, {1024, 600, true, 512, 384}, {225, 1, true, 0, 0},
      {0, 0, false, 0, 0},      {2047, 1199, false, 0, 0},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(FormatToString("%d,%d", c.x, c.y));
    int32_t vx = -1, vy = -1;
    EXPECT_EQ(presenter_->ClientToView(c.x, c.y, &vx, &vy), c.inside);
    if (c.inside) {
      EXPECT_EQ(vx, c.vx);
      EXPECT_EQ(vy, c.vy);
    }
  }
}

// These sizes all give a whole scale of 1, 2 or 3, so each view pixel owns at least one client
// pixel and must come back unchanged. A shrunk picture would put several view pixels on one client
// pixel and could not pass.
TEST_F(Presenter, ViewToClientRoundTrips) {
  const struct {
    int32_t vw, vh, cw, ch;
  } sizes[] = {{1024, 768, 2048, 1536},
               {1024, 768, 3072, 2404},
               {640, 480, 1280, 1024},
               {1024, 768, 1224, 768},
               {1024, 768, 1024, 768}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(FormatToString("%dx%d in %dx%d", s.vw, s.vh, s.cw, s.ch));
    // A new presenter for each size, so no set-up or renderer carries over from the size before.
    presenter_ = std::make_unique<tarn::CSurfaceUpdater>();
    presenter_->Factory().creator = [this](auto...) -> IGraphEngine* {
      return engine_ = new FakeGraphEngine(log_);
    };
    Sizes(s.vw, s.vh, s.cw, s.ch);
    MakeEngine();
    Present();
    // The first two, a middle and the last pixel on each axis, where a rounding slip would show up
    // as a neighbouring or outside pixel.
    for (int32_t vy : {0, 1, s.vh / 3, s.vh - 1}) {
      for (int32_t vx : {0, 1, s.vw / 2, s.vw - 1}) {
        int32_t x = -1, y = -1, bx = -1, by = -1;
        ASSERT_TRUE(presenter_->ViewToClient(vx, vy, &x, &y));
        ASSERT_TRUE(presenter_->ClientToView(x, y, &bx, &by));
        EXPECT_EQ(bx, vx);
        EXPECT_EQ(by, vy);
      }
    }
  }
}

// No renderer and no present here, so the mapping works from the two sizes alone: offsets (1224 -
// 1024) / 2 = 100 and (868 - 768) / 2 = 50 take client (150, 60) to view (50, 10).
TEST_F(Presenter, WithoutRenderObjectsThePictureIsTheViewCentred) {
  Sizes(1024, 768, 1224, 868);
  int32_t vx = 0, vy = 0, x = 0, y = 0;
  EXPECT_TRUE(presenter_->ClientToView(150, 60, &vx, &vy));
  EXPECT_EQ(vx, 50);
  EXPECT_EQ(vy, 10);
  EXPECT_FALSE(presenter_->ClientToView(150, 49, &vx, &vy));
  EXPECT_TRUE(presenter_->ViewToClient(0, 0, &x, &y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  Sizes(1024, 768, 1000, 700);  // a client smaller than the view: no negative offset
  EXPECT_TRUE(presenter_->ClientToView(0, 0, &vx, &vy));
  EXPECT_EQ(vx, 0);
  // View x 1010 exists, but with offset 0 it would land beyond the client's 1000 columns, so there
  // is no client point to report. The display width below remains the view's 1024, not the clipped
  // 1000.
  EXPECT_FALSE(presenter_->ViewToClient(1010, 0, &x, &y));
  EXPECT_EQ(presenter_->GetDisplayWidth(), 1024);
}

// ---------------------------------------------------------------------------------------------
// The present

TEST_F(Presenter, DirectPresentWhenClientIsTheView) {
  Sizes(1024, 768, 1024, 768);
  MakeEngine();
  // Drops whatever making the renderer logged, so the expected list begins with the present
  // itself.
  log_.calls.clear();
  EXPECT_TRUE(Present());
  // The first present sets up the quad once, then draws the frame straight to the back buffer.
  Calls first = {"Initialize", "CreateVertexBuffer", "quad.Create(4,[0,4,6])", "quad.Lock",
                 "quad.Unlock"};
  first.insert(first.end(), kDirectFrame.begin(), kDirectFrame.end());
  EXPECT_EQ(log_.calls, first);
  bool result = false;
  EXPECT_EQ(SecondPresent(0, &result), kDirectFrame);
  EXPECT_TRUE(result);
  EXPECT_EQ(engine_->RefCount(), 2);  // the factory's and the set-up's
}

TEST_F(Presenter, DirectPresentFailures) {
  Sizes(640, 480, 640, 480);
  MakeEngine();
  // Gets the set-up out of the way, so the logs compared below hold frame calls and nothing else.
  Present();
  // How far a frame gets depends on the step that fails. Without prepared plug-ins or a back
  // buffer it stops on the spot; once drawing has begun, the frame is carried through to the end
  // and the failure shows in the result alone.
  const struct {
    const char* failing;
    Calls calls;
  } cases[] = {
      // A failed draw still ends and presents the frame.
      {"DrawPlugins", kDirectFrame},
      {"PreparePlugins", {"PreparePlugins"}},
      {"BeginBackBuffer", {"PreparePlugins", "ResetRenderState", "BeginBackBuffer"}},
      {"Present", kDirectFrame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    // Assigning replaces the previous case's failure. The same presenter serves all the cases, so
    // a failed frame must leave it able to present again.
    log_.failing = {c.failing};
    log_.calls.clear();
    EXPECT_FALSE(Present());
    EXPECT_EQ(log_.calls, c.calls);
  }
}

TEST_F(Presenter, StretchedPresentSequences) {
  // Mode 0 draws with the sprite shader and a linear filter. Mode 1 uses the bicubic shader, which
  // takes the view size and then the texture size, changes a bind argument from 1 to 0 and resets
  // the shader state afterwards; without that shader it falls back to exactly the calls of mode 0.
  // Mode 2 draws the quad without binding the texture.
  const struct {
    const char* name;
    uint32_t mode;
    bool filterShader;
    Calls calls;
  } cases[] = {
      {"mode 0", 0, true, StretchedFrame(kSpriteShader, {"rt.Bind(0,1,0,1)"}, {})},
      {"mode 1", 1, true,
       StretchedFrame({"SetBicubicFilter(1024,768,1024,1024)"}, {"rt.Bind(0,0,0,1)"},
                      {"ResetShaderState"})},
      {"mode 1 without the filter shader", 1, false,
       StretchedFrame(kSpriteShader, {"rt.Bind(0,1,0,1)"}, {})},
      {"mode 2 binds nothing", 2, true, StretchedFrame(kSpriteShader, {}, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presenter_ = std::make_unique<tarn::CSurfaceUpdater>();
    presenter_->Factory().creator = [this](auto...) -> IGraphEngine* {
      return engine_ = new FakeGraphEngine(log_);
    };
    Sizes(1024, 768, 2048, 1536);
    // Set before the first present, so both presents see the same answer about the filter shader.
    MakeEngine()->filterShader = c.filterShader;
    bool result = false;
    EXPECT_EQ(SecondPresent(c.mode, &result), c.calls);
    EXPECT_TRUE(result);
    EXPECT_TRUE(presenter_->D3D().scaled);
  }
}

TEST_F(Presenter, LetterboxedClientOfTheViewSizeGoesThroughTheTextureToo) {
  // The picture is not stretched, but it is centred: drawn as a quad of the view size at x 100.
  Sizes(1024, 768, 1224, 768);
  MakeEngine();
  // The deciding point is that the client is larger than the view, not that anything is scaled:
  // the texture path clears the back buffer, which blackens the 100 columns on either side.
  EXPECT_EQ(SecondPresent(0), StretchedFrame(kSpriteShader, {"rt.Bind(0,1,0,1)"}, {}));
  EXPECT_FALSE(presenter_->D3D().scaled);
}

TEST_F(Presenter, StretchedPresentFailures) {
  Sizes(1024, 768, 2048, 1536);
  MakeEngine();
  Present();
  const Calls untilDraw = {"PreparePlugins",       "ResetRenderState", "BeginBackBuffer",
                           "ClearColor(00000000)", "rt.Begin",         "vp.Apply",
                           "DrawPlugins"};
  // After a failed draw the viewport and the render target are still put back, in that order, and
  // the frame is ended and presented. The quad is left out, so the cleared back buffer is what
  // gets shown.
  Calls drawFailed = untilDraw;
  drawFailed.insert(drawFailed.end(), {"vp.Restore", "rt.End", "UnbindResources", "Present"});
  Calls unbindFailed = StretchedFrame(kSpriteShader, {"rt.Bind(0,1,0,1)"}, {});
  unbindFailed.pop_back();  // a failed end of frame skips the present
  // Where the failure falls decides what has to be undone. When rt.Begin fails, neither the
  // viewport nor the target has been taken, so the frame stops there without restore calls and
  // without a present.
  const struct {
    const char* failing;
    Calls calls;
  } cases[] = {
      {"DrawPlugins", drawFailed},
      {"UnbindResources", unbindFailed},
      {"rt.Begin",
       {"PreparePlugins", "ResetRenderState", "BeginBackBuffer", "ClearColor(00000000)",
        "rt.Begin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    log_.failing = {c.failing};
    log_.calls.clear();
    EXPECT_FALSE(Present());
    EXPECT_EQ(log_.calls, c.calls);
  }
}

// Having nothing to show counts as success: Present returns true, yet neither the first nor the
// last call of a frame may appear.
TEST_F(Presenter, NothingToPresent) {
  const struct {
    const char* name;
    // Called after MakeEngine, so engine_ is already the new fake. The fixture's members are
    // public, which lets these functions reach them through a plain Presenter&.
    std::function<void(Presenter&)> arrange;
  } cases[] = {
      {"rebuilding", [](Presenter& t) { t.presenter_->SetRebuilding(true); }},
      {"no view", [](Presenter& t) { t.Sizes(0, 0, 1024, 768); }},
      {"no plug-in draws", [](Presenter& t) { t.engine_->anyDrawing = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presenter_ = std::make_unique<tarn::CSurfaceUpdater>();
    presenter_->Factory().creator = [this](auto...) -> IGraphEngine* {
      return engine_ = new FakeGraphEngine(log_);
    };
    Sizes(1024, 768, 1024, 768);
    MakeEngine();
    c.arrange(*this);
    log_.calls.clear();
    EXPECT_TRUE(Present());
    // Just the two ends of a frame are ruled out, since set-up calls may still be logged in some
    // of these cases.
    for (const std::string& call : log_.calls) {
      EXPECT_NE(call, "PreparePlugins");
      EXPECT_NE(call, "Present");
    }
  }
}

TEST_F(Presenter, NoRendererIsMadeForAPlainWindowUnlessOptionOneIsSet) {
  // Keeps the renderer made later from claiming that something draws, so the final log can end
  // with the set-up.
  newEnginesDraw_ = false;
  Sizes(1024, 768, 1024, 768);
  EXPECT_TRUE(Present());
  EXPECT_EQ(created_, 0);
  EXPECT_EQ(presenter_->GraphEngine(), nullptr);

  // With no renderer yet there is nothing to rebuild, so the option is stored and the call
  // succeeds. The next present then makes the renderer, passing the view size, the client size and
  // this options object.
  ASSERT_TRUE(presenter_->DXOption()->SetOption(1, 1));
  EXPECT_TRUE(Present());
  ASSERT_EQ(created_, 1);
  EXPECT_EQ(createdWith_, "1024 768 1024 768 0");
  EXPECT_EQ(createdHwnd_, FakeWindow());
  EXPECT_EQ(createdOptions_, presenter_->DXOption());
  // Made and its device created, but nothing draws yet: no frame.
  EXPECT_EQ(log_.calls, (Calls{"Initialize", "CreateVertexBuffer", "quad.Create(4,[0,4,6])",
                               "quad.Lock", "quad.Unlock"}));
}

TEST_F(Presenter, SetUpAgainOnlyWhenSomethingChanged) {
  Sizes(1024, 768, 2048, 1536);
  MakeEngine();
  Present();
  log_.calls.clear();
  Present();
  for (const std::string& call : log_.calls) EXPECT_NE(call, "CreateVertexBuffer");

  // The view is unchanged, so the texture keeps its 1024x1024, but the display size changes to
  // 1280x960 and the quad has to be made anew. Index 1 of the log is the CreateRenderTexture call
  // between the two entries checked.
  presenter_->SetClientSize(1280, 960);
  log_.calls.clear();
  Present();
  EXPECT_EQ(log_.calls[0], "Initialize");
  EXPECT_EQ(log_.calls[2], "rt.CreateTarget(1024,1024,1,1)");
  EXPECT_EQ(presenter_->D3D().displayWidth, 1280);

  log_.calls.clear();
  Present(1);  // another present mode is another set-up
  EXPECT_EQ(log_.calls[0], "Initialize");
  EXPECT_EQ(presenter_->D3D().presentMode, 1u);
}

TEST_F(Presenter, FailedRenderTargetStopsEveryLaterPresent) {
  Sizes(1024, 768, 2048, 1536);
  MakeEngine();
  // Failures are named without arguments, although the log entry carries them in brackets.
  log_.failing = {"rt.CreateTarget"};
  NoticeCapture notices;
  EXPECT_TRUE(Present());  // the set-up's result is not the present's
  EXPECT_TRUE(presenter_->IsFailed());
  // The notice gives the texture size rather than the view size, and its line break appears as a
  // backslash followed by n.
  EXPECT_EQ(
      notices.Notices(),
      (std::vector<std::string>{"レンダリングターゲットの作成に失敗しました\\n(1024 x 1024)"}));
  // The cause is removed, yet the failed state persists: later presents return true without a
  // single renderer call.
  log_.failing.clear();
  log_.calls.clear();
  EXPECT_TRUE(Present());
  EXPECT_TRUE(Present());
  EXPECT_TRUE(log_.calls.empty());
  // Mapping falls back to the plain view rectangle.
  EXPECT_EQ(presenter_->GetDisplayWidth(), 1024);
}

// Each of these steps also marks the presenter as failed, but silently; the render target in the
// test above is the one with a notice.
TEST_F(Presenter, SetUpFailuresWithoutANotice) {
  for (const char* failing : {"CreateRenderTexture", "CreateViewport", "CreateVertexBuffer",
                              "quad.Create", "quad.Lock"}) {
    SCOPED_TRACE(failing);
    presenter_ = std::make_unique<tarn::CSurfaceUpdater>();
    presenter_->Factory().creator = [this](auto...) -> IGraphEngine* {
      return engine_ = new FakeGraphEngine(log_);
    };
    Sizes(1024, 768, 2048, 1536);
    MakeEngine();
    log_.failing = {failing};
    NoticeCapture notices;
    Present();
    EXPECT_TRUE(presenter_->IsFailed());
    EXPECT_TRUE(notices.Notices().empty());
    log_.failing.clear();
  }
}

// Unlike a failed set-up step, a device that cannot be initialized leaves the presenter unmarked,
// so later presents are not shut off. The attempt stops before any render object is made and keeps
// no renderer reference.
TEST_F(Presenter, DeviceFailingToInitializeIsNotAFailure) {
  Sizes(1024, 768, 1024, 768);
  MakeEngine(false);
  engine_->anyDrawing = true;
  log_.failing = {"Initialize"};
  log_.calls.clear();
  EXPECT_TRUE(Present());
  EXPECT_FALSE(presenter_->IsFailed());
  EXPECT_EQ(log_.calls, Calls{"Initialize"});
  EXPECT_EQ(engine_->RefCount(), 1);  // the factory's reference only
}

TEST_F(Presenter, LostDeviceIsResetAndTheQuadWrittenAgain) {
  Sizes(1024, 768, 2048, 1536);
  MakeEngine();
  Present();
  engine_->deviceLost = true;
  log_.calls.clear();
  EXPECT_TRUE(Present());
  // There are no Create calls: the objects survive the loss and the quad's contents are written
  // again. The frame then follows within the same present.
  Calls expected = {"ReleaseDeviceObjects", "RestoreDeviceObjects", "quad.Lock", "quad.Unlock"};
  const Calls frame = StretchedFrame(kSpriteShader, {"rt.Bind(0,1,0,1)"}, {});
  expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(log_.calls, expected);

  engine_->deviceLost = true;
  // When the restore fails, the present reports it and touches neither the quad nor the plug-ins.
  log_.failing = {"RestoreDeviceObjects"};
  log_.calls.clear();
  EXPECT_FALSE(Present());
  EXPECT_EQ(log_.calls, (Calls{"ReleaseDeviceObjects", "RestoreDeviceObjects"}));
}

// ---------------------------------------------------------------------------------------------
// Rebuild and options

TEST_F(Presenter, RebuildDevice) {
  Sizes(1024, 768, 2048, 1536);
  MakeEngine();
  Present();
  log_.calls.clear();
  // The set-up is cleared as part of the rebuild, which gives back its renderer reference and
  // leaves the factory's, hence the count of 1 below.
  EXPECT_TRUE(presenter_->RebuildDevice());
  EXPECT_EQ(log_.calls, (Calls{"ReleaseDeviceObjects", "RestoreDeviceObjects"}));
  EXPECT_FALSE(presenter_->IsRebuilding());
  EXPECT_FALSE(presenter_->D3D().IsSetUp());  // made again at the next present
  EXPECT_EQ(engine_->RefCount(), 1);

  {
    // A failed restore is announced and the rebuilding flag is lowered again; a failed release, in
    // the next block, does the opposite on both counts.
    log_.failing = {"RestoreDeviceObjects"};
    NoticeCapture notices;
    EXPECT_FALSE(presenter_->RebuildDevice());
    EXPECT_FALSE(presenter_->IsRebuilding());
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Direct3Dの再構築に失敗しました"}));
  }
  {
    // RebuildDevice passes over a renderer whose device is not initialized, so this makes sure the
    // release step is really reached after the failed restore above.
    engine_->initialized = true;
    log_.failing = {"ReleaseDeviceObjects"};
    NoticeCapture notices;
    EXPECT_FALSE(presenter_->RebuildDevice());
    EXPECT_TRUE(presenter_->IsRebuilding());  // left set: nothing is presented
    EXPECT_TRUE(notices.Notices().empty());
    log_.calls.clear();
    EXPECT_TRUE(Present());
    EXPECT_TRUE(log_.calls.empty());
  }
}

// Both a missing renderer and one without a device count as success, and the second is shown to
// receive no release or restore call.
TEST_F(Presenter, RebuildWithoutADevice) {
  EXPECT_TRUE(presenter_->RebuildDevice());
  MakeEngine(false);
  log_.calls.clear();
  EXPECT_TRUE(presenter_->RebuildDevice());
  EXPECT_TRUE(log_.calls.empty());
}

// Option values start at 0. Setting the value already held makes no renderer call, while a
// different one goes through RebuildDevice. No view size is needed for that, as a rebuild does not
// present.
TEST_F(Presenter, DXOptionRebuildsOnlyOnChange) {
  MakeEngine();
  IDXOption* options = presenter_->DXOption();
  uint32_t value = 9;
  EXPECT_TRUE(options->GetOption(0, &value));
  EXPECT_EQ(value, 0u);
  log_.calls.clear();
  EXPECT_TRUE(options->SetOption(0, 0));
  EXPECT_TRUE(log_.calls.empty());
  EXPECT_TRUE(options->SetOption(0, 3));
  EXPECT_EQ(log_.calls, (Calls{"ReleaseDeviceObjects", "RestoreDeviceObjects"}));
  EXPECT_TRUE(options->GetOption(0, &value));
  EXPECT_EQ(value, 3u);

  log_.failing = {"RestoreDeviceObjects"};
  NoticeCapture notices;
  EXPECT_FALSE(options->SetOption(1, 1));  // the rebuild's result
  EXPECT_TRUE(options->GetOption(1, &value));
  EXPECT_EQ(value, 1u);  // stored all the same

  // Index 2 is refused for writing and reading alike, and the refused read leaves the caller's
  // variable as it was.
  EXPECT_FALSE(options->SetOption(2, 1));
  value = 9;
  EXPECT_FALSE(options->GetOption(2, &value));
  EXPECT_EQ(value, 9u);
}

// ---------------------------------------------------------------------------------------------
// Factory

TEST_F(Presenter, FactoryMakesOneRendererAndCountsReferences) {
  tarn::CGraphEngineFactory& factory = presenter_->Factory();
  // A refusal is not remembered: the next request asks the creator again and succeeds. From then
  // on the same renderer is handed out, whatever sizes are asked for.
  refuseCreation_ = true;
  EXPECT_EQ(factory.GetGraphEngine(FakeWindow(), nullptr, 1, 2, 3, 4, true, nullptr), nullptr);
  refuseCreation_ = false;
  common::Ref<IGraphEngine> a =
      common::AdoptRef(factory.GetGraphEngine(FakeWindow(), nullptr, 1, 2, 3, 4, true, nullptr));
  common::Ref<IGraphEngine> b =
      common::AdoptRef(factory.GetGraphEngine(FakeWindow(), nullptr, 5, 6, 7, 8, false, nullptr));
  EXPECT_EQ(created_, 2);
  EXPECT_EQ(createdWith_, "1 2 3 4 1");  // the sizes of the first successful request
  EXPECT_EQ(a, b);
  EXPECT_EQ(factory.Get(), a);
  // One reference for the factory and one each for a and b. Both are given up below so that Drop
  // releases the last one and the destruction can be observed.
  EXPECT_EQ(engine_->RefCount(), 3);
  a.reset();
  b.reset();

  log_.calls.clear();
  factory.Drop();
  // Plug-ins are detached before the renderer goes, and that is the one call made on the way out.
  EXPECT_EQ(log_.calls, Calls{"DetachAllPlugins"});
  EXPECT_TRUE(engineDestroyed_);
  EXPECT_EQ(factory.Get(), nullptr);
  factory.Drop();  // nothing left to drop
}

TEST_F(Presenter, DestroyingThePresenterLetsGoOfEverything) {
  Sizes(1024, 768, 2048, 1536);
  MakeEngine();
  Present();
  log_.calls.clear();
  presenter_.reset();
  EXPECT_EQ(log_.calls, Calls{"DetachAllPlugins"});
  // Destruction proves that the reference held by the render objects was released along with the
  // factory's; either one left over would have kept the renderer alive.
  EXPECT_TRUE(engineDestroyed_);
}

// ---------------------------------------------------------------------------------------------
// The real renderer: a plug-in draws a picture at the view size, the presenter puts it on the
// back buffer, and the back buffer is read back.

namespace readback {

using testsupport::Picture;
using testsupport::PicturePlugin;

// Plain ints rather than bytes, so differences do not wrap and -1 can stand for a channel with no
// prediction.
struct Rgb {
  int r, g, b;
};

Rgb PixelOf(ISurface& s, int32_t x, int32_t y) {
  const uint8_t* p = s.GetPixelAddress(x, y);
  return {p[0], p[1], p[2]};
}

// Start makes the picture, a window, the presenter with its default renderer and the plug-in that
// draws the picture; PresentAndRead then shows one frame and returns what reached the back buffer.
// Tests compare that with the picture itself or with Plane.
class ReadBack : public testing::Test {
 protected:
  ~ReadBack() override {
    presenter_.reset();  // detaches the plug-in and lets the renderer go before its window
    plugin_.reset();
    picture_.reset();
    if (window_) platform::DestroyWindow(window_);
  }

  // A view-sized picture: red and green run with x and y (a plane, so that a linear filter
  // reproduces it), blue differs between neighbours.
  void Start(int32_t vw, int32_t vh, int32_t cw, int32_t ch) {
    picture_ = common::AdoptRef(new Picture(vw, vh));
    for (int32_t y = 0; y < vh; ++y) {
      for (int32_t x = 0; x < vw; ++x) {
        uint8_t* p = picture_->GetPixelAddress(x, y);
        // Red and green rise by 9 per pixel, so a 24x16 view reaches 20 + 23 * 9 = 227 and 155.
        // From the 28th column or row on the byte would wrap (20 + 27 * 9 = 263) and the picture
        // would stop being a plane, so tests using Plane must stay below that.
        p[0] = uint8_t(20 + x * kStep), p[1] = uint8_t(20 + y * kStep);
        p[2] = uint8_t((x * 7 + y * 13) % 200 + 30), p[3] = 255;
      }
    }
    platform::WindowCreateParams params;
    params.title = "presenter test";
    params.style = 0;
    params.x = 0;
    params.y = 0;
    params.width = cw;
    params.height = ch;
    params.proc = platform::DefWindowProc;
    window_ = platform::CreateWindowEx(params);
    ASSERT_NE(window_, nullptr);
    presenter_ = std::make_unique<tarn::CSurfaceUpdater>();
    presenter_->SetViewSize(vw, vh);
    presenter_->SetClientSize(cw, ch);
    IGraphEngine* engine = presenter_->Factory().GetGraphEngine(window_, nullptr, vw, vh, cw, ch,
                                                                false, presenter_->DXOption());
    ASSERT_NE(engine, nullptr);
    // The factory keeps the renderer alive, so the raw pointer remains good for the lines below.
    engine->Release();
    ASSERT_TRUE(engine->Initialize());
    plugin_ = common::AdoptRef(new PicturePlugin(engine, picture_.get()));
    ASSERT_TRUE(engine->AddPlugin(plugin_.get()));
  }

  // Presents and reads the back buffer back.
  std::unique_ptr<Picture> PresentAndRead(uint32_t mode) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(presenter_->Present(window_, nullptr, mode, false));
    // The cast holds because this fixture leaves the factory's creator alone, so the renderer is
    // the real Direct3D 11 one.
    auto* engine = static_cast<graphengined3d11::CGraphEngine*>(presenter_->GraphEngine());
    auto back =
        std::make_unique<Picture>(engine->GetBackBufferWidth(), engine->GetBackBufferHeight());
    EXPECT_TRUE(engine->CopyBackBufferToSurface(back.get()));
    return back;
  }

  // The red and green a linear stretch gives at a back-buffer pixel: the plane sampled at the
  // pixel centre mapped into texel space (clamped at the edges).
  Rgb Plane(int32_t x, int32_t y, int32_t x0, int32_t y0, double scaleX, double scaleY) const {
    const auto texel = [](double v, int32_t size) { return std::clamp(v, 0.0, double(size - 1)); };
    // Pixel centres lie at half positions on both sides of the mapping. At scale 2, back-buffer x
    // 3 gives 3.5 / 2 - 0.5 = 1.25 and a red of 20 + 11.25, rounded to 31; x 0 gives -0.25, which
    // is clamped to 0.
    const double u = texel((x - x0 + 0.5) / scaleX - 0.5, picture_->GetWidth());
    const double v = texel((y - y0 + 0.5) / scaleY - 0.5, picture_->GetHeight());
    return {int(std::lround(20 + u * kStep)), int(std::lround(20 + v * kStep)), -1};
  }

  static constexpr int kStep = 9;
  platform::HWND window_ = nullptr;
  common::Ref<Picture> picture_;
  common::Ref<PicturePlugin> plugin_;
  std::unique_ptr<tarn::CSurfaceUpdater> presenter_;
  ScopedEnv sink_{"PLAYHOST_NOTICE", "stderr"};
};

TEST_F(ReadBack, DirectPresentIsThePictureExactly) {
  Start(24, 16, 24, 16);
  // A failed ASSERT inside Start returns from Start alone, so the test has to stop itself before
  // using a half-made fixture.
  if (HasFatalFailure()) return;
  auto back = PresentAndRead(0);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 24; ++x) {
      const Rgb got = PixelOf(*back, x, y), want = PixelOf(*picture_, x, y);
      ASSERT_EQ(got.r, want.r) << x << "," << y;
      ASSERT_EQ(got.g, want.g) << x << "," << y;
      ASSERT_EQ(got.b, want.b) << x << "," << y;
    }
  }
}

TEST_F(ReadBack, CentredUnstretchedPictureIsExactWithBlackBorders) {
  Start(24, 16, 30, 16);  // three black columns either side
  if (HasFatalFailure()) return;
  // Although the picture passes through the texture here, it is drawn at its own size, so the
  // samples fall on texel centres and the comparison can be exact.
  auto back = PresentAndRead(0);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 30; ++x) {
      const Rgb got = PixelOf(*back, x, y);
      const bool inside = x >= 3 && x < 27;
      const Rgb want = inside ? PixelOf(*picture_, x - 3, y) : Rgb{0, 0, 0};
      ASSERT_EQ(got.r, want.r) << x << "," << y;
      ASSERT_EQ(got.g, want.g) << x << "," << y;
      ASSERT_EQ(got.b, want.b) << x << "," << y;
    }
  }
  int32_t vx = 0, vy = 0;
  EXPECT_TRUE(presenter_->ClientToView(3, 0, &vx, &vy));
  EXPECT_EQ(vx, 0);
}

TEST_F(ReadBack, StretchedPresentFollowsThePicture) {
  // The letterboxed size takes the smaller ratio, 30 / 16 = 1.875, which makes 45x30; the left
  // border is 15 / 2, rounded down to 7, leaving 8 columns on the right. The bicubic cases get a
  // wider tolerance because the filter does not follow the plane as closely.
  const struct {
    const char* name;
    int32_t cw, ch;
    uint32_t mode;
    int32_t x0, y0, dw, dh;
    int tolerance;
  } cases[] = {
      {"twice the view, linear", 48, 32, 0, 0, 0, 48, 32, 2},
      {"twice the view, bicubic", 48, 32, 1, 0, 0, 48, 32, 4},
      {"letterboxed, linear", 60, 30, 0, 7, 0, 45, 30, 2},
      {"letterboxed, bicubic", 60, 30, 1, 7, 0, 45, 30, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(24, 16, c.cw, c.ch);
    if (HasFatalFailure()) return;
    ASSERT_EQ(presenter_->GetDisplayWidth(), 24);  // not set up before the first present
    auto back = PresentAndRead(c.mode);
    EXPECT_EQ(presenter_->GetDisplayWidth(), c.dw);
    EXPECT_EQ(presenter_->GetDisplayHeight(), c.dh);
    const double sx = double(c.dw) / 24, sy = double(c.dh) / 16;
    for (int32_t y = 0; y < c.ch; ++y) {
      for (int32_t x = 0; x < c.cw; ++x) {
        const Rgb got = PixelOf(*back, x, y);
        if (x < c.x0 || x >= c.x0 + c.dw || y < c.y0 || y >= c.y0 + c.dh) {
          ASSERT_EQ(got.r + got.g + got.b, 0) << "border " << x << "," << y;
          continue;
        }
        // The render texture is larger than the view (powers of two): samples near the right
        // and bottom edges reach past the picture into texels nobody drew, so the plane holds
        // only where the filter stays inside it (one texel for linear, two for bicubic).
        const double u = (x - c.x0 + 0.5) / sx - 0.5, v = (y - c.y0 + 0.5) / sy - 0.5;
        const double reach = c.mode == 1 ? 2.0 : 1.0;
        if (u > 24 - reach || v > 16 - reach) continue;
        // The bicubic filter overshoots a little at the clamped top and left edges.
        const bool edge = u < 1.0 || v < 1.0;
        const int tolerance = c.tolerance + (edge && c.mode == 1 ? 6 : 0);
        const Rgb want = Plane(x, y, c.x0, c.y0, sx, sy);
        // Blue is left out: it wraps modulo 200 and is no plane, so Plane has no value for it.
        ASSERT_NEAR(got.r, want.r, tolerance) << x << "," << y;
        ASSERT_NEAR(got.g, want.g, tolerance) << x << "," << y;
      }
    }
    // The same order as in the destructor, since the next case opens a window of its own. Clearing
    // window_ keeps the destructor from destroying the last one twice.
    presenter_.reset();
    plugin_.reset();
    picture_.reset();
    platform::DestroyWindow(window_);
    window_ = nullptr;
  }
}

// A loss marked the way a failed present marks it: the next present releases and restores every
// resource (the render texture, the quad written again, the plug-in's texture) and shows the same
// picture, in both modes of the stretch.
TEST_F(ReadBack, LostDeviceIsRebuiltAndShowsTheSamePicture) {
  Start(24, 16, 48, 32);
  if (HasFatalFailure()) return;
  for (const uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    const auto before = PresentAndRead(mode);
    // The middle of the picture must not be black, or two empty frames would pass as equal below.
    ASSERT_GT(PixelOf(*before, 24, 16).r, 0);
    auto* engine = static_cast<graphengined3d11::CGraphEngine*>(presenter_->GraphEngine());
    engine->SimulateDeviceLoss();
    ASSERT_TRUE(engine->IsDeviceLost());
    // The same mode as before, so the filter is the same and the frames can be compared exactly.
    // The second round of the loop starts on the device restored here.
    const auto after = PresentAndRead(mode);
    EXPECT_FALSE(engine->IsDeviceLost());
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < 48; ++x) {
        const Rgb a = PixelOf(*before, x, y), b = PixelOf(*after, x, y);
        ASSERT_EQ(a.r, b.r) << x << "," << y;
        ASSERT_EQ(a.g, b.g) << x << "," << y;
        ASSERT_EQ(a.b, b.b) << x << "," << y;
      }
    }
  }
}

TEST_F(ReadBack, CaptureToBitmapFileWritesThePicture) {
  testsupport::TempDir tmp;
  canvasmaker::CreateCanvasMaker();
  Start(5, 3, 10, 6);
  if (HasFatalFailure()) return;
  // Called without a present beforehand. The file has the view's 5x3 pixels, not the client's
  // 10x6.
  ASSERT_TRUE(presenter_->CaptureToBitmapFile(tmp.engine() + "\\shot.bmp"));
  canvasmaker::DestroyCanvasMaker();
  const std::string file = tmp.ReadFile("shot.bmp");
  ASSERT_EQ(file.size(), 54u + 16u * 3u);  // 5 pixels of 3 bytes padded to 16
  for (int32_t y = 0; y < 3; ++y) {
    // Bitmap rows are stored bottom up after 54 bytes of headers, so picture row 0 starts at 54 +
    // 2 * 16 = 86. Within a pixel the order is blue, green, red.
    const size_t row = 54 + size_t(2 - y) * 16;  // bottom row first
    for (int32_t x = 0; x < 5; ++x) {
      const Rgb want = PixelOf(*picture_, x, y);
      EXPECT_EQ(uint8_t(file[row + x * 3 + 0]), want.b) << x << "," << y;
      EXPECT_EQ(uint8_t(file[row + x * 3 + 1]), want.g) << x << "," << y;
      EXPECT_EQ(uint8_t(file[row + x * 3 + 2]), want.r) << x << "," << y;
    }
    // The sixteenth byte of a row is padding and is written as zero.
    EXPECT_EQ(file[row + 15], '\0');
  }
}

// The main system as far as the sprite engine asks: the presenter's renderer.
class RendererMainSystem final : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    // The caller receives a reference of its own, as interface queries require. Other interfaces,
    // or a missing renderer, are answered with null.
    if (!IsEqualInterfaceID(*id, IID_IGraphEngine) || engine == nullptr) return nullptr;
    engine->AddRef();
    return engine;
  }
  // Not owned; the presenter has to keep the renderer alive while this object is registered.
  IGraphEngine* engine = nullptr;
};

// The screenshot command (Alt+S) after a presented sprite frame saves what the sprite engine's
// capture renders, not the empty picture a plain capture of the drawn view would give.
TEST_F(ReadBack, ScreenshotAfterAPresentedFrameIsTheSpriteEnginesCapture) {
  constexpr int32_t kW = 64, kH = 48;
  testsupport::TempDir tmp;
  ScopedEnv sink("PLAYHOST_NOTICE", "stderr");
  canvasmaker::CreateCanvasMaker();
  Start(kW, kH, kW, kH);
  if (HasFatalFailure()) return;
  RendererMainSystem main;
  main.engine = presenter_->GraphEngine();
  ASSERT_TRUE(mainsystem::CreateRegistry());
  // The sprite engine finds the renderer by asking this entry, so it is in place before the engine
  // is made. It points to a local object, and the registry is therefore destroyed before the test
  // returns.
  mainsystem::RegisterEntry() = &main;
  ASSERT_TRUE(pirrow::CreateSpriteEngine());
  pirrow::CClassicStageEngine* sprites = pirrow::GetSpriteEngine();
  ASSERT_TRUE(sprites->CreateRenderObjects());

  // A red 4 x 3 sprite at (10, 5).
  auto red = common::AdoptRef(new Picture(4, 3));
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      uint8_t* p = red->GetPixelAddress(x, y);
      p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    }
  }
  auto sprite = common::AdoptRef(new pirrow::CSprite());
  sprite->SetSurface(red.get());
  // From here the sprite's hold on the surface is what keeps the pixels available for drawing.
  red.reset();
  auto corner = [&](float px, float py, float u, float v) {
    // Turns view pixels into a range of 2 across the view with y pointing down as negative: (10,
    // 5) becomes (0.3125, -0.2083). The origin stays at the top-left corner. Texture coordinates
    // are in surface pixels, 0 to 4 and 0 to 3, not fractions.
    return pirrow::SpriteCorner{px * 2 / kW, -py * 2 / kH, 0, 1, u, v};
  };
  sprite->SetDrawParameters(corner(10, 5, 0, 0), corner(14, 5, 4, 0), corner(10, 8, 0, 3),
                            corner(14, 8, 4, 3), kW, kH);
  sprite->SetFilterMode(0);
  ASSERT_TRUE(sprites->QueueSprite(sprite.get()));
  sprite.reset();  // the list holds it now
  ASSERT_TRUE(sprites->DrawFrame());
  ASSERT_TRUE(presenter_->Present(window_, nullptr, 0, false));

  NoticeCapture notices;
  // The time comes from a function argument, so a fixed one makes the file name predictable;
  // single-digit parts are padded, hour 9 becoming 09. The Screenshot folder lies below the
  // directory passed in.
  tarn::SaveScreenshot(nullptr, tmp.engine() + "\\save\\", "Game", *presenter_,
                       [] { return tarn::LocalTime{2014, 3, 7, 9, 5, 2}; });
  const std::string file = tmp.ReadFile("save/Screenshot/Game_20140307_090502.bmp");
  // The reference picture is rendered by the sprite engine itself, so it has to be taken before
  // that engine is destroyed.
  Picture capture(kW, kH);
  ASSERT_TRUE(pirrow::CaptureScreen(&capture));
  // Taken down in the reverse order of creation, and ahead of the checks below, so that a failing
  // assertion there does not leave these global objects to the next test.
  pirrow::DestroySpriteEngine();
  mainsystem::DestroyRegistry();
  canvasmaker::DestroyCanvasMaker();

  ASSERT_EQ(notices.Notices().size(), 1u);
  const size_t stride = kW * 3;  // 192: already a multiple of four
  ASSERT_EQ(file.size(), 54u + stride * kH);
  for (int32_t y = 0; y < kH; ++y) {
    // Picture row 0 is the last in the file, at 54 + 47 * 192 = 9078.
    const size_t row = 54 + size_t(kH - 1 - y) * stride;  // bottom row first
    for (int32_t x = 0; x < kW; ++x) {
      const Rgb want = PixelOf(capture, x, y);
      const Rgb got{uint8_t(file[row + x * 3 + 2]), uint8_t(file[row + x * 3 + 1]),
                    uint8_t(file[row + x * 3 + 0])};
      ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << x << "," << y;
      // Equality with the reference alone would also hold for two empty pictures. The sprite's own
      // pixels, columns 10 to 13 and rows 5 to 7, must be red as well, and red must be zero
      // elsewhere.
      const bool inside = x >= 10 && x < 14 && y >= 5 && y < 8;
      ASSERT_EQ(got.r, inside ? 255 : 0) << x << "," << y;
    }
  }
}

}  // namespace readback

}  // namespace
