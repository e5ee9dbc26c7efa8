// The static polygon object: the drawable of an unskinned model. It holds a reference on the
// polygon data, builds the render materials and the mesh list from it, uploads one vertex buffer
// (88-byte vertices) and one index buffer (16-bit, 32-bit past 65535 vertices) for the whole
// model, keeps its own transform and colours and draws its meshes pass by pass. Objects that share
// their buffers (see `shareBuffers`) and were built from the same polygon data into the same bytes
// use one vertex and one index buffer between them, given back when the last of them goes.
#pragma once

#include <cstdint>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/render_material.h"
#include "foundation/math_kit.h"

class IGraphEngine;
class IIndexBuffer;
class IVertexBuffer;

namespace teskengine {

class CPolyData;
class CShadowMap;

// Vertex counts above this get 32-bit indices.
inline constexpr int32_t kMax16BitVertices = 65535;

class CPolyObject final : public CDrawInstance {
 public:
  CPolyObject();
  ~CPolyObject() override;

  // Built on the worker thread; false (reported) when the materials or the meshes fail, the
  // object then holding no data.
  bool Build(CPolyData* data, bool computeBounds, CSurfaceTextureManager* textures);
  bool CreateDeviceObjects(IGraphEngine* graph);
  bool CreateVertexBuffer(IGraphEngine* graph);
  bool CreateIndexBuffer(IGraphEngine* graph);
  // Gives back the buffers, the data reference, the meshes and the materials (the object's
  // reference count is RefCounted's).
  void ReleaseObjects();
  bool Update(const math::Matrix& view, const math::Matrix& projection, float elapsedMs);
  void PrepareDraw(CDrawInstanceList& list);
  bool SetDrawStates(bool alphaPassAllowed);
  // Passes 0 to 5 draw (4 and 5 after pass 2 with blend set 0); others answer true.
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override;
  bool IsAlpha() override { return meshList_.IsAnyAlpha(); }
  float GetDepth() override { return depth; }
  // The first mesh's key (0 without meshes).
  uint32_t Query(int32_t which) override;
  bool DrawShadow(CShadowMap* shadowMap, IGraphEngine* graph);
  bool IsDrawable() const;

  math::Vector3 position{0.0f, 0.0f, 0.0f};
  math::Matrix baseMatrix;
  math::Vector3 scale{1.0f, 1.0f, 1.0f};
  float mulColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float addColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float alpha = 1.0f;
  float depth = 0.0f;
  math::Matrix world;
  math::Matrix worldViewProjection;
  bool lightMapped = false;
  bool normalMapping = false;
  bool twoLayer = false;
  // The instance's drawing switches (the second enables the shadow draw) and one more entry of
  // its switch list.
  bool switches[4] = {false, false, false, false};
  // Set before CreateDeviceObjects: the buffers may be shared with other objects of the same
  // bytes, so nobody may free or rewrite them through vertexBuffer() / indexBuffer().
  bool shareBuffers = false;

  bool built() const { return built_; }
  CPolyData* data() const { return data_; }
  CMaterialList& materialList() { return materialList_; }
  CMeshList& meshList() { return meshList_; }
  IVertexBuffer* vertexBuffer() const { return vertexBuffer_; }
  IIndexBuffer* indexBuffer() const { return indexBuffer_; }

 private:
  bool BindBuffers();
  bool CreateSharedBuffers(IGraphEngine* graph, int32_t vertexCount, int32_t indexCount);
  void ReleaseBuffers();

  // The placement and camera the matrices and depths were last made from: a static object seen
  // by a still camera keeps them from frame to frame.
  struct UpdateInputs {
    math::Vector3 position;
    math::Matrix baseMatrix;
    math::Vector3 scale;
    math::Matrix view;
    math::Matrix projection;
  };
  UpdateInputs updated_{};
  bool updateMade_ = false;

  bool built_ = false;
  CPolyData* data_ = nullptr;  // one reference
  CMaterialList materialList_;
  CMeshList meshList_;
  IVertexBuffer* vertexBuffer_ = nullptr;
  IIndexBuffer* indexBuffer_ = nullptr;
  void* sharedBuffers_ = nullptr;  // the shared entry the buffers above come from, if any
};

// The number of shared buffer pairs alive for `graph` (for checks).
int32_t CountSharedPolyBuffers(IGraphEngine* graph);

}  // namespace teskengine
