// The renderer's shader key record (see shader_param.h).
#include "render/shader_param.h"

namespace graphengine {

// Fills, packs and compares the record of values that describes one shader. AssignFrom copies the
// values out of an interface, and Matches later tests the record against an interface, through the
// packed keys of both sides when neither is 0. The alpha test flag is in neither the interface nor
// the packed key, so Matches takes it as an argument. A new field has to be added to the copy, to
// both value-by-value compares and to the key, or two different shaders would count as equal.
void CShaderParam::AssignFrom(const IShaderParam& param) {
  // Clears alphaTest, which no getter supplies. It runs before the getters, so param must not be
  // this same record.
  Reset();
  shaderModel = param.GetShaderModel();
  passType = param.GetPassType();
  shadowMode = param.GetShadowMode();
  bumpMode = param.GetBumpMode();
  fog = param.GetFog();
  lightMap = param.GetLightMap();
  z = param.GetZ();
  lighting = param.GetLighting();
  softFogEdge = param.GetSoftFogEdge();
  textureLapping = param.GetTextureLapping();
  texture = param.GetTexture();
  debugMode = param.GetDebugMode();
  vertexOperation = param.GetVertexOperation();
  envMapping = param.GetEnvMapping();
  specularMode = param.GetSpecularMode();
  skyDome = param.GetSkyDome();
  zOffset = param.GetZOffset();
  grayscale = param.GetGrayscale();
  edge = param.GetEdge();
  blurG = param.IsBlurG();
  blurW = param.IsBlurW();
  blurTaps = param.GetBlurTaps();
}

bool CShaderParam::IsDifferent(const CShaderParam& o) const {
  return shaderModel != o.shaderModel || passType != o.passType || shadowMode != o.shadowMode ||
         bumpMode != o.bumpMode || fog != o.fog || lightMap != o.lightMap || z != o.z ||
         lighting != o.lighting || softFogEdge != o.softFogEdge ||
         textureLapping != o.textureLapping || texture != o.texture || debugMode != o.debugMode ||
         vertexOperation != o.vertexOperation || envMapping != o.envMapping ||
         specularMode != o.specularMode || skyDome != o.skyDome || zOffset != o.zOffset ||
         grayscale != o.grayscale || edge != o.edge || alphaTest != o.alphaTest ||
         blurG != o.blurG || blurW != o.blurW || blurTaps != o.blurTaps;
}

// Each bool converts to 0 or 1 and is multiplied by its own bit: fog and z alone give 2 | 8 = 10.
uint64_t CShaderParam::GetPackedKey() const {
  const uint32_t flags =
      uint32_t(shadowMode) * kKeyShadowMode | uint32_t(fog) * kKeyFog |
      uint32_t(lightMap) * kKeyLightMap | uint32_t(z) * kKeyZ | uint32_t(lighting) * kKeyLighting |
      uint32_t(softFogEdge) * kKeySoftFogEdge | uint32_t(texture) * kKeyTexture |
      uint32_t(vertexOperation) * kKeyVertexOperation | uint32_t(envMapping) * kKeyEnvMapping |
      uint32_t(specularMode) * kKeySpecularMode | uint32_t(skyDome) * kKeySkyDome |
      uint32_t(zOffset) * kKeyZOffset | uint32_t(grayscale) * kKeyGrayscale |
      uint32_t(edge) * kKeyEdge | uint32_t(blurG) * kKeyBlurG | uint32_t(blurW) * kKeyBlurW;
  // A value too wide for its bits, such as blurTaps 256, makes this 0, and Matches then compares
  // value by value.
  return PackShaderKey(shaderModel, passType, bumpMode, textureLapping, debugMode, blurTaps, flags);
}

bool CShaderParam::Matches(const IShaderParam& p, bool alpha_test_on) const {
  const uint64_t theirs = p.GetPackedKey();
  if (theirs != 0) {
    const uint64_t mine = GetPackedKey();
    // alphaTest is compared apart because equal keys say nothing about it.
    if (mine != 0) return mine == theirs && alphaTest == alpha_test_on;
  }
  // Short-circuits in field order, so a mismatch leaves the later getters unasked.
  return shaderModel == p.GetShaderModel() && passType == p.GetPassType() &&
         shadowMode == p.GetShadowMode() && bumpMode == p.GetBumpMode() && fog == p.GetFog() &&
         lightMap == p.GetLightMap() && z == p.GetZ() && lighting == p.GetLighting() &&
         softFogEdge == p.GetSoftFogEdge() && textureLapping == p.GetTextureLapping() &&
         texture == p.GetTexture() && debugMode == p.GetDebugMode() &&
         vertexOperation == p.GetVertexOperation() && envMapping == p.GetEnvMapping() &&
         specularMode == p.GetSpecularMode() && skyDome == p.GetSkyDome() &&
         zOffset == p.GetZOffset() && grayscale == p.GetGrayscale() && edge == p.GetEdge() &&
         alphaTest == alpha_test_on && blurG == p.IsBlurG() && blurW == p.IsBlurW() &&
         blurTaps == p.GetBlurTaps();
}

}  // namespace graphengine
