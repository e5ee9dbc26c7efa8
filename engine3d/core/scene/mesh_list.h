// Meshes and mesh lists: a drawable object draws its model as one mesh per polygon mesh with
// faces, each with its render material (and a second one for two-layer meshes), its face pack and
// the per-frame values its owner hands it: colours, alpha, texture frame, scroll offsets and draw
// switches. The list owns the object's vertex upload list and writes its index data; every mesh
// is one indexed draw of its own range of the object's shared buffers.
//
// Material keys (the multiply and add colours, the multiply alpha and the texture frame of the
// current motion) come per mesh name from the motion's key tracks and are evaluated here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/scene/face_pack.h"
#include "engine3d/core/scene/key_frame.h"
#include "foundation/math_kit.h"

class IGraphEngine;
class IIndexBuffer;
class IVertexBuffer;

namespace teskengine {

class CMaterial;
class CMaterialList;
class CPolyData;
class CPolyMesh;
class CShadowMap;
class CSurfaceTexture;

// The per-mesh material key tracks of one motion, by mesh name; any may be null.
struct MaterialKeyLists {
  const std::map<std::string, KeyTrack<CFrameMulColor>>* mulColor = nullptr;
  const std::map<std::string, KeyTrack<CFrameAddColor>>* addColor = nullptr;
  const std::map<std::string, KeyTrack<CFrameMulAlpha>>* mulAlpha = nullptr;
  const std::map<std::string, KeyTrack<CFrameIndex>>* textureFrame = nullptr;
};

// One scroll step: offset + elapsed x speed / 1000, brought back into [0, 1).
float ScrollOffset(float offset, float speedPerSecond, float elapsedMs);

class CMesh final : public CDrawInstance {
 public:
  CMesh() = default;
  ~CMesh() override = default;

  bool Build(CMaterial* material, CMaterial* secondMaterial, std::vector<CFace> faces,
             int32_t startIndex, const CPolyData& data, bool skinned, const CPolyMesh* source);

  // Passes 0 to 6; true without drawing when the mesh has nothing to draw in the pass.
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override;
  // Forced alpha, or an alpha other than 1 (NaN included).
  bool IsAlpha() override;
  float GetDepth() override { return depth; }
  // which != 0: the id of the material's texture for the texture frame; 0: the id of its light
  // map; 0 for none.
  uint32_t Query(int32_t which) override;
  bool IsVisibleInPass(int32_t pass) const;
  // The passes (as bits 0 to 31) IsVisibleInPass answers true for.
  uint32_t VisiblePasses() const;
  // The passes in which Draw draws: none without faces or source or for a collision mesh, all
  // without a material, else those IsVisibleInPass names (from the alpha and the draw states).
  uint32_t GetPassMask() override;
  // Has faces, is neither no-shadow nor forced alpha, and its alpha is exactly 1.
  bool CastsShadow() const;
  bool DrawShadow(CShadowMap* shadowMap, const math::Matrix& world, const IMatrixList* matrices,
                  IVertexBuffer* vertices);
  // The draw parameters of a pass (what Draw hands the renderer).
  void FillDrawParam(int32_t pass, CDrawParam& out) const;

  // The owner's draw values (SetDrawStates).
  struct DrawStates {
    bool switch1 = false, switch2 = false, switch3 = false;
    const math::Matrix* world = nullptr;
    const math::Matrix* worldViewProjection = nullptr;
    const IMatrixList* matrices = nullptr;
    IIndexBuffer* indexBuffer = nullptr;
    IVertexBuffer* vertexBuffer = nullptr;
    bool alphaPassAllowed = false;
  };

  const CPolyMesh* source = nullptr;
  std::string name;
  bool lightMapped = false;
  bool normalMapped = false;
  bool twoLayer = false;
  CFacePack facePack;
  bool skinned = false;
  bool lit = true;
  bool noShadow = false;
  bool env = false;
  int32_t forcedAlpha = 0;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float depth = 0.0f;
  bool boundsValid = false;
  CClipBox bounds;
  float mulColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float addColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float alpha = 0.0f;
  float meshValue = 0.0f;
  int32_t textureFrame = 0;
  DrawStates states;
  CMaterial* material = nullptr;
  CMaterial* secondMaterial = nullptr;
  float scroll[2] = {0.0f, 0.0f};
};

class CMeshList {
 public:
  CMeshList() = default;
  virtual ~CMeshList();
  CMeshList(const CMeshList&) = delete;
  CMeshList& operator=(const CMeshList&) = delete;

  // One mesh per polygon mesh with faces; false (reported) at a null mesh, a mesh without
  // material or a failing mesh; the meshes built before stay.
  bool Build(const CPolyData& data, const CMaterialList& materials, bool skinned,
             bool computeBounds);
  void Clear();
  void WriteVertices();
  // 3 x the face count entries in mesh and face order; false when a 16-bit index would not hold
  // its value.
  bool WriteIndices16(uint16_t* out) const;
  void WriteIndices32(uint32_t* out) const;
  int32_t GetNumofVertex() const;
  bool ComputeBounds(const CPolyData& data);
  void ComputeCentres(const CPolyData& data);
  void ComputeDepths(const math::Matrix& m);
  void UpdateAll(float elapsedMs);
  void SetMulColor(const float colour[4], const MaterialKeyLists* keys, float frame);
  void SetAddColor(const float colour[4], const MaterialKeyLists* keys, float frame);
  void SetMulAlpha(float alpha, const MaterialKeyLists* keys, float frame);
  void SetTextureFrame(const MaterialKeyLists* keys, float frame);
  void SetDrawStates(const CMesh::DrawStates& states);
  void CollectDrawables(CDrawInstanceList& list) const;
  // Every mesh's Draw in order; false at the first failure.
  bool DrawAll(int32_t pass, CRenderer* renderer, IGraphEngine* graph) const;
  bool IsAnyVisible(int32_t pass) const;
  bool HasShadowCaster() const;
  bool DrawShadow(CShadowMap* shadowMap, const math::Matrix& world, const IMatrixList* matrices,
                  IVertexBuffer* vertices) const;
  bool IsAnyAlpha() const;

  const std::vector<CMesh*>& meshes() const { return meshes_; }
  CWriteVertexList& vertexList() { return vertexList_; }
  const CWriteVertexList& vertexList() const { return vertexList_; }

 private:
  std::vector<CMesh*> meshes_;  // one reference each
  CWriteVertexList vertexList_;
};

}  // namespace teskengine
