// Face packs and the vertex upload list (face_pack.h).
#include "engine3d/core/scene/face_pack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/model/poly_data.h"
#include "render/graph_engine.h"

namespace teskengine {

static_assert(std::endian::native == std::endian::little,
              "the vertex layout is written in the machine's order");

const uint32_t kWriteVertexKinds[10] = {
    kElementPosition3,     kElementNormal,     kElementTangent,   kElementColor0,
    kElementColor1,        kElementTexCoord0,  kElementTexCoord1, kElementTexCoord2,
    kElementBlendIndices0, kElementBlendWeight};

void CClipBox::Add(float x, float y, float z) {
  minX = std::min(minX, x), maxX = std::max(maxX, x);
  minY = std::min(minY, y), maxY = std::max(maxY, y);
  minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
}

namespace {

// Three-way comparison of one item: -1, 0 or 1.
template <class T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

const CPolyVertex& MissingCorner() {
  static const CPolyVertex missing;  // indices -1, everything else 0
  return missing;
}

}  // namespace

bool WriteVertexLess::operator()(const CWriteVertex& a, const CWriteVertex& b) const {
  const CPolyVertex& x = a.corner != nullptr ? *a.corner : MissingCorner();
  const CPolyVertex& y = b.corner != nullptr ? *b.corner : MissingCorner();
  int c = Compare(x.positionIndex, y.positionIndex);
  if (c == 0) c = Compare(x.normalIndex, y.normalIndex);
  if (c == 0) c = Compare(x.colour, y.colour);
  if (c == 0) c = Compare(x.cornerByte, y.cornerByte);
  for (int i = 0; c == 0 && i < 2; ++i) c = Compare(x.uv1[i], y.uv1[i]);
  for (int i = 0; c == 0 && i < 2; ++i) c = Compare(x.uv2[i], y.uv2[i]);
  for (int i = 0; c == 0 && i < 2; ++i) c = Compare(x.uv3[i], y.uv3[i]);
  if (c == 0) c = Compare(a.bones.size(), b.bones.size());
  for (size_t i = 0; c == 0 && i < a.bones.size(); ++i) c = Compare(a.bones[i], b.bones[i]);
  return c < 0;
}

void CFace::WriteTo(CWriteVertexList& list) {
  for (int i = 0; i < 3; ++i) indices[i] = list.Add(corners[i]);
}

bool CFace::RemapBones(const int32_t* lookup, const CPolyData& data) {
  for (CWriteVertex& corner : corners) {
    corner.bones.clear();
    if (corner.corner == nullptr) continue;
    const int32_t p = corner.corner->positionIndex;
    if (p < 0 || size_t(p) >= data.positions.size()) return false;
    const PolyPosition& position = data.positions[size_t(p)];
    const int32_t count = std::clamp(position.boneCount, 0, 4);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t global = position.bones[i];
      if (global >= kMaxPackBoneNumber) return false;
      corner.bones.push_back(global < 0 ? -1 : lookup[global]);
    }
  }
  return true;
}

void CFacePack::Clear() {
  faces_.clear();
  boneMap_.clear();
  matrixIndexes_.indexes.clear();
  startIndex_ = firstVertex_ = vertexCount_ = 0;
}

bool CFacePack::Build(std::vector<CFace> faces, bool skinned,
                      const std::vector<int32_t>& meshBones, const CPolyData& data,
                      int32_t startIndex) {
  Clear();
  faces_ = std::move(faces);
  for (const int32_t global : meshBones) {
    if (global < 0) continue;
    if (global >= kMaxPackBoneNumber) {
      Clear();
      return false;
    }
    boneMap_.emplace(global, int32_t(boneMap_.size()));
  }
  if (skinned) {
    matrixIndexes_.indexes.assign(boneMap_.size(), 0);
    std::vector<int32_t> lookup(size_t(kMaxPackBoneNumber), -1);
    for (const auto& [global, local] : boneMap_) {
      matrixIndexes_.indexes[size_t(local)] = global;
      lookup[size_t(global)] = local;
    }
    for (CFace& face : faces_) {
      if (!face.RemapBones(lookup.data(), data)) {
        Clear();
        return false;
      }
    }
  }
  startIndex_ = startIndex;
  return true;
}

void CFacePack::WriteVertices(CWriteVertexList& list) {
  if (faces_.empty()) return;
  int32_t low = std::numeric_limits<int32_t>::max();
  int32_t high = std::numeric_limits<int32_t>::min();
  for (CFace& face : faces_) {
    face.WriteTo(list);
    for (const int32_t index : face.indices) {
      low = std::min(low, index);
      high = std::max(high, index);
    }
  }
  firstVertex_ = low;
  vertexCount_ = high - low + 1;
}

void CFacePack::GetBounds(const CPolyData& data, CClipBox& box) const {
  for (const CFace& face : faces_) {
    for (const CWriteVertex& corner : face.corners) {
      if (corner.corner == nullptr) continue;
      const int32_t p = corner.corner->positionIndex;
      if (p < 0 || size_t(p) >= data.positions.size()) continue;
      const PolyPosition& position = data.positions[size_t(p)];
      box.Add(position.x, position.y, position.z);
    }
  }
}

bool CFacePack::Draw(CRenderer* renderer, CDrawParam& draw, IVertexBuffer* vertices) const {
  if (vertices == nullptr) return false;
  draw.boneIndexTable = &matrixIndexes_;
  IMotionRenderServices* services = GetMotionRenderServices();
  if (services == nullptr || !services->SetupDraw(renderer, draw)) return false;
  return vertices->DrawIndexedTriangles(firstVertex_, vertexCount_, 0, startIndex_,
                                        GetFaceCount());
}

bool CFacePack::DrawShadow(CShadowMap* shadowMap, const math::Matrix& world,
                           const IMatrixList* matrices, IVertexBuffer* vertices, bool skinned,
                           CDrawParam& draw) const {
  if (vertices == nullptr) return false;
  IMotionRenderServices* services = GetMotionRenderServices();
  if (services == nullptr ||
      !services->BeginShadowCaster(shadowMap, world, skinned, matrices, &matrixIndexes_, &draw)) {
    return false;
  }
  const bool drawn = vertices->DrawIndexedTriangles(firstVertex_, vertexCount_, 0, startIndex_,
                                                    GetFaceCount());
  services->EndShadowCaster(shadowMap);
  return drawn;
}

int32_t CWriteVertexList::Add(const CWriteVertex& vertex) {
  const auto [it, added] = index_.emplace(vertex, int32_t(vertices_.size()));
  if (added) vertices_.push_back(vertex);
  return it->second;
}

void CWriteVertexList::Clear() {
  index_.clear();
  vertices_.clear();
}

namespace {

void Put(uint8_t*& out, const void* value, size_t size) {
  std::memcpy(out, value, size);
  out += size;
}
void PutFloats(uint8_t*& out, float a, float b) {
  const float v[2] = {a, b};
  Put(out, v, sizeof v);
}
void PutFloats(uint8_t*& out, float a, float b, float c) {
  const float v[3] = {a, b, c};
  Put(out, v, sizeof v);
}

}  // namespace

bool CWriteVertexList::Write(uint8_t* out, const CPolyData& data, bool lightMapUV, bool tangents,
                             bool secondLayer, bool skinning) const {
  const std::vector<PolyNormalKey>& normals = data.normalKeys.keys;
  for (const CWriteVertex& vertex : vertices_) {
    const CPolyVertex* corner = vertex.corner;
    if (corner == nullptr) return false;
    const int32_t p = corner->positionIndex, n = corner->normalIndex;
    if (p < 0 || size_t(p) >= data.positions.size()) return false;
    if (n < 0 || size_t(n) >= normals.size()) return false;
    const PolyPosition& position = data.positions[size_t(p)];
    const PolyNormalKey& normal = normals[size_t(n)];
    PutFloats(out, position.x, position.y, position.z);
    PutFloats(out, normal.nx, normal.ny, normal.nz);
    if (tangents && size_t(p) < data.tangents.size()) {
      const PolyTangent& t = data.tangents[size_t(p)];
      PutFloats(out, t.x, t.y, t.z);
    } else {
      PutFloats(out, 0.0f, 0.0f, 0.0f);
    }
    Put(out, &corner->colour, 4);
    const uint32_t blend = secondLayer ? uint32_t(corner->cornerByte) << 24 : 0xFFFFFFFFu;
    Put(out, &blend, 4);
    PutFloats(out, corner->uv1[0], corner->uv1[1]);
    if (lightMapUV) {
      PutFloats(out, corner->uv2[0], corner->uv2[1]);
    } else {
      PutFloats(out, 0.0f, 0.0f);
    }
    if (secondLayer) {
      PutFloats(out, corner->uv3[0], corner->uv3[1]);
    } else {
      PutFloats(out, 0.0f, 0.0f);
    }
    uint8_t bytes[4] = {0, 0, 0, 0};
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const int32_t count = skinning ? std::clamp(position.boneCount, 0, 4) : 0;
    if (count > 0) {
      weights[0] = 0.0f;
      for (int32_t i = 0; i < count; ++i) {
        if (position.bones[i] < 0) continue;  // no bone: byte 0, weight 0
        const int32_t local = size_t(i) < vertex.bones.size() ? vertex.bones[size_t(i)] : -1;
        bytes[i] = uint8_t(local);
        weights[i] = position.weights[i];
      }
    }
    Put(out, bytes, 4);
    Put(out, weights, sizeof weights);
  }
  return true;
}

}  // namespace teskengine
