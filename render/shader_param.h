// The description of the shader wanted for one 3D draw or filter pass (IShaderParam), and the
// renderer's own value record of it, CShaderParam: the shader manager's key of its current
// shader pair and the description of the filter passes.
#pragma once

#include <cstdint>

// Owned by whoever made it; no reference counting.
class IShaderParam {
 public:
  virtual uint32_t GetShaderModel() const = 0;  // 20 or 30
  // 0 mesh, 1 shadow map, 2 blur, 3 depth of field, 4 ambient occlusion, 5 bicubic.
  virtual uint32_t GetPassType() const = 0;
  virtual bool IsShadowMapPass() const = 0;
  virtual bool IsBlurPass() const = 0;
  virtual bool IsDepthOfFieldPass() const = 0;
  virtual bool IsSSAOPass() const = 0;
  virtual bool IsBicubicPass() const = 0;
  virtual bool GetShadowMode() const = 0;
  virtual uint32_t GetBumpMode() const = 0;  // 0 to 3
  virtual bool GetFog() const = 0;
  virtual bool GetLightMap() const = 0;
  virtual bool GetZ() const = 0;
  virtual bool GetLighting() const = 0;
  virtual bool GetSoftFogEdge() const = 0;
  virtual uint32_t GetTextureLapping() const = 0;  // 0 to 3
  virtual bool GetTexture() const = 0;
  virtual uint32_t GetDebugMode() const = 0;  // 0 to 3
  virtual bool GetVertexOperation() const = 0;
  virtual bool GetEnvMapping() const = 0;
  virtual bool GetSpecularMode() const = 0;
  virtual bool GetSkyDome() const = 0;
  virtual bool GetZOffset() const = 0;
  virtual bool GetGrayscale() const = 0;
  virtual bool GetEdge() const = 0;
  virtual bool IsBlurG() const = 0;
  virtual bool IsBlurW() const = 0;
  virtual uint32_t GetBlurTaps() const = 0;
  // Every value above packed into one number (see PackShaderKey), so that a key compare is one
  // call; 0 when the parameter set does not pack itself and is to be asked value by value.
  virtual uint64_t GetPackedKey() const { return 0; }
  virtual ~IShaderParam() = default;
};

// The option flags of PackShaderKey, one bit each.
enum ShaderKeyFlag : uint32_t {
  kKeyShadowMode = 1u << 0,
  kKeyFog = 1u << 1,
  kKeyLightMap = 1u << 2,
  kKeyZ = 1u << 3,
  kKeyLighting = 1u << 4,
  kKeySoftFogEdge = 1u << 5,
  kKeyTexture = 1u << 6,
  kKeyVertexOperation = 1u << 7,
  kKeyEnvMapping = 1u << 8,
  kKeySpecularMode = 1u << 9,
  kKeySkyDome = 1u << 10,
  kKeyZOffset = 1u << 11,
  kKeyGrayscale = 1u << 12,
  kKeyEdge = 1u << 13,
  kKeyBlurG = 1u << 14,
  kKeyBlurW = 1u << 15,
};

// The key's values side by side in one number, top bit set; two keys pack to the same number
// exactly when every value is equal. 0 when a number is too large for its bits (model and pass
// 8 bits, bump mode, texture lapping and debug mode 4, blur taps 8): such a key is compared value
// by value.
inline uint64_t PackShaderKey(uint32_t model, uint32_t pass, uint32_t bump, uint32_t lapping,
                              uint32_t debug, uint32_t taps, uint32_t flags) {
  if (model > 0xff || pass > 0xff || bump > 0xf || lapping > 0xf || debug > 0xf || taps > 0xff ||
      flags > 0xffff) {
    return 0;
  }
  return (uint64_t(1) << 63) | uint64_t(model) | uint64_t(pass) << 8 | uint64_t(bump) << 16 |
         uint64_t(lapping) << 20 | uint64_t(debug) << 24 | uint64_t(taps) << 28 |
         uint64_t(flags) << 36;
}

namespace graphengine {

enum ShaderPassType : uint32_t {
  kPassMesh = 0,
  kPassShadowMap = 1,
  kPassBlur = 2,
  kPassDepthOfField = 3,
  kPassSSAO = 4,
  kPassBicubic = 5,
};

class CShaderParam final : public IShaderParam {
 public:
  uint32_t GetShaderModel() const override { return shaderModel; }
  uint32_t GetPassType() const override { return passType; }
  bool IsShadowMapPass() const override { return passType == kPassShadowMap; }
  bool IsBlurPass() const override { return passType == kPassBlur; }
  bool IsDepthOfFieldPass() const override { return passType == kPassDepthOfField; }
  bool IsSSAOPass() const override { return passType == kPassSSAO; }
  bool IsBicubicPass() const override { return passType == kPassBicubic; }
  bool GetShadowMode() const override { return shadowMode; }
  uint32_t GetBumpMode() const override { return bumpMode; }
  bool GetFog() const override { return fog; }
  bool GetLightMap() const override { return lightMap; }
  bool GetZ() const override { return z; }
  bool GetLighting() const override { return lighting; }
  bool GetSoftFogEdge() const override { return softFogEdge; }
  uint32_t GetTextureLapping() const override { return textureLapping; }
  bool GetTexture() const override { return texture; }
  uint32_t GetDebugMode() const override { return debugMode; }
  bool GetVertexOperation() const override { return vertexOperation; }
  bool GetEnvMapping() const override { return envMapping; }
  bool GetSpecularMode() const override { return specularMode; }
  bool GetSkyDome() const override { return skyDome; }
  bool GetZOffset() const override { return zOffset; }
  bool GetGrayscale() const override { return grayscale; }
  bool GetEdge() const override { return edge; }
  bool IsBlurG() const override { return blurG; }
  bool IsBlurW() const override { return blurW; }
  uint32_t GetBlurTaps() const override { return blurTaps; }
  // Alpha test is not part of it (it has no getter).
  uint64_t GetPackedKey() const override;

  // Every field 0 or false.
  void Reset() { *this = CShaderParam(); }
  // Copies every field, alpha test included.
  void Assign(const CShaderParam& other) { *this = other; }
  // Takes every value from the getters; alpha test becomes false.
  void AssignFrom(const IShaderParam& param);
  // Any field differs, alpha test included.
  bool IsDifferent(const CShaderParam& other) const;
  // Every field equals the interface's value and alpha test equals the flag: one compare of the
  // packed keys when both pack, otherwise value by value, stopping at the first mismatch.
  bool Matches(const IShaderParam& param, bool alpha_test_on) const;

  uint32_t shaderModel = 0;
  uint32_t passType = 0;
  bool shadowMode = false;
  uint32_t bumpMode = 0;
  bool fog = false;
  bool lightMap = false;
  bool z = false;
  bool lighting = false;
  bool softFogEdge = false;
  uint32_t textureLapping = 0;
  bool texture = false;
  uint32_t debugMode = 0;
  bool vertexOperation = false;
  bool envMapping = false;
  bool specularMode = false;
  bool skyDome = false;
  bool zOffset = false;
  bool grayscale = false;
  bool edge = false;
  // The alpha-test flag the key's pixel shader was selected with; no getter.
  bool alphaTest = false;
  bool blurG = false;
  bool blurW = false;
  uint32_t blurTaps = 0;
};

}  // namespace graphengine
