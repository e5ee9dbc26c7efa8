// The renderer's set-up chain, render targets, blur buffers, shadow maps and post effects against
// the recording graph engine: the calls each makes, in order, and the values it computes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine3d/core/math3d.h"
#include "engine3d/motion_render/renderer/frame_passes.h"
#include "tests/support/recording_graph_engine.h"

namespace {

using rendertest::RecordingGraphEngine;
using rendertest::RecordingTexture;
using teskengine::CDrawParam;

// The raw pointer from new goes straight into the Ref, which then owns the engine for the rest of
// the test. The 64 by 32 size given here is also the viewport the frame test expects when no
// effect is on.
common::Ref<RecordingGraphEngine> MakeEngine() {
  return common::Ref<RecordingGraphEngine>::Adopt(new RecordingGraphEngine(64, 32));
}

struct Point {
  float x, y, z;
};

// (x, y, z, 1) x m divided by w.
Point Apply(const math::Matrix& m, float x, float y, float z) {
  // The point is a row vector, so the translation is read from elements 12 to 14 and w comes from
  // column 3. There is no guard for a w of 0; the callers pick points in front of the projection
  // centre.
  const float* e = m.m;
  float out[4];
  // The four sums are finished before the division, so a matrix chain that passes through several
  // projections needs only this one divide at the end.
  for (int c = 0; c < 4; ++c) out[c] = x * e[c] + y * e[4 + c] + z * e[8 + c] + e[12 + c];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// ---- anisotropy and the set-up chain

TEST(RendererSetup, AnisotropyFallbackGivesTheBindLevel) {
  // From the rows, level 2 needs a maximum of at least 4, level 3 needs 8 and level 4 needs 16. A
  // level out of reach steps down to the next one that fits: 3 with a maximum of 4 gives 2, and
  // with a maximum of 2 gives 1. Without support anything above 1 becomes 1, whatever the maximum
  // says.
  struct Case {
    int32_t wanted;
    bool supported;
    uint32_t max;
    int32_t bound;
  } cases[] = {{0, true, 16, 0}, {1, true, 16, 1}, {1, false, 0, 1},  {2, true, 16, 2},
               {2, true, 4, 2},  {2, true, 2, 1},  {3, true, 16, 3},  {3, true, 8, 3},
               {3, true, 4, 2},  {3, true, 2, 1},  {4, true, 16, 4},  {4, true, 8, 3},
               {4, true, 4, 2},  {4, true, 1, 1},  {4, false, 16, 1}, {2, false, 16, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(teskengine::FallBackFilterLevel(c.wanted, c.supported, c.max), c.bound)
        << c.wanted << " " << c.supported << " " << c.max;
    // The same level reaches the bind of every draw texture.
    auto engine = MakeEngine();
    // The capabilities are set before Init, so the result is the same whether the renderer reads
    // them there or at the bind.
    engine->anisotropy = c.supported;
    engine->maxAnisotropy = c.max;
    teskengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Init(engine.get()));
    // Level 2 is needed to reach the binds at all: at shading level 1 SetupDraw returns false and
    // calls nothing.
    renderer.config().ShadingLevel = 2;
    renderer.renderParam().textureFilter = c.wanted;
    auto texture = common::Ref<ITexture>::Adopt(engine->CreateTexture());
    CDrawParam draw;
    draw.texture = texture.get();
    // This flag is what gives "clamp 1" in the expected bind; the next test leaves it unset and
    // gets "clamp 0" on stage 0.
    draw.textureAddress = true;
    // Drops the calls made by Init and the texture creation, so the list holds what SetupDraw did
    // and nothing else.
    engine->calls.clear();
    ASSERT_TRUE(renderer.SetupDraw(draw));
    // The whole list is compared, so a second bind on another stage would fail here as well as a
    // wrong level.
    EXPECT_EQ(engine->CallsStartingWith("Bind"),
              std::vector<std::string>{
                  "Bind t" + std::to_string(static_cast<RecordingTexture*>(texture.get())->Id()) +
                  " stage 0 filter " + std::to_string(c.bound) + " clamp 1"});
  }
}

// One draw with every texture slot it uses filled is compared call for call; after that one
// condition at a time is broken and put back, so each refusal has a single cause.
TEST(RendererSetup, DrawSetsTheShaderThenBindsEachTextureOnItsStage) {
  auto engine = MakeEngine();
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine.get()));
  // Init leaves exactly one call behind, a reset of the render state, so drawing starts from known
  // defaults.
  EXPECT_EQ(engine->calls, std::vector<std::string>{"ResetRenderState"});
  renderer.config().ShadingLevel = 2;
  renderer.renderParam().textureFilter = 1;
  renderer.renderParam().softFogEdge = 1;
  renderer.renderParam().softFogEdgeRange = 2.0f;
  renderer.renderParam().lightMap = 1;
  common::Ref<ITexture> t[6];
  for (auto& texture : t) texture = common::Ref<ITexture>::Adopt(engine->CreateTexture());
  // The depth map is set on the render parameters, not on the draw, and is a plain pointer here;
  // the array t keeps the texture alive.
  renderer.renderParam().zMapTexture = t[5].get();
  CDrawParam draw;
  draw.texture = t[0].get();
  draw.lightMapTexture = t[1].get();
  draw.bumpTexture = t[2].get();
  draw.overlayTexture1 = t[3].get();
  draw.overlayTexture2 = t[4].get();
  // Only the light map is clamped by this flag: stage 1 shows clamp 1 while stages 0 and 2 to 4
  // stay at 0.
  draw.lightMapAddress = true;
  draw.softFogEdge = true;
  engine->calls.clear();
  ASSERT_TRUE(renderer.SetupDraw(draw));
  auto id = [&](int i) { return std::to_string(static_cast<RecordingTexture*>(t[i].get())->Id()); };
  // The shader must be set before the textures. Stage 5 is skipped because no shadow map is in
  // play; the frame test shows the blurred shadow map bound there. The depth map on stage 6 takes
  // filter 0 and clamp 1 whatever the texture filter says.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{
                               "SetShader3D kind 0",
                               "Bind t" + id(0) + " stage 0 filter 1 clamp 0",
                               "Bind t" + id(1) + " stage 1 filter 1 clamp 1",
                               "Bind t" + id(2) + " stage 2 filter 1 clamp 0",
                               "Bind t" + id(3) + " stage 3 filter 1 clamp 0",
                               "Bind t" + id(4) + " stage 4 filter 1 clamp 0",
                               "Bind t" + id(5) + " stage 6 filter 0 clamp 1",
                           }));

  // A failed bind ends the set-up; soft fog edges without a depth map fail.
  engine->refuseStage[2] = true;
  EXPECT_FALSE(renderer.SetupDraw(draw));
  // The refusal is lifted first, so the next failure can only come from the missing depth map.
  engine->refuseStage.clear();
  renderer.renderParam().zMapTexture = nullptr;
  EXPECT_FALSE(renderer.SetupDraw(draw));
  // Shading level 1: nothing reaches the graph engine.
  renderer.renderParam().zMapTexture = t[5].get();
  // The depth map is back by now, which leaves the shading level as the one reason for the
  // refusal.
  renderer.config().ShadingLevel = 1;
  engine->calls.clear();
  EXPECT_FALSE(renderer.SetupDraw(draw));
  EXPECT_TRUE(engine->calls.empty());
  // Without Init there is no holder.
  teskengine::CRenderer bare;
  EXPECT_FALSE(bare.SetupDraw(draw));
  // Resetting without an engine counts as success, unlike a draw, so a caller may reset a renderer
  // that was not initialised.
  EXPECT_TRUE(bare.ResetRenderState());
}

// ---- render targets, sprites, blur

TEST(RenderTargets, SpriteVerticesAndTargetEdges) {
  auto engine = MakeEngine();
  teskengine::CSprite sprite;
  ASSERT_TRUE(sprite.Create(engine.get(), 128.0f, 128.0f, 1, 1.0f, 1.0f));
  auto* buffer = static_cast<rendertest::RecordingVertexBuffer*>(sprite.buffer());
  // Seven fields of 4 bytes: x, y, z, rhw, colour, u and v. The cast below relies on SpriteVertex
  // having exactly this layout.
  ASSERT_EQ(buffer->stride, 28);
  ASSERT_EQ(buffer->GetCount(), 4);
  const auto* v = reinterpret_cast<const teskengine::SpriteVertex*>(buffer->memory.data());
  // Each row is x, y, u, v. The corners run top left, top right, bottom left, bottom right, the
  // order a two-triangle strip needs; swapping the last two would fold the quad.
  const float expected[4][4] = {{0, 0, 0, 0}, {128, 0, 1, 0}, {0, 128, 0, 1}, {128, 128, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]);
    EXPECT_EQ(v[i].y, expected[i][1]);
    EXPECT_EQ(v[i].u, expected[i][2]);
    EXPECT_EQ(v[i].v, expected[i][3]);
    EXPECT_EQ(v[i].z, 0.5f);
    EXPECT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
  }
  // A device that wants the half-pixel offset gets every corner half a pixel up and left.
  engine->halfPixelOffset = true;
  ASSERT_TRUE(sprite.Create(engine.get(), 8.0f, 8.0f, 1, 1.0f, 1.0f));
  // The pointer is fetched again because the second Create may have replaced the buffer that v
  // pointed into.
  v = reinterpret_cast<const teskengine::SpriteVertex*>(
      static_cast<rendertest::RecordingVertexBuffer*>(sprite.buffer())->memory.data());
  EXPECT_EQ(v[0].x, -0.5f);
  // The far edge moves by the same half pixel as the near one, 8 - 0.5 = 7.5, so the sprite keeps
  // its size.
  EXPECT_EQ(v[3].y, 7.5f);
  // Restore refills a buffer that lost its data.
  auto* lost = static_cast<rendertest::RecordingVertexBuffer*>(sprite.buffer());
  lost->hasData = false;
  std::fill(lost->memory.begin(), lost->memory.end(), 0);
  // The old buffer pointer is read after this call, so the test also requires Restore to refill
  // the same object and not swap in a new one.
  ASSERT_TRUE(sprite.Restore(engine.get()));
  EXPECT_TRUE(lost->hasData);
  // 7.5 and not 8 shows that the refill applies the half-pixel offset again.
  EXPECT_EQ(reinterpret_cast<const teskengine::SpriteVertex*>(lost->memory.data())[3].x, 7.5f);

  teskengine::CRenderTarget never;
  // Ending a target that was not created is harmless and succeeds, while beginning one fails;
  // clean-up code can therefore call EndRender without checking first.
  EXPECT_TRUE(never.EndRender());
  EXPECT_FALSE(never.BeginRender());
  // Sizes from scripts outside 1..8192 are refused before a texture is asked for.
  const int32_t before = engine->nextId;
  for (auto [w, h] : {std::pair{0, 8}, {8, -1}, {8193, 8}, {8, 100000}})
    EXPECT_FALSE(never.Create(w, h, 1, 0, false, engine.get())) << w << "x" << h;
  EXPECT_EQ(engine->nextId, before);
  // 8192 itself is still allowed, as is a height of 1. The earlier refusals left the object usable
  // for this Create.
  EXPECT_TRUE(never.Create(8192, 1, 1, 0, false, engine.get()));
  engine->refuseVertexBuffers = true;
  teskengine::CSprite none;
  EXPECT_FALSE(none.Create(engine.get(), 8.0f, 8.0f, 1, 1.0f, 1.0f));
}

// The full call list is fixed because the order matters: a target must be ended before its texture
// is read by the next pass.
TEST(RenderTargets, BlurRunsTwoPassesThroughBothTargets) {
  auto engine = MakeEngine();
  teskengine::CBlurBuffer blur;
  // The 3 and the two closing flags come back in the filter calls as "taps 3", g0 and w1.
  ASSERT_TRUE(blur.Create(1, 16, 8, 3, engine.get(), false, true));
  auto source = common::Ref<ITexture>::Adopt(engine->CreateTexture());
  const std::string a =
      std::to_string(static_cast<RecordingTexture*>(blur.targetA().texture())->Id());
  const std::string b =
      std::to_string(static_cast<RecordingTexture*>(blur.targetB().texture())->Id());
  const std::string s = std::to_string(static_cast<RecordingTexture*>(source.get())->Id());
  engine->calls.clear();
  ASSERT_TRUE(blur.Blur(engine.get(), source.get(), 16, 8));
  // "BindVB " is 7 characters long, so what remains is the buffer's id. Using this one id in both
  // passes below also checks that they share a single sprite.
  const std::string sprite = engine->CallsStartingWith("BindVB").front().substr(7);
  // The source is drawn into A with h1, then A into B with h0. Binding A on stage 0 replaces the
  // source there, so only A has to be unbound at the end; left bound, it would still be an input
  // when the next blur renders into it.
  EXPECT_EQ(
      engine->calls,
      (std::vector<std::string>{
          "SetDepthTest 0", "SetDepthWrite 0", "SetBlendKind 0",
          "SetBlurFilter g0 w1 taps 3 h1 16x8", "Begin t" + a,
          "Bind t" + s + " stage 0 filter 1 clamp 1", "BindVB " + sprite, "DrawStrip " + sprite,
          "End t" + a, "ResetRenderState", "SetBlurFilter g0 w1 taps 3 h0 16x8",
          "Bind t" + a + " stage 0 filter 1 clamp 1", "Begin t" + b, "BindVB " + sprite,
          "DrawStrip " + sprite, "End t" + b, "Unbind t" + a + " stage 0", "ResetRenderState"}));
  EXPECT_EQ(blur.result(), blur.targetB().texture());
}

TEST(RenderTargets, ASecondTargetThatFailsKeepsTheFirstUntilRelease) {
  auto engine = MakeEngine();
  // The first target succeeds and the second is refused, which leaves the buffer half built.
  engine->refuseTargetAfter = 1;
  teskengine::CBlurBuffer blur;
  EXPECT_FALSE(blur.Create(1, 16, 16, 3, engine.get(), false, false));
  // Create does not roll back on failure, so the caller has to call Release to give up target A.
  EXPECT_TRUE(blur.targetA().created());
  EXPECT_FALSE(blur.targetB().created());
  blur.Release();
  EXPECT_EQ(blur.targetA().texture(), nullptr);
  EXPECT_TRUE(blur.Restore(engine.get()));  // never built: nothing to refill
}

// ---- shadow maps

TEST(ShadowMap, SizeFromTheShiftKeptToItsRange) {
  // The size is 4096 shifted right by the value, with the shift held to 0 to 12: 2 gives 1024 and
  // 12 gives 1. Anything above 12 stays at 1 and -1 counts as 0, so odd input cannot produce an
  // empty map or an undefined shift.
  const struct {
    int32_t shift, size;
  } cases[] = {{2, 1024}, {0, 4096}, {12, 1}, {13, 1}, {-1, 4096}, {1000, 1}};
  for (const auto& c : cases) {
    auto engine = MakeEngine();
    teskengine::CShadowMap map(engine.get());
    ASSERT_TRUE(map.Create(c.shift)) << c.shift;
    EXPECT_EQ(map.width(), c.size) << c.shift;
    EXPECT_EQ(map.height(), c.size);
    EXPECT_EQ(static_cast<RecordingTexture*>(map.mapTexture())->format, 3);
    EXPECT_TRUE(static_cast<RecordingTexture*>(map.mapTexture())->keep);
  }
  // A device limit below the map: refused before anything else is made.
  auto engine = MakeEngine();
  // Shift 0 asks for 4096, twice this limit. The map is refused, not made smaller to fit.
  engine->maxTextureSize = 2048;
  teskengine::CShadowMap map(engine.get());
  EXPECT_FALSE(map.Create(0));
  EXPECT_FALSE(map.created());
}

TEST(ShadowMap, BiasMatrixAndDiscGeometry) {
  auto engine = MakeEngine();
  teskengine::CShadowMap map(engine.get());
  ASSERT_TRUE(map.Create(10));  // 4 x 4
  // Takes x from -1..1 to 0..1 and turns y over, since texture rows run downwards, then adds half
  // a texel: 0.5 + 0.5 / 4 = 0.625. Depth passes through unchanged. The offsets sit in elements 12
  // and 13, as row vectors need.
  const float bias[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.625f, 0.625f, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map.biasMatrix().m[i], bias[i]) << i;

  auto* vertices = static_cast<rendertest::RecordingVertexBuffer*>(map.discVertices());
  // 32 points on the rim plus the centre, which comes last as vertex 32.
  ASSERT_EQ(vertices->GetCount(), 33);
  ASSERT_EQ(vertices->stride, 88);
  const auto* v = reinterpret_cast<const teskengine::MeshVertex*>(vertices->memory.data());
  for (int i = 0; i < 32; ++i) {
    // Steps of 11.25 degrees, starting on +X and turning towards +Z. The angle is worked in double
    // while the vertices hold floats, hence the tolerance.
    const double angle = i * 2.0 * 3.14159265358979323846 / 32.0;
    EXPECT_NEAR(v[i].x, std::cos(angle), 1e-6) << i;
    EXPECT_EQ(v[i].y, 0.0f);
    EXPECT_NEAR(v[i].z, std::sin(angle), 1e-6) << i;
    EXPECT_EQ(v[i].color0, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].color1, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].nx, 0.0f);
  }
  EXPECT_EQ(v[32].x, 0.0f);
  EXPECT_EQ(v[32].z, 0.0f);
  auto* indices = static_cast<rendertest::RecordingIndexBuffer*>(map.discIndices());
  // 32 triangles of three indices, a fan around the centre written out as a list.
  ASSERT_EQ(indices->GetCount(), 96);
  ASSERT_TRUE(indices->Is16Bit());
  const auto* index = reinterpret_cast<const uint16_t*>(indices->memory.data());
  for (int i = 0; i < 31; ++i) {
    EXPECT_EQ(index[3 * i], i);
    EXPECT_EQ(index[3 * i + 1], i + 1);
    EXPECT_EQ(index[3 * i + 2], 32);
  }
  // The last triangle has to wrap to vertex 0; a plain i + 1 would give 32, the centre, and leave
  // a gap in the disc.
  EXPECT_EQ(index[93], 31);
  EXPECT_EQ(index[94], 0);
  EXPECT_EQ(index[95], 32);
}

TEST(ShadowMap, RestoreRefillsWhatTheDeviceLost) {
  auto engine = MakeEngine();
  teskengine::CShadowMap map(engine.get());
  ASSERT_TRUE(map.Create(10));
  auto* vertices = static_cast<rendertest::RecordingVertexBuffer*>(map.discVertices());
  auto* indices = static_cast<rendertest::RecordingIndexBuffer*>(map.discIndices());
  // Copies are taken before the wipe, so the comparison is byte for byte against what Create
  // wrote, padding and unused fields included.
  const std::vector<uint8_t> vertexBytes = vertices->memory, indexBytes = indices->memory;
  std::fill(vertices->memory.begin(), vertices->memory.end(), 0);
  std::fill(indices->memory.begin(), indices->memory.end(), 0);
  // Both buffers are marked as lost, because the flag and not the zeroed bytes stands for what the
  // device reports.
  vertices->hasData = indices->hasData = false;
  ASSERT_TRUE(map.Restore(engine.get()));
  EXPECT_EQ(vertices->memory, vertexBytes);
  EXPECT_EQ(indices->memory, indexBytes);
  // Release ends a pending render and drops everything.
  map.lightDirection = {0.0f, -1.0f, 0.0f};
  teskengine::CSphereVolumeList casters;
  casters.volumes.push_back({0.0f, 0.0f, 0.0f, 1.0f});
  // The fit has to come before BeginRender, which refuses to start while the light matrix is not
  // usable.
  map.FitDirectional(casters);
  ASSERT_TRUE(map.BeginRender());
  // Cleared after the begin, so the single "End t" counted below must come from Release.
  engine->calls.clear();
  map.Release();
  EXPECT_EQ(engine->Count("End t"), 1);
  EXPECT_FALSE(map.created());
  EXPECT_EQ(map.mapTexture(), nullptr);
  EXPECT_FALSE(map.BeginRender());
}

// Light straight down, camera looking along +Z, one caster of radius 1 at the origin: r' = 1.03,
// the light's eye at (0, 1.03, 0) with up +Z, the depth range 0.03 to 2.03 widened to 2.2. A world
// point (x, y, z) lands at u = x / 1.03 / 2 + 0.5 + 0.5 / W, v = -z / 1.03 / 2 + 0.5 + 0.5 / H,
// depth (1 - y) / 2.2.
TEST(ShadowMap, DirectionalFitMatchesHandWorkedValues) {
  auto engine = MakeEngine();
  teskengine::CSplitShadowMap split;
  ASSERT_TRUE(split.Create(10, engine.get()));  // 4 x 4: half a texel is 0.125
  split.lightDirection = {0.0f, -2.0f, 0.0f};   // normalised on the way
  split.cameraDirection = {0.0f, 0.0f, 1.0f};
  teskengine::CSphereVolumeList casters;
  casters.volumes.push_back({0.0f, 0.0f, 0.0f, 1.0f});
  ASSERT_TRUE(split.DrawSplit(0, 0, casters, 0.0f, 1.0f));
  math::Matrix light;
  split.GetLightMatrix(&light);
  // The second point by the formula: u = 0.5 + 0.5 + 0.125 = 1.125, v = -0.5 + 0.5 + 0.125 = 0.125
  // and depth = (1 + 1) / 2.2. Together the last two points reach opposite corners of the map, so
  // a swapped axis or a wrong sign shows up.
  const struct {
    Point world, expected;
  } cases[] = {
      {{0, 1, 0}, {0.625f, 0.625f, 0.0f}},
      {{1.03f, -1, 1.03f}, {1.125f, 0.125f, 2.0f / 2.2f}},
      {{-1.03f, 0, -1.03f}, {0.125f, 1.125f, 1.0f / 2.2f}},
  };
  for (const auto& c : cases) {
    const Point p = Apply(light, c.world.x, c.world.y, c.world.z);
    EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(p.z, c.expected.z, 1e-5f);
  }
  // A single caster of radius 0: r' = 0.1 scales x and y by 10; its depth range is empty, so
  // the matrix is not drawn with.
  casters.volumes = {{0.0f, 0.0f, 0.0f, 0.0f}};
  // The call still succeeds: an unusable fit is reported through IsLightMatrixUsable, not through
  // the return value.
  ASSERT_TRUE(split.DrawSplit(0, 0, casters, 0.0f, 1.0f));
  EXPECT_NEAR(split.maps()[0]->lightView().m[0], 10.0f, 1e-5f);
  // Element 9 is the share of world z in the light's y. With the light pointing down, +Z is up in
  // the map, so the scale of 1 / 0.1 = 10 appears here and not in element 5.
  EXPECT_NEAR(split.maps()[0]->lightView().m[9], 10.0f, 1e-5f);
  EXPECT_FALSE(split.maps()[0]->IsLightMatrixUsable());
  // Mode 2 is refused; an empty split list has the identity.
  EXPECT_FALSE(split.DrawSplit(0, 2, casters, 0.0f, 1.0f));
  // The mode is valid again, so this refusal comes from the index: the list holds one map, at
  // index 0.
  EXPECT_FALSE(split.DrawSplit(1, 0, casters, 0.0f, 1.0f));
  teskengine::CSplitShadowMap empty;
  empty.GetLightMatrix(&light);
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(light.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

// Mode 1: a camera at the origin looking along +Z with a 90-degree projection, the light from the
// side and above; a slice of clip depths 0.2 to 0.9 and a split value of 2.
TEST(ShadowMap, FrustumSliceFitBoundsTheSlice) {
  auto engine = MakeEngine();
  teskengine::CSplitShadowMap split;
  ASSERT_TRUE(split.Create(10, engine.get()));
  split.cameraDirection = {0.0f, 0.0f, 1.0f};
  split.lightDirection = {1.0f, -1.0f, 0.5f};
  split.projection.SetParam(64, 64, 1.0f, 50.0f, 90.0f);
  teskengine::CCamera camera;
  camera.GetViewMatrix(&split.cameraView);
  split.splitValues = {2.0f};
  // An empty caster list is enough in this mode, because the bounds come from the camera slice.
  const teskengine::CSphereVolumeList none;
  ASSERT_TRUE(split.DrawSplit(0, 1, none, 0.2f, 0.9f));
  teskengine::CShadowMap& map = *split.maps()[0];
  EXPECT_EQ(map.splitValue, 2.0f);
  ASSERT_TRUE(map.IsLightMatrixUsable());

  // The bias is left out on purpose: without it the fitted slice can be checked against the plain
  // ranges -1..1 for x and y and 0..1 for depth.
  math::Matrix toWorld, inverseView, warp = map.lightView();
  teskengine::MatrixInverse(&split.projection.matrix, &toWorld);
  teskengine::MatrixInverse(&split.cameraView, &inverseView);
  // MatrixMultiply writes the product into its first argument, so toWorld now runs from camera
  // clip space through view space to world space. This is also why warp is a copy and not the
  // map's own matrix.
  math::MatrixMultiply(&toWorld, &inverseView);
  math::MatrixMultiply(&warp, &map.lightProjection());
  math::Matrix full = toWorld;
  math::MatrixMultiply(&full, &warp);
  // The starting values lie far outside the expected ranges, so the first corner replaces them
  // all.
  float loX = 9, hiX = -9, loY = 9, hiY = -9, loZ = 9, hiZ = -9;
  // The eight corners are enough: a projection keeps straight edges straight as long as the slice
  // stays in front of its centre, so the extremes fall on corners.
  for (float z : {0.2f, 0.9f}) {
    for (float x : {-1.0f, 1.0f}) {
      for (float y : {-1.0f, 1.0f}) {
        const Point p = Apply(full, x, y, z);
        loX = std::min(loX, p.x), hiX = std::max(hiX, p.x);
        loY = std::min(loY, p.y), hiY = std::max(hiY, p.y);
        loZ = std::min(loZ, p.z), hiZ = std::max(hiZ, p.z);
      }
    }
  }
  EXPECT_GE(loX, -1.0f - 1e-4f);
  EXPECT_LE(hiX, 1.0f + 1e-4f);
  // x is scaled evenly about the centre line, so the wider side touches 1 and the other may fall
  // short. y is fitted at both ends, which is why it is checked for both -1 and 1 below.
  EXPECT_NEAR(std::max(-loX, hiX), 1.0f, 1e-4f);
  EXPECT_NEAR(loY, -1.0f, 1e-4f);
  EXPECT_NEAR(hiY, 1.0f, 1e-4f);
  // Depth only has to stay inside 0..1; the fit is not required to fill it.
  EXPECT_GE(loZ, -1e-4f);
  EXPECT_LE(hiZ, 1.0f + 1e-4f);
}

// Mode 1 by hand: the camera at the origin looking along +Z (identity view), 90 degrees square
// (near 1, far 50), the light straight down, the slice from view depth 2 to 4, split value 1.
// V1 maps world (x, y, z) to (x, z, -y): the slice spans x, z of -4..4 and y of 2..4 there, so the
// projection centre is 1 behind it, at world (0, 0, 1), and V2 maps to (x, z - 1, -y). Over the
// corners |x / y| and |z / y| reach 2 (at the near corners), n = 1 and f = 3: after the division
// a V2 point (x, y, z) lands at (x / 2y, 2 - 3 / y, 0.5 + z / 4y), then the bias (4 x 4 map).
TEST(ShadowMap, FrustumSliceFitMatchesHandWorkedValues) {
  auto engine = MakeEngine();
  teskengine::CSplitShadowMap split;
  ASSERT_TRUE(split.Create(10, engine.get()));
  split.cameraDirection = {0.0f, 0.0f, 1.0f};
  split.lightDirection = {0.0f, -1.0f, 0.0f};
  split.projection.SetParam(64, 64, 1.0f, 50.0f, 90.0f);
  math::MatrixIdentity(&split.cameraView);
  split.splitValues = {1.0f};
  // Clip depth of a view depth z for near 1 and far 50, f / (f - n) * (1 - n / z). View depth 2
  // gives about 0.510 and 4 gives about 0.765, the form DrawSplit takes the slice in.
  auto clipDepth = [](float z) { return 50.0f / 49.0f * (1.0f - 1.0f / z); };
  ASSERT_TRUE(
      split.DrawSplit(0, 1, teskengine::CSphereVolumeList(), clipDepth(2.0f), clipDepth(4.0f)));
  math::Matrix light;
  split.GetLightMatrix(&light);
  // World (2, 2, 2) is (2, 1, -2) after V2. The division gives (1, -1, 0), and the bias turns that
  // into 0.5 + 0.625 = 1.125 and 0.5 + 0.625 = 1.125. The last point lies on the axis halfway
  // through the slice: y = 2 - 3 / 2 = 0.5, so v = 0.625 - 0.25 = 0.375.
  const struct {
    Point world, expected;
  } cases[] = {
      {{2, 2, 2}, {1.125f, 1.125f, 0.0f}},
      {{-4, -4, 4}, {-1.0f / 3.0f + 0.625f, 0.125f, 0.5f + 1.0f / 3.0f}},
      {{0, 0, 3}, {0.625f, 0.375f, 0.5f}},
  };
  for (const auto& c : cases) {
    const Point p = Apply(light, c.world.x, c.world.y, c.world.z);
    EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.world.x << "," << c.world.y << "," << c.world.z;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(p.z, c.expected.z, 1e-4f);
  }
  const float* projection = split.maps()[0]->lightProjection().m;
  // Read by columns: x' = 0.5x, y' = 2y - 3, z' = 0.5y + 0.25z and w' = y. The 2 and the -3 come
  // from n = 1 and f = 3, as (f + n) / (f - n) and -2fn / (f - n), so y = 1 lands on -1 and y = 3
  // on 1.
  const float rows[16] = {0.5f, 0, 0, 0, 0, 2, 0.5f, 1, 0, 0, 0.25f, 0, 0, -3, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], rows[i], 1e-4f) << i;
}

// Mended: each split is fitted with its own value; a first frame in mode 1 is finite, and a split
// value of 0 or less falls back to mode 0.
TEST(ShadowMap, FirstFrameSplitIsFinite) {
  auto engine = MakeEngine();
  teskengine::CSplitShadowMap split;
  ASSERT_TRUE(split.Create(10, engine.get()));
  split.projection.SetParam(64, 64, 1.0f, 50.0f, 90.0f);
  split.lightDirection = {0.3f, -1.0f, 0.2f};
  teskengine::CSphereVolumeList casters;
  // The caster matters for the values 0 and -1, where the mode 0 fallback has nothing else to fit
  // around.
  casters.volumes.push_back({0.0f, 0.0f, 5.0f, 1.0f});
  for (float value : {3.0f, 0.0f, -1.0f}) {
    split.splitValues = {value};
    ASSERT_TRUE(split.DrawSplit(0, 1, casters, 0.1f, 0.5f));
    // The value is stored as given, even when it is 0 or negative and the fit did not use it.
    EXPECT_EQ(split.maps()[0]->splitValue, value);
    EXPECT_TRUE(split.maps()[0]->IsLightMatrixUsable()) << value;
  }
  // No casters in mode 0: the matrix cannot be used and the pass refuses to begin.
  ASSERT_TRUE(split.DrawSplit(0, 0, teskengine::CSphereVolumeList(), 0.1f, 0.5f));
  EXPECT_FALSE(split.maps()[0]->IsLightMatrixUsable());
  EXPECT_FALSE(split.BeginRender(0));
}

TEST(ShadowMap, BeginDrawEndAndASecondBegin) {
  auto engine = MakeEngine();
  teskengine::CSplitShadowMap split;
  ASSERT_TRUE(split.Create(9, engine.get()));  // 8 x 8
  teskengine::CSphereVolumeList casters;
  casters.volumes.push_back({0.0f, 0.0f, 0.0f, 1.0f});
  ASSERT_TRUE(split.DrawSplit(0, 0, casters, 0.0f, 1.0f));
  teskengine::CShadowMap& map = *split.maps()[0];
  const std::string m = std::to_string(static_cast<RecordingTexture*>(map.mapTexture())->Id());
  EXPECT_FALSE(map.EndRender());  // nothing pending
  engine->calls.clear();
  ASSERT_TRUE(split.BeginRender(0));
  // The map is cleared to white before any caster is drawn, and depth test and writes are switched
  // on because a sprite or blur drawn earlier turns them off.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"Begin t" + m, "Clear ffffffff",
                                                     "SetDepthTest 1", "SetDepthWrite 1"}));
  engine->calls.clear();
  // A second begin must neither touch the engine nor cancel the render already pending, so the
  // matching EndRender still works.
  EXPECT_FALSE(map.BeginRender());
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_TRUE(map.rendering());

  math::Matrix world;
  math::MatrixIdentity(&world);
  engine->calls.clear();
  ASSERT_TRUE(map.DrawShadowDisc(world));
  // The size is asserted first because the fixed indexes below would otherwise read past the end
  // of the list.
  ASSERT_EQ(engine->calls.size(), 9u);
  EXPECT_EQ(engine->calls[2], "SetAlphaTest 0 0");
  EXPECT_EQ(engine->calls[3], "SetShader3D kind 1");
  // The flat disc is drawn with both sides, and culling goes back to the default after it.
  EXPECT_EQ(engine->calls[4], "SetCullMode 0");
  EXPECT_EQ(engine->calls[5].substr(0, 11), "DrawIndexed");
  // The draw ends in first index 0 and 32 triangles, which covers the 96 indices of the disc.
  EXPECT_EQ(engine->calls[5].substr(engine->calls[5].size() - 5), " 0 32");
  EXPECT_EQ(engine->calls[6], "SetCullMode 2");
  // A textured caster tests alpha against 192.
  auto texture = common::Ref<ITexture>::Adopt(engine->CreateTexture());
  CDrawParam draw;
  draw.texture = texture.get();
  engine->calls.clear();
  // The flag passed as the second argument ends up both in the shader set-up and in the caller's
  // own draw, which is why draw is not const here.
  ASSERT_TRUE(map.DrawMesh(world, true, nullptr, nullptr, &draw));
  EXPECT_EQ(engine->calls.front(), "SetAlphaTest 1 192");
  EXPECT_TRUE(engine->shaders.back().skinned);
  EXPECT_TRUE(draw.skinned);

  engine->calls.clear();
  ASSERT_TRUE(map.EndRender());
  // The target is closed before the two blur passes, since they read the map that was just
  // rendered.
  EXPECT_EQ(engine->calls.front(), "End t" + m);
  EXPECT_EQ(engine->Count("SetBlurFilter g1 w0 taps 5"), 2);
  EXPECT_FALSE(map.rendering());

  // The debug view: the raw map in white on the 128-pixel sprite.
  engine->calls.clear();
  ASSERT_TRUE(map.DrawDebugView(engine.get()));
  ASSERT_EQ(engine->calls.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(engine->calls.begin(), engine->calls.begin() + 4),
            (std::vector<std::string>{"SetDepthTest 0", "SetDepthWrite 0",
                                      "Bind t" + m + " stage 0 filter 0 clamp 1",
                                      "SetSpriteMode 1 ffffffff"}));
  EXPECT_EQ(engine->calls[5].substr(0, 10), "DrawStrip ");
  // The map is unbound again so that it can serve as a render target in the next frame.
  EXPECT_EQ(engine->calls[6], "Unbind t" + m + " stage 0");
}

// ---- SSAO and depth of field

TEST(PostEffects, SSAOValuesAndColour) {
  // 0.5 * 255 is 127.5 and is cut to 127, 7F, not rounded up. The first value goes to the highest
  // of the three bytes, and an empty list gives 0.
  EXPECT_EQ(teskengine::SSAOColorFromParams({1.0f, 0.5f, 0.0f}), 0xFF7F00u);
  EXPECT_EQ(teskengine::SSAOColorFromParams({}), 0u);
  auto engine = MakeEngine();
  teskengine::CSSAOFrame ssao;
  ASSERT_TRUE(ssao.Create(64, 32, engine.get()));
  auto depth = common::Ref<ITexture>::Adopt(engine->CreateTexture());
  teskengine::CProjection projection;
  projection.SetParam(64, 32, 1.0f, 100.0f, 60.0f);
  ASSERT_TRUE(
      ssao.RenderOcclusion(engine.get(), depth.get(), 64, 32, projection, {0, 0, 0, 1.5f, 2.5f}));
  // The size, then 60, 1 and 100 from the projection, then the fourth and fifth parameters; the
  // first three are the colour and do not appear. The list ends there, and zeros follow before the
  // size is repeated.
  const std::vector<float> expected = {64, 32, 60, 1, 100, 1.5f, 2.5f, 0, 0, 0, 0, 64, 32};
  EXPECT_EQ(engine->lastSSAO, expected);
  EXPECT_EQ(engine->Count("SetBlurFilter g0 w1 taps 3"), 2);

  // The composite: occlusion colour with alpha, blend 1; debug 4 white with blend 6. It draws
  // in the viewport it is given (the scene's), setting none of its own.
  engine->calls.clear();
  ASSERT_TRUE(ssao.Composite(engine.get(), 0xFF7F00u, false));
  // The colour comes in without alpha and leaves with ff in front, so 0xFF7F00 becomes ffff7f00.
  EXPECT_TRUE(engine->HasInOrder({"SetSpriteMode 1 ffff7f00", "SetBlendKind 1"}));
  EXPECT_EQ(engine->Count("DrawStrip "), 1);
  EXPECT_EQ(engine->Count("ApplyViewport"), 0);
  engine->calls.clear();
  ASSERT_TRUE(ssao.Composite(engine.get(), 0xFF7F00u, true));
  EXPECT_TRUE(engine->HasInOrder({"SetSpriteMode 1 ffffffff", "SetBlendKind 6"}));

  // A value that is not finite skips the pass and its composite.
  engine->calls.clear();
  // The pass returns true although it draws nothing, so a bad parameter costs the effect and not
  // the whole frame. The composite has to know about the skip, or it would lay the previous
  // occlusion over the new picture.
  ASSERT_TRUE(ssao.RenderOcclusion(engine.get(), depth.get(), 64, 32, projection,
                                   {0, 0, 0, std::numeric_limits<float>::quiet_NaN()}));
  ASSERT_TRUE(ssao.Composite(engine.get(), 0, false));
  EXPECT_TRUE(engine->calls.empty());
  // Sizes past the device limit are refused before anything is made.
  const int32_t before = engine->nextId;
  EXPECT_FALSE(ssao.Create(100000, 32, engine.get()));
  EXPECT_FALSE(ssao.Create(0, 32, engine.get()));
  EXPECT_EQ(engine->nextId, before);
}

TEST(PostEffects, DepthOfFieldBindsAndHandsOverItsValues) {
  auto engine = MakeEngine();
  teskengine::CDOFFrame dof;
  ASSERT_TRUE(dof.Create(64, 32, engine.get()));
  EXPECT_EQ(dof.blur().taps(), 11);
  teskengine::CRenderTarget scene, depth;
  ASSERT_TRUE(scene.Create(64, 32, 1, 0, false, engine.get()));
  ASSERT_TRUE(depth.Create(64, 32, 1, 0, false, engine.get()));
  engine->calls.clear();
  ASSERT_TRUE(
      dof.Draw(scene.texture(), depth.texture(), engine.get(), 100.0f, 10.0f, 20.0f, 0.03f));
  const std::string s = std::to_string(static_cast<RecordingTexture*>(scene.texture())->Id());
  const std::string b = std::to_string(static_cast<RecordingTexture*>(dof.blur().result())->Id());
  const std::string d = std::to_string(static_cast<RecordingTexture*>(depth.texture())->Id());
  // The scene is blurred first, then the sharp scene, the blurred copy and the depth go on stages
  // 0 to 2. The sharp picture and the depth use filter 0, so their texels are read unmixed.
  // HasInOrder allows other calls in between.
  EXPECT_TRUE(engine->HasInOrder(
      {"SetBlurFilter g0 w1 taps 11 h1 64x32", "SetBlendKind 0",
       "Bind t" + s + " stage 0 filter 0 clamp 1", "Bind t" + b + " stage 1 filter 1 clamp 1",
       "Bind t" + d + " stage 2 filter 0 clamp 1", "SetDepthOfFieldFilter", "ResetRenderState"}));
  EXPECT_EQ(engine->lastDOF, (std::vector<float>{100.0f, 10.0f, 20.0f, 0.03f, 64.0f, 32.0f}));
  // Values that are not finite: the sharp picture (lens values 0).
  ASSERT_TRUE(dof.Draw(scene.texture(), depth.texture(), engine.get(), 100.0f,
                       std::numeric_limits<float>::infinity(), 20.0f, 0.03f));
  // One bad lens value clears all three, even the two that are finite, while the first value and
  // the size stay as they are.
  EXPECT_EQ(engine->lastDOF, (std::vector<float>{100.0f, 0.0f, 0.0f, 0.0f, 64.0f, 32.0f}));
}

// ---- one frame

class PassDrawable final : public teskengine::CDrawInstance, public teskengine::IShadowCaster {
 public:
  // Keeps a plain pointer, so the engine must outlive the drawable; the tests declare the engine
  // first, and locals are destroyed in reverse order.
  explicit PassDrawable(RecordingGraphEngine* engine) : engine_(engine) {}
  // Writes into the engine's own call list, so the passes and the state changes around them can be
  // checked as one sequence. The suffix records whether edgePass was set at the moment of the
  // draw.
  bool Draw(int32_t pass, teskengine::CRenderer* renderer, IGraphEngine*) override {
    engine_->Note("pass " + std::to_string(pass) +
                  (renderer->renderParam().edgePass ? " edge" : ""));
    return true;
  }
  bool IsAlpha() override { return false; }
  float GetDepth() override { return 0.0f; }
  uint32_t Query(int32_t) override { return 0; }
  bool DrawShadow(teskengine::CShadowMap& map) override {
    // Noted before DrawMesh, so "caster" comes ahead of the shader call that the mesh causes.
    engine_->Note("caster");
    math::Matrix world;
    math::MatrixIdentity(&world);
    return map.DrawMesh(world, false, nullptr, nullptr);
  }

 private:
  RecordingGraphEngine* engine_;
};

TEST(FramePasses, PassOrderWithAndWithoutEffects) {
  // The same scene runs with every effect and then with none; the pointers left null in the second
  // run are what switches the effects off.
  for (bool on : {true, false}) {
    auto engine = MakeEngine();
    teskengine::CRenderer renderer;
    ASSERT_TRUE(renderer.Init(engine.get()));
    renderer.config().ShadingLevel = 2;
    teskengine::CSplitShadowMap shadows;
    teskengine::CRenderTarget depthMap, dofTarget;
    teskengine::CSSAOFrame ssao;
    teskengine::CDOFFrame dof;
    teskengine::CFrameResources frame;
    if (on) {
      ASSERT_TRUE(shadows.Create(10, engine.get()));
      ASSERT_TRUE(depthMap.Create(64, 32, 4, 0, false, engine.get()));
      ASSERT_TRUE(dofTarget.Create(64, 32, 1, 0, false, engine.get()));
      ASSERT_TRUE(ssao.Create(64, 32, engine.get()));
      ASSERT_TRUE(dof.Create(64, 32, engine.get()));
      frame.shadows = &shadows;
      frame.depthMap = &depthMap;
      frame.ssao = &ssao;
      frame.dofTarget = &dofTarget;
      frame.dof = &dof;
      // The volumes feed the fit of the light and the casters list is what gets drawn. Without a
      // volume here the matrix would be unusable and the shadow pass would not begin.
      frame.casterVolumes.volumes.push_back({0.0f, 0.0f, 0.0f, 1.0f});
      frame.projection.SetParam(64, 32, 1.0f, 100.0f, 60.0f);
    }
    frame.edge = true;
    auto drawable = common::Ref<PassDrawable>::Adopt(new PassDrawable(engine.get()));
    // One drawable stands in both lists, so its shadow and its normal passes are recorded
    // separately.
    frame.casters.push_back(drawable.get());
    teskengine::CDrawInstanceList list;
    list.Add(drawable.get());
    engine->calls.clear();
    ASSERT_TRUE(teskengine::DrawFramePasses(renderer, list, frame));

    // The passes over the drawables, in order, with the states around them.
    std::vector<std::string> passes;
    for (const std::string& call : engine->calls)
      if (call.rfind("pass ", 0) == 0 || call == "caster") passes.push_back(call);
    if (on) {
      // Pass 3 fills the depth map, so it has to run before the passes whose effects read it,
      // despite its number.
      EXPECT_EQ(passes, (std::vector<std::string>{"caster", "pass 3", "pass 0", "pass 1 edge",
                                                  "pass 2", "pass 4", "pass 5", "pass 6"}));
      const std::string map =
          std::to_string(static_cast<RecordingTexture*>(shadows.maps()[0]->mapTexture())->Id());
      const std::string blurred =
          std::to_string(static_cast<RecordingTexture*>(shadows.maps()[0]->blurredTexture())->Id());
      const std::string depth =
          std::to_string(static_cast<RecordingTexture*>(depthMap.texture())->Id());
      const std::string target =
          std::to_string(static_cast<RecordingTexture*>(dofTarget.texture())->Id());
      // The shadow map is drawn and blurred before pass 0 samples it on stage 5, and occlusion is
      // worked out from the depth map before the scene target opens. Edges are drawn with culling
      // turned round, which is put back at once. Occlusion is laid on before pass 2, and pass 2
      // runs with colour writes off. Depth of field waits until the scene target is closed. The
      // composite colour is ff000000 because the frame was given no occlusion parameters.
      EXPECT_TRUE(engine->HasInOrder({"Begin t" + map,
                                      "Clear ffffffff",
                                      "caster",
                                      "SetShader3D kind 1",
                                      "End t" + map,
                                      "SetBlurFilter g1 w0 taps 5 h1 4x4",
                                      "SetBlurFilter g1 w0 taps 5 h0 4x4",
                                      "Begin t" + depth,
                                      "Clear 00000000",
                                      "pass 3",
                                      "End t" + depth,
                                      "SetSSAOFilter",
                                      "SetBlurFilter g0 w1 taps 3 h1 64x32",
                                      "Begin t" + target,
                                      "Clear 00000000",
                                      "Bind t" + blurred + " stage 5 filter 1 clamp 1",
                                      "pass 0",
                                      "SetCullMode 1",
                                      "pass 1 edge",
                                      "SetCullMode 2",
                                      "ResetRenderState",
                                      "SetSpriteMode 1 ff000000",
                                      "SetBlendKind 1",
                                      "SetColorWrite 0",
                                      "pass 2",
                                      "SetColorWrite 1",
                                      "pass 4",
                                      "pass 5",
                                      "pass 6",
                                      "ResetRenderState",
                                      "End t" + target,
                                      "SetBlurFilter g0 w1 taps 11 h1 64x32",
                                      "SetDepthOfFieldFilter"}));
      EXPECT_TRUE(renderer.renderParam().shadow);
      // The shadow light reaches the render parameters transposed.
      math::Matrix light;
      shadows.GetLightMatrix(&light);
      const float* stored = renderer.renderParam().GetShadowParam()->GetLightMatrix();
      // Element 4 in the light matrix is row 1, column 0, and arrives as row 0, column 1. The
      // translation in elements 12 to 14 thus ends up in the last column.
      EXPECT_EQ(stored[1], light.m[4]);
      EXPECT_EQ(stored[12], light.m[3]);
      EXPECT_EQ(stored[3], light.m[12]);
    } else {
      EXPECT_EQ(passes, (std::vector<std::string>{"pass 0", "pass 1 edge", "pass 2", "pass 4",
                                                  "pass 5", "pass 6"}));
      // Without a scene target the passes draw straight to the engine's own surface, inside a
      // viewport that is put back afterwards.
      EXPECT_TRUE(engine->HasInOrder(
          {"ApplyViewport 0,0 64x32", "pass 0", "pass 6", "ResetRenderState", "RestoreViewport"}));
      EXPECT_EQ(engine->Count("SetBlurFilter"), 0);
      // A prefix count of "Begin" at 0 shows that no off-screen target was opened at all.
      EXPECT_EQ(engine->Count("Begin"), 0);
      EXPECT_FALSE(renderer.renderParam().shadow);
    }
  }
}

TEST(FramePasses, DebugFourShowsTheOcclusionAndSkipsTheAlphaPasses) {
  auto engine = MakeEngine();
  teskengine::CRenderer renderer;
  ASSERT_TRUE(renderer.Init(engine.get()));
  teskengine::CRenderTarget depthMap;
  teskengine::CSSAOFrame ssao;
  ASSERT_TRUE(depthMap.Create(64, 32, 4, 0, false, engine.get()));
  ASSERT_TRUE(ssao.Create(64, 32, engine.get()));
  teskengine::CFrameResources frame;
  frame.depthMap = &depthMap;
  frame.ssao = &ssao;
  // With this value the occlusion is composited as in the debug case of the occlusion test, white
  // with blend 6, instead of being laid over the scene in its own colour.
  frame.debugSwitch5 = 4;
  auto drawable = common::Ref<PassDrawable>::Adopt(new PassDrawable(engine.get()));
  teskengine::CDrawInstanceList list;
  list.Add(drawable.get());
  ASSERT_TRUE(teskengine::DrawFramePasses(renderer, list, frame));
  // The later passes would draw over the occlusion picture and hide what is being inspected.
  EXPECT_EQ(engine->Count("pass 2"), 0);
  EXPECT_EQ(engine->Count("pass 4"), 0);
  EXPECT_TRUE(engine->HasInOrder({"pass 0", "SetSpriteMode 1 ffffffff", "SetBlendKind 6"}));
}

}  // namespace
