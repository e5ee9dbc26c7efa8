// Face packs and the vertex upload list (face_pack.h).
#include "engine3d/core/scene/face_pack.h"

#include <algorithm>
#include <array>
#include <cstddef>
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
  if (added) {
    vertices_.push_back(vertex);
    const CPolyVertex& c = vertex.corner != nullptr ? *vertex.corner : MissingCorner();
    fields_.push_back({vertex.corner != nullptr ? c.positionIndex : -1, c.normalIndex, c.colour,
                       c.cornerByte, {c.uv1[0], c.uv1[1]}, {c.uv2[0], c.uv2[1]},
                       {c.uv3[0], c.uv3[1]}});
  }
  return it->second;
}

void CWriteVertexList::Clear() {
  index_.clear();
  vertices_.clear();
  fields_.clear();
}

namespace {

// One vertex as the layout lays it out.
struct PackedVertex {
  float position[3];
  float normal[3];
  float tangent[3];
  uint32_t colour;
  uint32_t blend;
  float uv1[2], uv2[2], uv3[2];
  uint8_t bones[4];
  float weights[4];
};
static_assert(sizeof(PackedVertex) == kWriteVertexSize);
static_assert(offsetof(PackedVertex, normal) == 12 && offsetof(PackedVertex, tangent) == 24 &&
              offsetof(PackedVertex, colour) == 36 && offsetof(PackedVertex, blend) == 40 &&
              offsetof(PackedVertex, uv1) == 44 && offsetof(PackedVertex, uv2) == 52 &&
              offsetof(PackedVertex, uv3) == 60 && offsetof(PackedVertex, bones) == 68 &&
              offsetof(PackedVertex, weights) == 72);

// The switches are template arguments so that the per-vertex loop carries no tests of them.
template <bool kLightMapUV, bool kTangents, bool kSecondLayer, bool kSkinning>
bool WriteAll(const std::vector<CWriteVertex>& vertices,
              const std::vector<CWriteVertexList::CornerFields>& fields, uint8_t* out,
              const CPolyData& data) {
  const PolyPosition* positions = data.positions.data();
  const size_t positionCount = data.positions.size();
  const PolyNormalKey* normals = data.normalKeys.keys.data();
  const size_t normalCount = data.normalKeys.keys.size();
  const PolyTangent* tangents = data.tangents.data();
  const size_t tangentCount = data.tangents.size();
  const size_t total = fields.size();
  for (size_t at = 0; at < total; ++at) {
    const CWriteVertexList::CornerFields& corner = fields[at];
    const size_t p = size_t(uint32_t(corner.positionIndex));
    const size_t n = size_t(uint32_t(corner.normalIndex));
    // Negative indices (and a missing corner's -1) wrap past the end.
    if (p >= positionCount || n >= normalCount) return false;
    const PolyPosition& position = positions[p];
    const PolyNormalKey& normal = normals[n];
    PackedVertex v;
    v.position[0] = position.x, v.position[1] = position.y, v.position[2] = position.z;
    v.normal[0] = normal.nx, v.normal[1] = normal.ny, v.normal[2] = normal.nz;
    if (kTangents && p < tangentCount) {
      v.tangent[0] = tangents[p].x, v.tangent[1] = tangents[p].y, v.tangent[2] = tangents[p].z;
    } else {
      v.tangent[0] = v.tangent[1] = v.tangent[2] = 0.0f;
    }
    v.colour = corner.colour;
    v.blend = kSecondLayer ? corner.cornerByte << 24 : 0xFFFFFFFFu;
    v.uv1[0] = corner.uv1[0], v.uv1[1] = corner.uv1[1];
    v.uv2[0] = kLightMapUV ? corner.uv2[0] : 0.0f;
    v.uv2[1] = kLightMapUV ? corner.uv2[1] : 0.0f;
    v.uv3[0] = kSecondLayer ? corner.uv3[0] : 0.0f;
    v.uv3[1] = kSecondLayer ? corner.uv3[1] : 0.0f;
    v.bones[0] = v.bones[1] = v.bones[2] = v.bones[3] = 0;
    v.weights[0] = 1.0f;
    v.weights[1] = v.weights[2] = v.weights[3] = 0.0f;
    if (kSkinning) {
      const int32_t count = std::clamp(position.boneCount, 0, 4);
      if (count > 0) {
        v.weights[0] = 0.0f;
        const std::vector<int32_t>& own = vertices[at].bones;
        for (int32_t i = 0; i < count; ++i) {
          if (position.bones[i] < 0) continue;  // no bone: byte 0, weight 0
          v.bones[i] = uint8_t(size_t(i) < own.size() ? own[size_t(i)] : -1);
          v.weights[i] = position.weights[i];
        }
      }
    }
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
  }
  return true;
}

using WriteAllFunction = bool (*)(const std::vector<CWriteVertex>&,
                                  const std::vector<CWriteVertexList::CornerFields>&, uint8_t*,
                                  const CPolyData&);

template <int kSwitches>
constexpr WriteAllFunction WriterFor() {
  return &WriteAll<(kSwitches & 1) != 0, (kSwitches & 2) != 0, (kSwitches & 4) != 0,
                   (kSwitches & 8) != 0>;
}

template <int... kSwitches>
constexpr std::array<WriteAllFunction, sizeof...(kSwitches)> Writers(
    std::integer_sequence<int, kSwitches...>) {
  return {WriterFor<kSwitches>()...};
}

}  // namespace

bool CWriteVertexList::Write(uint8_t* out, const CPolyData& data, bool lightMapUV, bool tangents,
                             bool secondLayer, bool skinning) const {
  static constexpr auto kWriters = Writers(std::make_integer_sequence<int, 16>());
  const int switches = (lightMapUV ? 1 : 0) | (tangents ? 2 : 0) | (secondLayer ? 4 : 0) |
                       (skinning ? 8 : 0);
  return kWriters[size_t(switches)](vertices_, fields_, out, data);
}

}  // namespace teskengine
