// The read-only parameters of one 3D draw: IDrawParam (this draw), IRenderParam (the scene this
// frame), IRenderShadowParam (one shadow-casting light) and the value records behind them, plus
// CRenderConfig (the chosen shading level). The 3D subsystem and the screen transitions fill the
// records' fields directly and pass them by interface pointer to the renderer's shader set-up.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/interface.h"
#include "foundation/thread.h"

class ITexture;

// The bone matrices of a skinned mesh: rotation in the upper-left 3x3, translation in the last
// column, 16 floats row by row.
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
  virtual bool IsShadow() const = 0;
  virtual float GetSceneValueC() const = 0;
  virtual int32_t GetDebugMode() const = 0;  // 0 to 3
  virtual ~IRenderParam() = default;
};

namespace teskengine {

// The scene's light parameter block, shared by reference count; its values are read and replaced
// under its own lock.
class CLightParamList final : public common::RefCounted<IInterface> {
 public:
  void SetValues(std::vector<float> values);
  // 0 for an index outside the block.
  float GetValue(int32_t index);
  int32_t GetCount();

 private:
  thread::CCriticalSection lock_;
  std::vector<float> values_;
};

class CRenderShadowParam final : public IRenderShadowParam {
 public:
  CRenderShadowParam();  // identity matrix, zeros
  CRenderShadowParam(const float* matrix, float dir_x, float dir_y, float dir_z, float shadow_value,
                     float split_distance);

  const float* GetLightMatrix() const override { return matrix; }
  float GetShadowValue() const override { return shadow_value; }
  float GetLightDirX() const override { return dir_x; }
  float GetLightDirY() const override { return dir_y; }
  float GetLightDirZ() const override { return dir_z; }
  float GetSplitDistance() const override { return split_distance; }

  float matrix[16];
  float shadow_value = 0.0f;
  float dir_x = 0.0f, dir_y = 0.0f, dir_z = 0.0f;
  float split_distance = 0.0f;
};

class CDrawParam final : public IDrawParam {
 public:
  CDrawParam();

  void SetWorldMatrix(const float* matrix);

  const float* GetWorldMatrix() const override { return world_matrix; }
  const IMatrixList* GetBoneMatrices() const override { return bone_matrices; }
  const IMatrixIndexList* GetBoneIndexTable() const override { return bone_index_table; }
  bool IsSkinned() const override { return skinned; }
  bool IsLighting() const override { return lighting; }
  bool IsShadowReceive() const override { return shadow_receive; }
  bool IsZPass() const override { return z_pass; }
  float GetMulColorR() const override { return mul_color[0]; }
  float GetMulColorG() const override { return mul_color[1]; }
  float GetMulColorB() const override { return mul_color[2]; }
  float GetMulColorA() const override { return mul_color[3]; }
  float GetAddColorR() const override { return add_color[0]; }
  float GetAddColorG() const override { return add_color[1]; }
  float GetAddColorB() const override { return add_color[2]; }
  float GetAddColorA() const override { return add_color[3]; }
  float GetMulAlpha() const override { return mul_alpha; }
  bool IsSkyDome() const override { return sky_dome; }
  ITexture* GetTexture() const override { return texture; }
  ITexture* GetOverlayTexture1() const override { return overlay_texture1; }
  ITexture* GetBumpTexture() const override { return bump_texture; }
  ITexture* GetOverlayTexture2() const override { return overlay_texture2; }
  ITexture* GetExtraTexture1() const override { return extra_texture1; }
  ITexture* GetExtraTexture2() const override { return extra_texture2; }
  ITexture* GetLightMapTexture() const override { return light_map_texture; }
  bool GetTextureAddressFlag() const override { return texture_address; }
  bool GetOverlay1AddressFlag() const override { return overlay1_address; }
  bool GetBumpAddressFlag() const override { return bump_address; }
  bool GetOverlay2AddressFlag() const override { return overlay2_address; }
  bool GetExtra1AddressFlag() const override { return extra1_address; }
  bool GetExtra2AddressFlag() const override { return extra2_address; }
  bool GetLightMapAddressFlag() const override { return light_map_address; }
  bool HasTexture() const override { return texture != nullptr; }
  bool IsBump() const override { return bump; }
  float GetDofParamA() const override { return dof_param_a; }
  float GetDofParamB() const override { return dof_param_b; }
  bool IsEnvMapping() const override { return env_mapping; }
  float GetMeshFactorA() const override { return mesh_factor_a; }
  float GetMeshFactorB() const override { return mesh_factor_b; }
  float GetMaterialFactorA() const override { return material_factor_a; }
  float GetMaterialFactorB() const override { return material_factor_b; }
  float GetOverlayFactorA() const override { return overlay_factor_a; }
  float GetOverlayFactorB() const override { return overlay_factor_b; }
  float GetSpecularColorR() const override { return specular_color[0]; }
  float GetSpecularColorG() const override { return specular_color[1]; }
  float GetSpecularColorB() const override { return specular_color[2]; }
  float GetSpecularColorA() const override { return specular_color[3]; }
  float GetSpecularPower() const override { return specular_power; }
  bool IsSoftFogEdge() const override { return soft_fog_edge; }
  bool IsEdge() const override { return edge; }
  bool IsZOffset() const override { return z_offset; }
  float GetGrayscale() const override { return grayscale; }
  bool IsGrayscale() const override { return grayscale > 0.0f; }

  float world_matrix[16];
  const IMatrixList* bone_matrices = nullptr;
  const IMatrixIndexList* bone_index_table = nullptr;
  bool skinned = false, lighting = true, shadow_receive = false, z_pass = false;
  float mul_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float add_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float mul_alpha = 1.0f;
  bool sky_dome = false;
  ITexture* texture = nullptr;
  ITexture* overlay_texture1 = nullptr;
  ITexture* bump_texture = nullptr;
  ITexture* overlay_texture2 = nullptr;
  ITexture* extra_texture1 = nullptr;
  ITexture* extra_texture2 = nullptr;
  ITexture* light_map_texture = nullptr;
  bool texture_address = false, overlay1_address = false, bump_address = false,
       overlay2_address = false, extra1_address = false, extra2_address = false,
       light_map_address = false;
  bool bump = false;
  float dof_param_a = 0.1f, dof_param_b = 0.1f;
  bool env_mapping = false;
  float mesh_factor_a = 0.0f, mesh_factor_b = 0.0f;
  float material_factor_a = 1.0f, material_factor_b = 1.0f;
  float overlay_factor_a = 1.0f, overlay_factor_b = 1.0f;
  float specular_color[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float specular_power = 0.0f;
  bool soft_fog_edge = false, edge = false, z_offset = false;
  float grayscale = 0.0f;
};

class CRenderParam final : public IRenderParam {
 public:
  CRenderParam();  // three default shadow lights
  CRenderParam(const CRenderParam&) = delete;
  CRenderParam& operator=(const CRenderParam&) = delete;
  ~CRenderParam() override;

  // Copies the light into the first shadow entry; an empty list stays empty.
  void SetShadowParam(const CRenderShadowParam& shadow);
  // Takes a reference on the new block (null: none) and releases the old one.
  void SetLightParamList(CLightParamList* list);

  float GetEyeX() const override { return eye[0]; }
  float GetEyeY() const override { return eye[1]; }
  float GetEyeZ() const override { return eye[2]; }
  const float* GetViewMatrix() const override { return view_matrix; }
  float GetNearClip() const override { return near_clip; }
  float GetFarClip() const override { return far_clip; }
  const float* GetProjectionMatrix() const override { return projection_matrix; }
  int32_t GetTextureFilter() const override { return texture_filter; }
  const IRenderShadowParam* GetShadowParam() const override {
    return shadow_list.empty() ? nullptr : &shadow_list.front();
  }
  int32_t GetFogMode() const override { return fog_mode; }
  int32_t GetZMapWidth() const override { return z_map_width; }
  int32_t GetZMapHeight() const override { return z_map_height; }
  ITexture* GetZMapTexture() const override { return z_map_texture; }
  int32_t GetLighting() const override { return lighting; }
  int32_t GetLightMap() const override { return light_map; }
  int32_t GetSpecular() const override { return specular; }
  int32_t GetSoftFogEdge() const override { return soft_fog_edge; }
  float GetSoftFogEdgeRange() const override { return soft_fog_edge_range; }
  bool IsEdgePass() const override { return edge_pass; }
  float GetSceneValueA() const override { return scene_value_a; }
  float GetSceneValueB() const override { return scene_value_b; }
  float GetEdgeColorR() const override { return edge_color[0]; }
  float GetEdgeColorG() const override { return edge_color[1]; }
  float GetEdgeColorB() const override { return edge_color[2]; }
  int32_t GetScreenWidth() const override { return screen_width; }
  int32_t GetScreenHeight() const override { return screen_height; }
  float GetLightParam(int32_t index) const override;
  bool IsShadow() const override { return shadow; }
  float GetSceneValueC() const override { return scene_value_c; }
  int32_t GetDebugMode() const override { return debug_mode; }

  float eye[3] = {0.0f, 0.0f, 0.0f};
  float view_matrix[16];
  float near_clip = 0.0f, far_clip = 0.0f;
  float projection_matrix[16];
  int32_t texture_filter = 1;
  std::vector<CRenderShadowParam> shadow_list;
  int32_t fog_mode = 0;
  ITexture* z_map_texture = nullptr;
  int32_t z_map_width = 1, z_map_height = 1;
  int32_t lighting = 1, light_map = 0, specular = 0, soft_fog_edge = 0;
  float soft_fog_edge_range = 0.0f;
  bool edge_pass = false;
  float scene_value_a = 0.02f, scene_value_b = 0.0f;
  float edge_color[3] = {0.0f, 0.0f, 0.0f};
  int32_t screen_width = 0, screen_height = 0;
  bool shadow = false;
  float scene_value_c = 0.5f;
  int32_t debug_mode = 0;

 private:
  common::Ref<CLightParamList> light_params_;
};

struct CRenderConfig {
  virtual ~CRenderConfig() = default;
  int32_t ShadingLevel = 0;   // 2 or 3; anything else (0 until set) fails every shader set-up
  int32_t BumpTechnique = 0;  // 0 to 3
};

}  // namespace teskengine
