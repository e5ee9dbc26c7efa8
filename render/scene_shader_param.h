// The 3D engine's shader selection for one draw: teskengine::CShaderParam derives the wanted pass
// and its options from the draw's parameters, the scene's render parameters and the renderer
// configuration, and is what IGraphEngine::SetShader3D receives with the two parameter sets.
// The screen transitions fill one per draw of their perspective geometry.
#pragma once

#include <cstdint>

#include "render/shader_param.h"

class IDrawParam;
class IRenderParam;

namespace teskengine {

struct CRenderConfig;

class CShaderParam final : public IShaderParam {
 public:
  uint32_t GetShaderModel() const override { return uint32_t(ShaderLevel); }
  uint32_t GetPassType() const override { return uint32_t(Kind); }
  bool IsShadowMapPass() const override { return Kind == 1; }
  bool IsBlurPass() const override { return Kind == 2; }
  bool IsDepthOfFieldPass() const override { return Kind == 3; }
  bool IsSSAOPass() const override { return Kind == 4; }
  bool IsBicubicPass() const override { return Kind == 5; }
  bool GetShadowMode() const override { return ShadowMode; }
  uint32_t GetBumpMode() const override { return uint32_t(BumpMode); }
  bool GetFog() const override { return Fog; }
  bool GetLightMap() const override { return LightMap; }
  bool GetZ() const override { return ZPass; }
  bool GetLighting() const override { return Lighting; }
  bool GetSoftFogEdge() const override { return SoftFogEdge; }
  uint32_t GetTextureLapping() const override { return uint32_t(TextureLapping); }
  bool GetTexture() const override { return Texture; }
  uint32_t GetDebugMode() const override { return uint32_t(Debug); }
  bool GetVertexOperation() const override { return VertexOperation; }
  bool GetEnvMapping() const override { return EnvMapping; }
  bool GetSpecularMode() const override { return Specular; }
  bool GetSkyDome() const override { return SkyDome; }
  bool GetZOffset() const override { return ZOffset; }
  bool GetGrayscale() const override { return Grayscale; }
  bool GetEdge() const override { return Edge; }
  bool IsBlurG() const override { return BlurG; }
  bool IsBlurW() const override { return BlurW; }
  uint32_t GetBlurTaps() const override { return uint32_t(BlurTaps); }
  uint64_t GetPackedKey() const override;

  // Every field from the three sets (a scene-shading pass, Kind 0); false when the
  // configuration's shading level is neither 2 nor 3. The level is 30 only when `level3Capable`
  // and the draw needs bump mapping, specular light or soft fog edges; at 20 those are off.
  bool Setup(const IDrawParam& draw, const IRenderParam& render, const CRenderConfig& config,
             bool level3Capable);
  // The shadow-map depth pass (level 20, Kind 1) with skinning as given; always true.
  bool SetupShadowMap(bool skinned);

  int32_t ShaderLevel = 0;
  int32_t Kind = 0;
  bool ShadowMode = false;
  int32_t BumpMode = 0;
  bool Fog = false;
  bool LightMap = false;
  bool ZPass = false;
  bool Lighting = false;
  bool SoftFogEdge = false;
  int32_t TextureLapping = 0;
  bool Texture = false;
  int32_t Debug = 0;
  bool VertexOperation = false;
  bool EnvMapping = false;
  bool Specular = false;
  bool SkyDome = false;
  bool ZOffset = false;
  bool Grayscale = false;
  bool Edge = false;
  bool BlurG = false;
  bool BlurW = false;
  int32_t BlurTaps = 0;
};

}  // namespace teskengine
