// Builds face packs and the vertex upload list from bounded random polygon data (positions with
// up to four bones of any number, normals, tangents, meshes of faces whose corners may point
// anywhere, mesh bone lists with negative and too-large numbers), skinned or not, then checks the
// upload against the input: every face's indices name a stored corner equal to its own, no
// corner is stored twice, each 88-byte vertex holds the fields of its corner, position and
// normal, and its bone bytes and weights follow the pack's palette. A build or write fails only
// for the inputs that must be refused.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/face_pack.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/render_material.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every value is drawn through Byte(), which answers 0 once the input is used up, so a short input
// still decodes into a complete and repeatable case.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Small(int32_t low, int32_t high) {  // low..high
    // Maps one byte onto the closed range by remainder: Small(-1, 24) has 26 values, so byte 27
    // leaves 1 and gives 0. high must not be below low, or the divisor could become zero.
    return low + int32_t(Byte() % uint32_t(high - low + 1));
  }
  // Steps of 1/16 from -8 (byte 0) to 7.9375 (byte 255). The result is a finite number for every
  // byte, so the equality checks further down need no case for NaN.
  float Float() { return float(int32_t(Byte()) - 128) / 16.0f; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  // Bytes 0 to 7 give -1 to -8, bytes 8 to 11 give 1020 to 1023, and the rest fall to 0..23, so
  // byte 30 gives 6. The small range makes positions share bones often.
  int32_t Bone() {
    const uint8_t kind = Byte();
    if (kind < 8) return -1 - int32_t(kind);         // negative
    if (kind < 12) return 1020 + int32_t(kind - 8);  // around the table's end
    return int32_t(kind % 24);
  }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
};

// Traps instead of using assert, so a broken rule stops the run in builds with NDEBUG too.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Lets unique_ptr give the poly data back through Release() on each return path, including the
// early ones after a refused build or write.
struct DataRelease {
  void operator()(teskengine::CPolyData* d) const { d->Release(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  teskengine::ResetErrorLogMainThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Reader in(bytes, size);
  const bool skinned = in.Byte() & 1;
  const uint8_t switches = in.Byte();
  std::unique_ptr<teskengine::CPolyData, DataRelease> data(
      new teskengine::CPolyData("fuzz", nullptr, nullptr));
  const int32_t positions = in.Small(0, 24);
  bool bigBone = false;
  for (int32_t p = 0; p < positions; ++p) {
    teskengine::PolyPosition pos;
    pos.x = in.Float(), pos.y = in.Float(), pos.z = in.Float();
    pos.boneCount = in.Small(0, 4);
    // Only the first boneCount slots are filled, and the expectations at the end read no slot
    // beyond that count.
    for (int32_t b = 0; b < pos.boneCount; ++b) {
      pos.bones[b] = in.Bone();
      pos.weights[b] = in.Float();
    }
    data->positions.push_back(pos);
  }
  const int32_t normals = in.Small(0, 8);
  for (int32_t n = 0; n < normals; ++n) {
    // The values in braces are evaluated left to right, so the three reads take their bytes in a
    // fixed order. Plain function arguments would not promise that.
    data->normalKeys.keys.push_back({in.Float(), in.Float(), in.Float(), 0, 0, 0});
  }
  // There may be fewer tangents than positions. With 5 positions and 3 tangents, corners on
  // positions 3 and 4 must later come out with a zero tangent.
  const int32_t tangents = in.Small(0, positions);
  for (int32_t t = 0; t < tangents; ++t) data->tangents.push_back({in.Float(), in.Float(), 0});
  data->materialList.entries[0] = std::make_unique<teskengine::CPolyMaterial>(
      "m", false, std::vector<teskengine::CPolyTexture>{});
  const int32_t meshes = in.Small(0, 3);
  bool cornerOutside = false;
  for (int32_t m = 0; m < meshes; ++m) {
    // Gathered per mesh first, because they count only if the mesh is kept.
    bool meshBigBone = false, meshOutside = false;
    auto mesh = std::make_unique<teskengine::CPolyMesh>(0, 0, in.Byte() & 1, false, false);
    const int32_t faces = in.Small(0, 12);
    mesh->faces.resize(size_t(faces));
    for (teskengine::CPolyFace& face : mesh->faces) {
      for (teskengine::CPolyVertex& c : face.corners) {
        // Both ends of the range are invalid on purpose: with 24 positions, -1 and 24 name
        // nothing. With no positions, both possible values, -1 and 0, are outside.
        c.positionIndex = in.Small(-1, positions);
        c.normalIndex = in.Small(-1, normals);
        c.colour = in.Byte() < 128 ? 0xFFFFFFFFu : in.Word();
        c.cornerByte = in.Byte() & 3;
        c.uv1[0] = float(in.Byte() & 3);
        c.uv2[1] = float(in.Byte() & 1);
        c.uv3[0] = float(in.Byte() & 1);
        // The bones of a corner can be looked up only when its position exists, so an outside
        // corner is just noted. Bones of positions matter only for a skinned build.
        if (c.positionIndex < 0 || c.positionIndex >= positions || c.normalIndex < 0 ||
            c.normalIndex >= normals) {
          meshOutside = true;
        } else if (skinned) {
          const teskengine::PolyPosition& p = data->positions[size_t(c.positionIndex)];
          for (int32_t b = 0; b < p.boneCount; ++b) meshBigBone = meshBigBone || p.bones[b] >= 1024;
        }
      }
    }
    const int32_t used = in.Small(0, 6);
    for (int32_t b = 0; b < used; ++b) {
      mesh->usedBones.push_back(in.Bone());
      // Unlike the bones of positions, the mesh's own list counts whether or not the build is
      // skinned.
      meshBigBone = meshBigBone || mesh->usedBones.back() >= 1024;
    }
    if (faces == 0) continue;  // the mesh list skips it
    // Reached only by meshes with faces. A skipped mesh has already consumed its bytes, but its
    // flags must not make a refusal look justified.
    bigBone = bigBone || meshBigBone;
    cornerOutside = cornerOutside || meshOutside;
    data->meshes.push_back(std::move(mesh));
  }

  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  Check(materials.Build(*data, &surfaces));
  teskengine::CMeshList list;
  // Corners outside the positions fail a skinned pack's renumbering.
  const bool mustRefuse = bigBone || (skinned && cornerOutside);
  const bool built = list.Build(*data, materials, skinned, true);
  teskengine::TakeQueuedErrors();
  if (!built) {
    Check(mustRefuse);
    return 0;
  }
  // Only the bone limit is certain to forbid success. cornerOutside also covers bad normal
  // indices, which a skinned build may let through and leave to Write.
  Check(!bigBone);

  const teskengine::CWriteVertexList& vertices = list.vertexList();
  const int32_t count = vertices.GetCount();
  int32_t totalFaces = 0;
  for (const teskengine::CMesh* mesh : list.meshes()) totalFaces += mesh->facePack.GetFaceCount();
  // Three corners per face is the ceiling, and sharing lowers it: two faces with two equal corners
  // need 4 vertices, not 6.
  Check(count <= 3 * totalFaces);
  const teskengine::WriteVertexLess less;
  for (const teskengine::CMesh* mesh : list.meshes()) {
    for (const teskengine::CFace& face : mesh->facePack.faces()) {
      for (int c = 0; c < 3; ++c) {
        const int32_t index = face.indices[c];
        Check(index >= 0 && index < count);
        const teskengine::CWriteVertex& stored = vertices.vertices()[size_t(index)];
        // Two corners count as equal when neither orders before the other, the same comparison
        // that the search for duplicates below uses.
        Check(!less(stored, face.corners[c]) && !less(face.corners[c], stored));
        // The index must also lie in the vertex range its own pack reports, not merely somewhere
        // in the whole list.
        Check(index >= mesh->facePack.firstVertex() &&
              index < mesh->facePack.firstVertex() + mesh->facePack.vertexCount());
      }
    }
  }
  // Compares every pair, so it does not depend on the order in which vertices are stored. Three
  // meshes of 12 faces give at most 108 vertices, or 5778 pairs.
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      const auto& a = vertices.vertices()[size_t(i)];
      const auto& b = vertices.vertices()[size_t(j)];
      Check(less(a, b) || less(b, a));
    }
  }

  const bool uv2 = switches & 1, tangentsOn = switches & 2, second = switches & 4;
  // The 88 bytes are nine floats (36), colour (4), blend (4), three uv pairs (24), four bone bytes
  // (4) and four weights (16).
  std::vector<uint8_t> out(size_t(count) * 88);
  const bool written = vertices.Write(out.data(), *data, uv2, tangentsOn, second, skinned);
  // Once Write has succeeded, the loop below indexes positions and normals directly, so it relies
  // on success meaning that every stored corner is in range.
  if (!written) {
    Check(cornerOutside);
    return 0;
  }
  // The palette of the vertex's pack: which pack a stored vertex belongs to is any pack that
  // uses it; equal bone lists mean equal renumbering, so the first user decides.
  std::vector<const teskengine::CFacePack*> owner(size_t(count), nullptr);
  for (const teskengine::CMesh* mesh : list.meshes()) {
    for (const teskengine::CFace& face : mesh->facePack.faces()) {
      for (const int32_t index : face.indices) {
        if (owner[size_t(index)] == nullptr) owner[size_t(index)] = &mesh->facePack;
      }
    }
  }
  for (int32_t v = 0; v < count; ++v) {
    const uint8_t* at = out.data() + size_t(v) * 88;
    const teskengine::CPolyVertex& c = *vertices.vertices()[size_t(v)].corner;
    const teskengine::PolyPosition& p = data->positions[size_t(c.positionIndex)];
    const teskengine::PolyNormalKey& n = data->normalKeys.keys[size_t(c.normalIndex)];
    float f[22];
    // Fills only f[0] to f[8]: position, normal, then tangent from f[6]. The memcmp calls compare
    // bit patterns, so a zero with the wrong sign counts as a difference.
    std::memcpy(f, at, 36);
    Check(std::memcmp(&f[0], &p.x, 4) == 0 && std::memcmp(&f[1], &p.y, 4) == 0 &&
          std::memcmp(&f[2], &p.z, 4) == 0);
    Check(std::memcmp(&f[3], &n.nx, 4) == 0 && std::memcmp(&f[5], &n.nz, 4) == 0);
    const bool hasTangent = tangentsOn && c.positionIndex < tangents;
    const float tx = hasTangent ? data->tangents[size_t(c.positionIndex)].x : 0.0f;
    Check(std::memcmp(&f[6], &tx, 4) == 0);
    uint32_t colour, blend;
    std::memcpy(&colour, at + 36, 4);
    std::memcpy(&blend, at + 40, 4);
    Check(colour == c.colour);
    // With the second set on, the corner byte sits in the top byte, so 3 gives 0x03000000;
    // otherwise all bits are set.
    Check(blend == (second ? uint32_t(c.cornerByte) << 24 : 0xFFFFFFFFu));
    float uv[6];
    std::memcpy(uv, at + 44, 24);
    // uv holds three pairs, so uv[3] is the second value of uv2 and uv[4] the first of uv3. These
    // are the elements the input filled, and a set that is switched off must read as zero.
    Check(uv[0] == c.uv1[0] && uv[3] == (uv2 ? c.uv2[1] : 0.0f) &&
          uv[4] == (second ? c.uv3[0] : 0.0f));
    float weights[4];
    std::memcpy(weights, at + 72, 16);
    const int32_t bones = skinned ? p.boneCount : 0;
    // A vertex without bones, or any vertex of an unskinned build, puts its full weight on palette
    // entry 0.
    if (bones == 0) {
      Check(weights[0] == 1.0f && weights[1] == 0.0f && at[68] == 0 && at[69] == 0);
      continue;
    }
    const std::map<int32_t, int32_t>& palette = owner[size_t(v)]->boneMap();
    for (int32_t b = 0; b < 4; ++b) {
      // Slots past the bone count are treated like negative bones: byte 0 and weight 0. With bones
      // {5, -1} and a palette mapping 5 to 2, the bytes are 2, 0, 0, 0.
      const int32_t global = b < bones ? p.bones[b] : -1;
      if (global < 0) {
        Check(at[68 + b] == 0 && weights[b] == 0.0f);
        continue;
      }
      const auto it = palette.find(global);
      // A bone that the palette lacks is written as 255, yet its weight is still copied unchanged.
      Check(at[68 + b] == (it == palette.end() ? 255 : uint8_t(it->second)));
      Check(std::memcmp(&weights[b], &p.weights[b], 4) == 0);
    }
  }
  // Sixteen-bit indices can name every vertex up to this count, so the write has no reason to
  // fail.
  if (count <= 65535) {
    std::vector<uint16_t> indices(size_t(list.GetNumofVertex()));
    Check(list.WriteIndices16(indices.data()));
  }
  return 0;
}
