// The static polygon object (poly_object.h).
#include "engine3d/core/scene/poly_object.h"

#include <limits>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "render/graph_engine.h"

namespace teskengine {

CPolyObject::CPolyObject() {
  math::MatrixSetIdentity(&baseMatrix);
  math::MatrixSetIdentity(&world);
  math::MatrixSetIdentity(&worldViewProjection);
}

CPolyObject::~CPolyObject() {
  ReleaseObjects();
}

bool CPolyObject::Build(CPolyData* data, bool computeBounds, CSurfaceTextureManager* textures) {
  ReleaseObjects();
  if (data == nullptr) return false;
  if (!materialList_.Build(*data, textures)) {
    ReportError("マテリアルリストの作成に失敗しました");
    materialList_.Clear();
    return false;
  }
  if (!meshList_.Build(*data, materialList_, false, computeBounds)) {
    ReportError("メッシュリストの作成に失敗しました");
    meshList_.Clear();
    materialList_.Clear();
    return false;
  }
  lightMapped = twoLayer = false;
  for (const CMesh* mesh : meshList_.meshes()) {
    lightMapped = lightMapped || mesh->lightMapped;
    twoLayer = twoLayer || mesh->twoLayer;
  }
  normalMapping = materialList_.HasNormalMap();
  data->AddRef();
  data_ = data;
  return true;
}

bool CPolyObject::CreateDeviceObjects(IGraphEngine* graph) {
  if (!CreateVertexBuffer(graph) || !CreateIndexBuffer(graph)) return false;
  built_ = true;
  return true;
}

bool CPolyObject::CreateVertexBuffer(IGraphEngine* graph) {
  const int32_t n = meshList_.vertexList().GetCount();
  if (n == 0) return true;
  if (graph == nullptr || data_ == nullptr) return false;
  if (n > std::numeric_limits<int32_t>::max() / kWriteVertexSize) return false;
  std::vector<uint8_t> bytes(size_t(n) * kWriteVertexSize);
  if (!meshList_.vertexList().Write(bytes.data(), *data_, lightMapped, normalMapping, twoLayer,
                                    false)) {
    return false;
  }
  if (vertexBuffer_ != nullptr) {
    vertexBuffer_->Release();
    vertexBuffer_ = nullptr;
  }
  vertexBuffer_ = graph->CreateVertexBuffer();
  if (vertexBuffer_ == nullptr) return false;
  return vertexBuffer_->CreateWithData(n, kWriteVertexKinds, 10, bytes.data());
}

bool CPolyObject::CreateIndexBuffer(IGraphEngine* graph) {
  if (graph == nullptr) return false;
  const bool wide = meshList_.vertexList().GetCount() > kMax16BitVertices;
  const int32_t count = meshList_.GetNumofVertex();
  std::vector<uint16_t> narrow;
  std::vector<uint32_t> full;
  const void* indices = nullptr;
  if (wide) {
    full.resize(size_t(count));
    meshList_.WriteIndices32(full.data());
    indices = full.data();
  } else {
    narrow.resize(size_t(count));
    if (!meshList_.WriteIndices16(narrow.data())) return false;
    indices = narrow.data();
  }
  if (indexBuffer_ != nullptr) {
    indexBuffer_->Release();
    indexBuffer_ = nullptr;
  }
  indexBuffer_ = graph->CreateIndexBuffer();
  if (indexBuffer_ == nullptr) return false;
  return indexBuffer_->CreateWithData(count, wide, count > 0 ? indices : nullptr);
}

void CPolyObject::ReleaseObjects() {
  if (indexBuffer_ != nullptr) indexBuffer_->Release();
  if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
  indexBuffer_ = nullptr;
  vertexBuffer_ = nullptr;
  lightMapped = false;
  if (data_ != nullptr) data_->Release();
  data_ = nullptr;
  meshList_.Clear();
  materialList_.Clear();
  built_ = false;
}

bool CPolyObject::IsDrawable() const {
  return built_ && materialList_.IsReady() && vertexBuffer_ != nullptr &&
         vertexBuffer_->IsCreated() && vertexBuffer_->HasData();
}

bool CPolyObject::Update(const math::Matrix& view, const math::Matrix& projection,
                         float elapsedMs) {
  if (!built_ || vertexBuffer_ == nullptr || !vertexBuffer_->IsCreated()) return true;
  meshList_.UpdateAll(elapsedMs);
  math::Matrix m;
  MatrixScaling(&world, &scale);
  math::MatrixMultiply(&world, &baseMatrix);
  MatrixTranslation(&m, &position);
  math::MatrixMultiply(&world, &m);
  worldViewProjection = world;
  math::MatrixMultiply(&worldViewProjection, &view);
  math::MatrixMultiply(&worldViewProjection, &projection);
  const float* v = view.m;
  const float z = position.x * v[2] + position.y * v[6] + position.z * v[10] + v[14];
  const float w = position.x * v[3] + position.y * v[7] + position.z * v[11] + v[15];
  depth = (w == 1.0f || w == 0.0f) ? z : z / w;
  math::Matrix worldView = world;
  math::MatrixMultiply(&worldView, &view);
  meshList_.ComputeDepths(worldView);
  return true;
}

void CPolyObject::PrepareDraw(CDrawInstanceList& list) {
  if (IsDrawable()) meshList_.CollectDrawables(list);
}

bool CPolyObject::SetDrawStates(bool alphaPassAllowed) {
  for (CMesh* mesh : meshList_.meshes()) {
    for (int i = 0; i < 4; ++i) {
      mesh->mulColor[i] = mulColour[i];
      mesh->addColor[i] = addColour[i];
    }
    mesh->alpha = alpha;
  }
  meshList_.SetTextureFrame(nullptr, 0.0f);
  CMesh::DrawStates states;
  states.switch1 = normalMapping;
  states.switch2 = switches[0];
  states.switch3 = switches[3];
  states.world = &world;
  states.worldViewProjection = &worldViewProjection;
  states.indexBuffer = indexBuffer_;
  states.vertexBuffer = vertexBuffer_;
  states.alphaPassAllowed = alphaPassAllowed;
  meshList_.SetDrawStates(states);
  return true;
}

bool CPolyObject::BindBuffers() {
  return indexBuffer_ != nullptr && indexBuffer_->Bind() && vertexBuffer_ != nullptr &&
         vertexBuffer_->Bind();
}

bool CPolyObject::Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  if (pass < 0 || pass > 5 || !IsDrawable() || !meshList_.IsAnyVisible(pass)) return true;
  if (!BindBuffers()) return false;
  if (pass == 4 || pass == 5) {
    // The alpha meshes' depth first (no colour writes), then their colour.
    if (graph == nullptr || !graph->SetColorWrite(false)) return false;
    if (!meshList_.DrawAll(2, renderer, graph)) return false;
    if (!graph->SetColorWrite(true)) return false;
  }
  return meshList_.DrawAll(pass, renderer, graph);
}

uint32_t CPolyObject::Query(int32_t which) {
  return meshList_.meshes().empty() ? 0 : meshList_.meshes().front()->Query(which);
}

bool CPolyObject::DrawShadow(CShadowMap* shadowMap, IGraphEngine* graph) {
  if (!IsDrawable() || !switches[1] || !meshList_.HasShadowCaster()) return true;
  if (graph == nullptr) return false;
  graph->SetDepthTest(true);
  graph->SetDepthWrite(true);
  graph->SetBlendKind(kBlendOpaque);
  if (!BindBuffers()) return false;
  return meshList_.DrawShadow(shadowMap, world, nullptr, vertexBuffer_);
}

}  // namespace teskengine
