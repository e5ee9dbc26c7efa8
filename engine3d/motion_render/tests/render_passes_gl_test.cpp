// The 3D passes drawn by the OpenGL renderer, headless on Mesa, checked by reading pixels back:
// render targets of every format, the two-pass blur, and a floor with a cube over it lit by a
// shadow map.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/core/math3d.h"
#include "engine3d/motion_render/renderer/frame_passes.h"
#include "engine3d/motion_render/tests/gl_scene.h"
#include "render/tests/render_fixture.h"

namespace {

using teskengine::MeshVertex;

class RenderPassesGL : public rendertest::RenderTest {};

// The texel values of a texture, read through GL as floats (four a texel).
std::vector<float> ReadTexture(ITexture* texture, int32_t width, int32_t height) {
  std::vector<float> out(size_t(width) * size_t(height) * 4, -1.0f);
  if (!texture->Bind(0, kFilterPoint, 0, true)) return {};
  glActiveTexture(GL_TEXTURE0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  return out;
}

TEST_F(RenderPassesGL, EveryFormatReadsBackItsClearColourAfterResolve) {
  Start(16, 16, 16, 16);
  if (HasFatalFailure()) return;
  // Red 1, green 0, blue 1, alpha 1: exact in every format.
  const struct {
    int32_t format;
    int32_t channels;
  } formats[] = {{1, 4}, {2, 4}, {3, 2}, {4, 1}};
  for (const auto& f : formats) {
    for (int32_t multisample : {0, 2}) {
      teskengine::CRenderTarget target;
      ASSERT_TRUE(target.Create(8, 4, f.format, multisample, false, engine_))
          << f.format << " " << multisample;
      ASSERT_TRUE(target.BeginRender());
      ASSERT_TRUE(engine_->ClearColor(0xFFFF00FFu));
      ASSERT_TRUE(target.EndRender());
      const std::vector<float> texels = ReadTexture(target.texture(), 8, 4);
      ASSERT_EQ(texels.size(), 8u * 4u * 4u);
      const float expected[4] = {1.0f, 0.0f, 1.0f, 1.0f};
      for (size_t i = 0; i < texels.size(); i += 4) {
        for (int32_t c = 0; c < f.channels; ++c)
          ASSERT_EQ(texels[i + size_t(c)], expected[c])
              << "format " << f.format << " ms " << multisample << " texel " << i / 4;
      }
    }
  }
  // The byte format also through the surface copy, a colour of mixed bytes.
  teskengine::CRenderTarget target;
  ASSERT_TRUE(target.Create(8, 4, 1, 2, false, engine_));
  ASSERT_TRUE(target.BeginRender());
  ASSERT_TRUE(engine_->ClearColor(0x80402010u));
  ASSERT_TRUE(target.EndRender());
  rendertest::SurfacePtr surface = rendertest::MakeSurface(8, 4);
  ASSERT_TRUE(target.texture()->CopyToSurface(surface.get()));
  EXPECT_EQ(surface->Get(0, 0), 0x40201080u);  // R, G, B, A bytes
  EXPECT_EQ(surface->Get(7, 3), 0x40201080u);
}

TEST_F(RenderPassesGL, AOneTexelBlurSpreadsSymmetrically) {
  Start(16, 16, 16, 16);
  if (HasFatalFailure()) return;
  rendertest::SurfacePtr picture = rendertest::MakeSurface(9, 9);
  picture->Fill(0x000000FFu);
  picture->Set(4, 4, 0xFFFFFFFFu);
  ITexture* source = engine_->CreateTexture();
  ASSERT_TRUE(source->Create(picture.get(), false));
  teskengine::CBlurBuffer blur;
  ASSERT_TRUE(blur.Create(1, 9, 9, 3, engine_, false, false));
  ASSERT_TRUE(blur.Blur(engine_, source, 9, 9));
  rendertest::SurfacePtr out = rendertest::MakeSurface(9, 9);
  ASSERT_TRUE(blur.result()->CopyToSurface(out.get()));
  auto red = [&](int x, int y) { return int(out->Get(x, y) >> 24); };
  EXPECT_GT(red(4, 4), 0);
  EXPECT_GT(red(3, 4), 0);
  EXPECT_GT(red(3, 3), 0);
  EXPECT_EQ(red(2, 4), 0);
  EXPECT_EQ(red(4, 6), 0);
  for (int d = 1; d <= 2; ++d) {
    EXPECT_NEAR(red(4 - d, 4), red(4 + d, 4), 1) << d;
    EXPECT_NEAR(red(4, 4 - d), red(4, 4 + d), 1) << d;
    EXPECT_NEAR(red(4 - d, 4), red(4, 4 - d), 1) << d;
    EXPECT_NEAR(red(4 - d, 4 - d), red(4 + d, 4 + d), 1) << d;
  }
  source->Release();
}

// ---- a floor and a cube

MeshVertex Vertex(float x, float y, float z, uint32_t rgba) {
  MeshVertex v{};
  v.x = x, v.y = y, v.z = z;
  v.ny = 1.0f;
  v.color0 = v.color1 = rgba;
  return v;
}

void AddQuad(std::vector<MeshVertex>& out, const MeshVertex& a, const MeshVertex& b,
             const MeshVertex& c, const MeshVertex& d) {
  out.insert(out.end(), {a, b, c, a, c, d});
}

// The floor y = 0 over x, z in -6..6 (white) or the box x, z in -1..1, y in 1..2 (red).
std::vector<MeshVertex> MakeFloor() {
  std::vector<MeshVertex> v;
  const uint32_t white = 0xFFFFFFFFu;
  AddQuad(v, Vertex(-6, 0, -6, white), Vertex(6, 0, -6, white), Vertex(6, 0, 6, white),
          Vertex(-6, 0, 6, white));
  return v;
}

// Stripes one unit wide across x, black and white, over x, z in -6..6.
std::vector<MeshVertex> MakeStripedFloor() {
  std::vector<MeshVertex> v;
  for (int i = -6; i < 6; ++i) {
    const uint32_t c = (i & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u;
    const float x0 = float(i), x1 = float(i + 1);
    AddQuad(v, Vertex(x0, 0, -6, c), Vertex(x1, 0, -6, c), Vertex(x1, 0, 6, c),
            Vertex(x0, 0, 6, c));
  }
  return v;
}

std::vector<MeshVertex> MakeCube(float bottom = 1.0f, float top = 2.0f) {
  std::vector<MeshVertex> v;
  const uint32_t red = 0xFFFF0000u;  // 0xAARRGGBB, as the mesh layout keeps colours
  auto p = [&](int i) {
    return Vertex(i & 1 ? 1.0f : -1.0f, i & 2 ? top : bottom, i & 4 ? 1.0f : -1.0f, red);
  };
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) AddQuad(v, p(f[0]), p(f[1]), p(f[2]), p(f[3]));
  return v;
}

class MeshDrawable final : public teskengine::CDrawInstance, public teskengine::IShadowCaster {
 public:
  MeshDrawable(IGraphEngine* graph, const std::vector<MeshVertex>& vertices, bool receives)
      : graph_(graph), count_(int32_t(vertices.size())), receives_(receives) {
    buffer_ = graph->CreateVertexBuffer();
    created_ = buffer_->CreateWithData(count_, teskengine::kMeshVertexKinds, 10, vertices.data());
  }
  ~MeshDrawable() override { buffer_->Release(); }
  bool created() const { return created_; }

  bool Draw(int32_t pass, teskengine::CRenderer* renderer, IGraphEngine* graph) override {
    if (pass != 0 && pass != 3) return true;
    teskengine::CDrawParam draw;
    draw.lighting = false;
    draw.zPass = pass == 3;
    draw.shadowReceive = receives_;
    if (!graph->SetDepthTest(true) || !graph->SetDepthWrite(true) || !graph->SetCullMode(0))
      return false;
    return renderer->SetupDraw(draw) && buffer_->Bind() && buffer_->DrawTriangles(0, count_ / 3);
  }
  bool IsAlpha() override { return false; }
  float GetDepth() override { return 0.0f; }
  uint32_t Query(int32_t) override { return 0; }
  bool DrawShadow(teskengine::CShadowMap& map) override {
    math::Matrix world;
    math::MatrixIdentity(&world);
    return graph_->SetCullMode(0) && map.DrawMesh(world, false, nullptr, nullptr) &&
           buffer_->Bind() && buffer_->DrawTriangles(0, count_ / 3);
  }

 private:
  IGraphEngine* graph_;
  IVertexBuffer* buffer_ = nullptr;
  int32_t count_;
  bool receives_;
  bool created_ = false;
};

// The camera 10 above the origin looking down (screen up = +Z), 90 degrees across 64 pixels: a
// floor point (x, 0, z) shows at column (x / 10 + 1) * 32. The light comes down at 45 degrees
// towards +X, so the cube (x -1..1, y 1..2) shades the floor from x = 0 to 3; x = 2 is in its
// shadow and out of its sight, x = -3 open floor.
using SceneSetup = glscene::Scene;

SceneSetup MakeScene(teskengine::CRenderer& renderer, int32_t size) {
  return glscene::SetUpScene(renderer, size, {0, 10, 0}, {0, 0, 0}, {0, 0, 1});
}

TEST_F(RenderPassesGL, AFloorPixelInTheCubesShadowIsDarker) {
  constexpr int32_t kSize = 64;
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  auto floor = common::Ref<MeshDrawable>::Adopt(new MeshDrawable(engine_, MakeFloor(), true));
  auto cube = common::Ref<MeshDrawable>::Adopt(new MeshDrawable(engine_, MakeCube(), false));
  ASSERT_TRUE(floor->created() && cube->created());

  uint32_t shaded[2] = {0, 0}, open[2] = {0, 0};
  for (int withShadows = 0; withShadows < 2; ++withShadows) {
    teskengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Init(engine_));
    const SceneSetup scene = MakeScene(renderer, kSize);
    teskengine::CSplitShadowMap shadows;
    ASSERT_TRUE(shadows.Create(6, engine_));  // 64 x 64
    shadows.lightDirection = {1.0f, -1.0f, 0.0f};
    shadows.cameraDirection = {0.0f, -1.0f, 0.0f};
    shadows.cameraView = scene.view;
    shadows.projection = scene.projection;
    teskengine::CFrameResources frame;
    if (withShadows != 0) {
      frame.shadows = &shadows;
      frame.casters.push_back(cube.get());
      frame.casterVolumes.volumes.push_back({0.0f, 1.5f, 0.0f, std::sqrt(3.0f)});
    }
    teskengine::CDrawInstanceList list;
    list.Add(floor.get());
    list.Add(cube.get());
    const rendertest::SurfacePtr picture = rendertest::FrameDrawnBy(
        engine_,
        [&] {
          return engine_->Clear(0xFF000000u, 1.0f) &&
                 teskengine::DrawFramePasses(renderer, list, frame);
        },
        kSize, kSize);
    shaded[withShadows] = picture->Get(38, 32);
    open[withShadows] = picture->Get(22, 32);
    EXPECT_EQ(picture->Get(32, 32) >> 8, 0xFF0000u) << "the cube's top";
  }
  // Without shadows both floor pixels are the floor's white; with them the shaded one is darker.
  EXPECT_EQ(shaded[0], open[0]);
  EXPECT_EQ(open[0] >> 8, 0xFFFFFFu);
  EXPECT_EQ(open[1], open[0]);
  const int32_t lit = int32_t(open[1] >> 24), dark = int32_t(shaded[1] >> 24);
  EXPECT_GT(lit - dark, 100) << std::hex << shaded[1];
}

// The raw map: light straight down onto the cube; the top face (y = 2) at the centre texel, the
// cleared 1 in a corner. Values of two-channel half floats, compared to half precision.
TEST_F(RenderPassesGL, TheShadowMapHoldsTheCastersDepth) {
  Start(16, 16, 16, 16);
  if (HasFatalFailure()) return;
  auto cube = common::Ref<MeshDrawable>::Adopt(new MeshDrawable(engine_, MakeCube(), false));
  teskengine::CSplitShadowMap shadows;
  ASSERT_TRUE(shadows.Create(6, engine_));
  shadows.lightDirection = {0.0f, -1.0f, 0.0f};
  shadows.cameraDirection = {0.0f, 0.0f, 1.0f};
  teskengine::CSphereVolumeList casters;
  const float radius = std::sqrt(3.0f);
  casters.volumes.push_back({0.0f, 1.5f, 0.0f, radius});
  ASSERT_TRUE(shadows.DrawSplit(0, 0, casters, 0.0f, 1.0f));
  ASSERT_TRUE(shadows.BeginRender(0));
  teskengine::CShadowMap& map = *shadows.maps()[0];
  ASSERT_TRUE(cube->DrawShadow(map));
  engine_->ResetRenderState();
  ASSERT_TRUE(map.EndRender());  // blurs into the blur buffer; the map itself stays
  const std::vector<float> texels = ReadTexture(map.mapTexture(), 64, 64);
  ASSERT_EQ(texels.size(), 64u * 64u * 4u);
  std::vector<float> raw(64 * 64);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = texels[4 * i];
  // The eye at 1.5 + r' with r' = 1.03 sqrt(3); the top face r' - 0.5 deep; near r' - sqrt(3),
  // range 2.2 sqrt(3).
  const float r = radius * 1.03f;
  const float expected = ((r - 0.5f) - (r - radius)) / (2.2f * radius);
  EXPECT_NEAR(raw[32 * 64 + 32], expected, 1e-3f);
  EXPECT_NEAR(raw[31 * 64 + 31], expected, 1e-3f);
  EXPECT_EQ(raw[0], 1.0f);
  EXPECT_EQ(raw[63 * 64 + 63], 1.0f);
}

// One frame of the scene (floor, cube) with the given effects; the picture read back.
rendertest::SurfacePtr DrawScene(graphengined3d11::CGraphEngine* engine,
                                 teskengine::CRenderer& renderer,
                                 teskengine::CDrawInstanceList& list,
                                 teskengine::CFrameResources& frame, int32_t size) {
  return rendertest::FrameDrawnBy(
      engine,
      [&] {
        return engine->Clear(0xFF000000u, 1.0f) &&
               teskengine::DrawFramePasses(renderer, list, frame);
      },
      size, size);
}

int32_t Channel(uint32_t rgba, int shift) {
  return int32_t((rgba >> shift) & 0xFFu);
}

// A cube standing on the floor (y 0..1), seen from above: the floor pixels beside it have the
// cube's top, 0.05 of the far clip nearer, within the occlusion range; floor far from it has
// only floor around.
TEST_F(RenderPassesGL, SSAODarkensTheFloorBesideTheCubeOnly) {
  constexpr int32_t kSize = 64;
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  auto floor = common::Ref<MeshDrawable>::Adopt(new MeshDrawable(engine_, MakeFloor(), false));
  auto cube =
      common::Ref<MeshDrawable>::Adopt(new MeshDrawable(engine_, MakeCube(0.0f, 1.0f), false));
  teskengine::CDrawInstanceList list;
  list.Add(floor.get());
  list.Add(cube.get());
  uint32_t beside[2], open[2];
  for (int on = 0; on < 2; ++on) {
    teskengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Init(engine_));
    const SceneSetup scene = MakeScene(renderer, kSize);
    teskengine::CRenderTarget depthMap;
    ASSERT_TRUE(depthMap.Create(kSize, kSize, kRenderTextureR32F, 0, false, engine_));
    teskengine::CSSAOFrame ssao;
    ASSERT_TRUE(ssao.Create(kSize, kSize, engine_));
    teskengine::CFrameResources frame;
    frame.depthMap = &depthMap;
    frame.projection = scene.projection;
    // Black occlusion, full strength, one turn, radii 0.02 to 0.08 of the picture, range 0.1.
    frame.ssaoParams = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.02f, 0.08f, 0.0f, 0.1f};
    if (on != 0) frame.ssao = &ssao;
    const rendertest::SurfacePtr picture = DrawScene(engine_, renderer, list, frame, kSize);
    beside[on] = picture->Get(37, 32);
    open[on] = picture->Get(20, 32);
  }
  EXPECT_EQ(beside[0] >> 8, 0xFFFFFFu);
  // Colour unchanged (the alpha channel takes the composite's, as every blend does).
  EXPECT_EQ(open[0] >> 8, 0xFFFFFFu);
  EXPECT_EQ(open[1] >> 8, open[0] >> 8);
  EXPECT_GT(Channel(beside[0], 24) - Channel(beside[1], 24), 20) << std::hex << beside[1];
}

// A striped floor in focus and a cube top (y = 1) a tenth of the far clip nearer: the floor keeps
// its stripes, the cube's top takes in its surroundings.
TEST_F(RenderPassesGL, DepthOfFieldKeepsTheFocusAndSpreadsTheRest) {
  constexpr int32_t kSize = 64;
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  auto floor =
      common::Ref<MeshDrawable>::Adopt(new MeshDrawable(engine_, MakeStripedFloor(), false));
  auto cube =
      common::Ref<MeshDrawable>::Adopt(new MeshDrawable(engine_, MakeCube(0.0f, 1.0f), false));
  teskengine::CDrawInstanceList list;
  list.Add(floor.get());
  list.Add(cube.get());
  rendertest::SurfacePtr pictures[2];
  for (int on = 0; on < 2; ++on) {
    teskengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Init(engine_));
    MakeScene(renderer, kSize);
    teskengine::CRenderTarget depthMap, target;
    ASSERT_TRUE(depthMap.Create(kSize, kSize, kRenderTextureR32F, 0, false, engine_));
    ASSERT_TRUE(target.Create(kSize, kSize, kRenderTextureRGBA8, 0, false, engine_));
    teskengine::CDOFFrame dof;
    ASSERT_TRUE(dof.Create(kSize, kSize, engine_));
    teskengine::CFrameResources frame;
    frame.depthMap = &depthMap;
    if (on != 0) {
      frame.dof = &dof;
      frame.dofTarget = &target;
    }
    // Focus at 10 (the floor); lens factor 0.1² / (10 x 1) x 64 x 27.8 = 1.78 per unit of depth.
    frame.dofParams[0] = 10.0f;
    frame.dofParams[1] = 1.0f;
    frame.dofParams[2] = 100.0f;
    pictures[on] = DrawScene(engine_, renderer, list, frame, kSize);
  }
  for (int x : {14, 18, 22, 40, 46, 50}) {
    for (int shift : {24, 16, 8})
      EXPECT_NEAR(Channel(pictures[1]->Get(x, 32), shift), Channel(pictures[0]->Get(x, 32), shift),
                  1)
          << "floor pixel " << x;
  }
  const uint32_t sharp = pictures[0]->Get(32, 32), soft = pictures[1]->Get(32, 32);
  EXPECT_EQ(sharp >> 8, 0xFF0000u);
  const int32_t change = std::abs(Channel(soft, 24) - 255) + Channel(soft, 16) + Channel(soft, 8);
  EXPECT_GT(change, 30) << std::hex << soft;
}

// ---- draws in a row through one renderer

// Two squares drawn one after the other through one renderer with the same shader, the second
// moved right and differing from the first in one value of its draw, of the scene or of the graph
// engine. The pair shows each square as it shows when drawn alone by a renderer of its own,
// whatever way the renderer sets the second draw up.
TEST_F(RenderPassesGL, DrawsInARowShowTheirOwnValues) {
  constexpr int32_t kSize = 32;
  Start(kSize, kSize, kSize, kSize);
  if (HasFatalFailure()) return;
  // A square of side 2 facing the camera, grey with half alpha.
  auto corner = [](float x, float y) {
    MeshVertex v = Vertex(x, y, 0.0f, 0x80808080u);
    v.ny = 0.0f;
    v.nz = -1.0f;
    return v;
  };
  std::vector<MeshVertex> vertices;
  AddQuad(vertices, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
  IVertexBuffer* square = engine_->CreateVertexBuffer();
  ASSERT_TRUE(square->CreateWithData(int32_t(vertices.size()), teskengine::kMeshVertexKinds, 10,
                                     vertices.data()));
  auto block = [](std::initializer_list<std::pair<int32_t, float>> values) {
    auto list = common::AdoptRef(new teskengine::CLightParamList);
    list->SetValue(8, 0.0f), list->SetValue(9, 0.0f), list->SetValue(10, 1.0f);
    for (int32_t i = 11; i <= 16; ++i) list->SetValue(i, 0.5f);
    for (const auto& [index, value] : values) list->SetValue(index, value);
    return list;
  };
  const auto lights = block({});
  const auto otherLights = block({{12, 0.0f}, {15, 0.0f}});
  // Pictures of one colour each, for draws that differ in their textures.
  auto picture = [&](uint32_t rgba) {
    rendertest::SurfacePtr surface = rendertest::MakeSurface(2, 2);
    surface->Fill(rgba);
    ITexture* texture = engine_->CreateTexture();
    EXPECT_TRUE(texture->Create(surface.get(), false));
    return texture;
  };
  ITexture* const red = picture(0xFF0000FFu);
  ITexture* const green = picture(0x00FF00FFu);

  struct Setting {
    teskengine::CDrawParam draw;
    int32_t alphaReference = 0;  // alpha test off at 0
  };
  using Change = std::function<void(Setting&, teskengine::CRenderer&)>;
  const auto lit = [&](Setting& s, teskengine::CRenderer& r) {
    s.draw.lighting = true;
    r.renderParam().lighting = 1;
    r.renderParam().SetLightParamList(lights.get());
  };
  const struct {
    const char* what;
    Change both;    // applied before the first draw
    Change second;  // applied after it, before the second
  } cases[] = {
      {"only the world matrix", nullptr, nullptr},
      {"the main texture", [&](Setting& s, teskengine::CRenderer&) { s.draw.texture = red; },
       [&](Setting& s, teskengine::CRenderer&) { s.draw.texture = green; }},
      {"the multiply colour", nullptr,
       [](Setting& s, teskengine::CRenderer&) { s.draw.mulColor[1] = 0.0f; }},
      {"the add colour", nullptr,
       [](Setting& s, teskengine::CRenderer&) { s.draw.addColor[2] = 0.5f; }},
      {"the multiply alpha under the alpha test",
       [](Setting& s, teskengine::CRenderer&) { s.alphaReference = 0x20; },
       [](Setting& s, teskengine::CRenderer&) { s.draw.mulAlpha = 0.1f; }},
      {"the alpha test's reference",
       [](Setting& s, teskengine::CRenderer&) { s.alphaReference = 0x20; },
       [](Setting& s, teskengine::CRenderer&) { s.alphaReference = 0xC0; }},
      {"the grayscale amount",
       [](Setting& s, teskengine::CRenderer&) { s.draw.grayscale = 0.25f; },
       [](Setting& s, teskengine::CRenderer&) { s.draw.grayscale = 1.0f; }},
      {"a value of the light block", lit,
       [&](Setting&, teskengine::CRenderer&) { lights->SetValue(16, 0.0f); }},
      {"another light block", lit,
       [&](Setting&, teskengine::CRenderer& r) {
         r.renderParam().SetLightParamList(otherLights.get());
       }},
      {"the scene's lighting switch", lit,
       [](Setting&, teskengine::CRenderer& r) { r.renderParam().lighting = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 11; i <= 16; ++i) lights->SetValue(i, 0.5f);
    // draws: 1 the first square alone, 2 the second alone, 3 both in a row.
    auto frameOf = [&](int32_t draws, uint64_t* stampChange) {
      teskengine::CRenderer renderer;
      EXPECT_TRUE(renderer.Init(engine_));
      glscene::SetUpScene(renderer, kSize, {0, 0, -5}, {0, 0, 0}, {0, 1, 0});
      Setting s;
      if (c.both) c.both(s, renderer);
      auto drawAt = [&](float x) {
        const math::Vector3 at{x, 0.0f, 0.0f};
        math::Matrix world;
        teskengine::MatrixTranslation(&world, &at);
        teskengine::CopyMatrixToRecord(world, s.draw.worldMatrix);
        return engine_->SetAlphaTest(s.alphaReference != 0, s.alphaReference) &&
               engine_->SetDepthTest(true) && engine_->SetDepthWrite(true) &&
               engine_->SetCullMode(0) && renderer.SetupDraw(s.draw) && square->Bind() &&
               square->DrawTriangles(0, 2);
      };
      return rendertest::FrameDrawnBy(
          engine_,
          [&] {
            if (!engine_->Clear(0xFF000000u, 1.0f)) return false;
            if (draws != 2 && !drawAt(-2.5f)) return false;
            if (c.second) c.second(s, renderer);
            const uint64_t before = engine_->GetShader3DStamp();
            const bool drawn = draws == 1 || drawAt(2.5f);
            if (stampChange != nullptr) *stampChange = engine_->GetShader3DStamp() - before;
            return drawn && engine_->SetAlphaTest(false, 0);
          },
          kSize, kSize);
    };
    const rendertest::SurfacePtr first = frameOf(1, nullptr);
    for (int32_t i = 11; i <= 16; ++i) lights->SetValue(i, 0.5f);
    const rendertest::SurfacePtr second = frameOf(2, nullptr);
    for (int32_t i = 11; i <= 16; ++i) lights->SetValue(i, 0.5f);
    uint64_t stampChange = 1;
    const rendertest::SurfacePtr both = frameOf(3, &stampChange);
    ASSERT_TRUE(first && second && both);
    // The unchanged second square takes the short way (the set-up stamp stays).
    if (c.second == nullptr) {
      EXPECT_EQ(stampChange, 0u);
    }
    int32_t covered = 0, wrong = 0;
    std::string firstWrong;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const uint32_t background = 0x000000FFu;
        const uint32_t alone =
            second->Get(x, y) != background ? second->Get(x, y) : first->Get(x, y);
        covered += alone != background ? 1 : 0;
        if (both->Get(x, y) == alone) continue;
        if (wrong++ == 0) firstWrong = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, 0) << "first at pixel " << firstWrong;
    EXPECT_GT(covered, 0);
  }
  square->Release();
  red->Release();
  green->Release();
}

}  // namespace
