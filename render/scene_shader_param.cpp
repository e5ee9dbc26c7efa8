// The shader selection of a 3D draw (see scene_shader_param.h).
#include "render/scene_shader_param.h"

#include "render/graph_engine.h"
#include "render/render_param.h"

namespace teskengine {

// Turns the state of one draw into the shader pass and options it needs. Setup first collects what
// the draw, the render state and the configuration ask for, then strikes out options that exclude
// each other, and picks the shader level last because it depends on what survived. SetupShadowMap
// skips all that for the depth pass. Both start from a default object, so nothing from an earlier
// draw stays behind. GetPackedKey folds the finished fields into one number.
bool CShaderParam::Setup(const IDrawParam& draw, const IRenderParam& render,
                         const CRenderConfig& config, bool level3Capable) {
  *this = CShaderParam();
  Kind = 0;
  ShadowMode = render.IsShadow() && draw.IsShadowReceive();
  BumpMode = 0;
  if (draw.IsBump()) {
    BumpMode = config.BumpTechnique;
    // Techniques 2 and 3 fall back to 1 for a bump texture made from a picture without alpha.
    ITexture* bump = draw.GetBumpTexture();
    // Without a bump texture the configured technique stays as it is; the null test must come
    // before HasAlpha.
    if ((BumpMode == 2 || BumpMode == 3) && bump != nullptr && !bump->HasAlpha()) BumpMode = 1;
  }
  Fog = render.GetFogMode() > 0;
  LightMap = render.GetLightMap() > 0 && draw.GetLightMapTexture() != nullptr;
  ZPass = draw.IsZPass();
  Lighting = render.GetLighting() > 0 && draw.IsLighting();
  SoftFogEdge =
      render.GetSoftFogEdge() > 0 && render.GetSoftFogEdgeRange() != 0.0f && draw.IsSoftFogEdge();
  const bool overlay1 = draw.GetOverlayTexture1() != nullptr;
  const bool overlay2 = draw.GetOverlayTexture2() != nullptr;
  // The value is a case number, not a bit mask: both overlays give 2, the first alone 1, the
  // second alone 3.
  TextureLapping = overlay1 && overlay2 ? 2 : overlay1 ? 1 : overlay2 ? 3 : 0;
  Texture = draw.HasTexture();
  Debug = render.GetDebugMode();
  VertexOperation = draw.IsSkinned();
  EnvMapping = draw.IsEnvMapping();
  Specular = render.GetSpecular() > 0 && draw.GetSpecularPower() > 0.0f;
  SkyDome = draw.IsSkyDome();
  ZOffset = draw.IsZOffset();
  Grayscale = draw.IsGrayscale() && draw.GetGrayscale() > 0.0f;
  Edge = render.IsEdgePass() && draw.IsEdge();

  // Exclusions, in this order.
  if (SkyDome) {
    Lighting = Texture = VertexOperation = EnvMapping = Edge = false;
  }
  if (SoftFogEdge) BumpMode = 0;
  if (Edge) Lighting = Texture = false;
  if (ZPass) {
    Lighting = Texture = false;
    Debug = 0;
  }
  // A Z pass has set Debug to 0 by now, so neither branch runs for it.
  if (Debug == 2) {
    BumpMode = 0;
    Fog = Texture = false;
    Edge = SoftFogEdge = EnvMapping = Specular = false;
  } else if (Debug == 3) {
    Fog = LightMap = false;
    Edge = SoftFogEdge = EnvMapping = Specular = false;
  }
  // This and the texture block carry earlier exclusions on. An edge draw has just lost Lighting
  // and Texture, so here it also loses fog, specular, bump, light map, overlays and environment
  // mapping.
  if (!Lighting) {
    Fog = Specular = false;
    BumpMode = 0;
  }
  if (!Texture) {
    LightMap = false;
    TextureLapping = 0;
    EnvMapping = false;
    BumpMode = 0;
  }

  // On this failure the other fields are already filled, but ShaderLevel is still 0 from the
  // reset.
  if (config.ShadingLevel != 2 && config.ShadingLevel != 3) return false;
  // Needs the options after the exclusions: a bump-mapped draw in debug mode 2 has BumpMode 0 here
  // and gets level 20.
  ShaderLevel = level3Capable && (BumpMode >= 1 || Specular || SoftFogEdge) ? 30 : 20;
  if (ShaderLevel == 20) {
    BumpMode = 0;
    Specular = SoftFogEdge = false;
  }
  return true;
}

uint64_t CShaderParam::GetPackedKey() const {
  // Each bool converts to 0 or 1, so the product is either the whole flag or nothing.
  const uint32_t flags =
      uint32_t(ShadowMode) * kKeyShadowMode | uint32_t(Fog) * kKeyFog |
      uint32_t(LightMap) * kKeyLightMap | uint32_t(ZPass) * kKeyZ |
      uint32_t(Lighting) * kKeyLighting | uint32_t(SoftFogEdge) * kKeySoftFogEdge |
      uint32_t(Texture) * kKeyTexture | uint32_t(VertexOperation) * kKeyVertexOperation |
      uint32_t(EnvMapping) * kKeyEnvMapping | uint32_t(Specular) * kKeySpecularMode |
      uint32_t(SkyDome) * kKeySkyDome | uint32_t(ZOffset) * kKeyZOffset |
      uint32_t(Grayscale) * kKeyGrayscale | uint32_t(Edge) * kKeyEdge |
      uint32_t(BlurG) * kKeyBlurG | uint32_t(BlurW) * kKeyBlurW;
  // Negative numbers become too large to pack: such a key is compared value by value.
  return PackShaderKey(uint32_t(ShaderLevel), uint32_t(Kind), uint32_t(BumpMode),
                       uint32_t(TextureLapping), uint32_t(Debug), uint32_t(BlurTaps), flags);
}

bool CShaderParam::SetupShadowMap(bool skinned) {
  *this = CShaderParam();
  VertexOperation = skinned;
  ShaderLevel = 20;
  Kind = 1;
  return true;
}

}  // namespace teskengine
