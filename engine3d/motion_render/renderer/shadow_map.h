// Shadow maps: the casters drawn from the light into a two-channel float texture (depth 0..1 in
// the first channel, cleared to 1), blurred, and bound at stage 5 while the scene is drawn, the
// meshes comparing against it through the light matrix (light view x light projection x bias).
// CSplitShadowMap owns the maps of a scene view and the settings the view gives each frame.
//
// Fitting: mode 0 is an orthographic light over the casters' bounding sphere; mode 1 a perspective
// warp of light space over a depth slice of the camera frustum. Two departures, on purpose:
// a split is fitted with its own split value (stored before the fit; the value of the previous
// split lagged a frame and gave a NaN matrix on the first one), mode 1 with a split value of 0
// or less falls back to mode 0 for that frame, and a light matrix whose inverse is not finite is
// never drawn with: BeginRender refuses that frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/core/scene/sphere_volume.h"
#include "engine3d/motion_render/renderer/render_target.h"
#include "foundation/math_kit.h"
#include "render/render_param.h"

namespace teskengine {

// The 88-byte vertex of the mesh layout (element kinds 1 to 10).
struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float tx, ty, tz;
  uint32_t color0, color1;
  float u0, v0, u1, v1, u2, v2;
  uint8_t blendIndices[4];
  float blendWeights[4];
};
static_assert(sizeof(MeshVertex) == 88);
inline constexpr uint32_t kMeshVertexKinds[10] = {
    kElementPosition3,     kElementNormal,     kElementTangent,   kElementColor0,
    kElementColor1,        kElementTexCoord0,  kElementTexCoord1, kElementTexCoord2,
    kElementBlendIndices0, kElementBlendWeight};

// The largest shadow-map size shift: 4096 >> 12 is one texel.
inline constexpr int32_t kMaxShadowSizeShift = 12;
inline constexpr int32_t kShadowDiscSegments = 32;

class CShadowMap {
 public:
  explicit CShadowMap(IGraphEngine* graph);
  CShadowMap(const CShadowMap&) = delete;
  CShadowMap& operator=(const CShadowMap&) = delete;
  virtual ~CShadowMap() { Release(); }

  // Size 4096 >> shift (the shift kept to 0..12).
  bool Create(int32_t sizeShift);
  void Release();
  bool Restore(IGraphEngine* graph);
  bool BeginRender();
  bool DrawMesh(const math::Matrix& world, bool skinned, const IMatrixList* bones,
                const IMatrixIndexList* boneIndexes, CDrawParam* draw = nullptr);
  bool DrawShadowDisc(const math::Matrix& world);
  // After a caster's draw: the render states reset and the alpha test off.
  void ResetCasterState();
  bool EndRender();
  bool DrawDebugView(IGraphEngine* graph);

  void FitDirectional(const CSphereVolumeList& casters);
  void FitFrustumSlice(float depthA, float depthB);

  // The settings copied in before a fit.
  math::Vector3 cameraPosition{0.0f, 0.0f, 0.0f};
  math::Vector3 cameraDirection{0.0f, 0.0f, 1.0f};
  math::Matrix cameraView;
  CProjection projection;
  math::Vector3 lightDirection{0.0f, -1.0f, 0.0f};  // unit length
  float splitValue = 1.0f;

  const math::Matrix& biasMatrix() const { return bias_; }
  const math::Matrix& lightView() const { return lightView_; }
  const math::Matrix& lightProjection() const { return lightProjection_; }
  const math::Matrix& lightMatrix() const { return lightMatrix_; }
  // Whether the light matrix can be drawn with: every element finite and its inverse too.
  bool IsLightMatrixUsable() const;
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t sizeShift() const { return sizeShift_; }
  bool created() const { return created_; }
  bool rendering() const { return rendering_; }
  IRenderTexture* mapTexture() const { return map_; }
  // The blurred map the scene binds at stage 5.
  IRenderTexture* blurredTexture() const { return blur_.result(); }
  IVertexBuffer* discVertices() const { return discVertices_; }
  IIndexBuffer* discIndices() const { return discIndices_; }

 private:
  bool FillDiscVertices();
  bool FillDiscIndices();
  void FillBias();

  IGraphEngine* graph_;
  bool created_ = false;
  IRenderTexture* map_ = nullptr;
  int32_t width_ = 1024, height_ = 1024;
  int32_t sizeShift_ = 2;
  CBlurBuffer blur_;
  math::Matrix bias_;
  math::Matrix lightView_, lightProjection_, lightMatrix_;
  bool rendering_ = false;
  IViewport* viewport_ = nullptr;
  IVertexBuffer* discVertices_ = nullptr;
  IIndexBuffer* discIndices_ = nullptr;
  CSprite debugSprite_;
};

class CSplitShadowMap {
 public:
  CSplitShadowMap();
  CSplitShadowMap(const CSplitShadowMap&) = delete;
  CSplitShadowMap& operator=(const CSplitShadowMap&) = delete;
  virtual ~CSplitShadowMap();

  // One map of 4096 >> shift texels a side.
  bool Create(int32_t sizeShift, IGraphEngine* graph);
  void Release();
  bool Restore(IGraphEngine* graph);
  // Mode 0 or 1; fits map `index` with the split value of `index` (see the file comment).
  bool DrawSplit(int32_t index, int32_t mode, const CSphereVolumeList& casters, float depthA,
                 float depthB);
  bool BeginRender(int32_t index);
  // The first map's light matrix; identity without maps.
  void GetLightMatrix(math::Matrix* out) const;

  std::vector<CShadowMap*>& maps() { return maps_; }
  int32_t sizeShift() const { return sizeShift_; }

  // Written by the scene view every frame.
  math::Vector3 cameraPosition{0.0f, 0.0f, 0.0f};
  math::Vector3 cameraDirection{0.0f, 0.0f, 1.0f};
  math::Matrix cameraView;
  CProjection projection;
  math::Vector3 lightDirection{0.0f, -1.0f, 0.0f};
  // The scene's split values, one per split (0 for a split past the end).
  std::vector<float> splitValues;
  // The value the last fit used.
  float splitValue = 0.0f;

 private:
  void CopySettings(CShadowMap* map);

  std::vector<CShadowMap*> maps_;
  int32_t sizeShift_ = 1;
};

}  // namespace teskengine
