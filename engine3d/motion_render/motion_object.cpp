// The motion object (motion_object.h).
#include "engine3d/motion_render/motion_object.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/scene/poly_object.h"
#include "render/graph_engine.h"

namespace teskengine {
namespace {

// The box in ComputeBoundingSphere starts inside out, with lo at +max and hi at -max, so the first
// bone's position replaces both bounds whatever its sign.
constexpr float kBoundStart = std::numeric_limits<float>::max();

// Takes the pointer by reference and nulls it, so a second Clear, or a Build that replaces the
// buffer, finds nothing left to release twice.
template <typename T>
void ReleaseInto(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// The debug normals' view of the model: every position with the normal of its first normal key
// (zero when it has none).
std::vector<DebugNormalSource> NormalSources(const CPolyData& data) {
  std::vector<DebugNormalSource> out(data.positions.size());
  std::vector<bool> seen(data.positions.size(), false);
  for (size_t i = 0; i < data.positions.size(); ++i) {
    const PolyPosition& p = data.positions[i];
    DebugNormalSource& s = out[i];
    s.position = {p.x, p.y, p.z};
    // Clamped to the four bone slots copied below: a count of 6 becomes 4, and -1 becomes 0.
    s.boneCount = p.boneCount < 0 ? 0 : p.boneCount > 4 ? 4 : p.boneCount;
    for (int32_t b = 0; b < 4; ++b) {
      s.bones[b] = p.bones[b];
      s.weights[b] = p.weights[b];
    }
  }
  for (const PolyNormalKey& key : data.normalKeys.keys) {
    if (key.positionIndex < 0 || size_t(key.positionIndex) >= out.size()) continue;
    const size_t i = size_t(key.positionIndex);
    // Tracked with a flag rather than by testing the stored normal, so a first key whose normal is
    // zero still wins over later keys of the same position.
    if (seen[i]) continue;
    seen[i] = true;
    out[i].normal = {key.nx, key.ny, key.nz};
  }
  return out;
}

}  // namespace

math::Matrix MatrixScalingUniform(float s) {
  math::Matrix m{};
  m.m[0] = m.m[5] = m.m[10] = s;
  m.m[15] = 1.0f;
  return m;
}

bool NeedsWideIndices(int32_t vertexCount) { return vertexCount > kMax16BitVertices; }

CMotionObject::~CMotionObject() { Clear(); }

// The model reference goes last, after the lists and buffers made from it. materialFlag_ and
// rootBone_ are not reset here; a successful Create sets both again.
void CMotionObject::Clear() {
  debugNormal_.Release();
  ReleaseInto(vertexBuffer_);
  ReleaseInto(indexBuffer_);
  offsets_.clear();
  skinning_.Resize(0);
  meshList_.Clear();
  materialList_.Clear();
  shadowSphere_ = CSphereVolume();
  sphereSet_ = false;
  vertexFlag_ = false;
  debugNormals_ = false;
  normalSources_.clear();
  built_ = false;
  ReleaseInto(data_);
}

// The caller must hold its own reference on `data` for the whole call: Clear drops the one this
// object holds, which may be on the same model. Because Clear runs first, a failed call also
// leaves the previous model gone.
bool CMotionObject::Create(CPolyData* data, bool debugNormals, CSurfaceTextureManager* textures) {
  Clear();
  if (data == nullptr) return false;
  // Materials come first because the meshes are built against the finished material list.
  if (!materialList_.Build(*data, textures) ||
      !meshList_.Build(*data, materialList_, true, false)) {
    meshList_.Clear();
    materialList_.Clear();
    return false;
  }
  vertexFlag_ = false;
  // The whole model shares one vertex buffer, so a single light-mapped mesh turns the flag on for
  // every vertex written.
  for (const CMesh* mesh : meshList_.meshes()) vertexFlag_ = vertexFlag_ || mesh->lightMapped;
  materialFlag_ = materialList_.HasNormalMap();
  rootBone_ = data->GetRootBoneIndex();
  skinning_.Resize(0);
  // This count is what Update compares with the number of bone matrices it is handed.
  skinning_.Resize(data->GetBoneCount());
  debugNormals_ = debugNormals;
  if (debugNormals_) normalSources_ = NormalSources(*data);
  // The reference is taken after the last step that can fail, so the failing returns above have
  // none to give back.
  data->AddRef();
  data_ = data;
  return true;
}

bool CMotionObject::BuildVertexBuffer(IGraphEngine* graph) {
  const int32_t n = meshList_.vertexList().GetCount();
  // A model without vertices builds successfully with no buffer; Update and DrawsAnything test for
  // the null pointer.
  if (n < 1) return true;
  if (graph == nullptr || data_ == nullptr) return false;
  // Keeps the byte size of all records within int32_t.
  if (n > std::numeric_limits<int32_t>::max() / kWriteVertexSize) return false;
  std::vector<uint8_t> records(size_t(n) * kWriteVertexSize);
  if (!meshList_.vertexList().Write(records.data(), *data_, vertexFlag_, materialFlag_, false,
                                    true))
    return false;
  // The old buffer is replaced only once the new records are written, so a refused write leaves it
  // in place.
  ReleaseInto(vertexBuffer_);
  vertexBuffer_ = graph->CreateVertexBuffer();
  if (vertexBuffer_ == nullptr) return false;
  return vertexBuffer_->CreateWithData(n, kWriteVertexKinds, 10, records.data());
}

bool CMotionObject::BuildIndexBuffer(IGraphEngine* graph) {
  // Here n is the number of indices, while the width depends on the number of distinct vertices:
  // 30000 vertices drawn through 90000 indices still use 16 bits.
  const int32_t n = meshList_.GetNumofVertex();
  if (n < 1) return true;
  if (graph == nullptr) return false;
  // The widths follow the vertex count: 16-bit indices cannot reach past 65535 vertices.
  const bool wide = NeedsWideIndices(meshList_.vertexList().GetCount());
  // Both arrays live outside the branches because `indices` points into one of them until
  // CreateWithData has run.
  std::vector<uint16_t> narrow;
  std::vector<uint32_t> full;
  const void* indices = nullptr;
  if (wide) {
    full.resize(size_t(n));
    meshList_.WriteIndices32(full.data());
    indices = full.data();
  } else {
    narrow.resize(size_t(n));
    if (!meshList_.WriteIndices16(narrow.data())) return false;
    indices = narrow.data();
  }
  ReleaseInto(indexBuffer_);
  indexBuffer_ = graph->CreateIndexBuffer();
  if (indexBuffer_ == nullptr) return false;
  return indexBuffer_->CreateWithData(n, wide, indices);
}

bool CMotionObject::Create(CCachedResource* data, bool debugNormals,
                           CSurfaceTextureManager* textures) {
  // The cast yields null for a null pointer as well as for another resource type; either way the
  // object ends up empty instead of keeping its old model.
  auto* poly = dynamic_cast<CPolyData*>(data);
  if (poly == nullptr) {
    Clear();
    return false;
  }
  return Create(poly, debugNormals, textures);
}

// `drawing` holds receive, cast and edge in that order. The transform takes effect at the next
// Update, receive and edge at the next ApplyDrawFlags, while DrawShadow reads the cast switch
// directly.
void CMotionObject::SetPlacement(const math::Vector3& at, const float angles[3],
                                 const math::Vector3& size, float shadow, const bool drawing[3],
                                 bool storedSwitch) {
  position = at;
  for (int i = 0; i < 3; ++i) rotation[i] = angles[i];
  scale = size;
  shadowSize = shadow;
  shadowReceive = drawing[0];
  shadowCast = drawing[1];
  edge = drawing[2];
  stored = storedSwitch;
}

bool CMotionObject::Build(IGraphEngine* graph) {
  if (!BuildVertexBuffer(graph) || !BuildIndexBuffer(graph)) return false;
  if (debugNormals_ && data_ != nullptr &&
      !debugNormal_.Build(int32_t(data_->positions.size()), graph))
    return false;
  // Kept as a plain pointer with no reference taken, so the graph engine must outlive any later
  // DrawShadow(CShadowMap&).
  graph_ = graph;
  built_ = true;
  return true;
}

bool CMotionObject::Update(std::span<const math::Matrix> bones, const math::Matrix& view,
                           const math::Matrix& projection, float meshUpdateValue,
                           float extraRadius, int32_t shadowLevel) {
  if (!built_ || vertexBuffer_ == nullptr || !vertexBuffer_->IsCreated()) return true;
  shadowLevel_ = shadowLevel;
  meshList_.UpdateAll(meshUpdateValue);

  // On a count mismatch the skinning matrices keep their previous values and the debug normals are
  // not updated, but the world, depth and shadow sphere still follow this frame.
  const bool applied = size_t(skinning_.GetCount()) == bones.size();
  if (applied) {
    if (offsets_.size() == bones.size()) {
      for (size_t i = 0; i < bones.size(); ++i)
        MatrixMultiply(skinning_.Get(int32_t(i)), &offsets_[i], &bones[i]);
    } else {
      skinning_.SetIdentity();
    }
  }

  math::Matrix r;
  // Points are row vectors and each two-argument multiply appends on the right, so the factors act
  // in the order written. Scaling therefore works along the model's own axes, and the translation
  // is neither scaled nor turned.
  MatrixScaling(&world_, &scale);
  math::MatrixRotationY(&r, rotation[0]);
  math::MatrixMultiply(&world_, &r);
  math::MatrixRotationX(&r, rotation[1]);
  math::MatrixMultiply(&world_, &r);
  math::MatrixRotationZ(&r, rotation[2]);
  math::MatrixMultiply(&world_, &r);
  MatrixTranslation(&r, &position);
  math::MatrixMultiply(&world_, &r);
  worldViewProjection_ = world_;
  math::MatrixMultiply(&worldViewProjection_, &view);
  math::MatrixMultiply(&worldViewProjection_, &projection);

  const float* v = view.m;
  // The view-space z of the object's position, from the third column of the view matrix. With an
  // identity rotation, v[14] = 10 and position.z = 5 the depth is 15. An affine view gives w = 1
  // and needs no division; w = 0 must not be divided by.
  const float z = position.x * v[2] + position.y * v[6] + position.z * v[10] + v[14];
  const float w = position.x * v[3] + position.y * v[7] + position.z * v[11] + v[15];
  depth_ = (w == 1.0f || w == 0.0f) ? z : z / w;

  // In model space, before the world matrix; the shadow code applies world_ itself. It stays at
  // the origin when there is no root bone or its index lies past the matrices given.
  rootBonePosition_ = {0.0f, 0.0f, 0.0f};
  if (rootBone_ >= 0 && size_t(rootBone_) < bones.size()) {
    const math::Vector3 origin{0.0f, 0.0f, 0.0f};
    math::TransformVector3(&origin, &rootBonePosition_, &bones[size_t(rootBone_)]);
  }

  sphereSet_ = shadowCast;
  if (!shadowCast) {
    shadowSphere_ = CSphereVolume();
  } else if (shadowLevel <= 2) {
    // Raising the centre by shadowSize lets the sphere rest on the model's ground plane. With
    // shadowSize 0.5, the root at (1, 0.9, 2), scale 2, no rotation and position zero, the centre
    // is (2, 1, 4) and the radius 1, touching y = 0. Only scale.x enters the radius.
    const math::Vector3 ground{rootBonePosition_.x, shadowSize, rootBonePosition_.z};
    math::Vector3 centre;
    math::TransformVector3(&ground, &centre, &world_);
    shadowSphere_ = {centre.x, centre.y, centre.z, scale.x * shadowSize};
  } else {
    // Reads world_, so it must follow the world composition above.
    shadowSphere_ = ComputeBoundingSphere(bones, extraRadius);
  }

  // The only failure Update reports.
  if (debugNormals_ && applied && !debugNormal_.Update(skinning_, normalSources_)) return false;
  return true;
}

bool CMotionObject::GetBoundingSphere(CSphereVolume& out) const {
  if (!sphereSet_) return false;
  out = shadowSphere_;
  return true;
}

CSphereVolume CMotionObject::ComputeBoundingSphere(std::span<const math::Matrix> bones,
                                                   float extraRadius) const {
  // Without bones there is no box to take: the sphere sits on the object's position.
  if (bones.empty()) return {position.x, position.y, position.z, scale.x * extraRadius};
  float lo[3] = {kBoundStart, kBoundStart, kBoundStart};
  float hi[3] = {-kBoundStart, -kBoundStart, -kBoundStart};
  const float* w4 = world_.m;
  for (const math::Matrix& bone : bones) {
    // The origin under bone x world: the bone's last row times the world, summed as the full
    // product sums it.
    const float* t = bone.m + 12;
    float p[3];
    for (int c = 0; c < 3; ++c)
      p[c] = t[0] * w4[c] + t[1] * w4[4 + c] + t[2] * w4[8 + c] + t[3] * w4[12 + c];
    const float w = t[0] * w4[3] + t[1] * w4[7] + t[2] * w4[11] + t[3] * w4[15];
    // Only a projective w needs the division; 0 is left alone to avoid dividing by zero.
    if (w != 0.0f && w != 1.0f) {
      for (float& c : p) c /= w;
    }
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  CSphereVolume s;
  s.x = (lo[0] + hi[0]) / 2.0f;
  s.y = (lo[1] + hi[1]) / 2.0f;
  s.z = (lo[2] + hi[2]) / 2.0f;
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float half = (hi[a] - lo[a]) / 2.0f;
    sum += half * half;
  }
  // Half the box diagonal plus a margin for the mesh around the bones, since only bone origins
  // were measured. Origins (0, 0, 0) and (2, 4, 4) give halves 1, 2, 2 and a root of 3;
  // extraRadius 0.5 at scale.x 1 makes 3.5.
  s.radius = std::sqrt(sum) + scale.x * extraRadius;
  return s;
}

// Passes addresses of this object's own matrices and its current buffers, so call it after Build
// and again whenever the switches or buffers change.
void CMotionObject::ApplyDrawFlags() {
  CMesh::DrawStates states;
  states.switch1 = materialFlag_;
  states.switch2 = shadowReceive;
  states.switch3 = edge;
  states.world = &world_;
  states.worldViewProjection = &worldViewProjection_;
  states.matrices = &skinning_;
  states.indexBuffer = indexBuffer_;
  states.vertexBuffer = vertexBuffer_;
  states.alphaPassAllowed = true;
  meshList_.SetDrawStates(states);
}

bool CMotionObject::BindBuffers() {
  if (vertexBuffer_ == nullptr) return false;
  // Both binds are tried even if the first fails; the result is true only when both succeed.
  const bool indices = indexBuffer_ != nullptr && indexBuffer_->Bind();
  const bool vertices = vertexBuffer_->Bind();
  return indices && vertices;
}

bool CMotionObject::DrawsAnything() const {
  return built_ && materialList_.IsReady() && vertexBuffer_ != nullptr &&
         vertexBuffer_->IsCreated() && vertexBuffer_->HasData();
}

bool CMotionObject::Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  // Nothing to draw counts as success and is decided before `graph` is looked at, so a null graph
  // fails only when a mesh would be drawn.
  if (pass < 0 || pass > 5 || !DrawsAnything() || !meshList_.IsAnyVisible(pass)) return true;
  if (graph == nullptr || !graph->SetBlendKind(kBlendOpaque)) return false;
  if (indexBuffer_ == nullptr || !BindBuffers()) return false;
  if (!meshList_.DrawAll(pass, renderer, graph)) return false;
  // Reached only if some mesh is visible in pass 0; otherwise the early return above skips the
  // normals too.
  if (pass == 0 && debugNormals_) return debugNormal_.Draw(renderer, graph, world_);
  return true;
}

uint32_t CMotionObject::Query(int32_t which) {
  for (CMesh* mesh : meshList_.meshes()) {
    if (const uint32_t key = mesh->Query(which); key != 0) return key;
  }
  return 0;
}

bool CMotionObject::DrawShadow(CShadowMap* map, IGraphEngine* graph, int32_t shadowLevel) {
  if (!DrawsAnything() || !shadowCast || !meshList_.HasShadowCaster()) return true;
  if (map == nullptr || graph == nullptr) return false;
  if (!graph->SetDepthTest(true) || !graph->SetDepthWrite(true) ||
      !graph->SetBlendKind(kBlendOpaque))
    return false;
  if (shadowLevel <= 2) {
    // Scale, then lift to the ground point, then world: the same centre Update gives the blob
    // sphere. The root position and world come from the last Update, and the disc needs none of
    // the model's buffers, hence the return before BindBuffers.
    math::Matrix m = MatrixScalingUniform(shadowSize);
    const math::Matrix t = MatrixTranslationXYZ(rootBonePosition_.x, shadowSize,
                                                rootBonePosition_.z);
    math::MatrixMultiply(&m, &t);
    math::MatrixMultiply(&m, &world_);
    return map->DrawShadowDisc(m);
  }
  if (indexBuffer_ == nullptr || !BindBuffers()) return false;
  return meshList_.DrawShadow(map, world_, &skinning_, vertexBuffer_);
}

// Before Build graph_ is null, but DrawsAnything is false then, so the call returns true without
// using it.
bool CMotionObject::DrawShadow(CShadowMap& map) { return DrawShadow(&map, graph_, shadowLevel_); }

}  // namespace teskengine
