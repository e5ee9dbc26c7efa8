// The 3D engine's shader selection: options from the draw, the scene and the configuration, the
// exclusions between them, the shader level and the refused shading levels.
#include <gtest/gtest.h>

#include <functional>

#include "render/graph_engine.h"
#include "render/render_param.h"
#include "render/scene_shader_param.h"

namespace {

// Only the alpha flag of a texture matters to the selection.
class FakeSelectionTexture final : public common::RefCounted<ITexture> {
 public:
  // The selection is told whether a normal map has alpha through this one value; the other answers
  // are fixed to those of a created 4 x 4 texture.
  explicit FakeSelectionTexture(bool alpha) : alpha_(alpha) {}
  bool Create(ISurface*, bool) override { return false; }
  void Free() override {}
  bool IsCreated() override { return true; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return alpha_; }
  int32_t GetWidth() override { return 4; }
  int32_t GetHeight() override { return 4; }
  int32_t GetSurfaceWidth() override { return 4; }
  int32_t GetSurfaceHeight() override { return 4; }
  bool Bind(int32_t, int32_t, uint32_t, bool) override { return true; }

 private:
  bool alpha_;
};

// The expected outcome of one Setup call. The cases fill it by position, so a field added or moved
// here shifts the meaning of every initialiser below.
struct Selection {
  bool ok;
  int32_t level;
  int32_t bump;
  bool lighting, texture, fog, specular;
  int32_t lapping;
  int32_t debug;
  bool skinned, envMapping, edge;
};

// For a refused setup just the first field is compared; the loop skips the remaining checks, so
// the zeros say nothing about the shader's state.
constexpr Selection kRefused{false, 0, 0, false, false, false, false, 0, 0, false, false, false};

// The function changes freshly built parameters, so whatever a case leaves alone keeps its
// default. The capability flag is passed to Setup separately from the configuration.
struct SelectionCase {
  const char* name;
  std::function<void(teskengine::CDrawParam&, teskengine::CRenderParam&,
                     teskengine::CRenderConfig&)>
      set;
  bool level3Capable;
  Selection want;
};

TEST(SceneShaderParamTest, SetupDerivesTheOptionsWithTheirExclusionsAndLevel) {
  FakeSelectionTexture* picture = new FakeSelectionTexture(true);
  FakeSelectionTexture* opaqueBump = new FakeSelectionTexture(false);
  FakeSelectionTexture* alphaBump = new FakeSelectionTexture(true);
  // Everything on that a lit, textured scene draw can ask for.
  auto rich = [&](teskengine::CDrawParam& d, teskengine::CRenderParam& r,
                  teskengine::CRenderConfig& c) {
    // Lighting is not set here, yet the cases built on this expect it, so they rely on the
    // parameters having it on by default.
    d.texture = picture;
    r.fogMode = 1;
    r.specular = 1;
    d.specularPower = 8.0f;
    c.ShadingLevel = 2;
  };
  const SelectionCase cases[] = {
      {"the transitions' picture draw",
       [&](auto& d, auto& r, auto& c) {
         d.texture = picture;
         d.lighting = false;
         d.textureAddress = true;
         r.lighting = 0;
         c.ShadingLevel = 2;
       },
       false,
       {true, 20, 0, false, true, false, false, 0, 0, false, false, false}},
      {"shading level 1 is refused", [&](auto&, auto&, auto& c) { c.ShadingLevel = 1; }, true,
       kRefused},
      {"an unset shading level is refused", [&](auto&, auto&, auto&) {}, true, kRefused},
      {"lit and textured, level 3 capable: specular needs level 30",
       [&](auto& d, auto& r, auto& c) {
         rich(d, r, c);
         // This has to follow the shared setup, which sets the level to 2. The bump cases below
         // keep that 2 and still reach 30, so on a capable device the configured 2 is no upper
         // limit.
         c.ShadingLevel = 3;
       },
       true,
       {true, 30, 0, true, true, true, true, 0, 0, false, false, false}},
      {"without level 3 the specular light goes",
       [&](auto& d, auto& r, auto& c) { rich(d, r, c); },
       false,
       {true, 20, 0, true, true, true, false, 0, 0, false, false, false}},
      {"bump technique 3 with a normal map without alpha falls back to 1",
       [&](auto& d, auto& r, auto& c) {
         // The normal map has no alpha, which technique 3 needs, so the mode becomes 1. Bump stays
         // on and the level remains 30.
         rich(d, r, c);
         d.bump = true;
         d.bumpTexture = opaqueBump;
         c.BumpTechnique = 3;
       },
       true,
       {true, 30, 1, true, true, true, true, 0, 0, false, false, false}},
      {"bump technique 3 with an alpha normal map stays",
       [&](auto& d, auto& r, auto& c) {
         rich(d, r, c);
         d.bump = true;
         d.bumpTexture = alphaBump;
         c.BumpTechnique = 3;
       },
       true,
       {true, 30, 3, true, true, true, true, 0, 0, false, false, false}},
      {"bump on a level-20 device is dropped",
       [&](auto& d, auto& r, auto& c) {
         // The configuration asks for technique 2, but without level 3 both bump and specular go,
         // while lighting, texture and fog remain.
         rich(d, r, c);
         d.bump = true;
         c.BumpTechnique = 2;
       },
       false,
       {true, 20, 0, true, true, true, false, 0, 0, false, false, false}},
      {"a sky dome never gets lighting, texture, skinning, env mapping or edge",
       [&](auto& d, auto& r, auto& c) {
         // Fog and specular are gone as well. With nothing left that needs level 30, the result is
         // 20 even though the device is capable of more.
         rich(d, r, c);
         d.skyDome = true;
         d.skinned = true;
         d.envMapping = true;
         d.edge = true;
         r.edgePass = true;
       },
       true,
       {true, 20, 0, false, false, false, false, 0, 0, false, false, false}},
      {"debug mode 2 keeps lighting but drops texture, fog and specular",
       [&](auto& d, auto& r, auto& c) {
         rich(d, r, c);
         r.debugMode = 2;
       },
       true,
       {true, 20, 0, true, false, false, false, 0, 2, false, false, false}},
      {"the depth pass drops lighting, texture and the debug mode",
       [&](auto& d, auto& r, auto& c) {
         // The depth pass takes precedence over debug mode 3, which is reported as 0, and it also
         // removes fog and specular.
         rich(d, r, c);
         d.zPass = true;
         r.debugMode = 3;
       },
       true,
       {true, 20, 0, false, false, false, false, 0, 0, false, false, false}},
      {"the second overlay alone layers 3, skinning and env mapping pass through",
       [&](auto& d, auto& r, auto& c) {
         rich(d, r, c);
         d.overlayTexture2 = picture;
         d.skinned = true;
         d.envMapping = true;
       },
       true,
       {true, 30, 0, true, true, true, true, 3, 0, true, true, false}},
      {"both overlays layer 2; the edge pass turns lighting and texture off",
       [&](auto& d, auto& r, auto& c) {
         // The edge pass wins over the overlays: texture is off, and the lapping expected with it
         // is 0 even though both overlay textures are set.
         rich(d, r, c);
         d.overlayTexture1 = d.overlayTexture2 = picture;
         d.edge = true;
         r.edgePass = true;
       },
       true,
       {true, 20, 0, false, false, false, false, 0, 0, false, false, true}},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    teskengine::CDrawParam draw;
    teskengine::CRenderParam render;
    teskengine::CRenderConfig config;
    c.set(draw, render, config);
    teskengine::CShaderParam shader;
    // Setup must overwrite every earlier choice. If it merely switched options on, the stale fog
    // and edge would show in the cases that expect false, and the stale Kind in the pass type.
    shader.Fog = shader.Edge = true;  // left over from an earlier draw
    shader.Kind = 3;
    ASSERT_EQ(shader.Setup(draw, render, config, c.level3Capable), c.want.ok);
    if (!c.want.ok) continue;
    EXPECT_EQ(shader.GetPassType(), 0u);
    EXPECT_EQ(shader.GetShaderModel(), uint32_t(c.want.level));
    EXPECT_EQ(shader.GetBumpMode(), uint32_t(c.want.bump));
    EXPECT_EQ(shader.GetLighting(), c.want.lighting);
    EXPECT_EQ(shader.GetTexture(), c.want.texture);
    EXPECT_EQ(shader.GetFog(), c.want.fog);
    EXPECT_EQ(shader.GetSpecularMode(), c.want.specular);
    EXPECT_EQ(shader.GetTextureLapping(), uint32_t(c.want.lapping));
    EXPECT_EQ(shader.GetDebugMode(), uint32_t(c.want.debug));
    EXPECT_EQ(shader.GetVertexOperation(), c.want.skinned);
    EXPECT_EQ(shader.GetEnvMapping(), c.want.envMapping);
    EXPECT_EQ(shader.GetEdge(), c.want.edge);
  }
  picture->Release();
  opaqueBump->Release();
  alphaBump->Release();
}

// The fields are filled first so that a leftover would be noticed. The shadow map setup has to
// clear texture, lighting and bump itself, runs at level 20, and passes its argument on as the
// vertex operation.
TEST(SceneShaderParamTest, ShadowMapSetupStartsFromNothing) {
  teskengine::CShaderParam shader;
  shader.Texture = shader.Lighting = true;
  shader.BumpMode = 2;
  EXPECT_TRUE(shader.SetupShadowMap(true));
  EXPECT_TRUE(shader.IsShadowMapPass());
  EXPECT_EQ(shader.GetShaderModel(), 20u);
  EXPECT_TRUE(shader.GetVertexOperation());
  EXPECT_FALSE(shader.GetTexture());
  EXPECT_FALSE(shader.GetLighting());
  EXPECT_EQ(shader.GetBumpMode(), 0u);
}

}  // namespace
