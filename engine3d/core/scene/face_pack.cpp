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

// Turns the triangles of polygon meshes into packs and one shared list of 88-byte vertices, and
// issues the packs' draws. Build numbers a mesh's bones into a palette and, for a skinned pack,
// rewrites its corners' bones to match. WriteVertices then feeds the corners to the shared list,
// which merges equal ones and gives back the indices that set the pack's vertex range. Write lays
// the list out as bytes, and Draw and DrawShadow use the stored range. Build must come before
// WriteVertices, because the renumbered bones take part in the merging.
static_assert(std::endian::native == std::endian::little,
              "the vertex layout is written in the machine's order");

// Entry k describes field k of PackedVertex, so kElementColor1 stands for the blend value at byte
// 40. A change to the order here needs the same change there.
const uint32_t kWriteVertexKinds[10] = {
    kElementPosition3,     kElementNormal,     kElementTangent,   kElementColor0,
    kElementColor1,        kElementTexCoord0,  kElementTexCoord1, kElementTexCoord2,
    kElementBlendIndices0, kElementBlendWeight};

// The first point added to a reset box becomes both its minimum and its maximum, since the reset
// limits are inverted. The stored limit comes first in each call, so a NaN coordinate compares
// false and leaves the limit as it was.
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

// Gives a null corner a value to compare by, so all null corners without bones merge into one list
// entry.
const CPolyVertex& MissingCorner() {
  static const CPolyVertex missing;  // indices -1, everything else 0
  return missing;
}

}  // namespace

// Compares contents, not pointers, so equal records at different places in the model share one
// vertex. Each step runs only while everything before it was equal. The bone counts are compared
// before the bones, which keeps b.bones[i] in range in the last loop.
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

// The bones are part of what the list compares, so they must have their final numbers by now. The
// same corner record under two palettes, say bones {0} and {1}, gives two vertices.
void CFace::WriteTo(CWriteVertexList& list) {
  for (int i = 0; i < 3; ++i) indices[i] = list.Add(corners[i]);
}

// Clearing first lets a second call replace the bones instead of adding to them. On failure some
// corners are already rewritten; Build then empties the whole pack.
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
      // Tested before the lookup, whose table ends at this number. A negative bone is still
      // pushed, as -1, so that corner.bones[i] keeps matching position.bones[i], which WriteAll
      // relies on.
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

// Starts from an empty pack and empties it again on failure, so no half-built palette is left
// behind. The bone map is filled for unskinned packs too, but their matrix index list stays empty.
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
    // The size is read before the insertion, and emplace ignores a bone already present, so
    // palette indices have no gaps. Mesh bones {7, -1, 3, 7} give 7 -> 0 and 3 -> 1.
    boneMap_.emplace(global, int32_t(boneMap_.size()));
  }
  if (skinned) {
    matrixIndexes_.indexes.assign(boneMap_.size(), 0);
    std::vector<int32_t> lookup(size_t(kMaxPackBoneNumber), -1);
    // The map iterates by model bone, not by palette index, so the list gets its full size first
    // and is filled by position. With 7 -> 0 and 3 -> 1, bone 3 comes first but goes to entry 1,
    // leaving {7, 3}.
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

// The early return keeps the limits below from reaching the subtraction unset, where high - low
// would overflow.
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
  // The range covers everything between the lowest and highest index, including vertices only
  // other packs use. Indices 4, 5 and 9 give first vertex 4 and count 6.
  firstVertex_ = low;
  vertexCount_ = high - low + 1;
}

// Uses the positions as the model stores them, without bones or a world matrix. A bad index is
// skipped here, whereas RemapBones and Write fail on it.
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
  // Set before SetupDraw, which receives it through draw. The pointer leads into this pack and
  // stays in draw afterwards, so the pack must outlive its use there.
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
  // The result is kept instead of returned at once, so that EndShadowCaster follows every
  // successful BeginShadowCaster, even when the draw fails.
  const bool drawn = vertices->DrawIndexedTriangles(firstVertex_, vertexCount_, 0, startIndex_,
                                                    GetFaceCount());
  services->EndShadowCaster(shadowMap);
  return drawn;
}

// The index offered is the current list size, and emplace keeps the older entry when an equal
// vertex exists. Adding A, B, A returns 0, 1, 0. The map's keys hold the corner pointers and are
// compared through them, so the corner records must stay alive while the map is in use.
int32_t CWriteVertexList::Add(const CWriteVertex& vertex) {
  const auto [it, added] = index_.emplace(vertex, int32_t(vertices_.size()));
  if (added) {
    vertices_.push_back(vertex);
    const CPolyVertex& c = vertex.corner != nullptr ? *vertex.corner : MissingCorner();
    CornerFields& f = fields_.emplace_back();
    f.positionIndex = vertex.corner != nullptr ? c.positionIndex : -1;
    f.normalIndex = c.normalIndex;
    f.colour = c.colour;
    // Puts the corner byte in the top eight bits: 0x80 becomes 0x80000000.
    f.blend = uint32_t(c.cornerByte) << 24;
    f.uv1[0] = c.uv1[0], f.uv1[1] = c.uv1[1];
    f.uv2[0] = c.uv2[0], f.uv2[1] = c.uv2[1];
    f.uv3[0] = c.uv3[0], f.uv3[1] = c.uv3[1];
    for (size_t i = 0; i < 4; ++i) {
      // The cast turns -1 into 255, both for slots past the last bone and for bones missing from
      // the palette.
      f.bones[i] = uint8_t(i < vertex.bones.size() ? vertex.bones[i] : -1);
    }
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
// No object of this type is made; it only supplies the offsets at which WriteAll writes. Padding
// or a reordered field would stop the build here.
static_assert(sizeof(PackedVertex) == kWriteVertexSize);
static_assert(offsetof(PackedVertex, normal) == 12 && offsetof(PackedVertex, tangent) == 24 &&
              offsetof(PackedVertex, colour) == 36 && offsetof(PackedVertex, blend) == 40 &&
              offsetof(PackedVertex, uv1) == 44 && offsetof(PackedVertex, uv2) == 52 &&
              offsetof(PackedVertex, uv3) == 60 && offsetof(PackedVertex, bones) == 68 &&
              offsetof(PackedVertex, weights) == 72);

// WriteAll copies colour to uv3 as one 32-byte block, which is right only while these fields lie
// in the vertex's order without gaps.
static_assert(offsetof(CWriteVertexList::CornerFields, blend) ==
                  offsetof(CWriteVertexList::CornerFields, colour) + 4 &&
              offsetof(CWriteVertexList::CornerFields, uv1) ==
                  offsetof(CWriteVertexList::CornerFields, colour) + 8 &&
              offsetof(CWriteVertexList::CornerFields, uv2) ==
                  offsetof(CWriteVertexList::CornerFields, colour) + 16 &&
              offsetof(CWriteVertexList::CornerFields, uv3) ==
                  offsetof(CWriteVertexList::CornerFields, colour) + 24,
              "the stored block lies as bytes 36 to 67 of the vertex");

static_assert(offsetof(PolyPosition, x) == 0 && offsetof(PolyPosition, y) == 4 &&
              offsetof(PolyPosition, z) == 8 && offsetof(PolyNormalKey, nx) == 0 &&
              offsetof(PolyNormalKey, ny) == 4 && offsetof(PolyNormalKey, nz) == 8 &&
              offsetof(PolyTangent, x) == 0 && offsetof(PolyTangent, y) == 4 &&
              offsetof(PolyTangent, z) == 8,
              "position, normal and tangent records start with x, y, z");

// Copying bytes puts no alignment demand on the output pointer. The size follows the deduced type,
// so a two-float array writes 8 bytes.
template <class T>
inline void Put(uint8_t* at, const T& value) {
  std::memcpy(at, &value, sizeof value);
}

// Each row goes straight to out, field by field: a row first built in a local and then copied
// makes the copy's wide loads wait on the narrow stores just made. The switches are template
// arguments so that the per-vertex loop carries no tests of them; what varies per vertex is
// chosen, not branched on.
template <bool kLightMapUV, bool kTangents, bool kSecondLayer, bool kSkinning>
bool WriteAll(const std::vector<CWriteVertexList::CornerFields>& fields, uint8_t* out,
              const CPolyData& data) {
  static constexpr PolyTangent kNoTangent{};
  const PolyPosition* positions = data.positions.data();
  const size_t positionCount = data.positions.size();
  const PolyNormalKey* normals = data.normalKeys.keys.data();
  const size_t normalCount = data.normalKeys.keys.size();
  const PolyTangent* tangents = data.tangents.data();
  const size_t tangentCount = data.tangents.size();
  const CWriteVertexList::CornerFields* corners = fields.data();
  const size_t total = fields.size();
  for (size_t at = 0; at < total; ++at, out += kWriteVertexSize) {
    const CWriteVertexList::CornerFields& corner = corners[at];
    const size_t p = size_t(uint32_t(corner.positionIndex));
    const size_t n = size_t(uint32_t(corner.normalIndex));
    // Negative indices (and a missing corner's -1) wrap past the end.
    if (p >= positionCount || n >= normalCount) return false;
    const PolyPosition& position = positions[p];
    const PolyNormalKey& normal = normals[n];
    // A position without a tangent entry gets the empty tangent and the write goes on; a bad
    // position or normal index ends it.
    const PolyTangent& tangent = kTangents && p < tangentCount ? tangents[p] : kNoTangent;
    // x, y, z lead each record: 12 bytes straight from the model.
    std::memcpy(out + offsetof(PackedVertex, position), &position, 12);
    std::memcpy(out + offsetof(PackedVertex, normal), &normal, 12);
    std::memcpy(out + offsetof(PackedVertex, tangent), &tangent, 12);
    // Only with both switches on does the stored block match the output exactly. Otherwise the
    // blend value or a uv pair has to be replaced, so the fields are written one by one.
    if constexpr (kLightMapUV && kSecondLayer) {
      std::memcpy(out + offsetof(PackedVertex, colour), &corner.colour, 32);
    } else {
      Put(out + offsetof(PackedVertex, colour), corner.colour);
      Put(out + offsetof(PackedVertex, blend), kSecondLayer ? corner.blend : 0xFFFFFFFFu);
      Put(out + offsetof(PackedVertex, uv1), std::array{corner.uv1[0], corner.uv1[1]});
      Put(out + offsetof(PackedVertex, uv2), kLightMapUV
                                                 ? std::array{corner.uv2[0], corner.uv2[1]}
                                                 : std::array{0.0f, 0.0f});
      Put(out + offsetof(PackedVertex, uv3), kSecondLayer
                                                 ? std::array{corner.uv3[0], corner.uv3[1]}
                                                 : std::array{0.0f, 0.0f});
    }
    // Without bones (or with skinning off): bytes 0 and weights 1, 0, 0, 0. A slot of the
    // position's bones holding no bone gives byte 0 and weight 0.
    uint32_t bones = 0;
    uint32_t weights[4] = {0x3F800000u, 0, 0, 0};  // 1.0f, 0, 0, 0
    if constexpr (kSkinning) {
      const int32_t count = std::clamp(position.boneCount, 0, 4);
      uint32_t positionWeights[4];
      // The weights are moved as bit patterns, so the values arrive exactly as the model holds
      // them.
      std::memcpy(positionWeights, position.weights, sizeof positionWeights);
      for (int32_t i = 0; i < 4; ++i) {
        const bool used = i < count && position.bones[i] >= 0;
        // Bone i lands in byte 68 + i because the machine is little-endian. Palette indices 2 and
        // 5 give 0x00000502, stored as 2, 5, 0, 0.
        bones |= (used ? uint32_t(corner.bones[i]) : 0u) << (8 * i);
        // The default weight of 1 survives only for a position with no bones at all. With two
        // bones {5, -1} and weights 0.75 and 0.25 the result is 0.75, 0, 0, 0; the rest is not
        // scaled up.
        weights[i] = used ? positionWeights[i] : (i == 0 && count == 0 ? weights[0] : 0u);
      }
    }
    Put(out + offsetof(PackedVertex, bones), bones);
    Put(out + offsetof(PackedVertex, weights), weights);
  }
  return true;
}

using WriteAllFunction = bool (*)(const std::vector<CWriteVertexList::CornerFields>&, uint8_t*,
                                  const CPolyData&);

// The bits must match those set in Write: 1 light map uv, 2 tangents, 4 second layer, 8 skinning.
template <int kSwitches>
constexpr WriteAllFunction WriterFor() {
  return &WriteAll<(kSwitches & 1) != 0, (kSwitches & 2) != 0, (kSwitches & 4) != 0,
                   (kSwitches & 8) != 0>;
}

template <int... kSwitches>
constexpr std::array<WriteAllFunction, sizeof...(kSwitches)> Writers(
    std::integer_sequence<int, kSwitches...>) {
  // Expands in sequence order, so entry i is the writer for switch value i.
  return {WriterFor<kSwitches>()...};
}

}  // namespace

bool CWriteVertexList::Write(uint8_t* out, const CPolyData& data, bool lightMapUV, bool tangents,
                             bool secondLayer, bool skinning) const {
  // Four switches make 16 combinations. Light map uv with skinning gives 1 | 8 = 9, which selects
  // WriteAll<true, false, false, true>.
  static constexpr auto kWriters = Writers(std::make_integer_sequence<int, 16>());
  const int switches = (lightMapUV ? 1 : 0) | (tangents ? 2 : 0) | (secondLayer ? 4 : 0) |
                       (skinning ? 8 : 0);
  return kWriters[size_t(switches)](fields_, out, data);
}

}  // namespace teskengine
