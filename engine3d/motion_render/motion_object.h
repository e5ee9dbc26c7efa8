// The motion object: the drawable of an animated (skinned) polygon model. It holds a reference on
// the model, its render materials and meshes, one vertex buffer and one index buffer for the whole
// model (16-bit indices, 32-bit when the vertex count needs them), the skinning matrices the
// meshes read (offset x bone matrix per bone), its world and world-view-projection matrices and
// the sphere the shadow maps fit around it. Its owner sets the transform and switches every
// frame, hands it the bone matrices of the skeleton in Update, then ApplyDrawFlags; the scene
// draws it pass by pass and into the shadow maps.
//
// The shadow sphere: with shadow cast off all zero; at shadow level 2 and below the blob sphere
// over the ground point under the root bone; above it the box of the bone positions (plus the
// extra radius). A model without bones has no box: its sphere is centred on the position with
// radius scale x x the extra radius.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/render_material.h"
#include "engine3d/motion_render/billboard.h"
#include "engine3d/motion_render/bone.h"
#include "engine3d/motion_render/collision_shape.h"
#include "engine3d/motion_render/renderer/frame_passes.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "foundation/math_kit.h"

class IGraphEngine;
class IIndexBuffer;
class IVertexBuffer;

namespace teskengine {

class CPolyData;
class CSurfaceTextureManager;

// The diagonal s, s, s, 1.
math::Matrix MatrixScalingUniform(float s);

// Whether an object of `vertexCount` vertices needs 32-bit indices.
bool NeedsWideIndices(int32_t vertexCount);

class CMotionObject final : public IMotionObject, public IShadowCaster {
 public:
  CMotionObject() = default;
  ~CMotionObject() override;
  CMotionObject(const CMotionObject&) = delete;
  CMotionObject& operator=(const CMotionObject&) = delete;

  // Clear, then the materials (their textures through `textures`) and the skinned meshes of the
  // model; the root bone and one identity skinning matrix per bone. Takes a reference on the
  // data. False (nothing kept) without data or when the materials or meshes fail.
  bool Create(CPolyData* data, bool debugNormals, CSurfaceTextureManager* textures);
  // The same for the core's instance views: false for another kind of resource.
  bool Create(CCachedResource* data, bool debugNormals, CSurfaceTextureManager* textures) override;
  // The vertex buffer, the index buffer and, with debug normals, their lines' buffer.
  bool Build(IGraphEngine* graph) override;
  bool IsBuilt() const override { return built_; }
  void SetPlacement(const math::Vector3& position, const float rotation[3],
                    const math::Vector3& scale, float shadowSize, const bool drawing[3],
                    bool stored) override;
  // One frame: the meshes' update, the skinning matrices (when `bones` has one matrix per
  // skinning matrix: offset i x bone i, or the identity while the offsets are missing), the world
  // (scale, rotation about Y, X, Z, translation), world-view-projection, the depth, the root
  // bone's position and the shadow sphere. True without doing anything when not built.
  bool Update(std::span<const math::Matrix> bones, const math::Matrix& view,
              const math::Matrix& projection, float meshUpdateValue, float extraRadius,
              int32_t shadowLevel) override;
  // Hands the draw values (switches, matrices, skinning matrices and buffers) to every mesh.
  void ApplyDrawFlags() override;
  // Into the shadow map being drawn: the blob sphere at shadow level 2 and below, the meshes
  // above. True without drawing when there is nothing to cast.
  bool DrawShadow(CShadowMap* map, IGraphEngine* graph, int32_t shadowLevel) override;
  // The same with the graph engine of Build and the shadow level of the last update.
  bool DrawShadow(CShadowMap& map) override;
  CMeshList* GetMeshList() override { return &meshList_; }
  // The shadow sphere of the last update that had shadow cast on.
  bool GetBoundingSphere(CSphereVolume& out) const override;
  void Clear();
  bool BindBuffers();

  // The sphere around the bone positions (each bone matrix times the world); see the file
  // comment for an empty list.
  CSphereVolume ComputeBoundingSphere(std::span<const math::Matrix> bones,
                                      float extraRadius) const;
  // One per bone; used from the next update on when the counts agree.
  void SetOffsetMatrices(std::vector<math::Matrix> offsets) override {
    offsets_ = std::move(offsets);
  }

  // Passes 0 to 5; pass 0 adds the debug normals when they are on.
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override;
  bool IsAlpha() override { return meshList_.IsAnyAlpha(); }
  float GetDepth() override { return depth_; }
  // The first non-zero key of the meshes.
  uint32_t Query(int32_t which) override;

  // Set by the owner every frame.
  math::Vector3 position{0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // degrees about Y, X, Z
  math::Vector3 scale{1.0f, 1.0f, 1.0f};
  bool shadowReceive = false;
  bool shadowCast = false;
  bool stored = false;
  bool edge = false;
  float shadowSize = 0.5f;
  int32_t ownerValue = 0;

  bool built() const { return built_; }
  CPolyData* data() const { return data_; }
  CMaterialList& materialList() { return materialList_; }
  CMeshList& meshList() { return meshList_; }
  IVertexBuffer* vertexBuffer() const { return vertexBuffer_; }
  IIndexBuffer* indexBuffer() const { return indexBuffer_; }
  const CMatrixList& skinningMatrices() const { return skinning_; }
  const std::vector<math::Matrix>& offsetMatrices() const { return offsets_; }
  const math::Matrix& world() const { return world_; }
  const math::Matrix& worldViewProjection() const { return worldViewProjection_; }
  int32_t rootBone() const { return rootBone_; }
  const math::Vector3& rootBonePosition() const { return rootBonePosition_; }
  const CSphereVolume& shadowSphere() const { return shadowSphere_; }
  bool vertexFlag() const { return vertexFlag_; }
  bool materialFlag() const { return materialFlag_; }
  bool debugNormals() const { return debugNormals_; }
  CDebugNormal& debugNormalView() { return debugNormal_; }

 private:
  bool BuildVertexBuffer(IGraphEngine* graph);
  bool BuildIndexBuffer(IGraphEngine* graph);
  bool DrawsAnything() const;

  bool built_ = false;
  CPolyData* data_ = nullptr;  // one reference
  CMaterialList materialList_;
  CMeshList meshList_;
  float depth_ = 0.0f;
  IVertexBuffer* vertexBuffer_ = nullptr;
  IIndexBuffer* indexBuffer_ = nullptr;
  math::Matrix world_ = Identity();
  math::Matrix worldViewProjection_ = Identity();
  int32_t rootBone_ = -1;
  math::Vector3 rootBonePosition_{0.0f, 0.0f, 0.0f};
  std::vector<math::Matrix> offsets_;
  CMatrixList skinning_;
  bool vertexFlag_ = false;
  bool materialFlag_ = false;
  bool debugNormals_ = false;
  CDebugNormal debugNormal_;
  std::vector<DebugNormalSource> normalSources_;
  CSphereVolume shadowSphere_;
  bool sphereSet_ = false;  // the last update set shadowSphere_ for a shadow caster
  IGraphEngine* graph_ = nullptr;  // of the last Build, for the shadow pass
  int32_t shadowLevel_ = 0;        // of the last Update

  static math::Matrix Identity() {
    math::Matrix m;
    math::MatrixIdentity(&m);
    return m;
  }
};

// The translucent sphere that shows a motion object's shadow sphere; the instance view places
// it with sphere().Update.
class CMotionObjectShadowSphere final : public IShadowSphere {
 public:
  CMotionObjectShadowSphere() { math::MatrixIdentity(&matrix_); }
  // Releases the sphere's buffers and builds it again.
  bool Create(IGraphEngine* graph) override {
    sphere_.Release();
    return sphere_.Create(0, 0, graph);
  }
  bool IsBuilt() const override { return sphere_.built(); }
  bool Place(const CSphereVolume& volume) override { return sphere_.Update(volume); }
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override {
    return sphere_.Draw(pass, renderer, graph);
  }
  bool IsAlpha() override { return true; }
  float GetDepth() override { return -3.4028235e38f; }
  uint32_t Query(int32_t) override { return 0; }
  CSphere& sphere() { return sphere_; }
  const math::Matrix& matrix() const { return matrix_; }

 private:
  CSphere sphere_;
  math::Matrix matrix_;
};

}  // namespace teskengine
