// Polygon data built by hand for the face-pack, mesh and polygon-object tests: the two-face
// model (a quad of two triangles sharing an edge, with light-map and second-layer coordinates,
// colours, corner bytes, skin weights, tangents) and plain strips of distinct corners. The
// expected vertex bytes are laid down here field by field at the 88-byte layout's offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/model/poly_data.h"
#include "foundation/ref.h"

namespace meshtest {

struct DataRelease {
  void operator()(teskengine::CPolyData* data) const { data->Release(); }
};
using DataPtr = std::unique_ptr<teskengine::CPolyData, DataRelease>;

inline DataPtr NewData() {
  return DataPtr(new teskengine::CPolyData("test", nullptr, nullptr));
}

inline teskengine::CPolyVertex Corner(int32_t position, int32_t normal, uint32_t colour,
                                      uint8_t cornerByte, float u1, float v1, float u2, float v2,
                                      float u3, float v3) {
  teskengine::CPolyVertex c;
  c.positionIndex = position;
  c.normalIndex = normal;
  c.colour = colour;
  c.cornerByte = cornerByte;
  c.uv1[0] = u1, c.uv1[1] = v1;
  c.uv2[0] = u2, c.uv2[1] = v2;
  c.uv3[0] = u3, c.uv3[1] = v3;
  return c;
}

inline teskengine::PolyPosition Position(float x, float y, float z,
                                         std::vector<std::pair<int32_t, float>> bones = {}) {
  teskengine::PolyPosition p;
  p.x = x, p.y = y, p.z = z;
  for (const auto& [bone, weight] : bones) {
    p.bones[p.boneCount] = bone;
    p.weights[p.boneCount] = weight;
    ++p.boneCount;
  }
  return p;
}

// A material entry with no textures under key 0.
inline void AddPlainMaterial(teskengine::CPolyData& data, int32_t key = 0) {
  data.materialList.entries[key] =
      std::make_unique<teskengine::CPolyMaterial>("m", false, std::vector<teskengine::CPolyTexture>{});
}

// Positions p0 (0, 0, 0) bone 3; p1 (1, 0, 0) bones 3, 7 at 0.25, 0.75; p2 (0, 1, 0) bone 7 at
// 0.5 and bone -1 at 0.5; p3 (1, 1, 0) no bones. Normals n0 (0, 0, 1), n1 (0, 0.6, 0.8).
// Tangents t(p) = (p + 1, 0, 0). Face 0 = (c0, c1, c2), face 1 = (c2, c1, c3) with c1 and c2
// repeated as equal copies. Material 0 is a multi-material of two plain children. The mesh's bone list is (7, 3), so 7 is palette index 0, 3 index 1.
inline void FillTwoFaceModel(teskengine::CPolyData& data) {
  data.positions = {Position(0, 0, 0, {{3, 1.0f}}), Position(1, 0, 0, {{3, 0.25f}, {7, 0.75f}}),
                    Position(0, 1, 0, {{7, 0.5f}, {-1, 0.5f}}), Position(1, 1, 0)};
  data.normalKeys.keys = {{0, 0, 1, 0, 0, 0}, {0, 0.6f, 0.8f, 3, 0, 0}};
  data.tangents = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  auto mesh = std::make_unique<teskengine::CPolyMesh>(0, 0, true, true, false);
  mesh->name = "quad";
  const teskengine::CPolyVertex c0 =
      Corner(0, 0, 0xFF102030u, 0x11, 0.0f, 0.0f, 0.5f, 0.5f, 0.25f, 0.75f);
  const teskengine::CPolyVertex c1 =
      Corner(1, 0, 0x80405060u, 0x22, 1.0f, 0.0f, 0.75f, 0.5f, 0.5f, 0.75f);
  const teskengine::CPolyVertex c2 =
      Corner(2, 0, 0x40708090u, 0x33, 0.0f, 1.0f, 0.5f, 0.25f, 0.25f, 1.0f);
  const teskengine::CPolyVertex c3 =
      Corner(3, 1, 0x20A0B0C0u, 0x44, 1.0f, 1.0f, 0.75f, 0.25f, 0.5f, 1.0f);
  mesh->faces.resize(2);
  mesh->faces[0].corners[0] = c0, mesh->faces[0].corners[1] = c1, mesh->faces[0].corners[2] = c2;
  mesh->faces[1].corners[0] = c2, mesh->faces[1].corners[1] = c1, mesh->faces[1].corners[2] = c3;
  mesh->usedBones = {7, 3};
  data.meshes.push_back(std::move(mesh));
  // A two-layer mesh draws with a multi-material's first two children.
  auto layers = std::make_unique<teskengine::CPolyMaterial>(
      "layers", true, std::vector<teskengine::CPolyTexture>{});
  for (const char* name : {"base", "second"}) {
    layers->children.push_back(std::make_unique<teskengine::CPolyMaterial>(
        name, false, std::vector<teskengine::CPolyTexture>{}));
  }
  data.materialList.entries[0] = std::move(layers);
}

// One 88-byte vertex laid down from the layout's table.
struct LaidVertex {
  float position[3];
  float normal[3];
  float tangent[3];
  uint32_t colour;
  uint32_t blend;
  float uv1[2], uv2[2], uv3[2];
  uint8_t bones[4];
  float weights[4];
};

inline std::vector<uint8_t> Lay(const std::vector<LaidVertex>& vertices) {
  std::vector<uint8_t> out(vertices.size() * 88, 0xCD);
  for (size_t i = 0; i < vertices.size(); ++i) {
    uint8_t* at = out.data() + i * 88;
    const LaidVertex& v = vertices[i];
    std::memcpy(at + 0, v.position, 12);
    std::memcpy(at + 12, v.normal, 12);
    std::memcpy(at + 24, v.tangent, 12);
    std::memcpy(at + 36, &v.colour, 4);
    std::memcpy(at + 40, &v.blend, 4);
    std::memcpy(at + 44, v.uv1, 8);
    std::memcpy(at + 52, v.uv2, 8);
    std::memcpy(at + 60, v.uv3, 8);
    std::memcpy(at + 68, v.bones, 4);
    std::memcpy(at + 72, v.weights, 16);
  }
  return out;
}

// A strip mesh of `faces` triangles whose corners are all distinct (3 x faces vertex records).
inline void FillDistinctFaces(teskengine::CPolyData& data, int32_t faces) {
  data.positions.clear();
  data.normalKeys.keys = {{0, 0, 1, 0, 0, 0}};
  auto mesh = std::make_unique<teskengine::CPolyMesh>(0, 0, false, false, false);
  mesh->name = "strip";
  mesh->faces.resize(size_t(faces));
  for (int32_t f = 0; f < faces; ++f) {
    for (int c = 0; c < 3; ++c) {
      const int32_t p = int32_t(data.positions.size());
      data.positions.push_back(Position(float(f), float(c), 0));
      mesh->faces[size_t(f)].corners[c] = Corner(p, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0);
    }
  }
  data.meshes.push_back(std::move(mesh));
  AddPlainMaterial(data);
}

}  // namespace meshtest
