// The read-only parameters of one 3D draw: IDrawParam (this draw), IRenderParam (the scene this
// frame), IRenderShadowParam (one shadow-casting light) and the value records behind them, plus
// CRenderConfig (the chosen shading level). The 3D subsystem and the screen transitions fill the
// records' fields directly and pass them by interface pointer to the renderer's shader set-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/interface.h"
#include "foundation/thread.h"

class ITexture;

// The bone matrices of a skinned mesh, 16 floats row by row in the engine's row-vector form
// (p' = p x M): rotation in the upper-left 3x3, translation in the last row (elements 12 to 14).
// Unlike the records' world, view and projection matrices, bone matrices are not transposed.
class IMatrixList {
 public:
  virtual int32_t GetCount() const = 0;
  virtual const float* GetMatrix(int32_t index) const = 0;
  virtual ~IMatrixList() = default;
};

// The bones a mesh part uses: indexes into its IMatrixList.
class IMatrixIndexList {
 public:
  virtual int32_t GetCount() const = 0;
  virtual int32_t GetIndex(int32_t i) const = 0;
  virtual ~IMatrixIndexList() = default;
};

class IDrawParam {
 public:
  virtual const float* GetWorldMatrix() const = 0;  // 16 floats, row by row
  virtual const IMatrixList* GetBoneMatrices() const = 0;
  // The bones of the drawn mesh part; filled in by the mesh draw of a skinned mesh.
  virtual const IMatrixIndexList* GetBoneIndexTable() const = 0;
  virtual bool IsSkinned() const = 0;
  virtual bool IsLighting() const = 0;
  virtual bool IsShadowReceive() const = 0;
  virtual bool IsZPass() const = 0;
  virtual float GetMulColorR() const = 0;
  virtual float GetMulColorG() const = 0;
  virtual float GetMulColorB() const = 0;
  virtual float GetMulColorA() const = 0;
  virtual float GetAddColorR() const = 0;
  virtual float GetAddColorG() const = 0;
  virtual float GetAddColorB() const = 0;
  virtual float GetAddColorA() const = 0;
  virtual float GetMulAlpha() const = 0;
  virtual bool IsSkyDome() const = 0;
  virtual ITexture* GetTexture() const = 0;          // stage 0
  virtual ITexture* GetOverlayTexture1() const = 0;  // stage 3
  virtual ITexture* GetBumpTexture() const = 0;      // stage 2
  virtual ITexture* GetOverlayTexture2() const = 0;  // stage 4
  virtual ITexture* GetExtraTexture1() const = 0;    // never bound
  virtual ITexture* GetExtraTexture2() const = 0;    // never bound
  virtual ITexture* GetLightMapTexture() const = 0;  // stage 1
  virtual bool GetTextureAddressFlag() const = 0;
  virtual bool GetOverlay1AddressFlag() const = 0;
  virtual bool GetBumpAddressFlag() const = 0;
  virtual bool GetOverlay2AddressFlag() const = 0;
  virtual bool GetExtra1AddressFlag() const = 0;
  virtual bool GetExtra2AddressFlag() const = 0;
  virtual bool GetLightMapAddressFlag() const = 0;
  virtual bool HasTexture() const = 0;
  virtual bool IsBump() const = 0;
  virtual float GetDofParamA() const = 0;
  virtual float GetDofParamB() const = 0;
  virtual bool IsEnvMapping() const = 0;
  virtual float GetMeshFactorA() const = 0;
  virtual float GetMeshFactorB() const = 0;
  virtual float GetMaterialFactorA() const = 0;
  virtual float GetMaterialFactorB() const = 0;
  virtual float GetOverlayFactorA() const = 0;
  virtual float GetOverlayFactorB() const = 0;
  virtual float GetSpecularColorR() const = 0;
  virtual float GetSpecularColorG() const = 0;
  virtual float GetSpecularColorB() const = 0;
  virtual float GetSpecularColorA() const = 0;
  virtual float GetSpecularPower() const = 0;  // specular lighting only above 0
  virtual bool IsSoftFogEdge() const = 0;
  virtual bool IsEdge() const = 0;
  virtual bool IsZOffset() const = 0;
  virtual float GetGrayscale() const = 0;
  virtual bool IsGrayscale() const = 0;  // grayscale amount above 0
  virtual ~IDrawParam() = default;
};

class IRenderShadowParam {
 public:
  // World space to the shadow map's texture space.
  virtual const float* GetLightMatrix() const = 0;
  virtual float GetShadowValue() const = 0;
  virtual float GetLightDirX() const = 0;
  virtual float GetLightDirY() const = 0;
  virtual float GetLightDirZ() const = 0;
  virtual float GetSplitDistance() const = 0;
  virtual ~IRenderShadowParam() = default;
};

class IRenderParam {
 public:
  virtual float GetEyeX() const = 0;
  virtual float GetEyeY() const = 0;
  virtual float GetEyeZ() const = 0;
  virtual const float* GetViewMatrix() const = 0;
  virtual float GetNearClip() const = 0;
  virtual float GetFarClip() const = 0;
  virtual const float* GetProjectionMatrix() const = 0;
  virtual int32_t GetTextureFilter() const = 0;  // 1 to 4
  // The first shadow light; null when the list is empty.
  virtual const IRenderShadowParam* GetShadowParam() const = 0;
  virtual int32_t GetFogMode() const = 0;
  virtual int32_t GetZMapWidth() const = 0;
  virtual int32_t GetZMapHeight() const = 0;
  virtual ITexture* GetZMapTexture() const = 0;  // stage 6 for soft fog edges
  virtual int32_t GetLighting() const = 0;
  virtual int32_t GetLightMap() const = 0;
  virtual int32_t GetSpecular() const = 0;
  virtual int32_t GetSoftFogEdge() const = 0;
  virtual float GetSoftFogEdgeRange() const = 0;
  virtual bool IsEdgePass() const = 0;
  virtual float GetSceneValueA() const = 0;
  virtual float GetSceneValueB() const = 0;
  virtual float GetEdgeColorR() const = 0;
  virtual float GetEdgeColorG() const = 0;
  virtual float GetEdgeColorB() const = 0;
  virtual int32_t GetScreenWidth() const = 0;
  virtual int32_t GetScreenHeight() const = 0;
  // Value `index` of the light parameter block; 0 outside it or without a block.
  virtual float GetLightParam(int32_t index) const = 0;
  // Values 0 to count - 1 of the block into `out`, as GetLightParam gives them.
  virtual void GetLightParams(float* out, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) out[i] = GetLightParam(i);
  }
  virtual bool IsShadow() const = 0;
  virtual float GetSceneValueC() const = 0;
  virtual int32_t GetDebugMode() const = 0;  // 0 to 3
  virtual ~IRenderParam() = default;
};

namespace teskengine {

// The scene's light parameter block, shared by reference count; its values are read and replaced
// under its own lock. A new block holds the 41 values: the defaults for 0 to 32, and 0 for 33 to
// 40, which have no default.
class CLightParamList final : public common::RefCounted<IInterface> {
 public:
  static constexpr int32_t kCount = 41;
  static constexpr int32_t kDefaultCount = 33;  // entries 0 to 32 have defaults

  CLightParamList();

  void SetValues(std::vector<float> values);
  // 0 for an index outside the block.
  float GetValue(int32_t index);
  int32_t GetCount();
  std::vector<float> GetValues();
  // False for an index outside the block.
  bool SetValue(int32_t index, float value);
  // Exactly 41 entries (new ones 0, extra ones dropped), 0 to 32 set to their defaults, 33 to 40
  // left as they are.
  void SetDefault();
  // False, leaving this block unchanged, for no other block or one of another length.
  bool CopyFrom(CLightParamList* other);
  // Default of entry `index` (0 to 32).
  static float DefaultValue(int32_t index);
  // A number that changes with every change of the values, so that a reader may keep a copy and
  // read the block again only when it has moved.
  uint32_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // The values and the generation they belong to, read together.
  uint32_t GetValuesAndGeneration(std::vector<float>& out);

 private:
  void Changed() { generation_.fetch_add(1, std::memory_order_acq_rel); }

  thread::CCriticalSection lock_;
  std::vector<float> values_;
  std::atomic<uint32_t> generation_{1};
};

class CRenderShadowParam final : public IRenderShadowParam {
 public:
  CRenderShadowParam();  // identity matrix, zeros
  CRenderShadowParam(const float* matrix, float dirX, float dirY, float dirZ, float shadowValue,
                     float splitDistance);

  const float* GetLightMatrix() const override { return matrix; }
  float GetShadowValue() const override { return shadowValue; }
  float GetLightDirX() const override { return dirX; }
  float GetLightDirY() const override { return dirY; }
  float GetLightDirZ() const override { return dirZ; }
  float GetSplitDistance() const override { return splitDistance; }

  float matrix[16];
  float shadowValue = 0.0f;
  float dirX = 0.0f, dirY = 0.0f, dirZ = 0.0f;
  float splitDistance = 0.0f;
};

// The values of a draw record that its set-up reads, but for the world matrix and the bone
// lists: one block without gaps (pointers, then flags, then floats), so that two records compare
// as bytes.
struct CDrawValues {
  ITexture* texture = nullptr;
  ITexture* overlayTexture1 = nullptr;
  ITexture* bumpTexture = nullptr;
  ITexture* overlayTexture2 = nullptr;
  ITexture* extraTexture1 = nullptr;
  ITexture* extraTexture2 = nullptr;
  ITexture* lightMapTexture = nullptr;
  bool skinned = false, lighting = true, shadowReceive = false, zPass = false;
  bool skyDome = false;
  bool textureAddress = false, overlay1Address = false, bumpAddress = false,
       overlay2Address = false, extra1Address = false, extra2Address = false,
       lightMapAddress = false;
  bool bump = false;
  bool envMapping = false;
  bool softFogEdge = false, edge = false, zOffset = false;
  uint8_t unused[3] = {};  // always zero: the floats follow without a gap
  float mulColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float addColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float mulAlpha = 1.0f;
  float dofParamA = 0.1f, dofParamB = 0.1f;
  float meshFactorA = 0.0f, meshFactorB = 0.0f;
  float materialFactorA = 1.0f, materialFactorB = 1.0f;
  float overlayFactorA = 1.0f, overlayFactorB = 1.0f;
  float specularColor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float specularPower = 0.0f;
  float grayscale = 0.0f;
};
// Every byte of the block is a field (a field added must be counted here, and so compares).
static_assert(sizeof(CDrawValues) == 7 * sizeof(ITexture*) + 17 * sizeof(bool) + 3 +
                                         23 * sizeof(float),
              "the draw values have no gaps");

class CDrawParam final : public IDrawParam, public CDrawValues {
 public:
  CDrawParam();

  void SetWorldMatrix(const float* matrix);
  // Every value but the world matrix bit for bit the same (another zero or NaN is a change); the
  // bone lists count only with skinning on.
  bool SameExceptWorld(const CDrawParam& other) const;
  const CDrawValues& values() const { return *this; }

  const float* GetWorldMatrix() const override { return worldMatrix; }
  const IMatrixList* GetBoneMatrices() const override { return boneMatrices; }
  const IMatrixIndexList* GetBoneIndexTable() const override { return boneIndexTable; }
  bool IsSkinned() const override { return skinned; }
  bool IsLighting() const override { return lighting; }
  bool IsShadowReceive() const override { return shadowReceive; }
  bool IsZPass() const override { return zPass; }
  float GetMulColorR() const override { return mulColor[0]; }
  float GetMulColorG() const override { return mulColor[1]; }
  float GetMulColorB() const override { return mulColor[2]; }
  float GetMulColorA() const override { return mulColor[3]; }
  float GetAddColorR() const override { return addColor[0]; }
  float GetAddColorG() const override { return addColor[1]; }
  float GetAddColorB() const override { return addColor[2]; }
  float GetAddColorA() const override { return addColor[3]; }
  float GetMulAlpha() const override { return mulAlpha; }
  bool IsSkyDome() const override { return skyDome; }
  ITexture* GetTexture() const override { return texture; }
  ITexture* GetOverlayTexture1() const override { return overlayTexture1; }
  ITexture* GetBumpTexture() const override { return bumpTexture; }
  ITexture* GetOverlayTexture2() const override { return overlayTexture2; }
  ITexture* GetExtraTexture1() const override { return extraTexture1; }
  ITexture* GetExtraTexture2() const override { return extraTexture2; }
  ITexture* GetLightMapTexture() const override { return lightMapTexture; }
  bool GetTextureAddressFlag() const override { return textureAddress; }
  bool GetOverlay1AddressFlag() const override { return overlay1Address; }
  bool GetBumpAddressFlag() const override { return bumpAddress; }
  bool GetOverlay2AddressFlag() const override { return overlay2Address; }
  bool GetExtra1AddressFlag() const override { return extra1Address; }
  bool GetExtra2AddressFlag() const override { return extra2Address; }
  bool GetLightMapAddressFlag() const override { return lightMapAddress; }
  bool HasTexture() const override { return texture != nullptr; }
  bool IsBump() const override { return bump; }
  float GetDofParamA() const override { return dofParamA; }
  float GetDofParamB() const override { return dofParamB; }
  bool IsEnvMapping() const override { return envMapping; }
  float GetMeshFactorA() const override { return meshFactorA; }
  float GetMeshFactorB() const override { return meshFactorB; }
  float GetMaterialFactorA() const override { return materialFactorA; }
  float GetMaterialFactorB() const override { return materialFactorB; }
  float GetOverlayFactorA() const override { return overlayFactorA; }
  float GetOverlayFactorB() const override { return overlayFactorB; }
  float GetSpecularColorR() const override { return specularColor[0]; }
  float GetSpecularColorG() const override { return specularColor[1]; }
  float GetSpecularColorB() const override { return specularColor[2]; }
  float GetSpecularColorA() const override { return specularColor[3]; }
  float GetSpecularPower() const override { return specularPower; }
  bool IsSoftFogEdge() const override { return softFogEdge; }
  bool IsEdge() const override { return edge; }
  bool IsZOffset() const override { return zOffset; }
  float GetGrayscale() const override { return grayscale; }
  bool IsGrayscale() const override { return grayscale > 0.0f; }

  float worldMatrix[16];
  const IMatrixList* boneMatrices = nullptr;
  const IMatrixIndexList* boneIndexTable = nullptr;
};

// The scene values a draw's set-up reads, but for the view and projection matrices, the shadow
// lights and the light block: one block without gaps (the depth-map texture, then four-byte
// values, then flags), so that two scenes compare as bytes.
struct CSceneValues {
  ITexture* zMapTexture = nullptr;
  float eye[3] = {0.0f, 0.0f, 0.0f};
  float nearClip = 0.0f, farClip = 0.0f;
  int32_t textureFilter = 1;
  int32_t fogMode = 0;
  int32_t zMapWidth = 1, zMapHeight = 1;
  int32_t lighting = 1, lightMap = 0, specular = 0, softFogEdge = 0;
  float softFogEdgeRange = 0.0f;
  float sceneValueA = 0.02f, sceneValueB = 0.0f;
  float edgeColor[3] = {0.0f, 0.0f, 0.0f};
  int32_t screenWidth = 0, screenHeight = 0;
  float sceneValueC = 0.5f;
  int32_t debugMode = 0;
  bool edgePass = false;
  bool shadow = false;
  uint8_t unused[2] = {};  // always zero: the block ends without a gap
};
// Every byte of the block is a field (a field added must be counted here, and so compares).
static_assert(sizeof(CSceneValues) == sizeof(ITexture*) + 23 * 4 + 2 * sizeof(bool) + 2,
              "the scene values have no gaps");

class CRenderParam final : public IRenderParam, public CSceneValues {
 public:
  CRenderParam();  // three default shadow lights
  CRenderParam(const CRenderParam&) = delete;
  CRenderParam& operator=(const CRenderParam&) = delete;
  ~CRenderParam() override;

  // Copies the light into the first shadow entry; an empty list stays empty.
  void SetShadowParam(const CRenderShadowParam& shadow);
  // Takes a reference on the new block (null: none) and releases the old one.
  void SetLightParamList(CLightParamList* list);
  const CLightParamList* GetLightParamList() const { return lightParams_.get(); }

  float GetEyeX() const override { return eye[0]; }
  float GetEyeY() const override { return eye[1]; }
  float GetEyeZ() const override { return eye[2]; }
  const float* GetViewMatrix() const override { return viewMatrix; }
  float GetNearClip() const override { return nearClip; }
  float GetFarClip() const override { return farClip; }
  const float* GetProjectionMatrix() const override { return projectionMatrix; }
  int32_t GetTextureFilter() const override { return textureFilter; }
  const IRenderShadowParam* GetShadowParam() const override {
    return shadowList.empty() ? nullptr : &shadowList.front();
  }
  int32_t GetFogMode() const override { return fogMode; }
  int32_t GetZMapWidth() const override { return zMapWidth; }
  int32_t GetZMapHeight() const override { return zMapHeight; }
  ITexture* GetZMapTexture() const override { return zMapTexture; }
  int32_t GetLighting() const override { return lighting; }
  int32_t GetLightMap() const override { return lightMap; }
  int32_t GetSpecular() const override { return specular; }
  int32_t GetSoftFogEdge() const override { return softFogEdge; }
  float GetSoftFogEdgeRange() const override { return softFogEdgeRange; }
  bool IsEdgePass() const override { return edgePass; }
  float GetSceneValueA() const override { return sceneValueA; }
  float GetSceneValueB() const override { return sceneValueB; }
  float GetEdgeColorR() const override { return edgeColor[0]; }
  float GetEdgeColorG() const override { return edgeColor[1]; }
  float GetEdgeColorB() const override { return edgeColor[2]; }
  int32_t GetScreenWidth() const override { return screenWidth; }
  int32_t GetScreenHeight() const override { return screenHeight; }
  float GetLightParam(int32_t index) const override;
  void GetLightParams(float* out, int32_t count) const override;
  bool IsShadow() const override { return shadow; }
  float GetSceneValueC() const override { return sceneValueC; }
  int32_t GetDebugMode() const override { return debugMode; }

  const CSceneValues& values() const { return *this; }

  float viewMatrix[16];
  float projectionMatrix[16];
  std::vector<CRenderShadowParam> shadowList;

 private:
  common::Ref<CLightParamList> lightParams_;
  // The block's values as of `lightGeneration_` (0: none read yet): a draw reads dozens of them
  // and most frames change none.
  mutable std::vector<float> lightValues_;
  mutable uint32_t lightGeneration_ = 0;
  // Brings lightValues_ up to the block's generation; false without a block.
  bool RefreshLightValues() const;
};

struct CRenderConfig {
  virtual ~CRenderConfig() = default;
  int32_t ShadingLevel = 0;   // 2 or 3; anything else (0 until set) fails every shader set-up
  int32_t BumpTechnique = 0;  // 0 to 3
};

}  // namespace teskengine
