// The static polygon object (poly_object.h).
#include "engine3d/core/scene/poly_object.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "render/graph_engine.h"

namespace teskengine {

namespace {

// One vertex and index buffer pair shared by the objects whose bytes are these, with one
// reference on each buffer and a count of the objects using them.
struct SharedBuffers {
  IGraphEngine* graph = nullptr;
  // Part of the sharing key, compared by address and held without a reference. Each user keeps its
  // own reference on the data until it has left the entry, so the address cannot pass to other
  // data meanwhile.
  const CPolyData* data = nullptr;
  // Kept after upload so that a later object can be matched by its full contents rather than by a
  // hash.
  std::vector<uint8_t> vertexBytes;
  std::vector<uint8_t> indexBytes;
  bool wide = false;
  IVertexBuffer* vertices = nullptr;
  IIndexBuffer* indices = nullptr;
  // Changed only under SharedLock; the entry leaves the list when it falls to 0.
  int32_t users = 0;
};

// Objects are released on whichever thread drops them, so the list has a lock of its own.
std::mutex& SharedLock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::unique_ptr<SharedBuffers>>& SharedList() {
  static std::vector<std::unique_ptr<SharedBuffers>> list;
  return list;
}

// Gives back one user's share. With three users the first two calls only lower the count, and the
// third removes the entry and releases both buffers.
void ReleaseShared(void* handle) {
  auto* entry = static_cast<SharedBuffers*>(handle);
  IVertexBuffer* vertices = nullptr;
  IIndexBuffer* indices = nullptr;
  {
    std::lock_guard<std::mutex> hold(SharedLock());
    if (--entry->users > 0) return;
    // Copied out first, because erasing the entry from the list destroys it.
    vertices = entry->vertices;
    indices = entry->indices;
    auto& list = SharedList();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->get() == entry) {
        list.erase(it);
        break;
      }
    }
  }
  // The buffers are released after the lock is let go, so other threads do not wait for it.
  if (indices != nullptr) indices->Release();
  if (vertices != nullptr) vertices->Release();
}

}  // namespace

int32_t CountSharedPolyBuffers(IGraphEngine* graph) {
  std::lock_guard<std::mutex> hold(SharedLock());
  int32_t count = 0;
  // Counts buffer pairs, not objects: five objects sharing one pair add 1.
  for (const auto& entry : SharedList()) count += entry->graph == graph ? 1 : 0;
  return count;
}

CPolyObject::CPolyObject() {
  math::MatrixSetIdentity(&baseMatrix);
  math::MatrixSetIdentity(&world);
  math::MatrixSetIdentity(&worldViewProjection);
}

CPolyObject::~CPolyObject() {
  ReleaseObjects();
}

bool CPolyObject::Build(CPolyData* data, bool computeBounds, CSurfaceTextureManager* textures) {
  // The old contents go before the null test, so building from null leaves the object empty.
  ReleaseObjects();
  if (data == nullptr) return false;
  // Materials come first because the mesh list is built against them. The reference on the data is
  // taken only after both have succeeded, so the failure paths have none to return.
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
  // One vertex buffer serves all the meshes, so a single light-mapped or two-layer mesh sets the
  // flag for the whole object, and the flags decide how the vertices are written.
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
  if (shareBuffers) {
    const int32_t n = meshList_.vertexList().GetCount();
    const int32_t count = meshList_.GetNumofVertex();
    // Empty geometry, missing inputs or a size beyond 32 bits go to the unshared path, which
    // decides whether they succeed or fail.
    if (n > 0 && count > 0 && graph != nullptr && data_ != nullptr &&
        n <= std::numeric_limits<int32_t>::max() / kWriteVertexSize) {
      return CreateSharedBuffers(graph, n, count);
    }
  }
  if (!CreateVertexBuffer(graph) || !CreateIndexBuffer(graph)) return false;
  built_ = true;
  return true;
}

bool CPolyObject::CreateSharedBuffers(IGraphEngine* graph, int32_t n, int32_t count) {
  // The bytes are complete before the lock is taken and before the old buffers go, so a failed
  // write leaves those buffers in place.
  std::vector<uint8_t> vertexBytes(size_t(n) * kWriteVertexSize);
  if (!meshList_.vertexList().Write(vertexBytes.data(), *data_, lightMapped, normalMapping,
                                    twoLayer, false)) {
    return false;
  }
  // Indices take 2 bytes up to kMax16BitVertices vertices and 4 above it: 300 indices fill 600 or
  // 1200 bytes.
  const bool wide = n > kMax16BitVertices;
  std::vector<uint8_t> indexBytes(size_t(count) * (wide ? 4 : 2));
  if (wide) {
    std::vector<uint32_t> full(static_cast<size_t>(count));
    meshList_.WriteIndices32(full.data());
    std::memcpy(indexBytes.data(), full.data(), indexBytes.size());
  } else {
    std::vector<uint16_t> narrow(static_cast<size_t>(count));
    if (!meshList_.WriteIndices16(narrow.data())) return false;
    std::memcpy(indexBytes.data(), narrow.data(), indexBytes.size());
  }
  // Must stay ahead of the lock: giving up a shared pair locks the same mutex, which is not
  // recursive, so the thread would block on itself.
  ReleaseBuffers();
  // Held through the search and the creation, so two threads with equal bytes cannot both miss and
  // add the same pair twice.
  std::lock_guard<std::mutex> hold(SharedLock());
  for (const auto& entry : SharedList()) {
    // The cheap comparisons come first, and the byte arrays are compared only when those agree.
    if (entry->graph == graph && entry->data == data_ && entry->wide == wide &&
        entry->vertexBytes == vertexBytes && entry->indexBytes == indexBytes) {
      ++entry->users;
      sharedBuffers_ = entry.get();
      // These pointers are borrowed from the entry without a reference of their own, so they must
      // be given back through sharedBuffers_ and not released directly.
      vertexBuffer_ = entry->vertices;
      indexBuffer_ = entry->indices;
      built_ = true;
      return true;
    }
  }
  IVertexBuffer* vertices = graph->CreateVertexBuffer();
  IIndexBuffer* indices = graph->CreateIndexBuffer();
  const bool made =
      vertices != nullptr && indices != nullptr &&
      vertices->CreateWithData(n, kWriteVertexKinds, 10, vertexBytes.data()) &&
      indices->CreateWithData(count, wide, indexBytes.data());
  // sharedBuffers_ stays null here, so ReleaseBuffers later releases whichever buffers were made
  // directly.
  if (!made) {
    // Kept as the unshared path keeps a failed buffer: the object then does not draw.
    vertexBuffer_ = vertices;
    indexBuffer_ = indices;
    return false;
  }
  auto entry = std::make_unique<SharedBuffers>();
  entry->graph = graph;
  entry->data = data_;
  entry->vertexBytes = std::move(vertexBytes);
  entry->indexBytes = std::move(indexBytes);
  entry->wide = wide;
  entry->vertices = vertices;
  entry->indices = indices;
  entry->users = 1;
  // The entry lives on the heap, so this pointer stays good when the list moves its elements on
  // growing.
  sharedBuffers_ = entry.get();
  vertexBuffer_ = vertices;
  indexBuffer_ = indices;
  SharedList().push_back(std::move(entry));
  built_ = true;
  return true;
}

// A shared pair is returned through its entry, while unshared buffers are released directly.
// Clearing all three pointers makes a second call harmless.
void CPolyObject::ReleaseBuffers() {
  if (sharedBuffers_ != nullptr) {
    ReleaseShared(sharedBuffers_);
  } else {
    if (indexBuffer_ != nullptr) indexBuffer_->Release();
    if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
  }
  sharedBuffers_ = nullptr;
  indexBuffer_ = nullptr;
  vertexBuffer_ = nullptr;
}

bool CPolyObject::CreateVertexBuffer(IGraphEngine* graph) {
  const int32_t n = meshList_.vertexList().GetCount();
  // An object without vertices succeeds with no buffer; IsDrawable then answers false.
  if (n == 0) return true;
  if (graph == nullptr || data_ == nullptr) return false;
  // Keeps the byte size of the buffer within a signed 32-bit number.
  if (n > std::numeric_limits<int32_t>::max() / kWriteVertexSize) return false;
  std::vector<uint8_t> bytes(size_t(n) * kWriteVertexSize);
  if (!meshList_.vertexList().Write(bytes.data(), *data_, lightMapped, normalMapping, twoLayer,
                                    false)) {
    return false;
  }
  // A shared pair can only be given back whole, so the index buffer goes too; CreateDeviceObjects
  // makes the new one next.
  if (sharedBuffers_ != nullptr) ReleaseBuffers();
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
  if (sharedBuffers_ != nullptr) ReleaseBuffers();
  if (indexBuffer_ != nullptr) {
    indexBuffer_->Release();
    indexBuffer_ = nullptr;
  }
  indexBuffer_ = graph->CreateIndexBuffer();
  if (indexBuffer_ == nullptr) return false;
  // With no indices the pointer is null rather than whatever an empty vector returns.
  return indexBuffer_->CreateWithData(count, wide, count > 0 ? indices : nullptr);
}

void CPolyObject::ReleaseObjects() {
  // The buffers go before the reference on the data, because a shared entry knows the data only by
  // its address.
  ReleaseBuffers();
  // Without this the next Update could find its inputs unchanged and skip the matrices and depths
  // of newly built meshes.
  updateMade_ = false;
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
  // Having nothing to update counts as success.
  if (!built_ || vertexBuffer_ == nullptr || !vertexBuffer_->IsCreated()) return true;
  // Runs ahead of the unchanged test, because it depends on the time passed and must go on while
  // object and camera stand still.
  meshList_.UpdateAll(elapsedMs);
  // Compared bit for bit: another zero or NaN counts as a change.
  auto same = [](const auto& kept, const auto& now) {
    return std::memcmp(&kept, &now, sizeof(now)) == 0;
  };
  if (updateMade_ && same(updated_.position, position) && same(updated_.baseMatrix, baseMatrix) &&
      same(updated_.scale, scale) && same(updated_.view, view) &&
      same(updated_.projection, projection)) {
    return true;
  }
  updated_ = UpdateInputs{position, baseMatrix, scale, view, projection};
  updateMade_ = true;
  math::Matrix m;
  // Scale applies first, then the base matrix, then the position. With scale 2, an identity base
  // and position (5, 0, 0), the point (1, 0, 0) lands at (7, 0, 0).
  MatrixScaling(&world, &scale);
  math::MatrixMultiply(&world, &baseMatrix);
  MatrixTranslation(&m, &position);
  math::MatrixMultiply(&world, &m);
  worldViewProjection = world;
  math::MatrixMultiply(&worldViewProjection, &view);
  math::MatrixMultiply(&worldViewProjection, &projection);
  const float* v = view.m;
  // Only the z and w of the object's position under the view matrix are needed, so they are worked
  // out directly from its third and fourth columns.
  const float z = position.x * v[2] + position.y * v[6] + position.z * v[10] + v[14];
  const float w = position.x * v[3] + position.y * v[7] + position.z * v[11] + v[15];
  // An ordinary camera view gives w = 1 and needs no division; w = 0 is let through undivided to
  // avoid dividing by zero.
  depth = (w == 1.0f || w == 0.0f) ? z : z / w;
  math::Matrix worldView = world;
  math::MatrixMultiply(&worldView, &view);
  // The meshes' depths are taken in view space, so the projection is left out of this matrix.
  meshList_.ComputeDepths(worldView);
  return true;
}

void CPolyObject::PrepareDraw(CDrawInstanceList& list) {
  if (IsDrawable()) meshList_.CollectDrawables(list);
}

bool CPolyObject::SetDrawStates(bool alphaPassAllowed) {
  for (CMesh* mesh : meshList_.meshes()) {
    // The meshes receive copies, so a change to the object's colours or alpha reaches them only at
    // the next call.
    for (int i = 0; i < 4; ++i) {
      mesh->mulColor[i] = mulColour[i];
      mesh->addColor[i] = addColour[i];
    }
    mesh->alpha = alpha;
    mesh->textureFrame = 0;  // a static object has no texture keys
  }
  CMesh::DrawStates states;
  states.switch1 = normalMapping;
  states.switch2 = switches[0];
  states.switch3 = switches[3];
  // The states point at the object's own matrices, so Update has to run first for them to hold the
  // current frame's values.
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
  // An unknown pass, an object not ready or a pass without visible meshes is not an error, and no
  // buffer is bound for it.
  if (pass < 0 || pass > 5 || !IsDrawable() || !meshList_.IsAnyVisible(pass)) return true;
  if (!BindBuffers()) return false;
  if (pass == 4 || pass == 5) {
    // The alpha meshes' depth first (no colour writes), then their colour.
    if (graph == nullptr || !graph->SetColorWrite(false)) return false;
    if (!meshList_.DrawAll(2, renderer, graph)) return false;
    // Colour writes must be back on before the pass itself draws, or it would leave no colour.
    if (!graph->SetColorWrite(true)) return false;
  }
  return meshList_.DrawAll(pass, renderer, graph);
}

uint32_t CPolyObject::Query(int32_t which) {
  // Only the first mesh is asked and it answers for the whole object; without meshes the answer is
  // 0.
  return meshList_.meshes().empty() ? 0 : meshList_.meshes().front()->Query(which);
}

bool CPolyObject::DrawShadow(CShadowMap* shadowMap, IGraphEngine* graph) {
  // An object that casts no shadow counts as success, so false is left for real failures.
  if (!IsDrawable() || !switches[1] || !meshList_.HasShadowCaster()) return true;
  if (graph == nullptr) return false;
  // Depth and blend states are set here rather than taken over from whatever was drawn before.
  graph->SetDepthTest(true);
  graph->SetDepthWrite(true);
  graph->SetBlendKind(kBlendOpaque);
  if (!BindBuffers()) return false;
  return meshList_.DrawShadow(shadowMap, world, nullptr, vertexBuffer_);
}

}  // namespace teskengine
